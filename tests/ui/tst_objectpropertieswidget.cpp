// The object properties page over a real document and its tool modes: the title, hint and rows each
// tool and selection shows; that reading writes nothing and a user change writes exactly one request
// with only what changed; the enabled state by the document's rights; the description focus; and,
// under xvfb-run, the page as painted for a selected square annotation.

#include "core/currentdefaults.h"
#include "core/toolmodes/annotstoolmode.h"
#include "shared/defaultsprovider.h"
#include "shared/style.h"
#include "ui/mainwindow/sidebarpages/objectpropertieswidget_p.h"
#include "ui/widgets/arrangementtoolbar.h"
#include "ui/widgets/colorpickerwidget.h"
#include "ui/widgets/descriptionedit.h"
#include "ui/widgets/fontfamiliescombobox.h"
#include "ui/widgets/numbereditor.h"
#include "ui/widgets/objectpreviewwidget.h"
#include "ui/widgets/propertyrow.h"

#include "logcapture.h"
#include "testprompts.h"
#include "tst_toolmodes_fixture.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>
#include <QtTest>

using namespace ToolModesTest;
using T = Enums::ToolType;

namespace {

// An annotation tool mode that records what the page writes, and writes it on.
class Recorder final : public AnnotsToolMode {
public:
    using AnnotsToolMode::AnnotsToolMode;
    // The write is recorded before it is passed on, so it is in the list even if the base class
    // makes the page refresh at once. Passing it on keeps the stored values real: the next read
    // returns what the user set.
    void setProperty(Enums::ObjectPropertyType type, const QVariant& value) override
    {
        writes.append({int(type), value});
        AnnotsToolMode::setProperty(type, value);
    }
    // The requests in order of arrival, each with its type as an int so that it compares directly
    // with the test table. useRecorder empties the list once the page shows its first values.
    QList<QPair<int, QVariant>> writes;
};

// The fields a character format request sets.
QString setFields(const CharFormatStruct_v2& f)
{
    // The names come out in a fixed order, parted by spaces: a request with a family and the bold
    // flag gives "family bold". A test that expects "size" therefore also proves that no other
    // listed field was set.
    QStringList out;
    // The family is judged by its text, the other fields by their flags. A flag tells "set to
    // false" from "not set", which the value of bold alone could not.
    if (!f.family.isEmpty())
        out << "family";
    if (f.hasBold)
        out << "bold";
    if (f.hasItalic)
        out << "italic";
    if (f.hasUnderline)
        out << "underline";
    if (f.hasPointSize)
        out << "size";
    if (f.hasColor)
        out << "color";
    if (f.hasAlignment)
        out << "alignment";
    return out.join(' ');
}

// Picks the first colour that differs from the current one, so that a simulated click is a real
// change. Without such a colour the result is an invalid QColor.
QColor otherThan(const QList<QColor>& colors, const QColor& current)
{
    for (const QColor& c : colors)
        if (c != current)
            return c;
    return {};
}

} // namespace

// Drives one panel over one open document, and both live through the whole run. Tests therefore
// hand state on to each other: the current tool, the selection in the engine, the document's
// rights and the tool defaults. A test that changes the selection or the rights puts them back,
// and useTool or useRecorder sets the starting point of the next one. QObject must stay the first
// base class, because moc requires it.
class TestObjectPropertiesWidget : public QObject, Fixture {
    Q_OBJECT

    ObjectPropertiesWidget* m_panel = nullptr;
    // Becomes the current tool only through useRecorder. useTool and cleanupTestCase end its mode
    // and put the Null tool in its place.
    Recorder* m_recorder = nullptr;

    // Reaches the panel's private part, so that tests can operate the editors and read the labels
    // directly.
    ObjectPropertiesWidget::Private* d() const { return ObjectPropertiesWidget::Private::get(m_panel); }
    // isVisibleTo asks whether the widget would show if the panel did. isVisible would be false
    // throughout the tests that never show the panel.
    bool shown(QWidget* w) const { return w->isVisibleTo(m_panel); }

