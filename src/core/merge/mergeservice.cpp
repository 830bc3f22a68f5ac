/*
 * Keeps engine documents in a table under integer ids and runs load, select, merge, save and
 * remove on them, turning engine failures into a 0 result plus a stored error code.
 * mergeDocument() and saveToFile() act on the selected document, so a caller first loads or
 * selects the target. The MergeService functions hold the single library object, which exists
 * between init() and unload(), and the free functions at the end turn its codes into log text.
 */
#include "mergeservice.h"

#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

// The numbers are shared with mergeErrorText(), which holds a text for each of them, and MergeFile
// compares against 404, so a value cannot be changed here alone.
enum Code {
    CouldNotOpenInput = 401,
    OutputNotDeleted = 402,
    CouldNotOpenOutput = 403,
    InvalidPassword = 404,
    Damaged = 409,
    InputEncrypted = 410,
    FileNotFound = 411,
    InvalidHandle = 501,
};

// The holder is a function-local static, so it is constructed on first use. It stays empty until
// init() or replaceLibrary() fills it.
std::unique_ptr<MergeLibrary>& instance()
{
    static std::unique_ptr<MergeLibrary> library;
    return library;
}

std::wstring nativeWide(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

} // namespace

MergeLibrary::MergeLibrary() = default;

MergeLibrary::~MergeLibrary() = default;

bool MergeLibrary::libraryLoaded() const
{
    // Built on the engine: usable whenever the engine is.
    return true;
}

// Returns 0 so that a failing step can end with "return fail(code)". Only loadFromFile() resets
// the stored code; a later success of another call leaves the old one, so it means something only
// right after a failure.
int MergeLibrary::fail(int code)
{
    m_lastError = code;
    return 0;
}

// The pointer is borrowed from the table and lasts as long as the entry. Unknown ids, 0 among
// them, give null, which the callers report as InvalidHandle.
SX::PDF::IDocument* MergeLibrary::document(int documentId) const
{
    const auto found = m_documents.constFind(documentId);
    return found == m_documents.constEnd() ? nullptr : found.value().get();
}

int MergeLibrary::loadFromFile(const QString& fileName, const QString& password)
{
    m_lastError = 0;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return fail(FileNotFound);
    SX::IFactory* factory = SX::sdkFactory();
    if (!factory)
        return fail(CouldNotOpenInput);
    // Held locally until every check has passed: an early return drops the document and leaves the
    // table and the selection as they were.
    SX::ObjPtr<SX::PDF::IDocument> loaded;
    QString code;
    if (!SX::guardedWithCode(QStringLiteral("Merge: CreateDocument()"), [&] { loaded = factory->CreateDocument(); }, code) ||
        !loaded)
        return fail(CouldNotOpenInput);
    // Kept in a variable of its own because Open() gets a pointer into this string.
    const std::wstring wide = nativeWide(fileName);
    SX::PDF::IDocument* doc = loaded.get();
    if (!SX::guardedWithCode(QStringLiteral("Merge: Open(%1)").arg(fileName), [&] { doc->Open(wide.c_str(), 0); }, code)) {
        // The engine's error name picks the code: a missing path gives 411, denied access 401, and
        // anything else counts as a damaged file, 409.
        if (code == QLatin1String("SxErrorPathNotFound"))
            return fail(FileNotFound);
        if (code == QLatin1String("SxErrorAccessDenied"))
            return fail(CouldNotOpenInput);
        return fail(Damaged);
    }
    // A document without a security object counts as unencrypted. The undefined start value is not
    // taken for that, since it differs from doc_security_none.
    int type = SX::doc_security_undefined;
    SX::PDF::IDocSecurity* security = nullptr;
    if (!SX::guarded(QStringLiteral("Merge: get_Security()"), [&] {
            SX::PDF::IDocProperties* properties = doc->get_Properties();
            security = properties ? properties->get_Security() : nullptr;
            type = security ? security->get_Type() : int(SX::doc_security_none);
        }))
        return fail(Damaged);
    if (type == SX::doc_security_password) {
        const std::wstring widePassword = password.toStdWString();
        // Any password that opens the file will do: the pages only have to be read.
        const bool unlocked = SX::guarded(
            QStringLiteral("Merge: SetUserPassword()"),
            [&] {
                // A missing password handler is treated like a wrong password and ends in 404.
                SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
                return handler && handler->SetUserPassword(widePassword.c_str());
            },
            false);
        if (!unlocked)
            return fail(InvalidPassword);
    } else if (type != SX::doc_security_none) {
        // Other kinds of protection get 410 instead of 404, so MergeFile does not ask for a
        // password that could not help.
        return fail(InputEncrypted);
    }
    // Ids only count up, so the id of a removed document is not handed out again and a leftover
    // one finds nothing.
    const int id = m_nextId++;
    m_documents.insert(id, loaded);
    m_selected = id;
    return 1;
}

int MergeLibrary::selectedDocument() const
{
    return m_selected;
}

