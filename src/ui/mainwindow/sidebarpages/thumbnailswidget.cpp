/*
 * Fills the side page with one thumbnails view, gives it the page's focus and passes a language
 * change on to it.
 */
#include "ui/mainwindow/sidebarpages/thumbnailswidget.h"

#include "ui/widgets/thumbnailslistview.h"

#include <QCoreApplication>
#include <QVBoxLayout>

ThumbnailsWidget::ThumbnailsWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
{
    m_view = new ThumbnailsListView(this, ThumbnailsListView::SidePanel);
    contentLayout()->addWidget(m_view);
    setupView(m_view);
    setFocusProxy(m_view);
    setObjectName(QStringLiteral("ThumbnailsWidget"));
}

ThumbnailsWidget::~ThumbnailsWidget() = default;

QString ThumbnailsWidget::title() const
{
    // Looked up on each call, so asking again after a language change returns the new text.
    return QCoreApplication::translate("MainWindow_Thumbnails", "Thumbnails");
}

void ThumbnailsWidget::translateUi()
{
    AbstractSideWidget::translateUi();
    m_view->retranslate();
}
