#pragma once
// The single way an error reaches the user: a warning in the log and a modal alert box. Callable from
// any thread; off the GUI thread the caller waits until the user has closed the box.

#include <QString>

namespace Errors {

enum Error {
    InitAppFileNotFound = 0,
    InitPdfCoreFailed = 1,
    CreateNewDocumentFailed = 2,
    OpenFileNotExists = 3,
    OpenFileNotValidPdf = 4,
    OpenFileFailed = 5,
    SaveFileFailed = 6,
    SaveFileAsFailed = 7,
    NoError = 8,
    UnknownError = 9,
};

// The user text with its placeholders ("%1" details, "%2" code text); empty for NoError, the
// UnknownError text for any value outside the list.
QString errorText(Error error);
// The text of error filled with details and codeText; empty for NoError.
QString composeText(Error error, const QString& details, const QString& codeText);

// Shows nothing for NoError. Details and code text go in place of their placeholders, or on lines of
// their own when the text has none. Both are shown as plain text, whatever characters they hold.
void showError(Error error, const QString& details = QString(), const QString& codeText = QString());
// Shows a ready text, as plain text.
void showError(const QString& message);

} // namespace Errors
