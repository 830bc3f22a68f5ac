/*
 * Shows and edits the properties of the selected objects, or those the current tool offers while
 * nothing is selected. A refresh through updateContent() asks the tool which properties it offers,
 * keeps the answer as flags, and then sets the title, hint, rows, editor values and preview in
 * that order. An edit runs the other way: an editor's signal reaches a handler, which writes the
 * value to the tool with setProperty() and brings the preview up to date. Both directions share
 * the flags and the character format and stroke last read from the tool. Tool changes only start a
 * timer, so the refresh that follows reads the state of that later moment.
 */
#include "ui/mainwindow/sidebarpages/objectpropertieswidget.h"
#include "ui/mainwindow/sidebarpages/objectpropertieswidget_p.h"

#include "core/abstracttoolmode.h"
#include "core/currentdefaults.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/structures/arrangementstruct.h"
#include "core/toolmodesprovider.h"
#include "core/viewerhostwidget.h"
#include "shared/defaultsprovider.h"
#include "shared/logging.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"
#include "ui/uihost.h"
#include "ui/widgets/arrangementtoolbar.h"
#include "ui/widgets/colorpickerwidget.h"
#include "ui/widgets/descriptionedit.h"
#include "ui/widgets/fontfamiliescombobox.h"
#include "ui/widgets/numbereditor.h"
#include "ui/widgets/objectpreviewwidget.h"
#include "ui/widgets/propertyrow.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {


constexpr int CheckableIconButtonType = 1001;
// The metric constants are keys for the style lookup, not sizes. Changing a number here picks
// another style entry instead of another distance.
constexpr int RowSpacingMetric = 1022;
constexpr int GridHorizontalSpacingMetric = 1021;
constexpr int EditorHeightMetric = 23;
constexpr int HintFontSizeRole = 0;
// Widths up to this limit count as no line, so a 0 that arithmetic left slightly off still
// switches the pen off.
constexpr double ZeroWidth = 1e-12;
// The preview's kind for the eraser; no object carries it.
constexpr quint64 EraserPreviewType = 0x40000000ull;

// The texts of this file, in its translation context; inside the class a plain Texts::tr() would take the
// class name as context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(MainWindow_ObjectProperties)
};

// The title with nothing selected, by the tool that makes new objects.
const char* toolTitle(Enums::ToolType type)
{
    using T = Enums::ToolType;
    // QT_TRANSLATE_NOOP only marks a text for extraction and returns it unchanged; title()
    // translates it when it is asked for, so a language change needs no new table. The context
    // written here must match that of Texts, or the lookup finds no translation.
    switch (type) {
    case T::ContentSelectTool:
    case T::AnnotsSelectTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Select tool");
    case T::ContentEditTextTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Edit text");
    case T::ContentAddImageTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Add image");
    case T::ContentDrawRectTool:
    case T::AnnotsDrawRectTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New rectangle");
    case T::ContentDrawCircleTool:
    case T::AnnotsDrawCircleTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New circle");
    case T::ContentDrawLineTool:
    case T::AnnotsDrawLineTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New line");
    case T::ContentDrawArrowTool:
    case T::AnnotsDrawArrowTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New Arrow");
    case T::AnnotsTypewriterTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New typewriter");
    case T::AnnotsStickyNoteTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New sticky note");
    case T::AnnotsAreaHighlightTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New area highlight");
    case T::AnnotsTextHighlightTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New text highlight");
    case T::AnnotsTextUnderlineTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New underline");
    case T::AnnotsTextStrikeoutTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New strikeout");
    case T::AnnotsTextWavyUnderlineTool:
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New wavy underline");
    case T::AnnotsPencilTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Pencil tool");
    case T::AnnotsEraserTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Eraser tool");
    case T::ContentHandTool:
    case T::AnnotsHandTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Hand tool");
    // Null makes title() return an empty string.
    default: return nullptr;
    }
}

// The title of one selected object by its kind; the first rule that matches wins.
const char* selectionTitle(quint64 types)
{
    namespace O = SX::ObjectTypes;
    // The kinds are bits of a mask. A test with == matches when no other bit is set, a test with &
    // also when further bits stand beside the wanted one.
    if (types == O::ContentText)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Text properties");
    if (types == O::AnnotFreeText)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Typewriter properties");
    if (types == O::ContentRaster)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Image properties");
    if (types & O::AnnotInk)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Pencil properties");
    if (types & O::AnnotStamp)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Stamp properties");
    if (types == O::AnnotNote)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Sticky note properties");
    if (types == O::AnnotAreaHighlight)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Highlight properties");
    if (types & O::TextMarkupMask)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Text markup properties");
    // Lines and arrows are tested before the shape masks below, so they keep their own titles even
    // where a mask includes their bits.
    if (types == O::AnnotLine || types == O::ContentLine)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Line properties");
    if (types == O::AnnotArrow || types == O::ContentArrow)
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Arrow properties");
    if ((types & O::ShapeAnnotMask) || (types & O::ShapeOrVectorMask))
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Shape properties");
    return nullptr;
}

// The text shown in place of the rows while nothing is selected. Null means that the tool gets the
// rows instead, as the drawing tools do with the defaults for new objects.
const char* toolHint(Enums::ToolType type)
{
    using T = Enums::ToolType;
    switch (type) {
    case T::ContentHandTool:
    case T::AnnotsHandTool:
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Place here document meta info or hint about hand tool behavior");
    case T::ContentSelectTool:
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties",
                                 "Select object to view properties or click a button in the left to add new object");
    case T::ContentAddImageTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Select an image in open file dialog");
    case T::AnnotsSelectTool:
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties",
                                 "Select annot to view properties or click a button in the left to add new annot");
    default: return nullptr;
    }
}

