#pragma once
// The page the document area shows while the page-management tool mode is current, shared by all
// documents: a centred row of page commands, the current document's pages as a wrapping grid, and
// a soft shadow under the row once the grid is scrolled. The buttons only trigger actions; their
// owners carry them out.

#include <QColor>
#include <QList>
#include <QVector>
#include <QWidget>

#include <memory>

class ThumbnailsListView;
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

class ManagePagesPage : public QWidget {
    Q_OBJECT
public:
    explicit ManagePagesPage(QWidget* parent);
    ~ManagePagesPage() override;

    void translateUi();
    ManagePagesToolBar* toolBar() const;
    ThumbnailsListView* gridView() const;
    ToolBarShadow* shadow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
