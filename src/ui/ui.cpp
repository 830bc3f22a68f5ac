#include "ui/ui.h"

#include "application.h"
#include "shared/logging.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/models/recentsmodel.h"

Ui::Ui(Application* application)
    : WynUi(application)
    , m_recentsModel(new RecentsModel(this))
{
}

Ui::~Ui() = default;

WynWindow::ShadowRendererType Ui::defaultShadowRendererType() const
{
    return WynWindow::DWM_API;
}

void Ui::showUpdateAvailable(const QString&, const QString&, const QString&)
{
}

WynWindow* Ui::createMainWindow()
{
    return new MainWindow;
}

RecentsModel* Ui::recentsModel() const
{
    return m_recentsModel;
}

void Ui::showLoadFileErrors(const QSet<uint>& pages)
{
    qCInfo(lcUiMainWindow) << "Pages whose content cannot be loaded:" << pages;
}

void Ui::onActionTriggered(Enums::ActionType actionType, QVariant userData)
{
    qCDebug(lcUiMainWindow) << "Application action" << actionType << userData;
}
