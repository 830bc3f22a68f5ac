#include "../../support/pdfbuild.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QStringList out;
    QString err;
};

Result check(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(APP_BIN_DIR "/pdfcore-check"), args);
    p.waitForFinished(60000);
    Result r;
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

// The command-line driver: its facts, its files, and its answers to bad input.
class TestCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void info();
    void renderAndSave();
    void failures_data();
    void failures();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestCheck::initTestCase()
{
    PdfBuild::Page p;
    p.content = "1 0 0 rg 10 10 50 30 re f";
    p.extra = "/Rotate 90";
    p.annots = {"/Type /Annot /Subtype /Square /Rect [10 20 40 60] /T (Ann) /Contents (two\\rlines)"};
    m_file = m_dir.filePath(QStringLiteral("a.pdf"));
    QVERIFY(PdfBuild::write(m_file, PdfBuild::document({p, p}, "<< /Title (Check me) >>")));
}

void TestCheck::info()
{
    const Result r = check({QStringLiteral("info"), m_file, QStringLiteral("--pages")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("pages 2")));
    QVERIFY(r.out.contains(QStringLiteral("security none")));
    QVERIFY(r.out.contains(QStringLiteral("info Title Check me")));
    QVERIFY(r.out.contains(QStringLiteral("page 2 100 x 200 rotate 90")));
    const Result a = check({QStringLiteral("annots"), m_file, QStringLiteral("2")});
    QCOMPARE(a.exitCode, 0);
    QCOMPARE(a.out, QStringList{QStringLiteral("annot 2 0 annot_type_square 10 20 30 40 author=Ann contents=two\\rlines")});
}

void TestCheck::renderAndSave()
{
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    Result r = check({QStringLiteral("render"), m_file, QStringLiteral("1"), QStringLiteral("144"), png});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("size 200 x 400")));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(200, 400));
    QCOMPARE(image.pixel(50, 70), qRgb(255, 0, 0));

    const QString enc = m_dir.filePath(QStringLiteral("enc.pdf"));
    r = check({QStringLiteral("save"), m_file, enc, QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--owner"),
               QStringLiteral("o")});
    QCOMPARE(r.exitCode, 0);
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
    r = check({QStringLiteral("save"), enc, dec, QStringLiteral("--password"), QStringLiteral("u"), QStringLiteral("--decrypt")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.trimmed(), QStringLiteral("error SxErrorPermDenied"));
    r = check({QStringLiteral("save"), enc, dec, QStringLiteral("--password"), QStringLiteral("o"), QStringLiteral("--decrypt")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(check({QStringLiteral("info"), dec}).out.contains(QStringLiteral("security none")));
}

void TestCheck::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << QStringList{"info", "/nonexistent/x.pdf"} << 2 << "error SxErrorPathNotFound";
    QTest::newRow("not a pdf") << QStringList{"info", APP_BIN_DIR "/pdfcore.pds"} << 2 << "error SxErrorInvalidFormat";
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
    args.replaceInStrings(QStringLiteral("@FILE"), m_file);
    const Result r = check(args);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, exitCode);
    if (!error.isEmpty())
        QCOMPARE(r.err.trimmed(), error);
}

QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
