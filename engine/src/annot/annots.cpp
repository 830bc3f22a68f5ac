/*
 * Implements PDF annotation objects and the annotation list of a page on top of MuPDF
 * dictionaries. A call on an interface object is forwarded by a thin wrapper class to AnnotData,
 * which as a rule locks the document, reads or writes keys of the annotation's dictionary inside
 * fzCall and, after an edit, redraws the appearance and reports the page and document as changed.
 * AnnotsImpl edits the page's /Annots array and obtains wrappers through wrapAnnot, which keeps
 * one wrapper per object number in the core's annotWrappers map. A removed annotation keeps its
 * dictionary and wrapper, so that it can be put back in its old place.
 */
#include "annots.h"

#include "appearance.h"
#include "form.h"
#include "region.h"
#include "richtext.h"

#include "../core/matrix.h"
#include "../doc/destinations.h"
#include "../doc/properties.h"
#include "../fonts/fontlist.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstring>

namespace pdfcore {

namespace {

// Pairs a /Subtype name with the interface's type constant. The table is read in both directions,
// by annotTypeOf from name to type and by subtypeName from type to name.
struct SubtypeEntry {
    const char* name;
    int type;
};

// A subtype missing from this table reads as type 0 and cannot be created, because Insert refuses
// a type for which subtypeName finds no name.
const SubtypeEntry kSubtypes[] = {
    {"Text", SX::PDF::annot_type_text},
    {"Link", SX::PDF::annot_type_link},
    {"FreeText", SX::PDF::annot_type_freetext},
    {"Line", SX::PDF::annot_type_line},
    {"Square", SX::PDF::annot_type_square},
    {"Circle", SX::PDF::annot_type_circle},
    {"Polygon", SX::PDF::annot_type_polygon},
    {"PolyLine", SX::PDF::annot_type_polyline},
    {"Highlight", SX::PDF::annot_type_highlight},
    {"Underline", SX::PDF::annot_type_underline},
    {"Squiggly", SX::PDF::annot_type_squiggly},
    {"StrikeOut", SX::PDF::annot_type_strikeout},
    {"Caret", SX::PDF::annot_type_caret},
    {"Stamp", SX::PDF::annot_type_stamp},
    {"Ink", SX::PDF::annot_type_ink},
    {"Popup", SX::PDF::annot_type_popup},
    {"FileAttachment", SX::PDF::annot_type_attachment},
    {"Sound", SX::PDF::annot_type_sound},
    {"Movie", SX::PDF::annot_type_movie},
    {"Screen", SX::PDF::annot_type_screen},
    {"Widget", SX::PDF::annot_type_widget},
    {"PrinterMark", SX::PDF::annot_type_printermark},
    {"TrapNet", SX::PDF::annot_type_trapnet},
    {"Watermark", SX::PDF::annot_type_watermark},
    {"3D", SX::PDF::annot_type_3D},
    {"Redact", SX::PDF::annot_type_redact},
    {"Projection", SX::PDF::annot_type_projection},
    {"RichMedia", SX::PDF::annot_type_richmedia},
};

// The index in this table is the icon number of getIcon and setIcon. Both have the table's length
// written out in their limits (7 and 6), so names can't be added or reordered here alone.
const char* kNoteIcons[] = {"Note", "Comment", "Key", "Help", "NewParagraph", "Paragraph", "Insert"};
// The index is the number that getStampIcon returns, and the loop bound of 14 there has to match
// this table.
const char* kStampNames[] = {"Approved", "Experimental", "NotApproved", "AsIs", "Expired", "NotForPublicRelease",
                             "Confidential", "Final", "Sold", "Departmental", "ForComment", "TopSecret", "Draft",
                             "ForPublicRelease"};
// The index is the line ending number of getEnding and setEnding, whose limits 10 and 9 follow
// from the table's length. "None" has to stay first, since 0 is also what getEnding answers for a
// missing or unknown name.
const char* kEndings[] = {"None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "Butt", "ROpenArrow",
                          "RClosedArrow", "Slash"};

// ---- raw key helpers (inside fzCall)

pdf_obj* pointsArray(fz_context* c, pdf_document* doc, const std::vector<SX::sx_point>& pts)
{
    // The caller owns the returned array and hands it on with a put_drop or push_drop call, which
    // takes over the reference. The points (1, 2) and (3, 4) become [1 2 3 4].
    pdf_obj* a = pdf_new_array(c, doc, static_cast<int>(pts.size() * 2));
    for (const SX::sx_point& p : pts) {
        pdf_array_push_real(c, a, p.x);
        pdf_array_push_real(c, a, p.y);
    }
    return a;
}

// Takes the numbers in pairs and ignores an odd one at the end, so five numbers give two points. A
// missing value or one that is no array has length 0 and gives an empty vector, which spares the
// callers a test of their own.
std::vector<SX::sx_point> readPoints(fz_context* c, pdf_obj* a)
{
    std::vector<SX::sx_point> out;
    const int n = pdf_array_len(c, a) / 2;
    for (int i = 0; i < n; ++i)
        out.push_back({realOf(c, pdf_array_get(c, a, 2 * i)), realOf(c, pdf_array_get(c, a, 2 * i + 1))});
    return out;
}

// Accepts the two stored corners in either order and turns them into an origin and a size: [110 70
// 10 20] gives x 10, y 20, width 100, height 50. With fewer than four numbers the result is an
// empty rectangle at the origin, not an error.
SX::sx_rect readRect(fz_context* c, pdf_obj* dict)
{
    pdf_obj* r = pdf_dict_get(c, dict, PDF_NAME(Rect));
    if (pdf_array_len(c, r) < 4)
        return {0, 0, 0, 0};
    double v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = realOf(c, pdf_array_get(c, r, i));
    const double x0 = std::min(v[0], v[2]), y0 = std::min(v[1], v[3]);
    return {x0, y0, std::max(v[0], v[2]) - x0, std::max(v[1], v[3]) - y0};
}

// The counterpart of readRect: /Rect stores two corners, not a size, so x 10, y 20, width 100,
// height 50 is written as [10 20 110 70].
void writeRect(fz_context* c, pdf_document* doc, pdf_obj* dict, const SX::sx_rect& r)
{
    pdf_obj* a = pdf_new_array(c, doc, 4);
    pdf_array_push_real(c, a, r.x);
    pdf_array_push_real(c, a, r.y);
    pdf_array_push_real(c, a, r.x + r.width);
    pdf_array_push_real(c, a, r.y + r.height);
    pdf_dict_put_drop(c, dict, PDF_NAME(Rect), a);
}

// Gives the present moment in UTC, which the closing Z of the date text states.
std::string nowPdfDate()
{
    char buf[40];
    const time_t t = time(nullptr);
    struct tm g = {}; // left as is when gmtime_r fails
    gmtime_r(&t, &g);
    strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &g);
    return buf;
}

// Reads the fields of d as local time and writes the same moment in UTC. Where local time is two
// hours ahead, 1 May 2020 01:30:00 becomes D:20200430233000Z.
std::string pdfDate(const SX::sx_date& d)
{
    struct tm local = {};
    // struct tm counts years from 1900 and months from 0.
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = d.hour;
    local.tm_min = d.minute;
    local.tm_sec = d.second;
    // A negative value has mktime find out whether daylight saving time was in force on that date.
    // A fixed 0 would put summer dates an hour off in zones that have it.
    local.tm_isdst = -1;
    const time_t t = mktime(&local);
    struct tm g = {}; // left as is when gmtime_r fails
    gmtime_r(&t, &g);
    char buf[40];
    strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &g);
    return buf;
}

// Tells setRect which types keep their shape in keys beside /Rect, which then have to be scaled
// along with it. The last test is a range, so it depends on the numeric order of the constants
// from highlight to strikeout.
bool hasGeometryKeys(int type)
{
    return type == SX::PDF::annot_type_line || type == SX::PDF::annot_type_polygon ||
           type == SX::PDF::annot_type_polyline || type == SX::PDF::annot_type_ink ||
           (type >= SX::PDF::annot_type_highlight && type <= SX::PDF::annot_type_strikeout);
}

// Projects p onto the line through a and b, holds the foot point within the segment and measures
// from there. For a (0, 0), b (10, 0) and p (13, 4), t is 1.3, is cut to 1, and the distance is 5.
double segDistance(const SX::sx_point& p, const SX::sx_point& a, const SX::sx_point& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    // This is the squared length, which is what the projection has to be divided by, so no root is
    // needed yet.
    const double len = dx * dx + dy * dy;
    // For a segment of length zero t stays 0, which avoids a division by zero and gives the
    // distance to a. nearPath relies on this for a lone point.
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Even-odd test: a ray from p towards greater x flips the answer at each edge it crosses, so an
// odd number of crossings means inside. The points have to follow the outline in order, which is
// why FindAtPoint reorders the corners of a quad before calling.
bool insidePolygon(const SX::sx_point& p, const std::vector<SX::sx_point>& v)
{
    bool in = false;
    // j is the point before i, starting with the last one, so that the closing edge is tested too.
    // With no points j wraps around, but the loop body does not run.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        // The first condition holds only when the edge's ends lie on different sides of p's
        // height. It also keeps the division below from dividing by zero, as the two y values then
        // differ.
        if (((v[i].y > p.y) != (v[j].y > p.y)) &&
            (p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x))
            in = !in;
    }
    return in;
}

// True when p lies within tolerance of the drawn path. An empty path is never near, and a lone
// point counts as a dot.
bool nearPath(const SX::sx_point& p, const std::vector<SX::sx_point>& v, bool closed, double tolerance)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (segDistance(p, v[i - 1], v[i]) <= tolerance)
            return true;
    // The closing edge needs three points; with two it would be the segment already tested.
    if (closed && v.size() > 2 && segDistance(p, v.back(), v.front()) <= tolerance)
        return true;
    // With one point the loop above has no segment to test, so the point is measured as a segment
    // of length zero.
    return v.size() == 1 && segDistance(p, v[0], v[0]) <= tolerance;
}

} // namespace

// Gives back the short decimal that was written in the file. MuPDF returns a float, and 0.1 as a
// float widens to about 0.100000001; the loop finds that 0.1 with one decimal narrows to the same
// float and returns that. Without this, values read and written back would gather noise digits.
double realOf(fz_context* c, pdf_obj* number)
{
    // A value that is no number reads as 0 here, so callers do not have to check the type first.
    const float stored = pdf_to_real(c, number);
    if (!std::isfinite(stored))
        return 0;
    double scale = 1;
    // Tries no decimals first, then one more each round, so the shortest fitting number wins: 2.5
    // fails as 3 and is found as 25 / 10.
    for (int digits = 0; digits <= 7; ++digits, scale *= 10) {
        const double r = std::round(static_cast<double>(stored) * scale) / scale;
        if (static_cast<float>(r) == stored)
            return r;
    }
    // Reached when seven decimals are not enough. A tiny value such as 1e-9 rounds to 0 in each
    // round, which is not the same float, and is returned as stored.
    return stored;
}

// Gives 0 for a missing or unknown /Subtype: pdf_to_name then yields an empty or unlisted name,
// which matches no table entry.
int annotTypeOf(fz_context* c, pdf_obj* dict)
{
    const char* name = pdf_to_name(c, pdf_dict_get(c, dict, PDF_NAME(Subtype)));
    for (const SubtypeEntry& e : kSubtypes)
        if (!strcmp(e.name, name))
            return e.type;
    return 0;
}

// Returns null for a type that is not in the table, which Insert turns into an invalid parameter
// error.
const char* subtypeName(int type)
{
    for (const SubtypeEntry& e : kSubtypes)
        if (e.type == type)
            return e.name;
    return nullptr;
}

// This list has several effects: it selects the wrapper class in makeWrapper, decides whether
// Insert writes a /CreationDate and a colour, and defines what get_HasMarkup looks for.
bool isMarkupType(int type)
{
    switch (type) {
    case SX::PDF::annot_type_text:
    case SX::PDF::annot_type_freetext:
    case SX::PDF::annot_type_line:
    case SX::PDF::annot_type_square:
    case SX::PDF::annot_type_circle:
    case SX::PDF::annot_type_polygon:
    case SX::PDF::annot_type_polyline:
    case SX::PDF::annot_type_highlight:
    case SX::PDF::annot_type_underline:
    case SX::PDF::annot_type_squiggly:
    case SX::PDF::annot_type_strikeout:
    case SX::PDF::annot_type_caret:
    case SX::PDF::annot_type_stamp:
    case SX::PDF::annot_type_ink:
    case SX::PDF::annot_type_attachment:
    case SX::PDF::annot_type_sound:
    case SX::PDF::annot_type_redact:
    case SX::PDF::annot_type_projection:
        return true;
    default:
        return false;
    }
}

