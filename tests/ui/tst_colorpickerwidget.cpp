// Colour picker: every user choice (palette, recent, colour dialog, no colour) with the brushes it
// reports and the swatches it leaves checked, the brush set from outside, hiding the no-colour
// button, and the swatches' look.

#include "editortest.h"

#include "shared/defaultsprovider.h"
#include "shared/style.h"
#include "ui/widgets/colorpickerwidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using EditorTest::settle;

namespace {

// Red has to be a colour of DefaultsProvider::colors(), since the tests click its palette swatch.
// Custom and Recent must stay out of that palette: their rows expect no checked palette swatch, as
// with #123456 coming from the dialog.
const QColor Red(255, 0, 0);
const QColor Custom(0x12, 0x34, 0x56);
const QColor Recent(0x65, 0x43, 0x21);

// A picker whose colour dialog answers with a set colour.
class Picker : public ColorPickerWidget {
public:
    using ColorPickerWidget::ColorPickerWidget;
    // The default is an invalid colour, which the tests use as the answer of a cancelled dialog.
    // Set it before the custom button is clicked, because chooseColor() hands it back during that
    // click.
    QColor answer;
    int dialogs = 0;
    QColor initial;

protected:
    // Answers at once instead of opening a modal dialog, which would hold the test in its own
    // event loop. The count and the start colour are kept so that a test can tell that the dialog
    // was asked for, and with what.
    QColor chooseColor(const QColor& start) override
    {
        ++dialogs;
        initial = start;
        return answer;
    }
};

// Turns a brush into text for comparing in lists. name() leaves out alpha, so a transparent brush
// reads "#000000" and not "none"; only the NoBrush style gives "none".
QString brushText(const QBrush& brush)
{
    if (brush.style() == Qt::NoBrush)
        return QStringLiteral("none");
    return brush.color().name();
}

// The colours of a row's checked swatches.
QStringList checkedIn(const ColorPickerRow* row)
{
    QStringList names;
    for (const ColorButton* button : row->buttons()) {
        // An invalid colour is spelt out because its name() would also be "#000000" and pass for
        // black. The names come in the order of the row's buttons.
        if (button->isChecked())
            names << (button->color().isValid() ? button->color().name() : QStringLiteral("invalid"));
    }
    return names;
}

// Finds the first swatch of exactly this colour. The result can be null, while EditorTest::click
// needs a real widget, so act() asks only for colours that the rig knows to be in the row.
ColorButton* swatch(const ColorPickerRow* row, const QColor& color)
{
    for (ColorButton* button : row->buttons()) {
        if (button->color() == color)
            return button;
    }
    return nullptr;
}

// A shown picker with its own defaults, driven by words from the test tables: start() sets the
// brush without a report, act() performs one user action with real clicks, and the two lists
// collect what the picker reported. Each test makes a new one, so recent colours and reports do
// not carry over from one data row to the next.
class Rig {
public:
    Rig()
    {
        // Added before the picker is made, so that its recent row has a swatch to click from the
        // beginning.
        defaults.addRecentColor(Recent);
        picker = new Picker(DefaultsProvider::colors(), true, &defaults, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(picker);
        window.show();
        // Both signals are recorded apart: brushClicked for a user's choice, brushChanged for a
        // new brush. The connections are made before start() runs, so a silent setter that did
        // report would add an entry and fail the comparisons.
        QObject::connect(picker, &ColorPickerWidget::brushClicked, [this](const QBrush& b) { clicked << brushText(b); });
        QObject::connect(picker, &ColorPickerWidget::brushChanged, [this](const QBrush& b) { changed << brushText(b); });
    }

    // The brush goes in through the silent setter, leaving both lists empty for the action under
    // test. A word that matches no branch leaves the picker as it was built.
    void start(const QString& brush)
    {
        if (brush == "red")
            picker->setBrushSilently(QBrush(Red));
        else if (brush == "recent")
            picker->setBrushSilently(QBrush(Recent));
        else if (brush == "none")
            picker->setBrushSilently(QBrush(Qt::NoBrush));
        else if (brush == "black")
            picker->setBrushSilently(QBrush(Qt::black));
    }

    // The words are those of the "action" column. Clicks go through EditorTest::click, which moves
    // the cursor and runs the event loop, so the reports have arrived by the time this returns.
    void act(const QString& action)
    {
        if (action == "palette red") {
            EditorTest::click(swatch(picker->paletteRow(), Red));
        } else if (action == "recent") {
            EditorTest::click(swatch(picker->recentRow(), Recent));
        } else if (action == "no colour") {
            EditorTest::click(picker->noColorButton());
        } else if (action.startsWith("dialog ")) {
            // Seven is the length of "dialog ", so "dialog red" leaves "red". Any word other than
            // "cancel" or "red" answers with Custom.
            const QString answer = action.mid(7);
            picker->answer = answer == "cancel" ? QColor() : answer == "red" ? Red : Custom;
            EditorTest::click(picker->customButton());
        } else {
            // QFAIL records the failure but returns only from act(); the calling test goes on to
            // its own comparisons.
            QFAIL(qPrintable("unknown action " + action));
        }
        settle();
    }

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // deletes its child picker while the defaults that the picker was given still exist.
    DefaultsProvider defaults;
    QWidget window;
    Picker* picker = nullptr;
    QStringList clicked;
    QStringList changed;
};

} // namespace

// The choice, outside-brush and no-colour tests work on a Rig and compare its reports and checked
// swatches. The swatch and row tests build a ColorButton or ColorPickerRow alone, with no window,
// and the last one builds a picker without its optional parts.
class TestColorPickerWidget : public QObject {
    Q_OBJECT

private slots:
    // The application takes ownership of the style. It is set once, before any widget of these
    // tests exists.
    void initTestCase() { QApplication::setStyle(new Style); }

