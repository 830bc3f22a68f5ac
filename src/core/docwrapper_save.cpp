// Writing a document to a file: save, save under another name and page extraction share one road.
//
// Who does what with files on a save. This layer owns the target's name: it makes the temporary
// file beside the target ("<target>.wyn-XXXXXX.tmp", listed in the instance's record of temporaries,
// shared/temporaryfiles.h), has the engine write there, runs the pass over it, gives it the target's
// owner, attributes and mode, renames it over the target and syncs the folder; a failure removes it.
// It alone removes leftovers, and only those the record of an ended instance lists. The engine's
// IDocument::SaveAsFile replaces just the path it is given, whole or not at all: it writes
// "<path>.sx-XXXXXX", syncs it, renames it over the path and syncs the folder, and removes its own file
// when it fails. It never looks at other names.

#include "docwrapper.h"
#include "docwrapper_p.h"

#include "docproperties.h"
#include "docsecurity.h"
#include "metrics/badpdfmetrics.h"
#include "metrics/metrics.h"
#include "models/pagesmodel.h"
#include "progressview.h"
#include "savefonts.h"
#include "uiprompts.h"
#include "shared/defaultsprovider.h"
#include "shared/errors.h"
#include "shared/fileutils.h"
#include "shared/logging.h"
#include "shared/temporaryfiles.h"
#include "sx/sxexceptions.h"
#include "undostack.h"

#include <wyndesktopapp/wynlogger.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString nativeAbsolute(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Removes what a failed or cancelled write left beside the target; the target is never touched.
void removeTemporary(const QString& writePath)
{
    if (!QFile::exists(writePath)) {
        TemporaryFiles::released(writePath);
        return;
    }
    if (QFile::remove(writePath)) {
        TemporaryFiles::released(writePath);
        qCWarning(lcDoc) << "Finish save, temporary file is removed" << writePath;
    } else {
        // Still listed: the next start removes it.
        qCWarning(lcDoc) << "Can't remove temporary file!" << writePath;
    }
}

// A symbolic link is saved through: its target is written, the link stays a link.
QString resolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return nativeAbsolute(path);
    const QString canonical = info.canonicalFilePath();
    return nativeAbsolute(canonical.isEmpty() ? info.symLinkTarget() : canonical);
}

// An existing file the user may not write (for the superuser, who may write anything, one with no
// write permission for anyone: kept from changes on purpose).
bool notWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    if (::access(name.constData(), W_OK) != 0)
        return true;
    return ::geteuid() == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

// What the file at target is besides its bytes goes to the new file that replaces it: owner and
// group, extended attributes (its ACL among them, and what other programs keep there) and mode. The
// owner first: a change of owner clears the set-id bits. Only the superuser may give a file away; a
// user keeps the group where the user belongs to it. What cannot be kept is logged.
void keepAttributes(const QString& target, const QString& file)
{
    const QByteArray from = QFile::encodeName(target);
    const QByteArray to = QFile::encodeName(file);
    struct stat st = {};
    if (::stat(from.constData(), &st) != 0)
        return;
    struct stat now = {};
    if (::stat(to.constData(), &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::chown(to.constData(), st.st_uid, st.st_gid) != 0) {
        qCWarning(lcDoc) << "Save: cannot keep the owner of" << target << std::strerror(errno);
        if (now.st_gid != st.st_gid && ::chown(to.constData(), uid_t(-1), st.st_gid) != 0)
            qCWarning(lcDoc) << "Save: cannot keep the group of" << target << std::strerror(errno);
    }
    const ssize_t listSize = ::listxattr(from.constData(), nullptr, 0);
    if (listSize > 0) {
        QByteArray names(int(listSize), '\0');
        const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
        for (const QByteArray& name : names.left(int(std::max<ssize_t>(got, 0))).split('\0')) {
            if (name.isEmpty())
                continue;
            const ssize_t size = ::getxattr(from.constData(), name.constData(), nullptr, 0);
            QByteArray value(int(std::max<ssize_t>(size, 0)), '\0');
            if (size < 0 || ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size())) != size ||
                ::setxattr(to.constData(), name.constData(), value.constData(), size_t(value.size()), 0) != 0)
                qCWarning(lcDoc) << "Save: cannot keep the extended attribute" << name << "of" << target << std::strerror(errno);
        }
    }
    if (::chmod(to.constData(), st.st_mode & 07777) != 0)
        qCWarning(lcDoc) << "Save: cannot keep the permissions of" << target << std::strerror(errno);
}

