// Creation of annotations by the annotation tool mode: every new annotation gets the user as author
// and the default style of its tool; most kinds are recorded as an undo step at once, shapes and
// inks when the engine's tool applies them, typewriters with their first typed text.

#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/annotstoolmode_p.h"

#include "core/currentdefaults.h"
#include "core/docwrapper.h"
#include "core/properties/abstractobjectproperty.h"
#include "core/structures/charformatstruct.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "shared/defaultsprovider.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "shared/settingsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"

#include <sx/sxroot.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>

#include <cmath>

using namespace AnnotsToolModeDetail;

namespace {

// Works on a copy of the rectangle. When the SDK offers no matrix utility, the copy comes back
// untransformed and the caller gets no sign of it.
SX::sx_rect transformed(const SX::sx_matrix& m, SX::sx_rect r)
{
    if (SX::IMatrixUtility* utility = SX::sdkMatrix())
        SX::guarded(QStringLiteral("IMatrixUtility::TransformRect()"), [&] { utility->TransformRect(m, &r); });
    return r;
}

// The point counterpart of transformed(), with the same fallback: without the matrix utility the
// point is returned as it came in.
SX::sx_point transformedPoint(const SX::sx_matrix& m, SX::sx_point p)
{
    if (SX::IMatrixUtility* utility = SX::sdkMatrix())
        SX::guarded(QStringLiteral("IMatrixUtility::TransformPoint()"), [&] { utility->TransformPoint(m, &p); });
    return p;
}

// An annotation reference as its derived interface, with a reference of its own.
template <class T>
SX::ObjPtr<T> as(const SX::ObjPtr<SX::PDF::IAnnot>& annot)
{
    // The cast is not checked at run time, so T must match the engine type the annotation was
    // created with. The AddRef gives the returned pointer a reference of its own, because the
    // argument keeps and later releases its own.
    if (!annot)
        return {};
    annot->AddRef();
    return SX::ObjPtr<T>(static_cast<T*>(annot.get()));
}

// Encoded image bytes as an engine image resource (JPEG kept as it is).
SX::ObjPtr<SX::PDF::IImageResource> imageResource(SX::PDF::IObjectFactory* factory, const QByteArray& bytes)
{
    // Null when the SDK factory or the document's object factory is missing. The bytes go in still
    // encoded, through a memory stream, so the engine does the decoding.
    SX::IFactory* sdk = SX::sdkFactory();
    if (!sdk || !factory)
        return {};
    SX::ObjPtr<SX::IStream> stream(sdk->CreateMemoryStream());
    stream->Write(bytes.constData(), unsigned(bytes.size()));
    return SX::ObjPtr<SX::PDF::IImageResource>(factory->CreateImageResourceFromStream(stream.get()));
}

// The buffer writes straight into the local byte array, so the array holds the encoded image once
// save() returns.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Reads the tool's default into a variant, builds a property object of that kind from it and lets
// that object change the annotation. Only stroke, fill and opacity are handled; other kinds leave
// the annotation as it is. No undo step is pushed here, so creators that record at once call this
// before they push theirs.
void AnnotsToolMode::applyDefault(Enums::ObjectPropertyType type, SX::IRefObject* annot, Enums::ToolType tool)
{
    DefaultsProvider* values = currentDefaults();
    if (!values || !annot)
        return;
    QVariant value;
    switch (type) {
    case Enums::Stroke: value = QVariant::fromValue(values->pen(tool)); break;
    case Enums::Fill: value = QVariant::fromValue(values->brush(tool)); break;
    case Enums::Opacity: value = values->opacity(tool); break;
    default: return;
    }
    // No property object may come back for the value; the annotation then keeps what it had.
    if (const ObjectPropertyPtr p = createObjectPropertyFromVariant(type, doc, value))
        p->applyTo(annot);
}

// The common first step of the creators below. The annotation it returns is already in the page's
// list but has no undo step, so a caller that gives up later must take it out again, as
// createStamp() does. A non-null result also proves that doc is set, which callers rely on when
// they use doc without a test.
SX::ObjPtr<SX::PDF::IAnnot> AnnotsToolMode::createSxAnnot(unsigned page, int sxAnnotType)
{
    if (!isPageEditable(int(page))) {
        qCWarning(lcToolsAnnots) << "Annot was not created: invalid page index:" << page;
        return {};
    }
    // Type 0 is what createTextMarkupAnnot() passes when its tool has no matching markup type.
    if (sxAnnotType == 0) {
        qCWarning(lcToolsAnnots) << "Annot was not created: requested annot type:" << SX::Debug::annotTypeToString(sxAnnotType);
        return {};
    }
    SX::PDF::IAnnots* annots = doc ? doc->sxAnnots(page) : nullptr;
    if (!annots) {
        qCWarning(lcToolsAnnots) << "Annot was not created: getPage(" << page << ") failed:";
        return {};
    }
    // Declared outside the guarded call so that the failure path below can still reach an
    // annotation that was inserted before a later step failed.
    SX::ObjPtr<SX::PDF::IAnnot> annot;
    QString code;
    const bool ok = SX::guardedWithCode(QStringLiteral("AnnotsToolMode::createSxAnnot()"), [&] {
        annot = annots->Insert(sxAnnotType, 0);
        qCDebug(lcToolsAnnots) << "Insert annot" << annot.get();
        // Leaving here still counts as success for the guard, which is why a null annotation is
        // tested again after the failure branch.
        if (!annot)
            return;
        // Author and subject belong to the markup interface, so the cast is made only after the
        // annotation reports that it is one. Without settings the author becomes an empty string.
        if (annot->get_IsMarkup()) {
            auto* markup = static_cast<SX::PDF::IMarkupAnnot*>(annot.get());
            SettingsProvider* settings = SettingsProvider::instance();
            const std::wstring author = (settings ? settings->get_userName() : QString()).toStdWString();
            markup->set_Author(author.c_str());
            markup->set_Subject(L"");
        }
    }, code);
    // The one failure shown to the user as well as logged. A half-prepared annotation is taken off
    // the page again, but only if the list still holds it, and under a guard of its own so that a
    // second failure does not hide the first.
    if (!ok) {
        qCWarning(lcToolsAnnots) << "Create annot failed:" << code;
        Errors::showError(QCoreApplication::translate("Errors", "Create %1 failed").arg(SX::Debug::annotTypeToString(sxAnnotType)));
        if (annot)
            SX::guarded(QStringLiteral("sxAnnots->Remove()"), [&] {
                if (annots->IndexOf(annot.get()) >= 0)
                    annots->Remove(annot.get());
            });
        return {};
    }
    if (!annot) {
        qCWarning(lcToolsAnnots) << "Annot was not created: Insert annot failed: pageIndex:" << page << "sxAnnotType:" << sxAnnotType;
        return {};
    }
    qCDebug(lcToolsAnnots) << "New Annot inserted:" << annot.get();
    return annot;
}

// Font metrics give pixels, which are turned into points at 96 per inch, so the factor is 0.75.
// Text measuring 96 x 20 pixels gives 96 * 0.75 + 20 = 92 wide and 20 * 0.75 * 1.2 = 18 high. Line
// breaks in the text add height; nothing is wrapped, as no width limit is passed.
QSizeF AnnotsToolMode::preferredTypewriterSize(const CharFormatStruct_v2& format, const QString& text)
{
    const QFontMetrics metrics(format.toQFont());
    const QSize size = metrics.size(0, text);
    return QSizeF(size.width() * 72.0 / 96.0 + 20.0, size.height() * 72.0 / 96.0 * 1.2);
}

// The placeholder is set as real text and the box is measured from it, using the same character
// format that is applied to the annotation. If the two formats differed, the box would not fit the
// text.
SX::ObjPtr<SX::PDF::IFreeText> AnnotsToolMode::createTypewriterAnnot(unsigned page, const QPoint& viewPos)
{
    const SX::ObjPtr<SX::PDF::IFreeText> annot = as<SX::PDF::IFreeText>(createSxAnnot(page, SX::PDF::annot_type_freetext));
    if (!annot) {
        qCWarning(lcToolsAnnots) << "Annot was NOT created!";
        return {};
    }
    SX::PDF::IFreeText* a = annot.get();
    SX::guarded(QStringLiteral("sxFreeText->set_BorderWidth()"), [a] { a->set_BorderWidth(0.0); });
    const QString placeholder = QCoreApplication::translate("MainWindow_ObjectProperties", "Type text here");
    const std::wstring text = placeholder.toStdWString();
    SX::guarded(QStringLiteral("sxFreeText->set_Description()"), [a, &text] { a->set_Description(text.c_str()); });
    DefaultsProvider* values = currentDefaults();
    // Without a defaults provider a default-constructed format is used, both for the annotation
    // and for measuring.
    const CharFormatStruct_v2 format = values ? values->annotCharFormat() : CharFormatStruct_v2();
    format.applyToFreeText(a, doc ? SX::guarded(QStringLiteral("sxDocument->get_ObjectFactory()"),
                                                [this] { return static_cast<SX::IRefObject*>(doc->sxPdfDocument()->get_ObjectFactory()); },
                                                static_cast<SX::IRefObject*>(nullptr))
                                  : nullptr);
    const QSizeF size = preferredTypewriterSize(format, placeholder);
    const SX::sx_point at = mapViewToPage(SX::fromQPoint(viewPos), int(page));
    // The box is laid out in the space mapViewToPage() yields, then taken through the inverse page
    // matrix to the annotation's coordinates. With a height of 18 and a click at y = 200 it runs
    // from 191 to 209 before that last step.
    const SX::sx_rect rect = transformed(inversePageMatrix(int(page)), SX::sx_rect{at.x, at.y - size.height() * 0.5, size.width(), size.height()});
    // The annotation takes over the page's rotation; 0 is used when there is no document or the
    // rotation cannot be read.
    const int rotation = doc ? SX::guarded(QStringLiteral("sxPage->get_Rotation()"), [this, page] {
        return SX::Utils::getSxPage(doc->sxPdfDocument(), page)->get_Rotation();
    }, 0) : 0;
    SX::guarded(QStringLiteral("sxFreeText set up"), [&] {
        a->set_Rect(rect);
        a->set_Rotation(rotation);
        // The engine type is an ordinary free text, so the subject carries the typewriter
        // identifier. It replaces the empty subject set by createSxAnnot().
        a->set_Subject(SX::ObjectTypes::typewriterIdent().toStdWString().c_str());
    });
    return annot;
}

SX::ObjPtr<SX::PDF::IStickyNote> AnnotsToolMode::createStickyNoteAnnot(unsigned page, const QPoint& viewPos)
{
    const SX::ObjPtr<SX::PDF::IStickyNote> annot = as<SX::PDF::IStickyNote>(createSxAnnot(page, SX::PDF::annot_type_text));
    if (!annot) {
        qCWarning(lcToolsAnnots) << "Annot was NOT created!";
        return {};
    }
    SX::PDF::IStickyNote* a = annot.get();
    SX::guarded(QStringLiteral("sxStickyNote->set_Icon()"), [a] { a->set_Icon(SX::note_icon_comment); });
    applyDefault(Enums::Fill, a, toolType());
    applyDefault(Enums::Opacity, a, toolType());
    const SX::sx_point at = mapViewToPage(SX::fromQPoint(viewPos), int(page));
    // Half the side is taken off both coordinates to centre the note: a click mapped to (100, 200)
    // gives a square from (85, 185) to (115, 215), which then goes through the inverse page
    // matrix.
    const SX::sx_rect rect = transformed(inversePageMatrix(int(page)), SX::sx_rect{at.x - 15, at.y - 15, 30, 30});
    SX::guarded(QStringLiteral("sxStickyNote->set_Rect()"), [a, &rect] { a->set_Rect(rect); });
    // Pushed last, when icon, defaults and rectangle are set, so the step stands for the finished
    // note.
    if (UndoStack* stack = doc->undoStack())
        stack->pushAnnotCreateObjectCommand(page, a);
    return annot;
}

// Finds a target region first and creates the annotation only when there is one, so a failed
// search leaves nothing on the page. The region comes from the tracker rectangle if a tracker is
// active, otherwise from the text selection tool, otherwise from the canvas's text marking. In
// each case it ends up in the annotation's coordinates before it is set.
SX::ObjPtr<SX::PDF::ITextMarkup> AnnotsToolMode::createTextMarkupAnnot(Enums::ToolType tool)
{
    SX::ObjPtr<SX::Graphics::IRegion> region;
    int page = -1;
    if (SX::Viewer::IToolStateTracker* tracker = sxToolStateTracker()) {
        page = toolStatePage(tracker);
        SX::sx_point a{0, 0}, b{0, 0};
        SX::guarded(QStringLiteral("sxToolStateTracker->GetCorners()"), [&] { tracker->GetCorners(&a, &b); });
        // Drags shorter than 6, horizontal plus vertical distance, make no markup, so a click or a
        // slight slip is ignored: corners (10, 10) and (13, 12) give 5 and are dropped, (10, 10)
        // and (13, 13) give 6 and pass.
        if (isPageEditable(page) && SX::Utils::manhattanLength(a, b) >= 6) {
            const SX::sx_matrix m = inversePageMatrix(page);
            // Both corners are transformed first and the rectangle is built from the results,
            // since the page matrix may turn or flip the axes.
            const SX::sx_point pa = transformedPoint(m, a), pb = transformedPoint(m, b);
            const SX::sx_rect r = SX::rectFromPoints(pa, pb);
            if (SX::IFactory* factory = SX::sdkFactory()) {
                region = SX::guarded(QStringLiteral("sxFactory->CreateRegion()"), [factory] { return factory->CreateRegion(); },
                                     static_cast<SX::Graphics::IRegion*>(nullptr));
                if (region) {
                    SX::Graphics::IRegion* g = region.get();
                    SX::guarded(QStringLiteral("sxRegion->AddQuad()"), [g, &r] { g->AddQuad(SX::quadFromRect(r.x, r.y, r.width, r.height)); });
                }
            }
        }
    } else {
        // The active selection tool takes precedence; the canvas's marking serves when that tool
        // state is not there. Page and region must come from the same source, so both choices
        // below test select first.
        SX::Viewer::IToolStateSelectText* select = sxToolStateSelectText();
        SX::Viewer::ICanvas* canvas = sxCanvas;
        if (select)
            page = toolStatePage(select);
        else if (canvas)
            page = SX::guarded(QStringLiteral("sxCanvas->get_TextMarkingPage()"), [canvas] { return canvas->get_TextMarkingPage(); }, -1);
        if (isPageEditable(page) && (select || canvas)) {
            region = select ? SX::guarded(QStringLiteral("sxToolStateSelectText->GetRegion()"), [select] { return select->GetRegion(); },
                                          static_cast<SX::Graphics::IRegion*>(nullptr))
                            : SX::guarded(QStringLiteral("sxCanvas->GetTextMarking()"), [canvas] { return canvas->GetTextMarking(); },
                                          static_cast<SX::Graphics::IRegion*>(nullptr));
            const unsigned quads = region ? SX::guarded(QStringLiteral("sxRegion->get_QuadCount()"), [&region] { return region->get_QuadCount(); }, 0u) : 0u;
            // A region without quads covers no text. Clearing it sends this case to the common
            // exit below.
            if (quads == 0) {
                region = nullptr;
            } else {
                const SX::sx_matrix m = inversePageMatrix(page);
                SX::Graphics::IRegion* g = region.get();
                SX::guarded(QStringLiteral("sxRegion->Transform()"), [g, &m] { g->Transform(m); });
            }
        }
    }
    // Catches every way of having no target: no source, a page that cannot be edited, too short a
    // drag or an empty selection. The page may be valid here while the region is null, so both are
    // tested.
    if (!region || page < 0) {
        qCDebug(lcToolsAnnots) << "Annot was NOT created, target region is null";
        return {};
    }
    // Stays 0 for a tool not listed, and createSxAnnot() then refuses the request. Area and text
    // highlight share one engine type.
    int type = 0;
    switch (tool) {
    case Enums::ToolType::AnnotsTextUnderlineTool: type = SX::PDF::annot_type_underline; break;
    case Enums::ToolType::AnnotsTextStrikeoutTool: type = SX::PDF::annot_type_strikeout; break;
    case Enums::ToolType::AnnotsTextWavyUnderlineTool: type = SX::PDF::annot_type_squiggly; break;
    case Enums::ToolType::AnnotsAreaHighlightTool:
    case Enums::ToolType::AnnotsTextHighlightTool: type = SX::PDF::annot_type_highlight; break;
    default: break;
    }
    const SX::ObjPtr<SX::PDF::ITextMarkup> annot = as<SX::PDF::ITextMarkup>(createSxAnnot(unsigned(page), type));
    if (!annot) {
        qCWarning(lcToolsAnnots) << "Annot was NOT created!";
        return {};
    }
    SX::PDF::ITextMarkup* a = annot.get();
    SX::Graphics::IRegion* g = region.get();
    SX::guarded(QStringLiteral("sxTextMarkup->set_Region()"), [a, g] { a->set_Region(g); });
    // Highlights take their colour from the tool's fill default, the line-like markups from its
    // stroke default.
    if (tool == Enums::ToolType::AnnotsAreaHighlightTool || tool == Enums::ToolType::AnnotsTextHighlightTool)
        applyDefault(Enums::Fill, a, tool);
    else
        applyDefault(Enums::Stroke, a, tool);
    // The subject is what tells an area highlight from a text highlight here, as both have the
    // same engine type.
    if (tool == Enums::ToolType::AnnotsAreaHighlightTool)
        SX::guarded(QStringLiteral("sxTextMarkup->set_Subject()"),
                    [a] { a->set_Subject(SX::ObjectTypes::areaHighlightIdent().toStdWString().c_str()); });
    if (UndoStack* stack = doc->undoStack())
        stack->pushAnnotCreateObjectCommand(unsigned(page), a);
    return annot;
}

// Sets the type and style only. No rectangle or end points are given here and no undo step is
// pushed. Tools other than the four shape tools get null before anything is inserted.
SX::ObjPtr<SX::PDF::IAnnot> AnnotsToolMode::createShapeAnnot()
{
    const Enums::ToolType tool = toolType();
    int type = 0;
    switch (tool) {
    case Enums::ToolType::AnnotsDrawRectTool: type = SX::PDF::annot_type_square; break;
    case Enums::ToolType::AnnotsDrawCircleTool: type = SX::PDF::annot_type_circle; break;
    case Enums::ToolType::AnnotsDrawLineTool:
    case Enums::ToolType::AnnotsDrawArrowTool: type = SX::PDF::annot_type_line; break;
    default: return {};
    }
    const int page = toolStatePage(sxToolStateShape());
    if (page < 0)
        return {};
    SX::ObjPtr<SX::PDF::IAnnot> annot = createSxAnnot(unsigned(page), type);
    if (!annot) {
        qCWarning(lcToolsAnnots) << "createSxAnnot(" << page << SX::Debug::annotTypeToString(type) << "failed!";
        return {};
    }
    SX::PDF::IAnnot* a = annot.get();
    // Lines and arrows share one engine type, so the tool decides. An arrow gets a closed head at
    // its end and nothing at its start; the other shapes, plain lines included, take the opacity
    // default instead.
    if (type == SX::PDF::annot_type_line && tool == Enums::ToolType::AnnotsDrawArrowTool) {
        // An arrow keeps full opacity.
        SX::guarded(QStringLiteral("sxAnnot->set_EndEnding()"), [a] {
            a->set_StartEnding(SX::line_ending_none);
            a->set_EndEnding(SX::line_ending_closed_arrow);
        });
    } else {
        applyDefault(Enums::Opacity, a, tool);
    }
    applyDefault(Enums::Stroke, a, tool);
    applyDefault(Enums::Fill, a, tool);
    qCDebug(lcToolsAnnots) << "Default props applyed:" << a;
    return annot;
}

// The defaults are read for the current tool, so this has to be called while the drawing tool is
// still active. No strokes are added and no undo step is pushed.
SX::ObjPtr<SX::PDF::IInk> AnnotsToolMode::createInkAnnot(unsigned page)
{
    const SX::ObjPtr<SX::PDF::IInk> annot = as<SX::PDF::IInk>(createSxAnnot(page, SX::PDF::annot_type_ink));
    if (!annot) {
        qCWarning(lcToolsAnnots) << "Annot was NOT created!";
        return {};
    }
    applyDefault(Enums::Stroke, annot.get(), toolType());
    applyDefault(Enums::Opacity, annot.get(), toolType());
    return annot;
}

// Inserts the annotation first, then builds its appearance: drawn content for a text stamp, an
// image resource for the others. Any failure after the insert leads to one exit that takes the
// annotation out again, and the undo step is pushed only on success.
SX::ObjPtr<SX::PDF::IStamp> AnnotsToolMode::createStamp(unsigned page, const QRect& viewRect, const Stamp& stamp)
{
    const SX::ObjPtr<SX::PDF::IStamp> annot = as<SX::PDF::IStamp>(createSxAnnot(page, SX::PDF::annot_type_stamp));
    if (!annot) {
        qCWarning(lcToolsAnnots) << "Stamp was NOT created!";
        return {};
    }
    const double dpr = devicePixelRatio();
    const double s = stamp.scale();
    // Margin in view pixels around a text stamp, on every side; image stamps have none. A scale of
    // 1.5 at a device pixel ratio of 2 gives 5 * 1.5 * 2 = 15.
    const double b = stamp.isTextStamp() ? 5.0 * s * dpr : 0.0;
    SX::PDF::IObjectFactory* factory = SX::guarded(QStringLiteral("sxDocument->get_ObjectFactory()"),
                                                   [this] { return doc->sxPdfDocument()->get_ObjectFactory(); },
                                                   static_cast<SX::PDF::IObjectFactory*>(nullptr));
    QByteArray bytes;
    bool failed = false;
    if (!stamp.isTextStamp()) {
        const QString path = Stamp::cachePath(stamp.imageName);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            failed = true;
        } else {
            bytes = file.readAll();
            file.close();
            QImageReader reader(path);
            // Only JPEG files are passed on byte for byte. Other formats are decoded and encoded
            // again as PNG, and a file that cannot be decoded counts as a failure.
            if (reader.format().toLower() != "jpeg") {
                const QImage image = reader.read();
                failed = image.isNull();
                bytes = failed ? QByteArray() : pngBytes(image);
            }
        }
    }
    SX::PDF::IStamp* a = annot.get();
    QString code;
    // A failed read or a missing factory skips the block, so ok is false and the error code stays
    // empty in the log below.
    const bool ok = !failed && factory && SX::guardedWithCode(QStringLiteral("AnnotsToolMode::createStamp()"), [&] {
        SX::ObjPtr<SX::PDF::IAppearanceForm> form;
        if (stamp.isTextStamp()) {
            // Vector content on a blank canvas: the box and its texts stay sharp at any zoom.
            const QSizeF canvas(viewRect.width() + 2 * b, viewRect.height() + 2 * b);
            // The canvas may have fractional sides because of the margin, so the blank image is
            // rounded up to whole pixels and does not cut off the content.
            const SX::ObjPtr<SX::PDF::IImageResource> blank(factory->CreateImageResource(
                unsigned(std::ceil(canvas.width())), unsigned(std::ceil(canvas.height())), SX::PixelFormat_BlackWhite,
                nullptr, 4, 50));
            form = factory->CreateForm(blank.get(), false);
            // The scale is multiplied by the device pixel ratio on a copy, to match viewRect and
            // the margin; the caller's stamp keeps its own scale.
            Stamp scaled = stamp;
            scaled.setScale(s * dpr);
            scaled.buildContent(form->get_Content(), canvas, b);
        } else {
            const SX::ObjPtr<SX::PDF::IImageResource> resource = imageResource(factory, bytes);
            form = factory->CreateForm(resource.get(), true);
        }
        a->SetAppearance(form.get());
        // Grown by the same margin as the canvas, so content and box keep the same proportions: a
        // 200 x 60 rectangle with a margin of 15 gives 230 x 90 for both.
        const QRectF grown = QRectF(viewRect).adjusted(-b, -b, b, b);
        const SX::sx_rect pageRect = mapViewRectToPage(SX::sx_rect{grown.x(), grown.y(), grown.width(), grown.height()}, int(page));
        a->set_Rect(transformed(inversePageMatrix(int(page)), pageRect));
    }, code);
    if (!ok) {
        qCWarning(lcToolsAnnots) << "Create stamp failed!" << code;
        // Removed without undo because no creation step has been pushed yet. The local reference
        // keeps the annotation alive during the call.
        removeAnnot(page, a, false);
        return {};
    }
    if (UndoStack* stack = doc->undoStack())
        stack->pushAnnotCreateObjectCommand(page, a);
    return annot;
}

