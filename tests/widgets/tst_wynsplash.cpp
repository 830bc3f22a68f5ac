// Splash: the dots animation, the minimum time reported once and never early, and the three ends:
// no main window needed, a main window that exists, one announced later. Short times throughout.
// Run offscreen and on X, where the main window's expose comes after its show.

#include "widgets/wynsplash.h"
#include "widgets/wynwindow.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <utility>

namespace {

// Records the loading text at every paint, compressing repeats.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(WynSplash* splash) : m_splash(splash) { splash->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_splash->loadingText().isEmpty()
            && (texts.isEmpty() || texts.last() != m_splash->loadingText()))
            texts << m_splash->loadingText();
        return false;
    }
    QStringList texts;

private:
    WynSplash* m_splash;
};

// Calls once, at the next paint that shows a loading text.
class PaintHook : public QObject {
public:
    PaintHook(WynSplash* splash, std::function<void()> once) : m_splash(splash), m_once(std::move(once))
    {
        splash->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_once && !m_splash->loadingText().isEmpty())
            std::exchange(m_once, nullptr)();
        return false;
    }

private:
    WynSplash* m_splash;
    std::function<void()> m_once;
};

// Calls back, queued, after each paint of a widget on screen (not a render into a pixmap).
class PaintedThen : public QObject {
public:
    PaintedThen(QWidget* widget, std::function<void()> then) : m_widget(widget), m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_widget->windowHandle() && m_widget->windowHandle()->isExposed())
            QMetaObject::invokeMethod(this, [this] { m_then(); }, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_then;
};

WynSplash* makeSplash(int minDuration, int interval, int minDots = 1, int maxDots = 3)
{
    QPixmap pixmap(400, 300);
    pixmap.fill(Qt::darkBlue);
    return new WynSplash(QRect(), pixmap, "1.2.3", minDuration, interval, minDots, maxDots);
}

} // namespace

