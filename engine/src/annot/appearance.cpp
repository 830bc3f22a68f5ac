/*
 * Draws an annotation's normal appearance (/AP /N) from the keys in its dictionary, and rewrites
 * the geometry and text style keys it is drawn from. updateAppearance chooses the route by type:
 * free texts go to FreeTextWriter, dashed outlines to writeDashed, popups, links, widgets and
 * stamps with a picture of their own stay as they are, and the rest goes to MuPDF's generator. The
 * two writers here read the dictionary inside fzCall, build the content string outside it, then
 * enter fzCall again to store the form. freeTextFrame holds the text layout for both drawing and
 * caret positions, so the two agree.
 */
#include "appearance.h"

#include "factory.h"
#include "richtext.h"

#include "../content/contentwriter.h"
#include "../content/richcontent.h"
#include "../core/matrix.h"
#include "../fonts/fontembed.h"
#include "../fonts/textfonts.h"

#include <cmath>
#include <cstring>
#include <string>

namespace pdfcore {

namespace {

std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // The decimal point stops this loop, so 100.000 becomes "100." and keeps the zeros of its
    // whole part.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative such as -0.0004 prints as "-0.000" and is stripped to "-0", hence the last
    // replacement.
    return s == "-0" ? "0" : s;
}

// Reads a flat array as x, y pairs. An odd last number is dropped (five numbers give two points),
// and an object that is no array gives an empty list, because its length is 0.
std::vector<SX::sx_point> pointsOf(fz_context* c, pdf_obj* a)
{
    std::vector<SX::sx_point> out;
    for (int i = 0; i + 1 < pdf_array_len(c, a); i += 2)
        out.push_back({pdf_to_real(c, pdf_array_get(c, a, i)), pdf_to_real(c, pdf_array_get(c, a, i + 1))});
    return out;
}

// Returns a new array that the caller owns and leaves the source as it is, so the source may still
// sit in the dictionary while the result is built.
pdf_obj* transformedPoints(fz_context* c, pdf_document* doc, pdf_obj* a, const SX::sx_matrix& m)
{
    pdf_obj* out = pdf_new_array(c, doc, pdf_array_len(c, a));
    for (const SX::sx_point& p : pointsOf(c, a)) {
        const SX::sx_point q = transform(m, p);
        pdf_array_push_real(c, out, q.x);
        pdf_array_push_real(c, out, q.y);
    }
    return out;
}

// The annotation's pdf_annot on a freshly loaded page; the caller drops the page.
pdf_annot* findAnnot(fz_context* c, pdf_page* page, pdf_obj* obj)
{
    // Both sides are resolved before the pointers are compared, so a reference and the dictionary
    // it leads to count as the same annotation.
    pdf_obj* target = pdf_resolve_indirect(c, obj);
    for (pdf_annot* a = pdf_first_annot(c, page); a; a = pdf_next_annot(c, a))
        if (pdf_resolve_indirect(c, pdf_annot_obj(c, a)) == target)
            return a;
    // MuPDF lists form widgets apart from the other annotations, so the first loop does not meet
    // them.
    for (pdf_annot* a = pdf_first_widget(c, page); a; a = pdf_next_widget(c, a))
        if (pdf_resolve_indirect(c, pdf_annot_obj(c, a)) == target)
            return a;
    return nullptr;
}

// Lets MuPDF draw the appearance. It needs the annotation on a page: when /P leads to no page
// number, or the page does not list the annotation, nothing is changed and nothing is thrown.
void mupdfUpdate(DocCore& core, AnnotData& a)
{
    pdf_document* doc = core.doc();
    fzCall([&](fz_context* c) {
        pdf_obj* pageObj = pdf_dict_get(c, a.obj, PDF_NAME(P));
        const int index = pageNumber(c, core, pageObj);
        if (index < 0)
            return;
        pdf_page* page = pdf_load_page(c, doc, index);
        fz_try(c)
        {
            pdf_annot* annot = findAnnot(c, page, a.obj);
            if (annot) {
                // The mark comes first because it is what makes pdf_update_annot build a new
                // appearance instead of keeping the present one.
                pdf_dirty_annot(c, annot);
                pdf_update_annot(c, annot);
            }
        }
        fz_always(c)
        {
            // In fz_always, so the page is released when the update throws too.
            fz_drop_page(c, reinterpret_cast<fz_page*>(page));
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
}

// Writes buf as the annotation's normal appearance with the given box and resources.
void putAppearance(fz_context* c, pdf_document* doc, pdf_obj* annot, fz_rect bbox, fz_matrix matrix, pdf_obj* res,
                   fz_buffer* buf)
{
    pdf_obj* form = pdf_new_xobject(c, doc, bbox, matrix, res, buf);
    fz_try(c)
    {
        // This puts a new /AP dictionary in place of the old one, so rollover and down appearances
        // of the old drawing go with it and cannot show outdated content.
        pdf_obj* ap = pdf_dict_put_dict(c, annot, PDF_NAME(AP), 1);
        pdf_dict_put(c, ap, PDF_NAME(N), form);
    }
    fz_always(c)
    {
        // The dictionary holds its own reference by now, so the one from pdf_new_xobject is given
        // back on success and failure alike.
        pdf_drop_obj(c, form);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// Returns a new resource dictionary that the caller drops. /GS0 exists just when /CA is a number,
// the same test the writers make before they emit "/GS0 gs"; the two tests must stay alike, or the
// content would name a missing state.
pdf_obj* opacityResources(fz_context* c, pdf_document* doc, pdf_obj* annot)
{
    pdf_obj* res = pdf_new_dict(c, doc, 2);
    pdf_obj* ca = pdf_dict_get(c, annot, PDF_NAME(CA));
    if (pdf_is_number(c, ca)) {
        pdf_obj* gs = pdf_new_dict(c, doc, 2);
        // res owns gs from here on, so the two puts below work on a borrowed pointer that needs no
        // drop.
        pdf_dict_puts_drop(c, pdf_dict_put_dict(c, res, PDF_NAME(ExtGState), 1), "GS0", gs);
        // One /CA value serves both strokes (CA) and fills (ca), so the outline and the inside
        // fade together.
        pdf_dict_put_real(c, gs, PDF_NAME(CA), pdf_to_real(c, ca));
        pdf_dict_put_real(c, gs, PDF_NAME(ca), pdf_to_real(c, ca));
    }
    return res;
}

// A colour array of the file, read inside fzCall and written out after it.
struct PdfColor {
    // The length of the array in the file, not cut to 4: an array of five numbers keeps n = 5 and
    // so matches no colour space in colorOp.
    int n = 0;
    double v[4] = {0, 0, 0, 0};
};

// A missing key gives n = 0, which colorOp turns into an empty string, meaning no colour.
PdfColor colorOf(fz_context* c, pdf_obj* arr)
{
    PdfColor col;
    col.n = pdf_array_len(c, arr);
    for (int i = 0; i < col.n && i < 4; ++i)
        col.v[i] = pdf_to_real(c, pdf_array_get(c, arr, i));
    return col;
}

// The number of components picks the operator: 1 is grey, 3 is RGB, 4 is CMYK. So 1 0 0 as a
// stroke gives "1 0 0 RG". Other counts give an empty string, which callers read as "do not
// paint".
std::string colorOp(const PdfColor& col, bool stroke)
{
    std::string s;
    for (int i = 0; i < col.n && i < 4; ++i)
        s += num(col.v[i]) + " ";
    if (col.n == 1)
        return s + (stroke ? "G\n" : "g\n");
    if (col.n == 3)
        return s + (stroke ? "RG\n" : "rg\n");
    if (col.n == 4)
        return s + (stroke ? "K\n" : "k\n");
    return std::string();
}

// Dashed borders of squares, circles, polygons, polylines and lines (MuPDF ignores /BS /D).
void writeDashed(DocCore& core, AnnotData& a)
{
    pdf_document* doc = core.doc();
    const bool boxed = a.type == SX::PDF::annot_type_square || a.type == SX::PDF::annot_type_circle;
    double w = 0;
    fz_rect rect = fz_empty_rect;
    bool opacity = false;
    PdfColor stroke, fillColor;
    pdf_obj* dash = nullptr;
    pdf_obj* vertices = nullptr;
    int dashCount = 0, pointCount = 0;
    // First pass: plain values, borrowed pointers and array lengths. The pointers stay good until
    // the last fzCall below, as nothing changes the dictionary in between.
    fzCall([&](fz_context* c) {
        w = borderWidthOf(c, a.obj);
        dash = pdf_dict_get(c, pdf_dict_get(c, a.obj, PDF_NAME(BS)), PDF_NAME(D));
        dashCount = std::max(0, pdf_array_len(c, dash));
        rect = pdf_to_rect(c, pdf_dict_get(c, a.obj, PDF_NAME(Rect)));
        opacity = pdf_is_number(c, pdf_dict_get(c, a.obj, PDF_NAME(CA)));
        stroke = colorOf(c, pdf_dict_get(c, a.obj, PDF_NAME(C)));
        fillColor = colorOf(c, pdf_dict_get(c, a.obj, PDF_NAME(IC)));
        if (!boxed) {
            // A line keeps its two end points in /L as four numbers, which makes pointCount 2;
            // polygons and polylines use /Vertices.
            vertices = pdf_dict_get(c, a.obj, a.type == SX::PDF::annot_type_line ? PDF_NAME(L) : PDF_NAME(Vertices));
            pointCount = std::max(0, pdf_array_len(c, vertices) / 2);
        }
    });
    // The vectors get their size between the two passes because a MuPDF error leaves by longjmp,
    // which runs no C++ destructors; the second pass just fills memory that is already there.
    std::vector<double> dashValues(static_cast<size_t>(dashCount));
    std::vector<SX::sx_point> p(static_cast<size_t>(pointCount));
    fzCall([&](fz_context* c) {
        for (int i = 0; i < dashCount; ++i)
            dashValues[i] = pdf_to_real(c, pdf_array_get(c, dash, i));
        for (int i = 0; i < pointCount; ++i)
            p[i] = {pdf_to_real(c, pdf_array_get(c, vertices, 2 * i)), pdf_to_real(c, pdf_array_get(c, vertices, 2 * i + 1))};
    });
    std::string dashes;
    for (double d : dashValues)
        dashes += num(d) + " ";
    // Without a /D array the pattern is 3 units on and 3 off, the default PDF gives for dashed
    // borders.
    if (dashes.empty())
        dashes = "3 ";
    std::string s = "q\n";
    if (opacity)
        s += "/GS0 gs\n";
    s += num(w) + " w [" + dashes + "] 0 d\n";
    s += colorOp(stroke, true);
    const std::string fill = colorOp(fillColor, false);
    s += fill;
    std::string path;
    bool closed = true;
    // A stroke lies half on each side of its path, so squares and circles are pulled in by half
    // the width and their outer edge meets /Rect. With /Rect 10 10 110 60 and width 2 the square
    // is "11 11 98 48 re".
    const double h = w / 2;
    if (a.type == SX::PDF::annot_type_square) {
        path = num(rect.x0 + h) + " " + num(rect.y0 + h) + " " + num(rect.x1 - rect.x0 - w) + " " +
               num(rect.y1 - rect.y0 - w) + " re\n";
    } else if (a.type == SX::PDF::annot_type_circle) {
        // Four Bezier quarters, from the rightmost point over the top, the left and the bottom
        // back to the start. k sets the control points at the share of the radius that makes a
        // cubic curve follow a quarter circle closely.
        const double rx = (rect.x1 - rect.x0 - w) / 2, ry = (rect.y1 - rect.y0 - w) / 2;
        const double cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2, k = 0.5523;
        path = num(cx + rx) + " " + num(cy) + " m\n";
        path += num(cx + rx) + " " + num(cy + ry * k) + " " + num(cx + rx * k) + " " + num(cy + ry) + " " + num(cx) + " " + num(cy + ry) + " c\n";
        path += num(cx - rx * k) + " " + num(cy + ry) + " " + num(cx - rx) + " " + num(cy + ry * k) + " " + num(cx - rx) + " " + num(cy) + " c\n";
        path += num(cx - rx) + " " + num(cy - ry * k) + " " + num(cx - rx * k) + " " + num(cy - ry) + " " + num(cx) + " " + num(cy - ry) + " c\n";
        path += num(cx + rx * k) + " " + num(cy - ry) + " " + num(cx + rx) + " " + num(cy - ry * k) + " " + num(cx + rx) + " " + num(cy) + " c\n";
    } else {
        // A polygon alone is closed with "h" and can be filled; polylines and lines are just
        // stroked, whatever /IC holds.
        closed = a.type == SX::PDF::annot_type_polygon;
        for (size_t i = 0; i < p.size(); ++i)
            path += num(p[i].x) + " " + num(p[i].y) + (i ? " l\n" : " m\n");
        if (closed)
            path += "h\n";
        // For these types the points decide the rectangle, not the reverse. The box around them
        // grows by the width plus 1 on each side: points (10, 10) and (50, 30) with width 2 give 7
        // 7 53 33, which becomes both the form's box and /Rect.
        fz_rect box = fz_empty_rect;
        for (const SX::sx_point& q : p)
            box = fz_include_point_in_rect(box, fz_make_point(static_cast<float>(q.x), static_cast<float>(q.y)));
        if (!fz_is_empty_rect(box))
            rect = fz_expand_rect(box, static_cast<float>(w + 1));
    }
    // "B" fills and strokes, "S" strokes alone; without a fill colour a "B" would paint the inside
    // with the default black.
    s += path + (closed && !fill.empty() ? "B\n" : "S\n") + "Q\n";
    fzCall([&](fz_context* c) {
        // Made before fz_try, so if this call throws there is nothing to release yet. fz_var below
        // keeps res readable in fz_always after a jump.
        fz_buffer* buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(s.data()), s.size());
        pdf_obj* res = nullptr;
        fz_var(res);
        fz_try(c)
        {
            res = opacityResources(c, doc, a.obj);
            // Squares and circles were drawn to fit /Rect, so theirs stays untouched.
            if (!boxed)
                pdf_dict_put_rect(c, a.obj, PDF_NAME(Rect), rect);
            // The form's box equals /Rect and its matrix is the identity, so a viewer shows the
            // form unscaled and unshifted; that is why the path above can use annotation space
            // coordinates directly.
            putAppearance(c, doc, a.obj, rect, fz_identity, res, buf);
        }
        fz_always(c)
        {
            pdf_drop_obj(c, res);
            fz_drop_buffer(c, buf);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
}

// Makes a PDF literal string. Parentheses and backslashes are escaped, since they would otherwise
// end or alter the string: a(b gives (a\(b).
std::string pdfString(const std::string& bytes)
{
    std::string s = "(";
    for (unsigned char ch : bytes) {
        if (ch == '(' || ch == ')' || ch == '\\')
            s += '\\';
        s += static_cast<char>(ch);
    }
    return s + ")";
}

// Emits one text matrix and one string per glyph, so the position of a glyph does not depend on
// the width of the one before. With x = 2, xScale = 12 and a glyph at 0.5 with no offset, the text
// matrix ends in x = 2 + 0.5 * 12 = 8. glyphOp supplies the font and string; an empty answer
// leaves the glyph out.
std::string shapedOps(const std::wstring& text, const std::vector<ShapedGlyph>& glyphs, double x, double y,
                      double xScale, double yScale, const std::string& slant, int renderMode,
                      const std::function<std::string(size_t)>& glyphOp)
{
    std::string s;
    // Index just past the cluster whose span is open. Glyphs before it are already covered, which
    // keeps spans from nesting.
    size_t spanEnd = 0;
    for (size_t gi = 0; gi < glyphs.size(); ++gi) {
        const ShapedGlyph& g = glyphs[gi];
        // A cluster of several glyphs or characters (a ligature, a mark, a vowel drawn before its
        // consonant) extracts as its characters; a right-to-left ligature has its invisible parts
        // instead.
        if (gi >= spanEnd && g.face >= 0) {
            // A cluster runs as long as neighbouring glyphs share the face and the first
            // character.
            size_t e = gi + 1;
            while (e < glyphs.size() && glyphs[e].face == g.face && glyphs[e].first == g.first)
                ++e;
            const auto visible = std::count_if(glyphs.begin() + static_cast<std::ptrdiff_t>(gi),
                                               glyphs.begin() + static_cast<std::ptrdiff_t>(e),
                                               [](const ShapedGlyph& h) { return !h.invisible; });
            // A left-to-right "fi" ligature is one glyph for two characters and gets a span; a
            // plain letter, one visible glyph for one character, needs none.
            if ((visible > 1 || (g.count > 1 && !g.rtl)) && g.first < text.size()) {
                s += actualTextSpan(text.substr(g.first, g.count), g.rtl);
                spanEnd = e;
            }
        }
        const std::string op = glyphOp(gi);
        // An invisible glyph is drawn in render mode 3, after which renderMode is restored, so it
        // must be the mode the surrounding text uses or the following glyphs would change their
        // look.
        if (!op.empty())
            s += std::string(g.invisible ? "3 Tr " : "") + slant + num(x + (g.x + g.dx) * xScale) + " " +
                 num(y + g.dy * yScale) + " Tm " + op + " Tj\n" + (g.invisible ? std::to_string(renderMode) + " Tr\n" : "");
        // Stands outside the test for an empty op: the span has to be closed even when its last
        // glyph draws nothing.
        if (gi + 1 == spanEnd)
            s += "EMC\n";
    }
    return s;
}

} // namespace

// The result belongs between BT and ET, with renderMode already in force. It leaves the text
// matrix at the last glyph drawn, so the next text needs a matrix of its own.
std::string shapedLineOps(const std::wstring& text, const std::vector<ShapedGlyph>& glyphs, double x, double y,
                          double xScale, double yScale, const std::string& slant, int renderMode,
                          const std::function<std::string(size_t)>& glyphOp)
{
    return shapedOps(text, glyphs, x, y, xScale, yScale, slant, renderMode, glyphOp);
}

// Lays the text out upright in a box from (0, 0) to (w, h) with y up, and gives the start of each
// line's baseline. Rotation is kept apart in matrix and the place on the page in origin, so the
// line code need not know about either.
FreeTextFrame freeTextFrame(AnnotData& a, const std::wstring& text, const TextStyle& style)
{
    FreeTextFrame f;
    fz_rect rect = fz_empty_rect;
    int rot = 0;
    fzCall([&](fz_context* c) {
        rect = pdf_to_rect(c, pdf_dict_get(c, a.obj, PDF_NAME(Rect)));
        // Brings any angle into 0 to 359: -90 % 360 is -90, plus 360 is 270, and the last modulo
        // leaves 270.
        rot = ((pdf_dict_get_int(c, a.obj, PDF_NAME(Rotate)) % 360) + 360) % 360;
        f.bw = borderWidthOf(c, a.obj);
        // borderWidthOf answers 1 when no key is present; a free text with neither /BS nor /Border
        // has no border at all.
        if (!pdf_dict_get(c, a.obj, PDF_NAME(BS)) && !pdf_dict_get(c, a.obj, PDF_NAME(Border)))
            f.bw = 0;
    });
    const double rw = rect.x1 - rect.x0, rh = rect.y1 - rect.y0;
    // At a quarter turn the lines run along the rectangle's height, so a 200 by 50 rectangle
    // turned by 90 is laid out as 50 wide and 200 high.
    const bool swap = rot == 90 || rot == 270;
    f.w = swap ? rh : rw;
    f.h = swap ? rw : rh;
    const double pad = f.bw + 2;
    TextStyle measured = style;
    fz_font* program = nullptr;
    if (installedFaceFor(style, &f.face)) {
        fzCall([&](fz_context* c) { program = faceProgram(c, f.face); });
        f.installed = program != nullptr;
    }
    if (f.installed) {
        // A face that has the wanted stretch by itself is measured at 100. Otherwise the text
        // would be narrowed twice, once by the face and once by the horizontal scale taken from
        // measured.
        if (f.face.stretch == stretchClass(style.stretch))
            measured.stretch = 100;
        // Bold is imitated when weight 600 or more is asked for and the face is lighter or marked
        // as emboldened; the slant below works the same way.
        f.fakeBold = style.weight >= 600 && (f.face.weight < 600 || f.face.emboldened);
        f.fakeItalic = style.italic && (f.face.style == 0 || f.face.slanted);
    }
    f.hscale = measured.stretch;
    // guards its own MuPDF calls
    f.lay = layoutText(ctx(), text, measured, std::max(1.0, f.w - 2 * pad), program, f.installed ? &f.face : nullptr);
    // The font program served the measuring above; null, when no installed face was found, is fine
    // for fz_drop_font.
    fz_drop_font(ctx(), program);
    // The first baseline lies an ascent below the top padding, and the following ones go down by
    // the line height. With h = 100, border 1 (so pad 3), ascent 9 and line height 12 the
    // baselines are 88, 76, 64.
    double y = f.h - pad - f.lay.ascent;
    for (const LaidLine& line : f.lay.lines) {
        double x = pad;
        if (style.align == 1)
            x = (f.w - line.width) / 2;
        else if (style.align == 2)
            x = f.w - pad - line.width;
        f.lineX.push_back(x);
        f.lineY.push_back(y);
        y -= f.lay.lineHeight;
    }
    // Each matrix turns the box and shifts it back to start at (0, 0). For 90 degrees (x, y) goes
    // to (h - y, x), so a box 50 by 200 fills 200 by 50, the shape of the rectangle.
    if (rot == 90)
        f.matrix = fz_make_matrix(0, 1, -1, 0, static_cast<float>(f.h), 0);
    else if (rot == 180)
        f.matrix = fz_make_matrix(-1, 0, 0, -1, static_cast<float>(f.w), static_cast<float>(f.h));
    else if (rot == 270)
        f.matrix = fz_make_matrix(0, -1, 1, 0, 0, static_cast<float>(f.w));
    // Not part of the matrix because a viewer places the form on /Rect by itself; freeTextCarets
    // has to add it by hand.
    f.origin = fz_make_point(rect.x0, rect.y0);
    return f;
}

// One caret per character plus one behind the last, in annotation space. Indexes count in text as
// passed in, so it must be the same string the caller edits. A position that no line covers keeps
// its default values.
std::vector<TextCaret> freeTextCarets(AnnotData& a, const std::wstring& text)
{
    const TextStyle style = readTextStyle(a);
    std::vector<TextCaret> out(text.size() + 1);
    std::vector<bool> set(out.size(), false);
    const FreeTextFrame f = freeTextFrame(a, text, style);
    const double descent = f.lay.lineHeight - f.lay.ascent;
    // Takes a point from the upright layout to the page: first the rotation the form also uses,
    // then the corner of /Rect.
    auto place = [&](double x, double y) {
        fz_point p = fz_transform_point(fz_make_point(static_cast<float>(x), static_cast<float>(y)), f.matrix);
        return SX::sx_point{p.x + f.origin.x, p.y + f.origin.y};
    };
    for (size_t li = 0; li < f.lay.lines.size(); ++li) {
        const LaidLine& line = f.lay.lines[li];
        // k runs one past the last character to place the caret at the line's end, so offsets
        // needs one entry more than the text. If a line of three characters starts at 0 and the
        // next starts at 3, position 3 is set by the first line and then overwritten by the
        // second.
        for (size_t k = 0; k <= line.text.size(); ++k) {
            const size_t pos = line.start + k;
            // A wrapped line's end is the next line's start: the start wins.
            if (pos >= out.size() || (set[pos] && k != 0))
                continue;
            const double x = f.lineX[li] + line.offsets[k];
            TextCaret& t = out[pos];
            t = {place(x, f.lineY[li] + f.lay.ascent), place(x, f.lineY[li] - descent), static_cast<int>(li)};
            // The far edge of the character, from ends when there is an entry and else from the
            // next offset. The position behind a line's last character has no character and so no
            // end.
            if (k < line.text.size() && k + 1 < line.offsets.size()) {
                const double e = f.lineX[li] + (k < line.ends.size() ? line.ends[k] : line.offsets[k + 1]);
                t.endTop = place(e, f.lineY[li] + f.lay.ascent);
                t.endBottom = place(e, f.lineY[li] - descent);
                t.hasEnd = true;
            }
            set[pos] = true;
        }
    }
    return out;
}

namespace {

// Free texts: our own layout, the same the free-text editor uses.
class FreeTextWriter {
public:
    FreeTextWriter(DocCore& core, AnnotData& a)
        : a(a), doc(core.doc()), style(readTextStyle(a)), text(readText(a)), base(baseFont(style)),
          f(freeTextFrame(a, text, style)), lay(f.lay)
    {
    }
    ~FreeTextWriter()
    {
        // An exception that left a destructor would end the program, so it stops here.
        try {
            fz_drop_font(ctx(), base);
        } catch (...) {
        }
    }
    // A copy would drop base a second time, and its lay would refer into the other object's f.
    FreeTextWriter(const FreeTextWriter&) = delete;
    FreeTextWriter& operator=(const FreeTextWriter&) = delete;

    // The order matters: prepareLines shapes the tables, encode fills them, contentOps chooses
    // faces from them and notes which ones it used, and put lists the fonts by those notes.
    void write()
    {
        prepareLines();
        encode();
        put(contentOps());
    }

private:
    // Only a pointer is taken inside fzCall; the string is built outside. Breaks are made uniform
    // before the layout, so line offsets count in the normalised text.
    static std::wstring readText(AnnotData& a)
    {
        const char* contents = "";
        fzCall([&](fz_context* c) { contents = textUtf8(c, pdf_dict_get(c, a.obj, PDF_NAME(Contents))); });
        return normaliseBreaks(widen(contents));
    }

    // Gives a reference that the destructor drops. The font looks up glyph numbers in encodeCharAt
    // and is the program embedded for /F3.
    static fz_font* baseFont(const TextStyle& style)
    {
        fz_font* base = nullptr;
        fzCall([&](fz_context* c) { base = fz_new_base14_font(c, base14For(style)); });
        return base;
    }

    // Sized per line, and the faces of shaped glyphs over all lines gathered (named /FS0 ...).
    void prepareLines()
    {
        const size_t count = lay.lines.size();
        glyphs.resize(count);
        codes.resize(count);
        shapedFaceOf.resize(count);
        glyphCodes.resize(count);
        byGlyph.resize(count);
        for (size_t li = 0; li < count; ++li) {
            const LaidLine& line = lay.lines[li];
            // Every table gets its full shape here, so that encode can write by line and character
            // index.
            glyphs[li].resize(line.text.size());
            codes[li].resize(line.text.size());
            byGlyph[li].assign(line.text.size(), false);
            // Marks the characters that a shaped glyph draws. Glyphs without a face (below 0) mark
            // nothing, which leaves their characters to encodeCharAt.
            for (const ShapedGlyph& g : line.glyphs)
                for (size_t k = g.first; g.face >= 0 && k < g.first + g.count && k < line.text.size(); ++k)
                    byGlyph[li][k] = true;
            // Lines number their faces separately; here they get common numbers, a face being the
            // same when file and index agree. Faces A, B in one line and B, C in the next give A,
            // B, C with the maps {0, 1} and {1, 2}, so B is /FS1 in both.
            for (const FaceInfo& face : line.faces) {
                size_t at = 0;
                while (at < shapedFaces.size() && !(shapedFaces[at].file == face.file && shapedFaces[at].index == face.index))
                    ++at;
                if (at == shapedFaces.size())
                    shapedFaces.push_back(face);
                shapedFaceOf[li].push_back(static_cast<int>(at));
            }
            glyphCodes[li].resize(line.glyphs.size());
        }
        // Copied while still empty, just to get the same shape.
        cjkCodes = codes;
    }

    // What the content needs from MuPDF, read first: the content is written outside fzCall.
    void encode()
    {
        const bool serif = std::string(base14For(style)).compare(0, 5, "Times") == 0;
        // Chosen once from the whole text, so one free text needs at most one CJK font.
        const int ordering = cjkOrdering(text);
        fzCall([&](fz_context* c) {
            // The same test as in opacityResources, so "/GS0 gs" is written exactly when the state
            // exists.
            opacity = pdf_is_number(c, pdf_dict_get(c, a.obj, PDF_NAME(CA)));
            fillColor = colorOf(c, pdf_dict_get(c, a.obj, PDF_NAME(C)));
            if (f.installed)
                installed = fontForFace(c, doc, f.face, false);
            for (const FaceInfo& face : shapedFaces)
                shapedFonts.push_back(fontForFace(c, doc, face, false));
            for (size_t li = 0; li < lay.lines.size(); ++li)
                for (size_t gi = 0; gi < lay.lines[li].glyphs.size(); ++gi) {
                    const ShapedGlyph& g = lay.lines[li].glyphs[gi];
                    if (g.face < 0)
                        continue;
                    // Two steps: the glyph's face number in its line, then the common number,
                    // which is the index into shapedFonts.
                    const FontHandle& font = shapedFonts[static_cast<size_t>(shapedFaceOf[li][static_cast<size_t>(g.face)])];
                    // A glyph that cannot be encoded gets an empty code, and lineOps then leaves
                    // it out.
                    if (!font || !encodeGlyph(c, doc, *font, g.gid, g.text, &glyphCodes[li][gi], g.clusterText))
                        glyphCodes[li][gi].clear();
                }
            for (size_t li = 0; li < lay.lines.size(); ++li)
                for (size_t k = 0; k < lay.lines[li].text.size(); ++k)
                    if (!byGlyph[li][k])
                        encodeCharAt(c, li, k, ordering, serif);
        });
    }

    // One character: in the installed face of the family, the standard face, the same face
    // embedded for characters beyond WinAnsi, else the CJK face.
    void encodeCharAt(fz_context* c, size_t li, size_t k, int ordering, bool serif)
    {
        const wchar_t wc = lay.lines[li].text[k];
        const int ch = static_cast<int>(wc);
        // Success leaves a code in codes, and that entry is what later makes faceOf answer 3.
        if (installed && encodeChar(c, doc, *installed, ch, &codes[li][k]))
            return;
        if (standardFaceHas(wc)) {
            // The pairs of glyph and character are kept for putFonts, which notes them once the
            // font dictionary exists. A carriage return is not recorded.
            if (ch != '\r')
                standardUse.emplace_back(fz_encode_character(c, base, ch), ch);
            return;
        }
        glyphs[li][k] = fz_encode_character(c, base, ch);
        // Glyph 0 means the font lacks the character, so a number above 0 lets the embedded copy
        // of the same face draw it.
        if (glyphs[li][k] > 0) {
            cidUse.emplace_back(glyphs[li][k], ch);
            return;
        }
        // Made at the first character that needs it, so other texts add no CJK font to the
        // document.
        if (!cjk)
            cjk = cjkFont(c, doc, ordering, serif);
        // A character this font lacks as well becomes code 0, two zero bytes, which keeps the run
        // at two bytes per code.
        if (!encodeChar(c, doc, *cjk, ch, &cjkCodes[li][k]))
            cjkCodes[li][k].assign(2, '\0');
    }

    // Runs per face: 0 the standard face (WinAnsi bytes), 1 the same face embedded for the
    // characters beyond WinAnsi it has (glyph ids), 2 the CJK face (UTF-16BE), 3 the installed
    // face of the family (its codes).
    int faceOf(size_t li, size_t k) const
    {
        // Reads the choice back from the tables, so it is valid after encode only, and its tests
        // must keep the order of encodeCharAt.
        if (!codes[li][k].empty())
            return 3;
        if (standardFaceHas(lay.lines[li].text[k]))
            return 0;
        return glyphs[li][k] > 0 ? 1 : 2;
    }

    // Face 0 gives the raw WinAnsi byte for a literal string, the others hex digits for a string
    // in angle brackets: glyph 36 in face 1 gives 0024.
    std::string codeOf(int face, size_t li, size_t k) const
    {
        const unsigned ch = static_cast<unsigned>(lay.lines[li].text[k]);
        std::string run;
        char hex[16];
        if (face == 0) {
            run.push_back(static_cast<char>(fz_windows_1252_from_unicode(static_cast<int>(ch))));
            return run;
        }
        if (face == 1) {
            snprintf(hex, sizeof hex, "%04X", glyphs[li][k]);
            return std::string(hex);
        }
        for (const char byte : face == 3 ? codes[li][k] : cjkCodes[li][k]) {
            // The cast matters where char is signed: byte 8A would otherwise widen to FFFFFF8A and
            // spoil the hex string.
            snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
            run += hex;
        }
        return run;
    }

    // Face 3 needs no flag, as putFonts lists the installed font whenever there is one.
    void noteFace(int face)
    {
        needsStandard = needsStandard || face == 0;
        needsCid = needsCid || face == 1;
        needsCjk = needsCjk || face == 2;
    }

    // Indexed by the numbers of faceOf, which do not follow the font names: face 1 is /F3 and face
    // 2 is /F2. putFonts must use the same names.
    std::string fontOp(int face) const
    {
        static const char* names[] = {"/F1 ", "/F3 ", "/F2 ", "/F4 "};
        return names[face] + num(style.size) + " Tf ";
    }

    std::string lineOps(size_t li, const std::string& slant)
    {
        const LaidLine& line = lay.lines[li];
        const double x = f.lineX[li], y = f.lineY[li];
        std::string s = slant + num(x) + " " + num(y) + " Tm\n";
        if (!line.glyphs.empty()) {
            // Shaped: every glyph at its own place, left to right.
            const double scale = style.size * f.hscale / 100.0;
            // Positions are scaled here by hand because the horizontal scale set with Tz does not
            // act on the coordinates of a text matrix: size 12 at 80 percent gives 9.6 per unit
            // across and 12 up. The render mode passed must match the "2 Tr" that contentOps
            // writes for imitated bold.
            s += shapedLineOps(line.text, line.glyphs, x, y, scale, style.size, slant, f.fakeBold ? 2 : 0,
                               [&](size_t gi) -> std::string {
                const ShapedGlyph& g = line.glyphs[gi];
                if (g.face >= 0) {
                    const std::string& bytes = glyphCodes[li][gi];
                    if (bytes.empty())
                        return {};
                    return "/FS" + std::to_string(shapedFaceOf[li][static_cast<size_t>(g.face)]) + " " + num(style.size) +
                           " Tf " + hexString(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
                }
                // A glyph without a face falls back to its first character, drawn in the face
                // encode chose for it.
                if (g.first >= line.text.size())
                    return {};
                const int face = faceOf(li, g.first);
                noteFace(face);
                const std::string code = codeOf(face, li, g.first);
                return fontOp(face) + (face == 0 ? pdfString(code) : "<" + code + ">");
            });
        }
        // A shaped line is complete already, so k starts at its end and the loop below is skipped.
        size_t k = line.glyphs.empty() ? 0 : line.text.size();
        while (k < line.text.size()) {
            const int face = faceOf(li, k);
            std::string run;
            // Neighbours of one face share a string, and each Tj moves on from where the last one
            // stopped: "ab" followed by two CJK characters gives one string in /F1 and one in /F2.
            for (; k < line.text.size() && faceOf(li, k) == face; ++k)
                run += codeOf(face, li, k);
            noteFace(face);
            s += fontOp(face) + (face == 0 ? pdfString(run) : "<" + run + ">") + " Tj\n";
        }
        return s;
    }

    // Later parts paint over earlier ones: background, border, then the text, and the underlines
    // last. Calling it also sets the flags putFonts depends on.
    std::string contentOps()
    {
        const double w = f.w, h = f.h, bw = f.bw;
        std::string s = "q\n";
        if (opacity)
            s += "/GS0 gs\n";
        const std::string fill = colorOp(fillColor, false);
        if (!fill.empty())
            s += fill + "0 0 " + num(w) + " " + num(h) + " re f\n";
        // Inset by half its width so that the whole line is inside the box: 100 by 40 with width 2
        // gives "1 1 98 38 re".
        if (bw > 0)
            s += num(bw) + " w 0 G " + num(bw / 2) + " " + num(bw / 2) + " " + num(w - bw) + " " + num(h - bw) + " re S\n";
        // Set after the border and before the text, so that lines that do not fit are cut at the
        // box.
        s += "0 0 " + num(w) + " " + num(h) + " re W n\n";
        const std::string rgb = num(style.rgb[0]) + " " + num(style.rgb[1]) + " " + num(style.rgb[2]);
        s += rgb + " rg\n";
        // A family without a bold face gets outlined glyphs, one without an italic face slanted ones.
        if (f.fakeBold)
            s += rgb + " RG " + num(style.size / 30) + " w\n";
        // Every run sets its own font: a font no run uses is not listed.
        s += "BT\n";
        // Mode 2 fills and strokes the letters, with the colour and width set just above; at size
        // 12 the stroke is 0.4 wide.
        if (f.fakeBold)
            s += "2 Tr\n";
        if (f.hscale != 100)
            s += num(f.hscale) + " Tz\n";
        // The first four numbers of every text matrix, to which x and y are appended, hence the
        // space at the end. 0.21 moves a point right by 0.21 for each unit above the baseline.
        const std::string slant = f.fakeItalic ? "1 0 0.21 1 " : "1 0 0 1 ";
        std::string underline;
        for (size_t li = 0; li < lay.lines.size(); ++li) {
            s += lineOps(li, slant);
            // The underline lies 0.12 of the size below the baseline, 1.2 at size 10. It is
            // collected here and drawn after ET, because path operators are not allowed inside a
            // text object.
            const double x = f.lineX[li], y = f.lineY[li] - style.size * 0.12;
            if (style.underline && lay.lines[li].width > 0)
                underline += num(x) + " " + num(y) + " m " + num(x + lay.lines[li].width) + " " + num(y) + " l\n";
        }
        s += "ET\n";
        // The thickness is an eighteenth of the size but at least 0.5: 2 at size 36, 0.5 at size
        // 6.
        if (!underline.empty())
            s += num(std::max(0.5, style.size / 18)) + " w " + rgb + " RG\n" + underline + "S\n";
        return s + "Q\n";
    }

    // Must run after contentOps, whose flags decide which fonts are listed; the names are those of
    // fontOp and lineOps.
    void putFonts(fz_context* c, pdf_obj* res)
    {
        pdf_obj* fonts = pdf_dict_put_dict(c, res, PDF_NAME(Font), 2);
        // The engine's own dictionary, not MuPDF's: MuPDF's standard font serves its own
        // appearances as well, whose glyphs no note here would cover. It stays a reference unless a
        // save embeds it (then with the glyphs noted).
        if (needsStandard) {
            standard = standardFont(c, doc, base14For(style));
            for (const auto& u : standardUse)
                noteGlyphUse(c, doc, standard->dict, u.first, u.second);
            pdf_dict_puts(c, fonts, "F1", standard->dict);
        }
        if (installed)
            pdf_dict_puts(c, fonts, "F4", installed->dict);
        if (needsCid) {
            // The face embedded for characters beyond WinAnsi goes in as a subset.
            pdf_obj* own = pdf_add_cid_font(c, doc, base);
            // Noted before the glyphs are, and the reference held in own passes to the dictionary
            // at the end.
            noteAddedFont(c, doc, own);
            for (const auto& u : cidUse)
                noteGlyphUse(c, doc, own, u.first, u.second);
            pdf_dict_puts_drop(c, fonts, "F3", own);
        }
        if (needsCjk && cjk)
            pdf_dict_puts(c, fonts, "F2", cjk->dict);
        // Named by place in shapedFaces, the number lineOps writes. A face without a font leaves a
        // gap, so the names after it still fit.
        for (size_t k = 0; k < shapedFonts.size(); ++k)
            if (shapedFonts[k])
                pdf_dict_puts(c, fonts, ("FS" + std::to_string(k)).c_str(), shapedFonts[k]->dict);
    }

    void put(const std::string& content)
    {
        // The box is the upright one; the matrix turns it, and a viewer fits the turned box to
        // /Rect, so the content never needs the page position.
        const fz_rect box = fz_make_rect(0, 0, static_cast<float>(f.w), static_cast<float>(f.h));
        const fz_matrix matrix = f.matrix;
        fzCall([&](fz_context* c) {
            fz_buffer* buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(content.data()),
                                                            content.size());
            pdf_obj* res = nullptr;
            fz_var(res);
            fz_try(c)
            {
                res = opacityResources(c, doc, a.obj);
                putFonts(c, res);
                putAppearance(c, doc, a.obj, box, matrix, res, buf);
            }
            fz_always(c)
            {
                pdf_drop_obj(c, res);
                fz_drop_buffer(c, buf);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
    }

    // Members are initialised in the order they stand here, not in that of the constructor's list:
    // style and text must come before base and f, which are made from them, and f before lay,
    // which refers into it.
    AnnotData& a;
    pdf_document* doc;
    const TextStyle style;
    const std::wstring text;
    fz_font* base;
    const FreeTextFrame f;
    const TextLayout& lay;
    bool opacity = false;
    PdfColor fillColor;
    bool needsStandard = false, needsCid = false, needsCjk = false;
    // Per line and character: the glyph in the standard face, the code in the installed face, the
    // code in the CJK font (an installed face embedded when there is one); empty where unused.
    std::vector<std::vector<int>> glyphs;
    std::vector<std::vector<std::string>> codes, cjkCodes;
    // Glyphs used in the engine's own fonts, so that a save embeds only those.
    std::vector<std::pair<int, int>> standardUse, cidUse;
    // Listed as /F4, /F2 and /F1. standard stays empty until putFonts finds that a run used it.
    FontHandle installed, cjk, standard;
    // Faces of shaped glyphs over all lines, and each glyph's code in its face.
    std::vector<FaceInfo> shapedFaces;
    // Parallel to shapedFaces; an entry may be empty when no font could be made for the face.
    std::vector<FontHandle> shapedFonts;
    // By line and the line's own face number: the index into shapedFaces.
    std::vector<std::vector<int>> shapedFaceOf;
    std::vector<std::vector<std::string>> glyphCodes;
    // By line and character: true when a shaped glyph draws the character, so encode does not look
    // for another font.
    std::vector<std::vector<bool>> byGlyph;
};

void writeFreeText(DocCore& core, AnnotData& a)
{
    FreeTextWriter(core, a).write();
}

// A normal appearance without a /Name counts as the stamp's own picture. With a /Name the stamp is
// one of the named icons, which can be drawn again from that name.
bool ownStampAppearance(fz_context* c, pdf_obj* obj)
{
    return pdf_is_stream(c, pdf_dict_get(c, pdf_dict_get(c, obj, PDF_NAME(AP)), PDF_NAME(N))) &&
           !pdf_dict_get(c, obj, PDF_NAME(Name));
}

} // namespace

// /W of /BS wins over the third number of /Border, so /Border [0 0 2] gives 2 when /BS has no
// width. With neither the width is 1, the PDF default.
double borderWidthOf(fz_context* c, pdf_obj* annot)
{
    pdf_obj* bs = pdf_dict_get(c, annot, PDF_NAME(BS));
    if (pdf_is_number(c, pdf_dict_get(c, bs, PDF_NAME(W))))
        return realOf(c, pdf_dict_get(c, bs, PDF_NAME(W)));
    pdf_obj* border = pdf_dict_get(c, annot, PDF_NAME(Border));
    if (pdf_array_len(c, border) >= 3)
        return realOf(c, pdf_array_get(c, border, 2));
    return 1;
}

// The position in names is the returned style, so "D" gives 2 and the order must follow the
// border_style constants. A missing or unknown name gives 0.
int borderStyleOf(fz_context* c, pdf_obj* annot)
{
    const char* s = pdf_to_name(c, pdf_dict_get(c, pdf_dict_get(c, annot, PDF_NAME(BS)), PDF_NAME(S)));
    static const char* names[] = {"", "S", "D", "B", "I", "U"};
    for (int i = 1; i < 6; ++i)
        if (!strcmp(s, names[i]))
            return i;
    return 0;
}

// Moves the points that define the shape. /Rect and the appearance are not touched, so the caller
// has to bring them up to date.
void transformKeys(AnnotData& a, const SX::sx_matrix& m)
{
    pdf_document* doc = a.dc->doc();
    fzCall([&](fz_context* c) {
        const char* keys[] = {"L", "Vertices", "QuadPoints", "CL"};
        for (const char* k : keys) {
            pdf_obj* v = pdf_dict_gets(c, a.obj, k);
            // The new array is complete before it replaces v, which is borrowed from the
            // dictionary and may be freed by the replacement.
            if (pdf_is_array(c, v))
                pdf_dict_puts_drop(c, a.obj, k, transformedPoints(c, doc, v, m));
        }
        pdf_obj* ink = pdf_dict_get(c, a.obj, PDF_NAME(InkList));
        if (pdf_is_array(c, ink)) {
            // The old list goes when the new one replaces it: read it fully first.
            pdf_obj* out = pdf_new_array(c, doc, pdf_array_len(c, ink));
            fz_try(c)
                for (int i = 0; i < pdf_array_len(c, ink); ++i)
                    pdf_array_push_drop(c, out, transformedPoints(c, doc, pdf_array_get(c, ink, i), m));
            fz_catch(c)
            {
                pdf_drop_obj(c, out);
                fz_rethrow(c);
            }
            pdf_dict_put_drop(c, a.obj, PDF_NAME(InkList), out);
        }
        pdf_obj* rd = pdf_dict_gets(c, a.obj, "RD");
        if (pdf_array_len(c, rd) == 4) {
            // /RD holds distances from the edges, not points, so the scale of each axis applies
            // but no shift. Scaling by 2 across and 3 up turns 1 1 1 1 into 2 3 2 3.
            const double sx = std::hypot(m.m11, m.m12), sy = std::hypot(m.m21, m.m22);
            pdf_obj* out = pdf_new_array(c, doc, 4);
            for (int i = 0; i < 4; ++i)
                pdf_array_push_real(c, out, pdf_to_real(c, pdf_array_get(c, rd, i)) * (i % 2 ? sy : sx));
            pdf_dict_puts_drop(c, a.obj, "RD", out);
        }
    });
}

// /DA is read first and /DS over it, so the style string wins where both give a value. Alignment
// comes from /Q alone, set last; values outside 0 to 2 count as left.
TextStyle readTextStyle(AnnotData& a)
{
    TextStyle s;
    const char* daText = "";
    const char* dsText = "";
    int q = 0;
    fzCall([&](fz_context* c) {
        daText = pdf_to_str_buf(c, pdf_dict_get(c, a.obj, PDF_NAME(DA)));
        dsText = textUtf8(c, pdf_dict_get(c, a.obj, PDF_NAME(DS)));
        q = pdf_dict_get_int(c, a.obj, PDF_NAME(Q));
    });
    const std::string da = daText;
    const std::wstring ds = widen(dsText);
    parseDA(da, &s);
    if (!ds.empty())
        parseCss(ds, &s);
    s.align = q >= 0 && q <= 2 ? q : 0;
    return s;
}

// The counterpart of readTextStyle: /DA and /DS are written from one style, so they agree.
void storeTextStyle(AnnotData& a, const TextStyle& s)
{
    pdf_document* doc = a.dc->doc();
    const std::string da = writeDA(s, "Helv");
    const std::wstring ds = writeCss(s);
    fzCall([&](fz_context* c) {
        pdf_dict_put_string(c, a.obj, PDF_NAME(DA), da.c_str(), da.size());
        pdf_dict_put_drop(c, a.obj, PDF_NAME(DS), newText(c, doc, ds));
        // Left alignment is the default, so the key is removed; an old /Q left behind would win at
        // the next read.
        if (s.align)
            pdf_dict_put_int(c, a.obj, PDF_NAME(Q), s.align);
        else
            pdf_dict_del(c, a.obj, PDF_NAME(Q));
    });
}

// Stores the style it has just read before writing /RC, so that /DA, /DS and /RC all describe the
// text alike. The plain /Contents is the caller's to set.
void rebuildRichText(AnnotData& a, const std::wstring& text)
{
    const TextStyle s = readTextStyle(a);
    storeTextStyle(a, s);
    const std::wstring rc = writeRC(text, s);
    pdf_document* doc = a.dc->doc();
    fzCall([&](fz_context* c) { pdf_dict_put_drop(c, a.obj, PDF_NAME(RC), newText(c, doc, rc)); });
}

void updateAppearance(AnnotData& a)
{
    DocCore& core = *a.dc;
    int style = 0;
    bool own = false;
    // Read up front, because the choices below are made outside fzCall.
    fzCall([&](fz_context* c) {
        style = borderStyleOf(c, a.obj);
        own = a.type == SX::PDF::annot_type_stamp && ownStampAppearance(c, a.obj);
    });
    switch (a.type) {
    case SX::PDF::annot_type_freetext:
        writeFreeText(core, a);
        return;
    case SX::PDF::annot_type_popup:
    case SX::PDF::annot_type_link:
    case SX::PDF::annot_type_widget:
        return;
    case SX::PDF::annot_type_square:
    case SX::PDF::annot_type_circle:
    case SX::PDF::annot_type_polygon:
    case SX::PDF::annot_type_polyline:
    case SX::PDF::annot_type_line:
        // Other border styles leave the switch and are drawn by MuPDF.
        if (style == SX::border_style_dashed) {
            writeDashed(core, a);
            return;
        }
        break;
    default:
        break;
    }
    // A stamp with an appearance of its own keeps it: moves only change /Rect.
    if (own)
        return;
    // MuPDF writes the rectangle back through the page matrix; kinds whose rectangle is the
    // program's own keep the exact value.
    const bool keepRect = a.type != SX::PDF::annot_type_text && a.type != SX::PDF::annot_type_line &&
                          a.type != SX::PDF::annot_type_polygon && a.type != SX::PDF::annot_type_polyline &&
                          a.type != SX::PDF::annot_type_ink &&
                          !(a.type >= SX::PDF::annot_type_highlight && a.type <= SX::PDF::annot_type_strikeout);
    pdf_obj* rect = nullptr;
    // An extra reference, needed because the update may put another /Rect in its place and release
    // this one.
    if (keepRect)
        fzCall([&](fz_context* c) { rect = pdf_keep_obj(c, pdf_dict_get(c, a.obj, PDF_NAME(Rect))); });
    try {
        mupdfUpdate(core, a);
    } catch (...) {
        // A failed update still has to give back the reference taken above before the error goes
        // on.
        pdf_drop_obj(ctx(), rect);
        throw;
    }
    fzCall([&](fz_context* c) {
        fz_try(c)
        {
            // Puts the very object from before the update back, so its numbers have not gone
            // through any conversion.
            if (rect)
                pdf_dict_put(c, a.obj, PDF_NAME(Rect), rect);
        }
        fz_always(c)
        {
            pdf_drop_obj(c, rect);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
}

// ---- appearance forms of stamps

SX::Content::IRichContent* AppearanceForm::get_Content()
{
    return guarded("IAppearanceForm::get_Content", [&]() -> SX::Content::IRichContent* {
        DocLock lock(*m_core);
        // Built at the first call and kept, so later calls return the same content with what was
        // added to it.
        if (!m_content) {
            // The form's own space: one unit per pixel, origin top-left, y down.
            const double h = m_canvas->get_Height();
            // For a form 100 high the point (10, 20) in pixels becomes (10, 80) in PDF space.
            m_content = new RichContentImpl(SX::sx_matrix{1, 0, 0, -1, 0, h}, 0);
            m_content->source.core = m_core;
            m_content->source.standalone = true;
        }
        return m_content;
    });
}

// Releases under the document's lock and lets no exception out, so it can be used during clean-up;
// null is accepted and does nothing.
void releaseFormContent(DocCore* core, RichContentImpl* content)
{
    if (!content)
        return;
    try {
        std::lock_guard<std::recursive_mutex> lock(core->mutex);
        content->Release();
    } catch (...) {
    }
}

void writeFormContent(fz_context* c, pdf_document* doc, pdf_obj* resources, RichContentImpl* content, fz_buffer* buf)
{
    SX::sx_matrix toPdf;
    content->get_Matrix(&toPdf);
    // Nodes are written in list order, so later ones paint over earlier ones, and nodes marked as
    // locked are left out. Each node's matrix is joined with the content's, which turns the y-down
    // pixel space into PDF's y-up space.
    for (ObjectNode* node : content->objects().nodes())
        if (!(node->flags & SX::dyn_props_locked))
            emitStandalone(c, doc, resources, buf, node, multiply(node->matrix, toPdf));
}

} // namespace pdfcore