int MergeLibrary::lastErrorCode() const
{
    return m_lastError;
}

int MergeLibrary::selectDocument(int documentId)
{
    if (!document(documentId))
        return fail(InvalidHandle);
    m_selected = documentId;
    return 1;
}

int MergeLibrary::mergeDocument(int documentId)
{
    SX::PDF::IDocument* target = document(m_selected);
    SX::PDF::IDocument* source = document(documentId);
    // A document cannot be appended to itself, and both ids must still be in the table.
    if (!target || !source || documentId == m_selected)
        return fail(InvalidHandle);
    const bool merged = SX::guarded(QStringLiteral("Merge: InsertFrom()"), [&] {
        SX::PDF::IPages* to = target->get_Pages();
        SX::PDF::IPages* from = source->get_Pages();
        if (!to || !from)
            return false;
        const unsigned count = from->get_Count();
        // Inserts from source page 0 at the target's end. With 3 target pages and 2 source pages
        // the call is InsertFrom(source, 0, 2, 3) and must return 2; a smaller number means that
        // pages were left out and counts as a failure.
        return to->InsertFrom(source, 0, count, to->get_Count()) == count;
    }, false);
    return merged ? 1 : fail(Damaged);
}

int MergeLibrary::removeDocument(int documentId)
{
    if (!m_documents.remove(documentId))
        return fail(InvalidHandle);
    // Clears the selection along with its document, so a following merge or save fails with 501
    // until another one is selected.
    if (m_selected == documentId)
        m_selected = 0;
    return 1;
}

int MergeLibrary::saveToFile(const QString& fileName)
{
    SX::PDF::IDocument* doc = document(m_selected);
    if (!doc)
        return fail(InvalidHandle);
    if (fileName.isEmpty())
        return fail(CouldNotOpenOutput);
    // An existing file is deleted first; if that fails, 402 is reported and nothing is written.
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        return fail(OutputNotDeleted);
    const std::wstring wide = nativeWide(fileName);
    if (!SX::guarded(QStringLiteral("Merge: SaveAsFile(%1)").arg(fileName), [&] { doc->SaveAsFile(wide.c_str()); }))
        return fail(CouldNotOpenOutput);
    return 1;
}

namespace MergeService {

bool init()
{
    std::unique_ptr<MergeLibrary> library(new MergeLibrary);
    if (!library->libraryLoaded()) {
        qWarning() << "Debenu lbrary init FAILED! Can't find dll file path";
        return false;
    }
    // Assigning destroys a library that was there before, together with the documents it still
    // held.
    instance() = std::move(library);
    qInfo() << "Debenu lbrary init done";
    return true;
}

void unload()
{
    instance().reset();
}

MergeLibrary* library()
{
    return instance().get();
}

QString libraryPath()
{
    return QCoreApplication::applicationDirPath();
}

void replaceLibrary(std::unique_ptr<MergeLibrary> library)
{
    instance() = std::move(library);
}

} // namespace MergeService

// For example, 404 gives "404: Invalid password", while 0 and 999 have no text and give "0" and
// "999".
QString mergeErrorText(int code)
{
    const char* text = nullptr;
    switch (code) {
    case 101: text = "The Strength parameter passed to the Encrypt function was invalid"; break;
    case 102:
        text = "The Permissions parameter passed to the Encrypt function was invalid. Use the EncodePermissions "
               "function to construct a value for this parameter";
        break;
    case 103: text = "The Encrypt function was used on a document that was already encrypted"; break;
    case 104: text = "The Encrypt function failed for an unknown reason"; break;
    case 201: text = "The SetInformation function failed because the document is encrypted"; break;
    case 202: text = "The Key parameter passed to the SetInformation function was out of range"; break;
    case 301: text = "An invalid combination of barcode and option was sent to the DrawBarcode function"; break;
    case 302: text = "Non-numeric characters were sent to DrawBarcode using EAN-13"; break;
    case 303: text = "The EAN-13 barcode has an invalid checksum character"; break;
    case 401: text = "Could not open input file"; break;
    case 402: text = "Output file already exists and could not be deleted"; break;
    case 403: text = "Could not open output file"; break;
    case 404: text = "Invalid password"; break;
    case 405: text = "Document is not encrypted"; break;
    case 406: text = "Document is already encrypted"; break;
    case 407: text = "Invalid encryption strength"; break;
    case 408: text = "Invalid permissions"; break;
    case 409: text = "Invalid file structure, file is damaged"; break;
    case 410: text = "One of the input files is encrypted"; break;
    case 411: text = "File not found"; break;
    case 412: text = "Invalid page range list"; break;
    case 501: text = "The specified FileHandle was invalid"; break;
    default: break;
    }
    const QString number = QString::number(code);
    return text ? number + QStringLiteral(": ") + QLatin1String(text) : number;
}

QString mergeLastErrorText()
{
    const MergeLibrary* library = MergeService::library();
    // Without a library the result is "0", so log lines can call this at any time.
    return mergeErrorText(library ? library->lastErrorCode() : 0);
}