// ---- AnnotData

AnnotData::AnnotData(DocCore* core, pdf_obj* o, int n, int t, int page)
    : dc(core), obj(pdf_keep_obj(ctx(), o)), num(n), type(t), pageNum(page)
{
}

// Gives back the reference taken by the constructor. Errors are swallowed, because an exception
// that leaves a destructor ends the program.
AnnotData::~AnnotData()
{
    try {
        pdf_drop_obj(ctx(), obj);
    } catch (...) {
    }
}

// The result is borrowed from the dictionary. It is null when there is no /P, which is the case
// after AnnotsImpl::Remove.
pdf_obj* AnnotData::pageObj(fz_context* c)
{
    return pdf_dict_get(c, obj, PDF_NAME(P));
}

namespace {

// Runs at the start of the operations opened with A_OP, so that a wrapper the caller still holds
// fails with a clear error once its page is gone.
void checkPageAlive(const AnnotData& a)
{
    if (a.pageDeleted)
        fail(SX::SxErrorInvalidUse, "the annotation's page was deleted");
}

} // namespace

// Marks the wrappers of a deleted page, after which checkPageAlive refuses their calls. Removed
// annotations are passed over: they stood on no page when this one was deleted, and pageNum only
// tells where they came from.
void pageDeletedForAnnots(DocCore& core, int pageNum)
{
    for (auto& entry : core.annotWrappers)
        if (entry.second->pageNum == pageNum && !entry.second->removed)
            entry.second->pageDeleted = true;
}

// Draws the appearance anew, or puts that off while the annotation is on no page. In that case
// staleAppearance is left set, and InsertExisting calls this again once the annotation is back.
void AnnotData::regenerate()
{
    if (removed) {
        staleAppearance = true;
        return;
    }
    // Both flags describe the old appearance, so they are cleared when a new one is drawn.
    staleAppearance = false;
    movedAppearance = false;
    updateAppearance(*this);
}

// Tries to move the annotation without drawing it again, keeping an appearance that another
// program made. It returns false before changing anything when the type is not drawn from its
// geometry, the annotation is removed or there is no appearance stream; setRect and transform then
// go on with the full edit.
bool AnnotData::translateWithAppearance(const SX::sx_rect& old, double dx, double dy)
{
    // Kinds MuPDF draws again from their points or rectangle: straight segments for ink, and a
    // rectangle fitted to the points, which cuts off what another program drew beyond them.
    const bool drawnFromGeometry = type == SX::PDF::annot_type_ink || type == SX::PDF::annot_type_line ||
                                   type == SX::PDF::annot_type_square || type == SX::PDF::annot_type_circle ||
                                   type == SX::PDF::annot_type_polygon || type == SX::PDF::annot_type_polyline;
    if (!drawnFromGeometry || removed)
        return false;
    bool appearance = false;
    fzCall([&](fz_context* c) {
        // In PDF, /N can also be a dictionary of several states. Only a single stream counts here
        // as an appearance that can be moved as a whole.
        appearance = pdf_is_stream(c, pdf_dict_get(c, pdf_dict_get(c, obj, PDF_NAME(AP)), PDF_NAME(N)));
    });
    if (!appearance)
        return false;
    transformKeys(*this, SX::sx_matrix{1, 0, 0, 1, dx, dy});
    pdf_document* doc = dc->doc();
    // The size stays exactly that of old. A viewer fits the appearance's box into /Rect, so an
    // unchanged size moves the drawing without stretching it.
    fzCall([&](fz_context* c) { writeRect(c, doc, obj, SX::sx_rect{old.x + dx, old.y + dy, old.width, old.height}); });
    // Tells resetAppearance that the present drawing is still right. The next regenerate of an
    // annotation on a page clears the flag.
    movedAppearance = true;
    dc->pageChanged(pageNum);
    dc->changed();
    return true;
}

// The last step of an edit that affects how the annotation looks. Setters for values that are not
// drawn, such as the flags, the open state and the modification date, leave out the redraw and
// report the change themselves.
void AnnotData::changed()
{
    regenerate();
    dc->pageChanged(pageNum);
    dc->changed();
}

// Opens a lambda that A_END closes, so the two have to be used as a pair and a return between them
// leaves the lambda with a value of type T. The lock is taken before the page check and is held
// until the lambda ends.
#define A_OP(name, T) return guarded(name, [&]() -> T { DocLock lock(*dc); checkPageAlive(*this);
#define A_END })

// The type is fixed when the wrapper is made, so this and getIsMarkup need neither the lock nor a
// living page.
int AnnotData::getType()
{
    return type;
}

bool AnnotData::getIsMarkup()
{
    return isMarkupType(type);
}

// Reads /Subj, the key that get_Subject and set_Subject of the markup wrappers use as well, so
// both calls show the same text.
SX::IString* AnnotData::getIdent()
{
    return getText("Subj", "IAnnot::get_Ident");
}

SX::IString* AnnotData::getDescription()
{
    return getText("Contents", "IAnnot::get_Description");
}

// Null and empty text both remove /Contents. The formatted version of the text is rebuilt too, so
// that it does not go on showing the old words.
void AnnotData::setDescription(const wchar_t* text)
{
    A_OP("IAnnot::set_Description", void)
        const std::wstring t = normaliseBreaks(text ? text : L"");
        pdf_document* doc = dc->doc();
        bool hasRC = false;
        fzCall([&](fz_context* c) {
            if (t.empty())
                pdf_dict_del(c, obj, PDF_NAME(Contents));
            else
                pdf_dict_put_drop(c, obj, PDF_NAME(Contents), newText(c, doc, t));
            // Looked up inside the same fzCall but used after it, because rebuildRichText is
            // called outside MuPDF's error handling.
            hasRC = pdf_dict_get(c, obj, PDF_NAME(RC)) != nullptr;
        });
        // Free text gets its rich text rebuilt even without an /RC; for other types that happens
        // only when the key is there already.
        if (type == SX::PDF::annot_type_freetext || hasRC)
            rebuildRichText(*this, t);
        // Comes after the rebuild, so that the new appearance is drawn from the new text.
        changed();
    A_END;
}

// The key comes in as a string so that one reader serves several properties, and op carries the
// name of the interface call that guarded is given.
SX::IString* AnnotData::getText(const char* key, const char* op)
{
    A_OP(op, SX::IString*)
        std::wstring out;
        fzCall([&](fz_context* c) { out = textOf(c, pdf_dict_gets(c, obj, key)); });
        return newString(out);
    A_END;
}

// Null and empty text both delete the key, so no empty strings are left in the dictionary.
void AnnotData::setText(const char* key, const wchar_t* text, const char* op)
{
    A_OP(op, void)
        const std::wstring t = text ? text : L"";
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) {
            if (t.empty())
                pdf_dict_dels(c, obj, key);
            else
                pdf_dict_puts_drop(c, obj, key, newText(c, doc, t));
        });
        changed();
    A_END;
}

// A missing /F reads as 0, which means no flag is set.
unsigned AnnotData::getFlags()
{
    A_OP("IAnnot::get_Flags", unsigned)
        unsigned f = 0;
        fzCall([&](fz_context* c) { f = static_cast<unsigned>(pdf_dict_get_int(c, obj, PDF_NAME(F))); });
        return f;
    A_END;
}

// Flags govern whether an annotation is shown or printed, not what it looks like, so the
// appearance is kept. The page is still reported, since hiding or showing the annotation changes
// what is seen on it.
void AnnotData::setFlags(unsigned flags)
{
    A_OP("IAnnot::set_Flags", void)
        fzCall([&](fz_context* c) { pdf_dict_put_int(c, obj, PDF_NAME(F), flags); });
        dc->pageChanged(pageNum);
        dc->changed();
    A_END;
}

// Without a numeric /CA the annotation is fully opaque, which matches setOpacity, where 1 is
// stored by deleting the key.
double AnnotData::getOpacity()
{
    A_OP("IAnnot::get_Opacity", double)
        double v = 1;
        fzCall([&](fz_context* c) {
            pdf_obj* ca = pdf_dict_get(c, obj, PDF_NAME(CA));
            if (pdf_is_number(c, ca))
                v = realOf(c, ca);
        });
        return v;
    A_END;
}

// The range test is written as a negation so that NaN is refused too: both of its comparisons are
// false.
void AnnotData::setOpacity(double opacity)
{
    A_OP("IAnnot::set_Opacity", void)
        if (!(opacity >= 0 && opacity <= 1))
            fail(SX::SxErrorInvalidParam, "opacity out of range");
        fzCall([&](fz_context* c) {
            if (opacity == 1)
                pdf_dict_del(c, obj, PDF_NAME(CA));
            else
                pdf_dict_put_real(c, obj, PDF_NAME(CA), opacity);
        });
        changed();
    A_END;
}

// A missing /StructParent cannot be told from a stored 0, as both give 0.
unsigned AnnotData::getLSID()
{
    A_OP("IAnnot::get_LSID", unsigned)
        unsigned v = 0;
        fzCall([&](fz_context* c) { v = static_cast<unsigned>(pdf_dict_get_int(c, obj, PDF_NAME(StructParent))); });
        return v;
    A_END;
}

// Looks up the action for one trigger in /AA and returns null when there is none. The trigger has
// to equal one bit of the table; a combination of bits matches no entry.
SX::PDF::IPDFActions* AnnotData::getActions(unsigned trigger)
{
    A_OP("IAnnot::GetActions", SX::PDF::IPDFActions*)
        static const struct { unsigned bit; const char* key; } keys[] = {
            {0x1000, "U"}, {0x2000, "D"}, {0x4000, "E"}, {0x8000, "X"}, {0x10000, "Fo"}, {0x20000, "Bl"},
            {0x40000, "PO"}, {0x80000, "PC"}, {0x100000, "PV"}, {0x200000, "PI"}};
        pdf_obj* action = nullptr;
        fzCall([&](fz_context* c) {
            pdf_obj* aa = pdf_dict_get(c, obj, PDF_NAME(AA));
            for (const auto& k : keys)
                if (k.bit == trigger)
                    action = pdf_dict_gets(c, aa, k.key);
            // Links and widgets keep their main action in /A. It stands in for the "U" trigger,
            // but only when /AA has no entry of its own for it.
            if (trigger == 0x1000 && !action && (type == SX::PDF::annot_type_link || type == SX::PDF::annot_type_widget))
                action = pdf_dict_get(c, obj, PDF_NAME(A));
            // Throws away malformed values, so that actionList is called with a dictionary only.
            if (!pdf_is_dict(c, action))
                action = nullptr;
        });
        return action ? actionList(*dc, action) : nullptr;
    A_END;
}

void AnnotData::getRect(SX::sx_rect* rect)
{
    A_OP("IAnnot::get_Rect", void)
        if (!rect)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        fzCall([&](fz_context* c) { *rect = readRect(c, obj); });
    A_END;
}

// Takes one of three ways: a pure move that keeps the appearance, a move and scale of the shape
// keys together with /Rect, or a change of /Rect alone for types without such keys. NaN, infinite
// and negative sizes are refused before anything is written.
void AnnotData::setRect(const SX::sx_rect& r)
{
    A_OP("IAnnot::set_Rect", void)
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !(r.width >= 0) || !(r.height >= 0) ||
            !std::isfinite(r.width) || !std::isfinite(r.height))
            fail(SX::SxErrorInvalidParam, "invalid rectangle");
        SX::sx_rect old;
        fzCall([&](fz_context* c) { old = readRect(c, obj); });
        // The sizes are compared exactly. That works for a caller who reads the rectangle, shifts
        // it and writes it back, because getRect computes width and height in the same way as the
        // line above.
        if (r.width == old.width && r.height == old.height && translateWithAppearance(old, r.x - old.x, r.y - old.y))
            return;
        // An old rectangle without width or height gives no scale and would mean dividing by zero,
        // so the shape keys then stay as they are and only /Rect is written.
        if (hasGeometryKeys(type) && old.width > 0 && old.height > 0) {
            // Geometry moves and scales with the rectangle.
            const double sx = r.width / old.width, sy = r.height / old.height;
            // Maps the old rectangle onto the new one. From x 10, width 100 to x 30, width 200, sx
            // is 2 and the offset is 30 - 10 * 2 = 10, so that 10 goes to 30 and the right edge
            // 110 goes to 230.
            const SX::sx_matrix m = {sx, 0, 0, sy, r.x - old.x * sx, r.y - old.y * sy};
            transformKeys(*this, m);
        }
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) { writeRect(c, doc, obj, r); });
        changed();
    A_END;
}

