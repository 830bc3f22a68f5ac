/*
 * Turns an error code with optional details and code text into one message, logs it and shows it
 * in an alert box. showError(Error) hands its arguments to composeText, which takes a template
 * from errorText and fills or extends it; the result goes to the log first and then to show(). A
 * ready message skips the composing step. An empty composed text means there is nothing to report,
 * so neither log nor box sees it.
 */
#include "shared/errors.h"

#include <wyndesktopapp/wynui.h>

#include <QCoreApplication>
#include <QDebug>

namespace Errors {

namespace {

const char* const Context = "Errors";
// The number follows the template: %1 for a message that names no file, where details carry the
// code, and %2 where %1 is already the file name.
const QString CodeSuffix1 = QStringLiteral("\n\nCode: %1");
const QString CodeSuffix2 = QStringLiteral("\n\nCode: %2");

QString tr(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

void show(const QString& text)
{
    WynUi* ui = WynUi::instance();
    // Without a UI object the box is dropped, but both showError overloads have logged the text by
    // then.
    if (!ui) {
        qWarning() << "No UI services to show the error";
        return;
    }
    ui->messageBox(WynUi::plainText(text), QString(), WynUi::Alert);
}

} // namespace

QString errorText(Error error)
{
    switch (error) {
    case InitAppFileNotFound:
        return QStringLiteral("Can't init app. File not found: %1");
    case InitPdfCoreFailed:
        return QStringLiteral("Can't init pdf core. Code: %1");
    case CreateNewDocumentFailed:
        return tr("An error has occurred when trying to create new document") + CodeSuffix1;
    case OpenFileNotExists:
        return tr("An error has occurred when trying to open \"%1\". File not exists.");
    case OpenFileNotValidPdf:
        return tr("An error has occurred when trying to open \"%1\". File is not a valid pdf file.");
    case OpenFileFailed:
        return tr("An error has occurred when trying to open \"%1\"") + CodeSuffix2;
    case SaveFileFailed:
    case SaveFileAsFailed:
        return tr("Can't save file: \"%1\"") + CodeSuffix2;
    case NoError:
        return QString();
    case UnknownError:
        break;
    }
    return tr("Unknown error.");
}

QString composeText(Error error, const QString& details, const QString& codeText)
{
    if (error == NoError)
        return QString();
    QString text = errorText(error);
    if (text.isEmpty() || details.isEmpty())
        return text;
    // Placeholders are looked up in the text alone and filled in one pass, so that a "%1" inside a
    // file name or an engine text is never taken for one.
    const bool hasDetails = text.contains(QLatin1String("%1"));
    const bool hasCode = !codeText.isEmpty() && text.contains(QLatin1String("%2"));
    const QChar lf(QLatin1Char('\n'));
    // OpenFileFailed with "a.pdf" and "7" ends in: open "a.pdf", a blank line, Code: 7.
    if (hasDetails && hasCode)
        text = text.arg(details, codeText);
    else if (hasDetails)
        text = text.arg(details);
    else if (hasCode)
        text = text.arg(codeText) + lf + details;
    else
        text += lf + details;
    // Reached with UnknownError, for example: details and then the code follow the sentence on
    // separate lines.
    if (!codeText.isEmpty() && !hasCode)
        text += lf + codeText;
    return text;
}

void showError(Error error, const QString& details, const QString& codeText)
{
    const QString text = composeText(error, details, codeText);
    if (text.isEmpty())
        return;
    qWarning().noquote() << "Error:" << int(error) << text;
    show(text);
}

void showError(const QString& message)
{
    qWarning().noquote() << "Error:" << message;
    show(message);
}

} // namespace Errors
