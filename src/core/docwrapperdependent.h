#pragma once
// Base of everything that follows the core host's current document (CoreHost). It keeps the
// followed document and the connections made to it, and turns every change into notifications in a
// fixed order: document changed, tool mode, tool (these two only with a document), lock state.
// Derived classes hand the connections they make to the followed document to addDocConnection, so
// that a change drops them all. Not a QObject; combine it with one.

#include "shared/enums.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <memory>

class DocSecurity;
class DocWrapper;
class QObject;

class DocWrapperDependent {
public:
    DocWrapperDependent();
    // Drops the document's connections, the host's and a first update still pending.
    ~DocWrapperDependent();
    DocWrapperDependent(const DocWrapperDependent&) = delete;
    DocWrapperDependent& operator=(const DocWrapperDependent&) = delete;

    // Null when no document is followed or it was deleted.
    DocWrapper* docWrapper() const;
    bool hasValidDocWrapper() const;
    // An invalid connection is ignored.
    void addDocConnection(const QMetaObject::Connection& connection);
    void updateDocWrapper(DocWrapper* doc);
    void clearDocConnections();

protected:
    virtual void onDocWrapperChanged() {}
    // Null when there is no document.
    virtual void onLockStateChanged(DocSecurity* security) { Q_UNUSED(security) }
    virtual void onCurrentToolModeChanged(Enums::ToolMode mode) { Q_UNUSED(mode) }
    virtual void onCurrentToolChanged(Enums::ToolType type) { Q_UNUSED(type) }

private:
    bool m_isFirstUpdate = true;
    QPointer<DocWrapper> m_followedDoc;
    QList<QMetaObject::Connection> m_docConnections;
    // Context of the host's connection and of the first update: deleting it drops both.
    std::unique_ptr<QObject> m_lifetime;
};
