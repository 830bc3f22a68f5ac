// Save benchmark: saves a file on a worker thread while this (the GUI) thread keeps reading the
// document (page count, a page's annotations, its size) and times each read. Prints "save-ms"
// (the save on the worker), "reads" (reads completed while it ran) and "max-wait-ms" (the
// longest of them: what a hover or hit test waits at worst during a save), and "idle-max-wait-ms"
// (the longest of the same reads for as long, without a save: what the machine adds).
// Usage: pdfcore-savebench FILE OUT

#include <sx/sx.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdfcore-savebench FILE OUT\n");
        return 2;
    }
    const std::wstring file = QString::fromLocal8Bit(argv[1]).toStdWString();
    const std::wstring out = QString::fromLocal8Bit(argv[2]).toStdWString();
    SX::IRoot* root = EntryPoint();
    try {
        SX::PDF::IDocument* doc = root->get_Factory()->CreateDocument();
        doc->Open(file.c_str(), 0);
        // A modified document, as the program saves it.
        doc->get_Properties()->SetNamedProperty(L"Title", L"saved by the benchmark");
        SX::PDF::IPages* pages = doc->get_Pages();
        const unsigned count = pages->get_Count();
        std::atomic<bool> done{false};
        std::atomic<int> failed{0};
        double saveMs = 0;
        unsigned index = 0;
        unsigned long reads = 0;
        // One read of the three kinds in turn; its milliseconds.
        auto read = [&]() -> double {
            QElapsedTimer t;
            t.start();
            switch (reads++ % 3) {
            case 0:
                (void)pages->get_Count();
                break;
            case 1: {
                SX::PDF::IPage* page = pages->Item(index);
                (void)page->get_Annots()->get_Count();
                page->Release();
                break;
            }
            default: {
                SX::PDF::IPage* page = pages->Item(index);
                (void)page->get_Width();
                page->Release();
                index = (index + 97) % count;
                break;
            }
            }
            return t.nsecsElapsed() / 1e6;
        };
        std::thread worker([&] {
            QElapsedTimer t;
            t.start();
            try {
                doc->SaveAsFile(out.c_str());
            } catch (SX::IException* e) {
                failed = static_cast<int>(e->get_Code());
            }
            saveMs = t.nsecsElapsed() / 1e6;
            done = true;
        });
        double maxWait = 0;
        while (!done)
            maxWait = std::max(maxWait, read());
        worker.join();
        const unsigned long during = reads;
        double idleWait = 0;
        QElapsedTimer idle;
        idle.start();
        while (idle.nsecsElapsed() / 1e6 < saveMs)
            idleWait = std::max(idleWait, read());
        doc->Release();
        if (failed) {
            std::fprintf(stderr, "save failed: engine error 0x%x\n", failed.load());
            return 1;
        }
        std::printf("save-ms %.3f\nreads %lu\nmax-wait-ms %.3f\nidle-max-wait-ms %.3f\n", saveMs, during, maxWait,
                    idleWait);
    } catch (SX::IException* e) {
        std::fprintf(stderr, "engine error 0x%x\n", e->get_Code());
        return 1;
    }
    return 0;
}
