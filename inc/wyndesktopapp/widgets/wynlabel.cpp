/*
 * Shows text that it lays out and draws itself, as plain text through a QTextLayout or as rich
 * text through a QTextDocument; setText() picks which. Setters store a value and mark the cached
 * results stale, and the work is done on demand: size queries measure, and painting lays out the
 * text, renders it to a pixmap and places that pixmap by the alignment. A second, independent
 * widget shows a single icon and leaves the drawing to the icon itself.
 */
#include "wynlabel.h"

#include "painting/wyniconsprovider.h"
#include "painting/wynpainting.h"
#include "animators/wynstylelookup.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

namespace {

QSize ceilSize(const QSizeF& size)
{
    // Rounding up keeps a fractional last pixel: a width of 99.2 needs 100.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

} // namespace

// Layout and document exclude each other: setText() frees one when the other is needed, and the
// methods test document to choose their branch.
class WynLabel::Private {
public:
    explicit Private(WynLabel* owner)
        : owner(owner)
    {
    }

    void applySizePolicy();
    void invalidate();
    void refitHeight();
    void ensureLaidOut();
    QString breakLines(const QString& text);
    void ensureRendering();
    int effectiveLineSpacing() const;
    int extraHeight(int height) const;
    QSize sizeForWidth(int width);
    void ensureSizeHints();

    WynLabel* owner;
    // The policy the hints were computed under; a different one makes ensureSizeHints() measure
    // again.
    QSizePolicy cachedPolicy;
    QString text;
    QPixmap rendering;
    std::unique_ptr<QTextLayout> layout;
    QPointer<QTextDocument> document;
    // Lower bounds for the measured size, margins included; 0 sets no bound.
    int minimumHintWidth = 0;
    int minimumHintHeight = 0;
    bool minimumSizeValid = false;
    bool laidOut = false;
    bool renderingValid = false;
    qreal renderingRatio = 1.0;
    QSize sizeHint;
    QSize minimumSizeHint;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode elideMode = Qt::ElideNone;
    bool wordWrap = false;
    // Percentage of the font's line spacing; 100 skips the scaling.
    int lineHeight = 100;
};

void WynLabel::Private::applySizePolicy()
{
    // Height depends on width only when text wraps, and resizeEvent() reads this same flag to
    // decide whether to refit the height.
    QSizePolicy policy(wordWrap ? QSizePolicy::Preferred : QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(wordWrap);
    if (owner->sizePolicy() != policy)
        owner->setSizePolicy(policy);
}

void WynLabel::Private::invalidate()
{
    applySizePolicy();
    minimumSizeValid = false;
    laidOut = false;
    renderingValid = false;
    owner->updateGeometry();
    owner->update();
}

// Fixes the height at what the current width needs. Invalidating comes first because a document
// must take in the new text before it is measured. The resize this may cause re-enters through
// resizeEvent() and settles once the same width gives the same height.
void WynLabel::Private::refitHeight()
{
    invalidate();
    owner->setMinimumHeight(0);
    owner->setMaximumHeight(QWIDGETSIZE_MAX);
    owner->setFixedHeight(owner->heightForWidth(owner->width()));
    owner->updateGeometry();
    owner->update();
}

int WynLabel::Private::effectiveLineSpacing() const
{
    const int spacing = owner->fontMetrics().lineSpacing();
    // With a spacing of 20, 150 percent gives 30; the division drops fractions.
    return lineHeight == 100 ? spacing : spacing * lineHeight / 100;
}

int WynLabel::Private::extraHeight(int height) const
{
    if (lineHeight == 100)
        return 0;
    const int spacing = owner->fontMetrics().lineSpacing();
    // Counts the gaps between lines, not the lines. At spacing 20 and 150 percent, a height of 60
    // is three lines with two gaps, so 20 is added; a single line adds nothing. Below 100 percent
    // the result is negative.
    return (effectiveLineSpacing() - spacing) * qMax(height / spacing - 1, 0);
}

// Lays the source out in the contents rectangle and returns the text that fits, with the last line
// elided if more follows. The layout member keeps the lines of the latest call.
QString WynLabel::Private::breakLines(const QString& source)
{
    const QRect area = owner->contentsRect();
    const int w = area.width();
    const int h = area.height();
    const int s = effectiveLineSpacing();
    const QFontMetrics fm = owner->fontMetrics();

    layout->clearLayout();
    layout->setText(source);
    layout->setFont(owner->font());
    QTextOption option(alignment);
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);

    QString result;
    int y = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // No room for a line after this one: it takes the rest, elided, so no partial line shows.
        // The next line needs its spacing to get there and the font's own height to show.
        if (y + s + fm.lineSpacing() > h) {
            // With both spacings at 20 and a height of 50, the first line passes since 40 fits,
            // and the second, needing 60, becomes the last. Qt::ElideNone returns the remainder
            // unshortened.
            result += fm.elidedText(source.mid(line.textStart()), elideMode, w);
            line.setLineWidth(w);
            line.setPosition(QPointF(0, y));
            break;
        }
        line.setLineWidth(w);
        line.setPosition(QPointF(0, y));
        result += source.mid(line.textStart(), line.textLength());
        y += s;
    }
    layout->endLayout();
    return result;
}

