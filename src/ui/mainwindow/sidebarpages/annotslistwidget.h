#pragma once
// The right side bar's page of the document's markup annotations: one row per page that has some,
// and under it one card per annotation (type icon, author, date, text), newest first. Clicking a
// card selects its annotation in the viewer, clicking a page row folds it; the context menu deletes
// one annotation or all of a page after a confirmation (an undo step), and folds the whole tree. An
// annotation added alone to a listed page becomes the current card.

#include "ui/mainwindow/abstractsidewidget.h"

#include <memory>

class AnnotsProxyModel;
class QTreeView;

class AnnotsListWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit AnnotsListWidget(QWidget* parent = nullptr);
    ~AnnotsListWidget() override;

    QString title() const override;
    void translateUi() override;

    QTreeView* tree() const;
    AnnotsProxyModel* proxy() const;

    // Asks, then deletes the card's annotation or all annotations of the page row's page.
    void removeAnnotsWithConfirmation(const QModelIndex& index);

protected:
    void onDocWrapperChanged() override;
    void onLockStateChanged(DocSecurity* security) override;

private:
    void onCustomContextMenuRequested(const QPoint& pos);

    class Private;
    std::unique_ptr<Private> d;
};
