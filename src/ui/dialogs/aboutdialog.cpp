#include "ui/dialogs/aboutdialog.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/wynui.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>

namespace {
constexpr int FirstYear = 2018;
} // namespace

class AboutDialog::Private {
public:
    WynButton* okButton = nullptr;
};

AboutDialog::AboutDialog(QWidget* parent)
    : WynMessageBox(parent)
    , d(new Private)
{
    if (WynUi* ui = WynUi::instance())
        setIcon(ui->infoIconPath());
    // Must exist before translateUi() is called below, which sets its caption without a null
    // check.
    d->okButton = WynStyleLookup::theme().createButton(3);
    addButton(1, d->okButton, true);
    if (QHBoxLayout* footer = footerLayout()) {
        // contentsMargins() returns a copy, so the changed margins have to be set back on the
        // layout.
        QMargins margins = footer->contentsMargins();
        margins.setLeft(margins.left() - 1);
        margins.setTop(margins.top() - 4);
        footer->setContentsMargins(margins);
    }
    // QMargins takes left, top, right and bottom, so this adds 2 at the top only.
    d->okButton->setMargins(d->okButton->margins() + QMargins(0, 2, 0, 0));
    translateUi();
    setObjectName(QStringLiteral("AboutDialog"));
}

AboutDialog::~AboutDialog() = default;

// For 2018 this gives "2018", and for 2024 it gives "2018 - 2024".
QString AboutDialog::yearText(int year)
{
    if (year == FirstYear)
        return QString::number(FirstYear);
    return QStringLiteral("%1 - %2").arg(FirstYear).arg(year);
}

void AboutDialog::translateUi()
{
    WynMessageBox::translateUi();
    // Read at each call, so the year is current whenever the texts are set.
    const int year = QDateTime::currentDateTime().date().year();
    setWindowTitle(QCoreApplication::translate("Dialog_About", "About program"));
    setTitle(windowTitle());
    // Each arg() fills the lowest-numbered marker still left, so the third value goes to %4
    // although there is no %3.
    setText(QCoreApplication::translate("Dialog_About", "%1\n"
                                                 "Version %2\n"
                                                 "Made by Wynfield, %4.\n"
                                                 "PDF technology: MuPDF by Artifex Software.")
                .arg(QCoreApplication::applicationName())
                .arg(QCoreApplication::applicationVersion())
                .arg(yearText(year)));
    d->okButton->setText(QCoreApplication::translate("Dialog_About", "OK"));
}

WynButton* AboutDialog::okButton() const
{
    return d->okButton;
}
