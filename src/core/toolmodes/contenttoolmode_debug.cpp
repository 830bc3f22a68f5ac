// The content tool mode's dumps for developers, logged at debug level.

#include "core/toolmodes/contenttoolmode.h"

#include "core/docwrapper.h"
#include "shared/logging.h"
#include "sx/sxdebugdump.h"
#include "sx/sxexceptions.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxviewer.h>

// The engine's page number is asked first: without a tool state, or when the read fails, it is -1
// and nothing is dumped. The test against 0 has to come before the cast below, since unsigned(-1)
// would ask for a huge page index.
void ContentToolMode::debugDumpRc() const
{
    SX::Viewer::IToolState* state = sxToolState();
    const int page = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
    if (!doc || page < 0)
        return;
    SX::ObjPtr<SX::Content::IRichContent> content(doc->sxRichContent(unsigned(page), "debugDumpRc"));
    QString dump;
    SX::guarded(QStringLiteral("SX::Debug::dumpRichContent()"), [&] { dump = SX::Debug::dumpRichContent(content.get(), 0); });
    // Going through Latin-1 costs the characters outside that set, and noquote() keeps the line
    // breaks of the dump from being escaped.
    qCDebug(lcTools).noquote() << "\n" + QString::fromLatin1(dump.toLatin1());
}

void ContentToolMode::debugDumpSelection() const
{
    int index = 0;
    for (const SelObject& item : selection.items) {
        SX::IRefObject* object = item.object();
        auto* trunk = static_cast<SX::Content::IObjectTrunk*>(object);
        QString dump;
        // An item without an object still gets its log entry, so the printed index keeps matching
        // the position in selection.items.
        SX::guarded(QStringLiteral("SX::Debug::dumpRichObject()"),
                    [&] { dump = SX::Debug::dumpRichObject(trunk ? trunk->GetTargetObject() : nullptr, 1); });
        qCDebug(lcTools).noquote() << "\n" << index << static_cast<void*>(object) << "\n" + dump;
        ++index;
    }
}
