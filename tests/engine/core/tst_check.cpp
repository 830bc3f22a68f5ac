/*
 * Runs the pdfcore-check program as a child process and judges it from outside, by its exit code,
 * output lines and error text. initTestCase writes one two-page file into a temporary directory,
 * and later tests read that file and put their own results beside it. Most tests start the program
 * through check(), which gathers everything into a Result; the file-size test starts it through
 * prlimit instead. Where mutool or qpdf is installed, it serves as an independent reference or
 * source of input.
 */
#include "../../support/pdfbuild.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// out holds the lines of standard output without empty ones; err is kept raw, so comparisons trim
// its final newline first.
struct Result {
    int exitCode = -1;
    bool crashed = false;
    QStringList out;
    QString err;
};

// Blocks until the program ends, for at most 60 seconds, and reads the two output channels
// separately, so an error text can't mix with the facts.
Result check(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(APP_BIN_DIR "/pdfcore-check"), args);
    p.waitForFinished(60000);
    Result r;
    // QProcess gives a meaningful exit code only after a normal exit, so the crash is kept as a
    // fact of its own.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    // Skipping empty parts drops the piece after the last newline, so a silent run gives an empty
    // list and not a list with one empty string.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Pixels of an edge drawn partly covered: neither the shape's black nor the page's white.
int greyPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            // The condition counts as 1 or 0: a grey of 128 adds one, while 0 and 255 add nothing.
            n += g > 0 && g < 255;
        }
    return n;
}

} // namespace

// The command-line driver: its facts, its files, and its answers to bad input.
class TestCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void info();
    void renderAndSave();
    void renderSmoothing_data();
    void renderSmoothing();
    void infoPassword_data();
    void infoPassword();
    void failures_data();
    void failures();
    void saveUnderFileSizeLimit();

private:
    // Removed with its whole content when the test object is destroyed, so the tests delete none
    // of their files themselves.
    QTemporaryDir m_dir;
    // Path of the shared input; the tests save to other names and leave this file as it was
    // written.
    QString m_file;
};

void TestCheck::initTestCase()
{
    // A red rectangle from (10, 10) to (60, 40) on a page turned by 90 degrees. The expected page
    // size and pixel position in the later tests follow from these numbers.
    PdfBuild::Page p;
    p.content = "1 0 0 rg 10 10 50 30 re f";
    p.extra = "/Rotate 90";
    // The doubled backslash leaves \r for the PDF string, where it means a carriage return. The
    // program must print it escaped again, so that an annotation stays on one output line.
    p.annots = {"/Type /Annot /Subtype /Square /Rect [10 20 40 60] /T (Ann) /Contents (two\\rlines)"};
    m_file = m_dir.filePath(QStringLiteral("a.pdf"));
    QVERIFY(PdfBuild::write(m_file, PdfBuild::document({p, p}, "<< /Title (Check me) >>")));
}

void TestCheck::info()
{
    // contains() on a string list matches whole lines, so each expected text must be the complete
    // line and not just a part of it.
    const Result r = check({QStringLiteral("info"), m_file, QStringLiteral("--pages")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("pages 2")));
    QVERIFY(r.out.contains(QStringLiteral("security none")));
    QVERIFY(r.out.contains(QStringLiteral("info Title Check me")));
    QVERIFY(r.out.contains(QStringLiteral("page 2 100 x 200 rotate 90")));
    const Result a = check({QStringLiteral("annots"), m_file, QStringLiteral("2")});
    QCOMPARE(a.exitCode, 0);
    // The rectangle comes out as position and size: corners 10 20 and 40 60 become 10 20 30 40.
    // The leading 2 and 0 are the page asked for and the annotation's index.
    QCOMPARE(a.out, QStringList{QStringLiteral("annot 2 0 annot_type_square 10 20 30 40 author=Ann contents=two\\rlines")});
}

