// Content creation of the content tool mode: images from files, shapes drawn with the mouse and
// text objects typed at a point. Every object is made in the page's content before its command is
// pushed, so the command's first redo only notifies the views.

#include "core/toolmodes/contenttoolmode.h"

#include "core/corehost.h"
#include "core/currentdefaults.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/structures/charformatstruct.h"
#include "core/structures/objectstrokestruct.h"
#include "core/toolmodesprovider.h"
#include "core/uiprompts.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "metrics/metrics.h"
#include "shared/defaultsprovider.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxgraphics.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>
#include <wyndesktopapp/wynui.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <string>

namespace {

// Each further image of one insertion starts this many page units right of and below the last.
constexpr double CascadeStep = 10;

// One image file opened for insertion. After loadImageRecord returns true both stream and bitmap
// are set; createImage takes the size from bitmap in either case, but hands the engine stream for
// a JPEG and bitmap for the rest.
struct ImageRecord {
    SX::ObjPtr<SX::IStream> stream;
    SX::ObjPtr<SX::Graphics::IBitmapData> bitmap;
    // Decided by the file name's ending alone, in any letter case, not by the file's content.
    bool isJpeg = false;
};

// Shows nothing when there is no WynUi instance; both callers write a log line first, so the
// failure leaves a trace either way.
void showOpenImageFailure(int code, const QString& context)
{
    if (WynUi* ui = WynUi::instance())
        ui->messageBox(QCoreApplication::translate("FileDialogs", "Open image file failed (errcode: %1, context: %2).")
                           .arg(code)
                           .arg(context),
                       QString(), WynUi::Info);
}

// The engine stream of an image file: the file itself, or for a drawing its PNG rendering.
SX::ObjPtr<SX::IStream> openImageStream(const QString& file, bool& skipped)
{
    // Set on each path that gives up here. The stream can still come back null with skipped false,
    // when the engine returns none without an error, so loadImageRecord tests both.
    skipped = false;
    SX::IFactory* factory = SX::sdkFactory();
    if (!factory) {
        skipped = true;
        return {};
    }
    SX::ObjPtr<SX::IStream> stream;
    int code = -1;
    bool ok = true;
    // The drawing is rendered by Qt and encoded to PNG in memory, so no temporary file is needed.
    // A drawing that can't be read or encoded is skipped without a message box, unlike an engine
    // failure below.
    if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        const QImage image(file);
        QByteArray png;
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "png")) {
            skipped = true;
            return {};
        }
        ok = SX::guardedWithErrorNumber(QStringLiteral("sdkFactory()->CreateMemoryStream()"), [&] {
            stream = factory->CreateMemoryStream();
            if (stream)
                stream->Write(png.constData(), unsigned(png.size()));
        }, code);
    } else {
        // A named variable, so that the character buffer passed to CreateFileStream stays alive
        // for the whole call.
        const std::wstring path = file.toStdWString();
        ok = SX::guardedWithErrorNumber(QStringLiteral("sdkFactory()->CreateFileStream()"),
                                        [&] { stream = factory->CreateFileStream(path.c_str()); }, code);
    }
    if (!ok) {
        qCWarning(lcToolsContent).noquote() << "Open image file failed: can't create read stream (" << code << ")" << file;
        showOpenImageFailure(code, QStringLiteral("can't create read stream"));
        skipped = true;
        return {};
    }
    return stream;
}

// A false result drops this file only: createImage goes on with the remaining ones.
bool loadImageRecord(const QString& file, ImageRecord& record)
{
    record.isJpeg = file.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) || file.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
    bool skipped = false;
    record.stream = openImageStream(file, skipped);
    if (skipped || !record.stream)
        return false;
    // Not tested for null: openImageStream has already given up when there is no factory, and then
    // this point isn't reached.
    SX::IFactory* factory = SX::sdkFactory();
    int code = -1;
    // Both an engine error and a null bitmap count as failure, because createImage reads the
    // bitmap's width and height without testing it.
    if (!SX::guardedWithErrorNumber(QStringLiteral("sdkFactory()->CreateBitmap()"),
                                    [&] { record.bitmap = factory->CreateBitmap(record.stream); }, code) ||
        !record.bitmap) {
        qCWarning(lcToolsContent).noquote() << "Open image file failed: can't create bitmap from stream (" << code << ")" << file;
        showOpenImageFailure(code, QStringLiteral("can't create bitmap from stream"));
        return false;
    }
    return true;
}

