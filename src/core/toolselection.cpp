/*
 * Caches the properties of selected engine objects and carries a selection over the clipboard
 * within the process. A property is read on first demand and kept by type, while the geometry is
 * read at construction and again whenever any type is invalidated. The clipboard record announces
 * a format name but keeps the selection as a plain member, so decoding casts the mime object back
 * to its class and parses no bytes.
 */
#include "core/toolselection.h"

#include "core/corehost.h"
#include "core/docwrapper.h"
#include "shared/enums.h"
#include "shared/mimedataparser.h"

#include <sx/sxbase.h>

#include <QClipboard>
#include <QGuiApplication>

SelObject::SelObject(SX::IRefObject* object, DocWrapper* doc) : m_doc(doc)
{
    if (object)
        object->AddRef();
    m_object = object;
    updateGeometry();
}

ObjectPropertyPtr SelObject::property(unsigned type)
{
    const auto it = m_properties.constFind(type);
    if (it != m_properties.constEnd())
        return it.value();
    // The result is cached even when it is null, so a type the object could not supply is not
    // tried again until invalidateProperty drops it.
    ObjectPropertyPtr p = createObjectPropertyFromObject(int(type), m_doc, m_object.get());
    m_properties.insert(type, p);
    return p;
}

ObjectPropertyPtr SelObject::rereadProperty(unsigned type)
{
    ObjectPropertyPtr p = property(type);
    if (p)
        p->readFrom(m_object.get());
    return p;
}

void SelObject::invalidateProperty(unsigned type)
{
    m_properties.remove(type);
    updateGeometry();
}

void SelObject::updateGeometry()
{
    m_properties.insert(Enums::Geometry, createObjectPropertyFromObject(Enums::Geometry, m_doc, m_object.get()));
}

SelObject cloneSelObject(const SelObject& source)
{
    SelObject copy;
    // m_doc stays null in the copy, and each property is cloned so that later rereads of the
    // source do not show in it.
    copy.m_object = source.m_object;
    for (auto it = source.m_properties.constBegin(); it != source.m_properties.constEnd(); ++it)
        copy.m_properties.insert(it.key(), cloneObjectProperty(it.value()));
    return copy;
}

ToolSelectionMimeData::ToolSelectionMimeData(const ToolSelection& selection) : m_selection(selection)
{
    CoreHost* host = CoreHost::instance();
    DocWrapper* doc = host ? host->docWrapperByUuid(selection.docUuid()) : nullptr;
    if (!doc)
        return;
    // The clipboard must not offer objects of a document that is gone.
    connect(doc, &QObject::destroyed, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // By now the user may have copied something else, which must stay; only this record is
        // withdrawn.
        if (clipboard && clipboard->mimeData() == this)
            clipboard->clear();
    });
}

ToolSelectionMimeData::~ToolSelectionMimeData() = default;

QStringList ToolSelectionMimeData::formats() const
{
    return {MimeDataParser::mimeType(MimeDataParser::ToolSelection)};
}

QVariant ToolSelectionMimeData::retrieveData(const QString& mimeType, QVariant::Type type) const
{
    return QMimeData::retrieveData(mimeType, type);
}

namespace MimeDataParser {

namespace {

const ToolSelectionMimeData* asRecord(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType(ToolSelection)))
        return nullptr;
    // The format name alone proves nothing: data from another process may carry it too, and then
    // the cast gives null.
    return qobject_cast<const ToolSelectionMimeData*>(data);
}

} // namespace

ToolSelectionMimeData* encodeToolSelection(const ::ToolSelection& selection)
{
    return new ToolSelectionMimeData(selection);
}

::ToolSelection decodeToolSelection(const QMimeData* data)
{
    const ToolSelectionMimeData* record = asRecord(data);
    return record ? record->toolSelection() : ::ToolSelection();
}

int toolSelectionPasteCount(const QMimeData* data)
{
    const ToolSelectionMimeData* record = asRecord(data);
    return record ? record->pasteCount() : 0;
}

void increaseToolSelectionPasteCount(QMimeData* data)
{
    // asRecord has checked the class, so the static cast holds; its own result is const and cannot
    // be counted up.
    if (asRecord(data))
        static_cast<ToolSelectionMimeData*>(data)->increasePasteCount();
}

} // namespace MimeDataParser
