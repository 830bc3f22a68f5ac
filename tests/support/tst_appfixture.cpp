/*
 * Checks that the shared application fixture isolates a test's environment and that each sample
 * document it hands out has the content its helper functions promise. One fixture is started
 * before the first test and stopped after the last, and all tests work on its samples. Most tests
 * open a sample as an engine document, read back pages, words, annotations, outline, fields or
 * rights, and compare them with the lists the fixture publishes. Text is checked through the
 * engine's search, drawing through a trial render, and expected failures by turning the thrown
 * engine exception into its code. The data-driven tests fetch their sample and expected values
 * from rows filled by the matching _data slot.
 */
#include "appfixture.h"
#include "thrown.h"

#include "shared/settingsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>

#include <QStandardPaths>
#include <QtTest>

using AppFixture::Sample;
using SX::ObjPtr;
using SxTest::thrownCode;

// Lets the sample enumeration travel through QVariant, which the addColumn and QFETCH calls for
// the sample column rely on.
Q_DECLARE_METATYPE(AppFixture::Sample)

namespace {

// Pages on which the engine's text search finds the word, whole and in its case.
QList<unsigned> pagesWith(SX::PDF::IDocument* doc, const QString& word)
{
    ObjPtr<SX::ISearchProvider> search(doc->CreateSearchProvider());
    search->Reset(word.toStdWString().c_str(), 0, SX::search_match_case | SX::search_whole_words);
    QList<unsigned> pages;
    // Adds an entry per hit, not per page: two hits on page 0 would give {0, 0}. A comparison with
    // {0} therefore also demands that the word is found just once in the document.
    while (search->FindNext(nullptr))
        pages << search->get_PageIndex();
    return pages;
}

// The page draws without an engine error.
bool renders(SX::PDF::IDocument* doc, unsigned index)
{
    // thrownCode gives -1 when nothing was thrown, so comparing with -1 turns "no engine
    // exception" into true. The bitmap itself is dropped; what was drawn is not looked at.
    return thrownCode([&] {
               ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(index));
               SX::sx_matrix m;
               page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 36, &m);
               SX::sx_color white = {};
               white.tag = SX::color_ti_rgb;
               ObjPtr<SX::Graphics::IBitmapData> bitmap(page->CopyToBitmap(white, m, 0, 0));
           }) == -1;
}

} // namespace

// The application fixture's folders, providers and every sample, as the engine reads them.
class TestAppFixture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_app.stop(); }
    void folders();
    void pageCounts_data();
    void pageCounts();
    void wordsFound_data();
    void wordsFound();
    void annotations();
    void outline();
    void fields();
    void passwords_data();
    void passwords();
    void restrictedRights();
    void truncated();
    void badPages_data();
    void badPages();
    void removedSampleIsWrittenAgain();

private:
    // Shared by all the slots, which Qt Test runs in the order of their declaration. A test that
    // alters a sample file must leave it usable for those that follow.
    AppFixture::Fixture m_app;
};

void TestAppFixture::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions, so they need not check again
    // that the fixture started.
    QVERIFY2(m_app.start(), qPrintable(m_app.error()));
}

void TestAppFixture::folders()
{
    const QString root = m_app.root();
    QVERIFY(!root.isEmpty());
    // The slash after the root keeps a sibling folder from passing: with root /tmp/a, the path
    // /tmp/ab/config starts with /tmp/a but not with /tmp/a/.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR"})
        QVERIFY2(qEnvironmentVariable(variable).startsWith(root + QLatin1Char('/')), variable);
    // The variables alone do not prove much; this asks Qt for the folders it derives from them, as
    // code under test would.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).startsWith(root));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(root));
    QVERIFY(QDir::homePath().startsWith(root));
    QVERIFY(m_app.settings());
    // Code that reaches the settings through the global instance must get the same object as a
    // test that asks the fixture.
    QCOMPARE(SettingsProvider::instance(), m_app.settings());
    QVERIFY(m_app.settings()->fileName().startsWith(root));
    QVERIFY(m_app.defaults());
    QVERIFY(m_app.cursors());
    const QString folder = m_app.newFolder(QStringLiteral("own"));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(folder.startsWith(root));
}

