/*
 * Reads and changes the zoom, fit mode, page layout and form display of an engine viewer through
 * the canvas, settings and form-filling interfaces that init fetches once. The setters write to
 * the engine and leave the cached layout, fit and zoom alone. onLayoutChanged then compares the
 * engine's state with those caches, updates them and emits the signals, so a change becomes
 * visible to listeners only when that slot runs. Engine calls go through SX::guarded, which takes
 * a fallback where a result is needed. A null interface makes the setters do nothing and the
 * getters answer a neutral value.
 */
#include "viewerconfig.h"

#include "docwrapper.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

#include <QtMath>

#include <cmath>

namespace {

constexpr unsigned HighlightFields = SX::draw_opt_highlight_fields;
constexpr unsigned HighlightRequiredFields = SX::draw_opt_highlight_req_fields;
// Neither highlight bit is in this set, so form fields start without highlighting until
// setEnableFormFilling or setDrawOptions adds the bits.
constexpr unsigned InitialDrawOptions = SX::draw_opt_allow_smooth_lines | SX::draw_opt_force_unicode_text;

// Used for the step targets only: setZoom drops a value outside the range instead of clamping it.
int clampZoom(int percent)
{
    return qBound(ViewerConfig::MinZoom, percent, ViewerConfig::MaxZoom);
}

// The fallback serves while no Style instance exists.
QColor styleColor(int role, const QColor& fallback)
{
    const Style* style = Style::instance();
    return style ? style->color(WynStyle::ColorRole(role)) : fallback;
}

} // namespace

ViewerConfig::ViewerConfig(SX::Viewer::IViewer* viewer, DocWrapper* doc) : QObject(doc), m_viewer(viewer), m_doc(doc)
{
    init();
}

ViewerConfig::ViewerConfig(SX::Viewer::IViewer* viewer, QObject* parent)
    : QObject(parent), m_viewer(viewer), m_doc(nullptr)
{
    init();
}

ViewerConfig::~ViewerConfig()
{
    qCDebug(lcViewerConfig) << "Instance destroyed:" << this;
}

void ViewerConfig::init()
{
    // An interface that cannot be fetched stays null, and the methods below test for that before
    // they use it.
    if (SX::Viewer::IViewer* viewer = m_viewer) {
        m_settings = SX::guarded(QStringLiteral("sxViewer->get_Settings()"), [viewer] { return viewer->get_Settings(); },
                                 nullptr);
        m_canvas = SX::guarded(QStringLiteral("sxViewer->get_Canvas()"), [viewer] { return viewer->get_Canvas(); }, nullptr);
    }
    if (SX::Viewer::IViewerSettings* settings = m_settings) {
        m_formFilling = SX::guarded(QStringLiteral("sxViewerSettings->get_FormFilling()"),
                                    [settings] { return settings->get_FormFilling(); }, nullptr);
        const SX::sx_color background = SX::fromQColor(styleColor(1018, QColor(0xE6, 0xE6, 0xE6)));
        const SX::sx_color marking = SX::fromQColor(styleColor(1020, QColor(0xFF, 0x00, 0x4F)));
        const SX::sx_color page = SX::fromQColor(styleColor(1019, QColor(0xFF, 0xFF, 0xFF)));
        SX::Viewer::IFormFillingSettings* formFilling = m_formFilling;
        // One guard spans the whole batch: a setter that throws skips those after it, Apply
        // included.
        SX::guarded(QStringLiteral("sxViewerSettings initial values"), [&] {
            settings->set_PageSpacing(3);
            settings->set_PageBorderWidth(0);
            settings->set_PageShadowWidth(0);
            settings->set_KeyScrollStep(100);
            settings->set_HighResDelay(300);
            settings->set_DrawOptions(InitialDrawOptions);
            settings->set_BackgroundColor(background);
            settings->set_MarkingColor(marking);
            settings->set_PageColor(page);
            settings->set_ColorMode(0);
            if (formFilling)
                formFilling->set_HighlightMode(0);
            settings->Apply();
        });
    }
    // The caches start from the engine's own state, because setLayoutMode and setZoom below
    // compare against them and would otherwise skip or repeat a change wrongly.
    m_fitMode = fitMode();
    m_zoom = zoom();
    m_layoutMode = layoutMode();

    if (const SettingsProvider* provider = SettingsProvider::instance()) {
        setLayoutMode(provider->get_defViewerLayoutMode());
        switch (const Enums::ViewerZoom zoom = provider->get_defViewerZoom()) {
        case Enums::FitWidth: setFitMode(SX::fit_width); break;
        case Enums::FitHeight: setFitMode(SX::fit_height); break;
        case Enums::FitPage: setFitMode(SX::fit_page); break;
        // Any value but the three fits is taken as the percentage itself, so setZoom ignores one
        // outside 10 to 1000 and the engine keeps its zoom.
        default: setZoom(int(zoom)); break;
        }
    }
    // The engine announced those changes at once, before anyone could listen (the document
    // connects its viewer's events after making this object): take them up in the next pass.
    QMetaObject::invokeMethod(this, &ViewerConfig::onLayoutChanged, Qt::QueuedConnection);
    qCDebug(lcViewerConfig) << "Instance created:" << this;
}