class TestWynSplash : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        WynSplashHost* host = WynSplashHost::instance();
        host->needsMainWindow = [] { return true; };
        host->mainWindow = [] { return static_cast<WynWindow*>(nullptr); };
    }

    void dotsCycle_data()
    {
        QTest::addColumn<int>("minDots");
        QTest::addColumn<int>("maxDots");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one to three") << 1 << 3 << QStringList{"Loading.", "Loading..", "Loading...", "Loading."};
        QTest::newRow("fixed count") << 2 << 2 << QStringList{"Loading.."};
    }
    void dotsCycle()
    {
        QFETCH(int, minDots);
        QFETCH(int, maxDots);
        QFETCH(QStringList, expected);
        QPointer<WynSplash> splash = makeSplash(100000, 5, minDots, maxDots);
        PaintWatch watch(splash);
        splash->show();
        // On X the first steps may come before the splash is on screen: the cycle is read from
        // its first shown start.
        QTRY_VERIFY(watch.texts.indexOf(expected.first()) >= 0
                    && watch.texts.size() >= watch.texts.indexOf(expected.first()) + expected.size());
        QCOMPARE(watch.texts.mid(watch.texts.indexOf(expected.first()), expected.size()), expected);
        QCOMPARE(splash->versionText(), QString("v1.2.3"));
        delete splash;
    }

    void minimumTimeOnceAndNotEarly()
    {
        WynWindow mainWindow;
        WynSplashHost::instance()->mainWindow = [] { return static_cast<WynWindow*>(nullptr); };
        QElapsedTimer clock;
        clock.start();
        QPointer<WynSplash> splash = makeSplash(150, 10);
        qint64 reachedAt = -1;
        bool shownEarly = false;
        QSignalSpy reached(splash.data(), &WynSplash::minDurationReached);
        connect(splash.data(), &WynSplash::minDurationReached, [&] {
            reachedAt = clock.elapsed();
            shownEarly = mainWindow.isVisible();
        });
        splash->show();
        // A main window made before the minimum time does not end the splash early.
        WynSplashHost::instance()->mainWindow = [&mainWindow] { return &mainWindow; };
        QTRY_COMPARE(reached.count(), 1);
        QVERIFY(reachedAt >= 150);
        QVERIFY(!shownEarly);
        QTRY_VERIFY(mainWindow.isVisible());
        QTRY_VERIFY(splash.isNull());
        QCOMPARE(reached.count(), 1);
    }

    // A dialog's loop run from inside the splash's repaint (an error box asked while a file loads at
    // start) waits for the main window: the splash still reaches its minimum time and shows it.
    // The minimum time ends on time whatever the animation's pace, and counts the wait the user had
    // before the splash was made; until then the splash stays.
    void minimumTimeOwnClock_data()
    {
        QTest::addColumn<int>("minDuration");
        QTest::addColumn<int>("waitedBefore");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("reached");
        QTest::newRow("slow animation") << 100 << 0 << 600000 << true;
        QTest::newRow("waited before") << 600000 << 599950 << 600000 << true;
        QTest::newRow("waited longer than the minimum") << 600000 << 700000 << 600000 << true;
        QTest::newRow("waited a little") << 600000 << 100 << 10 << false;
    }
    void minimumTimeOwnClock()
    {
        QFETCH(int, minDuration);
        QFETCH(int, waitedBefore);
        QFETCH(int, interval);
        QFETCH(bool, reached);
        WynSplashHost::instance()->mainWindow = [] { return static_cast<WynWindow*>(nullptr); };
        QPointer<WynSplash> splash = makeSplash(minDuration, interval);
        splash->countFrom(waitedBefore);
        splash->show();
        if (reached) {
            QTRY_VERIFY(splash->isMinDurationDone());
            return;
        }
        // Several animation steps later the minimum is still ahead.
        QSet<QString> texts;
        QTRY_VERIFY((texts.insert(splash->loadingText()), texts.size() == 3));
        QVERIFY(!splash->isMinDurationDone());
        delete splash;
    }

    // This test's process started moments ago: a wrong field read would give nothing or years.
    void processAge()
    {
        const qint64 age = WynSplash::processAgeMs();
        QVERIFY(age > 0);
        QVERIFY(age < 3600 * 1000);
    }

    void nestedLoopInRepaintStillShowsTheMainWindow()
    {
        WynWindow mainWindow;
        WynSplashHost::instance()->mainWindow = [&mainWindow] { return &mainWindow; };
        QPointer<WynSplash> splash = makeSplash(300, 10);
        bool nested = false;
        bool shownInside = false;
        splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        // Once shown, the paints are the animation's repaints, whose event processing delivers this.
        PaintHook hook(splash, [&] {
            QTimer::singleShot(0, &mainWindow, [&] {
                nested = true;
                QEventLoop loop;
                QTimer guard;
                connect(&guard, &QTimer::timeout, &loop, [&] {
                    if (mainWindow.isVisible())
                        loop.quit();
                });
                guard.start(5);
                QTimer::singleShot(2000, &loop, &QEventLoop::quit);
                loop.exec();
                shownInside = mainWindow.isVisible();
            });
        });
        QTRY_VERIFY(nested);
        QTRY_VERIFY(shownInside);
        QTRY_VERIFY(splash.isNull());
    }

    void noMainWindowNeededCloses()
    {
        WynWindow mainWindow;
        WynSplashHost::instance()->needsMainWindow = [] { return false; };
        WynSplashHost::instance()->mainWindow = [&mainWindow] { return &mainWindow; };
        QPointer<WynSplash> splash = makeSplash(20, 5);
        splash->show();
        QTRY_VERIFY(splash.isNull());
        QVERIFY(!mainWindow.isVisible());
    }

    // The splash goes once the main window's first exposed paint is done, before anything queued
    // after that paint (on X the expose comes after the show, and the window's activation repaints
    // it all once more).
    void closesWithTheMainWindowsFirstPaint()
    {
        WynWindow mainWindow;
        mainWindow.resize(300, 200);
        WynSplashHost::instance()->mainWindow = [&mainWindow] { return &mainWindow; };
        QPointer<WynSplash> splash = makeSplash(20, 5);
        int paints = 0;
        bool splashUpAfterPaint = false;
        PaintedThen probe(&mainWindow, [&] {
            if (paints++ == 0)
                splashUpAfterPaint = splash && splash->isVisible();
        });
        splash->show();
        QTRY_VERIFY(paints > 0);
        QVERIFY(!splashUpAfterPaint);
        QTRY_VERIFY(splash.isNull());
    }

    void waitsForAnnouncedMainWindow()
    {
        QPointer<WynSplash> splash = makeSplash(20, 5);
        splash->show();
        QTRY_VERIFY(splash->isMinDurationDone());
        QTest::qWait(30);
        QVERIFY(splash);
        const QString before = splash->loadingText();
        QTRY_VERIFY(splash->loadingText() != before); // still animating while waiting
        WynWindow mainWindow;
        emit WynSplashHost::instance()->mainWindowCreated(&mainWindow);
        QTRY_VERIFY(mainWindow.isVisible());
        QTRY_VERIFY(splash.isNull());
    }

    void announcedNullWindowCloses()
    {
        QPointer<WynSplash> splash = makeSplash(10, 5);
        splash->show();
        QTRY_VERIFY(splash->isMinDurationDone());
        QTest::qWait(10);
        emit WynSplashHost::instance()->mainWindowCreated(nullptr);
        QTRY_VERIFY(splash.isNull());
    }

    void defaultOffsets()
    {
        std::unique_ptr<WynSplash> splash(makeSplash(100000, 1000));
        const QRect image(0, 0, 400, 300);
        QCOMPARE(splash->loadingRect().left(), 105);
        QCOMPARE(image.bottom() - splash->loadingRect().bottom(), 46);
        QCOMPARE(image.right() - splash->versionRect().right(), 20);
        QCOMPARE(image.bottom() - splash->versionRect().bottom(), 20);
    }
};

QTEST_MAIN(TestWynSplash)
#include "tst_wynsplash.moc"
