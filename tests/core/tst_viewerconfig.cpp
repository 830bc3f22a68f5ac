// Zoom steps, fit, layout mode and form filling of a document's viewer over the real engine, and the
// announcements that follow the engine's layout changes.

#include "core/docwrapper.h"
#include "core/viewerconfig.h"
#include "shared/settingsprovider.h"

#include "../support/logcapture.h"
#include "appfixture.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

#include <QPageLayout>
#include <QPageSize>
#include <QtTest>

#include <memory>

namespace {

// The signals of one config in the order they came, for as long as the recorder lives.
struct Recorder : QObject {
    // Being a QObject, the recorder serves as the context of its connections, which end with it.
    // The list is not owned and must outlive it, so the tests declare the list first.
    Recorder(ViewerConfig* config, QStringList* out);
};

Recorder::Recorder(ViewerConfig* config, QStringList* out)
{
    // All signals go into one list, so their order relative to each other can be checked, which
    // separate signal spies would not show.
    QObject::connect(config, &ViewerConfig::zoomChanged, this, [out](int z) { *out << QStringLiteral("zoom %1").arg(z); });
    // The words are chosen by hand because arg() would write a bool as 0 or 1, as it does in the
    // "invalidate 0 1" entries.
    QObject::connect(config, &ViewerConfig::fitChanged, this,
                     [out](bool fit) { *out << QStringLiteral("fit %1").arg(fit ? "true" : "false"); });
    QObject::connect(config, &ViewerConfig::layoutModeChanged, this, [out] { *out << QStringLiteral("layout"); });
    QObject::connect(config, &ViewerConfig::invalidateViewer, this, [out](bool pages, bool annots) {
        *out << QStringLiteral("invalidate %1 %2").arg(pages).arg(annots);
    });
}

} // namespace

class TestViewerConfig : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    // One document serves all tests but userDefaults(), so zoom, layout and form settings carry
    // over from one test to the next; each sets or checks the state it starts from.
    std::unique_ptr<DocWrapper> m_doc;

    // These accessors dereference the document, so they work only between initTestCase() and
    // cleanupTestCase().
    ViewerConfig* config() const { return m_doc->viewerConfig(); }
    SX::Viewer::ICanvas* canvas() const { return m_doc->sxViewer()->get_Canvas(); }
    SX::Viewer::IViewerSettings* settings() const { return m_doc->sxViewer()->get_Settings(); }

