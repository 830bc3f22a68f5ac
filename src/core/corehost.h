#pragma once
// What the document core takes from the program around it: the current document and the open
// documents by id, the shared providers and the maintenance mode. The application implements it;
// the core reaches it through CoreHost::instance and never includes the application. Without a host
// (tools, tests of single classes) the core runs on its own: no current document, no providers.

#include <QObject>
#include <QString>
#include <QStringList>

class ActionsProvider;
class ClipboardProvider;
class CursorsProvider;
class DefaultsProvider;
class DocWrapper;

class CoreHost : public QObject {
    Q_OBJECT
public:
    // The registered host, or null.
    static CoreHost* instance();

    virtual DocWrapper* currentDocWrapper() const = 0;
    // Null for an empty text or when no open document has it.
    virtual DocWrapper* docWrapperByUuid(const QString& uuid) const = 0;

    virtual ActionsProvider* actionsProvider() const = 0;
    virtual CursorsProvider* cursorsProvider() const = 0;
    virtual ClipboardProvider* clipboardProvider() const = 0;
    virtual DefaultsProvider* defaultsProvider() const = 0;

    virtual bool maintenanceModeState() const = 0;

    // The image files the content tools insert, and the open dialog's filter for them.
    static QStringList supportedImageSuffixes();
    static QString imagesFileFilter();

signals:
    void currentDocWrapperChanged(DocWrapper* docWrapper);
    void maintenanceModeStateChanged(bool on);

protected:
    // Registers this host in place of any other; its destructor unregisters it.
    explicit CoreHost(QObject* parent = nullptr);
    ~CoreHost() override;
};
