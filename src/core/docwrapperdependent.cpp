/*
 * Keeps a derived class in step with one document at a time. The host's signal and the deferred
 * first call both end in updateDocWrapper, which swaps the stored connections and then calls the
 * virtual hooks. The tool, lock and destroyed signals connected there call the same hooks later
 * on.
 */
#include "core/docwrapperdependent.h"

#include "core/corehost.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"

#include <QTimer>

DocWrapperDependent::DocWrapperDependent()
    : m_lifetime(new QObject)
{
    CoreHost* host = CoreHost::instance();
    if (!host)
        return;
    QObject::connect(host, &CoreHost::currentDocWrapperChanged, m_lifetime.get(),
                     [this](DocWrapper* doc) { updateDocWrapper(doc); });
    // Followers made while a document is current learn of it once their constructors have run.
    if (DocWrapper* current = host->currentDocWrapper()) {
        const QPointer<DocWrapper> scheduledFor(current);
        QTimer::singleShot(0, m_lifetime.get(), [this, scheduledFor] {
            // The host is asked again because the current document may have changed since
            // scheduling. If its signal has already delivered the new one, updateDocWrapper
            // returns early.
            CoreHost* host = CoreHost::instance();
            if (scheduledFor && host)
                updateDocWrapper(host->currentDocWrapper());
        });
    }
}

DocWrapperDependent::~DocWrapperDependent()
{
    // These connections have the document or its tools as context, not m_lifetime, so without this
    // their lambdas could still run with a dangling this.
    clearDocConnections();
    m_lifetime.reset();
}

DocWrapper* DocWrapperDependent::docWrapper() const
{
    return m_followedDoc.data();
}

bool DocWrapperDependent::hasValidDocWrapper() const
{
    return m_followedDoc && m_followedDoc->isValid();
}

void DocWrapperDependent::addDocConnection(const QMetaObject::Connection& connection)
{
    if (connection)
        m_docConnections.append(connection);
}

void DocWrapperDependent::clearDocConnections()
{
    while (!m_docConnections.isEmpty())
        QObject::disconnect(m_docConnections.takeFirst());
}

void DocWrapperDependent::updateDocWrapper(DocWrapper* doc)
{
    // The flag lets a first call with null through, although m_followedDoc is null already.
    if (m_followedDoc.data() == doc && !m_isFirstUpdate)
        return;
    m_isFirstUpdate = false;
    // Done before onDocWrapperChanged, so connections a derived class adds in that hook last until
    // the next change.
    clearDocConnections();
    m_followedDoc = doc;
    ToolModesProvider* tools = doc ? doc->toolModesProvider() : nullptr;
    if (tools) {
        addDocConnection(QObject::connect(tools, &ToolModesProvider::currentToolModeChanged, tools,
                                          [this](Enums::ToolMode mode) { onCurrentToolModeChanged(mode); }));
        addDocConnection(QObject::connect(tools, &ToolModesProvider::currentToolChanged, tools,
                                          [this](Enums::ToolType type) { onCurrentToolChanged(type); }));
    }
    if (doc) {
        addDocConnection(QObject::connect(doc, &DocWrapper::lockStateChanged, doc, [this] {
            onLockStateChanged(m_followedDoc ? m_followedDoc->docSecurity() : nullptr);
        }));
        // QPointers are already cleared when destroyed is emitted, so the hooks see docWrapper()
        // as null.
        addDocConnection(QObject::connect(doc, &QObject::destroyed, doc, [this] {
            clearDocConnections();
            onDocWrapperChanged();
            onLockStateChanged(nullptr);
        }));
    }
    onDocWrapperChanged();
    if (doc && tools) {
        onCurrentToolModeChanged(tools->currentToolMode());
        onCurrentToolChanged(tools->currentToolType());
    }
    onLockStateChanged(doc ? doc->docSecurity() : nullptr);
}