// The preview's kind for a tool with nothing selected; 0 leaves the preview as it is.
quint64 toolPreviewType(Enums::ToolType type)
{
    using T = Enums::ToolType;
    namespace O = SX::ObjectTypes;
    switch (type) {
    case T::ContentEditTextTool: return O::ContentText;
    case T::ContentDrawRectTool: return O::ContentRect;
    case T::ContentDrawCircleTool: return O::ContentCircle;
    case T::ContentDrawLineTool: return O::ContentLine;
    case T::ContentDrawArrowTool: return O::ContentArrow;
    case T::AnnotsTypewriterTool: return O::AnnotFreeText;
    case T::AnnotsStickyNoteTool: return O::AnnotNote;
    case T::AnnotsAreaHighlightTool: return O::AnnotAreaHighlight;
    case T::AnnotsTextHighlightTool: return O::AnnotHighlight;
    case T::AnnotsTextUnderlineTool: return O::AnnotUnderline;
    case T::AnnotsTextStrikeoutTool: return O::AnnotStrikeout;
    case T::AnnotsTextWavyUnderlineTool: return O::AnnotSquiggly;
    case T::AnnotsDrawRectTool: return O::AnnotSquare;
    case T::AnnotsDrawCircleTool: return O::AnnotCircle;
    case T::AnnotsDrawLineTool: return O::AnnotLine;
    case T::AnnotsDrawArrowTool: return O::AnnotArrow;
    case T::AnnotsPencilTool: return O::AnnotInk;
    case T::AnnotsEraserTool: return EraserPreviewType;
    // The select, hand and add-image tools end here.
    default: return 0;
    }
}

// Compares with a tolerance instead of with 0: 1e-13 counts as zero, 0.5 does not.
bool isZeroWidth(double width)
{
    return std::abs(width) <= ZeroWidth;
}

// A brush can lack a colour in three ways: no pattern, an invalid colour, or a valid one with
// alpha 0. Qt::transparent is of the last sort, so isValid() alone would not catch it.
bool hasNoColor(const QBrush& brush)
{
    return brush.style() == Qt::NoBrush || !brush.color().isValid() || brush.color().alpha() == 0;
}

// Turns the three button states into one value; should several be set, the first in the order
// left, centre, right wins. With none set the result is AlignUndefined, which is also what the
// callers use for a format that reports no alignment, so the two compare as equal.
int alignmentOf(bool left, bool center, bool right)
{
    if (left)
        return Qt::AlignLeft;
    if (center)
        return Qt::AlignHCenter;
    if (right)
        return Qt::AlignRight;
    return CharFormatStruct_v2::AlignUndefined;
}

// Showing a value must not look like a click: without the blocker, toggled would run
// applyCharFormat() in the middle of a refresh and write to the tool. The blocker restores the
// previous signal state when it goes out of scope.
void setCheckedSilently(WynButton* button, bool checked)
{
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

// An empty widget with a vertical, margin-free layout. buildTextColumn() relies on the layout
// being a QVBoxLayout.
QWidget* column(QWidget* parent, const char* name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(WynStyleLookup::metric(RowSpacingMetric));
    return widget;
}

} // namespace

// Only keeps the back pointer. The widgets are made later by build(), when the owner's d already
// points here, because handlers call back into the owner, whose methods use d.
ObjectPropertiesWidget::Private::Private(ObjectPropertiesWidget* owner)
    : q(owner)
{
}

// Creates the editors, places them in rows and connects them last. setUpEditors() comes before
// connectEditors(), so the initial ranges and items cannot reach the handlers as if they were
// edits.
void ObjectPropertiesWidget::Private::build()
{
    const WynStyle& style = WynStyleLookup::theme();
    DefaultsProvider* defaults = currentDefaults();
    // Goes first because it creates textWidget, which the text row further down takes over.
    buildTextColumn(style, defaults);
    strokeWidget = column(q, "StrokeWidget");
    strokeWidth = new NumberEditor(NumberEditor::RealValue, NumberEditor::Slider | NumberEditor::ComboBox, strokeWidget);
    strokeWidth->setObjectName(QStringLiteral("StrokeWidthEditor"));
    strokeColor = new ColorPickerWidget(DefaultsProvider::colors(), true, defaults, strokeWidget);
    strokeColor->setObjectName(QStringLiteral("StrokeColorPicker"));
    strokeWidget->layout()->addWidget(strokeWidth);
    strokeWidget->layout()->addWidget(strokeColor);

    QVBoxLayout* body = q->contentLayout();
    body->setContentsMargins(11, 11, 11, 11);
    body->setSpacing(0);
    // The container with all rows and the hint label share the same place in the panel;
    // updateHints() shows one of them at a time.
    container = new QWidget(q);
    container->setObjectName(QStringLiteral("RowsContainer"));
    hintLabel = new QLabel(q);
    hintLabel->setObjectName(QStringLiteral("HintLabel"));
    style.applyFontSize(hintLabel, HintFontSizeRole);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    body->addWidget(container);
    body->addWidget(hintLabel);
    // Takes the spare height, so that the rows stay at the top.
    body->addStretch();

    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(style.metric(GridHorizontalSpacingMetric));
    grid->setVerticalSpacing(0);
    preview = new ObjectPreviewWidget(container);
    preview->setObjectName(QStringLiteral("ObjectPreview"));
    // The preview takes grid row 0 and spans both columns.
    grid->addWidget(preview, 0, 0, 1, 2);

    fill = new ColorPickerWidget(DefaultsProvider::fillColors(), true, defaults, container);
    fill->setObjectName(QStringLiteral("FillPicker"));
    opacity = new NumberEditor(NumberEditor::IntegerValue, NumberEditor::Slider | NumberEditor::SpinBox | NumberEditor::Icon, container);
    opacity->setObjectName(QStringLiteral("OpacityEditor"));
    arrangement = new ArrangementToolBar(container);
    arrangement->setObjectName(QStringLiteral("ArrangementBar"));
    description = new DescriptionEdit(container);
    description->setObjectName(QStringLiteral("DescriptionEdit"));
    eraserDiameter = new NumberEditor(NumberEditor::IntegerValue, NumberEditor::Slider | NumberEditor::ComboBox, container);
    eraserDiameter->setObjectName(QStringLiteral("EraserDiameterEditor"));

    // Each row ties one editor, or one column of editors, to the grid. updateRowsVisibility()
    // shows, hides and spaces them through these objects.
    textRow = new PropertyRow(grid, textWidget, PropertyRow::LabelAbove);
    strokeRow = new PropertyRow(grid, strokeWidget, PropertyRow::LabelAbove);
    fillRow = new PropertyRow(grid, fill, PropertyRow::LabelAbove);
    opacityRow = new PropertyRow(grid, opacity, PropertyRow::LabelAbove);
    arrangementRow = new PropertyRow(grid, arrangement, PropertyRow::LabelAbove);
    descriptionRow = new PropertyRow(grid, description, PropertyRow::LabelAbove);
    eraserRow = new PropertyRow(grid, eraserDiameter, PropertyRow::LabelAbove);
    setUpEditors(style);
    connectEditors();
}

