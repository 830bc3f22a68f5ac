// Widget base: the order and values of its change signals, the height-follows-layout mode, and the
// static helpers whose arithmetic callers rely on.

#include "widgets/wynwidget.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace {

// Every signal of a widget, as one line each, in emission order.
class SignalLog {
public:
    // The lambdas capture this, so the log must stay where it was created for as long as it is
    // connected.
    explicit SignalLog(WynWidget* w)
    {
        m_connections << QObject::connect(w, &WynWidget::showed, [this] { lines << "showed"; });
        m_connections << QObject::connect(w, &WynWidget::hided, [this] { lines << "hided"; });
        // arg() takes the bool as an integer, hence 1 and 0 in the expected lines.
        m_connections << QObject::connect(w, &WynWidget::visibilityChanged,
                         [this](bool v) { lines << QStringLiteral("visibilityChanged(%1)").arg(v); });
        m_connections << QObject::connect(w, &WynWidget::enabledChanged,
                         [this](bool v) { lines << QStringLiteral("enabledChanged(%1)").arg(v); });
        m_connections << QObject::connect(w, &WynWidget::moved, [this](const QPoint& p) {
            lines << QStringLiteral("moved(%1,%2)").arg(p.x()).arg(p.y());
        });
        m_connections << QObject::connect(w, &WynWidget::resized, [this](const QSize& s) {
            lines << QStringLiteral("resized(%1x%2)").arg(s.width()).arg(s.height());
        });
        m_connections << QObject::connect(w, &WynWidget::geometryChanged, [this](const QRect& r) {
            lines << QStringLiteral("geometryChanged(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        });
    }
    // In signalOrder the widget outlives the log, because parent is declared first and destroyed
    // last. Without the disconnect, signals sent while parent is torn down would append to a dead
    // list.
    ~SignalLog()
    {
        for (const QMetaObject::Connection& c : m_connections)
            QObject::disconnect(c);
    }
    QStringList lines;

private:
    QList<QMetaObject::Connection> m_connections;
};

} // namespace

// The signal test runs on a child of a shown window, since visibility and enabling depend on the
// parent; the static helpers are called directly on small hand-built layouts and widgets.
class TestWynWidget : public QObject {
    Q_OBJECT

private slots:
    void signalOrder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("show") << "show" << QStringList{"visibilityChanged(1)", "showed"};
        QTest::newRow("hide") << "hide" << QStringList{"visibilityChanged(0)", "hided"};
        // The start is 10,10 50x20: a move keeps the 50x20, and the specific signal comes before
        // geometryChanged.
        QTest::newRow("move") << "move" << QStringList{"moved(30,40)", "geometryChanged(30,40 50x20)"};
        QTest::newRow("resize") << "resize" << QStringList{"resized(70x25)", "geometryChanged(10,10 70x25)"};
        QTest::newRow("disable parent") << "disableParent" << QStringList{"enabledChanged(0)"};
        // The child is already disabled by its own setting, so disabling the parent changes
        // nothing for it and no signal is due.
        QTest::newRow("disable already disabled child") << "disableDisabled" << QStringList{};
    }
    void signalOrder()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        QWidget parent;
        parent.resize(200, 200);
        auto* w = new WynWidget(&parent);
        w->setGeometry(10, 10, 50, 20);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // A widget that is already visible would report nothing on show(), so it is hidden first,
        // before the log listens.
        if (action == "show")
            w->hide();
        if (action == "disableDisabled")
            w->setEnabled(false);

        const QMap<QString, std::function<void()>> actions = {
            {"show", [&] { w->show(); }},
            {"hide", [&] { w->hide(); }},
            {"move", [&] { w->move(30, 40); }},
            {"resize", [&] { w->resize(70, 25); }},
            {"disableParent", [&] { parent.setEnabled(false); }},
            {"disableDisabled", [&] { parent.setEnabled(false); }},
        };
        // Attached last, so that the signals of the setup above stay out of the comparison.
        SignalLog log(w);
        // An action name missing from the map gives an empty std::function, and calling that
        // throws std::bad_function_call.
        actions[action]();
        QCOMPARE(log.lines, expected);
    }

    void heightForWidthMode()
    {
        WynWidget w;
        auto* layout = new QVBoxLayout(&w);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("A rather long text that wraps onto several lines when narrow"));
        label->setWordWrap(true);
        layout->addWidget(label);

