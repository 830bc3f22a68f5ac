/*
 * Reads and writes a PDF's named properties through the engine, with each direct engine call
 * guarded so that a failure gives a fallback value. Every operation asks the document for its
 * property object again and none is kept. Reading gathers the entries into a map and builds a
 * record from it, adding dates, format version and page sizes. The text setters share one path
 * that compares, writes only a difference and then marks the document modified; setting the
 * application leaves that mark alone.
 */
#include "docproperties.h"

#include "docwrapper.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <string>

namespace {

const wchar_t* const TitleKey = L"Title";
const wchar_t* const SubjectKey = L"Subject";
const wchar_t* const KeywordsKey = L"Keywords";
const wchar_t* const AuthorKey = L"Author";
const wchar_t* const CreatorKey = L"Creator";

QString entryText(SX::PDF::IDocProperties* props, const wchar_t* key)
{
    return SX::toQString(SX::guarded(QStringLiteral("IDocProperties::GetNamedProperty(%1)").arg(SX::fromWChars(key)),
                                     [&] { return props->GetNamedProperty(key); }, nullptr));
}

// Writes key when its text differs; true when something was written.
bool writeEntry(SX::PDF::IDocProperties* props, const wchar_t* key, const QString& text, const char* logText,
                bool* failed)
{
    // Equal text is not written, so applying unchanged values does not mark the document modified.
    if (entryText(props, key) == text)
        return false;
    qCDebug(lcDocProperties) << logText << text;
    // Held in a named variable so that the pointer from c_str stays valid during the engine call.
    const std::wstring value = text.toStdWString();
    const bool written = SX::guarded(QStringLiteral("IDocProperties::SetNamedProperty(%1)").arg(SX::fromWChars(key)),
                                     [&] { props->SetNamedProperty(key, value.c_str()); });
    // Touched only after an attempted write, so the caller must set it to false first. It tells a
    // failed write from unchanged text, as both return false.
    if (failed)
        *failed = !written;
    return written;
}

// created picks the creation or the modification date. When the engine reports no date or the call
// fails, the result is an invalid QDateTime, not the zeroed date.
QDateTime engineDate(SX::PDF::IDocProperties* props, bool created)
{
    SX::sx_date date{};
    const bool has = SX::guarded(
        created ? QStringLiteral("IDocProperties::GetCreationDate()") : QStringLiteral("IDocProperties::GetModificationDate()"),
        [&] { return created ? props->GetCreationDate(&date) : props->GetModificationDate(&date); }, false);
    return has ? SX::toQDateTime(date) : QDateTime();
}

} // namespace

DocProperties::DocProperties(DocWrapper* doc) : QObject(doc), m_doc(doc)
{
    qCDebug(lcDocProperties) << "Instance created:" << this << "for" << doc;
}

DocProperties::~DocProperties()
{
    qCDebug(lcDocProperties) << "Instance destroyed:" << this;
}

// Null without a document, without an engine document or when the engine call fails. A non-null
// result therefore also proves that m_doc is set, which the callers rely on.
SX::PDF::IDocProperties* DocProperties::sxProps() const
{
    SX::PDF::IDocument* document = m_doc ? m_doc->sxPdfDocument() : nullptr;
    if (!document)
        return nullptr;
    return SX::guarded(QStringLiteral("sxPdfDocument->get_Properties()"), [document] { return document->get_Properties(); },
                       nullptr);
}

bool DocProperties::isValid() const
{
    return sxProps() != nullptr;
}

QMap<QString, QString> DocProperties::getCurrentSxPropsMap() const
{
    QMap<QString, QString> map;
    SX::PDF::IDocProperties* props = sxProps();
    if (!props)
        return map;
    const unsigned count = SX::guarded(QStringLiteral("IDocProperties::get_NamedPropertyCount()"),
                                       [props] { return props->get_NamedPropertyCount(); }, 0u);
    for (unsigned i = 0; i < count; ++i) {
        const QString key = SX::toQString(SX::guarded(QStringLiteral("IDocProperties::GetNamedPropertyName(%1)").arg(i),
                                                      [props, i] { return props->GetNamedPropertyName(i); }, nullptr));
        // An entry whose name comes back empty has no usable key and is left out.
        if (key.isEmpty())
            continue;
        map.insert(key, entryText(props, key.toStdWString().c_str()));
    }
    qCDebug(lcDocProperties) << "DocPropertiesMap:" << map;
    return map;
}

