// The formatting popup over marked text, without a document: where it shows for a pointer position
// (below and right of it, above it near the screen's lower edge, kept on the screen) and what hides
// it again (the mouse farther than the keep margin, a scroll, the marking cleared), and that it stays
// hidden while all three markups are disabled.

#include "ui/mainwindow/formattingpopup.h"

#include "dialogsapplication.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestFormattingPopup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void placement_data();
    void placement();
    void hiding_data();
    void hiding();
    void disabledMarkupsKeepItHidden();

private:
    std::unique_ptr<QWidget> m_parent;
    FormattingPopup* m_popup = nullptr;
};

void TestFormattingPopup::init()
{
    m_parent = std::make_unique<QWidget>();
    m_popup = new FormattingPopup(m_parent.get());
}

void TestFormattingPopup::cleanup()
{
    m_parent.reset();
    m_popup = nullptr;
}

void TestFormattingPopup::placement_data()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("below");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("edge"); // top when below, else bottom

    const QPoint middle = screen.center();
    QTest::newRow("middle of the screen") << middle << true << middle.x() - 20 << middle.y() + 21;
    const QPoint low(middle.x(), screen.bottom() - 25);
    QTest::newRow("near the lower edge") << low << false << low.x() - 20 << low.y() + 19;
    const QPoint leftEdge(screen.left() + 5, middle.y());
    QTest::newRow("at the left edge") << leftEdge << true << screen.left() << leftEdge.y() + 21;
}

void TestFormattingPopup::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, below);
    QFETCH(int, left);
    QFETCH(int, edge);

    m_popup->onTextMarkingChanged(true, pointer);
    QVERIFY(m_popup->isVisible());
    const QRect shown = m_popup->geometry();
    QCOMPARE(shown.left(), left);
    QCOMPARE(below ? shown.top() : shown.bottom(), edge);
    QVERIFY(!shown.intersects(FormattingPopup::anchorRect(pointer)));

    // A new report while shown moves it to the new anchor.
    const QPoint next = pointer + QPoint(40, 0);
    m_popup->onTextMarkingChanged(true, next);
    const int screenLeft = QGuiApplication::primaryScreen()->availableGeometry().left();
    QTRY_COMPARE(m_popup->geometry().left(), qMax(screenLeft, next.x() - 20));
}

void TestFormattingPopup::hiding_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QPoint>("offset"); // from the popup's bottom right corner, for "mouse"
    QTest::addColumn<bool>("hidden");

    QTest::newRow("mouse on the popup") << "mouse" << QPoint(-5, -5) << false;
    QTest::newRow("mouse 50 px right") << "mouse" << QPoint(50, -5) << false;
    QTest::newRow("mouse 50 px below") << "mouse" << QPoint(-5, 50) << false;
    QTest::newRow("mouse 51 px right") << "mouse" << QPoint(51, -5) << true;
    QTest::newRow("mouse 51 px below") << "mouse" << QPoint(-5, 51) << true;
    QTest::newRow("canvas scrolled") << "scroll" << QPoint() << true;
    QTest::newRow("marking cleared") << "cleared" << QPoint() << true;
}

void TestFormattingPopup::hiding()
{
    QFETCH(QString, trigger);
    QFETCH(QPoint, offset);
    QFETCH(bool, hidden);

    m_popup->onTextMarkingChanged(true, QGuiApplication::primaryScreen()->availableGeometry().center());
    QVERIFY(m_popup->isVisible());
    QCOMPARE(m_popup->keepMargin(), 50);
    if (trigger == QLatin1String("mouse")) {
        // The bottom right pixel of the popup, in screen pixels (the test screen has no scaling).
        const QPoint corner = m_popup->mapToGlobal(QPoint(m_popup->width() - 1, m_popup->height() - 1));
        m_popup->onMouseMoved(corner + offset);
    } else if (trigger == QLatin1String("scroll")) {
        m_popup->onCanvasScrolled();
    } else {
        m_popup->onTextMarkingChanged(false, QPoint());
    }
    if (hidden) {
        QTRY_VERIFY(!m_popup->isVisible());
    } else {
        QTest::qWait(400);
        QVERIFY(m_popup->isVisible());
    }
}

void TestFormattingPopup::disabledMarkupsKeepItHidden()
{
    for (WynButton* button : {m_popup->highlightButton(), m_popup->underlineButton(), m_popup->strikeoutButton()})
        button->setEnabled(false);
    m_popup->onTextMarkingChanged(true, QPoint(100, 100));
    QVERIFY(!m_popup->isVisible());
    // One markup is enough.
    m_popup->underlineButton()->setEnabled(true);
    m_popup->onTextMarkingChanged(true, QPoint(100, 100));
    QVERIFY(m_popup->isVisible());
}

DIALOGS_TEST_MAIN(TestFormattingPopup)
#include "tst_formattingpopup.moc"