// Translates the object kind into the matching text markup tool and lets createTextMarkupAnnot()
// find the region and record the undo step. Kinds other than highlight, underline and strikeout
// are refused.
bool AnnotsToolMode::createFastAnnot(quint64 objectKind)
{
    SX::Viewer::IToolState* state = sxToolState();
    const int page = toolStatePage(state);
    if (!state || !isPageEditable(page))
        return false;
    Enums::ToolType tool = Enums::ToolType::Null;
    switch (objectKind) {
    case SX::ObjectTypes::AnnotHighlight: tool = Enums::ToolType::AnnotsTextHighlightTool; break;
    case SX::ObjectTypes::AnnotUnderline: tool = Enums::ToolType::AnnotsTextUnderlineTool; break;
    case SX::ObjectTypes::AnnotStrikeout: tool = Enums::ToolType::AnnotsTextStrikeoutTool; break;
    default: return false;
    }
    qCDebug(lcUiFastAnnotPopup) << "Create fast annot" << tool << ", currPage:" << page;
    const SX::ObjPtr<SX::PDF::ITextMarkup> annot = createTextMarkupAnnot(tool);
    if (!annot)
        return false;
    // Selecting comes after the markup is created and recorded. Without a provider the markup
    // still exists and the answer is still true; it is just not selected.
    if (provider())
        provider()->switchToSelectAnnotsMode(page, annot.get());
    return true;
}
