// The program itself on a real X server, driven as a new user would on the long manual: the search
// page opened with Ctrl+F as soon as the window is up, a word searched and its hits stepped through
// from the results table, each hit's page shown in the viewer (the manual marks each hit page with a
// band of its own colour); then a bookmark added at the last hit from the bookmarks page, named, and
// the file saved with Ctrl+S; mutool reads the saved outline back, and the program started again
// on the file takes the viewer back to that page on a click on the bookmark. Adding several
// bookmarks, moving them by drag and reading their order back is the acceptance row
// "bookmarks-info-passwords". The program runs in its own process; the test reads the screen, the
// program's log and the X server's input focus, and gives input through the X server. Run under
// xvfb-run with a window manager; without an X display it skips.

#include "appfixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <functional>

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
int countColor(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c(image.pixel(x, y));
            if (qAbs(c.red() - color.red()) < tolerance && qAbs(c.green() - color.green()) < tolerance
                && qAbs(c.blue() - color.blue()) < tolerance)
                ++count;
        }
    return count;
}

// Pixels, every one, of the area dark enough to be text.
int countInk(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            count += qRed(c) < 150 && qGreen(c) < 150 && qBlue(c) < 150;
        }
    return count;
}

QColor bandColor(int hit)
{
    const QList<QByteArray> parts = AppFixture::manualColors().at(hit).split(' ');
    return QColor::fromRgbF(parts.at(0).toDouble(), parts.at(1).toDouble(), parts.at(2).toDouble());
}

// The largest mapped top-level window of the X server, the frame the window manager keeps around
// the program's main window, and the area it covers.
Window programFrame(Display* display, QRect* area = nullptr)
{
    Window root = 0, parent = 0, best = 0;
    Window* children = nullptr;
    unsigned count = 0;
    QRect bestArea;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable)
                continue;
            const QRect r(a.x, a.y, a.width, a.height);
            if (r.width() * r.height() > bestArea.width() * bestArea.height()) {
                bestArea = r;
                best = children[i];
            }
        }
        XFree(children);
    }
    if (area)
        *area = bestArea;
    return best;
}

QRect programWindow()
{
    QRect area;
    if (Display* display = XOpenDisplay(nullptr)) {
        programFrame(display, &area);
        XCloseDisplay(display);
    }
    return area;
}

// The window of the X server's input focus, with the top-level window it lies in.
Window inputFocus(Display* display, Window* topLevel)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    Window w = focus;
    // Up from the focus window until the top level.
    while (w > PointerRoot) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        w = parent;
    }
    *topLevel = w;
    return focus;
}

QByteArray windowClass(Display* display, Window w)
{
    XClassHint hint{};
    if (w <= PointerRoot || !XGetClassHint(display, w, &hint))
        return QByteArray();
    const QByteArray name(hint.res_name);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

// Whether the X server sends keys to the program's main window: the input focus is a window of
// the program inside the main window's frame, not a dialog, the splash or the frame itself.
bool focusInProgramWindow(QString* where = nullptr)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window frame = programFrame(display);
    Window top = 0;
    const Window focus = inputFocus(display, &top);
    const QByteArray owner = windowClass(display, focus);
    if (where)
        *where = QStringLiteral("X input focus 0x%1 (%2) in top level 0x%3, main frame 0x%4")
                     .arg(focus, 0, 16).arg(QString::fromLatin1(owner)).arg(top, 0, 16).arg(frame, 0, 16);
    XCloseDisplay(display);
    return frame && top == frame && focus != frame && owner == "wynpdfeditor";
}

// mutool's outline of the file: "title page" per item, pages counted from 1.
QStringList mutoolOutline(const QString& path)
{
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")});
    if (!mutool.waitForFinished(60000) || mutool.exitCode() != 0)
        return {QStringLiteral("mutool failed: ") + QString::fromUtf8(mutool.readAllStandardError())};
    QStringList items;
    for (const QString& line : QString::fromUtf8(mutool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() < 3)
            continue;
        QString title = parts.at(1);
        title.remove(QLatin1Char('"'));
        const QString page = parts.at(2).section(QStringLiteral("#page="), 1).section(QLatin1Char('&'), 0, 0);
        items << title + QLatin1Char(' ') + page;
    }
    return items;
}

