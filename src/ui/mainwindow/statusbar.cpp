/*
 * Shows an information text or status tip on the left and page navigation in the middle. Buttons
 * and the page field both end in DocWrapper::gotoPage, after a static helper has turned the click
 * or the typed number into a page index. The way back is separate: the document's page signals run
 * updatePageControls, which rewrites the field, the count and the button states. Page indexes
 * start at 0, shown numbers at 1. An event filter on the whole application collects status tips
 * and also handles Return in the page field.
 */
#include "ui/mainwindow/statusbar.h"

#include "core/docwrapper.h"
#include "shared/style.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QStatusTipEvent>

#include <utility>

namespace {

constexpr int NavButtonType = 5;
constexpr int InfoLabelType = 18;
constexpr int PageEditType = 21;
constexpr int PageEditMaxLength = 10;
constexpr int HeightMetric = 1011;

} // namespace

class StatusBar::Private {
public:
    explicit Private(StatusBar* owner)
        : q(owner)
    {
    }

    StatusBar* q;
    QString infoText;
    QString statusTip;
    WynLabel* infoLabel = nullptr;
    WynButton* homeButton = nullptr;
    WynButton* backButton = nullptr;
    WynLineEdit* pageEdit = nullptr;
    QIntValidator* pageValidator = nullptr;
    WynLabel* pageCountLabel = nullptr;
    WynButton* nextButton = nullptr;
    WynButton* endButton = nullptr;

    // A status tip hides the information text without replacing it, so an empty tip brings the
    // text back.
    void updateInfoLabel() { infoLabel->setText(statusTip.isEmpty() ? infoText : statusTip); }

    // Derives the whole navigation row from the document. Because it rewrites the field, a page or
    // count change also discards a half-typed number. Without a document the count is 0, which
    // hides the row.
    void updatePageControls()
    {
        DocWrapper* doc = q->hasValidDocWrapper() ? q->docWrapper() : nullptr;
        const unsigned n = doc ? doc->pageCount() : 0;
        const unsigned c = doc ? doc->currentPage() : 0;
        pageValidator->setRange(1, int(n));
        homeButton->setEnabled(c != 0);
        backButton->setEnabled(c != 0);
        // The last index is n - 1: with 5 pages at index 4, 5 equals 4 + 1 and both forward
        // buttons are disabled.
        nextButton->setEnabled(n != c + 1);
        endButton->setEnabled(n != c + 1);
        pageEdit->setText(QString::number(c + 1));
        pageCountLabel->setText(QStringLiteral("/ %1").arg(n));
        const bool visible = n != 0;
        for (QWidget* w : std::initializer_list<QWidget*>{homeButton, backButton, pageEdit, pageCountLabel,
                                                          nextButton, endButton})
            w->setVisible(visible);
    }

    // Count and current page are read at the click, so the target doesn't depend on how fresh the
    // button states are.
    void navigate(NavigationButton button)
    {
        if (!q->hasValidDocWrapper())
            return;
        DocWrapper* doc = q->docWrapper();
        const int target = navigationTarget(button, doc->pageCount(), doc->currentPage());
        if (target >= 0)
            doc->gotoPage(unsigned(target));
    }

