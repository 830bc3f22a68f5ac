/*
 * Drives the notification toasts from outside: each test asks the manager for a toast, finds its
 * window by object name and checks place, lifetime and reaction to the mouse. A fresh TestUi with
 * its manager is made before every test and destroyed after it, so the toasts of one test must be
 * gone before the next begins. Style metrics, the system duration and the link handler are
 * replaced by hooks that read shared variables, which tests change before the step that depends on
 * them. Toasts are held in QPointer because they delete themselves on closing, and a null pointer
 * is how a test sees that.
 */
#include "logcapture.h"
#include "wynuitest.h"

#include <wyndesktopapp/animators/wynabstractanimator.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/wynnotificationmanager.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

const int ShowMs = 40;
const int HideMs = 40;
// Not a constant, because one test stretches the fade-out; init() sets it back.
int s_hideMs = HideMs;

// The standard look with short toast animations, so that a toast's life fits a test.
class QuickStyle : public WynStyle {
public:
    int metric(MetricRole role) const override
    {
        if (role == 29)
            return ShowMs;
        if (role == 30)
            return s_hideMs;
        return WynStyle::metric(role);
    }
};

// Gives nullptr when no top-level widget bears the name or the one found is no WynWindow. A toast
// that is closing is still found until it is deleted.
WynWindow* toastWindow(int id)
{
    const QString name = QStringLiteral("NotificationWindow_%1").arg(id);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return qobject_cast<WynWindow*>(w);
    return nullptr;
}

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Delivered synchronously and without moving the real cursor, so the toast sees the enter before
// any timer can fire.
void sendEnter(QWidget* w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(w, &e);
}

void sendLeave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The button acts only with the cursor over it; the cursor leaves again, so that it hovers no
// toast shown later.
void clickClose(QWidget* toast)
{
    auto* close = toast->findChild<WynButton*>(QStringLiteral("CloseButton"));
    // A failure leaves only this helper, not the calling test, which then fails on its own wait
    // for the toast to go.
    QVERIFY(close);
    const QPoint at = close->mapToGlobal(close->rect().center());
    QCursor::setPos(at);
    // The window system may apply the new position late, so the click waits until the cursor is
    // really there.
    QTRY_COMPARE(QCursor::pos(), at);
    QTest::mouseClick(close, Qt::LeftButton);
    QCursor::setPos(0, 0);
}

} // namespace

class TestWynNotificationManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstToastIsNumberZero();
    void managerBelongsToTheUi();
    void toastsStackUpwardsFromTheCorner();
    void fadingToastStillCountsForStacking();
    void displayInterval_data();
    void displayInterval();
    void timeoutFadesOutAndDeletes();
    void hoverPausesUntilLeave();
    void closeButtonCloses();
    void bodyClick_data();
    void bodyClick();
    void linkOpensAndCloses();
    void managerGoneClosesToasts();

private:
    WynNotificationManager* manager() const { return m_ui->notificationManager(); }
    // Shown and resting at its place.
    WynWindow* shownToast(int seconds = 30);

    std::unique_ptr<TestUi> m_ui;
    QList<QUrl> m_opened;
    // Read by the provider at each call, in milliseconds, so a test changes it by assignment
    // before showing its toast.
    int m_systemMs = 100;
};

void TestWynNotificationManager::initTestCase()
{
    // Both hooks are set once, ahead of the first init(), so that even the first TestUi comes up
    // with the short animations.
    WynUi::setStyleFactory([] { return new QuickStyle; });
    WynNotificationManager::setSystemMessageDurationProvider([this] { return m_systemMs; });
}