private slots:
    void initTestCase()
    {
        // The fixture has to be running before the first document is made.
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_doc.reset(new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 2, nullptr));
        QVERIFY(m_doc->isValid());
        QVERIFY(config());
    }
    void cleanupTestCase()
    {
        // The document goes before the fixture stops; left to the destructor of the test object,
        // it would outlive the running application.
        m_doc.reset();
        m_app.stop();
    }

    // The engine viewer starts with the program's display settings.
    void initialSettings()
    {
        // This has to run before the tests that change the options. The rows of formFilling() add
        // their highlight bits to the same base value.
        QCOMPARE(config()->drawOptions(), 0x18000);
        QVERIFY(!config()->formFillingEnabled());
    }

    // A row where the result equals the starting factor means that no step is taken, and
    // zoomSteps() then expects no signal.
    void zoomSteps_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("result");
        QTest::newRow("in from 100") << 1.0 << true << 1.25;
        // Stepping goes to the next fixed level rather than adding an amount: 110 goes up to 125,
        // and down to 100.
        QTest::newRow("in from 110") << 1.1 << true << 1.25;
        QTest::newRow("in from 990") << 9.9 << true << 10.0;
        QTest::newRow("in from 1000 stays") << 10.0 << true << 10.0;
        QTest::newRow("in from 10") << 0.1 << true << 0.25;
        QTest::newRow("out from 100") << 1.0 << false << 0.75;
        QTest::newRow("out from 110") << 1.1 << false << 1.0;
        QTest::newRow("out from 30") << 0.3 << false << 0.25;
        QTest::newRow("out from 25 to the lowest") << 0.25 << false << 0.1;
        QTest::newRow("out from 10 stays") << 0.1 << false << 0.1;
        // Reads as 125 but steps from 124: the target is the cached zoom, so nothing happens.
        QTest::newRow("in from 1.249999") << 1.249999 << true << 1.249999;
        // Downwards from 124 the next level is 100. That differs from the cached 125, so unlike
        // the row above this one does move.
        QTest::newRow("out from 1.249999") << 1.249999 << false << 1.0;
    }
    void zoomSteps()
    {
        QFETCH(double, factor);
        QFETCH(bool, in);
        QFETCH(double, result);
        // The start is set on the engine before the recorder exists, so its own zoom signal stays
        // out of the list.
        canvas()->set_Zoom(factor);
        // Rounding rather than cutting matters: 1.249999 * 100 is 124.9999, which reads as 125.
        QCOMPARE(config()->zoom(), int(std::lround(factor * 100)));
        QStringList got;
        Recorder recorder(config(), &got);
        if (in)
            config()->zoomIn();
        else
            config()->zoomOut();
        // The engine's factor is compared as well as the percentage, because 1.249999 and 1.25
        // both read as 125 and only the factor tells whether a step was taken.
        QCOMPARE(canvas()->get_Zoom(), result);
        const int percent = int(std::lround(result * 100));
        QCOMPARE(config()->zoom(), percent);
        // The whole list is compared, so a step must give exactly one zoom signal and no fit or
        // layout signal with it.
        QCOMPARE(got, result == factor ? QStringList() : QStringList{QStringLiteral("zoom %1").arg(percent)});
    }

    // Both limits, 10 and 1000, are allowed. A value outside is dropped, not clamped: 1001 leaves
    // the zoom at 100 instead of making it 1000.
    void zoomRange_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("result");
        QTest::newRow("inside") << 150 << 150;
        QTest::newRow("lowest") << 10 << 10;
        QTest::newRow("highest") << 1000 << 1000;
        QTest::newRow("below is refused") << 9 << 100;
        QTest::newRow("above is refused") << 1001 << 100;
        QTest::newRow("a fit value is refused") << -1 << 100;
    }
    void zoomRange()
    {
        QFETCH(int, percent);
        QFETCH(int, result);
        // Every row starts from 100, so a result of 100 stands for a refused value. A row asking
        // for 100 itself could not be told from a refusal.
        canvas()->set_Zoom(1.0);
        QCOMPARE(config()->zoom(), 100);
        QSignalSpy changed(config(), &ViewerConfig::zoomChanged);
        config()->setZoom(percent);
        QCOMPARE(config()->zoom(), result);
        QCOMPARE(changed.count(), result == 100 ? 0 : 1);
        // Asking for the zoom already reached must add no second signal.
        config()->setZoom(result);
        QCOMPARE(changed.count(), result == 100 ? 0 : 1);
    }

    // A config that does not follow the engine's events keeps the zoom it cached: asking for that
    // zoom again calls nothing, although the engine has moved on.
    void cachedZoomIsNotAskedAgain()
    {
        canvas()->set_Zoom(1.0);
        // The null second argument leaves this config without the engine's events, so it holds on
        // to the 100 it read when it was made.
        ViewerConfig unconnected(m_doc->sxViewer(), static_cast<QObject*>(nullptr));
        canvas()->set_Zoom(1.5);
        unconnected.setZoom(100);
        QCOMPARE(canvas()->get_Zoom(), 1.5);
        // 200 differs from the cached 100, so this request does reach the engine; the one before
        // was held back by the cache, not by a config that does nothing.
        unconnected.setZoom(200);
        QCOMPARE(canvas()->get_Zoom(), 2.0);
    }

    // Each engine change is announced once; a fit change comes with the zoom even when the zoom stayed.
    void fitAnnouncements()
    {
        // A fixed zoom ends any earlier fit, so the first fit below is a real change.
        canvas()->set_Zoom(1.0);
        QStringList got;
        Recorder recorder(config(), &got);
        config()->zoomFitWidth();
        QVERIFY(config()->isFitWidth());
        QVERIFY(!config()->isFitPage() && !config()->isFitHeight());
        // The fitted zoom depends on the size of the view, so it is read back rather than written
        // as a number.
        const int fitted = config()->zoom();
        // The order counts here: the fit is told before the zoom that results from it.
        QCOMPARE(got, (QStringList{"fit true", QStringLiteral("zoom %1").arg(fitted)}));

        // Leaving fit at the very same zoom, then fitting again: the zoom stays and is still told.
        const double factor = canvas()->get_Zoom();
        got.clear();
        // The exact factor goes straight to the engine. A whole percentage could shift the zoom
        // slightly, and then the test would no longer show a fit change at an unchanged zoom.
        canvas()->set_Zoom(factor);
        QCOMPARE(got, (QStringList{"fit false", QStringLiteral("zoom %1").arg(fitted)}));
        got.clear();
        config()->zoomFitWidth();
        QCOMPARE(got, (QStringList{"fit true", QStringLiteral("zoom %1").arg(fitted)}));

        got.clear();
        // Going from one fit to another announces "fit true" again, although fit was already on,
        // with a single zoom signal beside it.
        config()->zoomFitPage();
        QVERIFY(config()->isFitPage());
        QCOMPARE(got.first(), QStringLiteral("fit true"));
        QCOMPARE(got.filter(QStringLiteral("fit")).size(), 1);
        QCOMPARE(got.filter(QStringLiteral("zoom")).size(), 1);
        config()->zoomFitHeight();
        QVERIFY(config()->isFitHeight());
        // A fixed zoom ends the fit, and leaves the shared document at 100 for the tests that
        // follow.
        config()->setZoom(100);
        QVERIFY(!config()->isFitHeight());
    }

    void layoutModes()
    {
        QCOMPARE(config()->layoutMode(), Enums::Continuous);
        QStringList got;
        Recorder recorder(config(), &got);
        config()->setLayoutMode(Enums::FacingContinuous);
        QCOMPARE(config()->layoutMode(), Enums::FacingContinuous);
        // The engine numbers its layouts itself: FacingContinuous has to arrive there as 2 and
        // Continuous as 1.
        QCOMPARE(canvas()->get_PageLayout(), 2);
        // Only the layout entries are counted, so other signals that come with the change do not
        // matter.
        QCOMPARE(got.filter(QStringLiteral("layout")).size(), 1);
        config()->setLayoutMode(Enums::FacingContinuous);
        QCOMPARE(got.filter(QStringLiteral("layout")).size(), 1);
        // Besides testing the way back, this restores the mode that the next test expects at its
        // start.
        config()->setLayoutMode(Enums::Continuous);
        QCOMPARE(canvas()->get_PageLayout(), 1);
        QCOMPARE(got.filter(QStringLiteral("layout")).size(), 2);
    }

    // The cached mode decides: the same mode again makes no engine call, the view mode included.
    void sameLayoutModeCallsNothing()
    {
        QCOMPARE(config()->layoutMode(), Enums::Continuous);
        // The view mode is changed behind the config's back as a marker. A real layout change
        // writes 1, so a value still at 0 proves that the repeated mode made no such call.
        settings()->set_ViewMode(0);
        config()->setLayoutMode(Enums::Continuous);
        QCOMPARE(settings()->get_ViewMode(), 0);
        config()->setLayoutMode(Enums::FacingContinuous);
        QCOMPARE(settings()->get_ViewMode(), 1);
        QCOMPARE(config()->layoutMode(), Enums::FacingContinuous);
        // The shared document returns to Continuous for later tests.
        config()->setLayoutMode(Enums::Continuous);
    }

    // Each highlight adds its own bit to 0x18000: 0x10 for all, 0x20 for required, 0x30 for both.
    // The last row shows that the bits are set even with form filling off.
    void formFilling_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("required");
        QTest::addColumn<int>("options");
        QTest::newRow("on, highlight all") << true << true << false << 0x18010;
        QTest::newRow("on, highlight required") << true << false << true << 0x18020;
        QTest::newRow("on, both") << true << true << true << 0x18030;
        QTest::newRow("on, none") << true << false << false << 0x18000;
        QTest::newRow("off, both") << false << true << true << 0x18030;
    }
    void formFilling()
    {
        QFETCH(bool, enable);
        QFETCH(bool, all);
        QFETCH(bool, required);
        QFETCH(int, options);
        // All three values are cleared before the recorder is attached, so each row starts from
        // the same state and only its own change is recorded.
        config()->setEnableFormFilling(false, false, false);
        QStringList got;
        Recorder recorder(config(), &got);
        config()->setEnableFormFilling(enable, all, required);
        QCOMPARE(config()->drawOptions(), options);
        QCOMPARE(config()->formFillingEnabled(), enable);
        // The announcement follows the three arguments, not the options: "on, none" leaves 0x18000
        // as it was but still enables form filling, so it is told. The entry asks to refresh
        // annotations and not pages.
        const bool changed = enable || all || required;
        QCOMPARE(got, changed ? QStringList{"invalidate 0 1"} : QStringList());

        // The same values again: nothing logged, nothing told.
        got.clear();
        // The capture starts after the first call, so only what the repeated call logs would be
        // found.
        LogCapture log;
        config()->setEnableFormFilling(enable, all, required);
        QVERIFY(got.isEmpty());
        QVERIFY(log.texts(QStringLiteral("pdf.viewer.config")).isEmpty());
        // The form settings are switched off again, as initialSettings() found them.
        config()->setEnableFormFilling(false, false, false);
    }

    // The defaults of the settings apply to the next viewer made.
    void userDefaults_data()
    {
        // This column holds either a fit value or a plain percentage such as 150. In the last
        // column -1 means the zoom is not checked, since a fitted zoom depends on the view.
        QTest::addColumn<int>("defZoom");
        QTest::addColumn<int>("defLayout");
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("zoom");
        QTest::newRow("fit width, facing") << int(Enums::FitWidth) << int(Enums::FacingContinuous) << 2 << -1;
        QTest::newRow("fit height") << int(Enums::FitHeight) << int(Enums::Continuous) << 3 << -1;
        QTest::newRow("fit page") << int(Enums::FitPage) << int(Enums::Continuous) << 1 << -1;
        QTest::newRow("fixed 150") << 150 << int(Enums::Continuous) << 0 << 150;
    }
    void userDefaults()
    {
        QFETCH(int, defZoom);
        QFETCH(int, defLayout);
        QFETCH(int, fit);
        QFETCH(int, zoom);
        SettingsProvider* provider = SettingsProvider::instance();
        QVERIFY(provider);
        // The provider is shared by the whole program, so the old values are kept to be put back.
        const Enums::ViewerZoom oldZoom = provider->get_defViewerZoom();
        const Enums::ViewerLayoutMode oldLayout = provider->get_defViewerLayoutMode();
        provider->set_defViewerZoom(Enums::ViewerZoom(defZoom));
        provider->set_defViewerLayoutMode(Enums::ViewerLayoutMode(defLayout));
        std::unique_ptr<DocWrapper> doc(
            new DocWrapper(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 1, nullptr));
        // The defaults have been used once the document is constructed. They are restored before
        // the first check, because a failing check returns from the function and would leave the
        // changed settings to the next row.
        provider->set_defViewerZoom(oldZoom);
        provider->set_defViewerLayoutMode(oldLayout);
        QVERIFY(doc->isValid());
        QStringList got;
        // The recorder can attach only after construction, yet still hears the changes, because
        // they are told later from the event loop.
        Recorder recorder(doc->viewerConfig(), &got);
        SX::Viewer::ICanvas* c = doc->sxViewer()->get_Canvas();
        QCOMPARE(c->get_FitMode(), fit);
        if (zoom > 0)
            QCOMPARE(doc->viewerConfig()->zoom(), zoom);
        QCOMPARE(int(doc->viewerConfig()->layoutMode()), defLayout);
        // What the defaults changed is told once the document listens, so its host widens for a fit.
        QTRY_VERIFY(!got.isEmpty());
        // The wait above ends at the first entry. One more pass delivers whatever is still queued,
        // so the counts below would also catch a signal told twice.
        QCoreApplication::processEvents();
        QCOMPARE(got.filter(QStringLiteral("fit")), fit ? QStringList{"fit true"} : QStringList());
        // Continuous is already the mode of a new viewer, so only the facing row has a layout
        // change to tell.
        QCOMPARE(got.filter(QStringLiteral("layout")).size(), defLayout == Enums::FacingContinuous ? 1 : 0);
        // One zoom signal is expected in every row, for the fixed 150 as well as for the fits.
        QCOMPARE(got.filter(QStringLiteral("zoom")).size(), 1);
    }
};

APPFIXTURE_MAIN(TestViewerConfig)
#include "tst_viewerconfig.moc"
