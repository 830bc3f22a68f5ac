#pragma once
// The page the document area shows while the page-management tool mode is current, shared by all
// documents: a centred row of page commands, the current document's pages as a wrapping grid, and
// a soft shadow under the row once the grid is scrolled. The buttons only trigger actions; their
// owners carry them out.

#include "core/docwrapperdependent.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QList>
#include <QListView>
#include <QVector>
#include <QWidget>

#include <memory>

class WynButton;

class ManagePagesToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ManagePagesToolBar(QWidget* parent);

    void translateUi();
    // Add page, append file, delete, rotate, extract, cut, copy, paste, select all.
    QList<WynButton*> buttons() const { return m_buttons; }

private:
    QList<WynButton*> m_buttons;
};

class ToolBarShadow : public QWidget {
    Q_OBJECT
public:
    explicit ToolBarShadow(QWidget* parent);

    // One colour per pixel row, darkest at the top.
    QVector<QColor> colors() const { return m_colors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<QColor> m_colors;
};

// Draws a page item of the grid. Until rendered thumbnails are there, a plain page shape with the
// page number below it.
class PageThumbnailDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit PageThumbnailDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The current document's pages as a wrapping left-to-right grid.
class PagesGridView : public QListView, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit PagesGridView(QWidget* parent);
    void translateUi() {}

protected:
    void onDocWrapperChanged() override;
};

class ManagePagesPage : public QWidget {
    Q_OBJECT
public:
    explicit ManagePagesPage(QWidget* parent);
    ~ManagePagesPage() override;

    void translateUi();
    ManagePagesToolBar* toolBar() const;
    PagesGridView* gridView() const;
    ToolBarShadow* shadow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