void WynLabel::Private::ensureLaidOut()
{
    if (laidOut)
        return;
    laidOut = true;
    // A new layout makes the existing pixmap outdated.
    renderingValid = false;
    if (document) {
        // The colour is written into the HTML, so a colour change needs a new layout and not just
        // a repaint.
        const QString colour = owner->palette().color(QPalette::WindowText).name();
        // The arg() overload with several strings substitutes in one pass, so a "%1" within the
        // user's text stays as it is. The number is turned into a string to fit that overload.
        const QString html = lineHeight == 100
            ? QStringLiteral("<div style=\"color:%1\">%2</div>").arg(colour, text)
            : QStringLiteral("<div style=\"color:%1; line-height:%2%\">%3</div>")
                  .arg(colour, QString::number(lineHeight), text);
        document->setHtml(html);
        document->setUndoRedoEnabled(false);
        QTextOption option = document->defaultTextOption();
        option.setAlignment(alignment);
        option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        document->setDefaultTextOption(option);
        QTextFrameFormat frame = document->rootFrame()->frameFormat();
        frame.setMargin(0);
        document->rootFrame()->setFrameFormat(frame);
        if (wordWrap)
            document->setTextWidth(owner->contentsRect().width());
        else
            document->adjustSize();
        return;
    }
    if (!layout)
        layout = std::make_unique<QTextLayout>();
    // Two passes: the first finds the text that fits, the second lays out that shortened string,
    // so the layout drawn later contains the ellipsis.
    const QString displayed = wordWrap
        ? breakLines(text)
        : owner->fontMetrics().elidedText(text, elideMode, owner->contentsRect().width());
    breakLines(displayed);
}

void WynLabel::Private::ensureRendering()
{
    const qreal ratio = owner->devicePixelRatioF();
    // A pixmap made for one pixel ratio has the wrong resolution on a screen with another.
    if (!qFuzzyCompare(ratio, renderingRatio)) {
        renderingRatio = ratio;
        renderingValid = false;
    }
    // Both flags count, since resizeEvent() may clear laidOut alone after the rest was renewed.
    if (renderingValid && laidOut)
        return;
    ensureLaidOut();
    // Set after the layout step, because ensureLaidOut() clears this flag when it does work.
    renderingValid = true;

    QSize size;
    if (document) {
        size = ceilSize(document->size());
        // Takes one line's extra spacing off the height: at spacing 20 and 150 percent, ten
        // pixels.
        size.rheight() += owner->fontMetrics().lineSpacing() - effectiveLineSpacing();
    } else {
        size = layout->boundingRect().toAlignedRect().size();
    }
    if (!size.isValid() || size.isEmpty()) {
        // A null pixmap tells paintEvent() that there is nothing to draw.
        rendering = QPixmap();
        return;
    }
    rendering = WynPainting::createPixmap(size, ratio);
    QPainter painter(&rendering);
    if (document) {
        document->drawContents(&painter);
    } else {
        painter.setPen(owner->palette().color(QPalette::Active, QPalette::WindowText));
        layout->draw(&painter, QPointF(0, 0));
    }
}

