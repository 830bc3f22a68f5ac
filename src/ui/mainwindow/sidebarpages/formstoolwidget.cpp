/*
 * Side page of the forms tool with two check boxes for highlighting form fields, or a hint in
 * their place while the hand tool is current. The boxes and the document's FormsToolMode are tied
 * both ways: toggling a box calls the mode's setter, and updateContent() reads the mode's state
 * back into the boxes. A change of document looks the mode up anew, a change of tool is only
 * recorded, and both then start the update timer.
 */
#include "ui/mainwindow/sidebarpages/formstoolwidget.h"

#include "core/docwrapper.h"
#include "core/toolmodes/formstoolmode.h"
#include "core/toolmodesprovider.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int CheckBoxType = 6;
constexpr int HintFontSizeRole = 0;

WynButton* checkBox(QWidget* parent)
{
    WynStyle* style = WynStyle::instance();
    if (style)
        return style->createButton(CheckBoxType, QString(), parent);
    // Without a style the plain button has to be made checkable by hand, or it would never emit
    // toggled.
    auto* button = new WynButton(parent);
    button->setCheckable(true);
    return button;
}

} // namespace

class FormsToolWidget::Private {
public:
    // Guarded, because the mode is not owned here and may be deleted first; updateContent() then
    // sees null and disables the boxes.
    QPointer<FormsToolMode> formsMode;
    QLabel* hintLabel = nullptr;
    WynButton* highlightFieldsBox = nullptr;
    WynButton* highlightRequiredBox = nullptr;
    Enums::ToolType currentTool = Enums::ToolType::Null;

    // Hint and check boxes exclude each other: a non-empty hint hides both boxes, an empty one
    // hides the label. Needs all three widgets, so the constructor calls it only after creating
    // them.
    void updateHint()
    {
        const QString hint = currentTool == Enums::ToolType::FormsHandTool
                                 ? QCoreApplication::translate(
                                       "MainWindow_ObjectProperties",
                                       "Place here document meta info or hint about hand tool behavior")
                                 : QString();
        const bool withHint = !hint.isEmpty();
        highlightFieldsBox->setVisible(!withHint);
        highlightRequiredBox->setVisible(!withHint);
        hintLabel->setText(hint);
        hintLabel->setVisible(withHint);
    }
};

FormsToolWidget::FormsToolWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("FormsToolWidget"));
    QVBoxLayout* layout = contentLayout();
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(9);
    d->hintLabel = new QLabel(this);
    if (WynStyle* style = WynStyle::instance())
        style->applyFontSize(d->hintLabel, HintFontSizeRole);
    d->hintLabel->setAlignment(Qt::AlignCenter);
    d->hintLabel->setWordWrap(true);
    d->highlightFieldsBox = checkBox(this);
    d->highlightRequiredBox = checkBox(this);
    layout->addWidget(d->hintLabel);
    layout->addWidget(d->highlightFieldsBox);
    layout->addWidget(d->highlightRequiredBox);
    layout->addStretch();
    d->updateHint();
    // No mode is set yet, so this leaves both boxes disabled until a document brings one.
    updateContent();
}

FormsToolWidget::~FormsToolWidget() = default;

QString FormsToolWidget::title() const
{
    return QCoreApplication::translate("MainWindow_FormsTool", "Forms tool");
}

void FormsToolWidget::translateUi()
{
    AbstractSideWidget::translateUi();
    d->highlightFieldsBox->setText(QCoreApplication::translate("MainWindow_FormsTool", "Highlight form fields"));
    d->highlightRequiredBox->setText(
        QCoreApplication::translate("MainWindow_FormsTool", "Highlight required fields"));
}

void FormsToolWidget::updateContent()
{
    // A document without form fields has nothing to highlight, so its boxes are disabled like
    // those of a page without a document. They keep their last check marks in that case.
    const bool active = d->formsMode && d->formsMode->hasFormFields();
    d->highlightFieldsBox->setEnabled(active);
    d->highlightRequiredBox->setEnabled(active);
    if (active) {
        // Showing the mode's state must not send it back.
        d->highlightFieldsBox->setChecked(d->formsMode->highlightForms());
        d->highlightRequiredBox->setChecked(d->formsMode->highlightRequiredForms());
    }
    d->updateHint();
}

QLabel* FormsToolWidget::hintLabel() const
{
    return d->hintLabel;
}

WynButton* FormsToolWidget::highlightFieldsBox() const
{
    return d->highlightFieldsBox;
}

WynButton* FormsToolWidget::highlightRequiredBox() const
{
    return d->highlightRequiredBox;
}

void FormsToolWidget::onDocWrapperChanged()
{
    // Cleared first, so that with no valid document, or one without this mode, the previous
    // document's mode is not kept.
    d->formsMode.clear();
    DocWrapper* doc = hasValidDocWrapper() ? docWrapper() : nullptr;
    // The mode is always fetched under FormsSelectTool, whichever tool is current. The cast gives
    // null if the provider returns another type, and the boxes then stay unconnected.
    if (ToolModesProvider* tools = doc ? doc->toolModesProvider() : nullptr)
        d->formsMode = dynamic_cast<FormsToolMode*>(tools->getTool(Enums::ToolType::FormsSelectTool));
    if (FormsToolMode* mode = d->formsMode.data()) {
        addDocConnection(connect(d->highlightFieldsBox, &WynButton::toggled, mode, &FormsToolMode::setHighlightForms));
        addDocConnection(
            connect(d->highlightRequiredBox, &WynButton::toggled, mode, &FormsToolMode::setHighlightRequiredForms));
    }
    AbstractSideWidget::onDocWrapperChanged();
    startUpdateTimer();
}

void FormsToolWidget::onCurrentToolChanged(Enums::ToolType tool)
{
    // Only stored here; the hint and the boxes follow when updateContent() next runs updateHint().
    d->currentTool = tool;
    startUpdateTimer();
}
