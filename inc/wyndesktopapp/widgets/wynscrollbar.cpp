/*
 * Implements a scroll bar that reacts to an empty range and can mirror the bar of a scroll area.
 * In the mirroring form, copySourceState() pulls range, steps and value from the area's bar, and
 * valueChanged pushes the value back. The round trip ends by itself, since setting an equal value
 * emits nothing. Range changes, copied or set directly, lead to applyEmptyRangeRule().
 */
#include "widgets/wynscrollbar.h"

#include "eventfilters/wynqmenustyler.h"

#include <QAbstractScrollArea>

namespace {
// The menu type of the context menus of text and range widgets.
constexpr int ScrollBarMenuType = 35;
} // namespace

WynScrollBar::WynScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    new WynQMenuStyler(this, ScrollBarMenuType);
    init();
}

WynScrollBar::WynScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation, int emptyRangeMode,
                           QWidget* parent)
    : QScrollBar(orientation, parent)
    , m_emptyRangeMode(emptyRangeMode)
{
    new WynQMenuStyler(this, ScrollBarMenuType);
    init();
    if (!area)
        return;
    const bool horizontal = orientation == Qt::Horizontal;
    m_source = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    // Copied before valueChanged is connected, so taking over the first state does not write back
    // to the area's bar.
    copySourceState();
    if (horizontal)
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_source)
            m_source->setValue(value);
    });
    // Areas set the page step after the range, and a step change has no signal: copy once more
    // after the area is done.
    connect(m_source, &QScrollBar::rangeChanged, this, [this] {
        copySourceState();
        QMetaObject::invokeMethod(this, &WynScrollBar::copySourceState, Qt::QueuedConnection);
    });
    connect(m_source, &QScrollBar::valueChanged, this, &WynScrollBar::copySourceState);
}

WynScrollBar::~WynScrollBar() = default;

void WynScrollBar::init()
{
    // The bar paints over its parent's background, never a filled rectangle of its own.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    connect(this, &QScrollBar::rangeChanged, this, &WynScrollBar::applyEmptyRangeRule);
}

bool WynScrollBar::isScrollAvailable() const
{
    return maximum() != minimum();
}

// Runs on range changes and emits even if the answer is the same: going from 0 to 500 to 0 to 400
// reports true again.
void WynScrollBar::applyEmptyRangeRule()
{
    const bool available = isScrollAvailable();
    if (m_emptyRangeMode == EmptyRangeHidden)
        setVisible(available);
    emit scrollAvailableChanged(available);
}

void WynScrollBar::copySourceState()
{
    if (!m_source)
        return;
    setOrientation(m_source->orientation());
    // The range goes before the value, which would otherwise be clamped to the old range: 300
    // would become 99 in a bar still at 0 to 99.
    setMinimum(m_source->minimum());
    setMaximum(m_source->maximum());
    setSingleStep(m_source->singleStep());
    setPageStep(m_source->pageStep());
    setValue(m_source->value());
}

void WynScrollBar::paintEvent(QPaintEvent* event)
{
    // The bar stays visible to its layout and keeps its place there, but draws nothing.
    if (m_emptyRangeMode == EmptyRangeUnpainted && !isScrollAvailable())
        return;
    QScrollBar::paintEvent(event);
}

void WynScrollBar::showEvent(QShowEvent* event)
{
    // Picks up step changes that came without a signal before the bar was shown.
    copySourceState();
    QScrollBar::showEvent(event);
}
