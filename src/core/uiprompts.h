#pragma once
// What the document core asks of the user interface: password prompts, file names and the question
// after a save with page errors. The program's UI services object implements it; the core reaches it
// through UiPrompts::instance and never includes the user interface. Every call may come from a
// worker thread: it then waits until the user has answered on the GUI thread.

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Tries a typed password on the document and applies it; true when it was right.
using PasswordCheckFuncPtr = std::function<bool(const QString&)>;
Q_DECLARE_METATYPE(PasswordCheckFuncPtr)

class UiPrompts {
public:
    virtual ~UiPrompts();

    // The application's UI services object, when it offers these prompts; else null.
    static UiPrompts* instance();

    // Empty (or an empty list) when the dialog was cancelled.
    virtual QString getOpenImagesFileName(const QString& title, const QString& filter) = 0;
    virtual QStringList getOpenImagesFileNames(const QString& title, const QString& filter) = 0;
    virtual QString getAppendPdfFileName() = 0;
    virtual QString getSavePdfFileName(const QString& docTitle) = 0;

    // Return when a check accepted a password or the user gave up; the caller reads its own state.
    virtual void askUserPass(const QString& fileName, PasswordCheckFuncPtr userCheckFunc) = 0;
    virtual void askOwnerPass(const QString& fileName, PasswordCheckFuncPtr ownerCheckFunc, bool canSkip) = 0;
    virtual void askUserAndOwnerPass(const QString& fileName, PasswordCheckFuncPtr userCheckFunc,
                                     PasswordCheckFuncPtr ownerCheckFunc) = 0;

    // 0-based page indexes. With offerChoice: 1 replace the file, 2 choose another name, 0 cancel;
    // without it always 0.
    virtual int showSaveFileErrors(const QSet<uint>& pages, bool offerChoice) = 0;

    // The file at path was replaced or changed by another program since the document read or wrote
    // it: 1 write over it all the same, 2 save under another name, 0 cancel.
    virtual int askFileChangedOnDisk(const QString& path) = 0;

    // The document holds less than the damaged file at path (pages of filePages, when more than
    // pages, did not read): a save over it would lose the rest. 2 save under another name, 0 cancel.
    virtual int askSaveOverIncompleteFile(const QString& path, int pages, int filePages) = 0;

    // The file at path has otherLinks more names (hard links); the new file a save puts there has
    // this name alone, the others keep the version they hold now. 1 save, 0 cancel.
    virtual int askSeparateHardLinks(const QString& path, int otherLinks) = 0;
};
