#pragma once
// The right side bar's page of the page thumbnails: the side-panel thumbnails view of the current
// document, which also carries out the page commands on the document's page selection.

#include "ui/mainwindow/abstractsidewidget.h"

class ThumbnailsListView;

class ThumbnailsWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit ThumbnailsWidget(QWidget* parent = nullptr);
    ~ThumbnailsWidget() override;

    QString title() const override;
    void translateUi() override;

    ThumbnailsListView* view() const { return m_view; }

private:
    ThumbnailsListView* m_view = nullptr;
};