// The font size, the character and alignment buttons, the family and the text colour.
void ObjectPropertiesWidget::Private::buildTextColumn(const WynStyle& style, DefaultsProvider* defaults)
{
    // Has no parent until addLayout() below puts it into the text column. That call also moves the
    // buttons, which are created as children of q, under textWidget.
    auto* formatButtons = new QHBoxLayout;
    formatButtons->setContentsMargins(0, 0, 0, 0);
    formatButtons->setSpacing(2);
    auto button = [&](const char* icon, const char* name) {
        WynButton* b = style.createButton(CheckableIconButtonType, QLatin1String(icon), q);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        return b;
    };
    bold = button(":/svg/text-format-bold-18.svg", "BoldButton");
    italic = button(":/svg/text-format-italic-18.svg", "ItalicButton");
    underline = button(":/svg/text-format-underline-18.svg", "UnderlineButton");
    alignLeft = button(":/svg/text-align-left-18.svg", "AlignLeftButton");
    alignCenter = button(":/svg/text-align-center-18.svg", "AlignCenterButton");
    alignRight = button(":/svg/text-align-right-18.svg", "AlignRightButton");
    formatButtons->addWidget(bold);
    formatButtons->addWidget(italic);
    formatButtons->addWidget(underline);
    formatButtons->addStretch();
    for (WynButton* b : {alignLeft, alignCenter, alignRight}) {
        formatButtons->addWidget(b);
        // A click never unchecks the current alignment.
        b->setKeepChecked(true);
        // These three have a handler of their own, because the other two must be unchecked before
        // the format is written. The captured b tells it which button was hit.
        QObject::connect(b, &WynButton::toggled, q, [this, b](bool checked) { onAlignmentToggled(b, checked); });
    }

    textWidget = column(q, "TextWidget");
    fontSize = new NumberEditor(NumberEditor::RealValue, NumberEditor::Slider | NumberEditor::ComboBox | NumberEditor::Icon, textWidget);
    fontSize->setObjectName(QStringLiteral("FontSizeEditor"));
    // Without a fonts helper the combo box starts with an empty list.
    SX::FontsHelper* fonts = SX::sdkFontsHelper();
    fontFamily = new FontFamiliesComboBox(textWidget, fonts ? fonts->uiComboFonts() : QVector<SX::FontsHelper::UiComboFont>());
    fontFamily->setObjectName(QStringLiteral("FontFamilyCombo"));
    textColor = new ColorPickerWidget(DefaultsProvider::colors(), true, defaults, textWidget);
    textColor->setObjectName(QStringLiteral("TextColorPicker"));
    // QLayout itself has no addLayout(), hence the cast; it holds because column() installs a
    // QVBoxLayout.
    auto* textLayout = static_cast<QVBoxLayout*>(textWidget->layout());
    textLayout->addWidget(fontSize);
    textLayout->addLayout(formatButtons);
    textLayout->addWidget(fontFamily);
    textLayout->addWidget(textColor);
}

// Sets what stays the same for every object. The stroke width gets no range or items here, since
// these arrive with each stroke that updateEditorsValues() reads.
void ObjectPropertiesWidget::Private::setUpEditors(const WynStyle& style)
{
    // The choice of no colour is off for these two for good; for the fill it depends on the stroke
    // row and is switched in updateFillNoColor().
    textColor->setAllowNoColor(false);
    strokeColor->setAllowNoColor(false);

    fontSize->setIcon(QStringLiteral(":/svg/properties-fontsize-18.svg"));
    fontSize->setMinimumHeight(style.metric(EditorHeightMetric));
    fontSize->setRange(DefaultsProvider::minFontSize(), DefaultsProvider::maxFontSize());
    fontSize->setSingleStep(1);
    fontSize->setDecimals(1);
    fontSize->setItems(DefaultsProvider::fontSizes());

    strokeWidth->setDecimals(1);
    strokeWidth->setMinimumHeight(style.metric(EditorHeightMetric));
    strokeWidth->setSingleStep(0.5);

    opacity->setIcon(QStringLiteral(":/svg/properties-opacity-18.svg"));
    // The editor works in whole percent, while the tool keeps a fraction from 0 to 1; the reading
    // and the writing side each convert.
    opacity->setRange(0, 100);
    opacity->setSingleStep(10);
    opacity->setSuffix(QStringLiteral("%"));

    eraserDiameter->setRange(DefaultsProvider::minEraserDiameter(), DefaultsProvider::maxEraserDiameter());
    eraserDiameter->setSingleStep(5);
    eraserDiameter->setItems(DefaultsProvider::eraserDiameters());
}