bool renameOver(const QString& from, const QString& to, int& why)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    why = errno;
    return false;
}

bool synced(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && ::fsync(file.handle()) == 0;
}

// A rename lasts through a power loss once its folder is synced.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts the finished file at target in one rename. Another name the user chose may lie on another file
// system: the file is then copied beside it first, so that the last step is still a rename there.
bool replaceByRename(const QString& writePath, const QString& target)
{
    int why = 0;
    if (renameOver(writePath, target, why)) {
        TemporaryFiles::released(writePath);
        syncFolderOf(target);
        return true;
    }
    if (why == EXDEV) {
        int made = 0;
        const QString beside = TemporaryFiles::createBeside(target, made);
        // QFile::copy does not write over a file, not even its own empty one.
        if (!beside.isEmpty() && QFile::remove(beside) && QFile::copy(writePath, beside) && synced(beside)) {
            if (QFileInfo::exists(target))
                keepAttributes(target, beside);
            else
                QFile::setPermissions(beside, QFile::permissions(writePath));
            if (renameOver(beside, target, why)) {
                TemporaryFiles::released(beside);
                syncFolderOf(target);
                removeTemporary(writePath);
                return true;
            }
        } else {
            why = EIO;
        }
        removeTemporary(beside);
    }
    qCWarning(lcDoc) << "Save: rename failed:" << std::strerror(why);
    return false;
}

DocWrapper::SaveResult resultOf(bool written, const QString& error)
{
    if (written)
        return DocWrapper::SaveResult::Saved;
    return error.isEmpty() ? DocWrapper::SaveResult::Cancelled : DocWrapper::SaveResult::Failed;
}

} // namespace

DocWrapper::Private::DiskState DocWrapper::Private::diskStateOf(const QString& path)
{
    DiskState state;
    struct stat st = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.known = true;
    state.device = quint64(st.st_dev);
    state.inode = quint64(st.st_ino);
    state.size = qint64(st.st_size);
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return state;
}

DocWrapper::SaveResult DocWrapper::Private::confirmOverwrite(const QString& path) const
{
    if (!diskState.known)
        return SaveResult::Saved;
    const DiskState now = diskStateOf(path);
    // Gone: written anew, nothing of another program's is lost.
    if (!now.known || now == diskState)
        return SaveResult::Saved;
    qCWarning(lcDoc) << "Save: the file was changed by another program since it was read:" << path;
    UiPrompts* prompts = UiPrompts::instance();
    switch (prompts ? prompts->askFileChangedOnDisk(nativeAbsolute(path)) : 0) {
    case 1:
        qCInfo(lcDoc) << "Save: the user writes over the changed file";
        return SaveResult::Saved;
    case 2: return SaveResult::OtherName;
    default: return SaveResult::Cancelled;
    }
}

bool DocWrapper::Private::holdsLessThan(const QString& target) const
{
    if (isNew || target.isEmpty() || fileInfo.filePath().isEmpty())
        return false;
    const QString own = fileInfo.canonicalFilePath();
    if (own.isEmpty() || QFileInfo(target).canonicalFilePath() != own)
        return false;
    if (fileIncomplete)
        return true;
    // A repair may also come later, while pages are read from the file.
    SX::PDF::IDocument* document = sxDocument;
    return readsOwnFile && document &&
           SX::guarded(QStringLiteral("sxPdfDocument->get_FileIncomplete()"),
                       [document] { return document->get_FileIncomplete(); }, false);
}

DocWrapper::SaveResult DocWrapper::Private::refuseIncompleteTarget(const QString& target) const
{
    if (!holdsLessThan(target))
        return SaveResult::Saved;
    qCWarning(lcDoc) << "Save: the document holds less than its damaged file, not written over it:" << target;
    UiPrompts* prompts = UiPrompts::instance();
    const int answer = prompts ? prompts->askSaveOverIncompleteFile(nativeAbsolute(target), readPageCount, filePageCount) : 0;
    return answer == 2 ? SaveResult::OtherName : SaveResult::Cancelled;
}

