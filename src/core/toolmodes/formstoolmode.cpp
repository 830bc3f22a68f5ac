/*
 * Works out when the viewer may fill in form fields and passes that on to the viewer config. The
 * constructor counts the fields once and loads the two highlight choices. Tool state changes and
 * the highlight setters then lead through updateFormFilling(), which weighs fields, rights and
 * current tool, to applyFormFilling(), which stores the result and hands it on. Ending the mode
 * goes to applyFormFilling() directly.
 */
#include "core/toolmodes/formstoolmode.h"

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "core/viewerconfig.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "sx/sxexceptions.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>

namespace {

// The object-type bit of widget annotations: the mode sees form fields only.
constexpr quint64 WidgetAnnotKind = quint64(1) << 33;

} // namespace

FormsToolMode::FormsToolMode(ToolModesProvider* provider)
    : AbstractToolMode(provider)
{
    if (SX::PDF::IDocument* document = doc ? doc->sxPdfDocument() : nullptr) {
        SX::PDF::IForm* form = SX::guarded(QStringLiteral("sxPdfDocument->get_Form()"), [document] { return document->get_Form(); }, nullptr);
        // A missing form and a failed read both count as 0 fields, which keeps form filling off
        // for good, as the count is not taken again.
        const unsigned count = form ? SX::guarded(QStringLiteral("sxForm->get_FieldCount()"), [form] { return form->get_FieldCount(); }, 0u) : 0u;
        qCInfo(lcToolsForms) << "Form fields count:" << count;
        m_hasFormFields = count > 0;
        if (m_hasFormFields)
            SX::guarded(QStringLiteral("sxForm->set_AutoUpdateAppearances(true)"), [form] { form->set_AutoUpdateAppearances(true); });
    }
    if (SettingsProvider* settings = SettingsProvider::instance()) {
        m_highlightForms = settings->get_highlightForms();
        m_highlightRequiredForms = settings->get_highlightRequiredForms();
    }
    updateFormFilling();
}

void FormsToolMode::onEndToolMode()
{
    // The provider still has this mode as its current tool while it ends it, so
    // updateFormFilling() could find filling allowed and leave it on.
    applyFormFilling(false);
    AbstractToolMode::onEndToolMode();
}

void FormsToolMode::onSxToolStateChanged(SX::Viewer::IToolState* state)
{
    AbstractToolMode::onSxToolStateChanged(state);
    updateFormFilling();
}

int FormsToolMode::sxToolModeForToolType(Enums::ToolType) const
{
    // For this mode the provider caches no tool state, so cachedSxToolState() is null once the
    // viewer reports it.
    return SX::Viewer::tool_mode_none;
}

quint64 FormsToolMode::acceptedObjectKinds() const
{
    return WidgetAnnotKind;
}

bool FormsToolMode::hasFormFields() const
{
    return m_hasFormFields;
}

bool FormsToolMode::highlightForms() const
{
    return m_highlightForms;
}

bool FormsToolMode::highlightRequiredForms() const
{
    return m_highlightRequiredForms;
}

// The choice is kept in this object and shown by the viewer; it is not written back to the
// settings here.
void FormsToolMode::setHighlightForms(bool on)
{
    if (on == m_highlightForms)
        return;
    m_highlightForms = on;
    updateFormFilling();
}

void FormsToolMode::setHighlightRequiredForms(bool on)
{
    if (on == m_highlightRequiredForms)
        return;
    m_highlightRequiredForms = on;
    updateFormFilling();
}

void FormsToolMode::updateFormFilling()
{
    const DocSecurity* security = doc ? doc->docSecurity() : nullptr;
    const bool current = provider() && provider()->currentTool() == this;
    // Without a document there is no security object either, and the answer is off.
    applyFormFilling(m_hasFormFields && security && security->canFillForms() && current);
}

bool FormsToolMode::takesTabKey() const
{
    return m_formFilling;
}

void FormsToolMode::applyFormFilling(bool enable)
{
    // Stored even when there is no viewer config, since takesTabKey() answers from it.
    m_formFilling = enable;
    // Highlighting is sent as off whenever filling is off, while the members keep the user's
    // choice. With m_highlightForms true and enable false the viewer gets false, and gets true
    // again at the next enabling.
    if (ViewerConfig* config = doc ? doc->viewerConfig() : nullptr)
        config->setEnableFormFilling(enable, enable && m_highlightForms, enable && m_highlightRequiredForms);
}
