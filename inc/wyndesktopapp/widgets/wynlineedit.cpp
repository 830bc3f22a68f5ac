/*
 * Paints and lays out a text field around QLineEdit's own editing. Private holds the state, and
 * its helpers turn it into text margins, child positions, palette colour and animator state. Text
 * changes reach onTextChanged and, while a pattern is set, checkValidity through textChanged.
 * Focus, hover, enabled, move and parent changes arrive in an event filter the field installs on
 * itself. The message label is a sibling of the field, so it is placed in the parent's coordinates
 * and moved along by hand.
 */
#include "widgets/wynlineedit.h"

#include "animators/wynstylelookup.h"
#include "animators/wynwidgetstateanimator.h"
#include "painting/wynicon.h"
#include "painting/wyniconsprovider.h"
#include "widgets/wynbutton.h"
#include "widgets/wynlabel.h"
#include "widgets/wynwidget.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

class WynLineEdit::Private {
public:
    explicit Private(WynLineEdit* owner) : owner(owner) {}

    void updateTextMargins();
    void layoutChildren();
    void onTextChanged();
    void applyTextColor();
    void updateState();
    void applyMasking();
    void clearText();
    void checkValidity(const QString& text);

    QPointer<WynLineEdit> owner;
    QMargins contentPadding;
    int buttonsSpacing = 0;
    bool maskedWhenUnfocused = false;
    QString iconName;
    // Counts towards the left text margin only while iconName is set.
    int iconAreaWidth = 0;
    QColor iconSeparatorColor;
    // Used while the field has text; an empty field takes theme colour 32 instead.
    QColor textColor;
    bool fixedWidthHint = true;
    // In order of adding: index 0 sits at the right edge, later ones to its left. The clear button
    // is in here too.
    QList<QPointer<WynWidget>> buttons;
    QPointer<WynButton> clearButton;
    bool escapeClears = false;
    bool messageShown = false;
    int messageOffset = 0;
    // Belongs to the field's parent widget, which may delete it before the field goes.
    QPointer<WynLabel> messageLabel;
    bool valid = true;
    QPointer<QRegularExpressionValidator> validator;
    QMetaObject::Connection validatorConnection;
    WynWidgetStateAnimator* stateAnimator = nullptr;
};

// Keeps the text clear of the icon area and the visible buttons. The spacing is added once for the
// whole row: a right padding of 8, two visible buttons 20 wide and a spacing of 4 give 8 + 40 + 4
// = 52.
void WynLineEdit::Private::updateTextMargins()
{
    int right = contentPadding.right();
    bool anyVisible = false;
    for (const QPointer<WynWidget>& w : buttons) {
        if (w && w->isVisibleTo(owner)) {
            right += w->width();
            anyVisible = true;
        }
    }
    if (anyVisible)
        right += buttonsSpacing;
    const int left = contentPadding.left() + (iconName.isEmpty() ? 0 : iconAreaWidth);
    // QLineEdit keeps 2 pixels of its own on either side of the text, so they are taken off here.
    owner->setTextMargins(left - 2, contentPadding.top(), right - 2, contentPadding.bottom());
    owner->updateGeometry();
}

// Places the buttons from the right edge leftwards, then the message label. With a field width of
// 200, a right padding of 8 and buttons 20 and 30 wide, they start at x 172 and 142.
void WynLineEdit::Private::layoutChildren()
{
    int x = owner->width() - contentPadding.right();
    for (const QPointer<WynWidget>& w : buttons) {
        if (!w)
            continue;
        w->setFixedHeight(owner->height());
        x -= w->width();
        w->move(x, 0);
    }
    if (!messageLabel)
        return;
    // A label without a parent would open as a window of its own, so it stays hidden.
    if (!messageLabel->parentWidget() || !messageShown) {
        messageLabel->hide();
        return;
    }
    messageLabel->setFixedWidth(owner->width());
    // Just below the field: QRect::bottomLeft() would be the field's own last row.
    const QRect field = owner->geometry();
    // Both positions are in the parent's coordinates. A field at y 10 with height 30 and an offset
    // of 4 puts the label at y 44.
    messageLabel->move(field.left(), field.top() + field.height() + messageOffset);
    messageLabel->show();
}

