#pragma once
// The merge layer: one process-wide library object that loads PDF files as numbered documents,
// appends all pages of one to another and writes the result. It is built on the engine; results
// are 0 for a failure, and lastErrorCode then tells why with the codes of mergeErrorText.

#include "sx/sxptr.h"

#include <QHash>
#include <QString>

#include <memory>

namespace SX {
namespace PDF {
struct IDocument;
} // namespace PDF
} // namespace SX

class MergeLibrary {
public:
    MergeLibrary();
    virtual ~MergeLibrary();
    MergeLibrary(const MergeLibrary&) = delete;
    MergeLibrary& operator=(const MergeLibrary&) = delete;

    bool libraryLoaded() const;
    // Non-zero on success; the loaded file becomes the selected document. An empty password opens
    // files that need none; a missing or wrong one fails with 404.
    virtual int loadFromFile(const QString& fileName, const QString& password);
    // The selected document's id, 0 when none is selected.
    int selectedDocument() const;
    int lastErrorCode() const;
    virtual int selectDocument(int documentId);
    // Appends every page of that document to the end of the selected one.
    virtual int mergeDocument(int documentId);
    virtual int removeDocument(int documentId);
    // Writes the selected document to the file, replacing one that is there.
    virtual int saveToFile(const QString& fileName);

protected:
    int fail(int code);
    SX::PDF::IDocument* document(int documentId) const;

private:
    QHash<int, SX::ObjPtr<SX::PDF::IDocument>> m_documents;
    int m_selected = 0;
    int m_nextId = 1;
    int m_lastError = 0;
};

namespace MergeService {

// Starts the library for the run; false when it cannot be used.
bool init();
// Releases the library and every document still loaded; nothing when none exists.
void unload();
// The library, or null before init and after unload.
MergeLibrary* library();
// Where the library is looked for; named in the error when it cannot start.
QString libraryPath();
// Puts another library object in place of the running one (tests of the failure paths); null
// unloads.
void replaceLibrary(std::unique_ptr<MergeLibrary> library);

} // namespace MergeService

// "<code>: <description>" for the library's codes, the bare number for any other; for log lines.
QString mergeErrorText(int code);
// The text of the library's last error code.
QString mergeLastErrorText();
