/*
 * Compares two sets of document properties field by field and prints them for debugging, with page
 * sizes and files compared by helpers of their own.
 */
#include "docpropertiesstruct.h"

#include <QtGlobal>

namespace {

// Sizes are compared page by page, so the same sizes in another order differ. The count is checked
// first, which keeps b[i] in range.
bool sameSizes(const QList<QSizeF>& a, const QList<QSizeF>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // The tolerance is relative and tiny: widths of 595 and 595.0000000001 match, 595 and
        // 595.001 do not.
        if (!qFuzzyCompare(a[i].width(), b[i].width()) || !qFuzzyCompare(a[i].height(), b[i].height()))
            return false;
    }
    return true;
}

// QFileInfo takes any two missing files for the same one; their paths tell them apart.
bool sameFile(const QFileInfo& a, const QFileInfo& b)
{
    if (a.exists() && b.exists())
        return a == b;
    // The emptiness test keeps a blank document from matching a named one, whatever absolute path
    // an empty name yields.
    return a.filePath().isEmpty() == b.filePath().isEmpty() && a.absoluteFilePath() == b.absoluteFilePath();
}

} // namespace

bool DocPropertiesStruct::operator==(const DocPropertiesStruct& other) const
{
    return sameFile(fileInfo, other.fileInfo) && title == other.title && subject == other.subject &&
           keywords == other.keywords && author == other.author && pdfVersion == other.pdfVersion &&
           producer == other.producer && application == other.application && createdDate == other.createdDate &&
           modifiedDate == other.modifiedDate && pageCount == other.pageCount &&
           sameSizes(pagesPointSizes, other.pagesPointSizes);
}

QDebug operator<<(QDebug debug, const DocPropertiesStruct& props)
{
    // Puts the caller's spacing and quoting back on return.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "\nDocPropertiesStruct{"
          << "\n    fileInfo: " << props.fileInfo.absoluteFilePath() << "\n    title: " << props.title
          << "\n    subject: " << props.subject << "\n    keywords: " << props.keywords
          << "\n    author: " << props.author << "\n    pdfVersion: " << props.pdfVersion
          << "\n    producer: " << props.producer << "\n    application: " << props.application
          << "\n    createdDate: " << props.createdDate << "\n    modifiedDate: " << props.modifiedDate
          << "\n    pageCount: " << props.pageCount << "\n    pagesPointSizes: " << props.pagesPointSizes << "}";
    return debug;
}