void WynLineEdit::Private::applyTextColor()
{
    WynWidget::setPaletteColor(owner, QPalette::Text,
                               owner->text().isEmpty() ? WynStyleLookup::theme().color(32) : textColor);
}

void WynLineEdit::Private::onTextChanged()
{
    applyTextColor();
    const bool hasText = !owner->text().isEmpty();
    // isVisibleTo doesn't depend on the field being on screen, so this comparison also works
    // before the window is first shown.
    if (clearButton && clearButton->isVisibleTo(owner) != hasText) {
        clearButton->setVisible(hasText);
        updateTextMargins();
    }
    const QSizePolicy::Policy horizontal = owner->sizePolicy().horizontalPolicy();
    if ((horizontal & QSizePolicy::ShrinkFlag) || horizontal == QSizePolicy::Fixed)
        owner->updateGeometry();
}

// Picks one state by rank: disabled beats focus, and focus beats hover. Pressed stands for
// keyboard focus here, not for a mouse button.
void WynLineEdit::Private::updateState()
{
    WynPainting::WidgetState state = WynPainting::Normal;
    if (!owner->isEnabled())
        state = WynPainting::Disabled;
    else if (owner->hasFocus())
        state = WynPainting::Pressed;
    else if (owner->testAttribute(Qt::WA_UnderMouse))
        state = WynPainting::Hover;
    stateAnimator->setState(state);
}

void WynLineEdit::Private::applyMasking()
{
    if (maskedWhenUnfocused)
        owner->setEchoMode(owner->hasFocus() ? QLineEdit::Normal : QLineEdit::Password);
}

void WynLineEdit::Private::clearText()
{
    owner->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, so listeners that follow user edits
    // are told here.
    emit owner->textEdited(QString());
    if (clearButton)
        clearButton->hide();
}

// Intermediate counts as valid, so a text that could still grow into a match passes: with the
// pattern \d{4}, "12" is valid and "12a" is not. The signal goes out only when the answer changes.
void WynLineEdit::Private::checkValidity(const QString& text)
{
    if (!validator)
        return;
    // validate() takes both arguments by non-const reference and may change them, so it gets a
    // copy.
    QString copy = text;
    int pos = 0;
    const bool result = validator->validate(copy, pos) != QValidator::Invalid;
    if (result != valid) {
        valid = result;
        emit owner->isValidChanged(valid);
    }
}

// The message label comes first because setMessageStyle uses it without a test. messageShown is
// still false, so the first layoutChildren call only hides the label.
WynLineEdit::WynLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , WynFramePainter(this)
    , d(new Private(this))
{
    const WynStyle& style = WynStyleLookup::theme();
    d->messageLabel = new WynLabel(parentWidget());
    d->messageLabel->setColor(style.color(33));
    d->messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->messageLabel->setElideMode(Qt::ElideRight);
    d->messageOffset = style.metric(27);
    setMessageStyle(1);
    d->messageLabel->setText(QString());
    d->layoutChildren();

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    installEventFilter(this);
    d->textColor = style.textColor();
    d->applyTextColor();
    WynWidget::setBackgroundColor(this, style.color(27));
    connect(this, &QLineEdit::textChanged, this, [this] { d->onTextChanged(); });
    d->applyTextColor();
    setFocusPolicy(Qt::WheelFocus);
    // updateState uses the animator without a test, so it has to exist before the first focus,
    // hover or enabled event.
    d->stateAnimator = new WynWidgetStateAnimator(this);
    connect(d->stateAnimator, &WynWidgetStateAnimator::repaintRequest, this, QOverload<>::of(&QWidget::update));
}

// If the parent has already deleted the label, the QPointer is null and nothing is deleted twice.
WynLineEdit::~WynLineEdit()
{
    // The message label lives in the parent widget, not in the line edit.
    if (d->messageLabel && d->messageLabel->parent() != this)
        delete d->messageLabel;
}