    // Each row gives a start word for Rig::start(), an action for Rig::act() and the full state
    // expected afterwards. An empty list means that nothing was reported or that no swatch of the
    // row is checked.
    void userChoice_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("palette"); // checked swatches after the choice
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<bool>("noColor");
        QTest::addColumn<QString>("lastColor");

        const QString red = Red.name(), custom = Custom.name(), recent = Recent.name();
        QTest::newRow("palette swatch") << "none" << "palette red" << QStringList{red} << QStringList{red}
                                        << QStringList{red} << QStringList() << false << red;
        // The click on an already checked swatch must neither report nor uncheck it: from red,
        // both lists stay empty and red stays the one checked swatch.
        QTest::newRow("checked palette swatch does nothing")
            << "red" << "palette red" << QStringList() << QStringList() << QStringList{red} << QStringList() << false
            << red;
        QTest::newRow("recent swatch sets the last colour")
            << "red" << "recent" << QStringList{recent} << QStringList{recent} << QStringList() << QStringList{recent}
            << false << recent;
        // The last colour survives this choice: from red the brush becomes "none" while
        // lastColor() is still red, which is what setAllowNoColor(false) can fall back to.
        QTest::newRow("no colour") << "red" << "no colour" << QStringList{"none"} << QStringList{"none"}
                                   << QStringList() << QStringList() << true << red;
        QTest::newRow("dialog colour joins the recent row, checked")
            << "red" << "dialog custom" << QStringList{custom} << QStringList{custom} << QStringList()
            << QStringList{custom} << false << custom;
        QTest::newRow("cancelled dialog changes nothing")
            << "red" << "dialog cancel" << QStringList() << QStringList() << QStringList{red} << QStringList() << false
            << red;
        // The check stays on the palette swatch here. Although the dialog ran, no recent swatch is
        // checked, unlike in the row with a new colour.
        QTest::newRow("dialog giving the current colour reports nothing")
            << "red" << "dialog red" << QStringList() << QStringList() << QStringList{red} << QStringList() << false
            << red;
    }

    void userChoice()
    {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(QStringList, clicked);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, palette);
        QFETCH(QStringList, recent);
        QFETCH(bool, noColor);
        QFETCH(QString, lastColor);