void ObjectPropertiesWidget::Private::connectEditors()
{
    // Only user actions write: the pickers' brushChanged and the editors' valueChanged stay unused.
    QObject::connect(fontFamily, &WynAnimatedComboBox::itemClicked, q, [this] { applyCharFormat(); });
    for (WynButton* b : {bold, italic, underline})
        QObject::connect(b, &WynButton::toggled, q, [this] { applyCharFormat(); });
    QObject::connect(fontSize, &NumberEditor::doubleValueChanged, q, [this] { applyCharFormat(); });
    QObject::connect(textColor, &ColorPickerWidget::brushClicked, q, [this] { applyCharFormat(); });
    QObject::connect(fill, &ColorPickerWidget::brushClicked, q, [this] { onFillChanged(); });
    QObject::connect(strokeColor, &ColorPickerWidget::brushClicked, q, [this] { onStrokeChanged(); });
    QObject::connect(strokeWidth, &NumberEditor::doubleValueChanged, q, [this] { onStrokeChanged(); });
    QObject::connect(opacity, &NumberEditor::intValueChanged, q, [this] { onOpacityChanged(); });
    QObject::connect(arrangement, &ArrangementToolBar::currentStateChanged, q, [this] { onArrangementChanged(); });
    // The text is written once, when the edit loses the focus, not at each keystroke.
    QObject::connect(description, &WynPlainTextEdit::focusLost, q, [this] { onDescriptionEditingFinished(); });
    QObject::connect(eraserDiameter, &NumberEditor::intValueChanged, q, [this] { onEraserDiameterChanged(); });
}

// Hint and rows exclude each other. A selection brings up the rows whatever the tool is; without
// one, the rows give way if the tool has a hint. translateUi() calls this too, so that a hint on
// display changes its language.
void ObjectPropertiesWidget::Private::updateHints()
{
    const char* hint = selectedCount == 0 ? toolHint(toolType) : nullptr;
    if (hint)
        hintLabel->setText(Texts::tr(hint));
    hintLabel->setVisible(hint != nullptr);
    container->setVisible(hint == nullptr);
}

void ObjectPropertiesWidget::Private::updateRowsVisibility()
{
    // Opacity, arrangement or description alone give the preview nothing to draw, so they do not
    // bring it up.
    preview->setVisible(hasCharFormat || hasStroke || hasFill || hasEraserDiameter);
    textRow->setVisible(hasCharFormat);
    strokeRow->setVisible(hasStroke);
    fillRow->setVisible(hasFill);
    opacityRow->setVisible(hasOpacity);
    arrangementRow->setVisible(hasArrangement);
    descriptionRow->setVisible(hasDescription);
    eraserRow->setVisible(hasEraserDiameter);

    // Adapts a row to the rows above it. Hidden rows are skipped, because the refresh that shows
    // them passes through here again.
    auto style = [](PropertyRow* row, bool topSpacing, bool delimiter, bool label) {
        if (!row->isVisible())
            return;
        row->setTopSpacing(topSpacing);
        row->setDelimiterVisible(delimiter);
        row->setLabelVisible(label);
    };
    style(textRow, false, false, false);
    // Labels appear where stroke and fill stand together and need telling apart. With stroke, fill
    // and opacity but no text, all three are labelled, and fill and opacity also get spacing and a
    // delimiter. With stroke and opacity only, neither has a label or a delimiter, and just the
    // opacity is set off by spacing.
    style(strokeRow, hasCharFormat, false, hasFill);
    style(fillRow, hasCharFormat || hasStroke, hasStroke, hasStroke);
    style(opacityRow, hasCharFormat || hasStroke || hasFill, hasStroke && hasFill, hasStroke && hasFill);
    const bool afterOthers = hasCharFormat || hasStroke || hasFill || hasOpacity;
    // The description keeps its label even when it stands alone.
    style(descriptionRow, afterOthers, afterOthers, true);
    style(eraserRow, false, false, false);
}