// Applies m to the shape keys and to /Rect.
void AnnotData::transform(const SX::sx_matrix& m)
{
    A_OP("IAnnot::Transform", void)
        SX::sx_rect old;
        fzCall([&](fz_context* c) { old = readRect(c, obj); });
        // A matrix with an identity linear part is a pure move, for which the present appearance
        // can be kept.
        if (m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && translateWithAppearance(old, m.dx, m.dy))
            return;
        transformKeys(*this, m);
        // The namespace has to be named, since inside the class a plain transform means this
        // member function.
        const SX::sx_rect r = pdfcore::transform(m, old);
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) { writeRect(c, doc, obj, r); });
        changed();
    A_END;
}

// which is 0 for the start and 1 for the end. In [/Square /OpenArrow] the end gives 4, the index
// in kEndings. A single name in place of the array counts as the start only; the end then compares
// an empty name, matches nothing and stays at 0, "None".
int AnnotData::getEnding(int which)
{
    A_OP("IAnnot::get_Ending", int)
        int v = 0;
        fzCall([&](fz_context* c) {
            pdf_obj* le = pdf_dict_get(c, obj, PDF_NAME(LE));
            const char* name = pdf_is_name(c, le) ? (which == 0 ? pdf_to_name(c, le) : "")
                                                  : pdf_to_name(c, pdf_array_get(c, le, which));
            for (int i = 0; i < 10; ++i)
                if (!strcmp(name, kEndings[i]))
                    v = i;
        });
        return v;
    A_END;
}

// Stores both endings as a new array of two names, since the array has no place for one end alone.
// The other end is taken over from the existing array or becomes "None" when it has none.
void AnnotData::setEnding(int which, int ending)
{
    A_OP("IAnnot::set_Ending", void)
        if (type != SX::PDF::annot_type_line && type != SX::PDF::annot_type_polyline &&
            type != SX::PDF::annot_type_freetext)
            fail(SX::SxErrorInvalidParam, "this annotation has no line endings");
        if (ending < 0 || ending > 9)
            fail(SX::SxErrorInvalidParam, "unknown line ending");
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) {
            pdf_obj* le = pdf_dict_get(c, obj, PDF_NAME(LE));
            const char* names[2] = {"None", "None"};
            for (int i = 0; i < 2; ++i) {
                // The text belongs to the name object in the old array. That is why the new array
                // is filled first and only then replaces the old one.
                const char* n = pdf_to_name(c, pdf_array_get(c, le, i));
                if (*n)
                    names[i] = n;
            }
            names[which] = kEndings[ending];
            pdf_obj* a = pdf_new_array(c, doc, 2);
            pdf_array_push_name(c, a, names[0]);
            pdf_array_push_name(c, a, names[1]);
            pdf_dict_put_drop(c, obj, PDF_NAME(LE), a);
        });
        // The endings are part of the drawing, so the appearance has to be made again.
        changed();
    A_END;
}

namespace {

// Fills out and returns it, or returns null when the key holds no usable colour. The callers pass
// a member of the wrapper, so the pointer they return stays valid with the wrapper but is
// overwritten by the next read of the same colour.
const SX::sx_color* readColor(fz_context* c, pdf_obj* obj, pdf_obj* key, SX::sx_color* out)
{
    return colorFromArray(c, pdf_dict_get(c, obj, key), true, out) ? out : nullptr;
}

// Stores as many numbers as the colour has components, which is how PDF tells the colour space of
// such an array. Without components the key is deleted.
void writeColor(DocCore& core, pdf_obj* obj, pdf_obj* key, const SX::sx_color* color)
{
    float v[4];
    const int n = colorComponents(color, v);
    pdf_document* doc = core.doc();
    fzCall([&](fz_context* c) {
        if (!n) {
            pdf_dict_del(c, obj, key);
            // Leaves only the lambda; writeColor has nothing more to do after it.
            return;
        }
        pdf_obj* a = pdf_new_array(c, doc, n);
        for (int i = 0; i < n; ++i)
            pdf_array_push_real(c, a, v[i]);
        pdf_dict_put_drop(c, obj, key, a);
    });
}

// The /BS dictionary, created when absent.
pdf_obj* borderDict(fz_context* c, pdf_obj* obj)
{
    pdf_obj* bs = pdf_dict_get(c, obj, PDF_NAME(BS));
    // A /BS that is no dictionary is replaced as well. The 2 is the initial capacity, not a limit,
    // and the result is borrowed from obj.
    return pdf_is_dict(c, bs) ? bs : pdf_dict_put_dict(c, obj, PDF_NAME(BS), 2);
}

} // namespace

// For free text the colour means that of the text, in step with setColor. That case returns before
// A_OP because getTextColor opens an operation of its own.
const SX::sx_color* AnnotData::getColor()
{
    if (type == SX::PDF::annot_type_freetext)
        return getTextColor();
    A_OP("IAnnot::get_Color", const SX::sx_color*)
        const SX::sx_color* out = nullptr;
        fzCall([&](fz_context* c) { out = readColor(c, obj, PDF_NAME(C), &colorOut); });
        return out;
    A_END;
}

// For free text the colour goes into the text style, for other types into /C. Both ways end in
// changed, so the new colour is drawn at once.
void AnnotData::setColor(const SX::sx_color* color)
{
    A_OP("IAnnot::set_Color", void)
        if (type == SX::PDF::annot_type_freetext) {
            TextStyle s = textStyle();
            // The style holds RGB, so other colours are converted below. The zeros make black the
            // result when no component is filled in.
            float v[4] = {0, 0, 0, 0};
            const int n = colorComponents(color, v);
            // A grey has one component, which is repeated for red, green and blue.
            if (n == 1)
                v[1] = v[2] = v[0];
            // With four components each channel is (1 - ink) * (1 - black): cyan 0.5 and black 0.2
            // give red 0.5 * 0.8 = 0.4.
            for (int i = 0; i < 3; ++i)
                s.rgb[i] = n == 4 ? (1 - v[i]) * (1 - v[3]) : v[i];
            storeTextStyle(*this, s);
        } else {
            writeColor(*dc, obj, PDF_NAME(C), color);
        }
        changed();
    A_END;
}

const SX::sx_color* AnnotData::getInteriorColor()
{
    A_OP("IMarkupAnnot::get_InteriorColor", const SX::sx_color*)
        const SX::sx_color* out = nullptr;
        fzCall([&](fz_context* c) { out = readColor(c, obj, PDF_NAME(IC), &interiorOut); });
        return out;
    A_END;
}

void AnnotData::setInteriorColor(const SX::sx_color* color)
{
    A_OP("IMarkupAnnot::set_InteriorColor", void)
        writeColor(*dc, obj, PDF_NAME(IC), color);
        changed();
    A_END;
}

double AnnotData::getBorderWidth()
{
    A_OP("IAnnot::get_BorderWidth", double)
        double w = 1;
        fzCall([&](fz_context* c) { w = borderWidthOf(c, obj); });
        return w;
    A_END;
}

// The first test is written as a negation so that NaN is refused along with negative widths. A
// width of 0 is allowed.
void AnnotData::setBorderWidth(double width)
{
    A_OP("IAnnot::set_BorderWidth", void)
        if (!(width >= 0) || !std::isfinite(width))
            fail(SX::SxErrorInvalidParam, "invalid border width");
        fzCall([&](fz_context* c) {
            pdf_dict_put_real(c, borderDict(c, obj), PDF_NAME(W), width);
            // /Border is the older way to state a border and holds a width too. It is removed so
            // that /BS is the one source for it.
            pdf_dict_del(c, obj, PDF_NAME(Border));
        });
        changed();
    A_END;
}

int AnnotData::getBorderStyle()
{
    A_OP("IAnnot::get_BorderStyle", int)
        int s = 0;
        fzCall([&](fz_context* c) { s = borderStyleOf(c, obj); });
        return s;
    A_END;
}

// The style number is the index in names, where the letters are PDF's own for solid, dashed,
// bevelled, inset and underlined.
void AnnotData::setBorderStyle(int style)
{
    A_OP("IAnnot::set_BorderStyle", void)
        static const char* names[] = {nullptr, "S", "D", "B", "I", "U"};
        if (style < 0 || style > 5)
            fail(SX::SxErrorInvalidParam, "unknown border style");
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) {
            pdf_obj* bs = borderDict(c, obj);
            if (style == 0) {
                // Style 0 has no name to store, so /S goes away while the other entries of /BS,
                // such as the width, stay.
                pdf_dict_del(c, bs, PDF_NAME(S));
            } else {
                pdf_dict_put_name(c, bs, PDF_NAME(S), names[style]);
                // A dashed border without a pattern gets dashes of 3 and gaps of 3. A pattern that
                // is already there is kept.
                if (style == 2 && !pdf_dict_get(c, bs, PDF_NAME(D))) {
                    pdf_obj* d = pdf_new_array(c, doc, 2);
                    pdf_array_push_int(c, d, 3);
                    pdf_array_push_int(c, d, 3);
                    pdf_dict_put_drop(c, bs, PDF_NAME(D), d);
                }
            }
        });
        changed();
    A_END;
}

// Returns false when the key is missing or empty or when its text cannot be parsed as a date. A
// null pointer is a caller's mistake and fails instead.
bool AnnotData::getDate(const char* key, SX::sx_date* date)
{
    A_OP("IAnnot::GetDate", bool)
        if (!date)
            fail(SX::SxErrorInvalidParam, "null date");
        std::string text;
        fzCall([&](fz_context* c) { text = pdf_to_str_buf(c, pdf_dict_gets(c, obj, key)); });
        return !text.empty() && parseDate(text.c_str(), date);
    A_END;
}

// Changes only /M. The date is not part of the drawing, so neither the appearance nor the page is
// touched and just the document is reported as changed.
void AnnotData::setModifiedDate(const SX::sx_date& date)
{
    A_OP("IAnnot::set_ModifiedDate", void)
        // An all-zero date takes the date away, so that an undo can bring back an annotation
        // that had none.
        static const SX::sx_date none{};
        if (std::memcmp(&date, &none, sizeof date) == 0) {
            fzCall([&](fz_context* c) { pdf_dict_del(c, obj, PDF_NAME(M)); });
            dc->changed();
            return;
        }
        // Checks the month and the plain range of the day, not the length of the month. mktime in
        // pdfDate carries a surplus day over, so 31 April is stored as 1 May.
        if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
            fail(SX::SxErrorInvalidParam, "invalid date");
        const std::string text = pdfDate(date);
        fzCall([&](fz_context* c) { pdf_dict_put_string(c, obj, PDF_NAME(M), text.c_str(), text.size()); });
        dc->changed();
    A_END;
}

// Draws the appearance again on request, unless it was merely moved; Update of a free text comes
// here as well. A removed widget is not redrawn from its field.
void AnnotData::resetAppearance()
{
    A_OP("IAnnot::ResetAppearance", void)
        // A widget asked for explicitly is redrawn from its field's value.
        if (type == SX::PDF::annot_type_widget && !removed)
            regenerateWidgetNow(*dc, obj);
        // A moved appearance is still the right one: drawn again it would lose what its program drew.
        if (movedAppearance) {
            // The appearance stays, but the page is still reported so that it is shown afresh.
            dc->pageChanged(pageNum);
            dc->changed();
            return;
        }
        changed();
    A_END;
}

// Returns null unless the annotation is free text or has an /RC. The object is made on the first
// call and kept in rich, so later calls return the same one.
SX::PDF::IRichText* AnnotData::getFormattedDescription()
{
    A_OP("IMarkupAnnot::get_FormattedDescription", SX::PDF::IRichText*)
        bool has = type == SX::PDF::annot_type_freetext;
        fzCall([&](fz_context* c) { has = has || pdf_dict_get(c, obj, PDF_NAME(RC)); });
        if (!has)
            return nullptr;
        if (!rich)
            rich.reset(new FormattedText(this));
        return rich.get();
    A_END;
}

