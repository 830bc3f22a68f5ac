/*
 * Combines Qt's plain text editor with a frame painter, so that border and background are drawn in
 * event() before the editor handles the same paint. The constructor removes Qt's own frame and
 * viewport fill, which would cover that drawing. Scroll bars, built-in or replaced, go through
 * watchScrollBar for their menu style and are then repositioned by placeScrollBars whenever size,
 * layout or scroll range changes.
 */
#include "wynplaintextedit.h"

#include "animators/wynstylelookup.h"
#include "eventfilters/wynqmenustyler.h"
#include "widgets/wynwidget.h"

#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {
constexpr int TextMenuType = 35;
constexpr int FieldBackgroundRole = 27;
} // namespace

WynPlainTextEdit::WynPlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
    , WynFramePainter(this)
{
    const WynStyle& style = WynStyleLookup::theme();
    // Hover makes Qt repaint when the cursor enters or leaves, which event() relies on to show the
    // hover state.
    viewport()->setAttribute(Qt::WA_Hover);
    setFrameStyle(0);
    WynWidget::setPaletteColor(this, QPalette::Text, style.textColor());
    WynWidget::setBackgroundColor(this, style.color(FieldBackgroundRole));
    // A viewport that filled itself would hide the background painted by the frame painter beneath
    // it.
    viewport()->setAutoFillBackground(false);
    // The scroll area paints its corner over the border unless a corner widget takes the place;
    // this one draws nothing, so the frame shows through.
    auto* corner = new QWidget(this);
    // The corner widget is there only to occupy the place, so the mouse passes through it.
    corner->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCornerWidget(corner);
    new WynQMenuStyler(viewport(), TextMenuType);
    // The built-in bars never pass through the setters below, so they are hooked up here.
    watchScrollBar(horizontalScrollBar());
    watchScrollBar(verticalScrollBar());
    // Each change builds the whole text anew for the signal's argument, which costs time in long
    // documents.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit plainTextChanged(toPlainText()); });
}

WynPlainTextEdit::~WynPlainTextEdit() = default;

void WynPlainTextEdit::watchScrollBar(QScrollBar* scrollBar)
{
    if (!scrollBar)
        return;
    new WynQMenuStyler(scrollBar, TextMenuType);
    // Queued: the bar's container shows or hides only after the range change is handled.
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this] { placeScrollBars(); }, Qt::QueuedConnection);
}

void WynPlainTextEdit::setText(const QString& text)
{
    if (text != toPlainText())
        setPlainText(text);
}

void WynPlainTextEdit::setTextSilently(const QString& text)
{
    // Blocks every signal of this object while the text is set, so textChanged does not reach the
    // lambda that emits plainTextChanged either.
    const QSignalBlocker blocker(this);
    setText(text);
}

void WynPlainTextEdit::setPadding(const QMargins& padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    // Style sheets order the sides top, right, bottom, left, while QMargins takes left, top,
    // right, bottom: QMargins(1, 2, 3, 4) becomes "2px 3px 4px 1px". The call replaces any sheet
    // set on this widget before.
    setStyleSheet(QStringLiteral("QPlainTextEdit { padding: %1px %2px %3px %4px; }")
                      .arg(padding.top())
                      .arg(padding.right())
                      .arg(padding.bottom())
                      .arg(padding.left()));
}

void WynPlainTextEdit::setTextColor(const QColor& color)
{
    WynWidget::setPaletteColor(this, QPalette::Text, color);
}

QColor WynPlainTextEdit::textColor() const
{
    return palette().color(QPalette::Text);
}

// Hides a non-virtual function of QAbstractScrollArea, so a call through a base-class pointer
// skips the styling and placement. The same holds for the vertical setter.
void WynPlainTextEdit::setHorizontalScrollBar(QScrollBar* scrollBar)
{
    QAbstractScrollArea::setHorizontalScrollBar(scrollBar);
    watchScrollBar(scrollBar);
    placeScrollBars();
}

void WynPlainTextEdit::setVerticalScrollBar(QScrollBar* scrollBar)
{
    QAbstractScrollArea::setVerticalScrollBar(scrollBar);
    watchScrollBar(scrollBar);
    placeScrollBars();
}

bool WynPlainTextEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
        emit focusLost();
        return QPlainTextEdit::event(event);
    case QEvent::Paint: {
        // The first match wins: disabled, then focus, then hover. Focus uses the pressed look, so
        // it stays the same whether or not the cursor is over the field.
        WynPainting::WidgetState state = WynPainting::Normal;
        if (!isEnabled())
            state = WynPainting::Disabled;
        else if (hasFocus())
            state = WynPainting::Pressed;
        else if (viewport()->testAttribute(Qt::WA_UnderMouse))
            state = WynPainting::Hover;
        {
            // The inner block ends this painter before the base class handles the event.
            QPainter painter(this);
            paintFrame(&painter, state);
        }
        return QPlainTextEdit::event(event);
    }
    case QEvent::Resize: {
        // The base class lays the bars out its own way first; placing them earlier would be
        // undone.
        const bool result = QPlainTextEdit::event(event);
        setSize(size());
        placeScrollBars();
        return result;
    }
    case QEvent::LayoutRequest: {
        const bool result = QPlainTextEdit::event(event);
        placeScrollBars();
        return result;
    }
    default:
        return QPlainTextEdit::event(event);
    }
}

// Moves the containers that Qt wraps around the scroll bars, not the bars themselves. With a 200
// by 100 field, borders of 1 and both bars 10 thick, the horizontal one gets x 1, y 89, width 188
// and the vertical one x 189, y 1, height 88, leaving the corner between them free. A hidden bar
// takes no room from the other.
void WynPlainTextEdit::placeScrollBars()
{
    QWidget* horizontal = horizontalScrollBar() ? horizontalScrollBar()->parentWidget() : nullptr;
    QWidget* vertical = verticalScrollBar() ? verticalScrollBar()->parentWidget() : nullptr;
    if (!horizontal || !vertical)
        return;
    const QMargins b = borderWidths();
    const int w = width();
    const int h = height();
    if (horizontal->isVisible()) {
        const int v = vertical->isVisible() ? vertical->width() : 0;
        horizontal->setGeometry(b.left(), h - b.bottom() - horizontal->height(), w - b.right() - b.left() - v,
                                horizontal->height());
    }
    if (vertical->isVisible()) {
        const int hh = horizontal->isVisible() ? horizontal->height() : 0;
        vertical->setGeometry(w - b.right() - vertical->width(), b.top(), vertical->width(),
                              h - b.bottom() - b.top() - hh);
    }
}