    // The rows on screen, in table order, and the rows among them that show their label.
    QString rowsShown(bool labels) const
    {
        QStringList out;
        // The preview has no label, so it appears only in the list of rows.
        if (!labels && shown(d()->preview))
            out << "preview";
        const QList<QPair<const char*, PropertyRow*>> rows = {
            {"text", d()->textRow},          {"stroke", d()->strokeRow},
            {"fill", d()->fillRow},          {"opacity", d()->opacityRow},
            {"arrangement", d()->arrangementRow}, {"description", d()->descriptionRow},
            {"eraser", d()->eraserRow}};
        for (const auto& row : rows) {
            // The editor decides whether a row counts as shown. For a line tool the result is
            // "preview stroke opacity" without labels asked for, and an empty string with them,
            // because the editors are there but the labels are hidden.
            if (!shown(row.second->editor()))
                continue;
            if (!labels || shown(row.second->label()))
                out << row.first;
        }
        return out.join(' ');
    }

    // Puts the tool of a row in place, with the named objects selected in the engine.
    void useTool(T type, const QStringList& selected)
    {
        // Selecting page objects goes through the fixture's own way into content mode. With
        // nothing to select, the content select tool is set by its type like the other tools.
        if (!selected.isEmpty() && type == T::ContentSelectTool) {
            useContent();
        } else {
            // The recorder is put in place by hand with setCurrentTool, so it is also taken out by
            // hand: its mode is ended and the Null tool made current before the new type is set.
            if (tool() == m_picker || tool() == m_recorder) {
                tool()->onEndToolMode();
                tools()->setCurrentTool(tools()->getTool(T::Null));
            }
            tools()->setCurrentToolType(type);
        }
        settle();
        // The selection is made only after the tool has changed. The engine is changed behind the
        // tool's back, so updateSelection has to tell the tool to read it again.
        selectInEngine(selected);
        tool()->updateSelection();
        settle();
    }
    void useRecorder(T type)
    {
        // If the recorder is already current, it stays and only begins another type.
        if (tool() != m_recorder) {
            tool()->onEndToolMode();
            tools()->setCurrentTool(m_recorder);
        }
        m_recorder->begin(type);
        settle();
        m_panel->updateContent();
        // Cleared last, after the first refresh, so that a test counts only the writes that follow
        // its own setup.
        m_recorder->writes.clear();
    }

    // The panel's title, hint and rows for the current tool and selection.
    void checkRows(int tool, const QStringList& selected, const QString& title, const QString& hint, QString rows, QString labels)
    {
        QCOMPARE(int(tools()->currentToolType()), tool);
        // The parameter hides the method of the same name, hence this->tool() here and below.
        const QVector<int> offered = this->tool()->availablePropertyTypes();
        for (QString* list : {&rows, &labels}) {
            // Rows in brackets depend on what the tool offers. If opacity is not offered, "preview
            // text [opacity]" becomes "preview text " and simplified() removes the blank left
            // over. Both lists are passed by value, so the test table stays as it is.
            list->replace("[description]", offered.contains(Enums::AnnotDescription) ? "description" : "");
            list->replace("[opacity]", offered.contains(Enums::Opacity) ? "opacity" : "");
            *list = list->simplified();
        }
        QCOMPARE(this->tool()->selectedObjectsCount(), selected.size());
        // The spy starts after the change of tool, so it counts only the signal of the refresh on
        // the next line. One refresh is expected to send the title exactly once, also when the
        // title stays the same; zeroStrokeWidthRefreshes counts refreshes by this.
        QSignalSpy titles(m_panel, &AbstractSideWidget::titleChanged);
        m_panel->updateContent();

        QCOMPARE(m_panel->title(), title);
        QCOMPARE(titles.count(), 1);
        QCOMPARE(titles.first().first().toString(), title);
        // Hint and rows exclude each other: the container with the rows is shown exactly when
        // there is no hint. For the stamps tool the container is shown too, but empty.
        QCOMPARE(shown(d()->hintLabel), !hint.isEmpty());
        QCOMPARE(shown(d()->container), hint.isEmpty());
        if (!hint.isEmpty())
            QCOMPARE(d()->hintLabel->text(), hint);
        QCOMPARE(rowsShown(false), rows);
        QCOMPARE(rowsShown(true), labels);
        // A row without its label names itself in its editor's tooltip.
        if (rows.contains("stroke") && !labels.contains("stroke"))
            QCOMPARE(d()->strokeWidget->toolTip(), QStringLiteral("Stroke"));
        // The fill may lose its colour only beside a stroke.
        if (rows.contains("fill"))
            QCOMPARE(shown(d()->fill->noColorButton()), rows.contains("stroke"));
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(new Style);
        // Turns on the debug messages that userChangeWritesOneRequest later reads through
        // LogCapture. Without them the "skip re-read" message would never be found.
        QLoggingCategory::setFilterRules(QStringLiteral("pdf.ui.charformat.debug=true"));
        // An empty string means success, otherwise it holds the reason, which the next line
        // prints.
        const QString error = openDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The recorder is built on the document's tools, so the document has to be open first.
        m_recorder = new Recorder(tools());
        m_panel = new ObjectPropertiesWidget;
        m_panel->resize(300, 900);
        m_panel->updateDocWrapper(m_doc.get());
        settle();
    }
    void cleanupTestCase()
    {
        if (tool() == m_recorder || tool() == m_picker) {
            tool()->onEndToolMode();
            tools()->setCurrentTool(tools()->getTool(T::Null));
        }
        // The panel was given a plain pointer to the document, so it goes before the document is
        // closed.
        delete m_panel;
        closeDocument();
    }