struct ShapeKind {
    int shapeType;
    bool fromStart; // position at the drag start with a signed extent, else centre and size
};

// Lines and arrows depend on where the drag began, so they keep its start and sign. A rectangle or
// a circle comes out the same from whichever corner it was dragged, so centre and size are enough.
ShapeKind shapeKindFor(Enums::ToolType tool)
{
    using T = Enums::ToolType;
    switch (tool) {
    case T::ContentDrawRectTool: return {SX::shape_type_simple_rect, false};
    case T::ContentDrawCircleTool: return {SX::shape_type_circle, false};
    case T::ContentDrawLineTool: return {SX::shape_type_simple_line, true};
    case T::ContentDrawArrowTool: return {SX::shape_type_arrow, true};
    default: return {SX::shape_type_unknown, false};
    }
}

// createImage, createShape and createText each obtain the content from sxRichContent and must pass
// it here once on every later way out. Null is accepted.
void releaseContent(SX::Content::IRichContent* content)
{
    if (content)
        SX::guarded(QStringLiteral("sxRichContent->Release()"), [content] { content->Release(); });
}

} // namespace

// Puts the insertion off to the event loop, so that the file dialog and the tool change it may
// bring happen after the current call has returned.
void ContentToolMode::queueImageInsertion()
{
    // A replayed tool state must not ask for the files a second time.
    if (m_imageInsertionQueued)
        return;
    m_imageInsertionQueued = true;
    ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr;
    // Read now and copied into the lambda, so the timer works with the files known at this moment.
    // An empty list makes createImage ask the user.
    const QStringList files = host ? host->droppedImageFiles() : QStringList();
    // With this as the context object, Qt drops the call if the mode is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [this, files] {
        m_imageInsertionQueued = false;
        insertImagesAndReturn(files);
    });
}

void ContentToolMode::insertImagesAndReturn(const QStringList& files)
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    // The user may have changed tools between the queueing and the timer, and then nothing must be
    // inserted.
    if (!pc || toolType() != Enums::ToolType::ContentAddImageTool)
        return;
    // The tool's own page is preferred, and the document's current page is the fallback. This page
    // only decides whether insertion may go ahead; createImage picks its target page itself.
    int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
    if (!isPageEditable(page) && doc)
        page = int(doc->currentPage());
    QList<SX::ObjPtr<SX::Content::IObjectTrunk>> created;
    if (isPageEditable(page)) {
        ensureSxToolPage(unsigned(page));
        created = createImage(files);
    }
    // The tool is left even when the dialog was cancelled or no page was editable. The new objects
    // are selected after this switch, not before it.
    if (provider())
        provider()->beginPrimaryTool();
    if (created.isEmpty())
        return;
    // Reached only with new objects in hand, so an insertion that made nothing doesn't clear the
    // selection here.
    clearSelection();
    for (const SX::ObjPtr<SX::Content::IObjectTrunk>& trunk : created)
        setObjectSel(trunk.get(), true, true);
    updateSelection();
}