void TestCheck::renderAndSave()
{
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    Result r = check({QStringLiteral("render"), m_file, QStringLiteral("1"), QStringLiteral("144"), png});
    QCOMPARE(r.exitCode, 0);
    // 144 dpi is two pixels per point, so the turned page of 100 x 200 points gives 200 x 400
    // pixels.
    QVERIFY(r.out.contains(QStringLiteral("size 200 x 400")));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(200, 400));
    // The turn swaps the axes: the rectangle covers x 10 to 40 and y 10 to 60 from the top left,
    // doubled to 20 to 80 and 20 to 120. The pixel (50, 70) is its centre.
    QCOMPARE(image.pixel(50, 70), qRgb(255, 0, 0));

    const QString enc = m_dir.filePath(QStringLiteral("enc.pdf"));
    r = check({QStringLiteral("save"), m_file, enc, QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--owner"),
               QStringLiteral("o")});
    QCOMPARE(r.exitCode, 0);
    // The encrypted copy is opened four ways: without a password, with a wrong one, as user and as
    // owner. Each must report its own rights or refusal.
    r = check({QStringLiteral("info"), enc});
    QVERIFY(r.out.contains(QStringLiteral("rights none")));
    r = check({QStringLiteral("render"), enc, QStringLiteral("1"), QStringLiteral("72"), QStringLiteral("-"),
               QStringLiteral("--password"), QStringLiteral("wrong")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.trimmed(), QStringLiteral("error SxErrorPermDenied"));
    r = check({QStringLiteral("info"), enc, QStringLiteral("--password"), QStringLiteral("u")});
    QVERIFY(r.out.contains(QStringLiteral("rights user")));
    r = check({QStringLiteral("info"), enc, QStringLiteral("--password"), QStringLiteral("o")});
    QVERIFY(r.out.contains(QStringLiteral("rights owner")));
    const QString dec = m_dir.filePath(QStringLiteral("dec.pdf"));
    // The user password opens the file but must not remove its protection; the same command with
    // the owner password succeeds below.
    r = check({QStringLiteral("save"), enc, dec, QStringLiteral("--password"), QStringLiteral("u"), QStringLiteral("--decrypt")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.trimmed(), QStringLiteral("error SxErrorPermDenied"));
    r = check({QStringLiteral("save"), enc, dec, QStringLiteral("--password"), QStringLiteral("o"), QStringLiteral("--decrypt")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(check({QStringLiteral("info"), dec}).out.contains(QStringLiteral("security none")));
}

// Pages are drawn as the viewer draws them, anti-aliased, unless aliased output is asked for;
// each is MuPDF's own drawing with the same anti-aliasing.
void TestCheck::renderSmoothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("mutoolOptions");
    QTest::addColumn<bool>("smooth");
    QTest::newRow("default") << QStringList{} << QStringList{} << true;
    // mutool's -A 0 turns its anti-aliasing off, which makes it the counterpart of --aliased.
    QTest::newRow("aliased") << QStringList{"--aliased"} << QStringList{"-A", "0"} << false;
}

void TestCheck::renderSmoothing()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, mutoolOptions);
    QFETCH(bool, smooth);
    PdfBuild::Page p;
    // A triangle with three slanted edges: upright or level edges on whole pixels would give no
    // grey even with anti-aliasing.
    p.content = "0 g 10 10 m 190 40 l 20 90 l f";
    const QString file = m_dir.filePath(QStringLiteral("edge.pdf"));
    QVERIFY(PdfBuild::write(file, PdfBuild::document({p})));
    // The row's name is part of the file name, so one row can't pass on the image left by another.
    const QString png = m_dir.filePath(QStringLiteral("edge-%1.png").arg(QTest::currentDataTag()));
    const Result r = check(QStringList{QStringLiteral("render"), file, QStringLiteral("1"), QStringLiteral("72"), png} + options);
    QCOMPARE(r.exitCode, 0);
    const QImage ours = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(ours.size(), QSize(200, 100));
    QCOMPARE(qGray(ours.pixel(60, 50)), 0);
    // Checks both directions: smooth output must have grey pixels, and aliased output must have
    // none.
    QCOMPARE(greyPixels(ours) > 0, smooth);

    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    // Skipped only here, so the checks above still run on a machine without mutool.
    if (mutool.isEmpty())
        QSKIP("mutool is not installed");
    const QString theirsPng = m_dir.filePath(QStringLiteral("edge-mutool-%1.png").arg(QTest::currentDataTag()));
    QProcess m;
    m.start(mutool, QStringList{"draw", "-q", "-o", theirsPng, "-c", "rgb", "-r", "72"} + mutoolOptions + QStringList{file, "1"});
    QVERIFY(m.waitForFinished(60000));
    QCOMPARE(m.exitCode(), 0);
    // Both images are brought to the same format first, because PNG files can load in different
    // ones and the comparison is meant for the pixels alone.
    const QImage theirs = QImage(theirsPng).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(theirs, ours);
}

