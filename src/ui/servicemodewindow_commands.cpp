// The developers' commands of the "Stats&Buttons" tab: repaint, freeze, unfreeze and capture the
// current document's viewer, dump its visible pages, and run the tool modes' own commands. Without a
// current document every command does nothing.

#include "ui/servicemodewindow_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "ui/widgets/flowlayout.h"

#include <QDebug>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>

namespace {

// Takes the stream by value: copies of a QDebug share one buffer, so the page is appended to
// whatever the caller has begun, and the line goes out when the last copy is gone.
void dumpPage(QDebug debug, const Mapper::VisiblePageInfo& page)
{
    debug << page.pageIndex << "pageHostRect:" << page.hostRect << "visibleHostRect:" << page.visibleRect
          << (page.lessThanHalfVisible ? "lessThanHalfPageIsVisible" : "");
}

void dumpVisiblePages(Mapper* mapper)
{
    qDebug() << "VisiblePages {";
    for (const Mapper::VisiblePageInfo& page : mapper->visiblePages())
        dumpPage(qDebug() << "  ", page);
    qDebug() << "}";
    // Held in a variable so that the opening, the page and the closing brace form one message; the
    // loop above sends a message per page.
    QDebug ideal = qDebug() << "IdealPastePage {";
    dumpPage(ideal, mapper->idealPageForPaste());
    ideal << "}";
}

} // namespace

void ServiceModeWindow::Private::addCommandRows(QFormLayout* form)
{
    // Each command takes the document current at the click.
    auto withDoc = [w = window](std::function<void(DocWrapper*)> command) {
        // Turns a command on a document into the argumentless handler that addButton() expects.
        // The window pointer and the command are copied in, so nothing refers to this function's
        // locals after it returns.
        return [w, command = std::move(command)] {
            if (w->hasValidDocWrapper())
                if (DocWrapper* doc = w->docWrapper())
                    command(doc);
        };
    };
    // Stacks a second test on withDoc(): a document without a host widget also makes the click do
    // nothing.
    auto withHost = [withDoc](std::function<void(ViewerHostWidget*)> command) {
        return withDoc([command = std::move(command)](DocWrapper* doc) {
            if (ViewerHostWidget* host = doc->viewerHostWidget())
                command(host);
        });
    };

    auto* viewer = new FlowLayout(-1, -1, -1);
    addButton(viewer, QStringLiteral("Invalidate Viewer"), withDoc([](DocWrapper* doc) { doc->invalidateViewer(true, true); }));
    addButton(viewer, QStringLiteral("FreezeViewerState"),
              withHost([](ViewerHostWidget* host) { emit host->freezeVisialState(host->grabNativeWindow()); }));
    addButton(viewer, QStringLiteral("UnfreezeViewerState"),
              withHost([](ViewerHostWidget* host) { emit host->unfreezeVisialState(); }));
    addButton(viewer, QStringLiteral("CaptureViewerState"), withHost([](ViewerHostWidget* host) {
                  // The label has no parent, so it opens as a window of its own, and the attribute
                  // deletes it on closing. Several captures can be open side by side.
                  auto* capture = new QLabel;
                  capture->setAttribute(Qt::WA_DeleteOnClose);
                  capture->setWindowTitle(QStringLiteral("Viewer capture"));
                  capture->setPixmap(host->grabNativeWindow());
                  capture->show();
              }));
    addButton(viewer, QStringLiteral("DumpVisiblePages"), withDoc([](DocWrapper* doc) {
                  if (Mapper* mapper = doc->mapper())
                      dumpVisiblePages(mapper);
              }));
    form->addRow(QStringLiteral("Commands:"), viewer);

    auto* tools = new FlowLayout(-1, -1, -1);
    const QStringList commands = ToolModesProvider::debugCommands();
    // A command is known by its position alone: the button of the third name sends 2. The order of
    // debugCommands() must therefore match what onDebugButtonClicked() expects.
    for (int i = 0; i < commands.size(); ++i)
        addButton(tools, commands.at(i), withDoc([i](DocWrapper* doc) {
                      if (ToolModesProvider* provider = doc->toolModesProvider())
                          provider->onDebugButtonClicked(i);
                  }));
    form->addRow(QStringLiteral("Commands:"), tools);
}