// Answers the next multiple of 25 above the truncated percent. 110 gives 135 / 25 = 5, so 125; 100
// gives 125 too. 990 gives 1000, and 1000 gives 1025, which is clamped back to 1000.
int ViewerConfig::zoomInTarget(double percent)
{
    const int p = int(percent);
    return clampZoom((p + ZoomStep) / ZoomStep * ZoomStep);
}

// Between two steps it falls to the lower one, on a step it goes one step down: 110 gives 100, and
// 100 gives 75. 25 gives 0, which is clamped to 10.
int ViewerConfig::zoomOutTarget(double percent)
{
    const int p = int(percent);
    return clampZoom(p % ZoomStep != 0 ? p / ZoomStep * ZoomStep : p - ZoomStep);
}

namespace {

// The engine counts in factors, where 1.0 is 100 percent. 0.0 stands for a zoom that could not be
// read.
double zoomFactor(SX::Viewer::ICanvas* canvas)
{
    if (!canvas)
        return 0.0;
    return SX::guarded(QStringLiteral("sxCanvas->get_Zoom()"), [canvas] { return canvas->get_Zoom(); }, 0.0);
}

} // namespace

// Because whole percents are compared in onLayoutChanged, a move from factor 1.251 to 1.254 is not
// announced: both are 125.
int ViewerConfig::zoom() const
{
    // Halves away from zero.
    return int(std::lround(zoomFactor(m_canvas) * 100));
}

void ViewerConfig::setZoom(int percent)
{
    if (percent == m_zoom || percent < MinZoom || percent > MaxZoom)
        return;
    SX::Viewer::ICanvas* canvas = m_canvas;
    if (!canvas)
        return;
    qCDebug(lcViewerConfig) << "Set zoom:" << percent;
    // The engine takes a factor, so 125 is passed as 1.25. m_zoom is left to onLayoutChanged;
    // writing it here would make that slot see no change and emit no zoomChanged.
    SX::guarded(QStringLiteral("sxCanvas->set_Zoom()"), [canvas, percent] { canvas->set_Zoom(percent / 100.0); });
}

// Steps from the engine's live factor, which a fit mode may have left between two steps.
void ViewerConfig::zoomIn()
{
    if (m_canvas)
        setZoom(zoomInTarget(zoomFactor(m_canvas) * 100));
}

void ViewerConfig::zoomOut()
{
    if (m_canvas)
        setZoom(zoomOutTarget(zoomFactor(m_canvas) * 100));
}

int ViewerConfig::fitMode() const
{
    SX::Viewer::ICanvas* canvas = m_canvas;
    if (!canvas)
        return SX::fit_none;
    return SX::guarded(QStringLiteral("sxCanvas->get_FitMode()"), [canvas] { return canvas->get_FitMode(); },
                       int(SX::fit_none));
}

// Passes the mode on without comparing it with m_fitMode, unlike setZoom, which first checks its
// cache.
void ViewerConfig::setFitMode(int mode)
{
    SX::Viewer::ICanvas* canvas = m_canvas;
    if (!canvas)
        return;
    SX::guarded(QStringLiteral("sxCanvas->set_FitMode()"), [canvas, mode] { canvas->set_FitMode(mode); });
}

bool ViewerConfig::isFitPage() const
{
    return fitMode() == SX::fit_page;
}

bool ViewerConfig::isFitWidth() const
{
    return fitMode() == SX::fit_width;
}

bool ViewerConfig::isFitHeight() const
{
    return fitMode() == SX::fit_height;
}

void ViewerConfig::zoomFitPage()
{
    setFitMode(SX::fit_page);
}

void ViewerConfig::zoomFitWidth()
{
    setFitMode(SX::fit_width);
}

void ViewerConfig::zoomFitHeight()
{
    setFitMode(SX::fit_height);
}

// FacingContinuous needs both a continuous view mode and a page layout other than single. All
// else, a failed read included, is reported as Continuous.
Enums::ViewerLayoutMode ViewerConfig::layoutMode() const
{
    SX::Viewer::ICanvas* canvas = m_canvas;
    SX::Viewer::IViewerSettings* settings = m_settings;
    if (!canvas || !settings)
        return Enums::Continuous;
    int viewMode = 0;
    int layout = SX::layout_single;
    if (!SX::guarded(QStringLiteral("sxViewer layout mode"), [&] {
            viewMode = settings->get_ViewMode();
            layout = canvas->get_PageLayout();
        }))
        return Enums::Continuous;
    return viewMode == SX::view_mode_continuous && layout != SX::layout_single ? Enums::FacingContinuous
                                                                                 : Enums::Continuous;
}

