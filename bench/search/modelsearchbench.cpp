// Search through the program's search model: wynpdf-searchbench FILE [WORD]
// Opens FILE as the program does and searches the whole document through its search model (whole
// words and match case off), by default for a word that does not occur, so that every page is
// extracted and matched. Meanwhile a 5 ms timer on the GUI thread measures how long that thread is
// kept from its events. Prints
//   ms-per-page     the model's search, from its start to its end, per page
//   gui-max-ms      the longest gap between two timer ticks beyond the interval
//   pages, results, total-ms
#include "core/docwrapper.h"
#include "core/models/searchmodel.h"
#include "core/progressview.h"

#include "appfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// A dialog that is never seen, so that the model runs its progress steps as in the program.
class SilentProgress final : public ProgressView {
public:
    void reset() override { visible = false; }
    void threadSafeSetWindowTitle(const QString&) override {}
    void setCancelButtonText(const QString&) override {}
    void setMessage(const QString&) override {}
    void setRange(int, int max) override { maximumValue = max; }
    void setMaximum(int max) override { maximumValue = max; }
    void setValue(int val) override { currentValue = val; }
    int maximum() override { return maximumValue; }
    int value() override { return currentValue; }
    bool wasCanceled() override { return false; }
    bool threadSafeIsVisible() override { return visible; }
    void startProgress() override { visible = true; }
    void finishProgress(int) override { visible = false; }

private:
    int maximumValue = 0;
    int currentValue = 0;
    bool visible = false;
};

constexpr int TickMs = 5;

} // namespace

int main(int argc, char** argv)
{
    AppFixture::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wynpdf-searchbench FILE [WORD]\n");
        return 2;
    }
    AppFixture::Fixture fixture;
    if (!fixture.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.error()));
        return 1;
    }
    SilentProgress progress;
    ProgressView::setInstanceProvider([&progress] { return &progress; });
    int result = 0;
    {
        std::unique_ptr<DocWrapper> doc(
            new DocWrapper(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), nullptr));
        SearchModel* model = doc->isValid() ? doc->searchModel() : nullptr;
        const unsigned pages = doc->pageCount();
        if (!model || pages == 0) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            result = 1;
        } else {
            model->setSearchText(QString::fromLocal8Bit(argc > 2 ? argv[2] : "xylophone"));
            QElapsedTimer sinceTick;
            double longest = 0;
            QTimer tick;
            tick.setTimerType(Qt::PreciseTimer);
            tick.setInterval(TickMs);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6 - TickMs);
                sinceTick.restart();
            });
            QElapsedTimer total;
            total.start();
            sinceTick.start();
            tick.start();
            model->start();
            const double ms = total.nsecsElapsed() / 1e6;
            tick.stop();
            // The last stretch, from the last tick to the end of the search.
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6 - TickMs);
            std::printf("ms-per-page %.6f\ngui-max-ms %.1f\npages %u\nresults %d\ntotal-ms %.1f\n", ms / pages,
                        std::max(0.0, longest), pages, model->rowCount(), ms);
        }
    }
    ProgressView::setInstanceProvider(nullptr);
    fixture.stop();
    return result;
}