void TestAppFixture::pageCounts_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<int>("pages");
    QTest::newRow("plain") << Sample::Plain << 1;
    QTest::newRow("words") << Sample::Words << AppFixture::words().size();
    QTest::newRow("annotations") << Sample::Annotations << 1;
    QTest::newRow("outline") << Sample::Outline << 3;
    QTest::newRow("forms") << Sample::Forms << 1;
    // The damaged file has to come back with as many pages as the intact one with the same words,
    // not just open.
    QTest::newRow("broken xref, repaired") << Sample::BrokenXref << AppFixture::words().size();
}

void TestAppFixture::pageCounts()
{
    QFETCH(Sample, sample);
    QFETCH(int, pages);
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(sample));
    QVERIFY(doc);
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(int(doc->get_Pages()->get_Count()), pages);
    for (unsigned i = 0; i < doc->get_Pages()->get_Count(); ++i)
        QVERIFY(renders(doc.get(), i));
}

void TestAppFixture::wordsFound_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<QString>("word");
    QTest::addColumn<unsigned>("page");
    QTest::newRow("plain") << Sample::Plain << AppFixture::plainWord() << 0u;
    const QStringList words = AppFixture::words();
    // The row name counts pages from 1 and the expected index from 0: the first word is in row
    // "words, page 1" with index 0.
    for (int i = 0; i < words.size(); ++i)
        QTest::addRow("words, page %d", i + 1) << Sample::Words << words.at(i) << unsigned(i);
    QTest::newRow("broken xref, first") << Sample::BrokenXref << words.first() << 0u;
    QTest::newRow("broken xref, last") << Sample::BrokenXref << words.last() << unsigned(words.size() - 1);
    QTest::newRow("outline, third") << Sample::Outline << words.at(2) << 2u;
}

void TestAppFixture::wordsFound()
{
    QFETCH(Sample, sample);
    QFETCH(QString, word);
    QFETCH(unsigned, page);
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(sample));
    QVERIFY(doc);
    // Compares the whole list, so the word must be on the expected page and on no other.
    QCOMPARE(pagesWith(doc.get(), word), QList<unsigned>{page});
}

void TestAppFixture::annotations()
{
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(Sample::Annotations));
    QVERIFY(doc);
    ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::PDF::IAnnots* annots = page->get_Annots();
    QVector<int> kinds;
    for (unsigned i = 0; i < annots->get_Count(); ++i) {
        ObjPtr<SX::PDF::IAnnot> annot(annots->Item(i));
        kinds << annot->get_Type();
    }
    QCOMPARE(kinds, AppFixture::annotationKinds());
}

void TestAppFixture::outline()
{
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(Sample::Outline));
    QVERIFY(doc);
    QVector<AppFixture::OutlineEntry> found;
    // A std::function, because the lambda has to call itself for the children. An item is added
    // before its children and those before its next sibling, so the flat list with depths
    // describes the tree: depths 0, 1, 0 mean a top item with one child, then a second top item.
    std::function<void(SX::PDF::IOutlineItem*, int)> walk = [&](SX::PDF::IOutlineItem* parent, int depth) {
        for (ObjPtr<SX::PDF::IOutlineItem> item(parent->get_FirstChild()); item;
             item = parent->GetNextChild(item.get())) {
            ObjPtr<SX::PDF::IDest> dest(item->get_Dest());
            // An entry without a destination is recorded as page -1, which cannot be mistaken for
            // the first page, 0.
            found.append({depth, SX::toQString(item->get_Title()),
                          dest ? int(dest->get_PageIndex()) : -1});
            walk(item.get(), depth + 1);
        }
    };
    ObjPtr<SX::PDF::IOutlineItem> root(doc->get_OutlineRoot());
    QVERIFY(root);
    walk(root.get(), 0);
    const QVector<AppFixture::OutlineEntry> expected = AppFixture::outline();
    // Has to come before the loop: a failed QCOMPARE leaves the function, so the indexes below
    // stay inside both lists.
    QCOMPARE(found.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(found.at(i).depth, expected.at(i).depth);
        QCOMPARE(found.at(i).title, expected.at(i).title);
        QCOMPARE(found.at(i).page, expected.at(i).page);
    }
}