// A missing or unknown icon name gives 0, which stands for "Note".
int AnnotData::getIcon()
{
    A_OP("IStickyNote::get_Icon", int)
        int v = 0;
        fzCall([&](fz_context* c) {
            const char* n = pdf_to_name(c, pdf_dict_get(c, obj, PDF_NAME(Name)));
            for (int i = 0; i < 7; ++i)
                if (!strcmp(n, kNoteIcons[i]))
                    v = i;
        });
        return v;
    A_END;
}

void AnnotData::setIcon(int icon)
{
    A_OP("IStickyNote::set_Icon", void)
        if (icon < 0 || icon > 6)
            fail(SX::SxErrorInvalidParam, "unknown note icon");
        fzCall([&](fz_context* c) { pdf_dict_put_name(c, obj, PDF_NAME(Name), kNoteIcons[icon]); });
        changed();
    A_END;
}

bool AnnotData::getOpen()
{
    A_OP("IStickyNote::get_IsOpen", bool)
        bool v = false;
        fzCall([&](fz_context* c) { v = pdf_dict_get_bool(c, obj, PDF_NAME(Open)); });
        return v;
    A_END;
}

// Writes the state to the note and to its popup, when it has one, so that the two agree. The icon
// looks the same open or closed, so the appearance is not redrawn.
void AnnotData::setOpen(bool open)
{
    A_OP("IStickyNote::set_IsOpen", void)
        fzCall([&](fz_context* c) {
            pdf_dict_put_bool(c, obj, PDF_NAME(Open), open);
            pdf_obj* popup = pdf_dict_get(c, obj, PDF_NAME(Popup));
            if (pdf_is_dict(c, popup))
                pdf_dict_put_bool(c, popup, PDF_NAME(Open), open);
        });
        dc->pageChanged(pageNum);
        dc->changed();
    A_END;
}

void AnnotData::getLine(SX::sx_point* start, SX::sx_point* end)
{
    A_OP("ILineAnnot::GetPoints", void)
        if (!start || !end)
            fail(SX::SxErrorInvalidParam, "null point");
        std::vector<SX::sx_point> p;
        fzCall([&](fz_context* c) { p = readPoints(c, pdf_dict_get(c, obj, PDF_NAME(L))); });
        // Brings the list to exactly two points: missing ones become the origin and surplus ones
        // are dropped. This makes the two reads below valid even without an /L.
        p.resize(2, SX::sx_point{0, 0});
        *start = p[0];
        *end = p[1];
    A_END;
}

void AnnotData::setLine(const SX::sx_point& start, const SX::sx_point& end)
{
    A_OP("ILineAnnot::SetPoints", void)
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) { pdf_dict_put_drop(c, obj, PDF_NAME(L), pointsArray(c, doc, {start, end})); });
        changed();
    A_END;
}

// Halves the length just as readPoints does, so the count agrees with the indexes that getVertex
// and setVertex accept.
unsigned AnnotData::vertexCount()
{
    A_OP("IPolygonAnnot::get_VertexCount", unsigned)
        unsigned n = 0;
        fzCall([&](fz_context* c) { n = static_cast<unsigned>(pdf_array_len(c, pdf_dict_get(c, obj, PDF_NAME(Vertices))) / 2); });
        return n;
    A_END;
}

void AnnotData::getVertex(unsigned index, SX::sx_point* point)
{
    A_OP("IPolygonAnnot::GetVertex", void)
        std::vector<SX::sx_point> p;
        fzCall([&](fz_context* c) { p = readPoints(c, pdf_dict_get(c, obj, PDF_NAME(Vertices))); });
        if (index >= p.size())
            fail(SX::SxErrorOutOfRange, "vertex index out of range");
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        *point = p[index];
    A_END;
}

// Reads the whole list, changes one point and writes a new array in place of the old. An index
// past the end fails before anything is written, so this cannot add a vertex.
void AnnotData::setVertex(unsigned index, const SX::sx_point& point)
{
    A_OP("IPolygonAnnot::SetVertex", void)
        std::vector<SX::sx_point> p;
        fzCall([&](fz_context* c) { p = readPoints(c, pdf_dict_get(c, obj, PDF_NAME(Vertices))); });
        if (index >= p.size())
            fail(SX::SxErrorOutOfRange, "vertex index out of range");
        p[index] = point;
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) { pdf_dict_put_drop(c, obj, PDF_NAME(Vertices), pointsArray(c, doc, p)); });
        changed();
    A_END;
}

// Null points are accepted together with a count of 0, which stores an empty list.
void AnnotData::setVertices(const SX::sx_point* points, unsigned count)
{
    A_OP("IPolygonAnnot::SetVertices", void)
        if (!points && count)
            fail(SX::SxErrorInvalidParam, "null points");
        std::vector<SX::sx_point> p(points, points + count);
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) { pdf_dict_put_drop(c, obj, PDF_NAME(Vertices), pointsArray(c, doc, p)); });
        changed();
    A_END;
}

// Returns a copy of the area as quads, so later edits of the annotation do not show in a region
// already handed out.
SX::Graphics::IRegion* AnnotData::getRegion()
{
    A_OP("IAnnot::get_Region", SX::Graphics::IRegion*)
        std::vector<SX::sx_quad> quads;
        std::vector<SX::sx_point> p;
        fzCall([&](fz_context* c) {
            p = readPoints(c, pdf_dict_get(c, obj, PDF_NAME(QuadPoints)));
            // Four points make one quad, and up to three left over are ignored: nine points give
            // two quads.
            for (size_t i = 0; i + 3 < p.size(); i += 4)
                quads.push_back({p[i], p[i + 1], p[i + 2], p[i + 3]});
            // A link may leave out /QuadPoints, and its rectangle is then the active area. Other
            // types get an empty region in that case.
            if (quads.empty() && type == SX::PDF::annot_type_link) {
                const SX::sx_rect r = readRect(c, obj);
                // The corners go upper left, upper right, lower left, lower right, with y pointing
                // up. FindAtPoint expects the same order in /QuadPoints.
                quads.push_back({{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x, r.y}, {r.x + r.width, r.y}});
            }
        });
        return new Region(std::move(quads));
    A_END;
}

// Replaces the quads and sets /Rect to the box around them, so that the two keep describing the
// same area.
void AnnotData::setRegion(SX::Graphics::IRegion* region)
{
    A_OP("ITextMarkup::set_Region", void)
        if (!region)
            fail(SX::SxErrorInvalidParam, "null region");
        std::vector<SX::sx_point> p;
        // The region is read to the end before fzCall writes anything, so a region that fails on
        // the way leaves the annotation as it was.
        const unsigned n = region->get_QuadCount();
        for (unsigned i = 0; i < n; ++i) {
            SX::sx_quad q;
            region->GetQuad(i, &q);
            p.insert(p.end(), {q.p1, q.p2, q.p3, q.p4});
        }
        SX::sx_rect box;
        region->GetBoundingBox(&box);
        pdf_document* doc = dc->doc();
        fzCall([&](fz_context* c) {
            pdf_dict_put_drop(c, obj, PDF_NAME(QuadPoints), pointsArray(c, doc, p));
            writeRect(c, doc, obj, box);
        });
        changed();
    A_END;
}

// Counts the entries of /InkList, which are the strokes, not their points.
unsigned AnnotData::segmentCount()
{
    A_OP("IInk::get_SegmentCount", unsigned)
        unsigned n = 0;
        fzCall([&](fz_context* c) { n = static_cast<unsigned>(pdf_array_len(c, pdf_dict_get(c, obj, PDF_NAME(InkList)))); });
        return n;
    A_END;
}

namespace {

// Gives one vector per stroke. A stroke without points is kept as an empty vector, so that
// positions here match those in /InkList and the count of segmentCount.
std::vector<std::vector<SX::sx_point>> readInk(fz_context* c, pdf_obj* obj)
{
    std::vector<std::vector<SX::sx_point>> out;
    pdf_obj* list = pdf_dict_get(c, obj, PDF_NAME(InkList));
    const int n = pdf_array_len(c, list);
    for (int i = 0; i < n; ++i)
        out.push_back(readPoints(c, pdf_array_get(c, list, i)));
    return out;
}

// Replaces the whole /InkList. The ink editing methods read it with readInk, change the vectors
// and write everything back here.
void writeInk(DocCore& core, pdf_obj* obj, const std::vector<std::vector<SX::sx_point>>& ink)
{
    pdf_document* doc = core.doc();
    fzCall([&](fz_context* c) {
        pdf_obj* list = pdf_new_array(c, doc, static_cast<int>(ink.size()));
        // The dictionary takes over the reference at this point. list can still be filled below
        // because the dictionary now keeps it alive.
        pdf_dict_put_drop(c, obj, PDF_NAME(InkList), list);
        for (const auto& s : ink)
            pdf_array_push_drop(c, list, pointsArray(c, doc, s));
    });
}

// Holds its own copy of one stroke's points. It therefore needs no document lock and does not
// follow later edits of the annotation.
class PointsArray final : public RefObject<SX::Graphics::StubIPointsArray<>> {
public:
    explicit PointsArray(std::vector<SX::sx_point> p) : m_points(std::move(p)) {}
    unsigned get_Count() override { return static_cast<unsigned>(m_points.size()); }
    void GetPoint(unsigned i, SX::sx_point* p) override
    {
        guarded("IPointsArray::GetPoint", [&] {
            if (i >= m_points.size())
                fail(SX::SxErrorOutOfRange, "point index out of range");
            if (!p)
                fail(SX::SxErrorInvalidParam, "null point");
            *p = m_points[i];
        });
    }

private:
    std::vector<SX::sx_point> m_points;
};

} // namespace

SX::Graphics::IPointsArray* AnnotData::getSegment(unsigned index)
{
    A_OP("IInk::GetSegment", SX::Graphics::IPointsArray*)
        std::vector<std::vector<SX::sx_point>> ink;
        fzCall([&](fz_context* c) { ink = readInk(c, obj); });
        if (index >= ink.size())
            fail(SX::SxErrorOutOfRange, "segment index out of range");
        return new PointsArray(ink[index]);
    A_END;
}

// Appends one stroke at the end, so the indexes of the present strokes stay valid. An empty stroke
// is refused.
void AnnotData::addSegment(const SX::sx_point* points, unsigned count)
{
    A_OP("IInk::AddSegment", void)
        if (!points || !count)
            fail(SX::SxErrorInvalidParam, "a stroke needs points");
        std::vector<std::vector<SX::sx_point>> ink;
        fzCall([&](fz_context* c) { ink = readInk(c, obj); });
        ink.emplace_back(points, points + count);
        writeInk(*dc, obj, ink);
        changed();
    A_END;
}

// The strokes after the removed one move down by one index, so a caller who removes several should
// start with the highest. Removing the last one leaves an empty /InkList.
void AnnotData::removeSegment(unsigned index)
{
    A_OP("IInk::RemoveSegment", void)
        std::vector<std::vector<SX::sx_point>> ink;
        fzCall([&](fz_context* c) { ink = readInk(c, obj); });
        if (index >= ink.size())
            fail(SX::SxErrorOutOfRange, "segment index out of range");
        ink.erase(ink.begin() + index);
        writeInk(*dc, obj, ink);
        changed();
    A_END;
}

void AnnotData::setSegmentPoint(unsigned index, unsigned point, const SX::sx_point& position)
{
    A_OP("IInk::SetSegmentPoint", void)
        std::vector<std::vector<SX::sx_point>> ink;
        fzCall([&](fz_context* c) { ink = readInk(c, obj); });
        // The stroke index has to be tested first, as the second test looks into that stroke.
        if (index >= ink.size() || point >= ink[index].size())
            fail(SX::SxErrorOutOfRange, "ink point out of range");
        ink[index][point] = position;
        writeInk(*dc, obj, ink);
        changed();
    A_END;
}

