// Fonts of changed pages through a save: text typed in installed faces, and free texts set to an
// installed family, reach the file as embedded subsets that other programs read back; a failed
// font listing fails the save.

#include "core/docwrapper.h"
#include "core/docwrapper_p.h"
#include "core/models/pagesmodel.h"
#include "core/properties/charformatproperty.h"
#include "core/uiprompts.h"

#include "../support/dialogscript.h"
#include "../support/pdfbuild.h"
#include "../support/pdftools.h"
#include "../support/testprompts.h"
#include "../support/wynuitest.h"
#include "appfixture.h"
#include <wyndesktopapp/widgets/wynmessagebox.h>

#include "sx/sxconvert.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"
#include <sx/sxcontent.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using PdfBuild::ref;

namespace {

// Two pages 400 x 200: the first shows a word in Helvetica, the second one in Courier, neither
// font embedded.
QByteArray twoPages()
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    QByteArray kids;
    for (const char* font : {"Helvetica", "Courier"}) {
        const int f = b.add(QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /") + font +
                            " /Encoding /WinAnsiEncoding >>");
        const int content = b.addStream(QByteArray(), "BT /F1 24 Tf 20 40 Td (Word) Tj ET");
        const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 400 200] /Contents " +
                               ref(content) + " /Resources << /Font << /F1 " + ref(f) + " >> >> >>");
        kids += ref(page) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The upper half of page 0 (where the typed text goes), drawn at 2x.
QImage upperHalf(SX::PDF::IDocument* doc)
{
    SX::ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::sx_matrix m;
    page->GetPageMatrix(2.0, 0, SX::sx_point{0, 0}, 72, &m);
    SX::sx_color white = {};
    white.tag = SX::color_ti_rgb;
    white.data[0] = white.data[1] = white.data[2] = 255;
    SX::ObjPtr<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white, m, 0, 0));
    if (!bmp)
        return QImage();
    QImage image(int(bmp->get_Width()), int(bmp->get_Height()) / 2, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        memcpy(image.scanLine(y), bmp->get_Bits() + size_t(y) * bmp->get_Stride(), size_t(image.width()) * 4);
    return image;
}

int inkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// Pixels whose grey level differs by more than a little.
int differentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
    return n;
}

// One page 400 x 200 with a free text over its upper half, in the standard font.
QByteArray freeTextPage()
{
    PdfBuild::Page page;
    page.mediaBox = "0 0 400 200";
    page.annots = {"/Type /Annot /Subtype /FreeText /Rect [10 110 390 190] /DA (/Helv 12 Tf 0 g) /Contents (Rag Quiz)"};
    return PdfBuild::document({page});
}

bool isInk(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
}

QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Share of the ink of either image with no ink of the other within one pixel, once their ink
// boxes are put on the same top-left corner: small for the same face, large for another one
// (two rasterisers never agree on every edge pixel).
double inkMismatch(const QImage& a, const QImage& b)
{
    const QPoint shift = inkBox(b).topLeft() - inkBox(a).topLeft();
    auto near = [](const QImage& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (isInk(image, x + dx, y + dy))
                    return true;
        return false;
    };
    int ink = 0, lone = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (isInk(a, x, y)) {
                ++ink;
                lone += !near(b, x + shift.x(), y + shift.y());
            }
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (isInk(b, x, y)) {
                ++ink;
                lone += !near(a, x - shift.x(), y - shift.y());
            }
    return ink ? double(lone) / ink : 1.0;
}

// The words drawn by Qt in a face, where the free text's first line sits on the page drawn at 2x
// (as upperHalf draws it): 2 points inside the box, the baseline 0.9 of the size below the top.
QImage qtDrawn(const QSize& size, const QString& family, bool bold, bool italic, const QString& text, int pixelSize)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QFont font(family);
    font.setBold(bold);
    font.setItalic(italic);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(24, 96), text);
    return image;
}

} // namespace