// An empty name gives the icon area back to the text.
void WynLineEdit::setIconName(const QString& name)
{
    d->iconName = name;
    d->updateTextMargins();
    updateGeometry();
}

QString WynLineEdit::iconName() const
{
    return d->iconName;
}

void WynLineEdit::setIconAreaWidth(int width)
{
    d->iconAreaWidth = width;
    d->updateTextMargins();
    updateGeometry();
}

int WynLineEdit::iconAreaWidth() const
{
    return d->iconAreaWidth;
}

void WynLineEdit::setIconSeparatorColor(const QColor& color)
{
    d->iconSeparatorColor = color;
    update();
}

void WynLineEdit::setContentPadding(const QMargins& padding)
{
    if (padding == d->contentPadding)
        return;
    d->contentPadding = padding;
    d->updateTextMargins();
}

QMargins WynLineEdit::contentPadding() const
{
    return d->contentPadding;
}

void WynLineEdit::setButtonsSpacing(int spacing)
{
    if (spacing == d->buttonsSpacing)
        return;
    d->buttonsSpacing = spacing;
    d->updateTextMargins();
}

int WynLineEdit::buttonsSpacing() const
{
    return d->buttonsSpacing;
}

void WynLineEdit::setTextColor(const QColor& color)
{
    d->textColor = color;
    d->applyTextColor();
}

QColor WynLineEdit::textColor() const
{
    return palette().color(QPalette::Text);
}

void WynLineEdit::setFixedWidthHint(bool fixed)
{
    d->fixedWidthHint = fixed;
    updateGeometry();
}

bool WynLineEdit::fixedWidthHint() const
{
    return d->fixedWidthHint;
}

void WynLineEdit::setMaskedWhenUnfocused(bool masked)
{
    d->maskedWhenUnfocused = masked;
    d->applyMasking();
}

bool WynLineEdit::isMaskedWhenUnfocused() const
{
    return d->maskedWhenUnfocused;
}

WynButton* WynLineEdit::addButton(const QString& iconName)
{
    WynButton* button = WynStyleLookup::theme().createButton(5, iconName);
    // Without a cursor of its own the button would inherit the field's text cursor.
    button->setCursor(Qt::ArrowCursor);
    button->setFixedWidth(WynStyleLookup::theme().metric(25));
    addWidget(button);
    return button;
}

// The field becomes the widget's parent and so its owner. Showing or hiding the widget later
// updates the margins through visibilityChanged.
WynWidget* WynLineEdit::addWidget(WynWidget* widget)
{
    if (!widget)
        return nullptr;
    widget->setParent(this);
    connect(widget, &WynWidget::visibilityChanged, this, [this] { d->updateTextMargins(); });
    d->buttons.append(widget);
    d->updateTextMargins();
    return widget;
}

// Null for an index out of range and also for a widget that isn't a WynButton.
WynButton* WynLineEdit::button(int index) const
{
    return qobject_cast<WynButton*>(widget(index));
}

WynWidget* WynLineEdit::widget(int index) const
{
    if (index < 0 || index >= d->buttons.size())
        return nullptr;
    // Null if the widget has since been deleted; its entry stays in the list, so the other indexes
    // don't shift.
    return d->buttons.at(index);
}

WynButton* WynLineEdit::clearButton() const
{
    return d->clearButton;
}

// While a clear button exists, further calls return at once and leave escapeClears as it was.
void WynLineEdit::addClearButton(bool escapeClears, const QString& iconPath)
{
    if (d->clearButton)
        return;
    d->clearButton = addButton(iconPath);
    d->clearButton->setVisible(!text().isEmpty());
    // The button is enabled only while the pointer is over the field; the Enter and Leave events
    // keep this up to date.
    d->clearButton->setEnabled(testAttribute(Qt::WA_UnderMouse));
    d->updateTextMargins();
    connect(d->clearButton, &WynButton::clicked, this, [this] { d->clearText(); });
    d->escapeClears = escapeClears;
    if (escapeClears)
        connect(this, &WynLineEdit::cancelPressed, this, [this] { d->clearText(); });
}