// The text box is /Rect less the insets in /RD, which are in the order left, bottom, right, top. A
// rectangle at 10, 20 of 100 by 50 with [5 5 15 10] gives 15, 25 and a size of 80 by 35.
bool AnnotData::getTextBox(SX::sx_rect* box)
{
    A_OP("IFreeText::GetTextBox", bool)
        if (!box)
            fail(SX::SxErrorInvalidParam, "null rectangle");
        SX::sx_rect r;
        double rd[4] = {0, 0, 0, 0};
        fzCall([&](fz_context* c) {
            r = readRect(c, obj);
            pdf_obj* a = pdf_dict_gets(c, obj, "RD");
            // Anything but four numbers is ignored and leaves the insets at zero, so the text box
            // is then the full rectangle.
            if (pdf_array_len(c, a) == 4)
                for (int i = 0; i < 4; ++i)
                    rd[i] = realOf(c, pdf_array_get(c, a, i));
        });
        // There is no text box only when the rectangle has neither width nor height. Insets larger
        // than the rectangle give a size of 0 below, not a negative one.
        if (r.width <= 0 && r.height <= 0)
            return false;
        *box = {r.x + rd[0], r.y + rd[1], std::max(0.0, r.width - rd[0] - rd[2]), std::max(0.0, r.height - rd[1] - rd[3])};
        return true;
    A_END;
}

// which is 0 for the start, 1 for the knee and 2 for the end. [0 0 50 50 80 50] has its knee at
// (50, 50); [0 0 80 50] has none and returns false for it, while its end is (80, 50). Without a
// callout line all three return false.
bool AnnotData::getCalloutPoint(int which, SX::sx_point* point)
{
    A_OP("IFreeText::GetCalloutPoint", bool)
        if (!point)
            fail(SX::SxErrorInvalidParam, "null point");
        std::vector<SX::sx_point> p;
        fzCall([&](fz_context* c) { p = readPoints(c, pdf_dict_gets(c, obj, "CL")); });
        if (p.size() < 2)
            return false;
        // Start, knee (only with three points), end.
        if (which == 1 && p.size() < 3)
            return false;
        *point = which == 0 ? p.front() : which == 2 ? p.back() : p[1];
        return true;
    A_END;
}

int AnnotData::getRotation()
{
    A_OP("IFreeText::get_Rotation", int)
        int v = 0;
        fzCall([&](fz_context* c) { v = pdf_dict_get_int(c, obj, PDF_NAME(Rotate)); });
        // The remainder keeps the sign in C++, so 360 is added to bring the result into 0 to 359:
        // -90 gives 270.
        return ((v % 360) + 360) % 360;
    A_END;
}

// Accepts quarter turns in either direction and beyond a full turn: 450 is stored as 90. A result
// of 0 is stored by deleting the key.
void AnnotData::setRotation(int degrees)
{
    A_OP("IFreeText::set_Rotation", void)
        if (degrees % 90 != 0)
            fail(SX::SxErrorInvalidParam, "rotation must be a multiple of 90");
        const int v = ((degrees % 360) + 360) % 360;
        fzCall([&](fz_context* c) {
            if (v)
                pdf_dict_put_int(c, obj, PDF_NAME(Rotate), v);
            else
                pdf_dict_del(c, obj, PDF_NAME(Rotate));
        });
        changed();
    A_END;
}

// Takes no lock and does not check the page itself, so it is called from inside operations opened
// with A_OP.
TextStyle AnnotData::textStyle()
{
    return readTextStyle(*this);
}

// Rounds to the nearest whole size, halves upwards: 10.5 gives 11.
unsigned AnnotData::getTextSize()
{
    A_OP("IFreeText::get_TextSize", unsigned)
        return static_cast<unsigned>(std::lround(textStyle().size));
    A_END;
}

// The colour is kept in a member, so the returned pointer stays valid with the wrapper and shows a
// new value after the next call.
const SX::sx_color* AnnotData::getTextColor()
{
    A_OP("IFreeText::get_TextColor", const SX::sx_color*)
        const TextStyle s = textStyle();
        textColorOut = colorFromComponents(s.rgb, 3, true);
        return &textColorOut;
    A_END;
}

// A missing /Q gives 0, which is left alignment in PDF.
int AnnotData::getTextAlignment()
{
    A_OP("IFreeText::get_TextAlignment", int)
        int q = 0;
        fzCall([&](fz_context* c) { q = pdf_dict_get_int(c, obj, PDF_NAME(Q)); });
        return q;
    A_END;
}

// 1 means a cloudy border, that is /C as the /S of /BE. A missing dictionary or another style
// gives 0.
int AnnotData::getBorderEffect()
{
    A_OP("IFreeText::get_BorderEffect", int)
        int v = 0;
        fzCall([&](fz_context* c) {
            v = pdf_name_eq(c, pdf_dict_get(c, pdf_dict_get(c, obj, PDF_NAME(BE)), PDF_NAME(S)), PDF_NAME(C)) ? 1 : 0;
        });
        return v;
    A_END;
}

double AnnotData::getBorderEffectIntensity()
{
    A_OP("IFreeText::get_BorderEffectIntensity", double)
        double v = 0;
        fzCall([&](fz_context* c) { v = pdf_dict_get_real(c, pdf_dict_get(c, obj, PDF_NAME(BE)), PDF_NAME(I)); });
        return v;
    A_END;
}

namespace {

// The resource name of the font operator of a /DA ("/Helv 12 Tf 0 g" gives "Helv"); empty when none.
std::string daFontName(const std::string& da)
{
    // Searches from the end, because the last font operator in the string is the one in force.
    const size_t tf = da.rfind(" Tf");
    if (tf == std::string::npos)
        return std::string();
    // Searches backwards from the operator, which finds its own operand even when an earlier
    // operator names another font.
    const size_t slash = da.rfind('/', tf);
    if (slash == std::string::npos)
        return std::string();
    const size_t end = da.find_first_of(" \t\r\n", slash);
    return da.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
}

// The dictionary of the font that shows a free text's text, when the document has one: the /DA
// font (resource name daFont) among the resources of its appearance, else among the form's
// default resources; else, for a style drawn with an installed face, that face in the appearance
// our writer made. Inside fzCall.
pdf_obj* freeTextFontDict(fz_context* c, pdf_document* doc, pdf_obj* annot, const char* daFont, bool installedFace)
{
    // When the annotation has no appearance this is null, and the lookups below then simply find
    // nothing.
    pdf_obj* appearanceFonts = pdf_dict_getp(c, annot, "AP/N/Resources/Font");
    if (*daFont) {
        pdf_obj* formFonts = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/AcroForm/DR/Font");
        // The appearance comes first, because the same resource name can mean another font in the
        // form, and the appearance is what is shown.
        for (pdf_obj* fonts : {appearanceFonts, formFonts}) {
            pdf_obj* font = pdf_dict_gets(c, fonts, daFont);
            if (pdf_is_dict(c, font))
                return font;
        }
    }
    // The result is borrowed from the document, unlike that of standardFontDict, which the caller
    // has to drop.
    pdf_obj* own = installedFace ? pdf_dict_gets(c, appearanceFonts, "F4") : nullptr;
    return pdf_is_dict(c, own) ? own : nullptr;
}

// A new font dictionary of a standard face, in no object of the document. Inside fzCall.
pdf_obj* standardFontDict(fz_context* c, pdf_document* doc, const char* baseFont)
{
    pdf_obj* font = pdf_new_dict(c, doc, 4);
    // If filling the dictionary fails, it is dropped before the error goes on; otherwise nothing
    // would hold it any more. On success the caller owns it.
    fz_try(c)
    {
        pdf_dict_put(c, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(c, font, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(c, font, PDF_NAME(BaseFont), baseFont);
        pdf_dict_put(c, font, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, font);
        fz_rethrow(c);
    }
    return font;
}

} // namespace

// Without a font of its own in the document, the standard face the appearance writer draws the
// style with: the answer does not depend on whether an appearance was written yet.
SX::PDF::IFont* AnnotData::getTextFont()
{
    A_OP("IFreeText::get_TextFont", SX::PDF::IFont*)
        const char* daText = "";
        // The text belongs to the /DA string in the document, so daFontName takes its copy right
        // away, while the lock is held.
        fzCall([&](fz_context* c) { daText = pdf_to_str_buf(c, pdf_dict_get(c, obj, PDF_NAME(DA))); });
        const std::string daFont = daFontName(daText);
        const TextStyle style = textStyle();
        FaceInfo face;
        // installed tells freeTextFontDict whether to look for the installed face in the
        // appearance.
        const bool installed = installedFaceFor(style, &face);
        const char* standard = base14For(style);
        pdf_document* doc = dc->doc();
        pdf_obj* font = nullptr;
        // Set only when the dictionary is made here. It marks what has to be dropped at the end,
        // while a font found in the document is borrowed and must not be dropped.
        pdf_obj* made = nullptr;
        fzCall([&](fz_context* c) {
            font = freeTextFontDict(c, doc, obj, daFont.c_str(), installed);
            if (!font)
                font = made = standardFontDict(c, doc, standard);
        });
        SX::PDF::IFont* result = nullptr;
        // newFont can throw, and the dictionary made above has to be dropped on that way out as
        // well. pdf_drop_obj ignores null, so no test is needed when the font came from the
        // document.
        try {
            result = newFont(dc->shared_from_this(), font);
        } catch (...) {
            fzCall([&](fz_context* c) { pdf_drop_obj(c, made); });
            throw;
        }
        fzCall([&](fz_context* c) { pdf_drop_obj(c, made); });
        return result;
    A_END;
}

SX::IString* AnnotData::getName(const char* key, const char* op)
{
    A_OP(op, SX::IString*)
        std::wstring out;
        fzCall([&](fz_context* c) { out = textOf(c, pdf_dict_gets(c, obj, key)); });
        return newString(out);
    A_END;
}

// A missing or unlisted name gives -1, as 0 already means "Approved". Custom stamps can still be
// told apart by the name that get_Name returns.
int AnnotData::getStampIcon()
{
    A_OP("IStamp::get_Icon", int)
        int v = -1;
        fzCall([&](fz_context* c) {
            const char* n = pdf_to_name(c, pdf_dict_get(c, obj, PDF_NAME(Name)));
            for (int i = 0; i < 14; ++i)
                if (!strcmp(n, kStampNames[i]))
                    v = i;
        });
        return v;
    A_END;
}

// Finds the target in /Dest or else in a go-to action, and returns null for links that lead
// elsewhere, such as to a web address.
SX::PDF::IDest* AnnotData::getLinkDest()
{
    A_OP("ILinkAnnot::get_Dest", SX::PDF::IDest*)
        pdf_obj* dest = nullptr;
        fzCall([&](fz_context* c) {
            dest = pdf_dict_get(c, obj, PDF_NAME(Dest));
            pdf_obj* a = pdf_dict_get(c, obj, PDF_NAME(A));
            // /Dest takes precedence, and the action is consulted only when that key is missing.
            if (!dest && pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(S)), PDF_NAME(GoTo)))
                dest = pdf_dict_get(c, a, PDF_NAME(D));
            // A target that is no array is a named destination and is looked up in the document's
            // name tables. If that yields no array either, the link has no destination.
            if (dest && !pdf_is_array(c, dest))
                dest = pdf_lookup_dest(c, dc->pdf, dest);
            if (!pdf_is_array(c, dest))
                dest = nullptr;
        });
        return dest ? newDest(*dc, dest) : nullptr;
    A_END;
}

// The text stays empty for a link whose action is not a /URI action.
SX::IString* AnnotData::getLinkURI()
{
    A_OP("ILinkAnnot::get_URI", SX::IString*)
        std::wstring out;
        fzCall([&](fz_context* c) {
            pdf_obj* a = pdf_dict_get(c, obj, PDF_NAME(A));
            if (pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(S)), PDF_NAME(URI)))
                out = textOf(c, pdf_dict_get(c, a, PDF_NAME(URI)));
        });
        return newString(out);
    A_END;
}

// Maps /N, /I, /O and /P to 0 to 3. A missing or unknown mode gives 1, since inverting is PDF's
// default.
int AnnotData::getHighlightMode()
{
    A_OP("ILinkAnnot::get_HighlightMode", int)
        int v = 1;
        fzCall([&](fz_context* c) {
            pdf_obj* h = pdf_dict_get(c, obj, PDF_NAME(H));
            if (pdf_is_name(c, h)) {
                const char* n = pdf_to_name(c, h);
                v = !strcmp(n, "N") ? 0 : !strcmp(n, "O") ? 2 : !strcmp(n, "P") ? 3 : 1;
            }
        });
        return v;
    A_END;
}

// ---- the wrappers, one template layer per interface level

