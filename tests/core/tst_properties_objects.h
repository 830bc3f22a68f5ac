#pragma once
// The page objects the property tests read and write: one page with annotations of each kind the
// properties care about and a few content objects, shape groups made on demand, and a save that
// reopens the file so that values can be checked as they were written.

#include "sx/sxconvert.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

#include <QString>
#include <QTemporaryDir>

namespace PropertyObjectsTest {

// Annotations of the page, in /Annots order.
enum Annot {
    Square,    // red, green interior, width 2, opacity 0.5
    Circle,    // blue, no interior
    Arrow,     // blue line with a closed arrow at its end
    Line,      // black line, width 1
    Ink,       // black, width 3
    FreeText,  // author "Ann"
    Highlight, // yellow, author "Bob", description "marked"
    Note,      // yellow, author "Carl", description "hello"
    Underline, // red
    Link,      // no markup
};

// Top-level content objects of the page, in painting order.
enum Content {
    Path,     // red stroke 2 wide, blue fill
    FillOnly, // green fill, no stroke
    Text,     // "Text" in black
    Image,    // a 2 x 1 grey image
    Stroked,  // black line 4 wide, no fill
};

inline QByteArray documentBytes()
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 400 500";
    p.content = "q 1 0 0 RG 2 w 0 0 1 rg 10 10 50 50 re B Q\n"
                "q 0 1 0 rg 100 10 30 30 re f Q\n"
                "BT /F1 12 Tf 10 200 Td (Text) Tj ET\n"
                "q 20 0 0 10 200 10 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\xff EI Q\n"
                "q 0 0 0 RG 4 w 300 10 m 350 60 l S Q\n";
    p.annots = {
        "/Type /Annot /Subtype /Square /Rect [10 300 110 350] /C [1 0 0] /IC [0 1 0] /BS << /W 2 >> /CA 0.5 /T (Sam)",
        "/Type /Annot /Subtype /Circle /Rect [120 300 170 350] /C [0 0 1] /T (Cid)",
        "/Type /Annot /Subtype /Line /Rect [10 360 110 400] /L [10 360 110 400] /C [0 0 1] /LE [/None /ClosedArrow] /T (Al)",
        "/Type /Annot /Subtype /Line /Rect [120 360 220 400] /L [120 360 220 400] /C [0 0 0] /BS << /W 1 >>",
        "/Type /Annot /Subtype /Ink /Rect [10 410 90 450] /InkList [[10 410 50 450 90 410]] /C [0 0 0] /BS << /W 3 >>",
        "/Type /Annot /Subtype /FreeText /Rect [200 300 300 330] /DA (/Helv 12 Tf 0 g) /Contents (typed) /T (Ann)",
        "/Type /Annot /Subtype /Highlight /Rect [10 460 110 480] /QuadPoints [10 480 110 480 10 460 110 460] /C [1 1 0] "
        "/T (Bob) /Contents (marked)",
        "/Type /Annot /Subtype /Text /Rect [300 400 320 420] /C [1 1 0] /T (Carl) /Contents (hello)",
        "/Type /Annot /Subtype /Underline /Rect [200 460 300 480] /QuadPoints [200 480 300 480 200 460 300 460] /C [1 0 0]",
        "/Type /Annot /Subtype /Link /Rect [300 300 350 320] /Border [0 0 0]",
    };
    return PdfBuild::document({p});
}

// The running engine with the page's file written once, and fresh names for the saved copies.
struct ObjectsFile {
    AppFixture::Fixture app;
    QTemporaryDir dir;
    QString path;
    int saved = 0;

    bool start()
    {
        if (!app.start())
            return false;
        path = dir.filePath(QStringLiteral("objects.pdf"));
        return PdfBuild::write(path, documentBytes());
    }
    QString savedPath() { return dir.filePath(QStringLiteral("saved%1.pdf").arg(++saved)); }
};

// What a table row works on: an annotation, a top-level content object or a new shape group.
enum class Kind { Annot, Content, Shape };

// One open copy of the page.
class Page {
public:
    explicit Page(const QString& path) : doc(AppFixture::Fixture::openFile(path))
    {
        if (doc)
            page = doc->get_Pages()->Item(0);
    }
    bool isValid() const { return page; }

    SX::PDF::IAnnot* annot(int index) const { return page->get_Annots()->Item(unsigned(index)); }
    SX::Content::IRichContent* content() const { return page->GetRichContent(0); }
    // The trunk of a top-level content object, as the selection holds it.
    SX::ObjPtr<SX::IRefObject> object(int index) const
    {
        return SX::ObjPtr<SX::IRefObject>(content()->get_Objects()->Item(unsigned(index))->GetTrunk());
    }
    // A new shape group (rectangle, ellipse or arrow) with a stroked and filled outline.
    SX::ObjPtr<SX::IRefObject> shape(int shapeType) const
    {
        SX::Content::IContentFactory* f = content()->get_ObjectFactory();
        SX::ObjPtr<SX::Content::IRichGroup> group(f->CreateShape(shapeType));
        SX::Content::IShape* s = group->get_Shape();
        s->SetOffset({100, 100});
        if (shapeType == SX::shape_type_arrow)
            s->SetArrowHead(10, 10, 1);
        s->SetScale(80, 40);
        s->Update();
        SX::ObjPtr<SX::Content::IBrush> red(f->CreateSolidBrush(SX::fromQColor(Qt::red)));
        SX::ObjPtr<SX::Content::IBrush> blue(f->CreateSolidBrush(SX::fromQColor(Qt::blue)));
        SX::ObjPtr<SX::Content::IPen> pen(f->CreatePen(2));
        SX::Content::IRichObjectCollection* items = s->get_Items();
        for (unsigned i = 0; i < items->get_Count(); ++i) {
            auto* item = static_cast<SX::Content::IRichVector*>(items->Item(i));
            item->put_StrokeBrush(red);
            item->put_Pen(pen);
            item->put_FillBrush(blue);
        }
        return SX::ObjPtr<SX::IRefObject>(group->GetTrunk());
    }
    // A row's object; annotations are held like content objects, with a reference of their own.
    SX::ObjPtr<SX::IRefObject> target(Kind kind, int index) const
    {
        switch (kind) {
        case Kind::Annot: return SX::ObjPtr<SX::IRefObject>(annot(index));
        case Kind::Content: return object(index);
        case Kind::Shape: return shape(index);
        }
        return {};
    }
    // The same object in another copy of the page; a new shape stands last in the content.
    SX::ObjPtr<SX::IRefObject> sameIn(Kind kind, int index) const
    {
        if (kind == Kind::Shape)
            return object(int(content()->get_Objects()->get_Count()) - 1);
        return target(kind, index);
    }
    // The vector paths of an object: the object itself, or a shape's items.
    static SX::Content::IRichVector* path(SX::IRefObject* object, int index = 0)
    {
        return static_cast<SX::Content::IRichVector*>(SX::getVectorObjects(object).value(index));
    }
    bool saveAs(const QString& path) const
    {
        return SX::guarded(QStringLiteral("save"), [&] { doc->SaveAsFile(path.toStdWString().c_str()); });
    }

    SX::ObjPtr<SX::PDF::IDocument> doc;
    SX::ObjPtr<SX::PDF::IPage> page;
};

} // namespace PropertyObjectsTest