void TestAppFixture::fields()
{
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(Sample::Forms));
    QVERIFY(doc);
    SX::PDF::IForm* form = doc->get_Form();
    QVERIFY(form);
    QStringList names;
    for (unsigned i = 0; i < form->get_FieldCount(); ++i) {
        ObjPtr<SX::PDF::IFormField> field(form->GetField(i));
        names << SX::toQString(field->get_Name());
    }
    // The order counts as well as the names, since the two lists are compared element by element.
    QCOMPARE(names, AppFixture::fieldNames());
}

void TestAppFixture::passwords_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    // Matched with the fixture's encrypted samples by position alone, so both lists must keep the
    // same order. A sample added there needs its row here at the same place.
    const struct {
        const char* name;
        int algorithm;
        int keyLength;
    } schemes[] = {{"rc4-40", SX::encryption_algorithm_rc4, 40},
                   {"rc4-128", SX::encryption_algorithm_rc4, 128},
                   {"aes-128", SX::encryption_algorithm_aes, 128},
                   {"aes-256", SX::encryption_algorithm_aes, 256}};
    const QVector<Sample> samples = AppFixture::encryptedSamples();
    // Stops before the loop could index past the end of schemes when the two lists differ in
    // length.
    QCOMPARE(samples.size(), int(sizeof schemes / sizeof schemes[0]));
    for (int i = 0; i < samples.size(); ++i)
        QTest::newRow(schemes[i].name) << samples.at(i) << schemes[i].algorithm << schemes[i].keyLength;
}

void TestAppFixture::passwords()
{
    QFETCH(Sample, sample);
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    if (m_app.path(sample).isEmpty())
        QFAIL("the protected sample could not be made (is qpdf installed?)");
    {
        // Without a password the file opens locked: its pages refuse to be read.
        ObjPtr<SX::PDF::IDocument> locked(m_app.open(sample));
        QVERIFY(locked);
        QCOMPARE(locked->get_Properties()->get_Security()->get_Type(), int(SX::doc_security_password));
        // If the search went through, thrownCode would return -1 and the comparison would fail, so
        // this demands exactly the refusal.
        QCOMPARE(thrownCode([&] { pagesWith(locked.get(), AppFixture::plainWord()); }), int(SX::SxErrorPermDenied));
    }
    // A wrong password gives no document at all, unlike a missing one, which gives the locked
    // document above.
    QVERIFY(!m_app.open(sample, QStringLiteral("wrong")));
    for (const QString& password : {AppFixture::userPassword(), AppFixture::ownerPassword()}) {
        ObjPtr<SX::PDF::IDocument> doc(m_app.open(sample, password));
        QVERIFY(doc);
        SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
        QCOMPARE(handler->get_Algorithm(), algorithm);
        QCOMPARE(handler->get_KeyLength(), keyLength);
        const bool owner = password == AppFixture::ownerPassword();
        QCOMPARE(handler->get_FullControl(), owner);
        // The file's restrictions read the same either way; the owner's password adds full control.
        const unsigned perms = handler->get_Permissions();
        QCOMPARE(bool(perms & SX::doc_perm_full_control), owner);
        for (unsigned right : {unsigned(SX::doc_perm_normal_print), unsigned(SX::doc_perm_modify_content),
                               unsigned(SX::doc_perm_copy_content)})
            QVERIFY(!(perms & right));
        // The search works with either password even though the right to copy content is withheld.
        QCOMPARE(pagesWith(doc.get(), AppFixture::plainWord()), QList<unsigned>{0});
    }
}

