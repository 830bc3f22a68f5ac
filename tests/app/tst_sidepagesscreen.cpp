// The program itself on a real X server, driven as a new user would on the long manual: the search
// page opened with Ctrl+F, a word searched and its hits stepped through from the results table, each
// hit's page shown in the viewer (the manual marks each hit page with a band of its own colour); then
// two bookmarks added from the bookmarks page and named, the second dragged above the first, the file
// saved with Ctrl+S; the saved outline read back, and the program started again on it, where a click
// on the bookmark takes the viewer back to where it was made. The program runs in its own process;
// the test reads the screen and gives input through the X server. Run under xvfb-run; without an X
// display it skips.

#include "appfixture.h"

#include "sx/sxconvert.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// Last: the X headers define macros that clash with Qt names.
#include "realpointer.h"

#include <X11/Xutil.h>

namespace {

const QString kProgram = QStringLiteral(WYN_PROGRAM);

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void saveShot(const QImage& image, const char* name)
{
    image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

// Pixels, every second in each direction, of the area that are close to the colour.
int countColor(const QImage& image, const QRect& area, const QColor& color)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c(image.pixel(x, y));
            if (qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40
                && qAbs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

QColor bandColor(int hit)
{
    const QList<QByteArray> parts = AppFixture::manualColors().at(hit).split(' ');
    return QColor::fromRgbF(parts.at(0).toDouble(), parts.at(1).toDouble(), parts.at(2).toDouble());
}

// The largest mapped top-level window of the X server: the program's main window.
QRect programWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QRect();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    QRect best;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable)
                continue;
            const QRect r(a.x, a.y, a.width, a.height);
            if (r.width() * r.height() > best.width() * best.height())
                best = r;
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return best;
}

QStringList outlineTitles(SX::PDF::IOutlineItem* parent)
{
    QStringList titles;
    if (!parent)
        return titles;
    SX::ObjPtr<SX::PDF::IOutlineItem> child(parent->get_FirstChild());
    while (child) {
        titles << SX::toQString(child->get_Title());
        SX::ObjPtr<SX::PDF::IOutlineItem> next(parent->GetNextChild(child));
        child = std::move(next);
    }
    return titles;
}

// Places inside the program's window (1400 x 865 by default), as its layout puts them: the
// navigation bar's bookmarks tab on the right edge, the page's add button, the bookmark rows.
constexpr int RowHeight = 28;
QPoint BookmarksTab(const QRect& window)
{
    return QPoint(window.width() - 21, 235);
}
QPoint AddButton(const QRect& window)
{
    return QPoint(window.width() - 140, 198);
}
QPoint BookmarkRow(const QRect& window, int row)
{
    return QPoint(window.width() - 150, 232 + RowHeight * row);
}

} // namespace

class TestSidePagesScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        if (!m_keys.isAvailable())
            QSKIP("the X server has no XTest extension");
        QVERIFY2(m_fixture.start(), qPrintable(m_fixture.error()));
        // Not a first start: the tour would cover the window; nor the question about the default
        // application, which a second start asks.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings settings(config + QStringLiteral("/Wynfield/Wynfield PDF Editor/wynpdfeditor.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("introOverlayWasShowed"), true);
        settings.setValue(QStringLiteral("checkIsNotDefault"), false);
    }

    void cleanup() { stopProgram(); }
    void cleanupTestCase() { m_fixture.stop(); }

    void searchThenBookmarksAsUserDoes();

private:
    bool startProgram(const QString& file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(kProgram, {file});
        if (!m_program.waitForStarted())
            return false;
        // The window, and the document in it, once the loading has finished.
        return QTest::qWaitFor(
            [this] {
                readLog();
                const QRect w = programWindow();
                return m_program.state() == QProcess::NotRunning ||
                       (w.width() > 800 && m_log.contains(QLatin1String("Load doc finished OK")));
            },
            60000) && m_program.state() == QProcess::Running;
    }
    void stopProgram()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        m_program.terminate();
        if (!m_program.waitForFinished(20000)) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }
    // A click where it changes nothing gives the window the keyboard focus back.
    void clickStatusBar(const QRect& window)
    {
        m_keys.click(QPoint(window.left() + 150, window.bottom() - 10));
        QTest::qWait(300);
    }
    void readLog() { m_log += QString::fromUtf8(m_program.readAll()); }
    void type(const QString& text)
    {
        for (QChar c : text) {
            const unsigned long sym = c.isUpper() ? c.toLower().unicode() : c.unicode();
            if (c.isUpper())
                m_keys.key(XK_Shift_L, true);
            m_keys.key(sym, true);
            m_keys.key(sym, false);
            if (c.isUpper())
                m_keys.key(XK_Shift_L, false);
        }
    }
    void press(unsigned long sym, unsigned long modifier = 0)
    {
        if (modifier)
            m_keys.key(modifier, true);
        m_keys.key(sym, true);
        m_keys.key(sym, false);
        if (modifier)
            m_keys.key(modifier, false);
        QTest::qWait(150);
    }

    AppFixture::Fixture m_fixture;
    RealPointer m_keys;
    QProcess m_program;
    QString m_log;
};

