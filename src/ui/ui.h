#pragma once
// The program's UI services: the framework's message boxes and dialogs, the main window and the
// recent files. For now the application-wide commands are only logged and load errors of pages are
// not shown; there are no program dialogs yet.

#include "shared/enums.h"

#include <wyndesktopapp/wynui.h>

#include <QSet>
#include <QVariant>

class Application;
class RecentsModel;

class Ui : public WynUi {
    Q_OBJECT
public:
    explicit Ui(Application* application);
    ~Ui() override;

    WynWindow::ShadowRendererType defaultShadowRendererType() const override;
    void showUpdateAvailable(const QString& newVersion, const QString& newFeaturesUrl,
                             const QString& downloadUrl) override;
    WynWindow* createMainWindow() override;

    RecentsModel* recentsModel() const;
    void showLoadFileErrors(const QSet<uint>& pages);

public slots:
    void onActionTriggered(Enums::ActionType actionType, QVariant userData);

private:
    RecentsModel* m_recentsModel = nullptr;
};
