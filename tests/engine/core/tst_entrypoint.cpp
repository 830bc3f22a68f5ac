/*
 * Loads the engine library at run time, obtains its root object from EntryPoint and tests it
 * through the public interfaces. initTestCase opens the library once, and the tests for version,
 * exceptions, matrices and font substitution share that root and therefore its settings. The
 * start-up tests instead load a fresh copy of the library for each row, with configuration files
 * written beside it. Engine errors arrive as C++ exceptions, which thrownCode turns into numbers
 * that can be compared.
 */
#include <sx/sx.h>

#include "../enginetest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

#include <dlfcn.h>

#include <cmath>

namespace {

using EngineTest::thrownCode;

// A null pointer becomes a null string, so a missing text fails a comparison instead of crashing
// the test.
QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

// The engine seen from outside: loaded with dlopen, its root and objects, its exceptions
// caught across the library boundary, and every way its start-up can fail.
class TestEntryPoint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rootAndVersion();
    void exceptionsCrossTheBoundary();
    void matrixUtility_data();
    void matrixUtility();
    void matrixInvert();
    void substitutionTable();
    void startFailures_data();
    void startFailures();
    void allocation();

private:
    // Set once by initTestCase and used by the tests without a null check: Qt Test runs no test
    // function after a failed initTestCase.
    SX::IRoot* m_root = nullptr;
    // Kept so that allocation() can look up a further symbol in the same loaded library.
    void* m_handle = nullptr;
};

void TestEntryPoint::initTestCase()
{
    const QByteArray path = QFile::encodeName(QStringLiteral(APP_BIN_DIR "/libpdfcore.so"));
    // RTLD_NOW resolves functions at once, so a missing one fails here and not in a later test.
    // RTLD_LOCAL keeps the library's symbols out of the global scope, and RTLD_NODELETE keeps it
    // mapped even if the handle is closed.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    QVERIFY2(handle, dlerror());
    m_handle = handle;
    // dlsym returns an untyped address; the cast gives it the signature declared by the public
    // header.
    auto entry = reinterpret_cast<SxEntryPointFunc>(dlsym(handle, "EntryPoint"));
    QVERIFY(entry);
    m_root = entry();
    QVERIFY(m_root);
    // A second call gives the same root.
    QCOMPARE(entry(), m_root);
    // Only EntryPoint is exported; MuPDF stays private.
    QVERIFY(!dlsym(handle, "fz_new_context_imp"));
}

void TestEntryPoint::rootAndVersion()
{
    QCOMPARE(fromWide(m_root->get_Version()), QStringLiteral("1.0.0 (MuPDF 1.21.1)"));
    QVERIFY(m_root->get_Factory());
    QVERIFY(m_root->get_AppSettings());
    // The matrix object is one and the same for the whole run.
    QCOMPARE(m_root->get_Factory()->get_MatrixUtility(), m_root->get_Factory()->get_MatrixUtility());
    QCOMPARE(m_root->get_ObjectKind(), 0);
}

