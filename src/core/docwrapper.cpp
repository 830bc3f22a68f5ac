#include "core/docwrapper.h"

#include "core/toolmodesprovider.h"
#include "shared/errors.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

namespace {

quint32 newDocumentCounter = 1;

} // namespace

class DocWrapper::Private {
public:
    QFileInfo fileInfo;
    QFileInfo tempFileInfo;
    bool valid = false;
    bool isNew = true;
    bool initialized = false;
    quint32 newDocNumber = 0;
    QString uuid;
    bool loadCanceled = false;
    QSet<uint> badPages;
    QPointer<ToolModesProvider> toolModesProvider;
};

DocWrapper::DocWrapper(const QPageLayout& layout, int pageCount, QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    qCInfo(lcDoc) << "Begin create new document. Pages:" << pageCount << layout;
    d->newDocNumber = newDocumentCounter++;
    init();
    qCInfo(lcDoc).nospace() << "New document instance created (" << this << ")";
}

DocWrapper::DocWrapper(const QString& path, QObject* parent)
    : QObject(nullptr)
    , d(new Private)
{
    qCInfo(lcDoc) << "Trying to load document from file:" << path;
    d->isNew = false;
    d->fileInfo = QFileInfo(path);
    qCInfo(lcDoc) << "Document size:" << d->fileInfo.size();
    setParent(parent);
    if (!d->fileInfo.exists()) {
        Errors::showError(Errors::OpenFileNotExists, QDir::toNativeSeparators(path), QString());
        return;
    }
    // A folder named like a PDF file is no PDF file either.
    if (d->fileInfo.suffix().toLower() != QLatin1String("pdf") || !d->fileInfo.isFile()) {
        Errors::showError(Errors::OpenFileNotValidPdf, QDir::toNativeSeparators(path), QString());
        return;
    }
    init();
    qCInfo(lcDoc) << "Load doc finished OK" << this;
}

DocWrapper::~DocWrapper()
{
    qCDebug(lcDoc) << "Close Document" << d->fileInfo.fileName();
    const QString tempPath = d->tempFileInfo.absoluteFilePath();
    d->fileInfo = QFileInfo();
    d->tempFileInfo = QFileInfo();
    delete d->toolModesProvider.data();
    if (!tempPath.isEmpty())
        QFile::remove(tempPath);
    d.reset();
    qCDebug(lcDoc) << "Document instance destroyed.";
}

void DocWrapper::init()
{
    d->toolModesProvider = new ToolModesProvider(this);
    d->uuid = QUuid::createUuid().toString();
    d->valid = true;
}

void DocWrapper::markInitialized()
{
    qCInfo(lcDoc) << "Global init done";
    d->initialized = true;
}

bool DocWrapper::isInitialized() const
{
    return d->initialized;
}

void DocWrapper::translateUi()
{
}

bool DocWrapper::isValid() const
{
    return d->valid;
}

bool DocWrapper::isNew() const
{
    return d->isNew;
}

bool DocWrapper::isCanceled() const
{
    return d->loadCanceled;
}

const QFileInfo& DocWrapper::fileInfo() const
{
    return d->fileInfo;
}

QString DocWrapper::uuid() const
{
    return d->uuid;
}

QString DocWrapper::tabTitle() const
{
    if (d->isNew)
        return QCoreApplication::translate("MainWindow_Tabs", "New Document %1").arg(d->newDocNumber);
    return d->fileInfo.fileName();
}

QSet<uint> DocWrapper::badPages() const
{
    return d->badPages;
}

DocSecurity* DocWrapper::docSecurity() const
{
    return nullptr;
}

ToolModesProvider* DocWrapper::toolModesProvider() const
{
    return d->toolModesProvider.data();
}

QDebug operator<<(QDebug debug, const DocWrapper* doc)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "DocWrapper(" << (doc ? doc->tabTitle() : QStringLiteral("null")) << ")";
    return debug;
}