namespace {

// Joins an interface stub with AnnotData and forwards the interface methods to it. It is a
// template because the interfaces for the several kinds each have their own stub class, and these
// methods would otherwise have to be repeated for each.
template <class Stub>
class AnnotT : public CoreObject<Stub>, public AnnotData {
public:
    AnnotT(DocCore& core, pdf_obj* o, int n, int t, int page)
        : CoreObject<Stub>(core.shared_from_this()), AnnotData(&core, o, n, t, page)
    {
    }
    // AnnotData is no IAnnot itself. This level has both as bases, so wrapAnnot uses this to get
    // from the data to the interface.
    SX::PDF::IAnnot* iface() override { return this; }
    int get_ObjectKind() override { return SX::object_kind_annot; }

    int get_Type() override { return getType(); }
    bool get_IsMarkup() override { return getIsMarkup(); }
    SX::IString* get_Ident() override { return getIdent(); }
    SX::IString* get_Description() override { return getDescription(); }
    void set_Description(const wchar_t* t) override { setDescription(t); }
    unsigned get_Flags() override { return getFlags(); }
    void set_Flags(unsigned f) override { setFlags(f); }
    double get_Opacity() override { return getOpacity(); }
    void set_Opacity(double o) override { setOpacity(o); }
    unsigned get_LSID() override { return getLSID(); }
    SX::PDF::IPDFActions* GetActions(unsigned t) override { return getActions(t); }
    void get_Rect(SX::sx_rect* r) override { getRect(r); }
    void set_Rect(const SX::sx_rect& r) override { setRect(r); }
    void Transform(const SX::sx_matrix& m) override { transform(m); }
    int get_StartEnding() override { return getEnding(0); }
    int get_EndEnding() override { return getEnding(1); }
    void set_StartEnding(int e) override { setEnding(0, e); }
    void set_EndEnding(int e) override { setEnding(1, e); }
    const SX::sx_color* get_Color() override { return getColor(); }
    void set_Color(const SX::sx_color* c) override { setColor(c); }
    double get_BorderWidth() override { return getBorderWidth(); }
    void set_BorderWidth(double w) override { setBorderWidth(w); }
    int get_BorderStyle() override { return getBorderStyle(); }
    void set_BorderStyle(int s) override { setBorderStyle(s); }
    bool get_ModifiedDate(SX::sx_date* d) override { return getDate("M", d); }
    void set_ModifiedDate(const SX::sx_date& d) override { setModifiedDate(d); }
    void ResetAppearance() override { resetAppearance(); }

protected:
    // Takes the wrapper out of the map, so that wrapAnnot cannot find it again.
    void detach() override
    {
        auto it = dc->annotWrappers.find(num);
        // The entry may by now belong to another wrapper with the same object number, which must
        // not be erased.
        if (it != dc->annotWrappers.end() && it->second == this)
            dc->annotWrappers.erase(it);
    }
};

// Adds what the markup kinds have in common. The calls go through this-> because the base class
// depends on the template parameter, and plain names would not be looked up there.
template <class Stub>
class MarkupT : public AnnotT<Stub> {
public:
    using AnnotT<Stub>::AnnotT;
    SX::IString* get_Author() override { return this->getText("T", "IMarkupAnnot::get_Author"); }
    void set_Author(const wchar_t* a) override { this->setText("T", a, "IMarkupAnnot::set_Author"); }
    SX::IString* get_Subject() override { return this->getText("Subj", "IMarkupAnnot::get_Subject"); }
    void set_Subject(const wchar_t* s) override { this->setText("Subj", s, "IMarkupAnnot::set_Subject"); }
    bool GetCreationDate(SX::sx_date* d) override { return this->getDate("CreationDate", d); }
    const SX::sx_color* get_InteriorColor() override { return this->getInteriorColor(); }
    void set_InteriorColor(const SX::sx_color* c) override { this->setInteriorColor(c); }
    SX::PDF::IRichText* get_FormattedDescription() override { return this->getFormattedDescription(); }
};

// Serves the types that have no class of their own and are not markup, such as widgets and popups,
// and also type 0 of an unknown subtype.
class PlainAnnot final : public AnnotT<SX::PDF::StubIAnnot<>> {
public:
    using AnnotT::AnnotT;
};

// Serves the markup types without members of their own, such as squares, circles and carets.
class MarkupAnnot final : public MarkupT<SX::PDF::StubIMarkupAnnot<>> {
public:
    using MarkupT::MarkupT;
};

class StickyNote final : public MarkupT<SX::PDF::StubIStickyNote<>> {
public:
    using MarkupT::MarkupT;
    int get_Icon() override { return getIcon(); }
    void set_Icon(int i) override { setIcon(i); }
    bool get_IsOpen() override { return getOpen(); }
    void set_IsOpen(bool o) override { setOpen(o); }
};

class LinkAnnot final : public AnnotT<SX::PDF::StubILinkAnnot<>> {
public:
    using AnnotT::AnnotT;
    // Gives the name of the target when the link uses one, and an empty text when the target is an
    // explicit array. The target is found in the same order as in getLinkDest, which resolves it.
    SX::IString* get_NamedDest() override
    {
        return guarded("ILinkAnnot::get_NamedDest", [&]() -> SX::IString* {
            DocLock lock(*dc);
            std::wstring out;
            fzCall([&](fz_context* c) {
                pdf_obj* d = pdf_dict_get(c, obj, PDF_NAME(Dest));
                pdf_obj* a = pdf_dict_get(c, obj, PDF_NAME(A));
                if (!d && pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(S)), PDF_NAME(GoTo)))
                    d = pdf_dict_get(c, a, PDF_NAME(D));
                if (pdf_is_name(c, d) || pdf_is_string(c, d))
                    out = textOf(c, d);
            });
            return newString(out);
        });
    }
    SX::IString* get_URI() override { return getLinkURI(); }
    SX::Graphics::IRegion* get_Region() override { return getRegion(); }
    SX::PDF::IDest* get_Dest() override { return getLinkDest(); }
    int get_HighlightMode() override { return getHighlightMode(); }
    // The border of a link is drawn in its /C colour, so this is the same value as get_Color.
    const SX::sx_color* get_BorderColor() override { return getColor(); }
};

class FreeTextAnnot final : public MarkupT<SX::PDF::StubIFreeText<>> {
public:
    using MarkupT::MarkupT;
    bool GetTextBox(SX::sx_rect* b) override { return getTextBox(b); }
    bool GetStartPoint(SX::sx_point* p) override { return getCalloutPoint(0, p); }
    bool GetKneePoint(SX::sx_point* p) override { return getCalloutPoint(1, p); }
    bool GetEndPoint(SX::sx_point* p) override { return getCalloutPoint(2, p); }
    int get_Rotation() override { return getRotation(); }
    void set_Rotation(int d) override { setRotation(d); }
    SX::PDF::IFont* get_TextFont() override { return getTextFont(); }
    unsigned get_TextSize() override { return getTextSize(); }
    const SX::sx_color* get_TextColor() override { return getTextColor(); }
    int get_TextAlignment() override { return getTextAlignment(); }
    int get_BorderEffect() override { return getBorderEffect(); }
    double get_BorderEffectIntensity() override { return getBorderEffectIntensity(); }
    int get_LineEndStyle() override { return getEnding(1); }
    SX::IString* get_Intent() override { return getName("IT", "IFreeText::get_Intent"); }
    void Update() override { resetAppearance(); }
};

class LineAnnot final : public MarkupT<SX::PDF::StubILineAnnot<>> {
public:
    using MarkupT::MarkupT;
    void GetPoints(SX::sx_point* s, SX::sx_point* e) override { getLine(s, e); }
    void SetPoints(const SX::sx_point& s, const SX::sx_point& e) override { setLine(s, e); }
};

// Serves polylines as well as polygons, since both keep their points in /Vertices. get_Type tells
// them apart.
class PolygonAnnot final : public MarkupT<SX::PDF::StubIPolygonAnnot<>> {
public:
    using MarkupT::MarkupT;
    unsigned get_VertexCount() override { return vertexCount(); }
    void GetVertex(unsigned i, SX::sx_point* p) override { getVertex(i, p); }
    void SetVertex(unsigned i, const SX::sx_point& p) override { setVertex(i, p); }
    void SetVertices(const SX::sx_point* p, unsigned n) override { setVertices(p, n); }
};

class TextMarkupAnnot final : public MarkupT<SX::PDF::StubITextMarkup<>> {
public:
    using MarkupT::MarkupT;
    SX::Graphics::IRegion* get_Region() override { return getRegion(); }
    void set_Region(SX::Graphics::IRegion* r) override { setRegion(r); }
};

class StampAnnot final : public MarkupT<SX::PDF::StubIStamp<>> {
public:
    using MarkupT::MarkupT;
    SX::IString* get_Name() override { return getName("Name", "IStamp::get_Name"); }
    int get_Icon() override { return getStampIcon(); }
    SX::PDF::ICompositeImage* get_Image() override { return getStampImage(); }
    void SetAppearance(SX::PDF::IAppearanceForm* f) override { setStampAppearance(f); }
};

class InkAnnot final : public MarkupT<SX::PDF::StubIInk<>> {
public:
    using MarkupT::MarkupT;
    unsigned get_SegmentCount() override { return segmentCount(); }
    SX::Graphics::IPointsArray* GetSegment(unsigned i) override { return getSegment(i); }
    void AddSegment(const SX::sx_point* p, unsigned n) override { addSegment(p, n); }
    void RemoveSegment(unsigned i) override { removeSegment(i); }
    void SetSegmentPoint(unsigned i, unsigned k, const SX::sx_point& p) override { setSegmentPoint(i, k, p); }
    SX::Graphics::IPointsArray* get_Eraser() override { return nullptr; }
};

// The class chosen here decides which interface a caller can reach. A type not named in the switch
// falls back to MarkupAnnot or PlainAnnot, depending on isMarkupType.
AnnotData* makeWrapper(DocCore& core, pdf_obj* o, int n, int t, int page)
{
    switch (t) {
    case SX::PDF::annot_type_text: return new StickyNote(core, o, n, t, page);
    case SX::PDF::annot_type_link: return new LinkAnnot(core, o, n, t, page);
    case SX::PDF::annot_type_freetext: return new FreeTextAnnot(core, o, n, t, page);
    case SX::PDF::annot_type_line: return new LineAnnot(core, o, n, t, page);
    case SX::PDF::annot_type_polygon:
    case SX::PDF::annot_type_polyline: return new PolygonAnnot(core, o, n, t, page);
    case SX::PDF::annot_type_highlight:
    case SX::PDF::annot_type_underline:
    case SX::PDF::annot_type_squiggly:
    case SX::PDF::annot_type_strikeout: return new TextMarkupAnnot(core, o, n, t, page);
    case SX::PDF::annot_type_stamp: return new StampAnnot(core, o, n, t, page);
    case SX::PDF::annot_type_ink: return new InkAnnot(core, o, n, t, page);
    default: break;
    }
    if (isMarkupType(t))
        return new MarkupAnnot(core, o, n, t, page);
    return new PlainAnnot(core, o, n, t, page);
}

} // namespace

// Crosses from the interface to the AnnotData base of the same object. It gives null for a null
// pointer and for an IAnnot that is not built on AnnotData.
AnnotData* annotData(SX::PDF::IAnnot* annot)
{
    return annot ? dynamic_cast<AnnotData*>(annot) : nullptr;
}

// Returns the wrapper of the annotation at index and makes one on the first request. As long as a
// wrapper is in the map the same object is returned, so state such as removed and movedAppearance
// is shared by its holders.
SX::PDF::IAnnot* wrapAnnot(DocCore& core, pdf_obj* annots, int index, int pageNum)
{
    pdf_obj* entry = nullptr;
    int num = 0;
    int type = 0;
    bool valid = false;
    pdf_document* doc = core.doc();
    fzCall([&](fz_context* c) {
        entry = pdf_array_get(c, annots, index);
        valid = pdf_is_dict(c, entry) && pdf_dict_get(c, entry, PDF_NAME(Subtype));
        // Only leaves the lambda. The error is raised after fzCall, outside MuPDF's error
        // handling.
        if (!valid)
            return;
        if (!pdf_is_indirect(c, entry)) {
            // A direct dictionary gets an object number, so that it has an identity.
            pdf_obj* ref = pdf_add_object(c, doc, entry);
            // The array takes over the new reference in place of the direct dictionary. entry is
            // then fetched again, so that it is the reference, which carries the object number.
            pdf_array_put_drop(c, annots, index, ref);
            entry = pdf_array_get(c, annots, index);
        }
        num = pdf_to_num(c, entry);
        type = annotTypeOf(c, entry);
    });
    if (!valid)
        fail(SX::SxErrorInvalidFormat, "invalid annot");
    auto it = core.annotWrappers.find(num);
    if (it != core.annotWrappers.end()) {
        // The caller receives a reference of its own to the wrapper that is shared.
        it->second->iface()->AddRef();
        return it->second->iface();
    }
    AnnotData* a = makeWrapper(core, entry, num, type, pageNum);
    // Entered under the object number, which is how a second request for the same annotation finds
    // it.
    core.annotWrappers[num] = a;
    return a->iface();
}

