/*
 * Wraps calls into the PDF engine so that a throwing or null result turns into an empty holder,
 * false or zero for the caller. Page access is a chain: the document gives its page collection,
 * that gives a bounds-checked page, and the page gives rich content, from which an object finder
 * is made and searched. Both thumbnail paths, by page rendering and by viewer, end in the same
 * RGBA conversion. Pages and bitmaps travel in ObjPtr and are released automatically, while rich
 * content and finders travel in SafePtr, whose reference the caller must release explicitly.
 */
#include "sx/sxutils.h"

#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxdebugstream.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"

#include <sx/sxcontent.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QColor>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <string>

namespace SX {
namespace Utils {

namespace {

// The value an int of -1 takes as unsigned, 4294967295; it stands for "no page" in the page
// functions.
const unsigned kNoIndex = static_cast<unsigned>(-1);
// Larger thumbnails than this per side come only from a broken page size or request.
const double kMaxThumbSide = 16384;

// A null context becomes empty text, so callers may pass nullptr and the log text just ends
// without it.
QString contextText(const char* context)
{
    return QString::fromUtf8(context ? context : "");
}

QString docText(PDF::IDocument* document)
{
    return Debug::documentToString(document);
}

// The RGBA copy that every thumbnail ends as; the source bitmap stays the caller's.
ObjPtr<Graphics::IBitmapData> rgbaCopy(Graphics::IBitmapData* bitmap, bool& ok)
{
    // Cleared first and set only after the null check, so each early return leaves ok false
    // together with an empty holder.
    ok = false;
    ObjPtr<Graphics::IBitmapData> copy;
    if (!guarded(QStringLiteral("IBitmapData::CopyAs(PixelFormat_RGBA)"),
                 [&] { copy = bitmap->CopyAs(PixelFormat_RGBA); }))
        return {};
    if (!copy) {
        qCritical() << "SX::Graphics::IBitmapData::CopyAs(PixelFormat_RGBA) returned null!";
        return {};
    }
    ok = true;
    return copy;
}

// Runs a guarded call that returns a borrowed object and takes a reference of the holder's own.
template <class T, class F>
SafePtr<T> borrowedWithOwnReference(const QString& callText, F&& call)
{
    // A raw pointer is used here because the call returns a borrowed object: an owning holder
    // would release a reference that was never taken.
    T* object = nullptr;
    if (!guarded(callText, [&] { object = call(); }))
        return {};
    if (!object) {
        qCritical() << callText << "returned null";
        return {};
    }
    // This reference passes to the returned SafePtr, whose constructor adds none. Its destructor
    // releases nothing either, so the count stays one higher until the caller uses release().
    object->AddRef();
    return SafePtr<T>(object);
}

} // namespace

PDF::IPages* getSxPages(PDF::IDocument* document)
{
    if (!document) {
        qCritical() << "null sxDoc";
        return nullptr;
    }
    const QString callText = QStringLiteral("PDF(%1)::IDocument::get_Pages()").arg(docText(document));
    PDF::IPages* pages = nullptr;
    // The null message is written only when the call itself went through; a call that threw skips
    // it, because guarded() returned false.
    if (guarded(callText, [&] { pages = document->get_Pages(); }) && !pages)
        qCritical() << callText << "returned null";
    return pages;
}

ObjPtr<PDF::IPage> getSxPage(PDF::IDocument* document, unsigned pageIndex)
{
    // Tested before anything else, as -1 would otherwise fail the range check below and be logged
    // as a critical error.
    if (pageIndex == kNoIndex)
        return {};
    PDF::IPages* pages = getSxPages(document);
    if (!pages) {
        qCritical() << "sxPages is null while requesting page" << pageIndex << document;
        return {};
    }
    unsigned count = 0;
    if (!guarded(QStringLiteral("PDF(%1)::IPages::get_Count()").arg(docText(document)),
                 [&] { count = pages->get_Count(); }))
        return {};
    // The index is zero-based: with a count of 5, indexes 0 to 4 pass and 5 is refused before
    // Item() is called.
    if (pageIndex >= count) {
        qCritical() << "Requested page (" << pageIndex << ") is out of bounds! Pages count:" << count << document;
        return {};
    }
    const QString callText =
        QStringLiteral("PDF(%1)::IPages::Item(page %2 of %3)").arg(docText(document)).arg(pageIndex).arg(count);
    // The holder lives outside the lambda so that the page survives the guarded call; after a
    // failure it is still empty and is returned that way.
    ObjPtr<PDF::IPage> page;
    if (guarded(callText, [&] { page = pages->Item(pageIndex); }) && !page)
        qCritical() << callText << "returned null";
    return page;
}

SafePtr<Content::IRichContent> getSxRichContent(PDF::IDocument* document, unsigned pageIndex, const char* context)
{
    if (pageIndex == kNoIndex)
        return {};
    // This holder drops its page when the function returns, on success as well as on failure.
    ObjPtr<PDF::IPage> page = getSxPage(document, pageIndex);
    if (!page) {
        qCritical() << "sxPage is null while requesting rich content for page" << pageIndex << document;
        return {};
    }
    const QString callText = QStringLiteral("PDF(%1)::IPages::Item(page %2)::GetRichContent() %3")
                                 .arg(docText(document))
                                 .arg(pageIndex)
                                 .arg(contextText(context));
    // The content is borrowed from the page; our own reference keeps it after the page goes.
    return borrowedWithOwnReference<Content::IRichContent>(callText, [&] { return page->GetRichContent(0); });
}

SafePtr<Content::IObjectFinder> getSxObjectFinder(Content::IRichContent* content, const char* context)
{
    // A null content is passed over silently, so the result of getSxRichContent() can be handed on
    // without a check; its failure has been logged there.
    if (!content)
        return {};
    const QString callText = QStringLiteral("PDF::IRichContent::CreateObjectFinder() %1").arg(contextText(context));
    return borrowedWithOwnReference<Content::IObjectFinder>(callText, [&] { return content->CreateObjectFinder(); });
}

// Starts either a point or an area search on the finder, then walks the hits with FindNext() until
// it gives null. The search state lives in the finder, so one finder must not serve two searches
// at once. A failure while starting gives an empty list; a failure later returns what was
// collected so far.
QList<ObjPtr<IRefObject>> findSxObjects(Content::IObjectFinder* finder, sx_rect area, quint64 mask, bool firstOnly,
                                        const char* context)
{
    QList<ObjPtr<IRefObject>> result;
    if (!finder)
        return result;
    const unsigned options = find_opt_reverse_find;
    const QString optionText = Debug::findOptionsToString(options);
    const QString rectText = Debug::rectToString(area);
    const QString ctx = contextText(context);

    // Both sides must be zero for a point search. An area of width 0 and height 10 still goes to
    // FindWithinArea().
    if (isZero(area.width) && isZero(area.height)) {
        const sx_point point{area.x, area.y};
        const QString callText =
            QStringLiteral("IObjectFinder::FindAtPoint(%1, %2) %3").arg(Debug::pointToString(point), optionText, ctx);
        if (!guarded(callText, [&] { finder->FindAtPoint(point, options); }))
            return result;
    } else {
        const QString callText =
            QStringLiteral("IObjectFinder::FindWithinArea(%1, %2) %3").arg(rectText, optionText, ctx);
        if (!guarded(callText, [&] { finder->FindWithinArea(area, options); }))
            return result;
    }

    ObjPtr<IRefObject> current;
    if (!guarded(QStringLiteral("IObjectFinder::FindNext(%1, %2) first time %3").arg(rectText, optionText, ctx),
                 [&] { current = finder->FindNext(); }))
        return result;
    const QString nextText = QStringLiteral("IObjectFinder::FindNext(%1, %2) %3").arg(rectText, optionText, ctx);
    // Built once before the loop, like the text above, so that the strings are not formatted again
    // for each hit.
    const QString checkText = QStringLiteral("SX::Utils::findSxObjects() object check %1").arg(ctx);
    while (current) {
        // Both flags are reset for each object and set inside the guard, so a getter that throws
        // leaves take false and the object is skipped.
        bool matched = false;
        bool take = false;
        // A getter that throws drops this object only, never the whole search. Only content objects
        // can be read as trunks.
        guarded(checkText, [&] {
            // The content test must come first: the cast to IObjectTrunk below is unchecked and
            // valid only for content objects. The mask is compared bitwise, so a mask with several
            // bits accepts several kinds.
            if (!ObjectTypes::isContentObject(current) || (ObjectTypes::objectType(current) & mask) == 0)
                return;
            // Set before the target is examined. An object of a wanted kind whose target is null
            // or has dyn_props_locked set therefore still ends a firstOnly search, which then
            // returns an empty list.
            matched = true;
            Content::IRichObject* target = static_cast<Content::IObjectTrunk*>(current.get())->GetTargetObject();
            take = target && (target->get_Flags() & dyn_props_locked) == 0;
        });
        // The list copies the holder and so takes its own reference, which keeps the object alive
        // when current is cleared below.
        if (take)
            result.append(current);
        if (matched && firstOnly)
            return result;
        // Drops the reference to the finished object before the next is fetched. Assigning a raw
        // pointer that the holder already has does nothing, so clearing first lets a repeated
        // object be adopted like a new one.
        current = nullptr;
        if (!guarded(nextText, [&] { current = finder->FindNext(); }))
            return result;
    }
    return result;
}

// Fits the page into the requested size by using the smaller of the two scales. A 600 x 800 page
// in a 150 x 150 request has scales 0.25 and 0.1875; 0.1875 wins and the result measures 112.5 x
// 150.
ObjPtr<Graphics::IBitmapData> getPageThumb2(PDF::IDocument* document, unsigned pageIndex, const QSize& size,
                                            unsigned drawOptions, unsigned drawFlags, bool& ok)
{
    ok = false;
    ObjPtr<PDF::IPage> page = getSxPage(document, pageIndex);
    if (!page)
        return {};
    const sx_color background = fromQColorRgba(QColor(255, 255, 255, 255));

    int rotation = 0;
    double pageWidth = 0;
    double pageHeight = 0;
    if (!guarded(QStringLiteral("SX::IPage(%1)::get_Rotation(), get_Width(), get_Height()").arg(pageIndex), [&] {
            rotation = page->get_Rotation();
            pageWidth = page->get_Width();
            pageHeight = page->get_Height();
        }))
        return {};
    double width = size.width();
    double height = size.height();
    // At 90 or 270 degrees the requested sides change places, so that they are compared with the
    // page's width and height along the same axes. A 200 x 100 request is then treated as 100 x
    // 200.
    if (rotation % 180 != 0)
        std::swap(width, height);
    // A page size from a damaged file must not become an infinite or enormous render.
    if (!(pageWidth > 0) || !(pageHeight > 0) || !std::isfinite(pageWidth) || !std::isfinite(pageHeight) ||
        !(width > 0) || !(height > 0)) {
        qWarning() << "SX::Utils::getPageThumb2(" << pageIndex << size << ") no thumbnail for page size"
                   << pageWidth << "x" << pageHeight;
        return {};
    }
    const double scaleX = width / pageWidth;
    const double scaleY = height / pageHeight;
    const double scale = scaleX < scaleY ? scaleX : scaleY;
    const double scaledWidth = pageWidth * scale;
    const double scaledHeight = pageHeight * scale;
    // The limit applies to the scaled page, not to the request: 20000 x 100 for a 600 x 800 page
    // passes, since the scale of 0.125 gives 75 x 100. Comparisons written as !(x > 0) also reject
    // NaN, which x <= 0 would let through.
    if (!std::isfinite(scale) || !(scale > 0) || !(scaledWidth > 0) || !(scaledHeight > 0) ||
        scaledWidth > kMaxThumbSide || scaledHeight > kMaxThumbSide) {
        qWarning() << "SX::Utils::getPageThumb2(" << pageIndex << size << ") no thumbnail for page size"
                   << pageWidth << "x" << pageHeight;
        return {};
    }

    sx_matrix matrix{1, 0, 0, 1, 0, 0};
    if (!guarded(QStringLiteral("SX::IPage(%1)::GetPageMatrix()").arg(pageIndex),
                 [&] { page->GetPageMatrix(scale, 0, sx_point{0, 0}, 72, &matrix); }))
        return {};

    ObjPtr<Graphics::IBitmapData> bitmap;
    if (!guarded(QStringLiteral("SX::IPage(%1)::CopyToBitmap()").arg(pageIndex),
                 [&] { bitmap = page->CopyToBitmap(background, matrix, drawOptions, drawFlags); })) {
        qWarning() << "SX::Utils::getPageThumb2(" << pageIndex << size << ") FAILED!";
        return {};
    }
    if (!bitmap) {
        qCritical() << "SX::IPage(" << pageIndex << ")::CopyToBitmap(" << size << ") returned null!";
        return {};
    }
    // The rendered bitmap is only lent to the conversion; the local holder releases it on return
    // and the caller gets the copy.
    return rgbaCopy(bitmap, ok);
}

// The result tells only whether the guarded call went through. The bitmap is dropped on return
// without being looked at, so a null one also counts as success.
bool readPageContent(PDF::IDocument* document, unsigned pageIndex)
{
    ObjPtr<PDF::IPage> page = getSxPage(document, pageIndex);
    if (!page)
        return false;
    ObjPtr<Graphics::IBitmapData> bitmap;
    const auto text = [pageIndex] { return QStringLiteral("SX::IPage(%1)::CopyToBitmap() ahead").arg(pageIndex); };
    // Only the reading: drawing it as well, even into one pixel, runs every glyph of the page.
    return guardedMakingText(text, [&] {
        bitmap = page->CopyToBitmap(sx_color{}, sx_matrix{1, 0, 0, 1, 0, 0}, 0, copy_read_only);
    });
}

ObjPtr<Graphics::IBitmapData> getPageThumb1(Viewer::IViewer* viewer, unsigned pageIndex, const QSize& size, bool& ok)
{
    ok = false;
    if (!viewer) {
        qWarning() << "Invalid params while calling GetPageThumb(" << static_cast<const void*>(viewer) << ","
                   << pageIndex << "," << size;
        return {};
    }
    // Must precede the casts to unsigned below, where a width of -1 would turn into 4294967295.
    // Unlike getPageThumb2(), this limits the requested sides themselves.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxThumbSide || size.height() > kMaxThumbSide) {
        qWarning() << "Invalid params while calling GetPageThumb(" << static_cast<const void*>(viewer) << ","
                   << pageIndex << "," << size;
        return {};
    }
    const QString callText =
        QStringLiteral("IViewer::GetPageThumb(%1, %2x%3)").arg(pageIndex).arg(size.width()).arg(size.height());
    ObjPtr<Graphics::IBitmapData> bitmap;
    if (!guarded(callText, [&] {
            bitmap = viewer->GetPageThumb(pageIndex, static_cast<unsigned>(size.width()),
                                          static_cast<unsigned>(size.height()));
        })) {
        qWarning() << "SX::Utils::getPageThumb(" << pageIndex << size << ") FAILED!";
        return {};
    }
    if (!bitmap) {
        qCritical() << "SX::Viewer::IViewer::GetPageThumb(" << pageIndex << "," << size << ") returned null!";
        return {};
    }
    return rgbaCopy(bitmap, ok);
}

void getTextSelection(Viewer::IRichTextEditor* editor, Content::IRichText* richText, unsigned& start, unsigned& end)
{
    start = 0;
    end = 0;
    // The values are read into locals, so that a getter that throws halfway leaves the caller with
    // 0 and 0 and not with half a selection.
    unsigned s = 0;
    unsigned e = 0;
    const bool read = guarded(QStringLiteral("SX::Utils::getTextSelection()"), [&] {
        if (editor) {
            // Both ends are clamped to the text length: a selection from 3 to 20 in a text of
            // length 12 gives 3 and 12. The editor takes precedence when a rich text is passed
            // too.
            s = std::min(editor->get_SelStart(), editor->get_Length());
            e = std::min(editor->get_SelEnd(), editor->get_Length());
        } else if (richText) {
            // The start stays 0, so the range covers the whole text. With neither an editor nor a
            // rich text, both ends are 0.
            e = richText->get_Length();
        }
    });
    if (!read)
        return;
    start = s == kNoIndex ? 0 : s;
    end = e == kNoIndex ? 0 : e;
}

bool isEmpty(IString* str)
{
    // A null string counts as empty and is never passed to the conversion.
    if (!str)
        return true;
    return toQString(str).isEmpty();
}

bool isImageSupported(const QString& filePath)
{
    if (!QFile::exists(filePath))
        return false;
    IFactory* factory = sdkFactory();
    if (!factory)
        return false;
    // A malformed file is outside input: an engine failure means "not supported", never a crash.
    const std::wstring path = filePath.toStdWString();
    ObjPtr<IStream> stream;
    if (!guarded(QStringLiteral("IFactory::CreateFileStream(%1)").arg(filePath),
                 [&] { stream = factory->CreateFileStream(path.c_str()); }) ||
        !stream)
        return false;
    // Declared after the stream and so destroyed before it: the image is released while the stream
    // is still held.
    ObjPtr<Graphics::IImage> image;
    if (!guarded(QStringLiteral("IFactory::LoadImage(%1)").arg(filePath), [&] { image = factory->LoadImage(stream); }))
        return false;
    return !image.isNull();
}

int manhattanLength(const sx_point& a, const sx_point& b)
{
    // Rounds once, after adding both distances: 1.2 and 2.4 make 3.6 and give 4, whereas rounding
    // each first would give 3.
    return static_cast<int>(std::floor(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + 0.5));
}

bool isZero(double value)
{
    // The limit itself counts as zero, and so do small negative values; NaN does not, as its
    // comparison is false.
    return std::fabs(value) <= 1e-12;
}

} // namespace Utils
} // namespace SX