QList<SX::ObjPtr<SX::Content::IObjectTrunk>> ContentToolMode::createImage(QStringList files)
{
    QList<SX::ObjPtr<SX::Content::IObjectTrunk>> result;
    if (!sxToolStatePageContent() || !doc)
        return result;
    const Mapper::VisiblePageInfo target = doc->mapper()->idealPageForPaste();
    // A negative index means that no page can take the images; the user is told before being asked
    // for any files.
    if (target.pageIndex < 0) {
        if (WynUi* ui = WynUi::instance())
            ui->messageBox(QCoreApplication::translate("Errors", "Can't insert image here"), QString(), WynUi::Info);
        return result;
    }
    const unsigned page = unsigned(target.pageIndex);
    ensureSxToolPage(page);
    // From here on each return must release rc.
    SX::Content::IRichContent* rc = doc->sxRichContent(page, "createImage");
    if (!rc)
        return result;
    // Asked only once page and content are at hand. A cancelled dialog leaves the list empty,
    // which ends at the empty records test below.
    if (files.isEmpty()) {
        if (UiPrompts* prompts = UiPrompts::instance())
            files = prompts->getOpenImagesFileNames(QCoreApplication::translate("FileDialogs", "Add image..."),
                                                    CoreHost::imagesFileFilter());
    }
    // All files are loaded before the first object is made, because the number of usable images
    // sets both the room kept for the cascade and whether a macro is opened.
    QList<ImageRecord> records;
    for (const QString& file : files) {
        ImageRecord record;
        if (loadImageRecord(file, record))
            records.append(record);
    }
    if (records.isEmpty()) {
        releaseContent(rc);
        return result;
    }

    // The cascade step turned from 72 to 96 units per inch: 10 * 96 / 72 is 13.3, rounded to 13
    // pixels of margin on each side.
    const int inset = qRound(CascadeStep * 96 / 72);
    Mapper* mapper = doc->mapper();
    const QRect viewer = mapper->mapToSxViewer(target.visibleRect.adjusted(inset, inset, -inset, -inset));
    QRectF area = mapper->mapViewToPage(page, mapper->mapViewportToCanvas(viewer));
    const int n = records.size();
    // Keeps room for the cascade, so the last box still ends at the area's edge. With 3 images and
    // a width of 400 each box is 380 wide, and the third, shifted by 20, ends at 400.
    area.adjust(0, 0, -CascadeStep * (n - 1), -CascadeStep * (n - 1));

    SX::Viewer::IViewerConfig* config =
        sxViewer ? SX::guarded(QStringLiteral("sxViewer->get_Config()"), [this] { return sxViewer->get_Config(); }, nullptr) : nullptr;
    const unsigned contentResolution = SX::guarded(QStringLiteral("sxRichContent->get_Resolution()"), [rc] { return rc->get_Resolution(); }, 72u);
    const unsigned viewerResolution =
        config ? SX::guarded(QStringLiteral("sxViewerConfig->get_Resolution()"), [config] { return config->get_Resolution(); }, 96u) : 96u;
    // With the fallback resolutions this is 72 / 96 = 0.75. A viewer resolution of 0 gives 1.0
    // instead of a division by zero.
    const double resolutionRatio = viewerResolution ? double(contentResolution) / viewerResolution : 1.0;

    UndoStack* stack = doc->undoStack();
    // One image is already a single undo step by its own command; only two or more need the macro
    // to be undone together.
    MacroScope macro(stack, QStringLiteral("Content: Create image objects"), n >= 2);
    SX::IMatrixUtility* matrices = SX::sdkMatrix();
    for (int i = 0; i < n; ++i) {
        const ImageRecord& record = records.at(i);
        const QRectF box = area.translated(CascadeStep * i, CascadeStep * i);
        SX::ObjPtr<SX::Content::IObjectTrunk> trunk;
        // An engine error leaves trunk null and costs only this image. Its place in the cascade
        // stays empty, since the offset follows i.
        SX::guarded(QStringLiteral("ContentToolMode::createImage()"), [&] {
            const double w = record.bitmap->get_Width() * 72.0 / 96.0;
            const double h = record.bitmap->get_Height() * 72.0 / 96.0;
            // The smaller ratio makes the whole image fit. A bitmap of 1600 x 800 pixels gives w =
            // 1200 and h = 600; in a box of 400 x 300 the ratios are 0.33 and 0.5, so s is 0.33,
            // and with a resolutionRatio of 0.75 factor is 0.25.
            double s = (w > 0 && h > 0) ? std::min(box.width() / w, box.height() / h) : 0;
            // Limited to 0..1: a small image is never enlarged, and a box that the cascade has
            // shrunk below zero can't mirror the image with a negative scale.
            s = std::max(0.0, std::min(s, 1.0));
            const double factor = s * resolutionRatio;
            SX::sx_matrix matrix{1, 0, 0, 1, 0, 0};
            matrices->Identity(&matrix);
            matrices->Translate(&matrix, box.x(), box.y());
            matrices->Scale(&matrix, factor, factor);
            SX::ObjPtr<SX::Content::IRichRaster> raster(rc->get_ObjectFactory()->CreateRaster());
            SX::ObjPtr<SX::Content::IImageData> data(rc->CreateImageData());
            // A JPEG goes in as its own encoded stream, the other formats as the decoded bitmap.
            if (record.isJpeg)
                data->SetStream(record.stream);
            else
                data->SetBitmap(record.bitmap);
            raster->SetImageData(data);
            raster->set_Matrix(matrix);
            trunk = raster->GetTrunk();
        });
        if (!trunk)
            continue;
        if (stack)
            stack->pushContentCreateObjectCommand(page, trunk.get());
        // Appended with or without an undo stack, so the caller can select whatever was made.
        result.append(trunk);
    }
    macro.close();
    releaseContent(rc);
    return result;
}