// Measures the outer size for a given outer width; a negative width means the text may choose its
// own. The horizontal margins come off before measuring and go back on at the end.
QSize WynLabel::Private::sizeForWidth(int width)
{
    ensureLaidOut();
    const QMargins m = owner->contentsMargins();
    const int hx = m.left() + m.right();
    const int vx = m.top() + m.bottom();
    // A minimum width also ends the free choice: -1 with a minimum of 120 is measured as 120.
    if (owner->minimumWidth() > 0)
        width = qMax(width, owner->minimumWidth());
    if (owner->maximumWidth() < QWIDGETSIZE_MAX)
        width = qMin(width, owner->maximumWidth());

    QSize content;
    if (document) {
        // Measuring borrows the document that is also painted, so its text width is put back
        // afterwards.
        const qreal saved = document->textWidth();
        if (!wordWrap)
            document->setTextWidth(-1);
        else if (width < 0)
            document->adjustSize();
        else
            document->setTextWidth(qMax(width - hx, 0));
        content = ceilSize(document->size());
        document->setTextWidth(saved);
    } else {
        const QFontMetrics fm = owner->fontMetrics();
        const bool trial = width < 0 && wordWrap;
        // Free wrapped text is first tried at about 80 average characters; free unwrapped text
        // gets 2000 pixels.
        const int tryWidth = trial ? qMin(80 * fm.averageCharWidth(), owner->maximumWidth()) : (width < 0 ? 2000 : width);
        const int available = qMax(tryWidth - hx, 0);
        const int flags = wordWrap ? (Qt::TextWordWrap | Qt::TextWrapAnywhere) : 0;
        QRect bounds = fm.boundingRect(QRect(0, 0, available, 2000), flags, text);
        // A free width gives a pleasing shape: few lines are drawn narrower.
        if (trial) {
            const int spacing = fm.lineSpacing();
            if (bounds.height() < 4 * spacing && bounds.width() > available / 2)
                bounds = fm.boundingRect(QRect(0, 0, available / 2, 2000), flags, text);
            if (bounds.height() < 2 * spacing && bounds.width() > available / 4)
                bounds = fm.boundingRect(QRect(0, 0, available / 4, 2000), flags, text);
        }
        // Font metrics know nothing of the line height setting, so its share is added here.
        content = QSize(bounds.width(), bounds.height() + extraHeight(bounds.height()));
    }
    return QSize(qMax(content.width() + hx, minimumHintWidth), qMax(content.height() + vx, minimumHintHeight));
}

void WynLabel::Private::ensureSizeHints()
{
    if (minimumSizeValid && cachedPolicy == owner->sizePolicy())
        return;
    sizeHint = sizeForWidth(-1);
    // The two halves come from different layouts: the width from the narrowest wrapping, the
    // height from the widest. The next line keeps that height from exceeding the preferred one.
    minimumSizeHint = QSize(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
    minimumSizeHint.setHeight(qMin(minimumSizeHint.height(), sizeHint.height()));
    cachedPolicy = owner->sizePolicy();
    minimumSizeValid = true;
}

// ---- WynLabel ----

WynLabel::WynLabel(QWidget* parent)
    : QLabel(parent)
    , d(std::make_unique<Private>(this))
{
    d->applySizePolicy();
    d->layout = std::make_unique<QTextLayout>();
    setColor(WynStyleLookup::theme().textColor());
}

WynLabel::~WynLabel() = default;

void WynLabel::setText(const QString& text)
{
    QString stored = text;
    // A line break turns the text into markup: "a\nb" is stored as "a<br>b", is taken for rich
    // text below and comes back from text() in that form.
    stored.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    if (stored == d->text)
        return;
    d->text = stored;
    {
        // The base class gets the text too, but with this object's signals held back.
        const QSignalBlocker blocker(this);
        QLabel::setText(stored);
    }
    const bool rich = Qt::mightBeRichText(stored);
    if (rich) {
        d->layout.reset();
        if (!d->document) {
            d->document = new QTextDocument(this);
            d->document->setDocumentMargin(0);
            d->document->setIndentWidth(0);
            d->document->setUndoRedoEnabled(false);
            d->document->setDefaultFont(font());
        }
    } else {
        // The guarded pointer becomes null by itself on deletion, which switches the other methods
        // to the plain branch.
        delete d->document;
        if (!d->layout)
            d->layout = std::make_unique<QTextLayout>();
    }
    setMouseTracking(rich);
    d->refitHeight();
}

QString WynLabel::text() const
{
    return d->text;
}

void WynLabel::clear()
{
    setText(QString());
}

void WynLabel::setColor(const QColor& color)
{
    QPalette p = palette();
    const QColor disabled = WynPainting::disabledColor(color);
    if (p.color(QPalette::Active, QPalette::WindowText) == color
        && p.color(QPalette::Disabled, QPalette::WindowText) == disabled)
        return;
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    // An inactive window shows the same text colour as an active one.
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    setPalette(p);
    if (!d->text.isEmpty())
        d->invalidate();
}

QColor WynLabel::color() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

QColor WynLabel::disabledColor() const
{
    return palette().color(QPalette::Disabled, QPalette::WindowText);
}

void WynLabel::setAlignment(Qt::Alignment alignment)
{
    // Used twice: inside the layout for each line, and in paintEvent() for the pixmap as a whole.
    d->alignment = alignment;
    d->invalidate();
}

Qt::Alignment WynLabel::alignment() const
{
    return d->alignment;
}

void WynLabel::setElideMode(Qt::TextElideMode mode)
{
    d->elideMode = mode;
    d->invalidate();
}

Qt::TextElideMode WynLabel::elideMode() const
{
    return d->elideMode;
}

void WynLabel::setWordWrap(bool on)
{
    d->wordWrap = on;
    d->invalidate();
}

bool WynLabel::wordWrap() const
{
    return d->wordWrap;
}

void WynLabel::setLineHeight(int percent)
{
    d->lineHeight = percent;
    d->invalidate();
}

int WynLabel::lineHeight() const
{
    return d->lineHeight;
}

void WynLabel::setMinimumHintWidth(int width)
{
    d->minimumHintWidth = width;
    d->refitHeight();
}

void WynLabel::setMinimumHintHeight(int height)
{
    // This bound feeds into the fixed height, so that is computed again.
    d->minimumHintHeight = height;
    d->refitHeight();
}

QSize WynLabel::sizeHint() const
{
    d->ensureSizeHints();
    return d->sizeHint;
}

QSize WynLabel::minimumSizeHint() const
{
    d->ensureSizeHints();
    return d->minimumSizeHint;
}

int WynLabel::heightForWidth(int width) const
{
    return d->sizeForWidth(width).height();
}

void WynLabel::paintEvent(QPaintEvent*)
{
    d->ensureRendering();
    if (d->rendering.isNull())
        return;
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRect area = contentsRect();
    // Back to logical pixels: a pixmap 200 wide at ratio 2 takes up 100.
    const QSize size = (QSizeF(d->rendering.size()) / d->rendering.devicePixelRatioF()).toSize();
    // Top left stays in force for a direction in which no flag below matches.
    QPoint at = area.topLeft();
    const Qt::Alignment a = d->alignment;
    if (a & Qt::AlignLeft)
        at.setX(area.left());
    // Text wider than the area gets a negative offset and overflows equally on both sides.
    if (a & Qt::AlignHCenter)
        at.setX(area.left() + (area.width() - size.width()) / 2);
    // QRect::right() is the last pixel inside, hence the 1: in an area of 100 from 0, a width of
    // 60 starts at 40.
    if (a & Qt::AlignRight)
        at.setX(area.right() - size.width() + 1);
    if (a & Qt::AlignTop)
        at.setY(area.top());
    if (a & Qt::AlignVCenter)
        at.setY(area.top() + (area.height() - size.height()) / 2);
    if (a & Qt::AlignBottom)
        at.setY(area.bottom() - size.height() + 1);
    painter.drawPixmap(at, d->rendering);
}

void WynLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (sizePolicy().hasHeightForWidth())
        d->refitHeight();
    else
        d->invalidate();
    // Refitting may have laid the text out before the height was final, and line breaking depends
    // on that height, so the next paint starts afresh.
    if (event->size() != event->oldSize())
        d->laidOut = false;
}

void WynLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // The document holds its own font copy, whereas the plain layout takes the widget's font
        // on each run.
        if (d->document)
            d->document->setDefaultFont(font());
        d->invalidate();
    }
}

// ---- WynIconLabel ----

WynIconLabel::WynIconLabel(QWidget* parent)
    : WynWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

WynIconLabel::WynIconLabel(const QString& iconName, QWidget* parent)
    : WynIconLabel(parent)
{
    setIcon(iconName);
}

WynIconLabel::WynIconLabel(const char* iconName, QWidget* parent)
    : WynIconLabel(parent)
{
    setIcon(iconName);
}

WynIconLabel::~WynIconLabel() = default;

void WynIconLabel::setIcon(const QString& iconName)
{
    WynIconsProvider* provider = WynIconsProvider::instance();
    // Without a provider the label falls back to a default-constructed icon.
    setIcon(provider ? provider->icon(iconName) : WynIcon());
}

void WynIconLabel::setIcon(const char* iconName)
{
    setIcon(QString::fromUtf8(iconName));
}

void WynIconLabel::setIcon(const WynIcon& icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void WynIconLabel::setAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    update();
}

void WynIconLabel::setIconSize(const QSize& size)
{
    if (m_iconSize == size)
        return;
    m_iconSize = size;
    updateGeometry();
    update();
}

void WynIconLabel::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize WynIconLabel::minimumSizeHint() const
{
    // An explicit size replaces the icon's own; the margins are added to either. With the fixed
    // policy this is the size a layout gives the widget.
    return WynWidget::grownBy(m_iconSize.isValid() ? m_iconSize : m_icon.size(), contentsMargins());
}

QSize WynIconLabel::sizeHint() const
{
    return minimumSizeHint();
}

void WynIconLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.7);
    m_icon.paint(&painter, rect(), m_alignment, m_iconSize, m_color, WynPainting::Normal);
}
