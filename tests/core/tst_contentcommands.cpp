// The content commands over the real engine: every command through the undo harness on a page
// with text, image, shape and composite objects, their merging, and what a save keeps of removed
// objects and of content the file itself keeps outside the page.

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/properties/abstractobjectproperty.h"
#include "core/structures/charformatstruct.h"
#include "core/structures/objectstrokestruct.h"
#include "core/toolmodesprovider.h"
#include "core/undocommands/contentcommands.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "shared/enums.h"
#include "sx/sxconvert.h"
#include "sx/sxdebugdump.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include "../support/undoharness.h"
#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Top-level content objects of the page (media box 400 x 500, crop box from x = 50), in order.
enum Object {
    // The values are used as indexes by object(), so they must follow the drawing order in
    // documentBytes. Shape is last because openDocument appends it to the four objects from the
    // file.
    Text,      // "RedBlue": two runs, red then blue
    Image,     // a 2 x 1 grey image
    Composite, // a form XObject drawing a blue square
    OffPage,   // a green box the file keeps wholly left of the crop box
    Shape,     // a rectangle shape group the test adds
};

// Builds the page by hand so that each object's place and type is known. Coordinates in the stream
// count from the media box, while the engine's boxes count from the crop box, 50 further right.
QByteArray documentBytes()
{
    PdfBuild::Builder b;
    // Catalog and page tree get their numbers first and their contents last: the page names the
    // tree as its parent, and the tree lists the page.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 1 rg 0 0 40 40 re f");
    // The two Tj strings share one text block and become one text with a red and a blue run. The
    // space after \xff is needed twice over: it parts the image data from EI, and without it the E
    // would be read as another hex digit of the escape. The green box spans x 0-30, which is -50
    // to -20 from the crop box.
    const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 100 200 Td 1 0 0 rg (Red) Tj 0 0 1 rg (Blue) Tj ET\n"
                                                  "q 20 0 0 10 200 100 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\xff EI Q\n"
                                                  "q 1 0 0 1 250 300 cm /Fm0 Do Q\n"
                                                  "q 0 1 0 rg 0 10 30 20 re f Q\n");
    // The names F1 and Fm0 must match those used in the content stream.
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 400 500] /CropBox [50 0 400 500]" +
                           " /Contents " + PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) +
                           " >> /XObject << /Fm0 " + PdfBuild::ref(form) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Gives the live object behind a trunk, or null when the trunk is null or its object is gone. The
// pointer is borrowed; callers that use it directly rely on the object still being there.
SX::Content::IRichObject* rich(SX::IRefObject* trunk)
{
    auto* t = static_cast<SX::Content::IObjectTrunk*>(trunk);
    return t && t->Exists() ? t->GetTargetObject() : nullptr;
}

// The object's own transform is passed into GetBBox, so the box comes out in page coordinates and
// reflects moves. Tests compare these boxes to tell where an object lies.
SX::sx_rect pageBox(SX::Content::IRichObject* object)
{
    SX::sx_matrix m{1, 0, 0, 1, 0, 0};
    object->get_Transform(&m);
    SX::sx_rect r{0, 0, 0, 0};
    object->GetBBox(m, &r);
    return r;
}

// A removed object still exists and only carries the flag. For an object that was really deleted
// this returns false, so deletion is tested with Exists instead.
bool isRemoved(SX::IRefObject* trunk)
{
    SX::Content::IRichObject* object = rich(trunk);
    return object && (object->get_Flags() & SX::dyn_props_locked);
}

// The dump roundTrip uses unless a case picks visibleDump.
QString documentDump(SX::PDF::IDocument* doc)
{
    return UndoHarness::rounded(UndoHarness::dumpDocument(doc));
}

using UndoHarness::visibleDump;

