// The "Apply font to selection" test dialog: three lookups in the font catalogue, and the result
// written straight into the selected page text, past the undo stack and the object properties.

#include "ui/servicemodewindow_fonts.h"
#include "ui/servicemodewindow_p.h"

#include "core/docwrapper.h"
#include "core/properties/propertyobjects.h"
#include "core/toolmodesprovider.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxviewer.h>
#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndialog.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynspinbox.h>
#include <wyndesktopapp/wynui.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int PageContentToolState = SX::Viewer::tool_mode_page_content;

// Shows the message as plain text. The box's result is stored only when the caller passes a place
// for it, so simple notices can leave the pointer out.
void inform(const QString& message, const QString& title = QString(), const QString& b1 = QString(),
            const QString& b2 = QString(), int* answer = nullptr)
{
    const int result = WynUi::instance()->messageBox(WynUi::plainText(message), title, WynUi::Info, b1, b2);
    if (answer)
        *answer = result;
}

WynLineEdit* lineEdit()
{
    return WynStyleLookup::theme().createLineEdit(23, 255, nullptr);
}

WynButton* button(int type, const QString& text)
{
    WynButton* made = WynStyleLookup::theme().createButton(type, QString(), nullptr);
    made->setText(text);
    return made;
}

WynSpinBox* spinBox(int minimum, int maximum, int value, int step)
{
    auto* box = new WynSpinBox;
    // The range goes in before the value, so that the weight's 400 already lies within 100 to 900
    // when it is set.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setSingleStep(step);
    return box;
}

// A titled row of widgets whose "Apply" looks a font up and applies it.
QGroupBox* group(const QString& title, const QList<QWidget*>& widgets, ServiceModeWindow* window,
                 std::function<SX::FontsHelper::FontInfo(const SX::FontsHelper&)> lookUp)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QHBoxLayout(box);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    WynButton* apply = button(3, QStringLiteral("Apply"));
    layout->addWidget(apply);
    // The lookup runs at each click and so uses what the fields hold at that moment. It keeps
    // plain pointers to those fields, which works because they sit in the same group box as the
    // button. Without a font catalogue a default-constructed FontInfo is passed on, and
    // applyFontToSelection() still makes its checks.
    QObject::connect(apply, &WynButton::clicked, window, [window, lookUp] {
        const SX::FontsHelper* fonts = SX::sdkFontsHelper();
        applyFontToSelection(window, fonts ? lookUp(*fonts) : SX::FontsHelper::FontInfo());
    });
    return box;
}

QLabel* label(const QString& text)
{
    return new QLabel(text);
}

} // namespace

void ServiceModeWindow::Private::showApplyFontDialog()
{
    // One dialog serves the window: while the pointer still refers to one, it is brought up again
    // with its fields as they were left.
    if (applyFontDialog) {
        applyFontDialog->activateOverParent();
        return;
    }
    WynLineEdit* psName = lineEdit();
    WynLineEdit* displayName = lineEdit();
    WynButton* bold = button(6, QStringLiteral("Bold"));
    WynButton* italic = button(6, QStringLiteral("Italic"));
    WynLineEdit* family = lineEdit();
    WynSpinBox* weight = spinBox(100, 900, 400, 100);
    WynSpinBox* style = spinBox(0, 2, 0, 1);
    WynSpinBox* stretch = spinBox(1, 9, 5, 1);
    QGroupBox* byPsName = group(QStringLiteral("From PsName"), {label(QStringLiteral("psName:")), psName}, window,
                                [psName](const SX::FontsHelper& fonts) { return fonts.fontInfoFromPsName(psName->text()); });
    QGroupBox* byDisplayName = group(
        QStringLiteral("From DisplayName"), {label(QStringLiteral("DisplayName:")), displayName, bold, italic}, window,
        [displayName, bold, italic](const SX::FontsHelper& fonts) {
            return fonts.existingFontInfoFromDisplayName(displayName->text(), bold->isChecked(), italic->isChecked());
        });
    QGroupBox* byFamily = group(QStringLiteral("From Family"),
                                {label(QStringLiteral("Family:")), family, label(QStringLiteral("Weight:")), weight,
                                 label(QStringLiteral("Style:")), style, label(QStringLiteral("Stretch:")), stretch},
                                window, [family, weight, style, stretch](const SX::FontsHelper& fonts) {
                                    return fonts.fontInfoFromFamily(family->text(), weight->value(), style->value(),
                                                                    stretch->value());
                                });

    auto* dialog = new WynDialog(0, window);
    applyFontDialog = dialog;
    // Leaves the document usable while the dialog is open; the selection is read at the click on
    // "Apply", so it can be changed between two tries.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setTitle(QStringLiteral("Apply font to selection"));
    dialog->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    dialog->setObjectName(QStringLiteral("Service_ApplyFontToSelectionDialog"));
    // The group boxes were made without a parent; adding them to this layout makes them children
    // of the content widget, which then owns them.
    auto* layout = new QVBoxLayout(dialog->contentWidget());
    layout->addWidget(byPsName);
    layout->addWidget(byDisplayName);
    layout->addWidget(byFamily);
    dialog->addButton(1, button(1, QStringLiteral("Close")), true);
    dialog->readState();
    dialog->activateOverParent();
    // Each hiding stores the geometry the next creation restores.
    QPointer<WynDialog> guard(dialog);
    // The guard turns null once the dialog is destroyed, and the comparison keeps a dialog that is
    // no longer the current one from writing its state.
    QObject::connect(dialog, &WynWidget::hided, dialog, [this, guard] {
        if (guard && applyFontDialog == guard)
            guard->writeState();
    });
}