// Places inside the program's window (1400 x 865 by default), as its layout puts them: the
// navigation bar's bookmarks tab on the right edge, the page's add button and first row, the star
// after the file's name on its tab while the file has changes.
QPoint BookmarksTab(const QRect& window)
{
    return QPoint(window.width() - 21, 235);
}
QPoint AddButton(const QRect& window)
{
    return QPoint(window.width() - 140, 198);
}
QRect AddButtonText(const QRect& window)
{
    return QRect(window.width() - 215, 190, 150, 16);
}
QRect FirstBookmark(const QRect& window)
{
    return QRect(window.width() - 215, 222, 130, 20);
}
QRect ModifiedStar()
{
    return QRect(341, 155, 14, 24);
}
// The bookmarks page on the screen: the add button's text on the page's own grey.
bool bookmarksPageShown(const QImage& shot, const QRect& window)
{
    const QRect text = AddButtonText(window).translated(window.topLeft());
    return countInk(shot, text) > 20
           && countColor(shot, text, QColor(244, 244, 244), 3) > text.width() * text.height() / 8;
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

    void searchThenBookmarkAsUserDoes();

private:
    bool startProgram(const QString& file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // The program logs where its keyboard focus goes: the test waits on it before each key.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pdf.ui.focus.debug=true"));
        m_log.clear();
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
    // Ends the program as the session would; false when it had to be killed.
    bool stopProgram()
    {
        if (m_program.state() == QProcess::NotRunning)
            return true;
        m_program.terminate();
        if (m_program.waitForFinished(20000))
            return true;
        m_program.kill();
        m_program.waitForFinished();
        return false;
    }
    void readLog() { m_log += QString::fromUtf8(m_program.readAll()); }
    // Whether the log holds the text after its first from characters.
    bool logged(const QString& text, int from)
    {
        readLog();
        return m_log.indexOf(text, from) >= 0;
    }
    bool waitLogged(const QString& text, int from, int timeout = 20000)
    {
        return QTest::qWaitFor([&] { return logged(text, from); }, timeout);
    }
    // The class of the widget the program last gave the keyboard focus, when it did so after the
    // first from characters of the log.
    QString focusWidget(int from)
    {
        readLog();
        const int at = m_log.lastIndexOf(QLatin1String("Focus changed from "));
        if (at < from)
            return QString();
        const QString line = m_log.mid(at, m_log.indexOf(QLatin1Char('\n'), at) - at);
        return line.mid(line.lastIndexOf(QLatin1String(" to ")) + 4).section(QLatin1Char('('), 0, 0);
    }
    // Waits until keys reach the widget: the X server sends them to the main window, and the
    // program has its keyboard focus there, given after the first from characters of the log.
    bool waitKeysTo(const QString& widget, int from, int timeout = 20000)
    {
        return QTest::qWaitFor([&] { return focusWidget(from) == widget && focusInProgramWindow(); }, timeout);
    }
    // For a failure: where the keys go, with the end of the log printed before.
    QString state()
    {
        readLog();
        qInfo().noquote() << "The program's log, last lines:\n" << m_log.right(6000);
        saveShot(grabScreen(), "sidepages-failed");
        QString where;
        focusInProgramWindow(&where);
        return where + QStringLiteral(", program's focus: ") + focusWidget(0);
    }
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
    }
    // Waits until the screen shows what shown() looks for; the last screen read is left in shot.
    bool waitScreen(const std::function<bool(const QImage&)>& shown, QImage& shot, int timeout = 20000)
    {
        if (QTest::qWaitFor([&] {
                shot = grabScreen();
                return shown(shot);
            }, timeout))
            return true;
        saveShot(shot, "sidepages-failed");
        return false;
    }

    AppFixture::Fixture m_fixture;
    RealPointer m_keys;
    QProcess m_program;
    QString m_log;
};

// A failed wait tells where the keys went, and the log leading there.
#define VERIFY_OR_STATE(condition)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            QFAIL(qPrintable(QStringLiteral(#condition ": ") + state()));                          \
    } while (false)