SX::ObjPtr<SX::Content::IObjectTrunk> ContentToolMode::createShape()
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc || !doc)
        return {};
    // Both points start at zero, so a failed GetDragPoints gives a distance of 0 and ends as a
    // cancelled draw.
    SX::sx_point start{0, 0}, end{0, 0};
    SX::guarded(QStringLiteral("sxToolStatePageContent->GetDragPoints()"), [&] { pc->GetDragPoints(&start, &end); });
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
    // The distance is the sum of both axes: a drag of 2 by 2 counts 4 and is cancelled, one of 3
    // by 2 counts 5 and makes a shape.
    if (SX::Utils::manhattanLength(start, end) < 5) {
        qCDebug(lcToolsContent) << "Drag distance is smaller than 5px. Cancel draw";
        return {};
    }
    if (page < 0)
        return {};
    qCDebug(lcToolsContent) << "Begin create shape. Current toolMode:" << toolType() << SX::toQPointF(start) << SX::toQPointF(end);
    const ShapeKind kind = shapeKindFor(toolType());
    // Signed extents keep the direction: a line dragged from (100, 100) to (40, 160) has its
    // position at (100, 100), width -60 and height 60.
    SX::sx_point position = start;
    double width = end.x - start.x, height = end.y - start.y;
    if (!kind.fromStart) {
        const SX::sx_rect r = SX::rectFromPoints(start, end);
        // The position becomes the centre: a rectangle at (40, 100) of 60 by 60 is placed at (70,
        // 130).
        position = SX::sx_point{r.x + r.width / 2, r.y + r.height / 2};
        width = r.width;
        height = r.height;
    }
    SX::Content::IRichContent* rc = doc->sxRichContent(unsigned(page), "createShape");
    if (!rc)
        return {};

    DefaultsProvider* defaults = currentDefaults();
    const Enums::ToolType tool = toolType();
    const double opacity = defaults ? defaults->opacity(tool) : 1.0;
    // Without defaults the shape gets Qt's default pen, solid black of width 1, and no fill.
    const QPen pen = defaults ? defaults->pen(tool).pen : QPen();
    const QBrush brush = defaults ? defaults->brush(tool) : QBrush();
    // A pen of width 0, which Qt itself would draw as a one pixel line, means no outline here.
    const bool stroked = pen.widthF() != 0 && pen.color().isValid() && pen.color() != QColor(Qt::transparent);
    const bool filled = brush != QBrush(Qt::NoBrush) && brush.color().isValid() && brush.color().alpha() != 0;
    const bool arrow = kind.shapeType == SX::shape_type_arrow;

    SX::ObjPtr<SX::Content::IObjectTrunk> trunk;
    SX::guarded(QStringLiteral("ContentToolMode::createShape()"), [&] {
        SX::Content::IContentFactory* factory = rc->get_ObjectFactory();
        SX::ObjPtr<SX::Content::IRichGroup> group(factory->CreateShape(kind.shapeType));
        SX::Content::IShape* geometry = group->get_Shape();
        SX::Content::IRichObjectCollection* items = geometry->get_Items();
        geometry->SetOffset(position);
        if (arrow)
            geometry->SetArrowHead(10, 10, 1);
        geometry->SetScale(width, height);
        // These stay null when the shape has no outline or no fill, and are handed to the parts as
        // null below.
        SX::ObjPtr<SX::Content::IPen> strokeStyle;
        SX::ObjPtr<SX::Content::IBrush> strokeColour, fillColour;
        if (stroked) {
            strokeStyle = factory->CreatePen(pen.widthF());
            strokeColour = factory->CreateSolidBrush(SX::fromQColor(pen.color()));
            strokeColour->set_Opacity(opacity);
        }
        if (filled) {
            fillColour = factory->CreateSolidBrush(SX::fromQColor(brush.color()));
            fillColour->set_Opacity(opacity);
        }
        // The engine builds a shape from several parts, and only the vector ones take pens and
        // brushes. For an arrow, item 0 is the line and item 1 the head; further items are left as
        // they are.
        for (unsigned i = 0, count = items->get_Count(); i < count; ++i) {
            SX::Content::IRichObject* item = items->Item(i);
            if (!item || item->get_RichType() != SX::rich_type_vector)
                continue;
            auto* vector = static_cast<SX::Content::IRichVector*>(item);
            if (arrow) {
                // The head is filled with the line's colour and has no outline.
                if (i == 0) {
                    vector->put_StrokeBrush(strokeColour.get());
                    vector->put_Pen(strokeStyle.get());
                } else if (i == 1) {
                    vector->put_Pen(nullptr);
                    vector->put_FillBrush(strokeColour.get());
                }
                continue;
            }
            vector->put_StrokeBrush(strokeColour.get());
            vector->put_Pen(strokeStyle.get());
            vector->put_FillBrush(fillColour.get());
        }
        // Called once offset, scale and styles are all set. The trunk is fetched last, so an error
        // in an earlier step leaves it null and no command is pushed.
        geometry->Update();
        trunk = group->GetTrunk();
    });
    if (trunk) {
        if (UndoStack* stack = doc->undoStack())
            stack->pushContentCreateObjectCommand(unsigned(page), trunk.get());
    }
    releaseContent(rc);
    return trunk;
}