void TestWynNotificationManager::init()
{
    QCursor::setPos(0, 0);
    s_hideMs = HideMs;
    m_systemMs = 100;
    m_opened.clear();
    WynUi::setOpenUrlHandler([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
    m_ui.reset(new TestUi);
}

void TestWynNotificationManager::cleanup()
{
    // Must precede the flush and the check below: destroying the UI takes the manager with it, and
    // that closes the remaining toasts.
    m_ui.reset();
    WynUi::setOpenUrlHandler(nullptr);
    // The manager closed what was left; closed toasts go with the deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A leftover window would keep its name, and toastWindow() could return it to a later test in
    // place of the new toast.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->objectName().startsWith(QLatin1String("NotificationWindow_")), qPrintable(w->objectName()));
}

WynWindow* TestWynNotificationManager::shownToast(int seconds)
{
    const int id = manager()->showNotification(QStringLiteral("Title"), QStringLiteral("Message"), seconds);
    QPointer<WynWindow> w = toastWindow(id);
    // Faded in and moved to its place: a hide during the slide-in would only take the time it had left.
    // A toast that never settles is answered as none, which the caller's check reports.
    const bool settled = w && QTest::qWaitForWindowExposed(w) && QTest::qWaitFor([&w] {
        // A toast deleted during the wait ends it at once. The wait then counts as settled, but w
        // is null, so the caller still gets nullptr.
        if (!w)
            return true;
        for (const WynAbstractAnimator* a : w->findChildren<WynAbstractAnimator*>())
            if (a->isRunning())
                return false;
        return true;
    });
    return settled ? w.data() : nullptr;
}

void TestWynNotificationManager::firstToastIsNumberZero()
{
    const int first = manager()->showNotification(QStringLiteral("A"), QStringLiteral("a"), 30);
    const int second = manager()->showNotification(QStringLiteral("B"), QStringLiteral("b"), 30);
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    WynWindow* w = toastWindow(0);
    QVERIFY(w);
    // This attribute is what lets the other tests wait for a QPointer to become null after a
    // close.
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(w->isVisible());
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

void TestWynNotificationManager::managerBelongsToTheUi()
{
    WynNotificationManager* m = m_ui->notificationManager();
    QVERIFY(m);
    QCOMPARE(m_ui->notificationManager(), m);
    QCOMPARE(m->parent(), m_ui.get());
    QCOMPARE(WynNotificationManager::instance(), m);
}

void TestWynNotificationManager::toastsStackUpwardsFromTheCorner()
{
    const QRect area = availableArea();
    // Shown at once, while the earlier ones are still sliding up.
    QList<QPointer<WynWindow>> toasts;
    for (int i = 0; i < 3; ++i)
        toasts << toastWindow(manager()->showNotification(QStringLiteral("Title %1").arg(i),
                                                           QStringLiteral("Message %1").arg(i), 30));
    for (const auto& t : toasts)
        QVERIFY(t);
    for (const auto& t : toasts)
        QTRY_VERIFY(!t->geometry().isEmpty() && t->windowOpacity() > 0.99);

    // QRect::bottom() is the last row inside the rectangle. With an area bottom of 1039 the first
    // toast ends at 1023; if it is 100 high its top is 924, and the second ends at 908. Retried
    // because the toasts may still be sliding.
    QTRY_COMPARE(toasts[0]->geometry().bottom(), area.bottom() - 16);
    QTRY_COMPARE(toasts[1]->geometry().bottom(), toasts[0]->geometry().top() - 16);
    QTRY_COMPARE(toasts[2]->geometry().bottom(), toasts[1]->geometry().top() - 16);
    for (const auto& t : toasts) {
        QCOMPARE(t->geometry().right(), area.right() - 16);
        QVERIFY(t->width() >= 327);
    }

    // Once all have gone, the next one starts at the bottom again.
    for (const auto& t : toasts)
        clickClose(t);
    for (const auto& t : toasts)
        QTRY_VERIFY(t.isNull());
    QPointer<WynWindow> next = toastWindow(manager()->showNotification(QStringLiteral("T"), QStringLiteral("m"), 30));
    QVERIFY(next);
    QTRY_COMPARE(next->geometry().bottom(), area.bottom() - 16);
}

void TestWynNotificationManager::fadingToastStillCountsForStacking()
{
    QPointer<WynWindow> lower = shownToast();
    QPointer<WynWindow> fading = shownToast();
    QVERIFY(lower && fading);
    QTRY_COMPARE(lower->geometry().bottom(), availableArea().bottom() - 16);
    QTRY_COMPARE(fading->geometry().bottom(), lower->geometry().top() - 16);
    // Taken before the close, so the later comparison rests on the place the toast had at full
    // opacity.
    const QRect fadingRect = fading->geometry();

    // A fade-out that outlasts the test.
    s_hideMs = 60000;
    clickClose(fading);
    // An opacity below 0.99 proves that the fade has begun; the null test comes first since the
    // window may vanish during the retries.
    QTRY_VERIFY2(fading && fading->windowOpacity() < 0.99,
                 fading ? qPrintable(QString::number(fading->windowOpacity())) : "gone");
    QVERIFY(fading->isVisible());
    QPointer<WynWindow> above = shownToast();
    QVERIFY(above);
    QTRY_COMPARE(above->geometry().bottom(), fadingRect.top() - 16);
    QVERIFY(fading && fading->isVisible());
}

void TestWynNotificationManager::displayInterval_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("systemMs");
    QTest::addColumn<int>("interval");
    // The sum is formed before the streaming, so this row expects 3040. Its system duration of 100
    // would give 140, which tells the two sources apart.
    QTest::newRow("seconds given") << 3 << 100 << 3000 + ShowMs;
    QTest::newRow("zero: the system duration") << 0 << 5000 << 5000 + ShowMs;
    QTest::newRow("negative: the system duration") << -2 << 7000 << 7000 + ShowMs;
}

void TestWynNotificationManager::displayInterval()
{
    QFETCH(int, seconds);
    QFETCH(int, systemMs);
    QFETCH(int, interval);
    m_systemMs = systemMs;
    // Must exist before the toast is shown, as the timer line is looked for right after the call.
    // Reading the interval from the log spares waiting seconds for each row.
    LogCapture log;
    const int id = manager()->showNotification(QStringLiteral("T"), QStringLiteral("m"), seconds);
    QVERIFY(toastWindow(id));
    const QString expected = QStringLiteral("Notification id: %1 Timer start: %2").arg(id).arg(interval);
    QVERIFY2(log.texts(QStringLiteral("wyn.notifications")).contains(expected),
             qPrintable(log.texts(QStringLiteral("wyn.notifications")).join(QLatin1Char('\n'))));
}

void TestWynNotificationManager::timeoutFadesOutAndDeletes()
{
    QElapsedTimer clock;
    // Started before the toast, so the measured time cannot come out shorter than its life. The
    // lower bound below is (40 + 100) * 95 / 100 = 133 ms.
    clock.start();
    QPointer<WynWindow> w = toastWindow(manager()->showNotification(QStringLiteral("T"), QStringLiteral("m"), 0));
    QVERIFY(w && w->isVisible());
    QTRY_VERIFY(!w || w->isHidden());
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= (ShowMs + m_systemMs) * 95 / 100, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(w.isNull());
}

void TestWynNotificationManager::hoverPausesUntilLeave()
{
    // Hovered before the event loop runs, so before the timer can have run out.
    QPointer<WynWindow> w = toastWindow(manager()->showNotification(QStringLiteral("T"), QStringLiteral("m"), 0));
    QVERIFY(w && w->isVisible());
    sendEnter(w);
    // Well past the interval: the toast stays while hovered.
    QTest::qWait(3 * (ShowMs + m_systemMs));
    // 420 ms have passed against an interval of 140, so a timer that had merely gone on would have
    // closed the toast.
    QVERIFY(w && w->isVisible());

    // The old interval is long used up; a toast that resumed it instead of starting anew would
    // hide at once and miss the 133 ms bound.
    QElapsedTimer clock;
    clock.start();
    sendLeave(w);
    QTRY_VERIFY(!w || w->isHidden());
    // The full interval again from the moment the mouse left.
    QVERIFY2(clock.elapsed() >= (ShowMs + m_systemMs) * 95 / 100, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(w.isNull());
}

void TestWynNotificationManager::closeButtonCloses()
{
    QPointer<WynWindow> w = shownToast();
    QVERIFY(w);
    clickClose(w);
    // The toast was shown for 30 seconds, far beyond the retry limit, so only the click can have
    // closed it in time.
    QTRY_VERIFY(w.isNull());
}

void TestWynNotificationManager::bodyClick_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<int>("moveBy"); // between press and release
    QTest::addColumn<bool>("handled");
    // The limit itself already counts as a drag: with a distance of 10, a slip of 9 is a click and
    // 10 is not. The shift is purely horizontal, so it equals the distance moved.
    const int drag = QApplication::startDragDistance();
    QTest::newRow("click runs the handler") << true << 0 << true;
    QTest::newRow("small slip is still a click") << true << drag - 1 << true;
    QTest::newRow("drag runs nothing") << true << drag << false;
    QTest::newRow("no handler, toast stays") << false << 0 << false;
}

void TestWynNotificationManager::bodyClick()
{
    QFETCH(bool, withHandler);
    QFETCH(int, moveBy);
    QFETCH(bool, handled);
    const int id = manager()->showNotification(QStringLiteral("Title"), QStringLiteral("Message"), 30);
    QPointer<WynWindow> w = toastWindow(id);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    int calls = 0;
    if (withHandler)
        manager()->setClickHandler(id, [&calls] { ++calls; });
    // The mouse events go to a child label, so the test also covers that clicks on the text reach
    // the toast.
    auto* title = w->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    QVERIFY(title);
    const QPoint at = title->rect().center();
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, at + QPoint(moveBy, 0));
    // Compared without a retry: the handler has to run before the release event returns, and
    // exactly once.
    QCOMPARE(calls, handled ? 1 : 0);
    if (handled) {
        QTRY_VERIFY(w.isNull());
    } else {
        // 80 ms, twice the fade-out, so a toast wrongly closing would be hidden by the check.
        QTest::qWait(2 * HideMs);
        QVERIFY(w && w->isVisible());
    }
}

void TestWynNotificationManager::linkOpensAndCloses()
{
    const int id = manager()->showNotification(
        QStringLiteral("Update"), QStringLiteral("See <a href=\"https://example.org/news\">the news</a>"), 30);
    QPointer<WynWindow> w = toastWindow(id);
    QVERIFY(w);
    auto* message = w->findChild<QLabel*>(QStringLiteral("MessageLabel"));
    QVERIFY(message);
    // Emitting the signal stands for a click on the link, without having to find where its text is
    // drawn. The URL must be recorded before emit returns.
    emit message->linkActivated(QStringLiteral("https://example.org/news"));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/news"))});
    QTRY_VERIFY(w.isNull());
}

void TestWynNotificationManager::managerGoneClosesToasts()
{
    QPointer<WynWindow> shown = shownToast();
    QVERIFY(shown);
    // Leaves m_ui empty; the reset in cleanup() then does nothing. The 30-second toast can only go
    // because its manager did.
    m_ui.reset();
    QTRY_VERIFY(shown.isNull());
}

// Supplies main() with the application object the widgets need and runs the private slots in their
// order of declaration, with init() and cleanup() around each data row.
QTEST_MAIN(TestWynNotificationManager)
#include "tst_wynnotificationmanager.moc"
