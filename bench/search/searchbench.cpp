// Search benchmark: opens a file and searches the whole document for a word that does not occur,
// so that every page is extracted and matched, as the search panel does (whole words and match
// case off). Prints "pages <n>", "matches <n>", "total-ms <ms>" (open included) and
// "ms-per-page <ms>".
// Usage: pdfcore-searchbench FILE [WORD]

#include <sx/sx.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

namespace {

class Progress : public SX::ISearchStatus {
public:
    bool OnProgress(unsigned, unsigned count) override
    {
        pages = count;
        return true;
    }
    unsigned pages = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pdfcore-searchbench FILE [WORD]\n");
        return 2;
    }
    const std::wstring file = QString::fromLocal8Bit(argv[1]).toStdWString();
    const std::wstring word = QString::fromLocal8Bit(argc > 2 ? argv[2] : "xylophone").toStdWString();
    SX::IRoot* root = EntryPoint();
    try {
        QElapsedTimer t;
        t.start();
        SX::PDF::IDocument* doc = root->get_Factory()->CreateDocument();
        doc->Open(file.c_str(), 0);
        SX::ISearchProvider* provider = doc->CreateSearchProvider();
        provider->Reset(word.c_str(), 0, 0);
        Progress progress;
        unsigned matches = 0;
        while (provider->FindNext(&progress)) {
            SX::ISearchMatch* m = provider->get_Match();
            m->Release();
            ++matches;
        }
        provider->Release();
        doc->Release();
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("pages %u\nmatches %u\ntotal-ms %.3f\nms-per-page %.6f\n", progress.pages, matches, ms,
                    progress.pages ? ms / progress.pages : 0.0);
    } catch (SX::IException* e) {
        std::fprintf(stderr, "engine error 0x%x\n", e->get_Code());
        return 1;
    }
    return 0;
}