// Copies the tool's values into the editors on offer. Silent setters and signal blockers keep a
// refresh from coming back as an edit. shownCharFormat and shownStroke remember what was read:
// applyCharFormat() compares with the first, onStrokeChanged() builds on the second. Without a
// tool nothing is read, and the flags have already hidden the rows.
void ObjectPropertiesWidget::Private::updateEditorsValues()
{
    if (!tool)
        return;
    if (hasCharFormat) {
        shownCharFormat = tool->property(Enums::CharFormat).value<CharFormatStruct_v2>();
        const CharFormatStruct_v2& f = shownCharFormat;
        qCDebug(lcUiCharFormat) << "PropEditorUI: show" << f;
        // An empty family is shown as "many" with empty data. applyCharFormat() ignores empty
        // data, so changing another attribute leaves the families of the selection alone.
        if (f.family.isEmpty())
            fontFamily->setCurrentDataSilently(QString(), Texts::tr("many"));
        else
            fontFamily->setCurrentDataSilently(f.family, f.family);
        // Which toggles can be used follows from the format just read. Bold and italic are greyed
        // out when they cannot, while underline disappears.
        bool canBold = false, canItalic = false, canUnderline = false;
        f.canToggle(&canBold, &canItalic, &canUnderline);
        // A state the format does not report, with hasBold false, is shown as unchecked.
        // applyCharFormat() reads the format in the same way, so a button nobody touched makes no
        // request.
        setCheckedSilently(bold, canBold && f.hasBold && f.bold);
        bold->setEnabled(canBold);
        setCheckedSilently(italic, canItalic && f.hasItalic && f.italic);
        italic->setEnabled(canItalic);
        underline->setVisible(canUnderline);
        underline->setEnabled(canUnderline);
        setCheckedSilently(underline, f.hasUnderline && f.underline);
        if (f.hasPointSize) {
            fontSize->setSpecialValueMode(false);
            fontSize->setValueSilently(f.pointSize);
        } else {
            // Without a common size the editor is put at its minimum in special value mode, where
            // it shows the "many" text from translateUi() instead of a number.
            fontSize->setSpecialValueMode(true);
            fontSize->setValueSilently(fontSize->minimum());
        }
        // A missing colour becomes transparent, the same substitute applyCharFormat() compares
        // with. If the two differed, any other edit would write a colour as well.
        textColor->setBrushSilently(QBrush(f.hasColor ? f.color : QColor(Qt::transparent), Qt::SolidPattern));
        const int alignment = f.hasAlignment ? f.alignment : int(CharFormatStruct_v2::AlignUndefined);
        setCheckedSilently(alignLeft, alignment == Qt::AlignLeft);
        setCheckedSilently(alignCenter, alignment == Qt::AlignHCenter);
        setCheckedSilently(alignRight, alignment == Qt::AlignRight);
    }
    // The pickers need no blocker for setBrush(), since only brushClicked is connected.
    if (hasFill)
        fill->setBrush(tool->property(Enums::Fill).value<QBrush>());
    if (hasStroke) {
        shownStroke = tool->property(Enums::Stroke).value<ObjectStrokeStruct>();
        strokeColor->setBrush(shownStroke.pen.brush());
        const double smallest = shownStroke.widthRange.first;
        const double largest = shownStroke.widthRange.second;
        strokeWidth->setItems(shownStroke.widthPresets);
        {
            // A new range can clamp the value left from the previous object. Unblocked, that
            // change would run onStrokeChanged() and write the old object's width to the new one.
            const QSignalBlocker blocker(strokeWidth);
            strokeWidth->setRange(smallest, largest);
        }
        strokeWidth->updateGeometry();
        // Widths equal within a relative 1e-12: a fixed width has nothing to choose.
        const bool sameWidths = std::abs(largest - smallest) <= 1e-12 * std::max(std::abs(smallest), std::abs(largest));
        strokeWidth->setVisible(!sameWidths);
        // qBound() needs a lower bound that is not above the upper one, which std::max ensures.
        // For a reversed range of 2 to 1 the upper bound becomes 2, and the width shown is 2.
        strokeWidth->setValueSilently(qBound(smallest, shownStroke.pen.widthF(), std::max(smallest, largest)));
    }
    if (hasOpacity) {
        bool ok = false;
        // A value that is not a number counts as 0. Rounding before the cast matters: 0.29 * 100
        // gives 28.999..., which a plain cast would show as 28 instead of 29.
        double value = tool->property(Enums::Opacity).toDouble(&ok);
        if (!ok)
            value = 0;
        opacity->setValueSilently(qBound(0, int(std::round(value * 100)), 100));
    }
    if (hasArrangement)
        arrangement->setState(tool->property(Enums::Arrangement).value<ArrangementStruct>());
    if (hasEraserDiameter) {
        bool ok = false;
        const int value = tool->property(Enums::EraserDiameter).toInt(&ok);
        eraserDiameter->setValueSilently(ok ? value : 0);
    }
    if (hasDescription) {
        const QString text = tool->property(Enums::AnnotDescription).toString();
        // Equal text is not set again, since replacing the content of a text edit can cost the
        // user the cursor position and the undo history.
        if (description->toPlainText() != text)
            description->setTextSilently(text);
    }
}

