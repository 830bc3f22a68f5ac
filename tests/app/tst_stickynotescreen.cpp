// The program itself on a real X server, as a new user would try it: started on a PDF, a sticky note
// is added with the tool palette, Ctrl+Z takes it away and Ctrl+Y brings it back, Ctrl+S saves, and
// quitting asks nothing; started again on the file, the page shows the note. The program runs in its
// own process; the test only reads the screen and drives the X server's pointer and keys. Run under
// xvfb-run; without an X display it skips.

#include "pdfbuild.h"
#include "programhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Last: the X headers define macros that clash with Qt names.
#include "realpointer.h"

#include <X11/Xatom.h>

namespace {

const QString kProgram = QStringLiteral(WYN_PROGRAM);

// Where the controls lie from the page's top left corner in the default window on a 1920 x 1080
// screen: the tool bar's "Annotate" button, the sticky-note button of the annotation palette
// (hand, select, typewriter, stamps, sticky note), and the top of the tool's panel beside the
// palette (its title and first lines), which shows what the tool is once it is on.
const QPoint AnnotateButton(-364, -60);
const QPoint StickyNoteButton(-482, 173);
const QRect ToolPanel(QPoint(-445, -28), QSize(185, 85));

bool isPageBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 40 && qGreen(c) < 40;
}

struct Shot {
    QImage image;
    QRect page; // the blue page on the screen; empty when none is shown

    // Pixels inside the page that are not its blue: what is drawn on it.
    int marks() const
    {
        int count = 0;
        for (int y = page.top() + 3; y < page.bottom() - 3; ++y)
            for (int x = page.left() + 3; x < page.right() - 3; ++x)
                if (!isPageBlue(image.pixel(x, y)))
                    ++count;
        return count;
    }
};

Shot grabScreen()
{
    Shot shot;
    shot.image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // The page: the widest run of blue in a row (the thumbnail beside it is narrower), stretched up and
    // down along its left edge, where nothing is drawn.
    const QImage& im = shot.image;
    int bestX = 0, bestWidth = 0, bestY = -1;
    for (int y = 0; y < im.height(); y += 2) {
        for (int x = 0; x < im.width();) {
            if (!isPageBlue(im.pixel(x, y))) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < im.width() && isPageBlue(im.pixel(x, y)))
                ++x;
            if (x - from > bestWidth) {
                bestX = from;
                bestWidth = x - from;
                bestY = y;
            }
        }
    }
    if (bestWidth > 100) {
        const int edge = bestX + 2;
        int top = bestY, bottom = bestY;
        while (top > 0 && isPageBlue(im.pixel(edge, top - 1)))
            --top;
        while (bottom + 1 < im.height() && isPageBlue(im.pixel(edge, bottom + 1)))
            ++bottom;
        if (bottom - top > 60)
            shot.page = QRect(QPoint(bestX, top), QPoint(bestX + bestWidth - 1, bottom));
    }
    return shot;
}

// What the window manager tells of the desktop: its active window, and the windows it manages of
// one process.
struct Desktop {
    Window active = 0;
    QVector<Window> windowsOf;

    static Desktop read(qint64 pid)
    {
        Desktop desktop;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return desktop;
        const auto values = [display](Window window, const char* name, Atom type) {
            QVector<unsigned long> list;
            Atom actualType = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actualType,
                                   &format, &count, &after, &data) == Success && data) {
                if (format == 32)
                    for (unsigned long i = 0; i < count; ++i)
                        list << reinterpret_cast<unsigned long*>(data)[i];
                XFree(data);
            }
            return list;
        };
        const Window root = DefaultRootWindow(display);
        const QVector<unsigned long> active = values(root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        desktop.active = active.isEmpty() ? 0 : active.first();
        for (unsigned long window : values(root, "_NET_CLIENT_LIST", XA_WINDOW)) {
            const QVector<unsigned long> owner = values(window, "_NET_WM_PID", XA_CARDINAL);
            if (!owner.isEmpty() && qint64(owner.first()) == pid)
                desktop.windowsOf << window;
        }
        XCloseDisplay(display);
        return desktop;
    }
};

} // namespace