void DocWrapper::Private::nowHoldsFile(const QFileInfo& previous)
{
    // The file written holds all of the document: a save over it loses nothing.
    if (previous.canonicalFilePath() == fileInfo.canonicalFilePath())
        return;
    fileIncomplete = false;
    readsOwnFile = false;
}

DocWrapper::SaveResult DocWrapper::save()
{
    const bool hadWorkingCopy = !d->tempFileInfo.filePath().isEmpty();
    const QString target = d->fileInfo.filePath().isEmpty() ? QString() : d->fileInfo.absoluteFilePath();
    const SaveResult refused = d->refuseIncompleteTarget(target);
    if (refused != SaveResult::Saved)
        return refused;
    const SaveResult asked = d->confirmOverwrite(target);
    if (asked != SaveResult::Saved)
        return asked;
    QString error;
    const bool written = d->writeToFileWithProgress(target, Private::ResetModified, error, {});
    d->lastSaveError = error;
    if (written) {
        d->diskState = Private::diskStateOf(d->redirectedTarget.isEmpty() ? target : d->redirectedTarget);
        if (hadWorkingCopy) {
            QFile::remove(d->tempFileInfo.absoluteFilePath());
            d->tempFileInfo = QFileInfo();
        }
        if (!d->redirectedTarget.isEmpty()) {
            const QFileInfo previous = d->fileInfo;
            d->fileInfo = QFileInfo(d->redirectedTarget);
            d->isNew = false;
            d->nowHoldsFile(previous);
            emit tabTitleChanged();
            BadPdfMetrics::fileSavedAs(previous, d->fileInfo, int(pageCount()), d->saveBadPages);
        } else {
            BadPdfMetrics::fileSaved(d->fileInfo, int(pageCount()), d->saveBadPages);
        }
    } else if (!error.isEmpty()) {
        BadPdfMetrics::saveFailed(d->fileInfo, error);
        Errors::showError(Errors::SaveFileFailed, nativeAbsolute(target), error);
    }
    return resultOf(written, error);
}

DocWrapper::SaveResult DocWrapper::saveAs(const QString& path)
{
    const bool hadWorkingCopy = !d->tempFileInfo.filePath().isEmpty();
    // Under its own name Save As is a save: the same questions.
    if (!path.isEmpty() && !d->isNew && QFileInfo(path).canonicalFilePath() == d->fileInfo.canonicalFilePath()) {
        const SaveResult refused = d->refuseIncompleteTarget(path);
        if (refused != SaveResult::Saved)
            return refused;
        const SaveResult asked = d->confirmOverwrite(path);
        if (asked != SaveResult::Saved)
            return asked;
    }
    QString error;
    const bool written = d->writeToFileWithProgress(path, Private::ResetModified, error, {});
    d->lastSaveError = error;
    if (written) {
        const QFileInfo previous = d->fileInfo;
        d->fileInfo = QFileInfo(d->redirectedTarget.isEmpty() ? path : d->redirectedTarget);
        d->diskState = Private::diskStateOf(d->fileInfo.absoluteFilePath());
        d->isNew = false;
        d->nowHoldsFile(previous);
        if (hadWorkingCopy) {
            QFile::remove(d->tempFileInfo.absoluteFilePath());
            d->tempFileInfo = QFileInfo();
        }
        emit tabTitleChanged();
        BadPdfMetrics::fileSavedAs(previous, d->fileInfo, int(pageCount()), d->saveBadPages);
    } else if (!error.isEmpty()) {
        BadPdfMetrics::saveFailed(d->fileInfo, error);
        Errors::showError(Errors::SaveFileAsFailed, path.isEmpty() ? QString() : nativeAbsolute(path), error);
    }
    return resultOf(written, error);
}

