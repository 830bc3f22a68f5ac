// Content-model benchmark: builds the object model of a page with 10,000 small objects (paths,
// strokes and text lines) and writes one edit back. Prints "content_parse_10000_ms <median>" and
// "content_edit_10000_ms <median>" (milliseconds, medians of five runs).
// Usage: pdfcore-contentbench [RUNS]

#include <sx/sx.h>

#include "../../tests/support/pdfbuild.h"
#include "../benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray pageContent(int objects)
{
    QByteArray c;
    // About 40 bytes per object, so the text seldom has to be moved while it grows.
    c.reserve(objects * 40);
    for (int i = 0; i < objects; ++i) {
        // A grid of 100 columns, 6 apart, with rows 8 apart. The last of 10,000 objects, i = 9999,
        // lands at x 594 and y 792, still inside the 600 by 800 page.
        const int x = (i % 100) * 6, y = (i / 100) * 8;
        // Filled rectangle, stroked line and text line take turns, one drawn object per pass, so
        // the engine's count can be compared with the number asked for.
        switch (i % 3) {
        case 0:
            c += "q " + QByteArray::number(i % 7 / 7.0) + " 0 0 rg " + QByteArray::number(x) + " " + QByteArray::number(y) +
                 " 4 4 re f Q\n";
            break;
        case 1:
            c += "q 0.5 w " + QByteArray::number(x) + " " + QByteArray::number(y) + " m " + QByteArray::number(x + 4) + " " +
                 QByteArray::number(y + 4) + " l S Q\n";
            break;
        default:
            c += "BT /F1 4 Tf " + QByteArray::number(x) + " " + QByteArray::number(y) + " Td (ab) Tj ET\n";
            break;
        }
    }
    return c;
}

} // namespace

using BenchStats::median;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("objects10000.pdf"));
    PdfBuild::Page page;
    page.content = pageContent(10000);
    page.mediaBox = "0 0 600 800";
    if (!PdfBuild::write(file, PdfBuild::document({page})))
        return 1;
    SX::IRoot* root = EntryPoint();
    std::vector<double> parse, edit;
    unsigned count = 0;
    for (int r = 0; r < runs; ++r) {
        // A new document for each run, so that no run finds the content already parsed or edited
        // by the one before.
        SX::PDF::IDocument* doc = root->get_Factory()->CreateDocument();
        doc->Open(file.toStdWString().c_str(), 0);
        SX::PDF::IPage* p = doc->get_Pages()->Item(0);
        QElapsedTimer t;
        t.start();
        SX::Content::IRichContent* content = p->GetRichContent(0);
        parse.push_back(t.nsecsElapsed() / 1e6);
        count = content->get_Objects()->get_Count();
        // Restarted after the count was read. The edit time covers finding the middle object and
        // moving it by 3 in both directions.
        t.restart();
        const SX::sx_matrix move{1, 0, 0, 1, 3, 3};
        content->get_Objects()->Item(count / 2)->ApplyTransformation(move);
        edit.push_back(t.nsecsElapsed() / 1e6);
        p->Release();
        doc->Release();
    }
    std::printf("content_objects %u\n", count);
    std::printf("content_parse_10000_ms %.2f\n", median(parse));
    std::printf("content_edit_10000_ms %.2f\n", median(edit));
    // A different count means the figures describe another page than intended, so they are printed
    // but the exit code is 2.
    return count == 10000 ? 0 : 2;
}