// Builds a request with only the attributes whose editor differs from shownCharFormat, and sends
// it in one write. Attributes the user did not touch stay out, so a selection with different sizes
// keeps them when only the colour changes. For example, clicking Bold on a 12 pt text that is not
// bold sends hasBold and bold as true, with no family, size or colour.
void ObjectPropertiesWidget::Private::applyCharFormat()
{
    if (!hasCharFormat || !tool) {
        updatePreview();
        return;
    }
    CharFormatStruct_v2 request;
    bool changed = false;
    // Set by a change of family, bold or italic. After these the format is read back from the
    // tool, which also renews which of the buttons can be used; other changes are merged locally.
    bool reread = false;

    if (fontFamily->hasCurrentItem()) {
        const QString family = fontFamily->currentData().toString();
        if (!family.isEmpty() && family != shownCharFormat.family) {
            request.family = family;
            changed = reread = true;
        }
    }
    bool canBold = false, canItalic = false, canUnderline = false;
    shownCharFormat.canToggle(&canBold, &canItalic, &canUnderline);
    if (canBold && bold->isChecked() != (shownCharFormat.hasBold && shownCharFormat.bold)) {
        request.hasBold = true;
        request.bold = bold->isChecked();
        changed = reread = true;
    }
    if (canItalic && italic->isChecked() != (shownCharFormat.hasItalic && shownCharFormat.italic)) {
        request.hasItalic = true;
        request.italic = italic->isChecked();
        changed = reread = true;
    }
    if (canUnderline && underline->isChecked() != (shownCharFormat.hasUnderline && shownCharFormat.underline)) {
        request.hasUnderline = true;
        request.underline = underline->isChecked();
        changed = true;
    }
    // A format without alignment and no button checked both give AlignUndefined here, so nothing
    // is requested until the user picks one.
    const int alignment = alignmentOf(alignLeft->isChecked(), alignCenter->isChecked(), alignRight->isChecked());
    const int shownAlignment = shownCharFormat.hasAlignment ? shownCharFormat.alignment : int(CharFormatStruct_v2::AlignUndefined);
    if (alignment != shownAlignment) {
        request.hasAlignment = true;
        request.alignment = alignment;
        changed = true;
    }
    // While "many" is shown, the number underneath is just the editor's minimum and not a size
    // anybody chose. A size missing from the format counts as 0 below, so that a chosen size
    // registers as a change.
    if (!fontSize->isSpecialValueShown()) {
        const double size = fontSize->doubleValue();
        const double shownSize = shownCharFormat.hasPointSize ? shownCharFormat.pointSize : 0.0;
        if (size != shownSize) {
            // The editor holds a real size from now on, so its minimum must read as a number again
            // and not as "many".
            fontSize->setSpecialValueMode(false);
            request.hasPointSize = true;
            request.pointSize = size;
            changed = true;
        }
    }
    const QColor color = textColor->brush().color();
    const QColor shownColor = shownCharFormat.hasColor ? shownCharFormat.color : QColor(Qt::transparent);
    if (color != shownColor) {
        request.hasColor = true;
        request.color = color;
    } else if (!changed) {
        // Reached only when the colour matches as well: there is nothing to write.
        updatePreview();
        return;
    }

    qCDebug(lcUiCharFormat) << "PropEditorUI: requested write" << request;
    tool->setProperty(Enums::CharFormat, QVariant::fromValue(request));
    if (reread) {
        updateEditorsValues();
    } else {
        // The request becomes part of the base for the next comparison. Without this merge the
        // next edit would find the same difference again and send it a second time.
        shownCharFormat.update(request);
        qCDebug(lcUiCharFormat) << "PropEditorUI: skip re-read, show merged" << shownCharFormat;
    }
    updatePreview();
}

// Keeps the three buttons exclusive by hand. Going from left to right, the click checks the right
// button, the left one is unchecked silently, and a single write follows. The unchecking of a
// button is ignored, as it carries no new alignment.
void ObjectPropertiesWidget::Private::onAlignmentToggled(WynButton* button, bool checked)
{
    if (!checked)
        return;
    for (WynButton* b : {alignLeft, alignCenter, alignRight})
        setCheckedSilently(b, b == button);
    applyCharFormat();
}

// Writes the picker's brush as it is, with or without a colour. The preview follows even if there
// is no tool to write to.
void ObjectPropertiesWidget::Private::onFillChanged()
{
    if (hasFill && tool) {
        tool->setProperty(Enums::Fill, QVariant::fromValue(fill->brush()));
        updateFillNoColor();
    }
    updatePreview();
}

void ObjectPropertiesWidget::Private::onStrokeChanged()
{
    if (hasStroke && tool) {
        // Starts from the stroke as it was read, so that parts of the pen this panel has no editor
        // for, such as dash pattern, caps and joins, survive the edit.
        ObjectStrokeStruct stroke = shownStroke;
        const double width = strokeWidth->doubleValue();
        stroke.pen.setWidthF(width);
        stroke.pen.setBrush(strokeColor->brush());
        // A QPen of width 0 is cosmetic and still draws a one-pixel line, so no line has to be
        // said through the style.
        if (isZeroWidth(width))
            stroke.pen.setStyle(Qt::NoPen);
        else if (stroke.pen.style() == Qt::NoPen)
            // Read from a stroke without a line (or one the user set to 0): a width draws again.
            stroke.pen.setStyle(Qt::SolidLine);
        tool->setProperty(Enums::Stroke, QVariant::fromValue(stroke));
        // A stroke that lost either its width or its colour changes what the other rows offer.
        const bool noWidth = isZeroWidth(width);
        const bool noColor = hasNoColor(stroke.pen.brush());
        // True when exactly one of the two is missing. Width 0 with a solid colour leads to a full
        // refresh; width 2 with a solid colour does not, nor does a stroke that lacks both. The
        // refresh ends with the fill and preview updates itself, hence the return.
        if (noWidth != noColor) {
            q->updateContent();
            return;
        }
        updateFillNoColor();
    }
    updatePreview();
}

// Turns whole percent back into the tool's fraction: 35 is written as 0.35.
void ObjectPropertiesWidget::Private::onOpacityChanged()
{
    if (hasOpacity && tool)
        tool->setProperty(Enums::Opacity, qBound(0.0, opacity->intValue() / 100.0, 1.0));
    updatePreview();
}

void ObjectPropertiesWidget::Private::onArrangementChanged()
{
    if (hasArrangement && tool) {
        tool->setProperty(Enums::Arrangement, QVariant::fromValue(arrangement->state()));
        // The panel is read anew after the write, so the bar shows the state the tool reports for
        // the new order. The refresh covers the preview too.
        q->updateContent();
        return;
    }
    updatePreview();
}

void ObjectPropertiesWidget::Private::onDescriptionEditingFinished()
{
    if (!hasDescription || !tool)
        return;
    const QString text = description->toPlainText();
    // Compares with the tool's present text, so leaving the field without a change writes nothing.
    if (text != tool->property(Enums::AnnotDescription).toString())
        tool->setProperty(Enums::AnnotDescription, text);
}

void ObjectPropertiesWidget::Private::onEraserDiameterChanged()
{
    if (hasEraserDiameter && tool)
        tool->setProperty(Enums::EraserDiameter, eraserDiameter->intValue());
    updatePreview();
}

