#pragma once
// The engine's document events of one document. The engine's change event sets the document's
// modified mark; every other event is ignored.

#include <sx/sxroot.h>

#include <QObject>

class DocWrapper;

class DocEvents : public QObject, public SX::IDocEvents {
    Q_OBJECT
public:
    explicit DocEvents(DocWrapper* doc);
    // Unregisters from the engine document while that still exists, so no event reaches a dead sink.
    ~DocEvents() override;

    // Runs on the thread that changed the document; always answers false.
    bool OnEvent(SX::IDocEvent* event) override;

private:
    DocWrapper* m_doc;
};