void TestSidePagesScreen::searchThenBookmarkAsUserDoes()
{
    const QString source = m_fixture.path(AppFixture::Sample::Manual);
    QVERIFY(!source.isEmpty());
    const QString file = m_fixture.newFolder(QStringLiteral("screen")) + QStringLiteral("/manual.pdf");
    QVERIFY(QFile::copy(source, file));
    QVERIFY2(startProgram(file), qPrintable(m_log.right(2000)));
    const QRect window = programWindow();
    const QRect viewer(window.left() + window.width() * 28 / 100, window.top() + window.height() / 5,
                       window.width() * 48 / 100, window.height() * 3 / 4);
    // The window comes up in front with the keyboard in the viewer, once the splash and the
    // loading's progress are gone: no click is needed before the first key.
    const bool ready = waitKeysTo(QStringLiteral("ViewerHostWidget"), 0);
    QImage shot = grabScreen();
    saveShot(shot, "sidepages-opened");
    VERIFY_OR_STATE(ready);

    // Ctrl+F, pressed once, opens the search page with the keys in its field.
    int mark = m_log.size();
    press(XK_f, XK_Control_L);
    VERIFY_OR_STATE(waitLogged(QStringLiteral("Edit_Find"), mark));
    VERIFY_OR_STATE(waitKeysTo(QStringLiteral("WynLineEdit"), mark));
    mark = m_log.size();
    type(AppFixture::manualWord());
    press(XK_Return);
    const bool searched = waitLogged(QStringLiteral("Search done"), mark, 60000);
    saveShot(grabScreen(), "sidepages-searched");
    VERIFY_OR_STATE(searched);
    // The search's progress window, when it came up, hands the keys back to the field as it goes.
    VERIFY_OR_STATE(waitKeysTo(QStringLiteral("WynLineEdit"), 0));

    // Tab takes the keys into the results: the first hit becomes current and shows, the down arrow
    // shows the next ones, each hit page with its own band.
    const QVector<uint> pages = AppFixture::manualPages();
    for (int hit = 0; hit < pages.size(); ++hit) {
        press(hit == 0 ? XK_Tab : XK_Down);
        const QColor color = bandColor(hit);
        const bool shown =
            waitScreen([&](const QImage& s) { return countColor(s, viewer, color) > 500; }, shot, 10000);
        if (!shown)
            saveShot(shot, "sidepages-hit");
        QVERIFY2(shown, qPrintable(QStringLiteral("hit %1 (page %2) not shown").arg(hit + 1).arg(pages.at(hit) + 1)));
        for (int other = 0; other < pages.size(); ++other)
            if (other != hit)
                QVERIFY(countColor(shot, viewer, bandColor(other)) < 50);
    }
    saveShot(shot, "sidepages-lasthit");

    // The bookmarks page from the navigation bar; a bookmark added at the last hit and named.
    const QRect firstRow = FirstBookmark(window).translated(window.topLeft());
    const QString bookmarksTab = QStringLiteral("NavBar_ShowTab , userData: QVariant(Enums::NavBarTab, \"Bookmarks\")");
    mark = m_log.size();
    m_keys.click(window.topLeft() + BookmarksTab(window));
    VERIFY_OR_STATE(waitLogged(bookmarksTab, mark));
    QVERIFY2(waitScreen([&](const QImage& s) { return bookmarksPageShown(s, window); }, shot), "no bookmarks page");
    QCOMPARE(countInk(shot, firstRow), 0);
    mark = m_log.size();
    m_keys.click(window.topLeft() + AddButton(window));
    VERIFY_OR_STATE(waitKeysTo(QStringLiteral("WynLineEdit"), mark));
    press(XK_a, XK_Control_L);
    type(QStringLiteral("Calibration"));
    mark = m_log.size();
    press(XK_Return);
    VERIFY_OR_STATE(waitKeysTo(QStringLiteral("BookmarksTreeView"), mark));
    const QRect star = ModifiedStar().translated(window.topLeft());
    const bool changed =
        waitScreen([&](const QImage& s) { return countInk(s, firstRow) > 20 && countInk(s, star) > 0; }, shot);
    saveShot(shot, "sidepages-bookmarks");
    QVERIFY2(changed, "no bookmark row, or no change marked on the file's tab");

    // Saved with its key: the star on the tab goes once the save is over; the file holds the
    // bookmark, leading to the last hit's page.
    mark = m_log.size();
    press(XK_s, XK_Control_L);
    VERIFY_OR_STATE(waitLogged(QStringLiteral("Save: write to file OK"), mark, 60000));
    QVERIFY2(waitScreen([&](const QImage& s) { return countInk(s, star) == 0; }, shot),
             "the file's tab still marks changes");
    QVERIFY2(stopProgram(), "the program did not end on its own after the save");
    // The bookmark keeps the top of the view: the last hit's page or the end of the one before it.
    const QStringList outline = mutoolOutline(file);
    QVERIFY2(outline == QStringList({QStringLiteral("Calibration %1").arg(pages.last() + 1)})
                 || outline == QStringList({QStringLiteral("Calibration %1").arg(pages.last())}),
             qPrintable(outline.join(QLatin1Char('\n'))));

    // Opened again, on the first page: the bookmark takes the viewer back to the last hit's page.
    const bool reopened = startProgram(file);
    if (!reopened)
        saveShot(grabScreen(), "sidepages-reopening");
    QVERIFY2(reopened, qPrintable(m_log.right(2000)));
    VERIFY_OR_STATE(waitKeysTo(QStringLiteral("ViewerHostWidget"), 0));
    QVERIFY2(waitScreen([&](const QImage& s) { return countInk(s, viewer) > 2000; }, shot), "no page shown");
    QVERIFY(countColor(shot, viewer, bandColor(pages.size() - 1)) < 50);
    mark = m_log.size();
    m_keys.click(window.topLeft() + BookmarksTab(window));
    VERIFY_OR_STATE(waitLogged(bookmarksTab, mark));
    QVERIFY2(waitScreen([&](const QImage& s) { return bookmarksPageShown(s, window) && countInk(s, firstRow) > 20; },
                        shot),
             "no bookmark on the bookmarks page");
    m_keys.click(firstRow.center());
    const QColor last = bandColor(pages.size() - 1);
    const bool back = waitScreen([&](const QImage& s) { return countColor(s, viewer, last) > 500; }, shot, 10000);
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
