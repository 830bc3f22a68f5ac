#pragma once
// Reads and writes the information entries of one document through the engine, and stamps the
// program as the application that made a file.

#include "core/structures/docpropertiesstruct.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

namespace SX {
namespace PDF {
struct IDocProperties;
} // namespace PDF
} // namespace SX

class DocWrapper;

class DocProperties : public QObject {
    Q_OBJECT
public:
    explicit DocProperties(DocWrapper* doc);
    ~DocProperties() override;

    // Every information entry, key to value.
    QMap<QString, QString> getCurrentSxPropsMap() const;
    // The empty record when the document has no engine information.
    DocPropertiesStruct getDocPropertiesStruct() const;
    // Writes title, subject, keywords and author; the other fields are read-only.
    void setDocPropertiesStruct(const DocPropertiesStruct& props);

    // Each writes its entry only when the text differs, and then marks the document modified.
    void setTitle(const QString& title);
    void setSubject(const QString& subject);
    void setKeywords(const QString& keywords);
    void setAuthor(const QString& author);

    // The "Creator" entry, written only when it differs; marks no document modified. False when the
    // engine failed.
    static bool setApplication(SX::PDF::IDocProperties* sxProps, const QString& application);
    bool setApplication(const QString& application);

    bool isValid() const;

private:
    SX::PDF::IDocProperties* sxProps() const;
    void setEntry(const wchar_t* key, const QString& text, const char* logText);

    QPointer<DocWrapper> m_doc;
};
