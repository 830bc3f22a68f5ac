/*
 * Checks the texts that SX::Debug builds for engine values and the QDebug operators that put the
 * same texts into a log. The printer tests call the Debug functions directly, while the stream
 * tests go through streamed(), which writes its arguments to a default QDebug and returns the
 * result. Engine interfaces are played by objects from Fakes, so no engine is started and the test
 * functions share no state. Every expected text is compared character by character, including the
 * separators, so a change to a format has to be made here as well.
 */
#include "sx/sxdebug.h"
#include "sx/sxdebugstream.h"
#include "sxfakes.h"

#include <QtTest>

#include <cstring>
#include <limits>

// Lets sx_matrix be stored in a QVariant, which addColumn() and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(SX::sx_matrix)

namespace {

using Fakes::byteColor;
using Fakes::floatColor;

// What a default debug stream writes for the values, as a log line would show it.
template <class... T>
QString streamed(const T&... values)
{
    // A default QDebug adds a space after each value, which is why the expected texts of this
    // helper end in one.
    QString out;
    {
        // The braced list below guarantees that the values are written from left to right. Each
        // write is followed by a 0 that merely fills the list.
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
    void paints();
    void segments_data();
    void segments();
    void paths();
    void fontsAndTextStyles();
    void regionsPointsBitmapsDocuments();
    void streamedEngineObjects();
};

void TestSxPrinters::colors_data()
{
    using namespace SX;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The text is already made while the rows are built, so colors() is left with a plain
    // comparison.
    const auto row = [](const char* name, const sx_color& c, const char* expected) {
        QTest::newRow(name) << Debug::colorToString(c) << expected;
    };
    row("grey", byteColor(color_i_g, {128}), "color_i_g(g:128)");
    row("rgb", byteColor(color_ti_rgb, {255, 0, 0}), "color_ti_rgb(r:255, g:0, b:0)");
    row("rgba", byteColor(color_ti_rgba, {1, 2, 3, 255}), "color_ti_rgba(r:1, g:2, b:3, a:255)");
    row("cmyk", byteColor(color_ti_cmyk, {10, 20, 30, 40}), "color_ti_cmyk(c:10, m:20, y:30, k:40)");
    // Float channels are written with at most six significant digits and no trailing zeros: 0.1f
    // is not exactly 0.1 but still prints as 0.1, and 1e-7f turns into 1e-07.
    row("grey float", floatColor(color_tf_g, {0.5f}), "color_tf_g(g:0.5)");
    row("rgb float", floatColor(color_tf_rgb, {1.0f, 0.1f, 0.0f}), "color_tf_rgb(r:1, g:0.1, b:0)");
    row("rgba float", floatColor(color_tf_rgba, {0.25f, 0.5f, 0.75f, 1e-7f}),
        "color_tf_rgba(r:0.25, g:0.5, b:0.75, a:1e-07)");
    row("cmyk float", floatColor(color_f_cmyk, {0.0f, 0.333333f, 1.0f, 0.125f}),
        "color_f_cmyk(c:0, m:0.333333, y:1, k:0.125)");
    // A tag that names no colour format must print as none, without reading the channels, although
    // bytes are set here.
    row("tag 0", byteColor(0, {1, 2, 3}), "color(none)");
    row("tag 5", byteColor(5, {1, 2, 3}), "color(none)");
    // The cast selects the overload for pointers, which has to accept null. A valid pointer,
    // tested below, prints exactly like the value.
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
    // The members are listed in the order m11, m12, m21, m22, dx, dy, while the text starts with
    // the offsets, as the rotation row shows: {0, 1, -1, 0, 5, 6} has dx 5 and m12 1.
    QTest::addColumn<SX::sx_matrix>("matrix");
    QTest::addColumn<QString>("text");
    // The two skew members are left out when both are zero, which keeps the common case short.
    QTest::newRow("identity") << SX::sx_matrix{1, 0, 0, 1, 0, 0} << "matrix(dx: 0.00, dy: 0.00, m11: 1.00, m22: 1.00)";
    // Negative zero equals zero, so the skew part stays away here too. The offset 10.125 is
    // rounded up to 10.13.
    QTest::newRow("negative zero") << SX::sx_matrix{2, -0.0, 0, -0.5, 10.125, -3}
                                   << "matrix(dx: 10.13, dy: -3.00, m11: 2.00, m22: -0.50)";
    // The decision depends on the value and not on its rounded text: 0.001 prints as 0.00, yet it
    // brings in both skew members.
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
    // Six significant digits apply here as well, so 1e6 switches to the exponent form and -1/3 is
    // cut to -0.333333.
    QCOMPARE(SX::Debug::pointToString({1e6, -1.0 / 3}), QStringLiteral("point(1e+06; -0.333333)"));
    // The last two numbers are printed as they are stored, 3x4. They are not differences from the
    // first two, which would give 2x2.
    QCOMPARE(SX::Debug::rectToString({1, 2, 3, 4}), QStringLiteral("rect(1;2 3x4)"));
    QCOMPARE(SX::Debug::sizeToString({612, 792.5}), QStringLiteral("size(612x792.5)"));
    QCOMPARE(SX::Debug::quadToString({{1, 2}, {3, 4}, {5, 6}, {7, 8.5}}),
             QStringLiteral("quad({1, 2}, {3, 4}, {5, 6}, {7, 8.5})"));
}

void TestSxPrinters::streamWritesThePrinterText()
{
    using namespace SX;
    QCOMPARE(streamed("mode:", Viewer::tool_mode_annot), QStringLiteral("mode: tool_mode_annot "));
    // A number without an enumerator keeps its value in the text, so it can still be identified in
    // a log.
    QCOMPARE(streamed(Viewer::tool_mode(12)), QStringLiteral("tool_mode_invalid(12) "));
    QCOMPARE(streamed(PDF::annot_type_ink, Viewer::tool_pc_mode_edit_text, viewer_event_set_page),
             QStringLiteral("annot_type_ink tool_pc_mode_edit_text viewer_event_set_page "));
    // Pixel formats show their number in hexadecimal next to the name.
    QCOMPARE(streamed(line_cap_round, line_join(7), PixelFormat_RGBA, sx_tool_act(0x101)),
             QStringLiteral("line_cap_round line_join_invalid(7) PixelFormat_RGBA(0x0448) sx_tool_change "));
    // Set flags are joined by a bar. An empty set still prints the name of its type with empty
    // brackets, so it does not disappear from the line.
    QCOMPARE(streamed(AnnotFlags(annot_flags_invisible) | annot_flags_locked, PDF::AnnotTypes()),
             QStringLiteral("annot_flags(invisible|locked) annot_type() "));
    // The order of the flags comes from the printer: ht_entire_rect is written first although it
    // is the second operand here.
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
    // Both settings are changed from what a fresh stream has for spacing and made explicit for
    // quoting, so an operator that altered either would show up in the output.
    dbg.nospace().quote();
    dbg << SX::PDF::annot_type_text << QStringLiteral("q") << SX::pdf_action_goto_URI << L"w\u00e9de";
    // An operator that switches spacing off for its own text must put back what it found, not turn
    // spacing on.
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
        // The precision of 1 must not reach the matrix, whose offset prints as 0.50, and must
        // still apply afterwards: 0.25 comes out as 0.3. If the two decimals of the matrix leaked
        // into the stream, the last number would be 0.25.
        dbg << qSetRealNumberPrecision(1);
        dbg << SX::sx_matrix{1, 0, 0, 1, 0.5, 0} << ' ' << 0.25;
    }
    QCOMPARE(out, QStringLiteral("matrix(dx: 0.50, dy: 0.00, m11: 1.00, m22: 1.00) 0.3"));
}

void TestSxPrinters::streamedObjects()
{
    // Exceptions are written as the name of their error code, and a null one gets a name of its
    // own.
    Fakes::Exception exception(SX::SxErrorOutOfRange);
    QCOMPARE(streamed(static_cast<SX::IException*>(&exception)), QStringLiteral("SxErrorOutOfRange "));
    QCOMPARE(streamed(static_cast<SX::IException*>(nullptr)), QStringLiteral("SxNullException "));
    // A null wide string counts as empty text, so only the automatic space is written for it.
    QCOMPARE(streamed(static_cast<const wchar_t*>(nullptr), L"x"), QStringLiteral(" x "));
}

void TestSxPrinters::streamedStringKeepsItsReference()
{
    // The fake starts without references, so the counts below are those of the smart pointer
    // alone.
    Fakes::String text(L"name \u00fc");
    {
        SX::ObjPtr<SX::IString> held(&text);
        QCOMPARE(streamed(held), QString::fromUtf8("name ü "));
        // Writing the string must neither keep a reference nor give one up. The count is still the
        // single one of held.
        QCOMPARE(text.refs, 1ul);
        QCOMPARE(streamed(SX::ObjPtr<SX::IString>()), QStringLiteral(" "));
    }
    QCOMPARE(text.refs, 0ul);
}

void TestSxPrinters::paints()
{
    using namespace SX;
    const sx_color red = byteColor(color_ti_rgb, {255, 0, 0});
    // The brush does have a colour, but only a solid brush prints it. The place after the last
    // comma stays empty, just as for a solid brush without a colour.
    Fakes::Brush gradient(brush_type_lgradient, 1.0, &red);
    QCOMPARE(Debug::brushToString(&gradient), QStringLiteral("brush(brush_type_lgradient, opacity: 1, )"));
    Fakes::Brush solidNoColour(brush_type_solid, 0.5);
    QCOMPARE(Debug::brushToString(&solidNoColour), QStringLiteral("brush(brush_type_solid, opacity: 0.5, )"));
    Fakes::Brush solid(brush_type_solid, 0.25, &red);
    QCOMPARE(Debug::brushToString(&solid),
             QStringLiteral("brush(brush_type_solid, opacity: 0.25, color_ti_rgb(r:255, g:0, b:0))"));
    // A type without an enumerator is printed with its number, and the rest of the text is built
    // as usual.
    Fakes::Brush odd(9, 1.0);
    QCOMPARE(Debug::brushToString(&odd), QStringLiteral("brush(brush_type_invalid(9), opacity: 1, )"));
    QCOMPARE(Debug::brushToString(nullptr), QStringLiteral("brush(null)"));

    Fakes::DashStyle dashes({3, 1}, 0);
    QCOMPARE(Debug::dashStyleToString(&dashes), QStringLiteral("dashStyle(count: 2, phase: 0, dashes(3, 1)"));
    Fakes::DashStyle none({}, 0);
    QCOMPARE(Debug::dashStyleToString(&none), QStringLiteral("dashStyle(count: 0, phase: 0, dashes()"));
    QCOMPARE(Debug::dashStyleToString(nullptr), QStringLiteral("dashStyle(null)"));

    Fakes::Pen pen(1.5, line_cap_round, 9, 10, &dashes);
    QCOMPARE(Debug::penToString(&pen), QStringLiteral("pen(width: 1.5, line_cap_round, line_join_invalid(9), "
                                                      "miter_limit: 10, dashStyle(count: 2, phase: 0, dashes(3, 1))"));
    // Created without a dash style, which the pen text shows by including the null text of the
    // dash style printer.
    Fakes::Pen solidPen(0, line_cap_butt, line_join_bevel, 4);
    QCOMPARE(Debug::penToString(&solidPen),
             QStringLiteral("pen(width: 0, line_cap_butt, line_join_bevel, miter_limit: 4, dashStyle(null))"));
    QCOMPARE(Debug::penToString(nullptr), QStringLiteral("pen(null)"));
}

void TestSxPrinters::segments_data()
{
    // The type is a plain number so that rows can also use values outside the known range. Those,
    // 0 and 6, give an empty text.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("line") << 1 << "line{1, 2}";
    QTest::newRow("sline") << 2 << "sline{(1, 2) (3.5, 4)}";
    QTest::newRow("bezier") << 3 << "bezier{(1, 2) (3.5, 4) (5, -6)}";
    QTest::newRow("qbezier") << 4 << "qbezier{(1, 2) (3.5, 4)}";
    QTest::newRow("arc") << 5 << "arc{pt(1, 2) sz(10x20) rot() large sweep";
    QTest::newRow("type 0") << 0 << "";
    QTest::newRow("type 6") << 6 << "";
}

void TestSxPrinters::segments()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    // Each row gets the same three points, and the type alone decides how many are printed: one
    // for a line or an arc, two for sline and qbezier, three for a bezier.
    Fakes::Segment segment(type, {{1, 2}, {3.5, 4}, {5, -6}});
    // The arc values are set for every row to show that the other types ignore them.
    segment.arcRadii = {10, 20};
    segment.arcRotation = 45;
    segment.arcLarge = true;
    segment.arcSweep = true;
    QCOMPARE(SX::Debug::segmentToString(&segment), text);
}

