#include "ui/widgets/fontfamiliescombobox_p.h"

#include "metrics/metrics.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QtDebug>

namespace {

constexpr int FilterEditType = 1003;
constexpr int FilterMaxLength = 255;
constexpr int ItemFontSizeRole = 3;

// The first graphemes of a sample, so that no sample widens the popup.
QString cutSample(const QString& text, int graphemes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < graphemes; ++i) {
        const int next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

FontFamiliesComboBox::Private::Private(FontFamiliesComboBox* box) : owner(box)
{
    filterTimer.setSingleShot(true);
    filterTimer.setInterval(FilterDelayMs);
}

std::function<qint64(const QElapsedTimer&)>& FontFamiliesComboBox::Private::fillClock()
{
    static std::function<qint64(const QElapsedTimer&)> clock = [](const QElapsedTimer& timer) {
        return timer.elapsed();
    };
    return clock;
}

void FontFamiliesComboBox::Private::fillCombo(const QVector<SX::FontsHelper::UiComboFont>& list)
{
    fonts = list;
    nextStyled = 0;
    const int pixelSize = WynStyle::pointsToPixels(WynStyleLookup::theme().fontPointSize(ItemFontSizeRole));
    for (int i = 0; i < fonts.size(); ++i) {
        const SX::FontsHelper::UiComboFont& entry = fonts.at(i);
        WynButton* button = owner->addItem(entry.displayName, QString());
        if (i == 0)
            plainFont = button->WynButtonPainter::font();
        if (entry.isSymbol || !entry.sampleText.isEmpty()) {
            // A sample's face loads only when it is drawn.
            QFont font(entry.displayName);
            if (pixelSize > 0)
                font.setPixelSize(pixelSize);
            const QString sample = entry.sampleText.isEmpty() ? entry.displayName : entry.sampleText;
            button->setSecondaryText(cutSample(sample, SampleGraphemes));
            button->setSecondaryFont(font);
        }
    }
    owner->popupMenu()->itemLayout()->addStretch();
    styleTimer.setInterval(0);
    QObject::connect(&styleTimer, &QTimer::timeout, owner, [this] { styleItems(StyleSliceMs); });
    // The slices start when the box is first shown: loading the faces while the program starts or
    // while the box sits in a hidden panel would only hold the GUI thread from what the user waits for.
    if (fonts.isEmpty())
        finishFill();
}

void FontFamiliesComboBox::Private::styleItems(qint64 budgetMs)
{
    if (fillDone)
        return;
    QElapsedTimer sliceTimer;
    sliceTimer.start();
    const int pixelSize = WynStyle::pointsToPixels(WynStyleLookup::theme().fontPointSize(ItemFontSizeRole));
    const QVector<QPair<QVariant, WynButton*>> items = owner->items();
    for (; nextStyled < fonts.size() && (budgetMs < 0 || sliceTimer.elapsed() < budgetMs); ++nextStyled) {
        const int i = nextStyled;
        const SX::FontsHelper::UiComboFont& entry = fonts.at(i);
        // Qt keeps every font it loads: drop them as we go, or memory grows with every family drawn.
        if (i % 10 == 0)
            QFont::cleanup();
        WynButton* button = i < items.size() ? items.at(i).second : nullptr;
        if (!button)
            continue;
        if (!(entry.isSymbol || !entry.sampleText.isEmpty()) && !tooLong) {
            QFont font(entry.displayName);
            if (pixelSize > 0)
                font.setPixelSize(pixelSize);
            button->WynButtonPainter::setFont(font);
            button->setMinimumSize(button->sizeHint());
        }
        if (tooLong)
            continue;
        const qint64 elapsed = fillSpentMs + fillClock()(sliceTimer);
        if (elapsed <= FillTimeLimitMs)
            continue;
        qWarning() << "Fonts popup fill is too long. Elapsed time:" << elapsed << "ms, processed:" << i << "from"
                   << fonts.size();
        tooLong = true;
        sendTimingsMetric(fonts.size(), i);
        // What was drawn so far goes back to the plain look of the rest.
        QElapsedTimer clearTimer;
        clearTimer.start();
        for (int k = 0; k <= i && k < items.size(); ++k) {
            items.at(k).second->setMinimumSize(0, 0);
            items.at(k).second->WynButtonPainter::setFont(plainFont);
        }
        qInfo() << "Clear already calculated button sizes is done in" << clearTimer.elapsed() << "ms";
    }
    fillSpentMs += sliceTimer.elapsed();
    if (!filled())
        return;
    styleTimer.stop();
    fillDone = true;
    if (!tooLong) {
        qInfo() << "Fonts popup is filled in" << fillSpentMs << "ms. Fonts count:" << fonts.size();
        sendTimingsMetric(fonts.size(), fonts.size());
    }
    QElapsedTimer adjustTimer;
    adjustTimer.start();
    if (QScrollArea* area = owner->popupMenu()->scrollArea())
        if (QWidget* list = area->widget())
            list->adjustSize();
    qInfo() << "Fonts combo adjust size is done in" << adjustTimer.elapsed() << "ms";
}

void FontFamiliesComboBox::Private::sendTimingsMetric(int total, int processed)
{
    SettingsProvider* settings = SettingsProvider::instance();
    if ((settings && settings->get_fontsComboTimingsWasSent()) || !MetricSender::isEnabled())
        return;
    MetricSender::sendMetric(QStringLiteral("fontscombo"), QString::number(total),
                             processed < total ? QString::number(processed) : QString());
    if (settings)
        settings->set_fontsComboTimingsWasSent(true);
}

void FontFamiliesComboBox::Private::applyFilter()
{
    if (pendingFilter == appliedFilter)
        return;
    appliedFilter = pendingFilter;
    // Hidden while the items change: one relayout instead of one per item.
    QScrollArea* area = owner->popupMenu()->scrollArea();
    QWidget* items = area ? area->widget() : nullptr;
    if (items)
        items->hide();
    for (const QPair<QVariant, WynButton*>& item : owner->items())
        item.second->setVisible(appliedFilter.isEmpty() ||
                                item.first.toString().contains(appliedFilter, Qt::CaseInsensitive));
    if (items)
        items->show();
}

void FontFamiliesComboBox::Private::focusOnOpen()
{
    WynPopupMenu* popup = owner->popupMenu();
    if (!filterEdit) {
        popup->setFocus();
        return;
    }
    // The popup is a window of its own: it must be active before its field can take the keys.
    if (!popup->isActiveWindow()) {
        previousFocus = QApplication::focusWidget();
        popup->activateWindow();
    }
    filterEdit->setFocus();
}

void FontFamiliesComboBox::Private::restoreOnClose()
{
    if (previousFocus)
        previousFocus->setFocus();
    previousFocus.clear();
    // Opens unfiltered next time: the cleared text schedules the reset.
    if (filterEdit)
        filterEdit->clear();
    QFont::cleanup();
}

FontFamiliesComboBox::FontFamiliesComboBox(QWidget* parent, const QVector<SX::FontsHelper::UiComboFont>& fonts)
    : WynAnimatedComboBox(parent, QSizePolicy::Preferred, MinimumWidth), d(new Private(this))
{
    WynPopupMenu* popup = popupMenu();
    popup->setScrollable(Qt::Vertical);
    if (Style* style = Style::instance()) {
        QScrollArea* area = popup->scrollArea();
        area->horizontalScrollBar()->setStyleSheet(style->scrollBarStyleSheet());
        area->verticalScrollBar()->setStyleSheet(style->scrollBarStyleSheet());
    }
    d->fillCombo(fonts);
    if (auto* layout = qobject_cast<QBoxLayout*>(popup->centralWidget()->layout())) {
        d->filterEdit = WynStyleLookup::theme().createLineEdit(FilterEditType, FilterMaxLength);
        layout->insertWidget(0, d->filterEdit);
        connect(d->filterEdit, &QLineEdit::textChanged, this, &FontFamiliesComboBox::onFilterTextChanged);
    }
    connect(popup, &WynWidget::showed, this, [this] { d->focusOnOpen(); });
    connect(popup, &WynWidget::hided, this, [this] { d->restoreOnClose(); });
    connect(&d->filterTimer, &QTimer::timeout, this, [this] { d->applyFilter(); });
    connect(popup, &WynWidget::showed, this, [this] { qWarning() << "Fonts popup opened in" << d->openTimer.elapsed(); });
    translateUi();
}

FontFamiliesComboBox::~FontFamiliesComboBox() = default;

void FontFamiliesComboBox::translateUi()
{
    if (d->filterEdit)
        d->filterEdit->setPlaceholderText(
            QCoreApplication::translate("MainWindow_ObjectProperties", "Start typing to filter fonts"));
}

void FontFamiliesComboBox::onFilterTextChanged(const QString& text)
{
    if (text == d->pendingFilter)
        return;
    d->pendingFilter = text;
    d->filterTimer.start();
}

void FontFamiliesComboBox::showEvent(QShowEvent* event)
{
    WynAnimatedComboBox::showEvent(event);
    if (!d->fillDone && !d->styleTimer.isActive())
        d->styleTimer.start();
}

void FontFamiliesComboBox::hideEvent(QHideEvent* event)
{
    d->styleTimer.stop();
    WynAnimatedComboBox::hideEvent(event);
}

void FontFamiliesComboBox::adjustPopupWidth(bool* allow)
{
    d->openTimer.start();
    // The popup shows every family in its face: what the slices have not done yet is done now.
    d->finishFill();
    WynAnimatedComboBox::adjustPopupWidth(allow);
}
