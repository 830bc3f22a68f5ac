#pragma once
// What the user interface takes from the program around it, beyond what the document core takes:
// the open documents and their coming and going, the documents it asks to open, make, merge and
// close, the current tool and the maintenance mode's switch. The application implements it; the
// interface reaches it through UiHost::instance and never includes the application. Without a host
// (tests of single widgets) the widgets run on their own: no documents, no providers.

#include "core/corehost.h"
#include "shared/enums.h"

#include <QList>
#include <QStringList>

class QPageLayout;

class UiHost : public CoreHost {
    Q_OBJECT
public:
    // The registered core host when it serves the interface too, or null.
    static UiHost* instance();

    virtual QList<DocWrapper*> docWrappers() const = 0;
    virtual void setCurrentDocWrapper(DocWrapper* doc) = 0;

    // Each path opens as a document.
    virtual void openPdfFiles(const QStringList& paths) = 0;
    // The pages of a PDF file the user picks go into doc at page index position; true when they did.
    virtual bool appendPdfInto(DocWrapper* doc, uint position) = 0;
    virtual void createNewDocument(const QPageLayout& layout, int pageCount) = 0;
    // Announces the document's end, then deletes it; nothing for null.
    virtual void closeDocWrapper(DocWrapper* doc) = 0;
    // True, and the user told so, when path is the file of an open document other than doc.
    virtual bool refuseFileOfAnotherTab(const QString& path, const DocWrapper* doc, const char* what) const = 0;

    virtual Enums::ToolType currentToolType() const = 0;
    virtual Enums::ToolMode currentToolMode() const = 0;

    virtual bool maintenanceModeAvailable() const = 0;
    virtual Qt::KeyboardModifiers maintenanceModeKeyModifiers() const = 0;
    virtual QString maintenanceModeCodeWord() const = 0;
    virtual void setMaintenanceModeState(bool on) = 0;

signals:
    void docWrapperCreated(DocWrapper* docWrapper);
    void docWrapperDestroyed(DocWrapper* docWrapper);

protected:
    // Registers this host as the core's host too, in place of any other.
    explicit UiHost(QObject* parent = nullptr);
};
