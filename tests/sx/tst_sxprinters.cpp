#include "sxdebug.h"
#include "sxdebugstream.h"
#include "sxfakes.h"

#include <QtTest>

#include <cstring>
#include <limits>

Q_DECLARE_METATYPE(SX::sx_matrix)

namespace {

using Fakes::byteColor;
using Fakes::floatColor;

// What a default debug stream writes for the values, as a log line would show it.
template <class... T>
QString streamed(const T&... values)
{
    QString out;
    {
        QDebug dbg(&out);
        (void)std::initializer_list<int>{((dbg << values), 0)...};
    }
    return out;
}

} // namespace

// The one-line texts of engine values, and the stream operators that write them into logs.
class TestSxPrinters : public QObject {
    Q_OBJECT

private slots:
    void colors_data();
    void colors();
    void matrices_data();
    void matrices();
    void geometry();
    void streamWritesThePrinterText();
    void streamKeepsItsSettings();
    void streamResetsNumberFormat();
    void streamedObjects();
    void streamedStringKeepsItsReference();
};

void TestSxPrinters::colors_data()
{
    using namespace SX;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const sx_color& c, const char* expected) {
        QTest::newRow(name) << Debug::colorToString(c) << expected;
    };
    row("grey", byteColor(color_i_g, {128}), "color_i_g(g:128)");
    row("rgb", byteColor(color_ti_rgb, {255, 0, 0}), "color_ti_rgb(r:255, g:0, b:0)");
    row("rgba", byteColor(color_ti_rgba, {1, 2, 3, 255}), "color_ti_rgba(r:1, g:2, b:3, a:255)");
    row("cmyk", byteColor(color_ti_cmyk, {10, 20, 30, 40}), "color_ti_cmyk(c:10, m:20, y:30, k:40)");
    row("grey float", floatColor(color_tf_g, {0.5f}), "color_tf_g(g:0.5)");
    row("rgb float", floatColor(color_tf_rgb, {1.0f, 0.1f, 0.0f}), "color_tf_rgb(r:1, g:0.1, b:0)");
    row("rgba float", floatColor(color_tf_rgba, {0.25f, 0.5f, 0.75f, 1e-7f}),
        "color_tf_rgba(r:0.25, g:0.5, b:0.75, a:1e-07)");
    row("cmyk float", floatColor(color_f_cmyk, {0.0f, 0.333333f, 1.0f, 0.125f}),
        "color_f_cmyk(c:0, m:0.333333, y:1, k:0.125)");
    row("tag 0", byteColor(0, {1, 2, 3}), "color(none)");
    row("tag 5", byteColor(5, {1, 2, 3}), "color(none)");
    QTest::newRow("null") << Debug::colorToString(static_cast<const sx_color*>(nullptr)) << "sx_color(null)";
    const sx_color red = byteColor(color_ti_rgb, {255, 0, 0});
    QTest::newRow("pointer") << Debug::colorToString(&red) << "color_ti_rgb(r:255, g:0, b:0)";
}

void TestSxPrinters::colors()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestSxPrinters::matrices_data()
{
    QTest::addColumn<SX::sx_matrix>("matrix");
    QTest::addColumn<QString>("text");
    QTest::newRow("identity") << SX::sx_matrix{1, 0, 0, 1, 0, 0} << "matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00)";
    QTest::newRow("negative zero") << SX::sx_matrix{2, -0.0, 0, -0.5, 10.125, -3}
                                   << "matrix(dx: 10.13, dy: -3.00, m11: 2.00, m22: -0.50)";
    QTest::newRow("tiny skew") << SX::sx_matrix{1, 0.001, 0, 1, 0, 0}
                               << "matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00, m12: 0.00, m21: 0.00)";
    QTest::newRow("rotation") << SX::sx_matrix{0, 1, -1, 0, 5, 6}
                              << "matrix(dx: 5.00, dy: 6.00, m11: 0.00, m22: 0.00, m12: 1.00, m21: -1.00)";
}

void TestSxPrinters::matrices()
{
    QFETCH(SX::sx_matrix, matrix);
    QFETCH(QString, text);
    QCOMPARE(SX::Debug::matrixToString(matrix), text);
}