void TestSidePagesScreen::searchThenBookmarksAsUserDoes()
{
    const QString source = m_fixture.path(AppFixture::Sample::Manual);
    QVERIFY(!source.isEmpty());
    const QString file = m_fixture.newFolder(QStringLiteral("screen")) + QStringLiteral("/manual.pdf");
    QVERIFY(QFile::copy(source, file));
    QVERIFY2(startProgram(file), qPrintable(m_log.right(2000)));
    QTest::qWait(1500);
    const QRect window = programWindow();
    m_keys.moveTo(window.center());
    QImage shot = grabScreen();
    saveShot(shot, "sidepages-opened");

    // Ctrl+F opens the search page with the keys in its field. A long load shows the progress window;
    // once it is gone the keyboard focus can be left nowhere (no window manager hands it back), so the
    // user clicks into the window first, on the status bar where a click changes nothing, and presses
    // the keys again if they were lost.
    for (int attempt = 0; attempt < 3; ++attempt) {
        clickStatusBar(window);
        m_keys.moveTo(window.center());
        press(XK_f, XK_Control_L);
        if (QTest::qWaitFor([this] { readLog(); return m_log.contains(QLatin1String("Edit_Find")); }, 3000))
            break;
    }
    QTest::qWait(500);
    type(AppFixture::manualWord());
    press(XK_Return);
    const bool searched = QTest::qWaitFor([this] { readLog(); return m_log.contains(QLatin1String("Search done")); }, 60000);
    QTest::qWait(500);
    saveShot(grabScreen(), "sidepages-searched");
    QVERIFY2(searched, qPrintable(m_log.right(4000)));

    // Tab takes the keys into the results: the first hit becomes current and shows, the down arrow
    // shows the next ones, each hit page with its own band.
    const QRect viewer(window.left() + window.width() * 28 / 100, window.top() + window.height() / 5,
                       window.width() * 48 / 100, window.height() * 3 / 4);
    const QVector<uint> pages = AppFixture::manualPages();
    // The search's progress window may have left the keyboard focus nowhere as well.
    clickStatusBar(window);
    for (int hit = 0; hit < pages.size(); ++hit) {
        press(hit == 0 ? XK_Tab : XK_Down);
        const QColor color = bandColor(hit);
        const bool shown = QTest::qWaitFor([&] {
            shot = grabScreen();
            return countColor(shot, viewer, color) > 500;
        }, 10000);
        if (!shown)
            saveShot(shot, "sidepages-hit");
        QVERIFY2(shown, qPrintable(QStringLiteral("hit %1 (page %2) not shown").arg(hit + 1).arg(pages.at(hit) + 1)));
        for (int other = 0; other < pages.size(); ++other)
            if (other != hit)
                QVERIFY(countColor(shot, viewer, bandColor(other)) < 50);
    }
    saveShot(shot, "sidepages-lasthit");

    // The bookmarks page from the navigation bar; two bookmarks added and named there.
    m_keys.click(window.topLeft() + BookmarksTab(window));
    QTest::qWait(500);
    for (const QString& name : {QStringLiteral("Calibration"), QStringLiteral("Sensor")}) {
        m_keys.click(window.topLeft() + AddButton(window));
        QTest::qWait(400);
        press(XK_a, XK_Control_L);
        type(name);
        press(XK_Return);
        QTest::qWait(300);
    }
    shot = grabScreen();
    saveShot(shot, "sidepages-bookmarks");
    const QPoint first = window.topLeft() + BookmarkRow(window, 0);
    const QPoint second = window.topLeft() + BookmarkRow(window, 1);

    // "Sensor" carried above "Calibration", in small steps as a hand moves.
    m_keys.moveTo(second);
    m_keys.sendButton(1, true);
    QTest::qWait(100);
    const QPoint to = first - QPoint(0, RowHeight / 2 - 3);
    for (int i = 1; i <= 12; ++i) {
        m_keys.sendMove(second + (to - second) * i / 12);
        QTest::qWait(60);
    }
    m_keys.sendMove(to);
    QTest::qWait(200);
    m_keys.sendButton(1, false);
    QTest::qWait(500);
    saveShot(grabScreen(), "sidepages-dragged");

    // Saved with its key; the file holds the two bookmarks in their new order.
    const QDateTime before = QFileInfo(file).lastModified();
    m_keys.moveTo(viewer.center());
    press(XK_s, XK_Control_L);
    QVERIFY2(QTest::qWaitFor([&] { readLog(); return QFileInfo(file).lastModified() != before; }, 60000), "not saved");
    QTest::qWait(3000);
    stopProgram();
    {
        SX::ObjPtr<SX::PDF::IDocument> saved(AppFixture::Fixture::openFile(file));
        QVERIFY(saved);
        SX::ObjPtr<SX::PDF::IOutlineItem> root(saved->get_OutlineRoot());
        QCOMPARE(outlineTitles(root.get()), QStringList({QStringLiteral("Sensor"), QStringLiteral("Calibration")}));
    }

    // Opened again: the bookmark is there and takes the viewer back to the last hit's page.
    m_log.clear();
    const bool reopened = startProgram(file);
    if (!reopened)
        saveShot(grabScreen(), "sidepages-reopening");
    QVERIFY2(reopened, qPrintable(m_log.right(2000)));
    QTest::qWait(1500);
    shot = grabScreen();
    QVERIFY(countColor(shot, viewer, bandColor(pages.size() - 1)) < 50);
    m_keys.click(window.topLeft() + BookmarksTab(window));
    QTest::qWait(500);
    m_keys.click(first);
    const bool back = QTest::qWaitFor([&] {
        shot = grabScreen();
        return countColor(shot, viewer, bandColor(pages.size() - 1)) > 500;
    }, 10000);
    saveShot(shot, "sidepages-reopened");
    QVERIFY2(back, "the bookmark did not show its place");
}

int main(int argc, char** argv)
{
    AppFixture::prepareEnvironment();
    QApplication app(argc, argv);
    TestSidePagesScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sidepagesscreen.moc"
