#pragma once
// The real engine, started through the bridge as the program starts it, and generated documents.

#include "sx/sxglobal.h"
#include "sx/sxptr.h"

#include "../support/pdfbuild.h"

#include <sx/sxpdf.h>

#include <QTemporaryDir>
#include <QtTest>

namespace SxEngine {

// Starts the engine from the build's application folder; false when it cannot.
inline bool start()
{
    SX::Internal::setEngineFolder(QStringLiteral(APP_BIN_DIR));
    return SX::init().code == 0;
}

// Writes bytes to a file in dir and opens it; null when the engine refuses it.
inline SX::PDF::IDocument* open(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    if (!PdfBuild::write(path, bytes))
        return nullptr;
    SX::PDF::IDocument* doc = SX::sdkFactory()->CreateDocument();
    try {
        doc->Open(path.toStdWString().c_str(), 0);
    } catch (SX::IException*) {
        doc->Release();
        return nullptr;
    }
    return doc;
}

// The count a Release right after an AddRef reports: the references that remain besides ours.
inline unsigned long refCount(SX::IRefObject* object)
{
    object->AddRef();
    return object->Release();
}

} // namespace SxEngine