        w.setHeightForWidthMode(true);
        QVERIFY(w.heightForWidthMode());
        QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(w.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
        QVERIFY(w.sizePolicy().hasHeightForWidth());

        w.resize(400, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int wide = w.minimumHeight();
        w.resize(80, 100);
        // No event loop runs between resize and this check, so the new minimum must be in place
        // when resize returns. At 80 pixels the text needs more lines than at 400.
        QVERIFY2(w.minimumHeight() > wide, qPrintable(QStringLiteral("%1 vs %2").arg(w.minimumHeight()).arg(wide)));

        w.setHeightForWidthMode(false);
        QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QVERIFY(!w.sizePolicy().hasHeightForWidth());
    }

    void mapRange_data()
    {
        QTest::addColumn<QList<int>>("args");
        QTest::addColumn<int>("expected");
        // Arguments are value, input from and to, output from and to: 5 is half of 0..10, so the
        // result is half of 0..100.
        QTest::newRow("middle") << QList<int>{5, 0, 10, 0, 100} << 50;
        QTest::newRow("rounds to nearest") << QList<int>{1, 0, 3, 0, 10} << 3;
        // 2 is half of 0..4, and halfway from 100 down to 0 is 50.
        QTest::newRow("reversed output") << QList<int>{2, 0, 4, 100, 0} << 50;
        QTest::newRow("offset ranges") << QList<int>{15, 10, 20, -10, 10} << 0;
        // An input span of 3 - 3 = 0 cannot be divided by; the result is the start of the output
        // range.
        QTest::newRow("empty input range") << QList<int>{3, 3, 3, 7, 9} << 7;
    }
    void mapRange()
    {
        QFETCH(QList<int>, args);
        QFETCH(int, expected);
        QCOMPARE(WynWidget::mapRange(args[0], args[1], args[2], args[3], args[4]), expected);
    }

    void distinctColors()
    {
        QVERIFY(WynWidget::distinctColors(0).isEmpty());
        QVERIFY(WynWidget::distinctColors(-3).isEmpty());
        const QList<QColor> one = WynWidget::distinctColors(1);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].hsvHue(), 0);
        const QList<QColor> four = WynWidget::distinctColors(4);
        QCOMPARE(four.size(), 4);
        QCOMPARE(four[1].hsvHue(), 55); // 222.49 / 4, truncated
        // 3 * 222.49 / 4 = 166.87 gives 166; truncating the step first would give 3 * 55 = 165.
        QCOMPARE(four[3].hsvHue(), 166);
        for (const QColor& c : four) {
            QCOMPARE(c.hsvSaturation(), 245);
            QCOMPARE(c.value(), 245);
        }
    }

    void layoutHeights()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setSpacing(5);
        layout->setContentsMargins(1, 2, 3, 4);
        QWidget* a = new QWidget;
        QWidget* b = new QWidget;
        QWidget* hidden = new QWidget;
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(hidden);
        // host is never shown, so isVisible() is false for all three widgets; what sets this one
        // apart is the explicit hide().
        hidden->hide();
        int total = 10;
        WynWidget::addLayoutHeight(total, layout);
        // The side margins 1 and 3 do not count, and the starting 10 is kept, so several calls can
        // add to one total.
        QCOMPARE(total, 10 + 5 + 2 + 4); // one gap between the two visible widgets
        WynWidget::addLayoutHeight(total, nullptr);
        QCOMPARE(total, 21);

        a->setFixedHeight(12);
        total = 0;
        WynWidget::addWidgetHeight(total, a);
        WynWidget::addWidgetHeight(total, hidden);
        // setFixedHeight(12) leaves sizeHint() alone, so the sum is the hint and not 12; the
        // hidden widget adds nothing.
        QCOMPARE(total, a->sizeHint().height());
    }

    void clearLayout()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QPointer<QWidget> direct = new QWidget;
        QPointer<QWidget> nestedChild = new QWidget;
        auto* nested = new QVBoxLayout;
        nested->addWidget(nestedChild);
        layout->addWidget(direct);
        // Widgets in a nested layout become children of host, not of the layout, so deleting the
        // layout alone would leave nestedChild alive.
        layout->addLayout(nested);
        WynWidget::clearLayout(layout);
        QCOMPARE(layout->count(), 0);
        // QPointer turns null when its object dies. No event loop has run, so the widgets must be
        // deleted at once rather than by deleteLater().
        QVERIFY(!direct);
        QVERIFY(!nestedChild);
        WynWidget::clearLayout(nullptr);
    }

    void paletteHelpers()
    {
        QWidget w;
        WynWidget::setBackgroundColor(&w, Qt::red);
        QVERIFY(w.autoFillBackground());
        QCOMPARE(w.palette().color(w.backgroundRole()), QColor(Qt::red));
        QWidget v;
        WynWidget::setPaletteColor(&v, QPalette::WindowText, v.palette().color(QPalette::WindowText));
        QVERIFY(!v.autoFillBackground()); // unchanged colour: nothing at all
        WynWidget::setPaletteBrush(&v, QPalette::Window, QBrush(Qt::blue));
        QVERIFY(v.autoFillBackground());
        // 10 + 1 + 3 = 14 wide, 20 + 2 + 4 = 26 high.
        QCOMPARE(WynWidget::grownBy(QSize(10, 20), QMargins(1, 2, 3, 4)), QSize(14, 26));
        QCOMPARE(WynWidget::globalRect(nullptr), QRect());
    }
};

QTEST_MAIN(TestWynWidget)
#include "tst_wynwidget.moc"
