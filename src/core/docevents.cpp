#include "docevents.h"

#include "docwrapper.h"
#include "undostack.h"
#include "shared/logging.h"
#include "sx/sxdebugstream.h"
#include "sx/sxexceptions.h"

#include <sx/sxpdf.h>

DocEvents::DocEvents(DocWrapper* doc) : QObject(doc), m_doc(doc)
{
    qCDebug(lcDocEvents) << "Instance created:" << this << "for" << m_doc;
}

DocEvents::~DocEvents()
{
    if (SX::PDF::IDocument* document = m_doc ? m_doc->sxPdfDocument() : nullptr)
        SX::guarded(QStringLiteral("sxPdfDocument->set_EventSink(nullptr)"),
                    [document] { document->set_EventSink(nullptr); });
    qCDebug(lcDocEvents) << "Instance destroyed:" << this << "for" << m_doc;
    m_doc = nullptr;
}

bool DocEvents::OnEvent(SX::IDocEvent* event)
{
    if (!event || !m_doc)
        return false;
    const int type = SX::guarded(QStringLiteral("IDocEvent::get_Type()"), [event] { return event->get_Type(); }, 0);
    if (type != SX::doc_event_mod_doc && type != SX::doc_event_form_field)
        return false;
    if (type == SX::doc_event_mod_doc)
        qCDebug(lcDocEvents) << static_cast<SX::doc_event>(type);
    // A change an undo command makes is the stack's: undone back to the saved state, the document
    // is as saved. Only changes outside the stack set the mark.
    UndoStack* stack = m_doc->undoStack();
    if (stack && stack->isCommandRunning())
        return false;
    // A value typed or chosen in a form field is no undo step: nothing may claim its change.
    if (type == SX::doc_event_form_field)
        m_doc->setModified();
    else
        m_doc->engineChanged();
    return false;
}