void WynLineEdit::setTextSilently(const QString& newText)
{
    if (newText == text())
        return;
    // Blocking textChanged also cuts off onTextChanged, hence the direct call below. checkValidity
    // hangs on the same signal, so isValid() keeps its earlier answer.
    const bool wasBlocked = blockSignals(true);
    setText(newText);
    d->onTextChanged();
    // Restores the earlier setting, so a caller who had already blocked the signals keeps them
    // blocked.
    blockSignals(wasBlocked);
}

void WynLineEdit::setValidatorRegexp(const QString& pattern)
{
    if (d->validator) {
        // Otherwise the old connection would stay and check each text a second time.
        disconnect(d->validatorConnection);
        d->validator->deleteLater();
        d->validator = nullptr;
    }
    if (pattern.isEmpty())
        return;
    const QRegularExpression expression(pattern);
    if (expression.isValid()) {
        d->validator = new QRegularExpressionValidator(expression, this);
        d->validatorConnection =
            connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { d->checkValidity(t); });
    } else {
        qWarning().noquote() << "Invalid regexp:" << expression.errorString();
    }
    // Starting from invalid makes the check report a match: the textChanged sent below runs
    // checkValidity, which flips the flag and emits isValidChanged(true). A text that fails stays
    // invalid without a signal.
    d->valid = false;
    showMessage(QString());
    emit textChanged(text());
}

bool WynLineEdit::isValid() const
{
    return d->valid;
}

// Runs once control is back in the event loop, so focus changes made by the event being handled
// now come first.
void WynLineEdit::setFocusDelayed()
{
    QPointer<WynLineEdit> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->setFocus();
    });
}

// An invalid colour keeps the label's present one, which may come from an earlier message.
void WynLineEdit::showMessage(const QString& message, const QColor& color)
{
    d->messageShown = true;
    d->messageLabel->setText(message);
    d->messageLabel->resize(width(), d->messageLabel->sizeHint().height());
    if (color.isValid())
        d->messageLabel->setColor(color);
    d->layoutChildren();
}

void WynLineEdit::hideMessage()
{
    d->messageShown = false;
    d->messageLabel->setText(QString());
    d->layoutChildren();
}

bool WynLineEdit::isMessageShown() const
{
    return d->messageShown;
}

int WynLineEdit::messageHeight() const
{
    return d->messageLabel->height() + d->messageOffset;
}

WynLabel* WynLineEdit::messageLabel() const
{
    return d->messageLabel;
}

// Values other than 0 and 1 are ignored. The two styles differ only in the offset; the font size
// is the same.
void WynLineEdit::setMessageStyle(int style)
{
    if (style != 0 && style != 1)
        return;
    const WynStyle& theme = WynStyleLookup::theme();
    d->messageOffset = theme.metric(style == 0 ? 26 : 27);
    QFont font = d->messageLabel->font();
    const qreal points = theme.fontPointSize(7);
    if (points > 0)
        font.setPointSizeF(points);
    d->messageLabel->setFont(font);
}

// With fixedWidthHint the width doesn't depend on the text. The text margins already include icon
// area and buttons. If "x" is 7 wide, the metric is 20 and the side margins add up to 30, a field
// without frame or contents margins gets 140 + 30 + 10 = 180.
QSize WynLineEdit::sizeHint() const
{
    const int f = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const QFontMetrics fm = fontMetrics();
    int textWidth = 0;
    if (d->fixedWidthHint)
        textWidth = fm.horizontalAdvance(QLatin1Char('x')) * WynStyleLookup::theme().metric(24);
    else
        textWidth = fm.horizontalAdvance(text().isEmpty() ? placeholderText() : text());
    const QMargins contents = contentsMargins();
    const QMargins margins = textMargins();
    const int w = contents.left() + contents.right() + margins.left() + margins.right() + 2 * f + textWidth + 10;
    const int h = fm.height() + 2 * f + margins.top() + margins.bottom();
    return QSize(w, h);
}