SX::ObjPtr<SX::Content::IObjectTrunk> ContentToolMode::createText(const SX::sx_point& viewPos)
{
    SX::Viewer::IToolStatePageContent* pc = sxToolStatePageContent();
    if (!pc || !doc)
        return {};
    const int page = SX::guarded(QStringLiteral("sxToolState->get_Page()"), [pc] { return pc->get_Page(); }, -1);
    if (page < 0)
        return {};
    const SX::sx_point pagePos = mapViewToPage(viewPos, page);
    SX::Content::IRichContent* rc = doc->sxRichContent(unsigned(page), "createText");
    if (!rc)
        return {};
    DefaultsProvider* defaults = currentDefaults();
    const double opacity = defaults ? defaults->opacity(toolType()) : 1.0;
    SX::ObjPtr<SX::Content::IObjectTrunk> trunk;
    // Created under its own guard, so a failure gives a null text and the function still reaches
    // the release of rc.
    SX::ObjPtr<SX::Content::IRichText> text(
        SX::guarded(QStringLiteral("sxContentFactory->CreateText()"), [rc] { return rc->get_ObjectFactory()->CreateText(); }, nullptr));
    // The format goes on before the box is measured, because the line height depends on the font.
    if (text) {
        if (defaults)
            defaults->contentCharFormat().applyToDefContentStyle(text.get());
        SX::guarded(QStringLiteral("ContentToolMode::createText()"), [&] {
            SX::IMatrixUtility* matrices = SX::sdkMatrix();
            SX::sx_matrix matrix{1, 0, 0, 1, 0, 0};
            matrices->Identity(&matrix);
            SX::sx_rect box{0, 0, 0, 0};
            // Measured with the identity matrix, so the height is the text's own, before it is
            // placed. With a height of 14 and a click at y = 500 the baseline goes to 507.
            text->GetBBox(matrix, &box);
            // The origin is the first baseline's start: the click lands in the middle of the line.
            matrices->Translate(&matrix, pagePos.x, pagePos.y + box.height / 2);
            text->set_Matrix(matrix);
            // Opacity isn't left to the character format: it comes from the current tool's default
            // and is set on the fill brush, if the text has one.
            if (SX::Content::IGraphicState* state = text->get_GraphicState())
                if (SX::Content::IBrush* colour = state->get_FillBrush())
                    colour->set_Opacity(opacity);
            trunk = text->GetTrunk();
        });
    }
    releaseContent(rc);
    return trunk;
}

void ContentToolMode::addTextAt(const QPoint& viewPos)
{
    qCDebug(lcToolsContent) << " - begin add text";
    if (m_newlyCreatedTextObject)
        qCWarning(lcToolsContent) << "Not null newlyCreatedObjectFound!";
    // Held in the field so the mode can later tell a text it has just added from one that was
    // already on the page.
    m_newlyCreatedTextObject = createText(SX::fromQPoint(viewPos));
    if (!m_newlyCreatedTextObject)
        return;
    SX::Viewer::IToolState* state = sxToolState();
    // createText returns only the object, so its page is read again from the tool; -1 stands for
    // unknown.
    m_newlyCreatedTextPage = state ? SX::guarded(QStringLiteral("sxToolState->get_Page()"), [state] { return state->get_Page(); }, -1) : -1;
    SessionMetrics::countAddText();
    // Comes last, so the object and its page are already recorded when the engine enters text
    // editing.
    startEditText(m_newlyCreatedTextObject.get());
}