// Allows an empty fill only where a stroke is offered beside it, as a shape with neither would
// show nothing. It must run after the flags are set and the fill has been read, because it detects
// a fallback by comparing the picker's brush before and after the switch.
void ObjectPropertiesWidget::Private::updateFillNoColor()
{
    const QBrush before = fill->brush();
    fill->setAllowNoColor(hasStroke);
    const QBrush after = fill->brush();
    // The picker fell back from no colour to its last solid colour: that is now the tool's fill.
    // A tool without a fill row keeps its defaults: only what is offered is written.
    if (after != before && hasFill)
        if (DefaultsProvider* defaults = currentDefaults())
            defaults->setBrush(toolType, after);
}

// Draws from the editors and not from the tool, so the editors must be up to date first.
// Attributes that are not offered get neutral values: a default font, no brush, no pen, full
// opacity, diameter 1. isVisibleTo() is used because isVisible() would also be false while the
// panel itself is hidden, and the preview would then miss changes.
void ObjectPropertiesWidget::Private::updatePreview()
{
    // Hidden by the hint or by the rows on offer: the next refresh fills it.
    if (!preview->isVisibleTo(q))
        return;
    QFont font;
    QColor color;
    if (hasCharFormat) {
        font.setFamily(fontFamily->currentText());
        font.setBold(bold->isChecked());
        font.setItalic(italic->isChecked());
        font.setUnderline(underline->isChecked());
        const double size = fontSize->doubleValue();
        // At its minimum the editor may be showing "many", so the sample is drawn at 12 points
        // there; other sizes are used as they are.
        font.setPointSizeF(size == fontSize->minimum().toDouble() ? 12.0 : size);
        color = textColor->brush().color();
    }
    const QBrush brush = hasFill ? fill->brush() : QBrush();
    QPen pen(Qt::NoPen);
    if (hasStroke) {
        const double width = strokeWidth->doubleValue();
        const QColor penColor = strokeColor->brush().color();
        // The sample line is solid with square caps and mitred joins, whatever the style of the
        // tool's pen. A width of 0 or a transparent colour leaves Qt::NoPen.
        if (width > 0 && penColor.isValid() && penColor != QColor(Qt::transparent))
            pen = QPen(QBrush(penColor), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    }
    const double alpha = hasOpacity ? qBound(0.0, opacity->intValue() / 100.0, 1.0) : 1.0;
    const int diameter = hasEraserDiameter ? eraserDiameter->intValue() : 1;

    // One selected object is previewed by its own kind, and with nothing selected the tool's kind
    // is used. For several objects the type stays 0 and is still passed on, whereas a 0 without a
    // selection skips the call.
    quint64 type = 0;
    if (selectedCount == 1)
        type = selectedTypes;
    else if (selectedCount == 0)
        type = toolPreviewType(toolType);
    if (selectedCount > 0 || type != 0)
        preview->setObjectType(type);
    preview->setFont(font);
    preview->setTextColor(color);
    preview->setBrush(brush);
    preview->setPen(pen);
    preview->setOpacity(alpha);
    preview->setEraserDiameter(diameter);
}

// Enables the panel by the right that belongs to the current mode. It is called when the lock
// state changes and when the mode changes, and therefore works on rights stored by
// onLockStateChanged().
void ObjectPropertiesWidget::Private::updateEnabledState()
{
    if (!q->hasValidDocWrapper()) {
        q->setEnabled(false);
        return;
    }
    ToolModesProvider* tools = q->docWrapper()->toolModesProvider();
    switch (tools ? tools->currentToolMode() : Enums::ToolMode::Null) {
    case Enums::ToolMode::ContentMode: q->setEnabled(canModifyContent); break;
    case Enums::ToolMode::AnnotsMode: q->setEnabled(canModifyAnnots); break;
    case Enums::ToolMode::FormsMode: q->setEnabled(canFillForms); break;
    // Other modes, and a document without a tool modes provider, leave the enabled state as it
    // was.
    default: break;
    }
}

ObjectPropertiesWidget::ObjectPropertiesWidget(QWidget* parent)
    : AbstractSideWidget(true, parent)
    , d(new Private(this))
{
    setObjectName(QStringLiteral("ObjectPropertiesWidget"));
    // Has to come first, since both calls below work on the widgets it creates.
    d->build();
    translateUi();
    updateContent();
}

ObjectPropertiesWidget::~ObjectPropertiesWidget() = default;

void ObjectPropertiesWidget::translateUi()
{
    AbstractSideWidget::translateUi();
    d->preview->translateUi();
    d->fontFamily->translateUi();
    d->arrangement->translateUi();
    d->updateHints();
    d->fontSize->setSuffix(Texts::tr("pt"));
    d->fontSize->setSpecialValueText(Texts::tr("many"));
    // The text and eraser rows get no label text, because updateRowsVisibility() keeps their
    // labels hidden.
    d->strokeRow->setText(Texts::tr("Stroke:"));
    d->fillRow->setText(Texts::tr("Fill:"));
    d->opacityRow->setText(Texts::tr("Opacity:"));
    d->arrangementRow->setText(Texts::tr("Arrangement:"));
    d->descriptionRow->setText(Texts::tr("Description:"));
    d->strokeWidth->setSuffix(Texts::tr("pt"));
    d->eraserDiameter->setSuffix(Texts::tr("pt"));
}

// Names the number of objects when several are selected, the kind of a single one, or otherwise
// the tool. The selection comes from the last refresh, so updateContent() fills those fields
// before it calls updateTitle().
QString ObjectPropertiesWidget::title() const
{
    if (d->selectedCount >= 2)
        return Texts::tr("Selected: %1").arg(d->selectedCount);
    if (d->selectedCount == 1) {
        const char* text = selectionTitle(d->selectedTypes);
        return text ? Texts::tr(text) : QString();
    }
    Enums::ToolType type = Enums::ToolType::Null;
    // Asks for the tool directly, as d->toolType stays Null outside the content and annots modes.
    // Without a document or provider the application-wide tool is used.
    if (ToolModesProvider* tools = docWrapper() ? docWrapper()->toolModesProvider() : nullptr)
        type = tools->currentToolType();
    else if (UiHost* host = UiHost::instance())
        type = host->currentToolType();
    const char* text = toolTitle(type);
    return text ? Texts::tr(text) : QString();
}

// Runs the full refresh, and its order matters. Everything is reset first, so a closed document or
// a mode without properties ends with all rows off. The rows are settled before the preview, which
// checks its visibility; the fill is read before updateFillNoColor() compares it; and the preview
// comes last because it draws from the editors.
void ObjectPropertiesWidget::updateContent()
{
    // Holds back painting until rows and values agree, which avoids flicker from half-updated
    // states.
    setUpdatesEnabled(false);
    d->tool = nullptr;
    d->toolType = Enums::ToolType::Null;
    d->selectedCount = 0;
    d->selectedTypes = 0;
    d->hasCharFormat = d->hasStroke = d->hasFill = d->hasOpacity = false;
    d->hasArrangement = d->hasDescription = d->hasEraserDiameter = false;

    ToolModesProvider* tools = hasValidDocWrapper() ? docWrapper()->toolModesProvider() : nullptr;
    if (tools) {
        const Enums::ToolMode mode = tools->currentToolMode();
        // In any other mode, the forms mode included, d->tool stays null and no property is
        // offered.
        if (mode == Enums::ToolMode::ContentMode || mode == Enums::ToolMode::AnnotsMode)
            d->tool = tools->currentTool();
    }
    if (AbstractToolMode* tool = d->tool.data()) {
        // tools cannot be null here, as d->tool is set only where it was found.
        d->toolType = tools->currentToolType();
        d->selectedCount = tool->selectedObjectsCount();
        d->selectedTypes = tool->selectedObjectTypes();
        const QVector<int> types = tool->availablePropertyTypes();
        d->hasCharFormat = types.contains(Enums::CharFormat);
        d->hasStroke = types.contains(Enums::Stroke);
        d->hasFill = types.contains(Enums::Fill);
        d->hasOpacity = types.contains(Enums::Opacity);
        d->hasArrangement = types.contains(Enums::Arrangement);
        d->hasDescription = types.contains(Enums::AnnotDescription);
        d->hasEraserDiameter = types.contains(Enums::EraserDiameter);
    }

    updateTitle();
    d->updateHints();
    d->updateRowsVisibility();
    d->updateEditorsValues();
    d->updateFillNoColor();
    d->updatePreview();
    setUpdatesEnabled(true);

    // Handled after the refresh, since only now do the selection and the rows describe the new
    // object. The flag is cleared before the focus moves, so the request is served once even if a
    // focus change sets off another refresh.
    if (d->focusDescriptionRequested) {
        d->focusDescriptionRequested = false;
        // A new sticky note is there to be written in; any other new object is there to be moved,
        // restyled or deleted from the view.
        const bool note = d->selectedCount == 1 && d->selectedTypes == SX::ObjectTypes::AnnotNote;
        // The visibility test is needed because the description row may be on offer in a panel
        // that is itself hidden, where the edit cannot take the focus.
        if (note && d->hasDescription && d->description->isVisible()) {
            d->description->setFocus(Qt::OtherFocusReason);
        } else if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
            // Focus outside this panel is left alone. Inside it, an editor would keep receiving
            // the keys meant for the new object, so the focus goes on to the viewer if there is
            // one.
            focus->clearFocus();
            if (QWidget* view = hasValidDocWrapper() ? docWrapper()->viewerHostWidget() : nullptr)
                view->setFocus(Qt::OtherFocusReason);
        }
    }
}