// The rich types of the top-level objects of a file's first page, and how many lie left of it.
QList<int> fileObjectTypes(const QString& path, int* offPage = nullptr)
{
    // Opens the saved file on its own, apart from the DocWrapper, so it reports what was written
    // and not what is in memory. On failure the list is a lone -1 and offPage is left as it was,
    // so a caller checking that a type is absent also needs a check that something is present.
    QList<int> types;
    SX::ObjPtr<SX::PDF::IDocument> doc(AppFixture::Fixture::openFile(path));
    if (!doc)
        return {-1};
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(doc, 0, "test");
    if (!content)
        return {-1};
    int left = 0;
    SX::Content::IRichObjectCollection* objects = content->get_Objects();
    for (unsigned i = 0; i < objects->get_Count(); ++i) {
        types << objects->Item(i)->get_RichType();
        const SX::sx_rect r = pageBox(objects->Item(i));
        // Counts an object only when its right edge is left of 0: the green box ends at -20 and
        // counts, one that straddles the edge would not.
        left += r.x + r.width < 0 ? 1 : 0;
    }
    content.release();
    if (offPage)
        *offPage = left;
    return types;
}

ObjectPropertyPtr newValue(Enums::ObjectPropertyType type, DocWrapper* doc, const QVariant& value)
{
    return createObjectPropertyFromVariant(type, doc, value);
}

// A format that sets only a colour, or only a point size.
QVariant formatOf(const QVariant& colourOrSize)
{
    // The variant's type decides which flag is set. The other field is filled too, with whatever
    // the conversion yields, but with its flag off it has no effect.
    CharFormatStruct_v2 f;
    f.hasColor = colourOrSize.type() == QVariant::Color;
    f.color = colourOrSize.value<QColor>();
    f.hasPointSize = !f.hasColor;
    f.pointSize = colourOrSize.toDouble();
    return QVariant::fromValue(f);
}

// Travels through the test data as a plain int and is turned back by a cast in roundTrip, so the
// enum needs no metatype registration.
enum Change {
    CreateShape,
    CreateText,
    RemoveText,
    RemoveImage,
    RemoveShape,
    RemoveComposite,
    ImageOpacity,
    ShapeOpacityMerged, // two changes, one entry
    ShapeStroke,
    TextColourOverRuns, // one old value for each run
    TextSizeMerged,     // three size changes, one entry
    MoveImage,
    MoveComposite,
    TypeText,           // two typed letters, one entry
    DeleteForward,
    DeleteBackward,
    EmptiedTextRemoved, // the last letter removed, then the object: one entry
};

} // namespace