DocWrapper::SaveResult DocWrapper::extractPages(const QString& path, QList<uint> pages)
{
    QStringList listed;
    for (uint page : pages)
        listed << QString::number(page);
    TraceLogger trace(QStringLiteral("Extract %1 from %2 to %3").arg(tabTitle(), listed.join(QStringLiteral(", ")), path),
                      "DocWrapper::extractPages", lcDoc(), QtInfoMsg);
    QString error;
    bool written = false;
    // Writing the extract over the open file, under any of its names, would replace the document's
    // own file behind its back.
    if (!path.isEmpty() && !d->fileInfo.filePath().isEmpty() && isSameFile(path, d->fileInfo.absoluteFilePath()))
        error = QStringLiteral("TargetIsOpenFile");
    else
        written = d->writeToFileWithProgress(path, Private::ExtractPages, error, pages);
    d->lastSaveError = error;
    if (written) {
        BadPdfMetrics::fileSaved(QFileInfo(path), pages.size(), d->saveBadPages);
        SessionMetrics::countAction(AbstractUndoCommand::PageExtract);
    } else if (!error.isEmpty())
        BadPdfMetrics::saveFailed(QFileInfo(path), error);
    if (!written && !error.isEmpty())
        Errors::showError(Errors::SaveFileFailed, path.isEmpty() ? QString() : nativeAbsolute(path), error);
    return resultOf(written, error);
}

bool DocWrapper::saveTemporaryFile(const QString& path, bool removeSecurity)
{
    QString error;
    const bool written =
        d->writeToFileWithProgress(path, removeSecurity ? Private::ClearSecurity : Private::NoWriteFlag, error, {});
    if (!written && !error.isEmpty())
        qCWarning(lcDoc) << "Failed to save temporary file. Path:" << path << "error:" << error;
    return written;
}

bool DocWrapper::Private::writeToFileWithProgress(const QString& path, WriteFlags flags, QString& error,
                                                  QList<uint> pages)
{
    ProgressView* progress = ProgressView::instance();
    if (progress) {
        progress->reset();
        progress->threadSafeSetWindowTitle(
            QCoreApplication::translate("Dialog_SaveFileProgress", "Saving \"%1\"").arg(QFileInfo(path).fileName()));
        progress->setCancelButtonText(QCoreApplication::translate("Dialog_SaveFileProgress", "CANCEL"));
    }
    QVector<int> pageFlags;
    if (pagesModel) {
        for (const PagesModel::PageFlags f : pagesModel->pageFlags())
            pageFlags << int(f);
    } else if (sxDocument) {
        SX::PDF::IDocument* document = sxDocument;
        const unsigned count = SX::guarded(
            QStringLiteral("sxPdfDocument->get_Pages()->get_Count()"),
            [document] {
                SX::PDF::IPages* all = document->get_Pages();
                return all ? all->get_Count() : 0u;
            },
            0u);
        pageFlags.fill(0, int(count));
    }
    if (!pages.isEmpty()) {
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        int next = 0;
        for (int i = 0; i < pageFlags.size(); ++i) {
            if (next < pages.size() && pages.at(next) == uint(i)) {
                ++next;
                continue;
            }
            pageFlags[i] |= PagesModel::IsHidden;
        }
    }
    saveCanceled = false;
    const bool wasMarked = modified.load();
    QString taskError;
    QFuture<bool> task = QtConcurrent::run(
        [this, path, flags, &taskError, progress, pageFlags] { return writeToFile(path, flags, taskError, progress, pageFlags); });
    const Progress::WaitResult wait = Progress::waitWithProgress(task, progress, &saveCanceled, {}, 0,
                                                                 QStringLiteral("Save elapsed time: %1 msec. Show progress"));
    task.waitForFinished();
    const bool written = task.result();
    error = taskError;
    // The write stamps the creator into the open document; for a copy or an extract that is no change
    // of the user's, and the document stays as unmodified as it was.
    if (!flags.testFlag(ResetModified) && !wasMarked && modified.exchange(false))
        emit q->isModifiedChanged();
    if (written && flags.testFlag(ResetModified)) {
        if (pagesModel) {
            for (int row = 0; row < pagesModel->rowCount(); ++row) {
                pagesModel->setPageFlag(unsigned(row), PagesModel::HasModifiedAnnot, false);
                // A page still holding removed objects keeps its mark, so that the next save drops them again.
                if (!hiddenObjectPages.contains(unsigned(row)))
                    pagesModel->setPageFlag(unsigned(row), PagesModel::HasModifiedContent, false);
            }
        }
        const bool wasModified = q->isModified();
        const bool stackWasClean = !undoStack || undoStack->isClean();
        modified = false;
        engineMarkOpen = false;
        if (undoStack)
            undoStack->setClean(); // announces the change itself through cleanChanged
        if (wasModified && stackWasClean)
            emit q->isModifiedChanged();
    }
    if (wait.shown && progress) {
        qCInfo(lcDoc) << "Hide save progress dialog";
        progress->finishProgress(saveCanceled ? 0 : 500);
    }
    return written;
}