void TestAppFixture::restrictedRights()
{
    if (m_app.path(Sample::Restricted).isEmpty())
        QFAIL("the protected sample could not be made (is qpdf installed?)");
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(Sample::Restricted));
    QVERIFY(doc);
    // No password was given, yet the text can be read: this sample is limited only in its rights,
    // unlike the locked ones above.
    QCOMPARE(pagesWith(doc.get(), AppFixture::plainWord()), QList<unsigned>{0});
    SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity();
    QVERIFY(handler);
    const unsigned perms = handler->get_Permissions();
    QVERIFY(!(perms & SX::doc_perm_normal_print));
    QVERIFY(!(perms & SX::doc_perm_modify_content));
    QVERIFY(!(perms & SX::doc_perm_copy_content));
    QVERIFY(!handler->get_FullControl());
    ObjPtr<SX::PDF::IDocument> owned(m_app.open(Sample::Restricted, AppFixture::ownerPassword()));
    QVERIFY(owned);
    QVERIFY(owned->get_Properties()->get_Security()->get_PasswordSecurity()->get_FullControl());
}

void TestAppFixture::truncated()
{
    // The engine repairs what is left: the page tree survives, the contents of the last pages do not.
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(Sample::Truncated));
    QVERIFY(doc);
    const QStringList words = AppFixture::words();
    // Also keeps words.at() in the last loop within range, as that loop runs over the pages.
    QCOMPARE(int(doc->get_Pages()->get_Count()), words.size());
    QCOMPARE(pagesWith(doc.get(), words.first()), QList<unsigned>{0});
    QCOMPARE(pagesWith(doc.get(), words.last()), QList<unsigned>());
    // Pages that lost their contents must still draw without an engine error.
    for (unsigned i = 0; i < doc->get_Pages()->get_Count(); ++i)
        QVERIFY2(renders(doc.get(), i), qPrintable(words.at(int(i))));
}

void TestAppFixture::badPages_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << Sample::BadPage << QString();
    QTest::newRow("aes-128") << Sample::BadPageAes128 << AppFixture::userPassword();
}

void TestAppFixture::badPages()
{
    QFETCH(Sample, sample);
    QFETCH(QString, password);
    if (m_app.path(sample).isEmpty())
        QSKIP("sample not available (qpdf missing)");
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(sample, password));
    QVERIFY(doc);
    QCOMPARE(doc->get_Pages()->get_Count(), 4u);
    // The bad pages still show their word; only their content cannot be taken apart.
    QCOMPARE(pagesWith(doc.get(), AppFixture::words().at(1)), QList<unsigned>{1});
    for (unsigned i = 0; i < 4; ++i) {
        ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
        const bool bad = AppFixture::badPages().contains(i);
        // Checks both kinds of page in one comparison: a page listed as bad must throw the format
        // error, and any other must give -1, meaning nothing was thrown.
        QCOMPARE(SxTest::thrownCode([&] { page->GetRichContent(0); }), bad ? int(SX::SxErrorInvalidFormat) : -1);
    }
}

void TestAppFixture::removedSampleIsWrittenAgain()
{
    const QString path = m_app.path(Sample::Plain);
    QVERIFY(QFile::remove(path));
    // Asking again must give the same path as before the removal; opening the sample below then
    // shows that a readable file is back.
    QCOMPARE(m_app.path(Sample::Plain), path);
    ObjPtr<SX::PDF::IDocument> doc(m_app.open(Sample::Plain));
    QVERIFY(doc);
    QCOMPARE(pagesWith(doc.get(), AppFixture::plainWord()), QList<unsigned>{0});
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file;
// without it the class would have no meta-object code to link.
APPFIXTURE_MAIN(TestAppFixture)
#include "tst_appfixture.moc"
