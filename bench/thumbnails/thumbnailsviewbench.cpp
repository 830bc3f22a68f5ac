// Thumbnails panel benchmark: wynpdf-thumbviewbench FILE
// Opens FILE as the program does, shows its pages in the side panel's thumbnails view (240 x 1024)
// and scrolls it from the first page to the last through the Qt bar, a quarter of a window every
// 16 ms as a dragged bar moves, while the pages model renders the thumbnails the view asks for on
// its worker thread; at the end it waits for the last screen's thumbnails. Prints
//   scroll-max-ms      the longest single GUI-thread step: one bar move with its paint, or any other
//                      event-loop pass, while scrolling and waiting
//   scroll-steps, scroll-total-ms
//   rendered-while-scrolling  thumbnails delivered before the last step
//   last-screen-ms     from the last step until every thumbnail of the last screen shows its image
#include "core/models/pagesmodel.h"
#include "ui/widgets/thumbnailslistview.h"

#include "appfixture.h"
#include "../benchapp.h"
#include "../stepclock.h"
#include "benchdocument.h"
#include "sidepanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Every row the view shows has its image.
bool screenRendered(ThumbnailsListView& view)
{
    QAbstractItemModel* model = view.model();
    const QRect area = view.viewport()->rect();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!view.visualRect(index).intersects(area))
            continue;
        if (model->data(index, PagesModel::ThumbnailRole).value<QPixmap>().isNull())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    return runBench(argc, argv, "wynpdf-thumbviewbench", [](QApplication& app, const char* file) {
        int result = 0;
        {
            std::unique_ptr<DocWrapper> doc = openBenchDocument(file);
            PagesModel* model = doc->isValid() && doc->sxViewer() ? doc->pagesModel() : nullptr;
            if (!model || model->rowCount() == 0) {
                std::fprintf(stderr, "cannot open %s\n", file);
                result = 1;
            } else {
                int delivered = 0;
                QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex&) {
                    if (!model->data(first, PagesModel::ThumbnailRole).value<QPixmap>().isNull())
                        ++delivered;
                });
                ThumbnailsListView view(nullptr, ThumbnailsListView::SidePanel);
                showInSidePanel(view, doc.get());
                StepClock clock;
                QScrollBar* bar = view.verticalScrollBar();
                const int step = std::max(1, bar->pageStep() / 4);
                QElapsedTimer total;
                total.start();
                int steps = 0;
                while (bar->value() < bar->maximum()) {
                    QElapsedTimer one;
                    one.start();
                    bar->setValue(std::min(bar->maximum(), bar->value() + step));
                    view.viewport()->repaint();
                    clock.step(one.nsecsElapsed() / 1e6);
                    ++steps;
                    // The rest of the frame goes to the event loop.
                    QElapsedTimer frame;
                    frame.start();
                    while (frame.elapsed() < 16)
                        app.processEvents(QEventLoop::WaitForMoreEvents, 16 - int(frame.elapsed()));
                }
                const double scrollMs = total.nsecsElapsed() / 1e6;
                const int whileScrolling = delivered;
                QElapsedTimer last;
                last.start();
                while (!screenRendered(view) && last.elapsed() < 600000) {
                    app.processEvents(QEventLoop::WaitForMoreEvents, 50);
                    view.viewport()->repaint();
                }
                const double lastMs = last.nsecsElapsed() / 1e6;
                if (!screenRendered(view)) {
                    std::fprintf(stderr, "the last screen's thumbnails did not arrive\n");
                    result = 1;
                }
                std::printf("scroll-max-ms %.1f\nscroll-steps %d\nscroll-total-ms %.1f\nrendered-while-scrolling %d\n"
                            "last-screen-ms %.1f\n",
                            clock.longest(), steps, scrollMs, whileScrolling, lastMs);
            }
        }
        return result;
    });
}