bool DocWrapper::Private::mayReplace(const QString& target, QString& error) const
{
    // The folder may let anyone replace its files: a file the user may not write stays as it is.
    if (notWritable(target)) {
        qCWarning(lcDoc) << "Save: the file is not writable:" << target;
        error = QStringLiteral("FileNotWritable");
        return false;
    }
    // A new file under this name leaves the file's other names with the old version: the user says
    // whether to go on.
    struct stat targetStat = {};
    if (::stat(QFile::encodeName(target).constData(), &targetStat) == 0 && targetStat.st_nlink > 1) {
        qCWarning(lcDoc) << "Save: the file has other hard links:" << target << targetStat.st_nlink;
        UiPrompts* prompts = UiPrompts::instance();
        if (!prompts || prompts->askSeparateHardLinks(target, int(targetStat.st_nlink) - 1) != 1) {
            qCInfo(lcDoc) << "Save: cancelled, the hard links stay together";
            return false;
        }
    }
    return true;
}

bool DocWrapper::Private::engineWrite(const QString& writePath, const QVector<int>& pageFlags, bool* objectStreams,
                                      QString& error)
{
    SX::PDF::IDocument* document = sxDocument;
    if (!document) {
        error = QStringLiteral("SxSaveFailed(SxNullException)");
        return false;
    }
    SX::PDF::IDocProperties* properties = SX::guarded(
        QStringLiteral("sxPdfDocument->get_Properties()"), [document] { return document->get_Properties(); }, nullptr);
    if (!properties || !DocProperties::setApplication(properties, DefaultsProvider::creator()))
        qCWarning(lcDoc) << "docProperties::setApplication() Failed!";

    if (!SaveFonts::embedFontsOfChangedPages(document, pageFlags, error))
        return false;

    const std::wstring wideWritePath = writePath.toStdWString();
    // A file that came in object streams is written in them again. With hidden pages the pass over the
    // written file drops them and writes it whole again: this write may be an update, and only the
    // pass's write needs the engine's packing.
    const bool passRewrites = std::any_of(pageFlags.cbegin(), pageFlags.cend(),
                                          [](int f) { return (f & PagesModel::IsHidden) != 0; });
    SX::PDF::ISaveOptions* saveOptions = properties
        ? SX::guarded(QStringLiteral("get_SaveOptions()"), [properties] { return properties->get_SaveOptions(); }, nullptr)
        : nullptr;
    *objectStreams =
        saveOptions && SX::guarded(QStringLiteral("get_ObjectStreams()"), [saveOptions] { return saveOptions->get_ObjectStreams(); }, false);
    const auto writeOptions = [saveOptions](bool pack, bool intermediate) {
        if (saveOptions)
            SX::guarded(QStringLiteral("set_ObjectStreams(), set_Intermediate()"), [saveOptions, pack, intermediate] {
                saveOptions->set_ObjectStreams(pack);
                saveOptions->set_Intermediate(intermediate);
            });
    };
    writeOptions(*objectStreams && !passRewrites, passRewrites);
    QString code;
    const bool written = SX::guardedWithCode(QStringLiteral("SX::PDF::IDocument::SaveAsFile(%1)").arg(writePath),
                                             [&] { document->SaveAsFile(wideWritePath.c_str()); }, code);
    writeOptions(*objectStreams, false);
    if (!written)
        error = QStringLiteral("SxSaveFailed(%1)").arg(code);
    return written;
}

