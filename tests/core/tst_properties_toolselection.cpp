// The tool selection: its per-object property cache, its detached clipboard copy and the clipboard
// record that goes away with its document.

#include "core/docwrapper.h"
#include "core/properties/objectgeometry.h"
#include "core/toolselection.h"
#include "shared/enums.h"
#include "shared/mimedataparser.h"

#include "appfixture.h"
#include "pdfbuild.h"
#include "testcorehost.h"

#include <sx/sxpdf.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

// The PDF is written once and each test opens its own document from it, so closing or changing one
// document does not reach the next test.
class TestToolSelection : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_fixture;
    TestCoreHost m_host;
    QTemporaryDir m_dir;
    QString m_path;

private:
    // A document the host knows, of one page with a square annotation at (10, 10)-(110, 60).
    DocWrapper* openDocument()
    {
        auto* doc = new DocWrapper(m_path, nullptr);
        if (!doc->isValid())
            return nullptr;
        // The caller owns the document and deletes it. From here the host can find it by its uuid,
        // which clipboardFollowsTheDocument expects to fail again after the delete. copyIsDetached
        // does without the host.
        m_host.addDocument(doc);
        return doc;
    }
    static SX::IRefObject* square(DocWrapper* doc)
    {
        SX::PDF::IAnnots* annots = doc->sxAnnots(0);
        return annots ? annots->Item(0) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.start(), qPrintable(m_fixture.error()));
        PdfBuild::Page p;
        p.mediaBox = "0 0 300 300";
        p.annots = {"/Type /Annot /Subtype /Square /Rect [10 10 110 60] /C [1 0 0]"};
        m_path = m_dir.filePath(QStringLiteral("square.pdf"));
        QVERIFY(PdfBuild::write(m_path, PdfBuild::document({p})));
    }
    void cleanupTestCase() { m_fixture.stop(); }

    // Closing the source document clears its record from the clipboard, but not newer content.
    void clipboardFollowsTheDocument_data()
    {
        QTest::addColumn<bool>("copiedOther");
        QTest::newRow("record still on the clipboard") << false;
        QTest::newRow("something else copied since") << true;
    }
    void clipboardFollowsTheDocument()
    {
        QFETCH(bool, copiedOther);
        DocWrapper* doc = openDocument();
        QVERIFY(doc);
        ToolSelection selection(doc->uuid(), 0);
        selection.items.append(cloneSelObject(SelObject(SX::ObjPtr<SX::IRefObject>(square(doc)), doc)));
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The clipboard takes ownership of the record. Decoding it straight away proves that it
        // was there, as otherwise the check after closing would pass on an empty clipboard.
        clipboard->setMimeData(MimeDataParser::encodeToolSelection(selection));
        QCOMPARE(MimeDataParser::decodeToolSelection(clipboard->mimeData()).docUuid(), doc->uuid());
        if (copiedOther)
            clipboard->setText(QStringLiteral("newer"));
        // The uuid is copied first because the document is gone when the host is asked for it.
        const QString uuid = doc->uuid();
        delete doc;
        QVERIFY(!m_host.docWrapperByUuid(uuid));
        QCOMPARE(MimeDataParser::hasFormat(clipboard->mimeData(), MimeDataParser::ToolSelection), false);
        QCOMPARE(clipboard->text(), copiedOther ? QStringLiteral("newer") : QString());
    }

    void pasteCountAndForeignData()
    {
        // This record never reaches the clipboard, so the test owns it. Its uuid "x" belongs to no
        // document; counting pastes and decoding the page index 3 need none.
        std::unique_ptr<ToolSelectionMimeData> record(MimeDataParser::encodeToolSelection(ToolSelection(QStringLiteral("x"), 3)));
        QCOMPARE(record->formats(), QStringList{MimeDataParser::mimeType(MimeDataParser::ToolSelection)});
        QCOMPARE(MimeDataParser::toolSelectionPasteCount(record.get()), 0);
        MimeDataParser::increaseToolSelectionPasteCount(record.get());
        MimeDataParser::increaseToolSelectionPasteCount(record.get());
        QCOMPARE(MimeDataParser::toolSelectionPasteCount(record.get()), 2);
        QCOMPARE(MimeDataParser::decodeToolSelection(record.get()).pageIndex(), 3);
        // The selection is kept in the object and not as bytes, so data() is empty even though the
        // format is listed. This is also why plain data with the same format name decodes to page
        // index -1 and its paste count stays 0.
        QVERIFY(record->data(MimeDataParser::mimeType(MimeDataParser::ToolSelection)).isEmpty());

        // Data that only names the format is not a record.
        QMimeData plain;
        plain.setData(MimeDataParser::mimeType(MimeDataParser::ToolSelection), "3");
        QCOMPARE(MimeDataParser::decodeToolSelection(&plain).pageIndex(), -1);
        MimeDataParser::increaseToolSelectionPasteCount(&plain);
        QCOMPARE(MimeDataParser::toolSelectionPasteCount(&plain), 0);
    }

    // The clipboard copy keeps what was read; the selection itself follows the object.
    void copyIsDetached()
    {
        std::unique_ptr<DocWrapper> doc(new DocWrapper(m_path, nullptr));
        QVERIFY(doc->isValid());
        SelObject selected(SX::ObjPtr<SX::IRefObject>(square(doc.get())), doc.get());
        // The geometry is in the cache as soon as the selection is made, which is what allows the
        // stale value to be seen below.
        QVERIFY(selected.properties().contains(Enums::Geometry));
        const SelObject copy = cloneSelObject(selected);
        QVERIFY(!copy.document());
        QCOMPARE(copy.object(), selected.object());

        ObjectGeometry moved;
        moved.hasPos = moved.hasSize = true;
        // The matrix maps the unit square to the new place: 40 wide and 30 high with its corner at
        // (50, 60), so bbox becomes (50, 60, 40, 30). The old place comes from the annotation's
        // Rect, 10 to 110 by 10 to 60, so 100 by 50.
        moved.matrix = {40, 0, 0, 30, 50, 60};
        QVERIFY(moved.applyTo(selected.object()));
        // Not read again yet: the cache still holds the old place.
        QCOMPARE(static_cast<ObjectGeometry&>(*selected.property(Enums::Geometry)).bbox(), QRectF(10, 10, 100, 50));
        // Invalidating a type never read still refreshes the geometry.
        selected.invalidateProperty(Enums::Stroke);
        QCOMPARE(static_cast<ObjectGeometry&>(*selected.property(Enums::Geometry)).bbox(), QRectF(50, 60, 40, 30));
        QCOMPARE(static_cast<const ObjectGeometry&>(*copy.properties().value(Enums::Geometry)).bbox(), QRectF(10, 10, 100, 50));
    }
};

APPFIXTURE_MAIN(TestToolSelection)
#include "tst_properties_toolselection.moc"