void TestSxPrinters::paths()
{
    using namespace SX;
    // One line segment is shared by both figures, which take it by pointer.
    Fakes::Segment line(segment_type_line, {{10, 0}});
    Fakes::Segment arc(segment_type_arc, {{5, 5}});
    arc.arcRadii = {2, 3};
    // arcLarge is not set, so the text has just the word sweep. Each flag adds its word only when
    // it is true.
    arc.arcSweep = true;
    Fakes::Figure open(fig_line, false, false, {0, 0}, {&line});
    Fakes::Figure closed(fig_complex, true, true, {1, 1}, {&line, &arc});
    // The start point is printed before the segments, and the segments are joined by commas.
    QCOMPARE(Debug::figureToString(&closed),
             QStringLiteral("fig_complex{closed filled from: point(1; 1) line{10, 0}, arc{pt(5, 5) sz(2x3) rot() sweep}"));
    QCOMPARE(Debug::figureToString(nullptr), QStringLiteral("IFigure(null)"));
    QCOMPARE(Debug::segmentToString(nullptr), QStringLiteral("ISegment(null)"));

    // The first argument is the fill rule, where 1 prints as nonzero and 0 as evenodd. The number
    // of figures is left out when there is exactly one.
    Fakes::Path single(1, {0, 0, 10, 0.5}, {&open});
    QCOMPARE(Debug::pathToString(&single),
             QStringLiteral("nonzero bbox(0,0 10x0.5) fig_line{open no-fill from: point(0; 0) line{10, 0}}"));
    // The same figure is passed twice, since only the count and the semicolon between figures
    // matter.
    Fakes::Path two(0, {1, 2, 3, 4}, {&open, &open});
    QCOMPARE(Debug::pathToString(&two),
             QStringLiteral("evenodd bbox(1,2 3x4) items(2) fig_line{open no-fill from: point(0; 0) line{10, 0}}; "
                            "fig_line{open no-fill from: point(0; 0) line{10, 0}}"));
    // An empty path does print its count, items(0), and nothing after it.
    Fakes::Path empty(0, {0, 0, 0, 0}, {});
    QCOMPARE(Debug::pathToString(&empty), QStringLiteral("evenodd bbox(0,0 0x0) items(0) "));
    QCOMPARE(Debug::pathToString(nullptr), QStringLiteral("IPath(null)"));
}