// A wrong password is refused; a right one tells its rights; none still tells the facts.
void TestCheck::infoPassword_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("user") << QStringList{"--password", "u"} << 0 << "rights user";
    QTest::newRow("owner") << QStringList{"--password", "o"} << 0 << "rights owner";
    QTest::newRow("wrong") << QStringList{"--password", "wrong"} << 2 << "error SxErrorPermDenied";
    // An empty password that was given counts as a wrong one, unlike the last row, where no
    // password is given and the facts are still told.
    QTest::newRow("empty") << QStringList{"--password", ""} << 2 << "error SxErrorPermDenied";
    QTest::newRow("none") << QStringList{} << 0 << "rights none";
}

void TestCheck::infoPassword()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        QSKIP("qpdf is not installed");
    const QString enc = m_dir.filePath(QStringLiteral("qpdf-enc.pdf"));
    // The first row to get here makes the encrypted file and the later rows reuse it. qpdf takes
    // the user password, the owner password and the key length in bits, and -- ends these options.
    if (!QFile::exists(enc)) {
        QProcess q;
        q.start(qpdf, {"--encrypt", "u", "o", "256", "--", m_file, enc});
        QVERIFY(q.waitForFinished(60000));
        QCOMPARE(q.exitCode(), 0);
    }
    const Result r = check(QStringList{QStringLiteral("info"), enc} + options);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, exitCode);
    // The expected text is one line among several on success, but the entire error output on
    // refusal, when standard output must stay empty.
    if (exitCode == 0) {
        QVERIFY2(r.out.contains(expected), qPrintable(r.out.join('\n')));
        QVERIFY(r.out.contains(QStringLiteral("pages 2")));
        QVERIFY(r.out.contains(QStringLiteral("security password")));
    } else {
        QCOMPARE(r.err.trimmed(), expected);
        QVERIFY(r.out.isEmpty());
    }
}

void TestCheck::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // Exit code 2 goes with a named engine error, and 1 with a command line that is itself wrong.
    // An empty error text means that the message is not compared.
    QTest::newRow("missing file") << QStringList{"info", "/nonexistent/x.pdf"} << 2 << "error SxErrorPathNotFound";
    QTest::newRow("not a pdf") << QStringList{"info", APP_BIN_DIR "/pdfcore.pds"} << 2 << "error SxErrorInvalidFormat";
    // The number 9 is well formed but the file has two pages, so this is an engine error; the word
    // in the row for a bad page number already fails as an argument.
    QTest::newRow("page out of range") << QStringList{"render", "@FILE", "9", "72", "-"} << 2 << "error SxErrorOutOfRange";
    QTest::newRow("unwritable target") << QStringList{"save", "@FILE", "/nonexistent/out.pdf"} << 2 << "error SxErrorPathNotFound";
    QTest::newRow("no command") << QStringList{} << 1 << "";
    QTest::newRow("unknown command") << QStringList{"explode", "@FILE"} << 1 << "";
    QTest::newRow("bad page number") << QStringList{"render", "@FILE", "zero", "72", "-"} << 1 << "";
    QTest::newRow("bad resolution") << QStringList{"render", "@FILE", "1", "-5", "-"} << 1 << "";
    QTest::newRow("both protection options") << QStringList{"save", "@FILE", "x.pdf", "--decrypt", "--user", "u"} << 1 << "";
}

void TestCheck::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // The rows carry @FILE in place of the shared input's path, which is filled in here.
    args.replaceInStrings(QStringLiteral("@FILE"), m_file);
    const Result r = check(args);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, exitCode);
    if (!error.isEmpty())
        QCOMPARE(r.err.trimmed(), error);
}

// Past the process's file-size limit the save fails as on a full disk: the signal of the limit
// does not end the program, and the target stays unwritten.
void TestCheck::saveUnderFileSizeLimit()
{
    const QString in = m_dir.filePath(QStringLiteral("large.pdf"));
    // The saved result has to be larger than the limit of 131072 bytes, or 128 KiB, for the write
    // to fail at all.
    QVERIFY(PdfBuild::write(in, PdfBuild::noiseDocument(256, 400)));
    const QString out = m_dir.filePath(QStringLiteral("limited.pdf"));
    QProcess proc;
    // util-linux's prlimit sets the limit for the program it starts.
    proc.start(QStringLiteral("prlimit"), {QStringLiteral("--fsize=131072"), QStringLiteral(APP_BIN_DIR "/pdfcore-check"),
                                           QStringLiteral("save"), in, out});
    // Also false when prlimit can't be started, so the test then fails and is not skipped.
    QVERIFY(proc.waitForFinished(60000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(proc.readAllStandardError()).trimmed(), QStringLiteral("error SxErrorOutOfSpace"));
    QVERIFY(!QFile::exists(out));
    // Catches leftovers next to the target too, such as a partial file whose name begins with that
    // of the target.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("limited*")}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
