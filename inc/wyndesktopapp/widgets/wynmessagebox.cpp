/*
 * Builds a dialog body from a vertical layout whose first row holds an icon and a wrapped message.
 * Input widgets are appended under that row in the order they are added. Spacing, margins and text
 * colour come from the theme when the box is constructed.
 */
#include "widgets/wynmessagebox.h"

#include "animators/wynstylelookup.h"
#include "widgets/wynlabel.h"
#include "widgets/wynlineedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

class WynMessageBox::Private {
public:
    // These objects belong to the dialog's widget tree, so the pointers only observe them.
    QPointer<QVBoxLayout> contentLayout;
    QPointer<WynIconLabel> icon;
    QPointer<QLabel> message;
};

WynMessageBox::WynMessageBox(QWidget* parent)
    : WynDialog(0, parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("MsgBox"));
    const WynStyle& style = WynStyleLookup::theme();

    d->contentLayout = new QVBoxLayout;
    d->contentLayout->setContentsMargins(style.margins(4));
    d->contentLayout->setSpacing(style.metric(5));
    setContentLayout(d->contentLayout);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    d->icon = new WynIconLabel(contentWidget());
    d->icon->setObjectName(QStringLiteral("IconLabel"));
    d->message = new QLabel(contentWidget());
    d->message->setWordWrap(true);
    WynWidget::setPaletteColor(d->message, QPalette::WindowText, style.textColor());
    row->addWidget(d->icon);
    row->addSpacing(style.metric(7));
    // Stretch 1 hands the message the spare width of the row, which the word wrap needs to make
    // long lines.
    row->addWidget(d->message, 1);
    row->addStretch();
    d->contentLayout->addLayout(row);
}

WynMessageBox::~WynMessageBox() = default;

void WynMessageBox::setText(const QString& text)
{
    d->message->setText(text);
}

QString WynMessageBox::text() const
{
    return d->message->text();
}

QLabel* WynMessageBox::label() const
{
    return d->message;
}

void WynMessageBox::setIcon(const QString& iconName)
{
    d->icon->setIcon(iconName);
}

void WynMessageBox::addInputWidget(QWidget* widget, bool allowEmpty)
{
    if (!widget)
        return;
    d->contentLayout->addWidget(widget);
    auto* edit = qobject_cast<WynLineEdit*>(widget);
    // Only a WynLineEdit that must not stay empty is tied to the button; other widgets are just
    // placed.
    if (allowEmpty || !edit)
        return;
    connect(edit, &WynLineEdit::textChanged, this, [this](const QString& text) {
        // Looked up at each change, so a default button that is set or replaced later is the one
        // switched, and having none is harmless.
        if (QWidget* button = defaultButton())
            button->setEnabled(!text.isEmpty());
    });
}