void TestSxPrinters::fontsAndTextStyles()
{
    using namespace SX;
    // Counts the strings handed out by the fakes and not yet released, so a printer that forgets
    // to release one leaves the count above zero.
    Fakes::StringSource strings;
    Fakes::Font font(&strings);
    // The address differs from run to run, so it is built with the same helper instead of being
    // written out.
    QCOMPARE(Debug::fontToString(&font),
             QStringLiteral("PDF::IFont(") + Debug::hexString(static_cast<const void*>(&font))
                 + QStringLiteral(", ps: Helvetica, local: Nimbus Sans, enc: WinAnsiEncoding, emb: 0, subset: 1, "
                                  "symb: 0, style: FontSynthStyleBold)"));
    QCOMPARE(strings.alive, 0); // every name released after use
    QCOMPARE(Debug::fontToString(nullptr), QStringLiteral("PDF::IFont(null)"));

    Fakes::FontDescription description(&strings);
    // If the text were filled in by chained arg() calls, a later call would replace the %2 that
    // came in with the family name. The expected text below has it unchanged.
    description.family = L"Odd %2 Family"; // texts from documents are not placeholders
    Fakes::Brush fill(brush_type_solid, 1.0);
    Fakes::Pen pen(1, line_cap_square, line_join_round, 10);
    const sx_color blue = byteColor(color_ti_rgb, {0, 0, 255});
    // The brush is not assigned, so its section has to show the null text while fill and pen are
    // printed in full.
    Fakes::TextStyle style;
    style.description = &description;
    style.color = &blue;
    style.fill = &fill;
    style.pen = &pen;
    const QString address = Debug::hexString(static_cast<const void*>(&style));
    // The fill, brush and pen sections contain the texts of brushToString() and penToString(), so
    // a change to one of those formats also changes this line.
    QCOMPARE(Debug::textStyleToString(&style),
             address + QStringLiteral(", Family: Odd %2 Family, PS: NotoSans-Bold, weight: 700, italic: 0, stretch: 5, "
                                      "size: 12, letterStretch: 1, rise:-2, letterSpacing: 0.5, wordSpacing: 0, "
                                      "leading: 14.4, RTL: 1, vertical: 0, color: #0000ff, "
                                      "fill: {brush(brush_type_solid, opacity: 1, )}, brush{brush(null)}, "
                                      "pen{pen(width: 1, line_cap_square, line_join_round, miter_limit: 10, "
                                      "dashStyle(null))}"));
    QCOMPARE(strings.alive, 0);

    // A missing colour shows as the name of an invalid QColor.
    style.color = nullptr;
    // The name of an invalid QColor is #000000, so in this text a missing colour looks the same as
    // black.
    QVERIFY(Debug::textStyleToString(&style).contains(QStringLiteral(", color: #000000, ")));
    QCOMPARE(Debug::textStyleToString(nullptr), QStringLiteral("ITextStyle{null}"));
}

