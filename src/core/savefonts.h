#pragma once
// The fonts of changed pages, embedded by the next write of a document.

#include <QString>
#include <QVector>

namespace SX {
namespace PDF {
struct IDocument;
}
} // namespace SX

namespace SaveFonts {

// Marks for embedding the fonts of every page that is not hidden and has changed content or
// annotations (pageFlags: one PagesModel::PageFlags per page). False when the fonts of such a page
// could not be listed or marked: error is then "EmbedFontsFailed(<engine error>)" and the page is
// named in the log, so that a file whose new text has no fonts is never reported as saved.
bool embedFontsOfChangedPages(SX::PDF::IDocument* document, const QVector<int>& pageFlags, QString& error);

} // namespace SaveFonts
