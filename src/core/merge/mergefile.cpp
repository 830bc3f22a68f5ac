/*
 * Ties one PDF file to a numbered document in the shared merge library and gives that document
 * back in close(), at the latest on destruction. Construction tries to open the file without a
 * password; ensureValidAndUnlocked() comes next and prompts only if that try was refused for the
 * password. append() is then called on the target with the source as argument, and both sides are
 * known to the library by their ids alone. An id of 0 means that nothing is loaded.
 */
#include "mergefile.h"

#include "mergeservice.h"
#include "core/uiprompts.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Has to stay equal to the constant of the same name in mergeservice.cpp: this value alone tells a
// protected file from one that failed to load for another reason.
constexpr int InvalidPassword = 404;

} // namespace

MergeFile::MergeFile(const QString& path)
    : m_path(path)
{
    MergeLibrary* library = MergeService::library();
    if (library && library->loadFromFile(m_path, QString())) {
        // The id is read at once because the next load or selectDocument() changes the library's
        // selection.
        m_documentId = library->selectedDocument();
        return;
    }
    if (library && library->lastErrorCode() == InvalidPassword) {
        m_isProtected = true;
        qInfo() << "DebenuFile::Ctor: file is protected" << this;
        return;
    }
    qWarning() << "DebenuFile::Ctor: LoadFromFile FAILED!" << mergeLastErrorText() << this;
}

MergeFile::~MergeFile()
{
    close();
}

bool MergeFile::load(const QString& password, bool unlocking)
{
    MergeLibrary* library = MergeService::library();
    if (library && library->loadFromFile(m_path, password)) {
        m_documentId = library->selectedDocument();
        m_password = password;
        m_isProtected = false;
        return true;
    }
    if (!unlocking)
        return false;
    if (library && library->lastErrorCode() == InvalidPassword)
        qInfo() << "Debenu::Unlock: wrong password" << this;
    else
        qWarning() << "Debenu::Unlock FAILED!" << mergeLastErrorText() << this;
    return false;
}

bool MergeFile::ensureValidAndUnlocked()
{
    if (m_documentId != 0 || !m_isProtected)
        return true;
    if (!QFileInfo::exists(m_path))
        return false;
    UiPrompts* prompts = UiPrompts::instance();
    if (!prompts) {
        qWarning() << "No prompts to ask for the password of" << this;
        return false;
    }
    // Each password entered goes through load(), which clears m_isProtected when one fits. If none
    // does, the flag stays set and the result is false.
    prompts->askUserPass(QFileInfo(m_path).fileName(), [this](const QString& password) { return load(password, true); });
    return !m_isProtected;
}

bool MergeFile::append(MergeFile* source, const QString& outputPath)
{
    MergeLibrary* library = MergeService::library();
    if (!library || !library->selectDocument(m_documentId)) {
        qWarning() << "Debenu::SelectDocument FAILED!" << mergeLastErrorText() << this;
        return false;
    }
    qInfo() << "Debenu::SelectDocument OK";
    // A null source is passed as 0. Document ids start at 1, so the library refuses 0 and the code
    // below is reached only with a real source.
    if (!library->mergeDocument(source ? source->documentId() : 0)) {
        qWarning() << "Debenu::MergeDocument FAILED!" << mergeLastErrorText() << "Source:" << source << "Target:" << this;
        return false;
    }
    qInfo() << "Debenu::MergeDocument OK";
    source->close();
    qInfo() << "Debenu::CloseSource OK";
    if (!library->saveToFile(outputPath)) {
        qWarning() << "Debenu::SaveToFile FAILED!" << mergeLastErrorText() << outputPath;
        return false;
    }
    qInfo() << "Debenu::SaveToFile OK";
    return true;
}

void MergeFile::close()
{
    // Makes a second call do nothing: append() closes the source, and its destructor calls close()
    // again.
    if (m_documentId == 0)
        return;
    if (MergeLibrary* library = MergeService::library())
        library->removeDocument(m_documentId);
    m_documentId = 0;
}

int MergeFile::documentId() const
{
    return m_documentId;
}

bool MergeFile::isProtected() const
{
    return m_isProtected;
}

QString MergeFile::path() const
{
    return m_path;
}

bool MergeFile::hasPassword() const
{
    return !m_password.isEmpty();
}

QDebug operator<<(QDebug debug, const MergeFile* file)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    if (!file)
        return debug << "MergeFile(null)";
    debug << "MergeFile(" << file->documentId() << ", " << file->path();
    if (file->hasPassword())
        debug << ", has passowrd";
    return debug << ")";
}
