#pragma once
// The application-level test fixture: a test process that runs like the program, but in folders of
// its own, with the engine loaded, the program's providers made, and generated sample documents.
//
// Use (link wynpdf-testfixture; the test also depends on pdfcore):
//
//     class TestPagesModel : public QObject {
//         Q_OBJECT
//     private slots:
//         void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.error())); }
//         void cleanupTestCase() { m_app.stop(); }
//         void opensWords()
//         {
//             SX::ObjPtr<SX::PDF::IDocument> doc(m_app.open(AppFixture::Sample::Words));
//             QCOMPARE(doc->get_Pages()->get_Count(), unsigned(AppFixture::words().size()));
//         }
//     private:
//         AppFixture::Fixture m_app;
//     };
//     APPFIXTURE_MAIN(TestPagesModel)
//
// APPFIXTURE_MAIN moves HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and
// XDG_RUNTIME_DIR into one temporary folder before the application object exists, so that nothing
// the test does reaches the user's files (settings, logs, temporary documents). Samples are written
// on first use into that folder and kept for the rest of the process.
//
// Tests of the program's application object use APPLICATION_TEST_MAIN (applicationmain.h) instead,
// which moves the same folders before it makes the application.

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVector>

#include <memory>

class CursorsProvider;
class DefaultsProvider;
class SettingsProvider;
class QTemporaryDir;

namespace SX {
namespace PDF {
struct IDocument;
}
} // namespace SX

namespace AppFixture {

enum class Sample {
    Plain,       // one page showing plainWord()
    Words,       // one page per entry of words(), each showing its word
    Annotations, // one page with one annotation of each of annotationKinds()
    Outline,     // three pages and the nested bookmarks of outline()
    Forms,       // one page with the fields of fieldNames()
    Rc4_40,      // Plain, user password userPassword(), owner password ownerPassword(); the user
                 // may not print, change or copy
    Rc4_128,
    Aes128,
    Aes256,
    Restricted,  // Plain, AES 128, only an owner password: opens, with the user's restrictions
    BrokenXref,  // Words with every cross-reference offset wrong: the engine repairs it
    Truncated,   // Words cut off in the middle of its objects
    BadPage,     // the first four words of words(); the content of the pages in badPages() cannot
                 // be read
    BadPageAes128, // BadPage with the passwords and restrictions of Aes128
    SearchText,  // one page per entry of searchLines(), each showing its line
    Manual,      // a long manual: 2415 A4 pages of running text; manualWord() only on manualPages()
};

// The samples whose protection each scheme gives, in scheme order.
QVector<Sample> encryptedSamples();

QString plainWord();
// Zero-based pages of the bad-page samples whose content cannot be read.
QVector<uint> badPages();
QStringList words();
// Lines of the search sample: one word in several cases and inside longer words.
QStringList searchLines();
// The word of the manual sample that only some pages show, and those pages (zero-based, ascending).
QString manualWord();
QVector<uint> manualPages();
// The fill colours (PDF "r g b") of the band under the word on each of manualPages().
QList<QByteArray> manualColors();
constexpr int ManualPageCount = 2415;
// Engine annotation kinds (annot_type values) of the annotations sample, in page order.
QVector<int> annotationKinds();

struct OutlineEntry {
    int depth;     // 0 for the top level
    QString title;
    int page;      // 0-based target page
};
// Depth-first, in document order.
QVector<OutlineEntry> outline();

// Fully qualified field names of the forms sample, in field order: text, check box, radio
// group, combo box, list box, push button.
QStringList fieldNames();

QString userPassword();
QString ownerPassword();

// Sets up the temporary home and XDG folders; the first call wins and they stay for the process.
// Returns the temporary root, empty when it could not be made.
QString prepareEnvironment();

// Names the application as the program does, so that settings and data paths are the program's.
void nameApplication();

class Fixture {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Needs the application object. Loads the engine from the application folder, names the
    // application as the program does, and makes the settings (a fresh file in the temporary
    // configuration folder), defaults and cursors providers. False with error() when any fails.
    bool start();
    // Drops the providers and unloads the engine; documents must be released before.
    void stop();
    QString error() const { return m_error; }

    SettingsProvider* settings() const { return m_settings.get(); }
    DefaultsProvider* defaults() const { return m_defaults.get(); }
    CursorsProvider* cursors() const { return m_cursors.get(); }

    // The temporary root and a fresh folder under it for the test's own files.
    QString root() const;
    QString newFolder(const QString& name) const;

    // The sample's path; written on first use. Empty when it cannot be made (for the encrypted
    // samples: qpdf missing).
    QString path(Sample sample);
    // Opens the sample in the engine, authenticating with password when given; null when the
    // engine refuses it. The caller releases it.
    SX::PDF::IDocument* open(Sample sample, const QString& password = QString());
    // Opens any file the same way.
    static SX::PDF::IDocument* openFile(const QString& path, const QString& password = QString());

private:
    std::unique_ptr<SettingsProvider> m_settings;
    std::unique_ptr<DefaultsProvider> m_defaults;
    std::unique_ptr<CursorsProvider> m_cursors;
    bool m_engine = false;
    QString m_error;
};

} // namespace AppFixture

// A QtTest main whose environment is moved into temporary folders before the application starts.
#define APPFIXTURE_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        AppFixture::prepareEnvironment();                                                                  \
        QApplication app(argc, argv);                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                           \
        TestObject tc;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }
