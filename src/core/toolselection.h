#pragma once
// The objects a tool mode has selected, each with a cache of its properties, and the clipboard
// record that carries a detached copy of them. The record lives only in this process: the
// clipboard names its format, but no bytes travel, and it is cleared when its document goes.
// GUI thread only.

#include "core/properties/abstractobjectproperty.h"
#include "sx/sxptr.h"

#include <QMap>
#include <QMimeData>
#include <QString>
#include <QVector>

class DocWrapper;

namespace SX {
struct IRefObject;
} // namespace SX

class SelObject {
public:
    SelObject() = default;
    // Takes a reference to object and reads its geometry.
    SelObject(SX::IRefObject* object, DocWrapper* doc);

    SX::IRefObject* object() const { return m_object.get(); }
    DocWrapper* document() const { return m_doc; }
    // The cached property of the type, read from the object on first demand.
    ObjectPropertyPtr property(unsigned type);
    ObjectPropertyPtr rereadProperty(unsigned type);
    // Drops the cached type; the geometry is read again in any case.
    void invalidateProperty(unsigned type);
    void updateGeometry();
    const QMap<unsigned, ObjectPropertyPtr>& properties() const { return m_properties; }

private:
    friend SelObject cloneSelObject(const SelObject& source);

    SX::ObjPtr<SX::IRefObject> m_object;
    QMap<unsigned, ObjectPropertyPtr> m_properties;
    DocWrapper* m_doc = nullptr;
};

// A copy for the clipboard: the same object, every cached property cloned, no document.
SelObject cloneSelObject(const SelObject& source);

class ToolSelection {
public:
    ToolSelection() = default;
    ToolSelection(const QString& docUuid, int pageIndex) : m_docUuid(docUuid), m_pageIndex(pageIndex) {}

    QString docUuid() const { return m_docUuid; }
    int pageIndex() const { return m_pageIndex; }

    QVector<SelObject> items;

private:
    QString m_docUuid;
    int m_pageIndex = -1;
};

class ToolSelectionMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit ToolSelectionMimeData(const ToolSelection& selection);
    ~ToolSelectionMimeData() override;

    QStringList formats() const override;
    ToolSelection toolSelection() const { return m_selection; }
    int pasteCount() const { return m_pasteCount; }
    void increasePasteCount() { ++m_pasteCount; }

protected:
    QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override;

private:
    ToolSelection m_selection;
    int m_pasteCount = 0;
};

namespace MimeDataParser {
// Owned by the caller until handed to the clipboard.
ToolSelectionMimeData* encodeToolSelection(const ::ToolSelection& selection);
// The carried selection, or an empty one with page index -1.
::ToolSelection decodeToolSelection(const QMimeData* data);
int toolSelectionPasteCount(const QMimeData* data);
void increaseToolSelectionPasteCount(QMimeData* data);
} // namespace MimeDataParser