        Rig rig;
        rig.start(start);
        rig.act(action);
        QCOMPARE(rig.clicked, clicked);
        QCOMPARE(rig.changed, changed);
        QCOMPARE(checkedIn(rig.picker->paletteRow()), palette);
        QCOMPARE(checkedIn(rig.picker->recentRow()), recent);
        QCOMPARE(rig.picker->noColorButton()->isChecked(), noColor);
        // An invalid last colour is compared as an empty string, because its name() would read as
        // black.
        QCOMPARE(rig.picker->lastColor().isValid() ? rig.picker->lastColor().name() : QString(), lastColor);
    }

    void dialogUpdatesRecentColours()
    {
        Rig rig;
        rig.start("none");
        rig.act("dialog custom");
        QCOMPARE(rig.picker->dialogs, 1);
        // An empty brush opens the dialog at black.
        QCOMPARE(rig.picker->initial, QColor(Qt::black));
        // value(0) gives an invalid colour for an empty list, so a missing entry fails the
        // comparison instead of stopping on an index assertion.
        QCOMPARE(rig.defaults.recentColors().value(0), Custom);
        QCOMPARE(rig.picker->recentRow()->colors(), rig.defaults.recentColors());

        // The current colour again: the list is still kept in order, the brush not reported.
        rig.clicked.clear();
        rig.act("dialog custom");
        // The second dialog starts from the brush that the first one set, so the start colour
        // moves from black to #123456.
        QCOMPARE(rig.picker->initial, Custom);
        QCOMPARE(rig.clicked, QStringList());
        QCOMPARE(rig.defaults.recentColors().value(0), Custom);
    }

    // Covers a recent list that changes behind the picker's back. The check mark and the brush
    // then disagree, and a click on the swatch has to bring them together again: it reports a
    // click, reports no change and checks the swatch.
    void recentRowRebuiltUnchecked()
    {
        Rig rig;
        rig.start("recent");
        QCOMPARE(checkedIn(rig.picker->recentRow()), QStringList{Recent.name()});
        // Another picker's dialog adds a colour: this row is rebuilt without check marks.
        rig.defaults.addRecentColor(Custom);
        QCOMPARE(checkedIn(rig.picker->recentRow()), QStringList());
        // Clicking the swatch of the current colour then reports it although the brush stays.
        rig.act("recent");
        QCOMPARE(rig.clicked, QStringList{Recent.name()});
        QCOMPARE(rig.changed, QStringList());
        QCOMPARE(checkedIn(rig.picker->recentRow()), QStringList{Recent.name()});
    }

    void setBrushFromOutside_data()
    {
        QTest::addColumn<QBrush>("brush");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("palette");
        QTest::addColumn<bool>("noColor");

        QTest::newRow("palette colour") << QBrush(Red) << QStringList{Red.name()} << QStringList{Red.name()} << false;
        // "#000000" is how brushText() writes the transparent colour, alpha being dropped. The
        // picker does report this brush as a change, yet checks the no-colour button as it does
        // for an empty brush.
        QTest::newRow("transparent colour checks no colour")
            << QBrush(QColor(Qt::transparent)) << QStringList{"#000000"} << QStringList() << true;
        QTest::newRow("empty brush checks no colour") << QBrush(Qt::NoBrush) << QStringList{"none"} << QStringList()
                                                      << true;
        QTest::newRow("colour in no row") << QBrush(Custom) << QStringList{Custom.name()} << QStringList() << false;
    }

    void setBrushFromOutside()
    {
        QFETCH(QBrush, brush);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, palette);
        QFETCH(bool, noColor);

        Rig rig;
        rig.start("black");
        rig.changed.clear();
        // setBrush() reports a change but no click, which is what separates it from a user's
        // choice. The start is black, a brush that no data row uses, so each row's first call is a
        // real change.
        rig.picker->setBrush(brush);
        QCOMPARE(rig.changed, changed);
        QCOMPARE(checkedIn(rig.picker->paletteRow()), palette);
        QCOMPARE(rig.picker->noColorButton()->isChecked(), noColor);
        QCOMPARE(rig.clicked, QStringList());
        // The same brush again: nothing.
        rig.picker->setBrush(brush);
        // The list still holds just the entry of the first call, so an equal brush adds no second
        // report.
        QCOMPARE(rig.changed, changed);
    }

    void disallowNoColour_data()
    {
        QTest::addColumn<QString>("last"); // the colour seen before no colour, empty for none
        QTest::addColumn<QBrush>("brush");

        QTest::newRow("falls back to the last colour") << Red.name() << QBrush(Red, Qt::SolidPattern);
        // With nothing to fall back to, the brush still turns solid but its colour is invalid. It
        // therefore differs from the NoBrush set before and from solid black.
        QTest::newRow("no last colour: a solid brush of no colour") << QString() << QBrush(QColor(), Qt::SolidPattern);
    }

    void disallowNoColour()
    {
        QFETCH(QString, last);
        QFETCH(QBrush, brush);

        Rig rig;
        // A transparent colour is no last colour.
        rig.picker->setBrushSilently(QBrush(last.isEmpty() ? QColor(Qt::transparent) : QColor(last)));
        // The order matters: the colour is set first so that it can become the last colour, then
        // no colour. For the red row the picker remembers red, shows no colour, and must return to
        // red once no colour is disallowed.
        rig.picker->setBrushSilently(QBrush(Qt::NoBrush));
        QVERIFY(rig.picker->noColorButton()->isChecked());
        rig.changed.clear();
        // Taken while the no-colour button still shows. The settle() after hiding it lets the
        // layout run, so a row that moved into the free space would be noticed.
        const int x = rig.picker->recentRow()->x();
        rig.picker->setAllowNoColor(false);
        settle();
        QVERIFY(rig.picker->noColorButton()->isHidden());
        QCOMPARE(rig.picker->brush(), brush);
        // The fallback is silent: the brush differs now, but neither signal is sent.
        QCOMPARE(rig.changed, QStringList());
        QCOMPARE(rig.clicked, QStringList());
        // The recent row keeps its place.
        QCOMPARE(rig.picker->recentRow()->x(), x);
    }

    // Points and colours are parallel lists: the colour at index i is expected at the point of
    // index i, in a swatch of 22 by 22 pixels whose middle is (11, 11).
    void swatchLook_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QList<QColor>>("colors");

        const QColor grey(0xDB, 0xDB, 0xDB);
        QTest::newRow("colour") << Red << true << "#ff0000" << QList<QPoint>{{11, 11}} << QList<QColor>{Red};
        // Squares of 5 px from (1, 1), grey first; a grey frame.
        QTest::newRow("transparent: checkerboard")
            << QColor(Qt::transparent) << true << "No color" << QList<QPoint>{{3, 3}, {8, 3}, {8, 8}, {0, 11}}
            << QList<QColor>{grey, Qt::white, grey, grey};
        QTest::newRow("invalid: disabled, with a cross") << QColor() << false << "" << QList<QPoint>{{11, 11}, {0, 5}}
                                                         << QList<QColor>{grey, grey};
    }

    void swatchLook()
    {
        QFETCH(QColor, color);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        QFETCH(QList<QPoint>, points);
        QFETCH(QList<QColor>, colors);

        ColorButton button(color, QSize(22, 22));
        QCOMPARE(button.isEnabled(), enabled);
        QCOMPARE(button.toolTip(), tooltip);
        QImage image(22, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // DrawWindowBackground is left out of the flags, so the white fill remains wherever the
        // button paints nothing.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int i = 0; i < points.size(); ++i) {
            const QColor got = image.pixelColor(points.at(i));
            // Each channel may be off by up to 11, which allows for smoothed edges. Grey and white
            // stay apart all the same: 0xDB is 219, 36 below 255.
            QVERIFY2(qAbs(got.red() - colors.at(i).red()) < 12 && qAbs(got.green() - colors.at(i).green()) < 12
                         && qAbs(got.blue() - colors.at(i).blue()) < 12,
                     qPrintable(QStringLiteral("at %1,%2: %3").arg(points.at(i).x()).arg(points.at(i).y()).arg(got.name())));
        }
    }

    void rowGeometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");

        QTest::newRow("empty row has no width") << 0 << 0;
        QTest::newRow("one swatch") << 1 << 22;
        // A row of n swatches is 22n wide plus n - 1 gaps, here 154 + 6 = 160. The formula would
        // give -1 for no swatches, hence the empty row above.
        QTest::newRow("seven swatches with 1 px gaps") << 7 << 7 * 22 + 6;
    }

    void rowGeometry()
    {
        QFETCH(int, count);
        QFETCH(int, width);

        // mid() returns fewer colours when the list is shorter, so the default palette needs at
        // least seven for the last data row.
        ColorPickerRow row(DefaultsProvider::colors().mid(0, count));
        QCOMPARE(row.sizeHint().width(), width);
    }

    void rowCurrentColour()
    {
        // An invalid entry takes no part in the current colour.
        ColorPickerRow row({Red, QColor(), Custom});
        QVERIFY(row.setCurrentColor(Custom));
        QCOMPARE(row.currentColor(), Custom);
        // Asking for an invalid colour returns false even though the row has an invalid entry. It
        // also clears the current colour and the check mark left by Custom.
        QVERIFY(!row.setCurrentColor(QColor()));
        QCOMPARE(row.currentColor(), QColor());
        QCOMPARE(checkedIn(&row), QStringList());
        // A rebuild keeps the current colour but no check mark.
        QVERIFY(row.setCurrentColor(Red));
        row.setColors({Custom, Red});
        QCOMPARE(row.currentColor(), Red);
        QCOMPARE(checkedIn(&row), QStringList());
    }

    void withoutRecentSection()
    {
        DefaultsProvider defaults;
        ColorPickerWidget picker(DefaultsProvider::fillColors(), false, &defaults);
        QVERIFY(!picker.recentRow());
        QVERIFY(!picker.customButton());
        QVERIFY(!picker.noColorButton());
        // Must work without a no-colour button to hide. The brush set afterwards shows that the
        // picker still reports and checks as usual.
        picker.setAllowNoColor(false);
        QSignalSpy changed(&picker, &ColorPickerWidget::brushChanged);
        picker.setBrush(QBrush(Qt::white));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(checkedIn(picker.paletteRow()), QStringList{"#ffffff"});
    }
};

QTEST_MAIN(TestColorPickerWidget)
#include "tst_colorpickerwidget.moc"