class TestStickyNoteScreen : public QObject {
    Q_OBJECT

    void start(const QString& file)
    {
        const QProcessEnvironment env = ProgramHome::environment(m_home);
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(m_home.path());
        m_program.start(kProgram, {file});
        QVERIFY(m_program.waitForStarted());
    }
    // Waits until the screen shows what test accepts; the last screen is kept as a picture.
    bool waitFor(const std::function<bool(const Shot&)>& test, const QString& picture, int ms = 15000)
    {
        const bool ok = QTest::qWaitFor([&] {
            m_shot = grabScreen();
            return m_program.state() == QProcess::NotRunning || (!m_shot.page.isEmpty() && test(m_shot));
        }, ms);
        m_shot.image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(picture + QStringLiteral(".png")));
        return ok && m_program.state() == QProcess::Running;
    }
    // Waits until area of the screen has not changed for ms milliseconds.
    bool stillFor(const QRect& area, int ms, const QString& picture)
    {
        QImage last;
        QElapsedTimer since;
        return waitFor([&](const Shot& s) {
            const QImage now = s.image.copy(area);
            if (now != last) {
                last = now;
                since.start();
                return false;
            }
            return since.elapsed() >= ms;
        }, picture);
    }
    void ctrlKey(RealPointer& keys, unsigned long keysym)
    {
        keys.key(XK_Control_L, true);
        keys.key(keysym, true);
        keys.key(keysym, false);
        keys.key(XK_Control_L, false);
    }
    // Types the first key of a sequence made of modifiers and a letter, as the platform binds it.
    void pressSequence(RealPointer& keys, const QKeySequence& sequence)
    {
        const int combined = sequence[0];
        const int letter = combined & ~int(Qt::KeyboardModifierMask);
        QVERIFY2(letter >= Qt::Key_A && letter <= Qt::Key_Z, qPrintable(sequence.toString()));
        QVector<unsigned long> modifiers;
        if (combined & Qt::ControlModifier)
            modifiers << XK_Control_L;
        if (combined & Qt::ShiftModifier)
            modifiers << XK_Shift_L;
        if (combined & Qt::AltModifier)
            modifiers << XK_Alt_L;
        for (unsigned long m : modifiers)
            keys.key(m, true);
        keys.key(XK_a + (letter - Qt::Key_A), true);
        keys.key(XK_a + (letter - Qt::Key_A), false);
        for (int i = modifiers.size() - 1; i >= 0; --i)
            keys.key(modifiers[i], false);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        if (!RealPointer().isAvailable())
            QSKIP("needs the XTest extension (libXtst)");
        QVERIFY(m_home.isValid());
        QVERIFY(ProgramHome::prepare(m_home));
    }
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    void stickyNoteAsNewUserAddsIt()
    {
        const QString file = m_home.filePath(QStringLiteral("note.pdf"));
        PdfBuild::Page page;
        page.mediaBox = "0 0 300 200";
        page.content = "0 0 1 rg 0 0 300 200 re f";
        QVERIFY(PdfBuild::write(file, PdfBuild::document({page})));
        const QByteArray original = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        start(file);
        QVERIFY2(waitFor([](const Shot& s) { return s.marks() == 0; }, QStringLiteral("stickynote-start"), 60000), "no blue page shown");
        const QRect pageBox = m_shot.page;
        RealPointer pointer;

        // The annotation tools, then the sticky note, then a click on the page. Each click waits until
        // the tool's panel shows what it did: the button's own look changes at once under the pointer,
        // before the program has turned the tool on.
        const QRect panel = ToolPanel.translated(pageBox.topLeft());
        const QRect stickyNote(pageBox.topLeft() + StickyNoteButton - QPoint(6, 6), QSize(13, 13));
        const auto changesAt = [this](const QVector<QRect>& areas, const QString& picture) {
            QVector<QImage> was;
            const QImage screen = grabScreen().image;
            for (const QRect& area : areas)
                was << screen.copy(area);
            return [this, areas, was, picture] {
                return waitFor([&](const Shot& s) {
                    for (int i = 0; i < areas.size(); ++i)
                        if (s.image.copy(areas[i]) == was[i])
                            return false;
                    return true;
                }, picture);
            };
        };
        auto opened = changesAt({stickyNote, panel}, QStringLiteral("stickynote-palette"));
        pointer.click(pageBox.topLeft() + AnnotateButton);
        QVERIFY2(opened(), "the annotation palette did not open");
        // The palette's first picture may come before its buttons have their places: the button is
        // clicked once the palette has stayed the same for a while.
        const QRect palette(QPoint(stickyNote.left() - 10, panel.top()), QPoint(stickyNote.right() + 10, stickyNote.bottom() + 300));
        QVERIFY2(stillFor(palette, 400, QStringLiteral("stickynote-palette-still")), "the annotation palette kept changing");
        auto chosen = changesAt({panel}, QStringLiteral("stickynote-tool"));
        pointer.click(pageBox.topLeft() + StickyNoteButton);
        pointer.moveTo(pageBox.center());
        QVERIFY2(chosen(), "the sticky-note tool did not turn on");
        pointer.click(pageBox.center());
        // The pointer leaves the page, so that nothing but the note is drawn on it.
        pointer.moveTo(pageBox.bottomRight() + QPoint(60, 60));
        QVERIFY2(waitFor([](const Shot& s) { return s.marks() > 100; }, QStringLiteral("stickynote-added")), "no note on the page");

        ctrlKey(pointer, XK_z);
        QVERIFY2(waitFor([](const Shot& s) { return s.marks() == 0; }, QStringLiteral("stickynote-undone")), "Ctrl+Z left the note");
        // Redo is the platform's standard key: Ctrl+Y where the desktop binds it so, Ctrl+Shift+Z on a bare X server.
        pressSequence(pointer, QKeySequence(QKeySequence::Redo));
        QVERIFY2(waitFor([](const Shot& s) { return s.marks() > 100; }, QStringLiteral("stickynote-redone")),
                 qPrintable(QKeySequence(QKeySequence::Redo).toString() + QStringLiteral(" did not bring it back")));

        // The save is over for the user once the file is written and the program's window is active
        // again: a save that takes long shows a progress dialog over it, which holds the keys for
        // as long as it shows.
        const Desktop before = Desktop::read(m_program.processId());
        QVERIFY2(before.windowsOf.contains(before.active), "the program's window is not the active one");
        ctrlKey(pointer, XK_s);
        QVERIFY2(QTest::qWaitFor([&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) && f.readAll() != original;
        }, 15000), "Ctrl+S wrote nothing");
        QVERIFY2(QTest::qWaitFor([&] {
            const Desktop now = Desktop::read(m_program.processId());
            return now.active == before.active && now.windowsOf == before.windowsOf;
        }, 15000), "the save did not end");
        // Quitting a saved document asks nothing: the program ends by itself.
        // (The keys are typed with short waits, during which a quick program may already have ended.)
        ctrlKey(pointer, XK_q);
        QVERIFY2(QTest::qWaitFor([this] { return m_program.state() == QProcess::NotRunning; }, 15000),
                 "the program asked something or did not quit");
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);

        start(file);
        QVERIFY2(waitFor([](const Shot& s) { return s.marks() > 100; }, QStringLiteral("stickynote-reopened"), 60000),
                 "the reopened page shows no note");
    }

private:
    QTemporaryDir m_home;
    QProcess m_program;
    Shot m_shot;
};

QTEST_MAIN(TestStickyNoteScreen)

#include "tst_stickynotescreen.moc"