    // A rejected number leaves the typed text in the field, since no page change follows to
    // rewrite it.
    void gotoTypedPage()
    {
        if (!q->hasValidDocWrapper())
            return;
        DocWrapper* doc = q->docWrapper();
        const int target = typedPageTarget(pageEdit->text(), doc->pageCount(), doc->currentPage());
        if (target >= 0)
            doc->gotoPage(unsigned(target));
    }
};

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
    , d(new Private(this))
{
    setObjectName(QStringLiteral("StatusBar"));
    setFocusPolicy(Qt::NoFocus);
    WynStyle* style = WynStyle::instance();
    setFixedHeight(style ? style->metric(HeightMetric) : 30);

    auto makeButton = [this, style](const char* icon) {
        const QString name = QString::fromLatin1(icon);
        WynButton* button = style ? style->createButton(NavButtonType, name, this) : new WynButton(this);
        return button;
    };
    auto makeLabel = [this, style] {
        return style ? style->createLabel(InfoLabelType, this) : new WynLabel(this);
    };

    auto* container = new QWidget(this);
    // The ignored horizontal hint keeps a long path from widening the window; the label is
    // squeezed and elided in the middle instead.
    container->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::MinimumExpanding);
    auto* infoLayout = new QHBoxLayout(container);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    d->infoLabel = makeLabel();
    d->infoLabel->setParent(container);
    d->infoLabel->setElideMode(Qt::ElideMiddle);
    infoLayout->addWidget(d->infoLabel);

    d->homeButton = makeButton(":/svg/pagehome-14.svg");
    d->backButton = makeButton(":/svg/pageback-14.svg");
    d->pageEdit = style ? style->createLineEdit(PageEditType, PageEditMaxLength, this) : new WynLineEdit(this);
    d->pageEdit->setMaxLength(PageEditMaxLength);
    d->pageEdit->setFixedWidthHint(false);
    d->pageValidator = new QIntValidator(this);
    d->pageCountLabel = makeLabel();
    d->nextButton = makeButton(":/svg/pagenext-14.svg");
    d->endButton = makeButton(":/svg/pageend-14.svg");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(container, 1);
    layout->addWidget(d->homeButton);
    layout->addWidget(d->backButton);
    layout->addWidget(d->pageEdit);
    layout->addWidget(d->pageCountLabel);
    layout->addWidget(d->nextButton);
    layout->addWidget(d->endButton);
    // Balances the stretch of 1 given to the information container, which puts the navigation
    // controls between two stretching parts.
    layout->addStretch(1);

    d->pageEdit->installEventFilter(this);
    // Status tips go to many different widgets, so the filter sits on the application. It must
    // come after the label and the field are created, because eventFilter uses both. The
    // application's filters run before an object's own, so a Return consumed there doesn't reach
    // the filter on the field and navigates once.
    qApp->installEventFilter(this);
    d->pageEdit->setValidator(d->pageValidator);
    const std::pair<WynButton*, NavigationButton> buttons[] = {
        {d->homeButton, Home}, {d->backButton, Back}, {d->nextButton, Next}, {d->endButton, End}};
    for (const auto& entry : buttons) {
        const NavigationButton which = entry.second;
        connect(entry.first, &WynButton::clicked, this, [this, which] { d->navigate(which); });
    }
    d->updatePageControls();
}

StatusBar::~StatusBar()
{
    // eventFilter reads d, so the filter is taken off the application before d is destroyed.
    qApp->removeEventFilter(this);
}

void StatusBar::setInfoText(const QString& text)
{
    d->infoText = text;
    d->updateInfoLabel();
}

QString StatusBar::shownInfoText() const
{
    return d->infoLabel->text();
}

WynButton* StatusBar::homeButton() const { return d->homeButton; }
WynButton* StatusBar::backButton() const { return d->backButton; }
WynButton* StatusBar::nextButton() const { return d->nextButton; }
WynButton* StatusBar::endButton() const { return d->endButton; }
WynLineEdit* StatusBar::pageEdit() const { return d->pageEdit; }
WynLabel* StatusBar::pageCountLabel() const { return d->pageCountLabel; }
WynLabel* StatusBar::infoLabel() const { return d->infoLabel; }

// Back on the first page and Next on the last give -1, while Home and End give their page even
// when it is the current one. With 5 pages at index 4, Next gives -1 and End gives 4.
int StatusBar::navigationTarget(NavigationButton button, unsigned pageCount, unsigned current)
{
    if (pageCount == 0)
        return -1;
    switch (button) {
    case Home: return 0;
    case Back: return current != 0 ? int(current - 1) : -1;
    case Next: return current + 1 < pageCount ? int(current + 1) : -1;
    case End: return int(pageCount - 1);
    }
    return -1;
}

// The validator isn't enough here: eventFilter takes Return before the line edit can check its
// input. With 10 pages at index 4, "3" gives 2, while "5" (the current page), "0", "11" and an
// empty text give -1.
int StatusBar::typedPageTarget(const QString& text, unsigned pageCount, unsigned current)
{
    bool ok = false;
    const uint number = text.toUInt(&ok, 10);
    if (!ok || number < 1 || number > pageCount || number == current + 1)
        return -1;
    return int(number - 1);
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        d->statusTip = static_cast<QStatusTipEvent*>(event)->tip();
        d->updateInfoLabel();
        // Consuming the tip ends its delivery, so the widget it was sent to doesn't handle it as
        // well.
        return true;
    case QEvent::KeyPress:
        if (watched == d->pageEdit) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Keys other than Return and the keypad's Enter go on to the field as normal typing.
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            d->gotoTypedPage();
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
        if (watched == d->pageEdit && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            // Accepting the override makes Escape arrive in the field as an ordinary key press
            // instead of triggering a shortcut.
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void StatusBar::onDocWrapperChanged()
{
    // Runs before the check, because losing the document must also hide the controls.
    d->updatePageControls();
    if (!hasValidDocWrapper())
        return;
    DocWrapper* doc = docWrapper();
    addDocConnection(connect(doc, &DocWrapper::pageCountChanged, this, [this] { d->updatePageControls(); }));
    addDocConnection(connect(doc, &DocWrapper::currentPageChanged, this, [this] { d->updatePageControls(); }));
}