// Each test opens its own document with openDocument, pushes commands on that document's undo
// stack and then looks at the content model or at the saved file. Objects are held by their
// trunks, which stay valid when the object behind them is hidden or deleted; rich() leads from a
// trunk to the object.
class TestContentCommands : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    // Numbers the files, so a document opened later never reuses the path of an earlier one, even
    // one that a test has saved.
    int m_files = 0;
    // Declared before m_content, so the content reference is destroyed first.
    std::unique_ptr<DocWrapper> m_doc;
    SX::ObjPtr<SX::Content::IRichContent> m_content;

    // An empty result means the file could not be written.
    QString newFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_files));
        return PdfBuild::write(path, documentBytes()) ? path : QString();
    }

    // Opens a fresh copy of the page, with a rectangle shape added last.
    QString openDocument()
    {
        // Drops the previous content and document before the members are filled again.
        closeDocument();
        const QString path = newFile();
        if (path.isEmpty())
            return QStringLiteral("cannot write the document");
        m_doc.reset(new DocWrapper(path, nullptr));
        if (!m_doc->isValid())
            return QStringLiteral("the document does not open");
        // Grants the rights to change content and annotations, so the outcome of the tests does
        // not hang on the document's own security state.
        m_doc->docSecurity()->setStateForTest(SX::doc_perm_modify_content | SX::doc_perm_modify_annots, true, true);
        // The viewer is shown and its pending events are handled before the content model is
        // taken.
        m_doc->viewerHostWidget()->resize(900, 700);
        m_doc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
        m_content = m_doc->sxRichContent(0, "test");
        if (!m_content)
            return QStringLiteral("no content model");
        // Releasing this trunk reference at the end of the function does not remove the shape,
        // which belongs to the content. The count must be 5, four objects from the file and this
        // one, or the indexes of Object would be wrong. An empty string means success.
        SX::ObjPtr<SX::IRefObject> shape(newShape());
        return objects()->get_Count() == 5 ? QString() : QStringLiteral("unexpected objects: %1").arg(objects()->get_Count());
    }
    void closeDocument()
    {
        // The content reference has to go before the document it belongs to.
        m_content = nullptr;
        m_doc.reset();
    }
    SX::Content::IRichObjectCollection* objects() const { return m_content->get_Objects(); }
    // The returned trunk holds its own reference. The index is that of the current collection, so
    // it fits the Object values as long as objects are added at the end; removal commands only
    // hide and shift nothing.
    SX::ObjPtr<SX::IRefObject> object(int index) const
    {
        return SX::ObjPtr<SX::IRefObject>(objects()->Item(unsigned(index))->GetTrunk());
    }
    // A new rectangle shape group at the end of the content; its trunk.
    SX::IRefObject* newShape() const
    {
        // The caller takes over the returned trunk reference. Nothing is put on the undo stack
        // here, so tests decide themselves whether the creation becomes a command.
        SX::Content::IContentFactory* f = m_content->get_ObjectFactory();
        SX::ObjPtr<SX::Content::IRichGroup> group(f->CreateShape(SX::shape_type_simple_rect));
        SX::Content::IShape* s = group->get_Shape();
        s->SetOffset({150, 350});
        s->SetScale(60, 30);
        s->Update();
        // One red brush and one pen of width 2 are shared by all items of the shape. The
        // ShapeStroke case starts from this width.
        SX::ObjPtr<SX::Content::IBrush> red(f->CreateSolidBrush(SX::fromQColor(Qt::red)));
        SX::ObjPtr<SX::Content::IPen> pen(f->CreatePen(2));
        SX::Content::IRichObjectCollection* items = s->get_Items();
        for (unsigned i = 0; i < items->get_Count(); ++i) {
            auto* item = static_cast<SX::Content::IRichVector*>(items->Item(i));
            item->put_StrokeBrush(red);
            item->put_Pen(pen);
        }
        return group->GetTrunk();
    }
    SX::IRefObject* newText() const
    {
        SX::ObjPtr<SX::Content::IRichText> text(m_content->get_ObjectFactory()->CreateText());
        // The text is inserted at the origin and then moved to (120, 60), inside the visible page.
        text->InsertText(0, L"New", 0);
        text->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, 120, 60});
        return text->GetTrunk();
    }
    UndoStack* stack() const { return m_doc->undoStack(); }
    // Looks the text up again on each call instead of keeping a pointer, so it follows the
    // document that is open now.
    SX::Content::IRichText* text() const { return static_cast<SX::Content::IRichText*>(rich(object(Text))); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase()
    {
        closeDocument();
        m_app.stop();
    }

    // Labels are compared by their start. Those for properties and transforms stop before the old
    // and new values, while the text edits spell out letters and position, which also shows how
    // entries were merged.
    void roundTrip_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("label");
        QTest::newRow("create shape") << int(CreateShape) << "Content: Create shape object";
        QTest::newRow("create text") << int(CreateText) << "Content: Create text object";
        QTest::newRow("remove text") << int(RemoveText) << "Content: Remove text object";
        QTest::newRow("remove image") << int(RemoveImage) << "Content: Remove image object";
        QTest::newRow("remove shape") << int(RemoveShape) << "Content: Remove shape object";
        QTest::newRow("remove composite") << int(RemoveComposite) << "Content: Remove composite object";
        QTest::newRow("image opacity") << int(ImageOpacity) << "Content: Change property from";
        QTest::newRow("shape opacity merged") << int(ShapeOpacityMerged) << "Content: Change property from";
        QTest::newRow("shape stroke") << int(ShapeStroke) << "Content: Change property from";
        QTest::newRow("text colour over two runs") << int(TextColourOverRuns) << "Content: Change property from";
        QTest::newRow("text size merged") << int(TextSizeMerged) << "Content: Change property from";
        QTest::newRow("move image") << int(MoveImage) << "Content: Transform object from";
        QTest::newRow("move composite") << int(MoveComposite) << "Content: Transform object from";
        QTest::newRow("type two letters") << int(TypeText) << "Content: Edit text (insert XY at 3)";
        QTest::newRow("delete forward") << int(DeleteForward) << "Content: Edit text (remove forward e at 1)";
        // For Backspace the position is that of the caret, 3, while the letter removed is the one
        // before it, at index 2.
        QTest::newRow("delete backward") << int(DeleteBackward) << "Content: Edit text (remove backward d at 3)";
        // The entry keeps the label of the Backspace; the object removal that follows is merged
        // into it.
        QTest::newRow("emptied text removed") << int(EmptiedTextRemoved) << "Content: Edit text (remove backward Z at 1)";
    }

    // Each change is one entry; undo gives the document back as it was, redo as the change left it.
    void roundTrip()
    {
        QFETCH(int, change);
        QFETCH(QString, label);
        QVERIFY2(openDocument().isEmpty(), qPrintable(openDocument()));
        DocWrapper* doc = m_doc.get();
        UndoHarness::Options options;
        options.dump = documentDump;
        // The harness runs this later, after the switch. It may capture the function's locals by
        // reference, but not variables that live only inside a case.
        std::function<void()> apply;
        SX::ObjPtr<SX::IRefObject> target;
        // The old geometry is read at once, before anything moves, because the command is told the
        // old value and finds the object already in its new place. The returned lambda outlives
        // this call, so it holds before, dx and the trunk by value. All moves go 20 up as well.
        const auto geometry = [&](int index, double dx) {
            target = object(index);
            const ObjectPropertyPtr before = createObjectPropertyFromObject(Enums::Geometry, doc, target);
            return [this, before, dx, t = target] {
                rich(t)->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, dx, 20});
                stack()->pushTransformCommand(0, t, before);
            };
        };
        switch (Change(change)) {
        case CreateShape:
            // Undoing a creation leaves the object in the content, hidden and flagged, so a full
            // dump would differ from the one taken before. The dump of visible objects is compared
            // instead.
            options.dump = visibleDump;
            apply = [&] {
                target = newShape();
                stack()->pushContentCreateObjectCommand(0, target);
            };
            break;
        case CreateText:
            // Undo hides this object as well, so the visible dump applies here too.
            options.dump = visibleDump;
            apply = [&] {
                target = newText();
                stack()->pushContentCreateObjectCommand(0, target);
            };
            break;
        case RemoveText:
        case RemoveImage:
        case RemoveShape:
        case RemoveComposite: {
            // Opening the document fixes the order, so the index can be taken from the kind of
            // object. Removal is undone completely, and the full dump can be compared.
            const int index = change == RemoveText ? Text : change == RemoveImage ? Image : change == RemoveShape ? Shape : Composite;
            target = object(index);
            apply = [&] { stack()->pushContentRemoveObjectCommand(0, target); };
            break;
        }
        case ImageOpacity:
            target = object(Image);
            apply = [&] { stack()->pushPropertyCommand(0, target, newValue(Enums::Opacity, doc, 0.5)); };
            break;
        case ShapeOpacityMerged:
            target = object(Shape);
            // Merged into one entry, undo must return to the first opacity and not to the 0.5 in
            // between.
            apply = [&] {
                stack()->pushPropertyCommand(0, target, newValue(Enums::Opacity, doc, 0.5));
                stack()->pushPropertyCommand(0, target, newValue(Enums::Opacity, doc, 0.25));
            };
            break;
        case ShapeStroke: {
            target = object(Shape);
            // The present stroke is copied and only its width is raised from 2 to 6, so no other
            // stroke attribute takes part in the change. The struct is captured by value since it
            // ends with this block, before apply is run.
            const ObjectPropertyPtr current = createObjectPropertyFromObject(Enums::Stroke, doc, target);
            QVERIFY(current && current->isSet());
            QVariant wider = current->toVariant();
            ObjectStrokeStruct stroke = wider.value<ObjectStrokeStruct>();
            stroke.pen.setWidthF(6);
            apply = [&, stroke] { stack()->pushPropertyCommand(0, target, newValue(Enums::Stroke, doc, QVariant::fromValue(stroke))); };
            break;
        }
        case TextColourOverRuns:
            target = object(Text);
            // Green wipes out the difference between the red and blue runs, so a single old colour
            // would not be enough to undo it.
            apply = [&] {
                stack()->pushPropertyCommand(0, target, newValue(Enums::CharFormat, doc, formatOf(QColor(Qt::green))));
            };
            break;
        case TextSizeMerged:
            target = object(Text);
            // A larger size keeps the line one line; undo gives its first layout back.
            apply = [&] {
                // From 12 the size goes up in three steps that share one entry; undo has to return
                // to 12.
                for (double size : {14.0, 16.0, 18.0})
                    stack()->pushPropertyCommand(0, target, newValue(Enums::CharFormat, doc, formatOf(size)));
                // A box lower than two lines of 18 shows that the text has not wrapped. A failed
                // check here leaves only the lambda, so the harness still goes on.
                QVERIFY(pageBox(rich(target)).height < 2 * 18);
            };
            break;
        case MoveImage: apply = geometry(Image, 30); break;
        case MoveComposite: apply = geometry(Composite, -40); break;
        case TypeText:
            target = object(Text);
            // As the engine's editor does it: the letter is in before the command is pushed.
            apply = [&] {
                // "RedBlue" becomes "RedXBlue" and then "RedXYBlue". The second letter goes in
                // right where the first ended, which lets the two commands join as XY at 3.
                text()->InsertText(3, L"X", 0);
                stack()->pushContentTextInsert(0, target, 3, QStringLiteral("X"));
                text()->InsertText(4, L"Y", 0);
                stack()->pushContentTextInsert(0, target, 4, QStringLiteral("Y"));
            };
            break;
        case DeleteForward:
            target = object(Text);
            // For Delete the position is the index of the removed letter itself: 1 is the e,
            // leaving "RdBlue".
            apply = [&] {
                text()->RemoveText(1, 1);
                stack()->pushContentTextRemoveForward(0, target, 1, QStringLiteral("e"));
            };
            break;
        case DeleteBackward:
            target = object(Text);
            // The letter at index 2 goes, but the command is given the caret position 3.
            apply = [&] {
                text()->RemoveText(2, 1);
                stack()->pushContentTextRemoveBackward(0, target, 3, QStringLiteral("d"));
            };
            break;
        case EmptiedTextRemoved:
            target = object(Text);
            // Prepares a text of one letter without ever emptying it: "RedBlue" is cut to "R",
            // becomes "ZR", then "Z". These steps stay off the undo stack, so the state that undo
            // must restore is "Z".
            text()->RemoveText(1, text()->get_Length() - 1);
            text()->InsertText(0, L"Z", 0);
            text()->RemoveText(1, 1);
            options.dump = visibleDump;
            // The text is emptied first and the object removed afterwards; both pushes must end up
            // in one entry, so that one undo brings back object and letter together.
            apply = [&] {
                text()->RemoveText(0, 1);
                stack()->pushContentTextRemoveBackward(0, target, 1, QStringLiteral("Z"));
                stack()->pushContentTextObjectRemove(0, target);
            };
            break;
        }
        const UndoHarness::Result r = UndoHarness::roundTrip(doc->sxPdfDocument(), stack(), apply, options);
        UNDO_VERIFY_ROUND_TRIP(r);
        // index() - 1 is the entry carried out last, so the round trip has to end with the change
        // redone. The page must then also be flagged as having modified content.
        QVERIFY2(stack()->text(stack()->index() - 1).startsWith(label), qPrintable(stack()->text(stack()->index() - 1)));
        QVERIFY(doc->pagesModel()->pageFlag(0) & PagesModel::HasModifiedContent);
    }

    // A removal moves the object wholly left of the page with its removal flag set; undo puts both
    // back. Nothing but the flag makes an object hidden.
    void removalHidesByFlag()
    {
        QVERIFY2(openDocument().isEmpty(), "document");
        SX::ObjPtr<SX::IRefObject> image = object(Image);
        const SX::sx_rect before = pageBox(rich(image));
        // The image must start on the visible page, or its later place left of the page would
        // prove nothing.
        QVERIFY(before.x > 0);
        // This box lies left of the page just as a removed object does, but lacks the flag.
        QVERIFY(!AbstractContentCommand::isHiddenObject(static_cast<SX::Content::IObjectTrunk*>(object(OffPage).get())));
        stack()->pushContentRemoveObjectCommand(0, image);
        const SX::sx_rect hidden = pageBox(rich(image));
        QVERIFY(hidden.x + hidden.width < 0);
        QVERIFY(AbstractContentCommand::isHiddenObject(static_cast<SX::Content::IObjectTrunk*>(image.get())));
        AbstractContentCommand::Trunks found;
        // Two objects are left of the page now, the image and the file's own green box. Only the
        // image may be collected, which shows that position alone is not enough.
        AbstractContentCommand::collectHiddenObjects(objects(), found);
        QCOMPARE(found.size(), 1);
        QVERIFY(SX::isSameObject(found.first().get(), image.get()));
        stack()->undo();
        QVERIFY(!isRemoved(image));
        const SX::sx_rect back = pageBox(rich(image));
        QCOMPARE(back.x, before.x);
        QCOMPARE(back.y, before.y);
    }

    // What the user removed leaves the file, on the first save and on a save that follows it;
    // what the file itself keeps left of the crop box stays in it.
    void saveDropsRemovedObjectsOnly()
    {
        QVERIFY2(openDocument().isEmpty(), "document");
        {
            // Makes sure of the starting state: without an object of the file's own left of the
            // page, the later count of 1 would mean nothing.
            const SX::sx_rect offPage = pageBox(rich(object(OffPage)));
            QVERIFY(offPage.x + offPage.width < 0);
        }
        const QString path = m_doc->fileInfo().absoluteFilePath();
        SX::ObjPtr<SX::IRefObject> removed = object(Text);
        stack()->pushContentRemoveObjectCommand(0, removed);
        // Saves over the file the document was opened from, which is then opened separately to
        // look inside.
        QCOMPARE(m_doc->save(), DocWrapper::SaveResult::Saved);
        int left = 0;
        const QList<int> first = fileObjectTypes(path, &left);
        QVERIFY2(!first.contains(SX::rich_type_text), qPrintable(QString::number(first.size())));
        // Finding the image also rules out the failure result of fileObjectTypes, which would pass
        // the check for a missing text.
        QVERIFY(first.contains(SX::rich_type_raster));
        // The one object is the green box; a removed text written along with it would raise the
        // count to 2.
        QCOMPARE(left, 1);
        // Still there for undo in the open document.
        QVERIFY(isRemoved(removed));

        // A second save that changes nothing on the page.
        m_doc->setModified();
        QCOMPARE(m_doc->save(), DocWrapper::SaveResult::Saved);
        const QList<int> second = fileObjectTypes(path, &left);
        QVERIFY(!second.contains(SX::rich_type_text));
        QCOMPARE(left, 1);
        // Equal sizes show that the second save neither lost objects nor wrote any twice.
        QCOMPARE(second.size(), first.size());

        // Brought back, it is written again.
        stack()->undo();
        // The undo reaches back past two saves, so saving must not have taken the text out of the
        // open document.
        QCOMPARE(m_doc->save(), DocWrapper::SaveResult::Saved);
        QVERIFY(fileObjectTypes(path).contains(SX::rich_type_text));
    }

    // The editor announces a removal before it makes it. Undo brings every removed character back
    // in its own style, also where the removal crossed from the red run into the blue one.
    void undoneRemovalKeepsEachStyle_data()
    {
        QTest::addColumn<QString>("steps"); // "f<pos>" Delete at pos, "b<pos>" Backspace with the caret at pos
        QTest::addColumn<QString>("after");
        // The caret at 4 is just behind the B, so the first blue letter goes and the red run stays
        // whole.
        QTest::newRow("backspace after the boundary") << "b4" << "Redlue";
        // B goes first and then d, from the blue run into the red one, so the merged entry has to
        // remember two styles.
        QTest::newRow("two backspaces across it, merged") << "b4 b3" << "Relue";
        // Delete stays at 2: d goes, B moves into its place and goes next. The text ends up the
        // same as in the row above, but the letters were taken in the opposite order.
        QTest::newRow("delete across it") << "f2 f2" << "Relue";
    }
    void undoneRemovalKeepsEachStyle()
    {
        QFETCH(QString, steps);
        QFETCH(QString, after);
        QVERIFY2(openDocument().isEmpty(), "document");
        // One colour name for each character, so a letter that comes back in its neighbour's style
        // is noticed even when the text is right.
        const auto colours = [this] {
            QStringList out;
            for (unsigned i = 0; i < text()->get_Length(); ++i)
                out << SX::toQColor(text()->GetStyle(i)->get_Color()).name();
            return out;
        };
        const QStringList before = colours();
        // Confirms that the text really has two colours, without which the comparison after undo
        // would prove little.
        QCOMPARE(before.first(), QStringLiteral("#ff0000"));
        QCOMPARE(before.last(), QStringLiteral("#0000ff"));
        SX::ObjPtr<SX::IRefObject> target = object(Text);
        const int top = stack()->index();
        for (const QString& step : steps.split(' ')) {
            const unsigned at = step.mid(1).toUInt();
            // Read before the removal. Backspace at 4 takes the letter at index 3, Delete at 2 the
            // one at index 2.
            const QString removed = SX::toQString(text()->get_Text()).mid(int(step.startsWith('b') ? at - 1 : at), 1);
            if (step.startsWith('b')) {
                // Pushed while the letter is still in the text, the reverse of the order in
                // roundTrip. The command can then still find the style of the letter about to go.
                stack()->pushContentTextRemoveBackward(0, target, at, removed);
                text()->RemoveText(at - 1, 1);
            } else {
                stack()->pushContentTextRemoveForward(0, target, at, removed);
                text()->RemoveText(at, 1);
            }
        }
        QCOMPARE(SX::toQString(text()->get_Text()), after);
        // Two steps must have been merged, so the index rises by one in every row.
        QCOMPARE(stack()->index(), top + 1);
        stack()->undo();
        QCOMPARE(SX::toQString(text()->get_Text()), QStringLiteral("RedBlue"));
        QCOMPARE(colours(), before);
        stack()->redo();
        QCOMPARE(SX::toQString(text()->get_Text()), after);
    }

    // A removal that falls off the stack while the content mode is current deletes the object.
    void undoneCreationDeletedWithItsCommand()
    {
        QVERIFY2(openDocument().isEmpty(), "document");
        // The object is deleted only while a content tool is current, so the mode must be set
        // before the command is dropped.
        m_doc->toolModesProvider()->setCurrentToolType(Enums::ToolType::ContentSelectTool);
        QCoreApplication::processEvents();
        // This reference keeps the trunk usable after its object is deleted, so that Exists can
        // still be asked at the end.
        SX::ObjPtr<SX::IRefObject> shape(newShape());
        stack()->pushContentCreateObjectCommand(0, shape);
        stack()->undo();
        // Undo has only hidden the shape: it still exists and carries the removal flag.
        QVERIFY(isRemoved(shape));
        // Any new change drops the undone creation.
        stack()->pushContentRemoveObjectCommand(0, object(Image));
        // The new removal cut off the undone creation, and with that command the hidden shape was
        // really deleted.
        QVERIFY(!static_cast<SX::Content::IObjectTrunk*>(shape.get())->Exists());
    }
};

APPFIXTURE_MAIN(TestContentCommands)
#include "tst_contentcommands.moc"
