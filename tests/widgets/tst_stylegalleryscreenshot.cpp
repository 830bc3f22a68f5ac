// Every button type of the program's theme in one window on a real X server: each one paints
// something, and decisive pixels (fills, borders, checked and hovered looks) carry the colours of
// its type. Run under xvfb-run; without an X display it skips.

#include "looktest.h"
#include "shared/style.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A pixel still in this colour counts as unpainted, both in the whole-button check and in the rows
// that expect a flat button.
const QColor Background(0xD0, 0xE0, 0xF0);

// The 36 types fill a grid of six rows by six. A type may stand here once: the buttons are kept in
// a map by type, so a second entry would push the first button out of the checks.
const int Types[] = {0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,
                     15,   16,   1000, 1001, 1005, 1006, 1007, 1008, 1009, 1010, 1012, 1013, 1014, 1017,
                     1019, 1020, 1021, 1022, 1027, 1028, 1029};
// These must also stand in Types, because the map gives a null button for a type that was not
// created.
const int CheckedTypes[] = {1001, 1005, 1008};

using LookTest::differsFrom;

} // namespace

// All tests share the window built in initTestCase. Qt Test runs the slots in declaration order,
// so the flat look of type 16 is read before the hover test moves the pointer onto it.
class TestStyleGalleryScreenshot : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Style> m_style;
    std::unique_ptr<QWidget> m_window;
    // Does not own the buttons: they are children of m_window and die with it.
    QMap<int, WynButton*> m_buttons;

    QImage shot() const
    {
        // Takes what the X server shows rather than rendering the widgets again. RGB32 makes the
        // pixels opaque, so they compare directly with Background.rgb().
        return m_window->screen()->grabWindow(m_window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A point of a button, in window coordinates; negative coordinates count from the far edge.
    QPoint at(int type, int x, int y) const
    {
        const QRect g = m_buttons.value(type)->geometry();
        // A negative x counts from the right edge: -3 on a button 80 wide gives 77. Any negative y
        // means the middle row: -1 on a button 30 high gives 15.
        return g.topLeft() + QPoint(x < 0 ? g.width() + x : x, y < 0 ? g.height() / 2 : y);
    }

private slots:
    void initTestCase()
    {
        // A skip here also keeps the later tests from running, so they need no null checks for the
        // window or the buttons.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        m_style.reset(new Style(QStyleFactory::create(QStringLiteral("Fusion"))));
        m_window.reset(new QWidget);
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, Background);
        m_window->setPalette(palette);
        m_window->setAutoFillBackground(true);
        auto* grid = new QGridLayout(m_window.get());
        grid->setSpacing(6);
        int i = 0;
        for (int type : Types) {
            WynButton* button = m_style->createButton(type, QStringLiteral(":/svg/bookmark-11.svg"), m_window.get());
            button->setText(QStringLiteral("Ab"));
            // Index 7 lands in row 1, column 1. The alignment keeps a button at its own size
            // instead of stretching it over the cell, so its geometry covers what it paints and no
            // empty cell space.
            grid->addWidget(button, i / 6, i % 6, Qt::AlignLeft | Qt::AlignTop);
            m_buttons.insert(type, button);
            ++i;
        }
        for (int type : CheckedTypes)
            m_buttons.value(type)->setChecked(true);
        m_window->setGeometry(50, 50, 900, 500);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Exposed is not yet painted: the grab is taken once every button shows on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_buttons.cbegin(), m_buttons.cend(), [this, image = shot()](WynButton* b) {
            // The macro evaluates the whole expression again on each try, and with it the capture,
            // so one new grab per try serves all the buttons.
            return differsFrom(image, b->geometry(), Background.rgb());
        }), 15000);
        // Saved before the pixel checks, so the picture is there to look at when one of them
        // fails.
        shot().save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("stylegallery.png")));
    }

    void everyTypePaints()
    {
        const QImage image = shot();
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
            QVERIFY2(it.value()->width() > 0 && it.value()->height() > 0, qPrintable(QString::number(it.key())));
            QVERIFY2(differsFrom(image, it.value()->geometry(), Background.rgb()),
                     qPrintable(QStringLiteral("type %1 paints nothing").arg(it.key())));
        }
    }

    void decisivePixels_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y"); // -1: the middle row
        QTest::addColumn<QColor>("colour");
        QTest::newRow("1 grey fill") << 1 << 2 << 2 << QColor(0x65, 0x65, 0x65);
        QTest::newRow("2 accent fill") << 2 << 2 << 2 << QColor(0xE2, 0x29, 0x4B);
        QTest::newRow("3 green fill") << 3 << 2 << 2 << QColor(0x8D, 0xC7, 0x56);
        QTest::newRow("4 red fill") << 4 << 2 << 2 << QColor(0xC7, 0x50, 0x50);
        QTest::newRow("8 tool button is flat until hovered") << 8 << -3 << 0 << Background;
        QTest::newRow("11 edit-field border") << 11 << 0 << -1 << QColor(0xE2, 0xE2, 0xE2);
        QTest::newRow("11 edit-field inside") << 11 << 2 << 2 << QColor(Qt::white);
        QTest::newRow("16 close is flat") << 16 << 2 << 2 << Background;
        // The three checked rows rely on the setChecked calls in initTestCase. They read one pixel
        // in from the left edge at mid height.
        QTest::newRow("1001 checked") << 1001 << 1 << -1 << QColor(0x65, 0x65, 0x65);
        QTest::newRow("1005 checked") << 1005 << 1 << -1 << QColor(0x65, 0x65, 0x65);
        QTest::newRow("1008 checked") << 1008 << 1 << -1 << QColor(0xF4, 0xF4, 0xF4);
        QTest::newRow("1010 flat") << 1010 << 1 << -1 << Background;
        QTest::newRow("1014 red") << 1014 << 2 << 2 << QColor(0xFB, 0x45, 0x67);
        QTest::newRow("1027 tab") << 1027 << 2 << 2 << Background;
        QTest::newRow("1028 current tab") << 1028 << 2 << 2 << QColor(0xE2, 0x29, 0x4B);
        QTest::newRow("1029 current tab") << 1029 << 2 << 2 << QColor(0xE2, 0x29, 0x4B);
    }

    void decisivePixels()
    {
        QFETCH(int, type);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QColor, colour);
        QCOMPARE(QColor(shot().pixel(at(type, x, y))), colour);
    }

    void hoveredCloseTurnsRed()
    {
        WynButton* close = m_buttons.value(16);
        QTest::mouseMove(close, close->rect().center());
        // Polled, since the repaint follows the mouse move through the event loop. It is the same
        // pixel that the flat row for type 16 expects in the background colour.
        QTRY_COMPARE(QColor(shot().pixel(at(16, 2, 2))), QColor(0xE8, 0x11, 0x23));
        // Takes the pointer off the button, so the hovered look does not outlast this test.
        QTest::mouseMove(m_window.get(), QPoint(1, 1));
    }

    void cleanupTestCase()
    {
        // The window goes first and takes its buttons along, so the style that created them
        // outlives them. The pointers in m_buttons are dead from here on.
        m_window.reset();
        m_style.reset();
    }
};

QTEST_MAIN(TestStyleGalleryScreenshot)
#include "tst_stylegalleryscreenshot.moc"