// Works in stages: a valid document, exactly one selected text object, the user's consent, then
// the change. The first two failures are reported in a box; a refusal, or a missing catalogue,
// text interface or default style, ends the call silently.
void applyFontToSelection(ServiceModeWindow* window, const SX::FontsHelper::FontInfo& info)
{
    if (!window || !window->hasValidDocWrapper()) {
        inform(QStringLiteral("Need a document"));
        return;
    }
    ToolModesProvider* tools = window->docWrapper()->toolModesProvider();
    // Without a tools provider the state is null, which leads to the same "Select text object"
    // message as a wrong selection.
    SX::Viewer::IToolState* state = tools ? tools->cachedSxToolState() : nullptr;
    const QString call = QStringLiteral("ServiceModeWindow: apply font to selection");
    // A counted reference of the one selected object, or null.
    SX::ObjPtr<SX::IRefObject> selected;
    SX::guarded(call, [&] {
        // This test must come before the static_cast below, which checks nothing itself: the state
        // is treated as a page-content state only in that mode.
        if (!state || state->get_ToolMode() != PageContentToolState)
            return;
        auto* content = static_cast<SX::Viewer::IToolStatePageContent*>(state);
        // With no object or with several, the reference stays null and the user is asked to select
        // text.
        if (content->get_SelectionCount() == 1)
            selected = content->GetSelection(0);
    });
    if (!selected || !SX::guarded(call, [&] { return SX::ObjectTypes::isText(selected); }, false)) {
        inform(QStringLiteral("Select text object"));
        return;
    }
    int answer = 0;
    // The box shows the font that was found before anything changes. The counted reference in
    // "selected" holds the object while the box is open, even if the selection changes meanwhile.
    inform(info.toString(), QStringLiteral("Apply to selection?"), QStringLiteral("Cancel"), QStringLiteral("Apply"),
           &answer);
    // The buttons are passed as "Cancel", then "Apply", and 2 stands for the second; any other
    // answer leaves the text alone.
    if (answer != 2)
        return;
    const SX::FontsHelper* fonts = SX::sdkFontsHelper();
    if (!fonts)
        return;
    SX::guarded(call, [&] {
        auto* text = static_cast<SX::Content::IRichText*>(PropertyObjects::asRichObject(selected));
        if (!text)
            return;
        SX::Content::ITextStyle* current = text->get_DefaultStyle();
        const unsigned length = text->get_Length();
        if (!current)
            return;
        // An empty text has only the style of what is typed into it, which changes in place.
        if (length == 0) {
            fonts->applyFontInfo(info, current);
            return;
        }
        // Otherwise a copy for every character: styles are shared between the characters that use them.
        const SX::ObjPtr<SX::Content::ITextStyle> style(current->Clone());
        // The copy gets its font before it is handed to the text, so the shared default style
        // stays as it was.
        fonts->applyFontInfo(info, style.get());
        // Covers the text from its start over its full length: a text of 5 characters gets the one
        // style on all 5. As that style is a copy of the default one, characters that were styled
        // differently end up alike.
        text->SetStyle(0, length, style.get());
    });
}