    // (tool, selection) -> (title, hint, rows shown, rows with their label).
    void rowsByToolAndSelection_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("labels");
        // A variable of the exact column type, because QTest checks the type of each value
        // streamed into a row.
        const QStringList none;
        // The hints are compared letter by letter, so a change of wording in the page needs the
        // same change here.
        const QString selectHint = "Select object to view properties or click a button in the left to add new object";
        const QString annotHint = "Select annot to view properties or click a button in the left to add new annot";
        const QString handHint = "Place here document meta info or hint about hand tool behavior";

        QTest::newRow("content select, nothing selected") << int(T::ContentSelectTool) << none << "Select tool" << selectHint << "" << "";
        QTest::newRow("annots select, nothing selected") << int(T::AnnotsSelectTool) << none << "Select tool" << annotHint << "" << "";
        QTest::newRow("content hand") << int(T::ContentHandTool) << none << "Hand tool" << handHint << "" << "";
        QTest::newRow("annots hand") << int(T::AnnotsHandTool) << none << "Hand tool" << handHint << "" << "";
        QTest::newRow("add image") << int(T::ContentAddImageTool) << none << "Add image" << "Select an image in open file dialog" << "" << "";
        QTest::newRow("edit text") << int(T::ContentEditTextTool) << none << "Edit text" << "" << "preview text opacity" << "";
        // With stroke and fill side by side the rows carry labels. A tool with just one of them,
        // such as the line below, shows its rows without labels.
        QTest::newRow("content rectangle") << int(T::ContentDrawRectTool) << none << "New rectangle" << ""
                                           << "preview stroke fill opacity" << "stroke fill opacity";
        QTest::newRow("content circle") << int(T::ContentDrawCircleTool) << none << "New circle" << ""
                                        << "preview stroke fill opacity" << "stroke fill opacity";
        QTest::newRow("content line") << int(T::ContentDrawLineTool) << none << "New line" << "" << "preview stroke opacity" << "";
        QTest::newRow("content arrow") << int(T::ContentDrawArrowTool) << none << "New Arrow" << "" << "preview stroke opacity" << "";
        QTest::newRow("typewriter") << int(T::AnnotsTypewriterTool) << none << "New typewriter" << "" << "preview text" << "";
        QTest::newRow("sticky note") << int(T::AnnotsStickyNoteTool) << none << "New sticky note" << "" << "preview fill opacity" << "";
        QTest::newRow("area highlight") << int(T::AnnotsAreaHighlightTool) << none << "New area highlight" << "" << "preview fill" << "";
        QTest::newRow("text highlight") << int(T::AnnotsTextHighlightTool) << none << "New text highlight" << "" << "preview fill" << "";
        QTest::newRow("underline") << int(T::AnnotsTextUnderlineTool) << none << "New underline" << "" << "preview stroke" << "";
        QTest::newRow("strikeout") << int(T::AnnotsTextStrikeoutTool) << none << "New strikeout" << "" << "preview stroke" << "";
        QTest::newRow("wavy underline") << int(T::AnnotsTextWavyUnderlineTool) << none << "New wavy underline" << "" << "preview stroke" << "";
        QTest::newRow("annots rectangle") << int(T::AnnotsDrawRectTool) << none << "New rectangle" << ""
                                          << "preview stroke fill opacity" << "stroke fill opacity";
        QTest::newRow("annots circle") << int(T::AnnotsDrawCircleTool) << none << "New circle" << ""
                                       << "preview stroke fill opacity" << "stroke fill opacity";
        QTest::newRow("annots line") << int(T::AnnotsDrawLineTool) << none << "New line" << "" << "preview stroke opacity" << "";
        // Unlike the content arrow, the annotation arrow expects no opacity row.
        QTest::newRow("annots arrow") << int(T::AnnotsDrawArrowTool) << none << "New Arrow" << "" << "preview stroke" << "";
        QTest::newRow("pencil") << int(T::AnnotsPencilTool) << none << "Pencil tool" << "" << "preview stroke opacity" << "";
        QTest::newRow("eraser") << int(T::AnnotsEraserTool) << none << "Eraser tool" << "" << "preview eraser" << "";
        QTest::newRow("stamps: no title, no rows") << int(T::AnnotsManageStampsTool) << none << "" << "" << "" << "";

