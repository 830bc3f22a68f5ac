#pragma once
// The side page of the stamps tool: the standard or the custom stamps of the application's stamps
// list. The current stamp is the one the stamps tool places next, and a stamp dragged from the list
// onto a page is placed there, at the document's zoom. Custom stamps are added (composed, or an
// image imported), edited and removed here; every change is written to the stamps file at once.

#include "ui/mainwindow/abstractsidewidget.h"

#include <wyndesktopapp/painting/wynframepainter.h>
#include <wyndesktopapp/widgets/wynlistview.h>

#include <QAbstractItemDelegate>

#include <memory>

class DescriptionEdit;
class StampsProxyModel;
class StampsView;
class WynButton;

// Paints a stamp centred on its item box, at the delegate's scale.
class StampDelegate : public QAbstractItemDelegate, public WynFramePainter {
    Q_OBJECT
public:
    explicit StampDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // While a drag image is painted: the normal look, at the document's scale.
    void beginDragPainting(double scale);
    void endDragPainting();
    double scale() const { return m_scale; }

private:
    double m_scale = 1.0;
    bool m_forceNormalState = false;
};

class StampsView : public WynListView {
    Q_OBJECT
public:
    StampsView(QAbstractItemModel* model, QWidget* parent);

    StampDelegate* stampDelegate() const { return m_delegate; }
    // The stamp at the document's zoom as it would be dragged now: the drag image and its hot spot
    // for a grab at a viewport point.
    QPixmap dragPixmap(const QModelIndex& index, double scale) const;
    QPoint dragHotSpot(const QModelIndex& index, double scale, const QPoint& grabPos) const;
    // Percent zoom of the current document / 100; 1 without one.
    static double documentScale();

signals:
    // The Delete key on the list (a key of the list only, not of the window).
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    StampDelegate* m_delegate;
    QPoint m_pressPos;
};

class StampsGalleryWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit StampsGalleryWidget(QWidget* parent = nullptr);
    ~StampsGalleryWidget() override;

    QString title() const override;
    void translateUi() override;
    void updateContent() override;

    StampsView* view() const;
    StampsProxyModel* proxy() const;
    WynButton* standardButton() const;
    WynButton* customButton() const;
    WynButton* addButton() const;
    QWidget* descriptionArea() const;
    DescriptionEdit* descriptionEditor() const;

    void addNewStamp();
    void editCurrentStamp();
    void removeCurrentStamp();
    bool canEditCurrentStamp() const;
    bool canRemoveCurrentStamp() const;

protected:
    void onDocWrapperChanged() override;
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;
    void onCurrentToolChanged(Enums::ToolType type) override;

private:
    void onCustomContextMenuRequested(const QPoint& pos);
    void onDescriptionFocusLost();
    void applyCurrentStamp();

    class Private;
    std::unique_ptr<Private> d;
};