// ---- the collection

AnnotsImpl::AnnotsImpl(DocCore& core, pdf_obj* page, int num)
    : OwnedObject(core), m_page(pdf_keep_obj(ctx(), page)), m_num(num)
{
}

AnnotsImpl::~AnnotsImpl()
{
    try {
        pdf_drop_obj(ctx(), m_page);
    } catch (...) {
    }
}

// Fails once the page has been taken out of the document. The collection holds its own reference
// to the page dictionary, so the page can still be looked up after its deletion and is then found
// to have no number.
void AnnotsImpl::checkPage()
{
    m_core.doc();
    int index = -1;
    fzCall([&](fz_context* c) { index = pageNumber(c, m_core, m_page); });
    if (index < 0)
        fail(SX::SxErrorInvalidUse, "the page was deleted");
}

// Without create the page is left as it is, and null is returned when there is no array;
// pdf_array_len gives 0 for that. With create, a missing or malformed /Annots is replaced by an
// empty array. The result is borrowed from the page.
pdf_obj* AnnotsImpl::annotsArray(fz_context* c, bool create)
{
    pdf_obj* a = pdf_dict_get(c, m_page, PDF_NAME(Annots));
    if (!pdf_is_array(c, a) && create)
        a = pdf_dict_put_array(c, m_page, PDF_NAME(Annots), 4);
    return pdf_is_array(c, a) ? a : nullptr;
}

// Object numbers and dictionaries have a meaning only within their own document, so an annotation
// of another one is refused before its number is compared.
AnnotData* AnnotsImpl::ownAnnot(SX::PDF::IAnnot* annot)
{
    AnnotData* a = annotData(annot);
    if (!a)
        fail(SX::SxErrorInvalidParam, "null annotation");
    if (a->dc != &m_core)
        fail(SX::SxErrorInvalidParam, "an annotation of another document");
    return a;
}

// A macro and not a function, because the lock has to live in the scope of the operation until it
// ends. It comes first, so that the page check is done under the lock.
#define ANNOTS_OP() \
    DocLock lock(m_core); \
    checkPage()

// Counts the entries as they stand, including malformed ones, for which Item fails. The count and
// the indexes of Item therefore agree.
unsigned AnnotsImpl::get_Count()
{
    return guarded("IAnnots::get_Count", [&]() -> unsigned {
        ANNOTS_OP();
        unsigned n = 0;
        fzCall([&](fz_context* c) { n = static_cast<unsigned>(pdf_array_len(c, annotsArray(c, false))); });
        return n;
    });
}

// Skips malformed entries where wrapAnnot would fail, and stops at the first markup annotation. It
// makes no wrappers, so it leaves direct dictionaries in the array as they are.
bool listsMarkup(fz_context* c, pdf_obj* annots)
{
    const int n = pdf_array_len(c, annots);
    for (int i = 0; i < n; ++i) {
        pdf_obj* entry = pdf_array_get(c, annots, i);
        if (pdf_is_dict(c, entry) && pdf_dict_get(c, entry, PDF_NAME(Subtype)) && isMarkupType(annotTypeOf(c, entry)))
            return true;
    }
    return false;
}

bool AnnotsImpl::get_HasMarkup()
{
    return guarded("IAnnots::get_HasMarkup", [&]() -> bool {
        ANNOTS_OP();
        // When the core already knows the page to be free of markup, the array does not have to be
        // read.
        if (m_core.markupFreePage(m_num))
            return false;
        bool found = false;
        fzCall([&](fz_context* c) { found = listsMarkup(c, annotsArray(c, false)); });
        return found;
    });
}

SX::PDF::IAnnot* AnnotsImpl::Item(unsigned index)
{
    return guarded("IAnnots::Item", [&]() -> SX::PDF::IAnnot* {
        ANNOTS_OP();
        pdf_obj* annots = nullptr;
        unsigned n = 0;
        fzCall([&](fz_context* c) {
            annots = annotsArray(c, false);
            n = static_cast<unsigned>(pdf_array_len(c, annots));
        });
        if (index >= n)
            fail(SX::SxErrorOutOfRange, "annotation index out of range");
        return wrapAnnot(m_core, annots, static_cast<int>(index), m_num);
    });
}

// Returns -1 when the annotation is null, belongs to another document or is not listed on this
// page, for example after its removal.
int AnnotsImpl::IndexOf(SX::PDF::IAnnot* annot)
{
    return guarded("IAnnots::IndexOf", [&]() -> int {
        ANNOTS_OP();
        AnnotData* a = annotData(annot);
        if (!a || a->dc != &m_core)
            return -1;
        int index = -1;
        fzCall([&](fz_context* c) {
            pdf_obj* annots = annotsArray(c, false);
            const int n = pdf_array_len(c, annots);
            // Compares object numbers. An entry that is still a direct dictionary has number 0 and
            // matches no wrapper, since wrapAnnot gives such entries a number first.
            for (int i = 0; i < n && index < 0; ++i)
                if (pdf_to_num(c, pdf_array_get(c, annots, i)) == a->num)
                    index = i;
        });
        return index;
    });
}

