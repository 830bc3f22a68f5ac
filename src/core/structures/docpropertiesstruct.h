#pragma once
// The document information as the properties dialog shows and edits it. A plain value: never stored.

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QList>
#include <QSizeF>
#include <QString>

struct DocPropertiesStruct {
    QFileInfo fileInfo; // empty for a blank document
    QString title;
    QString subject;
    QString keywords;
    QString author;
    QString producer;
    QString application; // the "Creator" entry
    QString pdfVersion;
    QDateTime createdDate;
    QDateTime modifiedDate;
    int pageCount = 0;
    QList<QSizeF> pagesPointSizes; // in page order

    // Page sizes compare fuzzily, so that sizes read back through floating point still match.
    bool operator==(const DocPropertiesStruct& other) const;
    bool operator!=(const DocPropertiesStruct& other) const { return !(*this == other); }
};

QDebug operator<<(QDebug debug, const DocPropertiesStruct& props);
