// The program itself on a real X server, started as a user would with two PDF files: the screen shows
// two document tabs and the add tab, and the first page of the current document. Clicking the other
// tab shows its document, its close button closes it, and the add tab opens the welcome page. The
// program runs in its own process; the test only reads the screen and moves the pointer. Run under
// xvfb-run; without an X display it skips.

#include "pdfbuild.h"
#include "programhome.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Last: the X headers define macros that clash with Qt names.
#include "realpointer.h"

namespace {

const QString kProgram = QStringLiteral(WYN_PROGRAM);

// Geometry of the tab strip, as its style draws it: a first tab 194 px wide, the others 188 px,
// the add tab 48 px, 31 px high.
constexpr int FirstTabWidth = 194;
constexpr int TabWidth = 188;
constexpr int AddTabWidth = 48;
constexpr int BarHeight = 31;
const QRgb BarBackground = qRgb(0xB4, 0xB4, 0xB4);
const QRgb BaseLine = qRgb(0xA7, 0xA7, 0xA7);
const QRgb SelectedTab = qRgb(0xE6, 0xE6, 0xE6);
const QRgb WelcomeBand = qRgb(0xE2, 0x29, 0x4B);

// A page of one colour over its whole area, then a green second page.
QByteArray twoPages(const QByteArray& rgb)
{
    PdfBuild::Page first;
    first.mediaBox = "0 0 300 200";
    first.content = rgb + " rg 0 0 300 200 re f";
    PdfBuild::Page second = first;
    second.content = "0 1 0 rg 0 0 300 200 re f";
    return PdfBuild::document({first, second});
}

struct Grab {
    QImage image;
    QPoint bar; // top left of the tab strip; null when not found
    int width = 0; // of the strip, which lies between the side bars
    bool found() const { return !bar.isNull(); }
    QRgb at(int x, int y) const { return image.pixel(bar + QPoint(x, y)) & 0xFFFFFF; }