QSize WynLineEdit::minimumSizeHint() const
{
    return sizeHint();
}

// Runs before QLineEdit's own handlers. Qt has already updated hasFocus() and WA_UnderMouse by
// then, so the helpers read the new values. Returning false lets QLineEdit handle the event as
// usual.
bool WynLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QLineEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        // The cancel key is swallowed only when there is text to clear; in an empty field it goes
        // on, for example to close a dialog.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && !text().isEmpty() && d->escapeClears
            && d->clearButton) {
            event->accept();
            emit cancelPressed();
            return true;
        }
        break;
    case QEvent::FocusIn:
        d->applyMasking();
        d->updateState();
        break;
    case QEvent::FocusOut:
        d->applyMasking();
        d->updateState();
        emit focusLost();
        break;
    case QEvent::Enter:
        if (d->clearButton)
            d->clearButton->setEnabled(true);
        d->updateState();
        break;
    case QEvent::Leave:
        if (d->clearButton)
            d->clearButton->setEnabled(false);
        d->updateState();
        break;
    case QEvent::EnabledChange:
        d->updateState();
        break;
    case QEvent::ParentChange:
        // setParent() hides the label; layoutChildren shows it again if a message is on.
        if (d->messageLabel)
            d->messageLabel->setParent(parentWidget());
        d->layoutChildren();
        break;
    case QEvent::Move:
        d->layoutChildren();
        break;
    default:
        break;
    }
    return false;
}

void WynLineEdit::mouseMoveEvent(QMouseEvent* event)
{
    // A move with a button held may be a text selection and stays with QLineEdit; otherwise only
    // the cursor shape is chosen.
    if (event->buttons() != Qt::NoButton) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const QMargins m = textMargins();
    const QRect textArea = contentsRect().adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    setCursor(textArea.contains(event->pos()) ? Qt::IBeamCursor : Qt::ArrowCursor);
}

// Stacks up to three frames: the normal one, then hover and press at their current opacity. A
// hover opacity of 0.5 blends that frame half over the normal one. QLineEdit paints the text next,
// and the icon comes last.
void WynLineEdit::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLineEdit::paintEvent opens its own, as a
        // widget takes only one active painter at a time.
        QPainter painter(this);
        if (!isEnabled())
            painter.setOpacity(d->stateAnimator->disableOpacity());
        paintFrame(&painter, WynPainting::Normal);
        const double hover = d->stateAnimator->hoverOpacity();
        if (qAbs(hover) > 1e-12) {
            painter.setOpacity(hover);
            paintFrame(&painter, WynPainting::Hover);
        }
        const double press = d->stateAnimator->pressOpacity();
        if (qAbs(press) > 1e-12) {
            painter.setOpacity(press);
            paintFrame(&painter, WynPainting::Pressed);
        }
    }
    QLineEdit::paintEvent(event);
    if (d->iconName.isEmpty())
        return;
    QPainter painter(this);
    // With an area width of 24 and a field height of 30 this covers columns 1 to 24 and rows 1 to
    // 28; the separator takes column 24.
    const QRect iconRect(1, 1, d->iconAreaWidth, height() - 2);
    if (WynIconsProvider* provider = WynIconsProvider::instance())
        provider->icon(d->iconName).paint(&painter, iconRect, Qt::AlignCenter);
    if (d->iconSeparatorColor.isValid()) {
        painter.setPen(d->iconSeparatorColor);
        WynPainting::drawLine(&painter, iconRect.right(), iconRect.top(), iconRect.right(), iconRect.bottom());
    }
}

void WynLineEdit::resizeEvent(QResizeEvent* event)
{
    setSize(event->size());
    QWidget::resizeEvent(event);
    // The buttons hang on the right edge and the label takes the field's width, so both depend on
    // the new size.
    d->layoutChildren();
}