void TestSxPrinters::regionsPointsBitmapsDocuments()
{
    using namespace SX;
    const sx_quad q1{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const sx_quad q2{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The box is the one the fake reports, not one worked out from the quads: it reads 10x20
    // although the largest coordinate is 8.
    Fakes::Region one({q1});
    QCOMPARE(Debug::regionToString(&one),
             QStringLiteral("region(bbox: rect(0;0 10x20) quad({1, 2}, {3, 4}, {5, 6}, {7, 8}))"));
    // The count appears only for two or more quads. With one or none it is left out, unlike in the
    // path text, which prints a zero.
    Fakes::Region two({q1, q2});
    QCOMPARE(Debug::regionToString(&two),
             QStringLiteral("region(bbox: rect(0;0 10x20), quads count: 2 quad({1, 2}, {3, 4}, {5, 6}, {7, 8}) "
                            "quad({0, 0}, {1, 0}, {0, 1}, {1, 1}))"));
    Fakes::Region none({});
    QCOMPARE(Debug::regionToString(&none), QStringLiteral("region(bbox: rect(0;0 10x20))"));
    QCOMPARE(Debug::regionToString(nullptr), QStringLiteral("region{(null)"));

    // Here too the count is left out for a single point and printed for two.
    Fakes::PointsArray single({{1.5, 2}});
    QCOMPARE(Debug::pointsArrayToString(&single), QStringLiteral("pointsArray( point(1.5; 2))"));
    Fakes::PointsArray pair({{1, 2}, {3, 4}});
    QCOMPARE(Debug::pointsArrayToString(&pair), QStringLiteral("pointsArray(count: 2 point(1; 2) point(3; 4))"));
    QCOMPARE(Debug::pointsArrayToString(nullptr), QStringLiteral("pointsArray(null)"));

    Fakes::Bitmap bitmap;
    QCOMPARE(Debug::bitmapToString(&bitmap), QStringLiteral("bitmap(size: 200x100, dpi: 72.5, PixelFormat_RGBA(0x0448))"));
    QCOMPARE(Debug::bitmapToString(nullptr), QStringLiteral("bitmap(null)"));

    Fakes::Document document;
    // The path holds a %1, which has to come through unchanged and not be taken for a placeholder.
    QCOMPARE(Debug::documentToString(&document), QStringLiteral("IDocument(/tmp/a %1 b.pdf)"));
    QCOMPARE(Debug::documentToString(nullptr), QStringLiteral("IDocument(null)"));
}

void TestSxPrinters::streamedEngineObjects()
{
    using namespace SX;
    Fakes::Pen pen(2, line_cap_butt, line_join_miter, 10);
    Content::IPen* penPtr = &pen;
    // Declared after the pen, so the holder is destroyed first and its release still finds a
    // living object.
    const ObjPtr<Content::IPen> held(penPtr);
    pen.refs = 2; // the holder's own reference
    Fakes::Document document;
    // The null pointer needs the cast, because its type is all that selects the operator and with
    // it the text brush(null).
    QCOMPARE(streamed(penPtr, static_cast<Content::IBrush*>(nullptr), static_cast<PDF::IDocument*>(&document)),
             QStringLiteral("pen(width: 2, line_cap_butt, line_join_miter, miter_limit: 10, dashStyle(null)) "
                            "brush(null) IDocument(/tmp/a %1 b.pdf) "));
    // A smart pointer prints what the raw pointer prints, not an address.
    QCOMPARE(streamed(held), streamed(penPtr));
    // After three writes of the pen the count is what it was set to. Starting from two, an
    // unbalanced release would show as a lower count.
    QCOMPARE(pen.refs, 2ul);
}

// No application object is created, as these tests use neither an event loop nor the engine.
QTEST_APPLESS_MAIN(TestSxPrinters)
#include "tst_sxprinters.moc"