void TestSxPrinters::geometry()
{
    QCOMPARE(SX::Debug::pointToString({0.5, 2}), QStringLiteral("point(0.5; 2)"));
    QCOMPARE(SX::Debug::pointToString({1e6, -1.0 / 3}), QStringLiteral("point(1e+06; -0.333333)"));
    QCOMPARE(SX::Debug::rectToString({1, 2, 3, 4}), QStringLiteral("rect(1;2 3x4)"));
    QCOMPARE(SX::Debug::sizeToString({612, 792.5}), QStringLiteral("size(612x792.5)"));
    QCOMPARE(SX::Debug::quadToString({{1, 2}, {3, 4}, {5, 6}, {7, 8.5}}),
             QStringLiteral("quad({1, 2}, {3, 4}, {5, 6}, {7, 8.5})"));
}

void TestSxPrinters::streamWritesThePrinterText()
{
    using namespace SX;
    QCOMPARE(streamed("mode:", Viewer::tool_mode_annot), QStringLiteral("mode: tool_mode_annot "));
    QCOMPARE(streamed(Viewer::tool_mode(12)), QStringLiteral("tool_mode_invalid(12) "));
    QCOMPARE(streamed(PDF::annot_type_ink, Viewer::tool_pc_mode_edit_text, viewer_event_set_page),
             QStringLiteral("annot_type_ink tool_pc_mode_edit_text viewer_event_set_page "));
    QCOMPARE(streamed(line_cap_round, line_join(7), PixelFormat_RGBA, sx_tool_act(0x101)),
             QStringLiteral("line_cap_round line_join_invalid(7) PixelFormat_RGBA(0x0448) sx_tool_change "));
    QCOMPARE(streamed(AnnotFlags(annot_flags_invisible) | annot_flags_locked, PDF::AnnotTypes()),
             QStringLiteral("annot_flags(invisible|locked) annot_type() "));
    QCOMPARE(streamed(HitTests(ht_sel_page) | ht_entire_rect, PageRotation{270}),
             QStringLiteral("tool_pc_ht(ht_entire_rect|ht_sel_page) rot_270 "));
    QCOMPARE(streamed(sx_point{0.5, 2}, sx_rect{1, 2, 3, 4}, sx_size{1, 2}),
             QStringLiteral("point(0.5; 2) rect(1;2 3x4) size(1x2) "));
    const sx_color grey = byteColor(color_i_g, {7});
    QCOMPARE(streamed(grey, &grey, static_cast<const sx_color*>(nullptr)),
             QStringLiteral("color_i_g(g:7) color_i_g(g:7) sx_color(null) "));
}

void TestSxPrinters::streamKeepsItsSettings()
{
    QString out;
    QDebug dbg(&out);
    dbg.nospace().quote();
    dbg << SX::PDF::annot_type_text << QStringLiteral("q") << SX::pdf_action_goto_URI << L"w\u00e9de";
    QVERIFY(!dbg.autoInsertSpaces());
    // Texts of engine values are never quoted; the stream's own quoting still applies to others.
    QCOMPARE(out, QStringLiteral("annot_type_text\"q\"pdf_action_goto_URIwéde"));
}

void TestSxPrinters::streamResetsNumberFormat()
{
    QString out;
    {
        QDebug dbg(&out);
        dbg.nospace();
        dbg << qSetRealNumberPrecision(1);
        dbg << SX::sx_matrix{1, 0, 0, 1, 0.5, 0} << ' ' << 0.25;
    }
    QCOMPARE(out, QStringLiteral("matrix(dx: 0.50, dy: 0.00, m11: 1.00, m22: 1.00) 0.3"));
}

void TestSxPrinters::streamedObjects()
{
    Fakes::Exception exception(SX::SxErrorOutOfRange);
    QCOMPARE(streamed(static_cast<SX::IException*>(&exception)), QStringLiteral("SxErrorOutOfRange "));
    QCOMPARE(streamed(static_cast<SX::IException*>(nullptr)), QStringLiteral("SxNullException "));
    QCOMPARE(streamed(static_cast<const wchar_t*>(nullptr), L"x"), QStringLiteral(" x "));
}

void TestSxPrinters::streamedStringKeepsItsReference()
{
    Fakes::String text(L"name \u00fc");
    {
        SX::ObjPtr<SX::IString> held(&text);
        QCOMPARE(streamed(held), QString::fromUtf8("name ü "));
        QCOMPARE(text.refs, 1ul);
        QCOMPARE(streamed(SX::ObjPtr<SX::IString>()), QStringLiteral(" "));
    }
    QCOMPARE(text.refs, 0ul);
}

QTEST_APPLESS_MAIN(TestSxPrinters)
#include "tst_sxprinters.moc"
