// Program save benchmark: wynpdf-savebench FILE [RUNS [rotate]]
// Opens FILE through the application, removes its first page (so that the pass over the written
// file has a page to drop and writes it again), or with "rotate" turns it by 90 degrees, and saves
// it under a new name RUNS times (3 by default), the whole save road included. Prints the median:
//   program-save-ms  one save under another name, the pass over the written file included
//   size-ratio       the saved file's size to FILE's
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"

#include "appfixture.h"
#include "../benchstats.h"
#include "../programbench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const QString root = AppFixture::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (const int failed = startProgram(app, argc, root, SAVEBENCH_BIN_DIR, "wynpdf-savebench FILE [RUNS [rotate]]"))
        return failed;
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool rotate = argc > 3 && QByteArray(argv[3]) == "rotate";
    app.openPdfFiles({path});
    if (app.docWrappers().isEmpty()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    DocWrapper* doc = app.docWrappers().first();
    PagesModel* pages = doc->pagesModel();
    if (!pages || !(rotate ? pages->rotatePage90({0}, true) : pages->removePages({0}))) {
        std::fprintf(stderr, "cannot change the first page\n");
        return 1;
    }
    double ratio = 0;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const QString out = QDir(root).filePath(QStringLiteral("saved-%1.pdf").arg(i));
        QElapsedTimer clock;
        clock.start();
        if (doc->saveAs(out) != DocWrapper::SaveResult::Saved) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        ms.push_back(clock.nsecsElapsed() / 1e6);
        ratio = double(QFileInfo(out).size()) / double(QFileInfo(path).size());
        doc->setModified();
        QFile::remove(out);
    }
    std::printf("program-save-ms %.1f\nsize-ratio %.3f\n", BenchStats::median(ms), ratio);
    return 0;
}