class TestSaveFonts : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    std::unique_ptr<TestPrompts> m_prompts;

    QString twoPageFile(const QString& folderName)
    {
        const QString path = QDir(m_app.newFolder(folderName)).filePath(QStringLiteral("doc.pdf"));
        return PdfBuild::write(path, twoPages()) ? path : QString();
    }

    // Types text at the top of page 0 in that catalogue entry, through the text style the way
    // the text tools set a font.
    static bool typeText(DocWrapper* doc, const SX::FontsHelper::FontInfo& info, const QString& text)
    {
        SX::SafePtr<SX::Content::IRichContent> content(doc->sxRichContent(0, "test"));
        if (!content)
            return false;
        SX::ObjPtr<SX::Content::IRichText> object(content->get_ObjectFactory()->CreateText());
        object->set_Matrix({1, 0, 0, 1, 20, 50});
        SX::Content::ITextStyle* style = object->get_DefaultStyle();
        SX::sdkFontsHelper()->applyFontInfo(info, style);
        if (SX::sdkFontsHelper()->fontInfoFromTextStyle(style).localFamily != info.localFamily)
            return false;
        for (const QChar ch : text)
            object->InsertText(object->get_Length(), QString(ch).toStdWString().c_str(), 0);
        const bool typed = SX::toQString(object->get_Text()) == text;
        content.release();
        doc->pagesModel()->setPageFlag(0, PagesModel::HasModifiedContent, true);
        doc->setModified();
        return typed;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_prompts = std::make_unique<TestPrompts>();
        TestPrompts* prompts = m_prompts.get();
        WynUi::setInstanceProvider([prompts]() -> WynUi* { return prompts; });
        QVERIFY(SX::sdkFontsHelper());
    }
    void cleanupTestCase()
    {
        WynUi::setInstanceProvider(nullptr);
        m_prompts.reset();
        m_app.stop();
    }

    void typedTextIsEmbedded_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("psName");
        QTest::addColumn<QString>("typed");
        QTest::newRow("DejaVu Sans") << "DejaVu Sans" << "DejaVuSans" << "Quick brown fox 1234";
        QTest::newRow("Liberation Serif") << "Liberation Serif" << "LiberationSerif" << "Jumps over 5678 dogs";
        QTest::newRow("Noto Sans CJK") << "Noto Sans CJK JP" << "NotoSansCJKjp-Regular"
                                       << QStringLiteral("\u65e5\u672c\u8a9e\u306e\u6587\u7ae0");
    }
    void typedTextIsEmbedded()
    {
        QFETCH(QString, family);
        QFETCH(QString, psName);
        QFETCH(QString, typed);
        for (const char* tool : {"pdffonts", "pdftotext"})
            if (!haveTool(QLatin1String(tool)))
                QSKIP("poppler-utils missing");
        const SX::FontsHelper::FontInfo info =
            SX::sdkFontsHelper()->existingFontInfoFromDisplayName(family, false, false);
        if (info.localFamily.isEmpty())
            QSKIP("font not installed");
        const QString path = twoPageFile(QStringLiteral("typed-%1").arg(psName));
        QVERIFY(!path.isEmpty());
        const qint64 before = QFileInfo(path).size();
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        QVERIFY(typeText(doc.get(), info, typed));
        const QImage drawnOpen = upperHalf(doc->sxPdfDocument());
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        qInfo("%s: the file grew by %lld bytes for %d typed characters", qPrintable(family),
              QFileInfo(path).size() - before, typed.size());

        // Another program reads the file: the typed face is an embedded subset, and the page's
        // own font, not embedded before, now is; the unchanged page's font stays as it was.
        const QMap<QString, QString> first = PdfTools::pageFonts(path, 1);
        const QString typedLine = PdfTools::subsetLine(first, psName);
        QVERIFY2(!typedLine.isEmpty(), qPrintable(QStringList(first.values()).join('\n')));
        bool subset = false;
        QVERIFY2(PdfTools::embeddedSubset(typedLine, &subset) && subset, qPrintable(typedLine));
        QString helvetica;
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            if (it.key().endsWith(QLatin1String("Helvetica")) || it.key().contains(QLatin1String("Sans-Regular"))
                || it.key().contains(QLatin1String("NimbusSans")))
                helvetica = it.value();
        QVERIFY2(PdfTools::embeddedSubset(helvetica, &subset), qPrintable(QStringList(first.values()).join('\n')));
        const QMap<QString, QString> second = PdfTools::pageFonts(path, 2);
        QVERIFY2(second.contains(QStringLiteral("Courier")) && !PdfTools::embeddedSubset(second.value(QStringLiteral("Courier")), &subset),
                 qPrintable(QStringList(second.values()).join('\n')));

        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                               QStringLiteral("-l"), QStringLiteral("1"), path,
                                                               QStringLiteral("-")});
        QVERIFY2(text.contains(typed), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("Word")), qPrintable(text));

        // A fresh engine document draws the same glyphs from the subset as the open one from the whole face.
        SX::ObjPtr<SX::PDF::IDocument> reopened(AppFixture::Fixture::openFile(path));
        QVERIFY(reopened);
        const QImage drawnFile = upperHalf(reopened);
        QVERIFY(inkPixels(drawnOpen) > 100);
        QVERIFY2(differentPixels(drawnOpen, drawnFile) <= inkPixels(drawnOpen) / 50,
                 qPrintable(QStringLiteral("%1 of %2").arg(differentPixels(drawnOpen, drawnFile)).arg(inkPixels(drawnOpen))));
    }

    // A free text set to an installed family through its character format is drawn in that face
    // (not in a standard face picked from the name), reaches the file as an embedded subset of
    // it, and draws the same from the file.
    void freeTextInChosenFamily_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("psName");
        // A face the text must not look like: the one the name alone gave, or the upright face.
        QTest::addColumn<QString>("otherFamily");
        QTest::addColumn<bool>("otherBold");
        QTest::addColumn<bool>("otherItalic");
        QTest::newRow("DejaVu Serif bold") << "DejaVu Serif" << true << false << "DejaVuSerif-Bold"
                                           << "Liberation Serif" << true << false;
        QTest::newRow("Liberation Sans italic") << "Liberation Sans" << false << true << "LiberationSans-Italic"
                                                << "Liberation Sans" << false << false;
    }
    void freeTextInChosenFamily()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, psName);
        QFETCH(QString, otherFamily);
        QFETCH(bool, otherBold);
        QFETCH(bool, otherItalic);
        if (!haveTool(QStringLiteral("pdffonts")))
            QSKIP("poppler-utils missing");
        const SX::FontsHelper::FontInfo info =
            SX::sdkFontsHelper()->existingFontInfoFromDisplayName(family, bold, italic);
        if (info.localFamily.isEmpty() || QFontInfo(QFont(family)).family() != family)
            QSKIP("font not installed");
        const QString path = QDir(m_app.newFolder(QStringLiteral("freetext-%1").arg(psName))).filePath("doc.pdf");
        QVERIFY(PdfBuild::write(path, freeTextPage()));
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        SX::ObjPtr<SX::PDF::IPage> page(doc->sxPdfDocument()->get_Pages()->Item(0));
        SX::ObjPtr<SX::PDF::IAnnot> annot(page->get_Annots()->Item(0));
        ObjectCharFormat format(annot, doc.get());
        QVERIFY(format.isSet());
        format.format.family = family;
        format.format.hasBold = format.format.hasItalic = format.format.hasPointSize = true;
        format.format.bold = bold;
        format.format.italic = italic;
        format.format.pointSize = 40;
        QVERIFY(format.applyTo(annot));
        const CharFormatStruct_v2 back(annot);
        QCOMPARE(back.family, family);
        QCOMPARE(back.bold, bold);
        QCOMPARE(back.italic, italic);
        doc->pagesModel()->setPageFlag(0, PagesModel::HasModifiedAnnot, true);
        doc->setModified();

        // The words at 40 pt drawn at 2x: 80 pixels.
        const QString words = QStringLiteral("Rag Quiz");
        const QImage drawn = upperHalf(doc->sxPdfDocument());
        QVERIFY(inkPixels(drawn) > 1000);
        const double same = inkMismatch(drawn, qtDrawn(drawn.size(), family, bold, italic, words, 80));
        const double other = inkMismatch(drawn, qtDrawn(drawn.size(), otherFamily, otherBold, otherItalic, words, 80));
        QVERIFY2(same < 0.1 && other > 2 * same, qPrintable(QStringLiteral("%1 / %2").arg(same).arg(other)));

        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        const QMap<QString, QString> fonts = PdfTools::pageFonts(path, 1);
        const QString line = PdfTools::subsetLine(fonts, psName);
        bool subset = false;
        QVERIFY2(PdfTools::embeddedSubset(line, &subset) && subset, qPrintable(QStringList(fonts.values()).join('\n')));

        SX::ObjPtr<SX::PDF::IDocument> reopened(AppFixture::Fixture::openFile(path));
        QVERIFY(reopened);
        const QImage fromFile = upperHalf(reopened);
        QVERIFY2(differentPixels(drawn, fromFile) <= inkPixels(drawn) / 50,
                 qPrintable(QStringLiteral("%1 of %2").arg(differentPixels(drawn, fromFile)).arg(inkPixels(drawn))));
    }

    // A free text in the standard face with CJK text saved by the program: every font of the page
    // goes into the file as an embedded subset, the page's own font as well.
    void freeTextFontsAreEmbeddedSubsets()
    {
        if (!haveTool(QStringLiteral("pdffonts")) || !haveTool(QStringLiteral("pdftotext")))
            QSKIP("poppler-utils missing");
        if (!QFileInfo::exists(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")))
            QSKIP("Noto Sans CJK is not installed");
        PdfBuild::Page page;
        page.mediaBox = "0 0 400 200";
        page.content = "BT /F1 12 Tf 20 20 Td (Word) Tj ET";
        page.annots = {"/Type /Annot /Subtype /FreeText /Rect [10 110 390 190] /DA (/Helv 12 Tf 0 g) /Contents (Rag)"};
        const QString path = QDir(m_app.newFolder(QStringLiteral("freetext-cjk"))).filePath(QStringLiteral("doc.pdf"));
        QVERIFY(PdfBuild::write(path, PdfBuild::document({page})));
        const qint64 before = QFileInfo(path).size();
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        SX::ObjPtr<SX::PDF::IPage> sxPage(doc->sxPdfDocument()->get_Pages()->Item(0));
        SX::ObjPtr<SX::PDF::IAnnot> annot(sxPage->get_Annots()->Item(0));
        const QString typed = QStringLiteral("Hello \u4f60\u597d");
        annot->set_Description(typed.toStdWString().c_str());
        doc->pagesModel()->setPageFlag(0, PagesModel::HasModifiedAnnot, true);
        doc->setModified();
        QCOMPARE(doc->save(), DocWrapper::SaveResult::Saved);
        qInfo("the file grew by %lld bytes", QFileInfo(path).size() - before);
        const QMap<QString, QString> fonts = PdfTools::pageFonts(path, 1);
        QVERIFY(fonts.size() >= 3);
        for (const QString& line : fonts) {
            bool subset = false;
            QVERIFY2(PdfTools::embeddedSubset(line, &subset) && subset, qPrintable(QStringList(fonts.values()).join('\n')));
        }
        QVERIFY2(!PdfTools::subsetLine(fonts, QStringLiteral("NotoSansCJKsc-Regular")).isEmpty(),
                 qPrintable(QStringList(fonts.values()).join('\n')));
        const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY2(text.contains(typed) && text.contains(QLatin1String("Word")), qPrintable(text));
    }

    // Fonts that cannot be listed fail the save: nothing is written, the file stays as it was.
    void failedListingFailsTheSave()
    {
        const QString path = twoPageFile(QStringLiteral("listing"));
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        auto doc = std::make_unique<DocWrapper>(path, nullptr);
        QVERIFY(doc->isValid());
        doc->pagesModel()->setPageFlag(1, PagesModel::HasModifiedAnnot, true);
        doc->setModified();
        DialogScript<WynMessageBox> errorBox({});
        qputenv("PDFCORE_TEST_FONT_LIST_FAIL", "1");
        const DocWrapper::SaveResult result = doc->save();
        qunsetenv("PDFCORE_TEST_FONT_LIST_FAIL");
        QCOMPARE(result, DocWrapper::SaveResult::Failed);
        QCOMPARE(DocWrapper::Private::get(doc.get())->lastSaveError, QStringLiteral("EmbedFontsFailed(SxErrorOutOfMemory)"));
        QCOMPARE(errorBox.dialogs, 1);
        QVERIFY(doc->isModified());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
        // Unchanged pages are not listed: the same save without a changed page goes through.
        doc->pagesModel()->setPageFlag(1, PagesModel::HasModifiedAnnot, false);
        qputenv("PDFCORE_TEST_FONT_LIST_FAIL", "1");
        const DocWrapper::SaveResult unchanged = doc->save();
        qunsetenv("PDFCORE_TEST_FONT_LIST_FAIL");
        QCOMPARE(unchanged, DocWrapper::SaveResult::Saved);
    }
};

APPFIXTURE_MAIN(TestSaveFonts)
#include "tst_savefonts.moc"