DocPropertiesStruct DocProperties::getDocPropertiesStruct() const
{
    DocPropertiesStruct record;
    SX::PDF::IDocProperties* props = sxProps();
    if (!props) {
        qCWarning(lcDocProperties) << "Invalid DocProperties instance";
        return record;
    }
    const QMap<QString, QString> map = getCurrentSxPropsMap();
    record.fileInfo = m_doc->fileInfo();
    // An entry the map lacks gives an empty string.
    record.title = map.value(QStringLiteral("Title"));
    record.subject = map.value(QStringLiteral("Subject"));
    record.keywords = map.value(QStringLiteral("Keywords"));
    record.author = map.value(QStringLiteral("Author"));
    record.producer = map.value(QStringLiteral("Producer"));
    // The application is stored under the Creator key; Producer is a separate field.
    record.application = map.value(QStringLiteral("Creator"));
    record.pdfVersion = SX::toQString(SX::guarded(QStringLiteral("IDocProperties::get_FormatVersion()"),
                                                  [props] { return props->get_FormatVersion(); }, nullptr));
    record.createdDate = engineDate(props, true);
    record.modifiedDate = engineDate(props, false);
    // Without a viewable document the page count and sizes keep the record's defaults.
    if (SX::Viewer::IViewableDocument* viewable = m_doc->sxViewableDoc()) {
        record.pageCount = static_cast<int>(m_doc->pageCount());
        for (int i = 0; i < record.pageCount; ++i) {
            SX::sx_size size{};
            SX::guarded(QStringLiteral("IViewableDocument::GetPageSize(%1)").arg(i),
                        [&] { viewable->GetPageSize(static_cast<unsigned>(i), &size); });
            // Appended even when the size call failed, so that index i in the list stays page i.
            record.pagesPointSizes.append(SX::toQSizeF(size));
        }
    }
    qCDebug(lcDocProperties) << "Current DocPropertiesStruct:" << record;
    return record;
}

// Only these four fields are written back; the rest of the record is ignored. Each is compared on
// its own: if just the title differs, one entry is written and the document is marked once.
void DocProperties::setDocPropertiesStruct(const DocPropertiesStruct& props)
{
    setTitle(props.title);
    setSubject(props.subject);
    setKeywords(props.keywords);
    setAuthor(props.author);
}

void DocProperties::setEntry(const wchar_t* key, const QString& text, const char* logText)
{
    SX::PDF::IDocProperties* props = sxProps();
    // Unchanged text and a failed write both leave the modified mark as it was.
    if (props && writeEntry(props, key, text, logText, nullptr))
        m_doc->setModified();
}

void DocProperties::setTitle(const QString& title)
{
    setEntry(TitleKey, title, "Apply Title:");
}

void DocProperties::setSubject(const QString& subject)
{
    setEntry(SubjectKey, subject, "Apply Subject:");
}

void DocProperties::setKeywords(const QString& keywords)
{
    setEntry(KeywordsKey, keywords, "Apply Keywords:");
}

void DocProperties::setAuthor(const QString& author)
{
    setEntry(AuthorKey, author, "Apply Author:");
}

// Works on the property object passed in, without using m_doc. True also when the entry already
// holds this text; false for a null object or a failed write.
bool DocProperties::setApplication(SX::PDF::IDocProperties* sxProps, const QString& application)
{
    if (!sxProps)
        return false;
    bool failed = false;
    writeEntry(sxProps, CreatorKey, application, "Apply Application:", &failed);
    if (failed)
        qCWarning(lcDocProperties) << "docProperties::setApplication() Failed!";
    return !failed;
}

bool DocProperties::setApplication(const QString& application)
{
    return setApplication(sxProps(), application);
}
