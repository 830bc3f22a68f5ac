// The viewer scroll area over the real engine: its Qt bars mirror the engine's scroll state and move
// it, with no echo either way; bars come and go as the document needs them; the host and an
// attached overlay stay inside the rectangle the paddings leave free.

#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"
#include "shared/style.h"
#include "ui/mainwindow/painteroverlay.h"
#include "ui/mainwindow/viewerscrollarea.h"

#include "appfixture.h"
#include "logcapture.h"

#include <sx/sxviewer.h>
#include <wynwin/wynwin.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<DocWrapper> blankDocument(QPageSize::PageSizeId size, int pages)
{
    return std::unique_ptr<DocWrapper>(
        new DocWrapper(QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF()), pages, nullptr));
}

wynwin::SCROLLINFO nativeInfo(ViewerHostWidget* host, int bar)
{
    wynwin::SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = wynwin::SIF_ALL;
    wynwin::GetScrollInfo(host->sxHwnd(), bar, &si);
    return si;
}

} // namespace

class TestViewerScrollArea : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QApplication::setStyle(new Style(QStyleFactory::create(QStringLiteral("Fusion"))));
        QLoggingCategory::setFilterRules(QStringLiteral("pdf.viewer.*.debug=true"));
    }
    void cleanupTestCase() { m_app.stop(); }

    // A long document: the vertical bar carries the engine's range, page and position; moves in the
    // engine reach the bar without moving the engine again, and bar moves reach the engine once.
    void mirrorsBothWaysWithoutEcho()
    {
        auto doc = blankDocument(QPageSize::A4, 30);
        QVERIFY(doc->isValid());
        ViewerHostWidget* host = doc->viewerHostWidget();
        QVERIFY(host && host->sxHwnd());
        ViewerScrollArea area(host);
        area.resize(640, 420);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        QTRY_VERIFY(bar->isVisibleTo(&area));
        QCOMPARE(bar->objectName(), QStringLiteral("VScrollBar"));
        QCOMPARE(area.horizontalScrollBar()->objectName(), QStringLiteral("HScrollBar"));

        const wynwin::SCROLLINFO si = nativeInfo(host, wynwin::SB_VERT);
        QVERIFY(si.nPage < wynwin::UINT(si.nMax));
        QCOMPARE(bar->minimum(), si.nMin);
        QCOMPARE(bar->maximum(), si.nMax - int(si.nPage));
        QCOMPARE(bar->pageStep(), int(si.nPage));
        QCOMPARE(bar->value(), si.nPos);

        SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
        QSignalSpy barMoves(bar, &QScrollBar::valueChanged);
        QSignalSpy engineChanges(host, &ViewerHostWidget::canvasScrollChanged);
        LogCapture log;

        // Engine to bar: copied with the bar's signals blocked.
        canvas->set_VertOffset(300);
        QCOMPARE(bar->value(), 300);
        QCOMPARE(barMoves.count(), 0);
        QCOMPARE(engineChanges.count(), 1);
        QCOMPARE(canvas->get_VertOffset(), 300);
        QVERIFY(log.texts(QStringLiteral("pdf.viewer.scroll")).filter(QStringLiteral("Update sxCanvasOffset")).isEmpty());

        // Bar to engine: one offset change, whose notification is not copied back.
        log.clear();
        bar->setValue(900);
        QCOMPARE(canvas->get_VertOffset(), 900);
        QCOMPARE(barMoves.count(), 1);
        QCOMPARE(engineChanges.count(), 2);
        QCOMPARE(bar->value(), 900);
        const QStringList lines = log.texts(QStringLiteral("pdf.viewer.scroll"));
        QCOMPARE(lines.filter(QStringLiteral("Update sxCanvasOffset")).size(), 1);
        QCOMPARE(lines.filter(QStringLiteral("Apply SCROLLINFO")).size(), 0);

        // A notification with nothing new changes nothing and repaints nothing.
        log.clear();
        emit host->canvasScrollChanged();
        QVERIFY(log.texts(QStringLiteral("pdf.viewer.scroll")).isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(barMoves.count(), 1);
        QCOMPARE(canvas->get_VertOffset(), 900);
    }

    // A page that fits leaves both bars hidden and gives their strips to the viewer.
    void fittingPageHidesBars()
    {
        auto doc = blankDocument(QPageSize::A6, 1);
        QVERIFY(doc->isValid());
        ViewerHostWidget* host = doc->viewerHostWidget();
        ViewerScrollArea area(host);
        area.resize(600, 500);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        doc->sxViewer()->get_Canvas()->set_FitMode(1);
        host->onFitChanged(true);
        QTRY_VERIFY(!area.verticalScrollBar()->isVisibleTo(&area));
        QVERIFY(!area.horizontalScrollBar()->isVisibleTo(&area));
        QCOMPARE(area.clipRect(), QRect(0, 0, 600, 500));
        QCOMPARE(host->geometry(), QRect(0, 0, 600, 500));
        QCOMPARE(host->mask().boundingRect(), QRect(0, 0, 600, 500));

        area.setViewerHorizontalPaddings(30, 20);
        QCOMPARE(area.clipRect(), QRect(30, 0, 550, 500));
        QCOMPARE(host->geometry(), QRect(0, 0, 600, 500));
        QCOMPARE(host->mask().boundingRect(), QRect(30, 0, 550, 500));
    }

    // At a fixed zoom, a page wider than the part between the paddings scrolls; made wide enough, the
    // area shows the page centred between the paddings with no horizontal bar, and back again.
    void pageThatFitsIsCentred_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("no paddings") << 0 << 0;
        QTest::newRow("side bars of different widths") << 240 << 60;
    }
    void pageThatFitsIsCentred()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        auto doc = blankDocument(QPageSize::A4, 2);
        ViewerHostWidget* host = doc->viewerHostWidget();
        SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
        ViewerScrollArea area(host);
        area.resize(left + right + 500, 500);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.setViewerHorizontalPaddings(left, right);
        canvas->set_FitMode(0);
        canvas->set_Zoom(1.0);
        QScrollBar* bar = area.horizontalScrollBar();
        QTRY_VERIFY(bar->isVisibleTo(&area));   // 794 px of page in 483

        area.resize(left + right + 1400, 700);
        QTRY_VERIFY(!bar->isVisibleTo(&area));
        QCOMPARE(canvas->get_HorzOffset(), 0);
        SX::sx_rect page{};
        canvas->GetPageRect(0, &page);
        const int shownLeft = int(page.x) + host->sxViewerOffset().x() - canvas->get_HorzOffset();
        const int shownRight = shownLeft + int(page.width);
        const QRect clip = area.clipRect();
        QVERIFY2(std::abs((shownLeft - clip.left()) - (clip.right() + 1 - shownRight)) <= 2,
                 qPrintable(QStringLiteral("page %1..%2 in %3..%4").arg(shownLeft).arg(shownRight).arg(clip.left()).arg(clip.right())));
        QVERIFY(page.width > 700);

        area.resize(left + right + 500, 500);
        QTRY_VERIFY(bar->isVisibleTo(&area));
    }

    // With the vertical bar shown its strip leaves the clip and the bar stands in it.
    void visibleBarTakesItsStrip()
    {
        auto doc = blankDocument(QPageSize::A4, 10);
        ViewerHostWidget* host = doc->viewerHostWidget();
        ViewerScrollArea area(host);
        area.resize(640, 420);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        doc->sxViewer()->get_Canvas()->set_FitMode(2);
        host->onFitChanged(true);
        area.setViewerHorizontalPaddings(40, 10);
        QTRY_VERIFY(area.verticalScrollBar()->isVisibleTo(&area));
        QVERIFY(!area.horizontalScrollBar()->isVisibleTo(&area));
        QCOMPARE(area.clipRect(), QRect(40, 0, 640 - 50 - 17, 420));
        QCOMPARE(area.verticalScrollBar()->geometry().left(), area.clipRect().right() + 1);
        QCOMPARE(area.verticalScrollBar()->geometry().height(), 420);
    }

    // A horizontal bar that appears in a maximized window centres the canvas; in a normal window
    // it stays where the engine put it.
    void horizontalBarCentresWhenMaximized_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("maximized") << true;
        QTest::newRow("normal") << false;
    }
    void horizontalBarCentresWhenMaximized()
    {
        QFETCH(bool, maximized);
        auto doc = blankDocument(QPageSize::A4, 2);
        ViewerHostWidget* host = doc->viewerHostWidget();
        SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
        ViewerScrollArea area(host);
        area.resize(500, 400);
        if (maximized)
            area.showMaximized();
        else
            area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        canvas->set_FitMode(1);
        host->onFitChanged(true);
        QScrollBar* bar = area.horizontalScrollBar();
        QTRY_VERIFY(!bar->isVisibleTo(&area));
        QCOMPARE(area.windowState() == Qt::WindowMaximized, maximized);

        // Two pages side by side at the fitted zoom are too wide: the bar appears.
        canvas->set_FitMode(0);
        canvas->set_PageLayout(SX::layout_facing);
        QTRY_VERIFY(bar->isVisibleTo(&area));
        QVERIFY(bar->maximum() > 0);
        if (maximized) {
            QCOMPARE(bar->value(), bar->maximum() / 2);
            QCOMPARE(canvas->get_HorzOffset(), bar->maximum() / 2);
        } else {
            QCOMPARE(bar->value(), canvas->get_HorzOffset());
            QVERIFY(bar->value() != bar->maximum() / 2);
        }
    }

    // An attached overlay follows the host's signals and is masked to the clip; detached it neither
    // follows nor takes room.
    void overlayAttachAndDetach()
    {
        auto doc = blankDocument(QPageSize::A4, 3);
        ViewerHostWidget* host = doc->viewerHostWidget();
        QWidget stack;
        stack.resize(640, 420);
        auto* area = new ViewerScrollArea(host, &stack);
        area->setGeometry(0, 0, 640, 420);
        auto* overlay = new PainterOverlay(&stack);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QCoreApplication::processEvents();

        area->attachOverlay(overlay);
        QVERIFY(!overlay->isDetached());
        QCOMPARE(overlay->geometry(), QRect(0, 0, 640, 420));
        area->setViewerHorizontalPaddings(25, 15);
        QCOMPARE(overlay->mask().boundingRect(), area->clipRect());
        QCOMPARE(overlay->viewerOffset(), host->sxViewerOffset());

        emit host->drawSelectionRect(QRect(5, 6, 7, 8));
        QCOMPARE(overlay->selectionRect(), QRect(5, 6, 7, 8));
        emit host->drawOverlayCircle(QPoint(9, 9), 4, QPen(Qt::red), QBrush());
        QCOMPARE(overlay->circleCentre(), QPoint(9, 9));
        emit host->sxViewerOffsetChanged(QPoint(-12, 0));
        QCOMPARE(overlay->viewerOffset(), QPoint(-12, 0));

        area->detachOverlay();
        QVERIFY(overlay->isDetached());
        QVERIFY(overlay->geometry().isEmpty());
        emit host->drawSelectionRect(QRect(1, 1, 2, 2));
        QCOMPARE(overlay->selectionRect(), QRect(5, 6, 7, 8));

        // The host outlives its tab's scroll area.
        QPointer<ViewerHostWidget> alive(host);
        delete area;
        QVERIFY(alive);
        QCOMPARE(host->parent(), nullptr);
    }
};

APPFIXTURE_MAIN(TestViewerScrollArea)
#include "tst_viewerscrollarea.moc"