bool DocWrapper::Private::acceptNewBadPages(QString* target)
{
    if ((saveBadPages - badPages).isEmpty())
        return true;
    qCWarning(lcDoc) << "New bad pages found:" << saveBadPages;
    UiPrompts* prompts = UiPrompts::instance();
    const bool replacing = QFileInfo::exists(*target);
    const int choice = prompts ? prompts->showSaveFileErrors(saveBadPages, replacing) : 1;
    if (replacing && choice == 0) {
        qCInfo(lcDoc) << "BadPagesFoundAndCancelled";
        return false;
    }
    if (replacing && choice == 1)
        qCInfo(lcDoc) << "BadPagesFoundAndContinued";
    if (replacing && choice == 2) {
        const QString other = prompts->getSavePdfFileName(q->tabTitle());
        if (other.isEmpty()) {
            qCInfo(lcDoc) << "BadPagesGetSaveFileNameCancelled";
            return false;
        }
        // The document then belongs to the other file, as after a save under another name.
        *target = nativeAbsolute(other);
        redirectedTarget = *target;
        qCInfo(lcDoc) << "BadPagesGetSaveFileName:" << *target;
    }
    return true;
}

bool DocWrapper::Private::writeToFile(const QString& path, WriteFlags flags, QString& error, ProgressView* progress,
                                      const QVector<int>& pageFlags)
{
    TraceLogger trace(QStringLiteral("writeToFile(%1, %2)").arg(path).arg(int(flags)), "DocWrapper::Private::writeToFile",
                      lcDoc(), QtInfoMsg);
    if (path.isEmpty()) {
        error = QStringLiteral("PathNotFound");
        return false;
    }
    if (!docSecurity || !docSecurity->checkModifyUnlocked()) {
        error = QStringLiteral("SecurityCheckFailed");
        return false;
    }
    if (progress) {
        progress->setMessage(QCoreApplication::translate("Dialog_SaveFileProgress", "Write changes to disk ..."));
        progress->setRange(0, 0);
        progress->setValue(0);
    }
    QString target = resolvedTarget(path);
    if (!mayReplace(target, error))
        return false;
    // Also a new target goes through a temporary name: a half-written or unprocessed file never
    // carries the target's name.
    int why = 0;
    const QString writePath = TemporaryFiles::createBeside(target, why);
    if (writePath.isEmpty()) {
        qCWarning(lcDoc) << "Save: no temporary file beside" << target << std::strerror(why);
        error = QStringLiteral("TemporaryFileFailed(%1)").arg(QString::fromLocal8Bit(std::strerror(why)));
        return false;
    }
    qCInfo(lcDoc) << "Save: Begin write changes to temporary file:" << writePath;
    const auto fail = [&](const QString& id) {
        removeTemporary(writePath);
        error = id;
        return false;
    };

    bool objectStreams = false;
    QString writeError;
    if (!engineWrite(writePath, pageFlags, &objectStreams, writeError))
        return fail(writeError);
    if (saveCancelRequested(progress))
        return fail(QString());
    if (afterEngineWriteForTest)
        afterEngineWriteForTest(writePath);

    saveBadPages.clear();
    hiddenObjectPages.clear();
    redirectedTarget.clear();
    const PostSaveResult pass = doPostSaveActions({writePath, flags, docSecurity->userPassword(), docSecurity->ownerPassword(),
                                                   pageFlags, progress, &saveBadPages, objectStreams});
    if (!pass.ok)
        return fail(pass.error);
    if (!acceptNewBadPages(&target))
        return fail(QString());
    badPages.unite(saveBadPages);

    if (saveCancelRequested(progress))
        return fail(QString());
    if (progress)
        progress->setMessage(QCoreApplication::translate("Dialog_LoadFileProgress", "Finish saving ..."));

    // The new file takes the old one's owner, attributes and permissions: a private file stays private.
    keepAttributes(target, writePath);
    // One rename: the target is the old file until the new one takes its name, never missing.
    qCInfo(lcDoc) << "Save: replace source file with temporary";
    if (!replaceByRename(writePath, target))
        return fail(QStringLiteral("RenameFailed"));
    qCInfo(lcDoc) << "Save: write to file OK";
    return true;
}