void ViewerConfig::setLayoutMode(Enums::ViewerLayoutMode mode)
{
    if (mode == m_layoutMode)
        return;
    SX::Viewer::ICanvas* canvas = m_canvas;
    SX::Viewer::IViewerSettings* settings = m_settings;
    if (!canvas || !settings)
        return;
    // Both supported modes scroll continuously, so the view mode is brought to that first and only
    // the page layout tells the two apart.
    SX::guarded(QStringLiteral("sxViewerSettings->set_ViewMode()"), [settings] {
        if (settings->get_ViewMode() != SX::view_mode_continuous)
            settings->set_ViewMode(SX::view_mode_continuous);
    });
    qCDebug(lcViewerConfig).noquote() << "Change page layout mode to" << Enums::keyName(mode);
    int layout = 0;
    if (mode == Enums::Continuous)
        layout = SX::layout_single;
    else if (mode == Enums::FacingContinuous)
        layout = SX::layout_facing;
    // A mode that is neither of the two leaves layout at 0, and the engine's page layout is not
    // touched.
    if (layout)
        SX::guarded(QStringLiteral("sxCanvas->set_PageLayout()"), [canvas, layout] { canvas->set_PageLayout(layout); });
    // The engine's layout-change event brings the cache up to date.
    applySettings();
}

void ViewerConfig::applySettings()
{
    if (SX::Viewer::IViewerSettings* settings = m_settings)
        SX::guarded(QStringLiteral("sxViewerSettings->Apply()"), [settings] { settings->Apply(); });
}

// Writes only what differs from the engine's live state. When nothing differs it neither applies
// the settings nor asks for a repaint, so calling it again with the same arguments is cheap.
void ViewerConfig::setEnableFormFilling(bool enable, bool highlightAll, bool highlightRequired)
{
    SX::Viewer::IViewerSettings* settings = m_settings;
    if (!settings)
        return;
    bool changed = false;
    const unsigned options = unsigned(drawOptions());
    unsigned wanted = options;
    // Only the two highlight bits are set or cleared; other options, such as smooth lines, keep
    // their value.
    wanted = highlightAll ? wanted | HighlightFields : wanted & ~HighlightFields;
    wanted = highlightRequired ? wanted | HighlightRequiredFields : wanted & ~HighlightRequiredFields;
    if (wanted != options) {
        SX::guarded(QStringLiteral("sxViewerSettings->set_DrawOptions()"),
                    [settings, wanted] { settings->set_DrawOptions(wanted); });
        changed = true;
    }
    // Without a form-filling interface the enable argument has no effect, but the highlighting
    // above is still applied.
    if (SX::Viewer::IFormFillingSettings* formFilling = m_formFilling) {
        if (formFillingEnabled() != enable) {
            SX::guarded(QStringLiteral("sxFormFillingSettings->set_Enabled()"),
                        [formFilling, enable] { formFilling->set_Enabled(enable); });
            changed = true;
        }
    }
    if (!changed)
        return;
    qCInfo(lcViewerConfig) << "Form filling changed. Enable:" << enable << "highlightAll:" << highlightAll
                           << "highlightRequired:" << highlightRequired;
    applySettings();
    // Asks for the annotations only, not the pages, and comes after the settings are applied so
    // that a repaint already uses them.
    emit invalidateViewer(false, true);
}

bool ViewerConfig::formFillingEnabled() const
{
    SX::Viewer::IFormFillingSettings* formFilling = m_formFilling;
    if (!formFilling)
        return false;
    return SX::guarded(QStringLiteral("sxFormFillingSettings->get_Enabled()"),
                       [formFilling] { return formFilling->get_Enabled(); }, false);
}

int ViewerConfig::drawOptions() const
{
    SX::Viewer::IViewerSettings* settings = m_settings;
    if (!settings)
        return 0;
    return int(SX::guarded(QStringLiteral("sxViewerSettings->get_DrawOptions()"),
                           [settings] { return settings->get_DrawOptions(); }, 0u));
}

// Replaces the whole set of options, the highlight bits included, so a caller that wants to change
// one bit starts from drawOptions(). It applies the settings but does not emit invalidateViewer.
void ViewerConfig::setDrawOptions(int options)
{
    SX::Viewer::IViewerSettings* settings = m_settings;
    if (!settings)
        return;
    SX::guarded(QStringLiteral("sxViewerSettings->set_DrawOptions()"), [settings, options] {
        settings->set_DrawOptions(unsigned(options));
        settings->Apply();
    });
}

// Each cache is written before its signal goes out, so a receiver that calls a setter is compared
// with the new value, and a nested call of this slot does not announce the same change twice.
void ViewerConfig::onLayoutChanged()
{
    const Enums::ViewerLayoutMode layout = layoutMode();
    if (layout != m_layoutMode) {
        m_layoutMode = layout;
        emit layoutModeChanged();
    }
    const int fit = fitMode();
    const bool fitChangedNow = fit != m_fitMode;
    if (fitChangedNow) {
        m_fitMode = fit;
        // The argument only tells whether a fit is on: going from fit width to fit page emits true
        // again.
        emit fitChanged(fit != SX::fit_none);
    }
    const int percent = zoom();
    if (percent != m_zoom) {
        m_zoom = percent;
        emit zoomChanged(percent);
    } else if (fitChangedNow) {
        // A new fit mode is followed by zoomChanged even when the percentage stays. Switching on
        // fit width at 100 percent with no change of scale emits fitChanged(true), then
        // zoomChanged(100).
        emit zoomChanged(percent);
    }
}