        // A row in brackets shows exactly when the tool mode offers it for that object.
        QTest::newRow("selected square") << int(T::AnnotsSelectTool) << QStringList{"square"} << "Shape properties" << ""
                                         << "preview stroke fill opacity [description]" << "stroke fill opacity [description]";
        // The description has no brackets here: a sticky note must offer it, whatever the tool
        // reports.
        QTest::newRow("selected sticky note") << int(T::AnnotsSelectTool) << QStringList{"note"} << "Sticky note properties" << ""
                                              << "preview fill opacity description" << "description";
        QTest::newRow("selected typewriter") << int(T::AnnotsSelectTool) << QStringList{"freetext"} << "Typewriter properties" << ""
                                             << "preview text [opacity]" << "";
        // With several annotations selected, the title gives their number and no rows are shown,
        // not even the preview.
        QTest::newRow("two selected annotations") << int(T::AnnotsSelectTool) << QStringList{"square", "circle"} << "Selected: 2"
                                                  << "" << "" << "";
        // The arrangement row is expected only for selected page objects, not for annotations.
        QTest::newRow("selected page text") << int(T::ContentSelectTool) << QStringList{"text"} << "Text properties" << ""
                                            << "preview text opacity arrangement" << "arrangement";
        QTest::newRow("selected page path") << int(T::ContentSelectTool) << QStringList{"path"} << "Shape properties" << ""
                                            << "preview stroke fill opacity arrangement" << "stroke fill opacity arrangement";
    }
    void rowsByToolAndSelection()
    {
        QFETCH(int, tool);
        QFETCH(QStringList, selected);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(QString, rows);
        QFETCH(QString, labels);

        // The image tool is current only while its file dialog is open: the panel is read then.
        if (T(tool) == T::ContentAddImageTool) {
            TestPrompts prompts;
            bool read = false;
            // The check runs inside useTool, while the tool waits for its dialog. The flag is set
            // after the check and proves below that the dialog was asked for at all; otherwise the
            // test could pass without having compared anything.
            prompts.whileImageDialog = [&] {
                checkRows(tool, selected, title, hint, rows, labels);
                read = true;
            };
            WynUi::setInstanceProvider([&prompts]() -> WynUi* { return &prompts; });
            useTool(T(tool), selected);
            // The provider returns a pointer to a local object, so it is reset before that object
            // goes out of scope.
            WynUi::setInstanceProvider(nullptr);
            QVERIFY(read);
            // Once the dialog is closed, the select tool is current again, which is why the page
            // cannot be checked after useTool returns.
            QCOMPARE(tools()->currentToolType(), T::ContentSelectTool);
            return;
        }
        useTool(T(tool), selected);
        checkRows(tool, selected, title, hint, rows, labels);
        // A failed check inside checkRows leaves only that function, so this line still runs and
        // the next row starts without a selection.
        selectInEngine({});
    }

    // Reading a tool's values writes nothing back; one user change writes one request with only its
    // own fields, and a character format is read again only after family, bold or italic.
    void userChangeWritesOneRequest_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("reread");
        QTest::newRow("font size") << int(T::AnnotsTypewriterTool) << "size" << int(Enums::CharFormat) << "size" << false;
        QTest::newRow("bold") << int(T::AnnotsTypewriterTool) << "bold" << int(Enums::CharFormat) << "bold" << true;
        QTest::newRow("italic") << int(T::AnnotsTypewriterTool) << "italic" << int(Enums::CharFormat) << "italic" << true;
        QTest::newRow("underline") << int(T::AnnotsTypewriterTool) << "underline" << int(Enums::CharFormat) << "underline" << false;
        QTest::newRow("alignment") << int(T::AnnotsTypewriterTool) << "alignment" << int(Enums::CharFormat) << "alignment" << false;
        QTest::newRow("text colour") << int(T::AnnotsTypewriterTool) << "color" << int(Enums::CharFormat) << "color" << false;
        QTest::newRow("font family") << int(T::AnnotsTypewriterTool) << "family" << int(Enums::CharFormat) << "family" << true;
        // The expected text stays empty where it depends on the current value; the test fills it
        // in once it has chosen the new one.
        QTest::newRow("fill") << int(T::AnnotsDrawRectTool) << "fill" << int(Enums::Fill) << "" << false;
        QTest::newRow("opacity") << int(T::AnnotsDrawRectTool) << "opacity" << int(Enums::Opacity) << "0.35" << false;
        QTest::newRow("stroke width") << int(T::AnnotsDrawRectTool) << "width" << int(Enums::Stroke) << "" << false;
        QTest::newRow("eraser diameter") << int(T::AnnotsEraserTool) << "eraser" << int(Enums::EraserDiameter) << "10" << false;
    }
    void userChangeWritesOneRequest()
    {
        QFETCH(int, tool);
        QFETCH(QString, change);
        QFETCH(int, type);
        QFETCH(QString, written);
        QFETCH(bool, reread);

        useRecorder(T(tool));
        // A second refresh, after useRecorder has cleared the list, so that a value written back
        // while being shown is caught here.
        m_panel->updateContent();
        QVERIFY2(m_recorder->writes.isEmpty(), "showing the values wrote them back");

        QString expected = written;
        // Starts to capture only now, so that messages from the setup are not counted.
        LogCapture log;
        if (change == "size") {
            // Chooses a value other than the current one, since setting the same value is no
            // change and could leave nothing to record. The stroke width, the eraser and the
            // alignment are handled alike.
            d()->fontSize->setValue(d()->fontSize->doubleValue() == 14.0 ? 16.0 : 14.0);
        } else if (change == "bold" || change == "italic" || change == "underline") {
            WynButton* b = change == "bold" ? d()->bold : change == "italic" ? d()->italic : d()->underline;
            if (!b->isEnabled() || !shown(b))
                QSKIP("the default font cannot switch this style");
            b->setCheckedAndNotify(!b->isChecked());
        } else if (change == "alignment") {
            WynButton* b = d()->alignCenter->isChecked() ? d()->alignRight : d()->alignCenter;
            b->setCheckedAndNotify(true);
        } else if (change == "color") {
            // Sends the palette's own signal in place of a mouse click, so the path from the
            // picker to the request is the one a user takes.
            emit d()->textColor->paletteRow()->colorClicked(otherThan(DefaultsProvider::colors(), d()->textColor->brush().color()));
        } else if (change == "family") {
            QVariant other;
            // The loop does not stop at the first hit, so the last family that differs from the
            // current one is used.
            for (const auto& item : d()->fontFamily->items())
                if (item.first != d()->fontFamily->currentData())
                    other = item.first;
            if (!other.isValid())
                QSKIP("no font families installed");
            // The box is first moved without a signal, then the signal of a click is sent by hand.
            // Together they stand for one choice by the user and should cause one write.
            d()->fontFamily->setCurrentDataSilently(other, other.toString());
            emit d()->fontFamily->itemClicked(other);
        } else if (change == "fill") {
            const QColor c = otherThan(DefaultsProvider::fillColors(), d()->fill->brush().color());
            emit d()->fill->paletteRow()->colorClicked(c);
            expected = c.name();
        } else if (change == "opacity") {
            // The editor works in percent and the request in fractions, so 35 has to arrive as
            // 0.35.
            d()->opacity->setValue(35);
        } else if (change == "width") {
            const double width = d()->strokeWidth->doubleValue() == 3.0 ? 4.0 : 3.0;
            d()->strokeWidth->setValue(width);
            expected = QString::number(width);
        } else if (change == "eraser") {
            d()->eraserDiameter->setValue(d()->eraserDiameter->intValue() == 10 ? 25 : 10);
            expected = QString::number(d()->eraserDiameter->intValue());
        }
        settle();

        // Exactly one request: none would mean that the change was lost, two that an editor
        // answered the refresh with a write of its own.
        QCOMPARE(m_recorder->writes.size(), 1);
        QCOMPARE(m_recorder->writes.first().first, type);
        const QVariant value = m_recorder->writes.first().second;
        switch (type) {
        case Enums::CharFormat: {
            QCOMPARE(setFields(value.value<CharFormatStruct_v2>()), expected);
            // One "skip re-read" message says that the page kept its own values after the write.
            // For family, bold and italic the message must be missing.
            const bool merged = log.texts("pdf.ui.charformat").filter("skip re-read").size() == 1;
            QCOMPARE(merged, !reread);
            break;
        }
        // name() gives the colour as #rrggbb without alpha, so only the colour itself is compared.
        case Enums::Fill: QCOMPARE(value.value<QBrush>().color().name(), expected); break;
        case Enums::Stroke: QCOMPARE(QString::number(value.value<ObjectStrokeStruct>().pen.widthF()), expected); break;
        default: QCOMPARE(value.toString(), expected); break;
        }
    }

    // The tool's opacity is shown in whole percent, rounded half away from zero and bounded.
    void opacityShownInPercent_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("shown");
        // 99.6 percent rounds up to 100 and 0.4 down to 0. In the third row 35.5 becomes 36, where
        // cutting off the fraction would give 35.
        QTest::newRow("0.996") << 0.996 << 100;
        QTest::newRow("0.004") << 0.004 << 0;
        QTest::newRow("0.355") << 0.355 << 36;
        QTest::newRow("0.5") << 0.5 << 50;
    }
    void opacityShownInPercent()
    {
        QFETCH(double, stored);
        QFETCH(int, shown);
        useRecorder(T::AnnotsDrawRectTool);
        DefaultsProvider* defaults = currentDefaults();
        const double before = defaults->opacity(T::AnnotsDrawRectTool);
        // The default is set directly and not through the recorder. Any entry in the list at the
        // end therefore comes from the page itself.
        defaults->setOpacity(T::AnnotsDrawRectTool, stored);
        m_panel->updateContent();
        const int now = d()->opacity->intValue();
        // Put back before the comparison, because a failing QCOMPARE leaves the function and later
        // tests would start from the changed default.
        defaults->setOpacity(T::AnnotsDrawRectTool, before);
        QCOMPARE(now, shown);
        QVERIFY(m_recorder->writes.isEmpty());
    }

    // A stroke width of 0 beside a visible colour changes what the page offers: it refreshes at once.
    void zeroStrokeWidthRefreshes()
    {
        useRecorder(T::AnnotsDrawRectTool);
        // The refresh is tied to a width of 0 beside a visible colour, so a transparent one would
        // make the test meaningless.
        QVERIFY(d()->strokeColor->brush().color().alpha() > 0);
        // titleChanged serves as the counter here, since a full refresh of the page sends it once.
        QSignalSpy refreshes(m_panel, &AbstractSideWidget::titleChanged);
        d()->strokeWidth->setValue(0.0);
        QCOMPARE(m_recorder->writes.size(), 1);
        const QPen pen = m_recorder->writes.first().second.value<ObjectStrokeStruct>().pen;
        // Width 0 has to be written as NoPen, because a solid QPen of width 0 still draws a thin
        // line.
        QCOMPARE(pen.style(), Qt::NoPen);
        QCOMPARE(refreshes.count(), 1);
        QCOMPARE(d()->shownStroke.pen.style(), Qt::NoPen);
        // A width with its colour refreshes only the preview, and draws a line again.
        refreshes.clear();
        d()->strokeWidth->setValue(2.0);
        QCOMPARE(m_recorder->writes.size(), 2);
        QCOMPARE(m_recorder->writes.last().second.value<ObjectStrokeStruct>().pen.style(), Qt::SolidLine);
        QCOMPARE(refreshes.count(), 0);
    }

    // The page is enabled by the right of the current tool's mode, also after a change of mode.
    void enabledByRights_data()
    {
        QTest::addColumn<unsigned>("rights");
        QTest::addColumn<int>("first");
        // A 0 in this column means that the tool is not changed a second time.
        QTest::addColumn<int>("then");
        QTest::addColumn<bool>("enabled");
        const unsigned content = SX::doc_perm_modify_content, annots = SX::doc_perm_modify_annots;
        QTest::newRow("content tool with content rights") << content << int(T::ContentSelectTool) << 0 << true;
        QTest::newRow("content tool with annotation rights") << annots << int(T::ContentSelectTool) << 0 << false;
        QTest::newRow("annotation tool with annotation rights") << annots << int(T::AnnotsSelectTool) << 0 << true;
        QTest::newRow("annotation tool with content rights") << content << int(T::AnnotsSelectTool) << 0 << false;
        QTest::newRow("from content to annotations with annotation rights")
            << annots << int(T::ContentSelectTool) << int(T::AnnotsSelectTool) << true;
        QTest::newRow("from annotations to content with annotation rights")
            << annots << int(T::AnnotsSelectTool) << int(T::ContentSelectTool) << false;
    }
    void enabledByRights()
    {
        QFETCH(unsigned, rights);
        QFETCH(int, first);
        QFETCH(int, then);
        QFETCH(bool, enabled);
        // Starts from a neutral tool, so that choosing the first tool below is a real change even
        // when the row before ended with the same one.
        useTool(T::ContentHandTool, {});
        tools()->notifyToolChanged();
        m_doc->docSecurity()->setStateForTest(rights, true, false);
        useTool(T(first), {});
        tools()->notifyToolChanged();
        // Tells the page that the rights have changed, as setStateForTest is followed by this
        // signal here and below.
        emit m_doc->lockStateChanged();
        if (then) {
            useTool(T(then), {});
            // No lock signal follows this second change, so the page has to judge the rights again
            // from the change of tool alone. With annotation rights, going from content to
            // annotations must enable it.
            tools()->notifyToolChanged();
        }
        // Read first and compared last: the full rights are back in place before a failure can end
        // the function.
        const bool now = m_panel->isEnabled();
        m_doc->docSecurity()->setStateForTest(AllRights, true, false);
        emit m_doc->lockStateChanged();
        QCOMPARE(now, enabled);
    }

    // A request to edit the description (a new annotation) puts the keyboard focus there at the
    // next refresh for a sticky note; for any other object the keyboard goes back to the view, so
    // that Delete removes it.
    void editDescriptionFocus_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("inDescription");
        QTest::newRow("sticky note") << "note" << true;
        QTest::newRow("square") << "square" << false;
    }
    void editDescriptionFocus()
    {
        QFETCH(QString, object);
        QFETCH(bool, inDescription);
        useTool(T::AnnotsSelectTool, {object});
        m_panel->show();
        QApplication::setActiveWindow(m_panel);   // shown again, the panel is not made active by itself
        // A widget has focus only in an active window, so the focus checks below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(m_panel));
        m_panel->updateContent();
        QVERIFY(d()->hasDescription);
        if (!inDescription) {
            // Where the last edit left it.
            d()->description->setFocus();
            QTRY_VERIFY(d()->description->hasFocus());
        } else {
            QVERIFY(!d()->description->hasFocus());
            // The text comes from the note in the test document and shows that the page has read
            // the right object.
            QCOMPARE(d()->description->toPlainText(), QStringLiteral("hello"));
        }
        // The signal only leaves a request. The refresh on the next line carries it out, so the
        // order of the two matters.
        emit tools()->startEditAnnotDescription();
        m_panel->updateContent();
        QWidget* view = m_doc->viewerHostWidget();
        if (inDescription) {
            QTRY_VERIFY(d()->description->hasFocus());
        } else {
            QTRY_VERIFY(!d()->description->hasFocus());
            // The panel's window is the active one, so the view itself cannot report hasFocus.
            // focusWidget() names the widget that gets the keyboard once the view's window is
            // active again.
            QCOMPARE(view->window()->focusWidget(), view);
        }
        selectInEngine({});
        hidePanel();
    }

    // On a real screen: the page for a selected square annotation, its preview in the square's
    // colours, saved for a look.
    void screenshotOfSelectedSquare()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        useTool(T::AnnotsSelectTool, {"square"});
        m_panel->resize(300, 760);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        m_panel->updateContent();
        QCOMPARE(m_panel->title(), QStringLiteral("Shape properties"));
        // The preview's place in the panel's coordinates, used below as image coordinates. The two
        // agree at a device pixel ratio of 1.
        const QRect area(d()->preview->mapTo(m_panel, QPoint(0, 0)), d()->preview->size());
        QImage image;
        int red = 0, green = 0;
        const auto look = [&] {
            // Grabs what the screen really shows instead of rendering the widget again, so a
            // window left blank is noticed.
            image = m_panel->screen()->grabWindow(m_panel->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            // The counts start anew with each picture. If the picture does not hold the whole
            // preview, they stay at 0 and the wait goes on.
            red = green = 0;
            if (!image.rect().contains(area))
                return;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Adds 1 for a pixel whose red leads both other channels by more than 60. Pure
                    // red at opacity 0.5 over a light grey of 244 gives about (250, 122, 122), a
                    // lead of 128. The grey checkerboard has equal channels and counts for neither
                    // colour.
                    red += c.red() - c.green() > 60 && c.red() - c.blue() > 60;
                    green += c.green() - c.red() > 60 && c.green() - c.blue() > 60;
                }
        };
        // The preview's checkerboard fades in: the screen is taken once the square shows on it.
        (void)QTest::qWaitFor([&] {
            look();
            return red > 20 && green > 200;
        }, 15000);
        // Saved before the checks, so that a failed run leaves a picture to look at.
        image.save(QDir(QStringLiteral(WYN_SCREENSHOT_DIR)).filePath(QStringLiteral("objectproperties_square.png")));
        QVERIFY(image.rect().contains(area) && area.height() > 20);
        QVERIFY2(red > 20, "the square's red stroke is drawn");
        QVERIFY2(green > 200, "the square's green fill is drawn");
        // The opacity of 0.5 is shown, and the rows below are painted.
        QCOMPARE(d()->opacity->intValue(), 50);
        QVERIFY(shown(d()->strokeWidget) && shown(d()->fill) && shown(d()->opacity));
        selectInEngine({});
        hidePanel();
    }

private:
    // Hidden once the window system took the window down: shown again before that, the X server
    // unmaps it after the show, and the window stays blank.
    void hidePanel()
    {
        m_panel->hide();
        // Without a native window there is nothing to wait for. Otherwise the wait lasts until the
        // window is no longer exposed.
        QTRY_VERIFY(!m_panel->windowHandle() || !m_panel->windowHandle()->isExposed());
    }
};

APPFIXTURE_MAIN(TestObjectPropertiesWidget)
#include "tst_objectpropertieswidget.moc"