    // Pixels, every third in each direction, of the area below the strip that match.
    template <typename Match>
    int countBelow(Match match) const
    {
        int count = 0;
        const int bottom = qMin(image.height(), bar.y() + 860);
        const int right = qMin(image.width(), bar.x() + width);
        for (int y = bar.y() + BarHeight; y < bottom; y += 3)
            for (int x = bar.x(); x < right; x += 3)
                if (match(QColor(image.pixel(x, y))))
                    ++count;
        return count;
    }
    int red() const
    {
        return countBelow([](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    }
    int blue() const
    {
        return countBelow([](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; });
    }
    int welcomeBand() const
    {
        return countBelow([](const QColor& c) { return (c.rgb() & 0xFFFFFF) == (WelcomeBand & 0xFFFFFF); });
    }
    // Clearly dark pixels (title text) in a tab's title area.
    int titlePixels(int left) const
    {
        int count = 0;
        for (int y = 4; y < 24; ++y)
            for (int x = left + 17; x < left + 160; ++x)
                if (qGray(at(x, y)) < 120)
                    ++count;
        return count;
    }
    // The tab of the position is selected (the page colour) rather than a plain or hovered tab.
    bool selectedAt(int x) const { return at(x, 26) == (SelectedTab & 0xFFFFFF); }
    bool unselectedTabAt(int x) const
    {
        const QRgb c = at(x, 26);
        return c != (SelectedTab & 0xFFFFFF) && qGray(c) >= 0xEA;
    }
    bool backgroundAt(int x) const { return at(x, 26) == (BarBackground & 0xFFFFFF); }
};

Grab grabScreen()
{
    Grab screen;
    screen.image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& image = screen.image;
    // The strip's top row is its background from one end to the other, its bottom row the base line.
    for (int y = 0; y + BarHeight < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = (line[x] & 0xFFFFFF) == (BarBackground & 0xFFFFFF) ? run + 1 : 0;
            // The strip lies between the side bars, a little over 900 px wide in the default window.
            if (run == 800) {
                const QPoint left(x - run + 1, y);
                if ((image.pixel(left + QPoint(600, BarHeight - 1)) & 0xFFFFFF) == (BaseLine & 0xFFFFFF)) {
                    screen.bar = left;
                    while (x < image.width() && (line[x] & 0xFFFFFF) == (BarBackground & 0xFFFFFF))
                        ++x;
                    screen.width = x - left.x();
                    return screen;
                }
            }
        }
    }
    return screen;
}

// The screen point of a recent file's name on the welcome page (0: the newest), found as the lines
// of dark text below the page's coloured header: the list's own title first, then one name per file.
QPoint recentEntry(const Grab& shot, int index)
{
    const QImage& image = shot.image;
    const int bandX = shot.bar.x() + 700;
    const auto inBand = [&image](int x, int y) {
        return (image.pixel(x, y) & 0xFFFFFF) == (WelcomeBand & 0xFFFFFF);
    };
    int top = shot.bar.y() + BarHeight;
    while (top < image.height() && !inBand(bandX, top))
        ++top;
    if (top >= image.height())
        return QPoint();
    int left = bandX;
    while (left > 0 && inBand(left - 1, top + 2))
        --left;
    // Down the band's left margin, where no header text lies.
    int bottom = top;
    while (bottom < image.height() && inBand(left + 3, bottom))
        ++bottom;
    // Text lines in the left column of the list, by rows holding dark pixels.
    QList<QPair<int, int>> lines;
    int lineStart = -1;
    for (int y = bottom + 2; y < bottom + 300 && y < image.height(); ++y) {
        bool dark = false;
        for (int x = left + 30; x < left + 200 && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 150;
        if (dark && lineStart < 0)
            lineStart = y;
        if (!dark && lineStart >= 0) {
            lines.append(qMakePair(lineStart, y));
            lineStart = -1;
        }
    }
    if (lines.size() < index + 2)
        return QPoint();
    const QPair<int, int> line = lines.at(index + 1);
    return QPoint(left + 60, (line.first + line.second) / 2);
}

} // namespace

class TestDocumentTabsScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        QVERIFY(m_home.isValid());
        QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("runtime")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(20000)) {
                m_program.kill();
                m_program.waitForFinished();
            }
        }
    }

    void twoDocumentsAsUserStartsThem()
    {
        const QString red = m_home.filePath(QStringLiteral("red.pdf"));
        const QString blue = m_home.filePath(QStringLiteral("blue.pdf"));
        QVERIFY(PdfBuild::write(red, twoPages("1 0 0")));
        QVERIFY(PdfBuild::write(blue, twoPages("0 0 1")));
        QVERIFY(ProgramHome::prepare(m_home));
        const QProcessEnvironment env = ProgramHome::environment(m_home);
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(m_home.path());
        m_program.start(kProgram, {red, blue});
        QVERIFY(m_program.waitForStarted());

        // Two document tabs, the second (last opened) one current, and the add tab.
        const int second = FirstTabWidth;
        const int add = FirstTabWidth + TabWidth;
        Grab shot;
        const auto twoTabs = [&] {
            return shot.found() && shot.unselectedTabAt(FirstTabWidth / 2) && shot.selectedAt(second + TabWidth / 2)
                   && shot.unselectedTabAt(add + AddTabWidth / 2) && shot.backgroundAt(add + AddTabWidth + 40);
        };
        const bool tabsShown = QTest::qWaitFor(
            [&] {
                shot = grabScreen();
                return m_program.state() == QProcess::NotRunning || twoTabs();
            },
            60000);
        if (!tabsShown)
            shot.image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("twotabs.png")));
        QVERIFY2(m_program.state() == QProcess::Running, "the program ended");
        QVERIFY2(tabsShown, shot.found() ? "not two tabs and the add tab" : "no tab strip on the screen");
        QVERIFY2(shot.titlePixels(0) > 20, "no title on the first tab");
        QVERIFY2(shot.titlePixels(second - 6) > 20, "no title on the second tab");

        // The current document shows its blue first page.
        const bool pageShown = QTest::qWaitFor(
            [&] {
                m_log += QString::fromUtf8(m_program.readAllStandardError());
                shot = grabScreen();
                return shot.found() && shot.blue() > 200;
            },
            20000);
        shot.image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("twotabs.png")));
        // A tab without the engine's viewer shows no page: that is a failure, and its log line says why.
        m_log += QString::fromUtf8(m_program.readAllStandardError());
        QVERIFY2(!m_log.contains(QLatin1String("No engine viewer for")), "a document got no engine viewer");
        QVERIFY2(pageShown, "no blue page below the tab strip");
        QCOMPARE(shot.red(), 0);

        RealPointer pointer;
        if (!pointer.isAvailable())
            QSKIP("needs the XTest extension (libXtst)");
        // The first tab shows its own red first page.
        pointer.click(shot.bar + QPoint(FirstTabWidth / 2, BarHeight / 2));
        QVERIFY(QTest::qWaitFor([&] { shot = grabScreen(); return shot.found() && shot.red() > 200; }, 10000));
        QCOMPARE(shot.blue(), 0);
        QVERIFY(shot.selectedAt(FirstTabWidth / 2));

        // Its close button closes the unmodified document; the blue one is left, with the add tab.
        const int shapeRight = FirstTabWidth + 6 - 1;
        pointer.click(shot.bar + QPoint(shapeRight - 14 - 8, 16));
        QVERIFY(QTest::qWaitFor([&] { shot = grabScreen(); return shot.found() && shot.blue() > 200; }, 10000));
        QCOMPARE(shot.red(), 0);
        QVERIFY(shot.selectedAt(FirstTabWidth / 2));
        QVERIFY(shot.unselectedTabAt(FirstTabWidth + AddTabWidth / 2));
        QVERIFY(shot.backgroundAt(FirstTabWidth + TabWidth / 2));

        // The add tab opens an empty tab with the welcome page.
        pointer.click(shot.bar + QPoint(FirstTabWidth + AddTabWidth / 2, BarHeight / 2));
        QVERIFY(QTest::qWaitFor([&] { shot = grabScreen(); return shot.found() && shot.welcomeBand() > 200; }, 10000));
        shot.image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("welcometab.png")));
        QCOMPARE(shot.blue(), 0);
        QVERIFY(shot.selectedAt(FirstTabWidth + TabWidth / 2));
        QVERIFY(shot.unselectedTabAt(FirstTabWidth + TabWidth + AddTabWidth / 2));

        // The recent files list the closed red document second (newest first): a click opens it into
        // the empty tab.
        const QPoint entry = recentEntry(shot, 1);
        QVERIFY2(!entry.isNull(), "no second recent file on the welcome page");
        pointer.click(entry);
        QVERIFY(QTest::qWaitFor([&] { shot = grabScreen(); return shot.found() && shot.red() > 200; }, 10000));
        QCOMPARE(shot.blue(), 0);
        QCOMPARE(shot.welcomeBand(), 0);
        QVERIFY(shot.selectedAt(FirstTabWidth + TabWidth / 2));
        QVERIFY(shot.unselectedTabAt(FirstTabWidth + TabWidth + AddTabWidth / 2));
        QVERIFY(shot.backgroundAt(FirstTabWidth + TabWidth + AddTabWidth + 40));
    }

private:
    QTemporaryDir m_home;
    QProcess m_program;
    QString m_log;
};

QTEST_MAIN(TestDocumentTabsScreen)

#include "tst_documenttabsscreen.moc"