// Builds a dictionary with default values, appends it to the page as an object of its own and gets
// the wrapper from wrapAnnot, so that it is entered in the map like the others. The caller sets
// the rectangle and shape afterwards.
SX::PDF::IAnnot* AnnotsImpl::Insert(int annotType, unsigned)
{
    return guarded("IAnnots::Insert", [&]() -> SX::PDF::IAnnot* {
        ANNOTS_OP();
        const char* subtype = subtypeName(annotType);
        if (!subtype)
            fail(SX::SxErrorInvalidParam, "unknown annotation type");
        pdf_document* doc = m_core.doc();
        // Taken once, so that the creation and modification dates of a markup annotation are the
        // same.
        const std::string now = nowPdfDate();
        pdf_obj* annots = nullptr;
        int index = 0;
        fzCall([&](fz_context* c) {
            pdf_obj* d = pdf_new_dict(c, doc, 12);
            pdf_obj* ref = nullptr;
            // MuPDF's fz_try is built on setjmp and longjmp, after which a changed local variable
            // may have lost its value. fz_var keeps ref reliable for the clean-up.
            fz_var(ref);
            fz_try(c)
            {
                pdf_dict_put(c, d, PDF_NAME(Type), PDF_NAME(Annot));
                pdf_dict_put_name(c, d, PDF_NAME(Subtype), subtype);
                pdf_dict_put_rect(c, d, PDF_NAME(Rect), fz_make_rect(0, 0, 0, 0));
                pdf_dict_put_int(c, d, PDF_NAME(F), 4);
                pdf_dict_put_string(c, d, PDF_NAME(M), now.c_str(), now.size());
                if (isMarkupType(annotType))
                    pdf_dict_put_string(c, d, PDF_NAME(CreationDate), now.c_str(), now.size());
                // Colours of a fresh annotation.
                float col[3] = {1, 0, 0};
                // Full green added to the red gives yellow for notes and highlights.
                if (annotType == SX::PDF::annot_type_text || annotType == SX::PDF::annot_type_highlight)
                    col[1] = 1;
                // Underlines become blue, and the other types keep the red.
                if (annotType == SX::PDF::annot_type_underline) {
                    col[0] = 0;
                    col[2] = 1;
                }
                if (annotType == SX::PDF::annot_type_text)
                    pdf_dict_put_name(c, d, PDF_NAME(Name), "Note");
                if (annotType == SX::PDF::annot_type_stamp)
                    pdf_dict_put_name(c, d, PDF_NAME(Name), "Draft");
                if (annotType == SX::PDF::annot_type_freetext) {
                    // The 20 is the length of the text without its terminator and has to change
                    // with it. The colour of free text is in this string, so no /C is written for
                    // it.
                    pdf_dict_put_string(c, d, PDF_NAME(DA), "/Helv 12 Tf 0 0 0 rg", 20);
                } else if (isMarkupType(annotType) || annotType == SX::PDF::annot_type_link) {
                    pdf_obj* ca = pdf_dict_put_array(c, d, PDF_NAME(C), 3);
                    for (float v : col)
                        pdf_array_push_real(c, ca, v);
                }
                if (annotType == SX::PDF::annot_type_ink)
                    pdf_dict_put_array(c, d, PDF_NAME(InkList), 1);
                pdf_dict_put(c, d, PDF_NAME(P), m_page);
                ref = pdf_add_object(c, doc, d);
                // The page's array is created only after the object was added, so a failure before
                // this leaves the page as it was.
                annots = annotsArray(c, true);
                pdf_array_push(c, annots, ref);
                index = pdf_array_len(c, annots) - 1;
            }
            // Runs after success and after an error. The document and the array hold references of
            // their own, so the local ones are dropped in both cases.
            fz_always(c)
            {
                pdf_drop_obj(c, ref);
                pdf_drop_obj(c, d);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
        SX::PDF::IAnnot* out = wrapAnnot(m_core, annots, index, m_num);
        AnnotData* a = annotData(out);
        // A new free text gets its rich text, still empty, before the first appearance is drawn.
        if (annotType == SX::PDF::annot_type_freetext)
            rebuildRichText(*a, std::wstring());
        // Draws the first appearance and reports the page and the document as changed.
        a->changed();
        return out;
    });
}

// Takes the annotation and its popup out of /Annots but keeps the dictionary and the wrapper, with
// the old places noted, so that InsertExisting can undo the removal.
void AnnotsImpl::Remove(SX::PDF::IAnnot* annot)
{
    guarded("IAnnots::Remove", [&] {
        ANNOTS_OP();
        AnnotData* a = ownAnnot(annot);
        bool found = false;
        fzCall([&](fz_context* c) {
            pdf_obj* annots = annotsArray(c, false);
            pdf_obj* popup = pdf_dict_get(c, a->obj, PDF_NAME(Popup));
            // Gives 0 when there is no popup or it is no object of its own; the comparison below
            // is then skipped.
            const int popupNum = pdf_to_num(c, popup);
            int at = -1, popupAt = -1;
            // Goes from the end, so that a deletion does not shift the entries still to be
            // visited. The places noted are therefore those from before the removal, for both the
            // annotation and the popup.
            for (int i = pdf_array_len(c, annots) - 1; i >= 0; --i) {
                const int n = pdf_to_num(c, pdf_array_get(c, annots, i));
                if (n == a->num) {
                    found = true;
                    at = i;
                    pdf_array_delete(c, annots, i);
                } else if (popupNum && n == popupNum && popupNum != a->num) {
                    popupAt = i;
                    pdf_array_delete(c, annots, i);
                }
            }
            a->removedIndex = at;
            a->removedPopupIndex = popupAt;
            // The page key goes only when the annotation was found here, so an annotation that
            // stands on another page keeps its own.
            if (found)
                pdf_dict_del(c, a->obj, PDF_NAME(P));
        });
        if (!found)
            fail(SX::SxErrorInvalidParam, "the annotation is not on this page");
        // From now on edits change only the dictionary, and regenerate merely notes that the
        // appearance is out of date.
        a->removed = true;
        // Records the page of the noted places. InsertExisting uses them only when the annotation
        // goes back to the same page.
        a->pageNum = m_num;
        m_core.pageChanged(m_num);
        m_core.changed();
    });
}

// Puts a removed annotation back, with its popup, on this or another page of the document. One
// that is still on a page is refused, because it would be listed twice.
void AnnotsImpl::InsertExisting(SX::PDF::IAnnot* annot, unsigned)
{
    guarded("IAnnots::InsertExisting", [&] {
        ANNOTS_OP();
        AnnotData* a = ownAnnot(annot);
        if (!a->removed)
            fail(SX::SxErrorInvalidUse, "the annotation is already on a page");
        fzCall([&](fz_context* c) {
            pdf_obj* annots = annotsArray(c, true);
            pdf_dict_put(c, a->obj, PDF_NAME(P), m_page);
            pdf_obj* popup = pdf_dict_get(c, a->obj, PDF_NAME(Popup));
            // The array lists a popup by reference, so only a popup that is an object of its own
            // can be put back.
            const bool withPopup = pdf_is_dict(c, popup) && pdf_is_indirect(c, popup);
            if (withPopup)
                pdf_dict_put(c, popup, PDF_NAME(P), m_page);
            // Back where it stood when it was removed from this collection (an undo restores the
            // stacking order too); at the end otherwise. The lower place first, so that both
            // places mean what they meant before the removal.
            const bool samePage = a->pageNum == m_num;
            // Falls back to appending when the place is unknown (-1), belongs to another page or
            // lies past the end because the array has become shorter.
            auto put = [&](pdf_obj* o, int index) {
                if (samePage && index >= 0 && index <= pdf_array_len(c, annots))
                    pdf_array_insert(c, annots, o, index);
                else
                    pdf_array_push(c, annots, o);
            };
            const int at = a->removedIndex, popupAt = withPopup ? a->removedPopupIndex : -1;
            // Take [popup, annot, X], of which [X] was left. With the popup first, at 0, the
            // annotation at 1 restores the old order. The other way round, the annotation would go
            // behind X and the result would be [popup, X, annot].
            if (withPopup && popupAt >= 0 && popupAt < at) {
                put(popup, popupAt);
                put(a->obj, at);
            } else {
                put(a->obj, at);
                if (withPopup)
                    put(popup, popupAt);
            }
        });
        a->removedIndex = -1;
        a->removedPopupIndex = -1;
        a->removed = false;
        a->pageNum = m_num;
        // Catches up on edits made while the annotation was removed. This has to come after
        // removed is cleared, as regenerate would otherwise put the drawing off once more.
        if (a->staleAppearance)
            a->regenerate();
        m_core.pageChanged(m_num);
        m_core.changed();
    });
}

// Appends a copy of an annotation of the same document, which may stand on another page or be
// removed. No wrapper is made here; the copy gets one when it is asked for.
void AnnotsImpl::InsertCopy(SX::PDF::IAnnot* source, unsigned)
{
    guarded("IAnnots::InsertCopy", [&] {
        ANNOTS_OP();
        AnnotData* a = ownAnnot(source);
        pdf_document* doc = m_core.doc();
        fzCall([&](fz_context* c) {
            // This copies only the top level, so arrays and dictionaries inside are still shared
            // with the source until the loop below replaces them.
            pdf_obj* copy = pdf_copy_dict(c, a->obj);
            pdf_obj* ref = nullptr;
            pdf_obj* popupRef = nullptr;
            fz_var(ref);
            fz_var(popupRef);
            fz_try(c)
            {
                // Direct values of their own, so that edits of the copy never reach the source.
                const int n = pdf_dict_len(c, copy);
                // Putting a value under a key that exists replaces it and adds no entry, so the
                // count and the positions stay right during the loop.
                for (int i = 0; i < n; ++i) {
                    pdf_obj* v = pdf_dict_get_val(c, copy, i);
                    if (!pdf_is_indirect(c, v) && (pdf_is_array(c, v) || pdf_is_dict(c, v)))
                        pdf_dict_put_drop(c, copy, pdf_dict_get_key(c, copy, i), pdf_deep_copy_obj(c, v));
                }
                // Read from the source, because the copy loses its /Popup in the next line.
                pdf_obj* popup = pdf_dict_get(c, a->obj, PDF_NAME(Popup));
                // These keys belong to one annotation alone. The old popup names the source as its
                // parent, and an /NM is meant to be unique on its page.
                pdf_dict_del(c, copy, PDF_NAME(Popup));
                pdf_dict_del(c, copy, PDF_NAME(Parent));
                pdf_dict_dels(c, copy, "NM");
                pdf_dict_put(c, copy, PDF_NAME(P), m_page);
                // Appearance streams are indirect objects, which the loop above leaves shared, so
                // they are copied separately.
                pdf_obj* ap = pdf_dict_get(c, a->obj, PDF_NAME(AP));
                if (pdf_is_dict(c, ap))
                    pdf_dict_put_drop(c, copy, PDF_NAME(AP), copyAppearance(c, doc, ap));
                ref = pdf_add_object(c, doc, copy);
                pdf_obj* annots = annotsArray(c, true);
                pdf_array_push(c, annots, ref);
                // The copy gets a closed popup of its own in the source popup's place. This comes
                // after the copy was added as an object, because popup and copy have to refer to
                // each other.
                if (pdf_is_dict(c, popup)) {
                    pdf_obj* p = pdf_new_dict(c, doc, 6);
                    pdf_dict_put(c, p, PDF_NAME(Type), PDF_NAME(Annot));
                    pdf_dict_put(c, p, PDF_NAME(Subtype), PDF_NAME(Popup));
                    pdf_dict_put_drop(c, p, PDF_NAME(Rect), pdf_deep_copy_obj(c, pdf_dict_get(c, popup, PDF_NAME(Rect))));
                    pdf_dict_put_bool(c, p, PDF_NAME(Open), 0);
                    pdf_dict_put(c, p, PDF_NAME(Parent), ref);
                    pdf_dict_put(c, p, PDF_NAME(P), m_page);
                    popupRef = pdf_add_object_drop(c, doc, p);
                    // Writing through the reference changes the object already stored in the
                    // document.
                    pdf_dict_put(c, ref, PDF_NAME(Popup), popupRef);
                    pdf_array_push(c, annots, popupRef);
                }
            }
            fz_always(c)
            {
                pdf_drop_obj(c, popupRef);
                pdf_drop_obj(c, ref);
                pdf_drop_obj(c, copy);
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        });
        m_core.pageChanged(m_num);
        m_core.changed();
    });
}

// Returns the topmost annotation at the point among the wanted types, or null. For a widget the
// form field is returned in its place. Shapes are tested by their outline, so an unfilled shape
// lets a click inside it through to what lies below.
SX::IRefObject* AnnotsImpl::FindAtPoint(const SX::sx_point& pt, unsigned annotTypes)
{
    return guarded("IAnnots::FindAtPoint", [&]() -> SX::IRefObject* {
        ANNOTS_OP();
        pdf_obj* annots = nullptr;
        int hit = -1;
        int hitType = 0;
        // Made here, not inside MuPDF's error handling, which skips destructors.
        std::vector<SX::sx_point> v, p;
        fzCall([&](fz_context* c) {
            annots = annotsArray(c, false);
            // Goes from the end, because later entries are drawn over earlier ones, and stops at
            // the first hit.
            for (int i = pdf_array_len(c, annots) - 1; i >= 0 && hit < 0; --i) {
                pdf_obj* d = pdf_array_get(c, annots, i);
                if (!pdf_is_dict(c, d))
                    continue;
                const int t = annotTypeOf(c, d);
                // annotTypes is a bit mask of the types wanted. An unknown subtype has type 0 and
                // so passes no mask.
                if (!(static_cast<unsigned>(t) & annotTypes))
                    continue;
                const int flags = pdf_dict_get_int(c, d, PDF_NAME(F));
                // What is not shown on screen cannot be hit.
                if (flags & (SX::annot_flags_hidden | SX::annot_flags_noview))
                    continue;
                const SX::sx_rect r = readRect(c, d);
                const bool inRect = pt.x >= r.x && pt.x <= r.x + r.width && pt.y >= r.y && pt.y <= r.y + r.height;
                // A line is drawn half to either side of its path, so half its width is added to a
                // slack of 3: a width of 4 gives 5.
                const double tol = 3 + borderWidthOf(c, d) / 2;
                // A shape with an interior colour can be hit anywhere inside, others only near the
                // outline.
                const bool filled = pdf_array_len(c, pdf_dict_get(c, d, PDF_NAME(IC))) > 0;
                bool in = false;
                switch (t) {
                case SX::PDF::annot_type_line:
                    in = nearPath(pt, readPoints(c, pdf_dict_get(c, d, PDF_NAME(L))), false, tol);
                    break;
                case SX::PDF::annot_type_polyline:
                    in = nearPath(pt, readPoints(c, pdf_dict_get(c, d, PDF_NAME(Vertices))), false, tol);
                    break;
                case SX::PDF::annot_type_polygon: {
                    // The outline is tested as closed, which sets a polygon apart from a polyline.
                    v = readPoints(c, pdf_dict_get(c, d, PDF_NAME(Vertices)));
                    in = nearPath(pt, v, true, tol) || (filled && v.size() > 2 && insidePolygon(pt, v));
                    break;
                }
                case SX::PDF::annot_type_ink: {
                    pdf_obj* list = pdf_dict_get(c, d, PDF_NAME(InkList));
                    // Stops at the first stroke that is near enough.
                    for (int k = 0; k < pdf_array_len(c, list) && !in; ++k)
                        in = nearPath(pt, readPoints(c, pdf_array_get(c, list, k)), false, tol);
                    break;
                }
                // Without a fill, only a band as wide as tol along the inside of the edges counts.
                // In a square from 0 to 100 with tol 4, (3, 50) is a hit and (50, 50) is not.
                case SX::PDF::annot_type_square:
                    in = inRect && (filled || pt.x - r.x <= tol || r.x + r.width - pt.x <= tol || pt.y - r.y <= tol ||
                                    r.y + r.height - pt.y <= tol);
                    break;
                case SX::PDF::annot_type_circle: {
                    const double rx = r.width / 2, ry = r.height / 2;
                    // Guards the divisions below; an ellipse without width or height cannot be
                    // hit.
                    if (rx > 0 && ry > 0) {
                        // Scales the ellipse to a circle of radius 1, so that rr is 1 on the
                        // outline. The difference times the smaller radius approximates the
                        // distance: with radii 50 and 20, a point 54 to the right of the centre
                        // has rr 1.08 and counts as 1.6 away.
                        const double nx = (pt.x - r.x - rx) / rx, ny = (pt.y - r.y - ry) / ry;
                        const double rr = std::sqrt(nx * nx + ny * ny);
                        in = (filled && rr <= 1) || std::fabs(rr - 1) * std::min(rx, ry) <= tol;
                    }
                    break;
                }
                case SX::PDF::annot_type_highlight:
                case SX::PDF::annot_type_underline:
                case SX::PDF::annot_type_squiggly:
                case SX::PDF::annot_type_strikeout: {
                    p = readPoints(c, pdf_dict_get(c, d, PDF_NAME(QuadPoints)));
                    // The corners are stored upper left, upper right, lower left, lower right. The
                    // last two are swapped in the call, because insidePolygon needs them in order
                    // around the outline and would otherwise test a shape that crosses itself.
                    for (size_t k = 0; k + 3 < p.size() && !in; k += 4)
                        in = insidePolygon(pt, {p[k], p[k + 1], p[k + 3], p[k + 2]});
                    // Without a single complete quad the rectangle decides.
                    if (p.size() < 4)
                        in = inRect;
                    break;
                }
                // The remaining types, such as notes, links, stamps and widgets, are hit anywhere
                // in their rectangle.
                default:
                    in = inRect;
                }
                if (in) {
                    hit = i;
                    hitType = t;
                }
            }
        });
        if (hit < 0)
            return nullptr;
        SX::PDF::IAnnot* annot = wrapAnnot(m_core, annots, hit, m_num);
        if (hitType == SX::PDF::annot_type_widget) {
            // The wrapper has to live until the field was found through it. Its reference is then
            // given back, since the caller receives only the field.
            SX::IRefObject* field = fieldForWidget(m_core, annotData(annot));
            annot->Release();
            return field;
        }
        return annot;
    });
}

// Keeps one collection per num in the core. The map owns it, and the pointer is returned without a
// further reference. page is used only when the collection is first made.
SX::PDF::IAnnots* annotsOfPage(DocCore& core, pdf_obj* page, int num)
{
    auto it = core.annotLists.find(num);
    if (it == core.annotLists.end())
        it = core.annotLists.emplace(num, std::make_shared<AnnotsImpl>(core, page, num)).first;
    return static_cast<AnnotsImpl*>(it->second.get());
}

} // namespace pdfcore
