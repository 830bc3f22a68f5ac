#pragma once
// Guarded access to pages, page content, the object finder and thumbnails. Every function logs a
// failed or null engine result and answers with a neutral value instead of throwing.

#include "sx/sxptr.h"

#include <sx/sxbase.h>

#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace SX {

namespace PDF {
struct IDocument;
struct IPages;
struct IPage;
} // namespace PDF
namespace Content {
struct IRichContent;
struct IObjectFinder;
struct IRichText;
} // namespace Content
namespace Graphics {
struct IBitmapData;
} // namespace Graphics
namespace Viewer {
struct IViewer;
struct IRichTextEditor;
} // namespace Viewer

namespace Utils {

// Borrowed, or null.
PDF::IPages* getSxPages(PDF::IDocument* document);
// Empty for index -1 (silently), for an index out of range and when the engine fails.
ObjPtr<PDF::IPage> getSxPage(PDF::IDocument* document, unsigned pageIndex);
// The holder owns one reference of its own: give it back with release().
SafePtr<Content::IRichContent> getSxRichContent(PDF::IDocument* document, unsigned pageIndex, const char* context);
// The holder owns one reference of its own: give it back with release().
SafePtr<Content::IObjectFinder> getSxObjectFinder(Content::IRichContent* content, const char* context);

// The content objects under a point (an area without extent) or wholly inside an area, top-most
// first, whose kind bit is in mask; objects flagged as removed are left out. With firstOnly the
// search stops at the first object of a matching kind, whether or not it was taken.
QList<ObjPtr<IRefObject>> findSxObjects(Content::IObjectFinder* finder, sx_rect area, quint64 mask, bool firstOnly,
                                        const char* context);

// A thumbnail of the page rendered into size (kept in proportion), converted to RGBA. ok is true
// exactly when a bitmap is returned. Pages without a usable size give no thumbnail.
ObjPtr<Graphics::IBitmapData> getPageThumb2(PDF::IDocument* document, unsigned pageIndex, const QSize& size,
                                            unsigned drawOptions, unsigned drawFlags, bool& ok);
// Has the engine read the page's content (the costly part of its first render, which the engine
// keeps for later renders) by drawing it one pixel small. False when it failed; its warning says why.
bool readPageContent(PDF::IDocument* document, unsigned pageIndex);
// The same, made by the viewer.
ObjPtr<Graphics::IBitmapData> getPageThumb1(Viewer::IViewer* viewer, unsigned pageIndex, const QSize& size, bool& ok);

// The selection of an editor clamped to its text, or the whole rich text; -1 becomes 0.
void getTextSelection(Viewer::IRichTextEditor* editor, Content::IRichText* richText, unsigned& start, unsigned& end);

// Takes over the string's reference.
bool isEmpty(IString* str);
// True when the engine can load the file as an image; any engine failure answers false.
bool isImageSupported(const QString& filePath);
int manhattanLength(const sx_point& a, const sx_point& b);
// Within 1e-12 of zero: the tolerance below which an area has no extent.
bool isZero(double value);

} // namespace Utils
} // namespace SX
