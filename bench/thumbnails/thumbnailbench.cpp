// Thumbnail benchmark: wynpdf-thumbbench FILE
// Opens FILE as the program does and reads the large thumbnail of every page through the pages
// model, as the page-management view does, so that the model renders them all on its worker
// thread. Meanwhile the GUI thread takes the document's render lock every 16 ms, as the viewer's
// paint does. Prints
//   ms-per-page      from the first read to the last image delivered, per page
//   max-wait-ms      the longest the GUI thread waited for the render lock
//   max-later-wait-ms  the same without the first take, which waits for the engine's first render
//                    of the run (it loads fonts and resources)
//   pages, lock-takes
#include "core/models/pagesmodel.h"
#include "core/renderlock.h"

#include "appfixture.h"
#include "../benchapp.h"
#include "benchdocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    return runBench(argc, argv, "wynpdf-thumbbench", [](QApplication& app, const char* file) {
        int result = 0;
        {
            std::unique_ptr<DocWrapper> doc = openBenchDocument(file);
            PagesModel* model = doc->isValid() && doc->sxViewer() ? doc->pagesModel() : nullptr;
            if (!model || model->rowCount() == 0) {
                std::fprintf(stderr, "cannot open %s\n", file);
                result = 1;
            } else {
                const int rows = model->rowCount();
                int delivered = 0;
                QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex&) {
                    if (!model->data(first, PagesModel::LargeThumbnailRole).value<QPixmap>().isNull())
                        ++delivered;
                });
                QElapsedTimer total;
                double longestWait = 0;
                double longestLaterWait = 0;
                int takes = 0;
                QTimer paint;
                paint.setInterval(16);
                QObject::connect(&paint, &QTimer::timeout, [&] {
                    QElapsedTimer wait;
                    wait.start();
                    RenderLocker lock(model, {0});
                    const double waited = wait.nsecsElapsed() / 1e6;
                    if (waited > 50)
                        std::fprintf(stderr, "waited %.1f ms at %lld ms\n", waited, static_cast<long long>(total.elapsed()));
                    longestWait = std::max(longestWait, waited);
                    // The first render also loads the engine's fonts and resources, once per run.
                    if (takes > 0)
                        longestLaterWait = std::max(longestLaterWait, waited);
                    ++takes;
                });
                total.start();
                paint.start();
                for (int row = 0; row < rows; ++row)
                    model->data(model->index(row), PagesModel::LargeThumbnailRole);
                while (delivered < rows && total.elapsed() < 600000)
                    app.processEvents(QEventLoop::WaitForMoreEvents, 50);
                const double ms = total.nsecsElapsed() / 1e6;
                paint.stop();
                if (delivered < rows) {
                    std::fprintf(stderr, "only %d of %d thumbnails arrived\n", delivered, rows);
                    result = 1;
                }
                std::printf("ms-per-page %.3f\nmax-wait-ms %.1f\nmax-later-wait-ms %.1f\npages %d\nlock-takes %d\n", ms / rows,
                            longestWait, longestLaterWait, rows, takes);
            }
        }
        return result;
    });
}