void ObjectPropertiesWidget::onDocWrapperChanged()
{
    if (hasValidDocWrapper()) {
        if (ToolModesProvider* tools = docWrapper()->toolModesProvider()) {
            addDocConnection(connect(tools, &ToolModesProvider::updatePropertiesUiRequest, this, &AbstractSideWidget::startUpdateTimer));
            // Only notes the request. The selection shown at this moment may still be the old one,
            // so the focus waits for the next updateContent().
            addDocConnection(connect(tools, &ToolModesProvider::startEditAnnotDescription, this,
                                     [this] { d->focusDescriptionRequested = true; }));
        }
    }
    AbstractSideWidget::onDocWrapperChanged();
}

// Without a security object all three rights are denied. They are stored, because a later mode
// change needs them without a new lock event.
void ObjectPropertiesWidget::onLockStateChanged(DocSecurity* security)
{
    d->canModifyContent = security && security->canModifyContent();
    d->canModifyAnnots = security && security->canModifyAnnots();
    d->canFillForms = security && security->canFillForms();
    d->updateEnabledState();
}

void ObjectPropertiesWidget::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    Q_UNUSED(mode)
    // The rights of the new mode hold from now on, not those of the mode the lock state met.
    d->updateEnabledState();
    startUpdateTimer();
}

// The type is not kept: when the timer fires, updateContent() asks for the tool that is current by
// then.
void ObjectPropertiesWidget::onCurrentToolChanged(Enums::ToolType type)
{
    Q_UNUSED(type)
    startUpdateTimer();
}
