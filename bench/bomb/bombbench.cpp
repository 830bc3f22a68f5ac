// Benchmark of a page whose content takes minutes to read: a blue square, then form XObjects
// nested three deep, each drawing the next ten times, the innermost holding megabytes of
// operators (a file of a few KB). Prints, in milliseconds (medians of the runs):
//   bomb_release_ms   a CopyToBitmap of the page on a worker, abandoned by closing the document:
//                     from the close until the worker is done with the document (target <= 100)
//   bomb_gui_count_ms a page count on this thread while the worker reads the page (target <= 50)
// Usage: pdfcore-bombbench [RUNS]

#include <sx/sx.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QByteArray flateStream(const QByteArray& dict, const QByteArray& data)
{
    // qCompress puts the length before the zlib stream.
    const QByteArray z = qCompress(data, 9).mid(4);
    return "<< " + dict + " /Filter /FlateDecode /Length " + QByteArray::number(z.size()) + " >>\nstream\n" + z +
           "\nendstream";
}

QByteArray bombFile()
{
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
               " /Resources << /XObject << /X 5 0 R >> >> >>"
            << flateStream("", "0 0 1 rg 0 0 100 100 re f\n/X Do\n");
    const int levels = 3;
    for (int i = 0; i <= levels; ++i) {
        const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 200 200]";
        if (i < levels)
            objects << flateStream(form + " /Resources << /XObject << /X " + QByteArray::number(6 + i) + " 0 R >> >>",
                                   QByteArray("/X Do\n").repeated(10));
        else
            objects << flateStream(form, QByteArray("q 1 0 0 1 0 0 cm Q\n").repeated(200000));
    }
    QByteArray out = "%PDF-1.7\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bombFile()) < 0)
        return 1;
    f.close();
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
    std::printf("bomb_release_ms %.3f\nbomb_gui_count_ms %.3f\n", median(release), median(count));
    return 0;
}
