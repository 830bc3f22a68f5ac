// Page operations benchmark: wynpdf-pagesbench FILE
// Opens FILE as the program does and shows its pages in the side panel's thumbnails view
// (240 x 1024) until it settles; selects every page there, then in turn rotates them, copies them
// to the end (the insert of as many pages), removes every page but the first, undoing each. Prints
// for each operation and each undo, from the call until the event loop is idle again:
//   <op>-ms          the whole operation, its queued work included
//   <op>-max-ms      the longest single GUI-thread step meanwhile
// with <op> one of rotate, rotate-undo, insert, insert-undo, remove, remove-undo; and
//   max-ms           the longest of all the <op>-ms
//   max-step-ms      the longest of all the <op>-max-ms
#include "core/models/pagesmodel.h"
#include "core/undostack.h"
#include "ui/widgets/thumbnailslistview.h"

#include "appfixture.h"
#include "../benchapp.h"
#include "../stepclock.h"
#include "../thumbnails/benchdocument.h"
#include "../thumbnails/sidepanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Figures {
    double total = 0;
    double step = 0;
};

// Runs op, then the event loop until 200 ms pass without any work. The steps are the clock's laps
// between returns to the event loop, those op makes itself included: op alone is one step when it
// never returns to it.
Figures measure(QApplication& app, StepClock& clock, const std::function<void()>& op)
{
    for (int i = 0; i < 10; ++i)
        app.processEvents();
    clock.reset();
    QElapsedTimer total;
    total.start();
    op();
    const double done = settleEventLoop(total, 200, 1);
    return {done, clock.longest()};
}

} // namespace

int main(int argc, char** argv)
{
    return runBench(argc, argv, "wynpdf-pagesbench", [](QApplication& app, const char* file) {
        // As the program runs.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        std::unique_ptr<DocWrapper> doc = openBenchDocument(file);
        PagesModel* model = doc->isValid() ? doc->pagesModel() : nullptr;
        UndoStack* stack = doc->isValid() ? doc->undoStack() : nullptr;
        if (!model || !stack || model->rowCount() < 2) {
            std::fprintf(stderr, "cannot open %s\n", file);
            return 1;
        }
        const int pages = model->rowCount();
        ThumbnailsListView view(nullptr, ThumbnailsListView::SidePanel);
        showInSidePanel(view, doc.get());
        // The document as the user first sees it: the first screen's thumbnails rendered (the
        // document's first render loads its fonts under the engine's lock).
        QElapsedTimer shown;
        shown.start();
        settleEventLoop(shown, 200, 1);
        StepClock clock;
        Figures worst;
        int result = 0;
        auto run = [&](const char* name, const std::function<void()>& op) {
            const Figures f = measure(app, clock, op);
            std::printf("%s-ms %.1f\n%s-max-ms %.1f\n", name, f.total, name, f.step);
            worst.total = std::max(worst.total, f.total);
            worst.step = std::max(worst.step, f.step);
        };
        auto check = [&](bool ok, const char* what) {
            if (!ok) {
                std::fprintf(stderr, "%s\n", what);
                result = 1;
            }
        };
        auto selectAll = [&] {
            view.selectAll();
            app.processEvents();
        };
        selectAll();
        run("rotate", [&] { model->rotatePage90(view.selectedPages(), true); });
        run("rotate-undo", [&] { stack->undo(); });
        selectAll();
        run("insert", [&] { model->copyPages(unsigned(pages), view.selectedPages()); });
        check(int(model->visiblePageCount()) == 2 * pages, "the copies are missing");
        run("insert-undo", [&] { stack->undo(); });
        check(int(model->visiblePageCount()) == pages, "the copies stayed");
        selectAll();
        run("remove", [&] {
            QList<unsigned> list = view.selectedPages();
            list.removeAll(0u);
            model->removePages(list);
        });
        check(model->visiblePageCount() == 1, "the pages were not removed");
        run("remove-undo", [&] { stack->undo(); });
        check(int(model->visiblePageCount()) == pages, "the pages did not come back");
        std::printf("pages %d\nmax-ms %.1f\nmax-step-ms %.1f\n", pages, worst.total, worst.step);
        return result;
    });
}
