// Benchmark of a page whose content takes minutes to read (PdfBuild::bombDocument: form XObjects
// nested three deep, the innermost holding megabytes of operators, in a file of a few KB).
// Prints, in milliseconds (medians of the runs):
//   bomb_release_ms   a CopyToBitmap of the page on a worker, abandoned by closing the document:
//                     from the close until the worker is done with the document (target <= 100)
//   bomb_gui_count_ms a page count on this thread while the worker reads the page (target <= 50)
//   spaces_page_ms    with SPACES_PDF, a CopyToBitmap of its first page, whose content inflates to
//                     gigabytes of white space (target <= dlist.budget.ms + 1000)
// Usage: pdfcore-bombbench [RUNS [SPACES_PDF]]

#include <sx/sx.h>

#include "../../tests/support/pdfbuild.h"
#include "../benchstats.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

using BenchStats::median;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.pdf"));
    if (!PdfBuild::write(path, PdfBuild::bombDocument(0)))
        return 1;
    SX::IRoot* root = EntryPoint();
    std::vector<double> release, count;
    try {
        for (int run = 0; run < runs; ++run) {
            SX::PDF::IDocument* doc = root->get_Factory()->CreateDocument();
            doc->Open(path.toStdWString().c_str(), 0);
            SX::PDF::IPage* page = doc->get_Pages()->Item(0);
            std::atomic<bool> done{false};
            std::chrono::steady_clock::time_point end;
            std::thread worker([&] {
                try {
                    SX::Graphics::IBitmapData* bmp =
                        page->CopyToBitmap({}, SX::sx_matrix{1, 0, 0, 1, 0, 0}, 0, 0);
                    bmp->Release();
                } catch (SX::IException*) {
                }
                end = std::chrono::steady_clock::now();
                done = true;
            });
            // Let the worker get deep into the page.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            auto t = std::chrono::steady_clock::now();
            (void)doc->get_Pages()->get_Count();
            count.push_back(msSince(t));
            t = std::chrono::steady_clock::now();
            doc->Release();
            worker.join();
            release.push_back(std::chrono::duration<double, std::milli>(end - t).count());
            page->Release();
        }
    } catch (SX::IException* e) {
        std::fprintf(stderr, "engine error 0x%x\n", e->get_Code());
        return 1;
    }
    std::vector<double> spaces;
    if (argc > 2) {
        try {
            for (int run = 0; run < runs; ++run) {
                SX::PDF::IDocument* doc = root->get_Factory()->CreateDocument();
                doc->Open(QString::fromLocal8Bit(argv[2]).toStdWString().c_str(), 0);
                SX::PDF::IPage* page = doc->get_Pages()->Item(0);
                const auto t = std::chrono::steady_clock::now();
                page->CopyToBitmap({}, SX::sx_matrix{1, 0, 0, 1, 0, 0}, 0, 0)->Release();
                spaces.push_back(msSince(t));
                page->Release();
                doc->Release();
            }
        } catch (SX::IException* e) {
            std::fprintf(stderr, "engine error 0x%x\n", e->get_Code());
            return 1;
        }
    }
    std::printf("bomb_release_ms %.3f\nbomb_gui_count_ms %.3f\n", median(release), median(count));
    if (!spaces.empty())
        std::printf("spaces_page_ms %.3f\n", median(spaces));
    return 0;
}
