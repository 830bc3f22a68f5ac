#pragma once
// The document core's host in tests without the program's application object: the documents a test
// adds (a deleted one drops out), the one it makes current, the providers it hands over (none
// unless set) and the maintenance mode. Make it after the QApplication; while it lives it is
// CoreHost::instance().

#include "core/corehost.h"
#include "core/docwrapper.h"

#include <QList>
#include <QPointer>

class TestCoreHost final : public CoreHost {
public:
    void addDocument(DocWrapper* doc) { m_docs.append(doc); }
    void setCurrentDocWrapper(DocWrapper* doc)
    {
        m_current = doc;
        emit currentDocWrapperChanged(doc);
    }
    void setMaintenanceModeState(bool on)
    {
        m_maintenanceMode = on;
        emit maintenanceModeStateChanged(on);
    }

    DocWrapper* currentDocWrapper() const override { return m_current.data(); }
    DocWrapper* docWrapperByUuid(const QString& uuid) const override
    {
        for (const QPointer<DocWrapper>& doc : m_docs) {
            if (doc && !uuid.isEmpty() && doc->uuid() == uuid)
                return doc.data();
        }
        return nullptr;
    }
    ActionsProvider* actionsProvider() const override { return actions; }
    CursorsProvider* cursorsProvider() const override { return cursors; }
    ClipboardProvider* clipboardProvider() const override { return clipboard; }
    DefaultsProvider* defaultsProvider() const override { return defaults; }
    bool maintenanceModeState() const override { return m_maintenanceMode; }

    ActionsProvider* actions = nullptr;
    CursorsProvider* cursors = nullptr;
    ClipboardProvider* clipboard = nullptr;
    DefaultsProvider* defaults = nullptr;

private:
    QList<QPointer<DocWrapper>> m_docs;
    QPointer<DocWrapper> m_current;
    bool m_maintenanceMode = false;
};