void TestEntryPoint::exceptionsCrossTheBoundary()
{
    SX::IAppSettings* settings = m_root->get_AppSettings();
    // Code page 850 is refused, and the getter below shows that a refused value leaves the earlier
    // setting in place.
    QCOMPARE(thrownCode([&] { settings->set_FamilyNameCodePage(850); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(settings->get_FamilyNameCodePage(), 1252);
    QCOMPARE(thrownCode([&] { m_root->get_Factory()->get_MatrixUtility()->Identity(nullptr); }),
             int(SX::SxErrorInvalidParam));

    // The caught pointer stays valid and carries a message for the logs.
    try {
        // The index lies far beyond the table. The error must name the range, although the output
        // pointers are null as well.
        settings->GetSubstitution(100000, nullptr, nullptr, nullptr);
        QFAIL("no exception");
    } catch (SX::IException* e) {
        QCOMPARE(e->get_Code(), int(SX::SxErrorOutOfRange));
        QVERIFY(!fromWide(e->get_Message()).isEmpty());
    }
}

void TestEntryPoint::matrixUtility_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QPointF>("in");
    QTest::addColumn<QPointF>("out");
    // Translate then scale works in the object's own space, as QTransform does.
    QTest::newRow("translate, scale: origin") << "T10,20 S3" << QPointF(0, 0) << QPointF(10, 20);
    QTest::newRow("translate, scale: unit x") << "T10,20 S3" << QPointF(1, 0) << QPointF(13, 20);
    QTest::newRow("scale, translate") << "S3 T10,20" << QPointF(0, 0) << QPointF(30, 60);
    // The y axis points down on screen, so a positive angle takes the x direction to (0, 1), which
    // looks clockwise.
    QTest::newRow("rotate 90 turns clockwise on screen") << "R90" << QPointF(1, 0) << QPointF(0, 1);
    QTest::newRow("rotate -90") << "R-90" << QPointF(1, 0) << QPointF(0, -1);
    QTest::newRow("rotate 180") << "R180" << QPointF(2, 3) << QPointF(-2, -3);
    QTest::newRow("rotate 45") << "R45" << QPointF(1, 0) << QPointF(M_SQRT1_2, M_SQRT1_2);
}

// Plays the steps on the engine's matrix and on a QTransform side by side, then compares the
// mapped point with the row's expected one and with Qt's.
void TestEntryPoint::matrixUtility()
{
    QFETCH(QString, steps);
    QFETCH(QPointF, in);
    QFETCH(QPointF, out);
    SX::IMatrixUtility* mu = m_root->get_Factory()->get_MatrixUtility();
    SX::sx_matrix m;
    mu->Identity(&m);
    QTransform reference;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        // The first letter picks the operation and the rest are its numbers: T10,20 gives two
        // arguments, S3 and R-90 one each.
        const QStringList args = step.mid(1).split(QLatin1Char(','));
        if (step.startsWith(QLatin1Char('T'))) {
            mu->Translate(&m, args.at(0).toDouble(), args.at(1).toDouble());
            reference.translate(args.at(0).toDouble(), args.at(1).toDouble());
        } else if (step.startsWith(QLatin1Char('S'))) {
            // A single factor serves both axes, so the rows test uniform scaling only.
            mu->Scale(&m, args.at(0).toDouble(), args.at(0).toDouble());
            reference.scale(args.at(0).toDouble(), args.at(0).toDouble());
        } else {
            mu->Rotate(&m, args.at(0).toDouble());
            reference.rotate(args.at(0).toDouble());
        }
    }
    SX::sx_point p{in.x(), in.y()};
    mu->TransformPoint(m, &p);
    // The tolerance allows for rounding in the sines and cosines, as in the 45 degree row.
    QVERIFY2(std::fabs(p.x - out.x()) < 1e-9 && std::fabs(p.y - out.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2)").arg(p.x).arg(p.y)));
    const QPointF q = reference.map(in);
    QVERIFY(std::fabs(q.x() - p.x) < 1e-9 && std::fabs(q.y() - p.y) < 1e-9);
}

void TestEntryPoint::matrixInvert()
{
    SX::IMatrixUtility* mu = m_root->get_Factory()->get_MatrixUtility();
    // The determinant is 2 * 3 - 0.5 * -1 = 6.5, so an inverse exists, and the matrix times its
    // inverse must give the identity.
    const SX::sx_matrix m{2, 0.5, -1, 3, 40, -7};
    SX::sx_matrix inv;
    QVERIFY(mu->Invert(m, &inv));
    SX::sx_matrix product;
    mu->Multiply(m, inv, &product);
    const double expected[6] = {1, 0, 0, 1, 0, 0};
    const double got[6] = {product.m11, product.m12, product.m21, product.m22, product.dx, product.dy};
    for (int i = 0; i < 6; ++i)
        QVERIFY(std::fabs(got[i] - expected[i]) < 1e-12);

    // The determinant is 1 * 4 - 2 * 2 = 0. Invert must return false and overwrite the inverse
    // left from above with identity values, so a caller that ignores the result doesn't go on with
    // old numbers.
    const SX::sx_matrix singular{1, 2, 2, 4, 5, 5};
    QVERIFY(!mu->Invert(singular, &inv));
    QCOMPARE(inv.m11, 1.0);
    QCOMPARE(inv.m22, 1.0);
    QCOMPARE(inv.dx, 0.0);

    // A rotated rectangle becomes its bounding box.
    SX::sx_matrix r;
    mu->Identity(&r);
    mu->Rotate(&r, 90);
    // A quarter turn maps (x, y) to (-y, x): the corner (10, 4) goes to (-4, 10), so the box spans
    // x from -4 to 0 and y from 0 to 10.
    SX::sx_rect rect{0, 0, 10, 4};
    mu->TransformRect(r, &rect);
    QCOMPARE(rect.x, -4.0);
    // QCOMPARE's tolerance is relative and vanishes at zero, so this has to be exactly 0: a
    // quarter turn may leave no rounding residue here.
    QCOMPARE(rect.y, 0.0);
    QCOMPARE(rect.width, 4.0);
    QCOMPARE(rect.height, 10.0);
}

void TestEntryPoint::substitutionTable()
{
    SX::IAppSettings* s = m_root->get_AppSettings();
    // B is registered before A, so that the order found in the listing below can't simply be the
    // order of registration.
    s->AddSystemFontSubst(L"ZzTestB", L"Family B", 700, 2, 5);
    s->AddSystemFontSubst(L"ZzTestA", L"Family A", 400, 0, 5);
    // Registering a name again replaces its entry.
    s->AddSystemFontSubst(L"ZzTestB", L"Family B2", 300, 1, 3);

    // Start values outside the registered ones show that the call really fills all three.
    int weight = -1, style = -1, stretch = -1;
    QCOMPARE(fromWide(s->GetSystemFont(L"ZzTestB", &weight, &style, &stretch)), QStringLiteral("Family B2"));
    QCOMPARE(weight, 300);
    QCOMPARE(style, 1);
    QCOMPARE(stretch, 3);
    QCOMPARE(fromWide(s->FindFontSubstitution(L"ZzTestA")), QStringLiteral("Family A"));
    QVERIFY(!s->FindFontSubstitution(L"ZzNothing"));
    // For an unknown name the result is null and the outputs stay untouched; 11 is a marker that
    // would reveal a write.
    weight = 11;
    QVERIFY(!s->GetSystemFont(L"ZzNothing", &weight, &style, &stretch));
    QCOMPARE(weight, 11);

    // Entries come in key order, with the packed flags.
    QStringList names;
    unsigned flagsB = 0;
    for (unsigned i = 0; i < s->get_SubstitutionCount(); ++i) {
        SX::IString* name = nullptr;
        SX::IString* family = nullptr;
        unsigned flags = 0;
        // The caller receives both strings with a reference of its own and has to release them.
        s->GetSubstitution(i, &name, &family, &flags);
        names << fromWide(name->get_Buffer());
        if (names.last() == QLatin1String("ZzTestB"))
            flagsB = flags;
        // The text was copied into names above, so the string can go. A count of 0 proves that the
        // caller held the only reference and that the table shares none.
        QCOMPARE(name->Release(), 0ul);
        family->Release();
    }
    // Needed before the order check: a missing ZzTestA has index -1, which would count as coming
    // before ZzTestB.
    QVERIFY(names.indexOf(QStringLiteral("ZzTestA")) >= 0);
    QVERIFY(names.indexOf(QStringLiteral("ZzTestA")) < names.indexOf(QStringLiteral("ZzTestB")));
    // The weight is divided by 50 into the low bits, the stretch starts at bit 8 and the style at
    // bit 12. For the replaced entry that is 6 + 768 + 4096 = 4870; the first registration would
    // give other bits.
    QCOMPARE(flagsB, ((300u / 50) & 0xFE) | (1u << 12) | (3u << 8));
}

void TestEntryPoint::startFailures_data()
{
    QTest::addColumn<QString>("pds");  // content, or "<dir>" for a file that cannot be read
    QTest::addColumn<QString>("cjk");
    // The expected exception code, or -1 when the start has to succeed.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("logged"); // part of the engine log line

    // Minimal valid contents, used for whichever file is not the subject of a row, so that only
    // one of the two can cause the failure.
    const QString pdsOk = QStringLiteral("format = pdfcore-pds 1\n[engine]\nstore.mb = 64\n");
    const QString cjkOk = QStringLiteral("format = pdfcore-cjk-pds 1\n");
    // A directory in the file's place can't be read even by a user who bypasses permissions. The
    // two files answer with different codes: access denied for the main one, a system error for
    // the other.
    QTest::newRow("main file unreadable") << "<dir>" << cjkOk << int(SX::SxErrorAccessDenied) << "pdfcore.pds: cannot be read";
    QTest::newRow("cjk file unreadable") << pdsOk << "<dir>" << int(SX::SxErrorSystem) << "pdfcore-cjk.pds: cannot be read";
    QTest::newRow("missing format line") << "[engine]\nstore.mb = 64\n" << cjkOk << int(SX::SxErrorInvalidFormat)
                                         << "pdfcore.pds:1: missing format line";
    QTest::newRow("wrong format") << "format = pdfcore-pds 2\n" << cjkOk << int(SX::SxErrorInvalidFormat)
                                  << "pdfcore.pds:1: unsupported format";
    // Comment lines count towards the line number, so the faulty fourth line is reported as 4
    // although it is the third with content.
    QTest::newRow("line without =") << "# c\nformat = pdfcore-pds 1\n[engine]\nstore.mb 64\n" << cjkOk
                                    << int(SX::SxErrorInvalidFormat) << "pdfcore.pds:4: line does not parse";
    QTest::newRow("unknown section") << "format = pdfcore-pds 1\n[colours]\n" << cjkOk << int(SX::SxErrorInvalidFormat)
                                     << "pdfcore.pds:2: unknown section [colours]";
    QTest::newRow("unknown key is a typo") << "format = pdfcore-pds 1\n[engine]\nstore.mbb = 64\n" << cjkOk
                                           << int(SX::SxErrorInvalidFormat) << "pdfcore.pds:3: unknown key store.mbb";
    QTest::newRow("value out of range") << "format = pdfcore-pds 1\n[engine]\ntile.size = 7\n" << cjkOk
                                        << int(SX::SxErrorInvalidFormat) << "pdfcore.pds:3: value of tile.size out of range";
    QTest::newRow("base14 name unknown") << "format = pdfcore-pds 1\n[base14]\nArial = A ; 400 ; 0 ; 5 ; Helvetica\n"
                                         << cjkOk << int(SX::SxErrorInvalidFormat) << "pdfcore.pds:3: unknown key Arial";
    QTest::newRow("cjk ordering unknown") << pdsOk << "format = pdfcore-cjk-pds 1\n[names]\nX = japan9 ; serif ; F\n"
                                          << int(SX::SxErrorInvalidFormat) << "pdfcore-cjk.pds:3: name X does not parse";
    QTest::newRow("cjk fallback kind unknown")
        << pdsOk << "format = pdfcore-cjk-pds 1\n[fallback]\ngb1.sans = font:X\n" << int(SX::SxErrorInvalidFormat)
        << "pdfcore-cjk.pds:3: fallback gb1.sans does not parse";
    // A colour value keeps its '#', a '#' before a blank starts a comment.
    QTest::newRow("colour is a value, not a comment")
        << "format = pdfcore-pds 1\n[engine]\ntext.default = Helvetica; 12; #00FF00   # green\n" << cjkOk << -1 << "";
    // The configuration files that lie beside the built library must themselves load without an
    // error.
    QTest::newRow("committed files") << "<committed>" << "<committed>" << -1 << "";
}

void TestEntryPoint::startFailures()
{
    QFETCH(QString, pds);
    QFETCH(QString, cjk);
    QFETCH(int, code);
    QFETCH(QString, logged);

    // Each case gets its own copy of the library, so that each copy starts afresh.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lib = dir.filePath(QStringLiteral("libpdfcore.so"));
    QVERIFY(QFile::copy(QStringLiteral(APP_BIN_DIR "/libpdfcore.so"), lib));
    // Puts a directory, a copy of the built file or the given text under the name. The text is
    // flushed and closed when the QFile leaves its block, before the library is loaded.
    const auto place = [&](const QString& name, const QString& content) {
        const QString path = dir.filePath(name);
        if (content == QLatin1String("<dir>"))
            QVERIFY(QDir().mkpath(path));
        else if (content == QLatin1String("<committed>"))
            QVERIFY(QFile::copy(QStringLiteral(APP_BIN_DIR "/") + name, path));
        else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
    };
    place(QStringLiteral("pdfcore.pds"), pds);
    place(QStringLiteral("pdfcore-cjk.pds"), cjk);
    const QString logPath = dir.filePath(QStringLiteral("sx.log"));
    // Set before the library is loaded and started, so that this copy writes its log into the
    // row's own directory.
    qputenv("PDFCORE_LOG", QFile::encodeName(logPath));

    void* handle = dlopen(QFile::encodeName(lib).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    auto entry = reinterpret_cast<SxEntryPointFunc>(dlsym(handle, "EntryPoint"));
    QVERIFY(entry);
    SX::IRoot* root = nullptr;
    // root stays null if entry() throws, because the assignment is then never reached.
    const int thrown = thrownCode([&] { root = entry(); });
    // Done before the comparison, which leaves the function on a mismatch and would otherwise hand
    // this log path to the next row.
    qunsetenv("PDFCORE_LOG");
    QCOMPARE(thrown, code);
    if (code == -1)
        QVERIFY(root);
    QFile log(logPath);
    // Rows that must succeed have no expected text, and for them the log isn't opened, so it need
    // not exist.
    if (!logged.isEmpty()) {
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(logged), qPrintable(text));
        // The line must also be marked as an error, not just mention the text at some other level.
        QVERIFY(text.contains(QStringLiteral(" error ")));
    }
}

// The engine's allocations take no lock of MuPDF's; one that fails empties MuPDF's cache and
// tries again, and fails as MuPDF's own did when there is nothing to empty.
void TestEntryPoint::allocation()
{
    using Hook = int (*)();
    // The hook runs inside the loaded library, where the allocator can be reached, and reports
    // back a single number; 0 is the expected result.
    auto hook = reinterpret_cast<Hook>(dlsym(m_handle, "pdfcoreTestAllocation"));
    QVERIFY(hook);
    QCOMPARE(hook(), 0);
}

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "tst_entrypoint.moc"
