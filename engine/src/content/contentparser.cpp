// Runs a content stream through a pdf_processor and builds the object tree. The callbacks are
// called from MuPDF's interpreter, so they keep no local objects that need destructors across
// MuPDF calls that may throw.

#include "richcontent.h"

#include <algorithm>
#include <cmath>

namespace pdfcore {

namespace {

SX::sx_matrix toSx(const fz_matrix& m)
{
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

struct GState {
    fz_matrix ctm = fz_identity;
    float lineWidth = 1;
    float fillAlpha = 1;
    float strokeAlpha = 1;
    // text state
    pdf_font_desc* font = nullptr; // borrowed from the parser's kept fonts
    float size = 0;
    float charSpace = 0;
    float wordSpace = 0;
    float scale = 1;
    float leading = 0;
    float rise = 0;
};

struct Parser {
    pdf_processor super; // must be first: MuPDF hands back this pointer
    pdf_document* doc;
    fz_matrix pdfToPage;
    std::vector<GState>* stack;
    std::vector<ObjectCollection*>* targets;  // innermost last
    std::vector<GroupObject*>* groups;        // open marked-content sections (null: none made)
    std::vector<pdf_font_desc*>* fonts;
    fz_rect pathBox;
    bool havePath;
    bool clipPending;
    fz_matrix tm, tlm;
    TextObject* line; // the text object being filled, or null
    SX::sx_point lineEnd;
    SX::sx_matrix lineInverse;
    unsigned hiddenDepth; // open sections hidden by optional content
    pdf_obj* resources;
    int depth;
    std::vector<int>* openForms; // the forms being parsed, outermost first: a cycle stops
};

void parseContentAt(fz_context* ctx, pdf_document* doc, pdf_obj* contents, pdf_obj* resources,
                    const fz_matrix& pdfToPage, ObjectCollection* target, int depth);

Parser* P(pdf_processor* p)
{
    return reinterpret_cast<Parser*>(p);
}

GState& gs(Parser* p)
{
    return p->stack->back();
}

void add(Parser* p, ObjectNode* node)
{
    if (p->hiddenDepth > 0)
        node->flags |= SX::dyn_props_hidden;
    p->targets->back()->append(node);
}

// Object space given by m (PDF user space), to page space for top-level objects; inside a
// group the group's own matrix is the identity, so the same holds.
SX::sx_matrix placement(Parser* p, const fz_matrix& m)
{
    return toSx(fz_concat(m, p->pdfToPage));
}

void addPoint(Parser* p, float x, float y)
{
    p->pathBox = fz_include_point_in_rect(p->pathBox, fz_make_point(x, y));
    p->havePath = true;
}

void op_q(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    p->stack->push_back(gs(p));
}

void op_Q(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    if (p->stack->size() > 1)
        p->stack->pop_back();
}

void op_cm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f)
{
    GState& g = gs(P(proc));
    g.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), g.ctm);
}

void op_w(fz_context*, pdf_processor* proc, float w)
{
    gs(P(proc)).lineWidth = w;
}

void op_gs_ca(fz_context*, pdf_processor* proc, float a)
{
    gs(P(proc)).fillAlpha = a;
}

void op_gs_CA(fz_context*, pdf_processor* proc, float a)
{
    gs(P(proc)).strokeAlpha = a;
}

void op_m(fz_context*, pdf_processor* proc, float x, float y)
{
    addPoint(P(proc), x, y);
}

void op_c(fz_context*, pdf_processor* proc, float x1, float y1, float x2, float y2, float x3, float y3)
{
    addPoint(P(proc), x1, y1);
    addPoint(P(proc), x2, y2);
    addPoint(P(proc), x3, y3);
}

void op_v(fz_context*, pdf_processor* proc, float x2, float y2, float x3, float y3)
{
    addPoint(P(proc), x2, y2);
    addPoint(P(proc), x3, y3);
}

void op_re(fz_context*, pdf_processor* proc, float x, float y, float w, float h)
{
    addPoint(P(proc), x, y);
    addPoint(P(proc), x + w, y + h);
}

void op_W(fz_context*, pdf_processor* proc)
{
    P(proc)->clipPending = true;
}

void endPath(Parser* p)
{
    p->pathBox = fz_empty_rect;
    p->havePath = false;
    p->clipPending = false;
}

void paint(Parser* p, bool fill, bool stroke, bool evenOdd)
{
    if (p->havePath) {
        const GState& g = gs(p);
        auto* v = new VectorObject;
        v->filled = fill;
        v->stroked = stroke;
        v->evenOdd = evenOdd;
        v->lineWidth = g.lineWidth;
        v->opacity = fill ? g.fillAlpha : g.strokeAlpha;
        v->matrix = placement(p, g.ctm);
        fz_rect r = p->pathBox;
        if (stroke) {
            const float half = g.lineWidth / 2;
            r = fz_expand_rect(r, half);
        }
        v->box = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        add(p, v);
    }
    endPath(p);
}

void op_S(fz_context*, pdf_processor* proc) { paint(P(proc), false, true, false); }
void op_f(fz_context*, pdf_processor* proc) { paint(P(proc), true, false, false); }
void op_fstar(fz_context*, pdf_processor* proc) { paint(P(proc), true, false, true); }
void op_B(fz_context*, pdf_processor* proc) { paint(P(proc), true, true, false); }
void op_Bstar(fz_context*, pdf_processor* proc) { paint(P(proc), true, true, true); }
void op_n(fz_context*, pdf_processor* proc) { endPath(P(proc)); }
void op_Wstar(fz_context* c, pdf_processor* proc) { op_W(c, proc); }

void op_sh(fz_context* ctx, pdf_processor* proc, const char*, fz_shade* shade)
{
    Parser* p = P(proc);
    const GState& g = gs(p);
    auto* v = new VectorObject;
    v->shading = true;
    v->filled = true;
    v->opacity = g.fillAlpha;
    v->matrix = placement(p, g.ctm);
    const fz_rect r = fz_bound_shade(ctx, shade, fz_identity);
    if (fz_is_infinite_rect(r) || fz_is_empty_rect(r))
        v->box = {0, 0, 0, 0};
    else
        v->box = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    add(p, v);
}

void image(Parser* p, fz_image* img)
{
    const GState& g = gs(p);
    auto* r = new RasterObject;
    r->pixelWidth = img->w;
    r->pixelHeight = img->h;
    r->opacity = g.fillAlpha;
    // Own space: (0, 0) to (w, h) pixels, y down; the unit square of the CTM is the image.
    const fz_matrix toUnit = fz_make_matrix(1.0f / std::max(1, img->w), 0, 0, -1.0f / std::max(1, img->h), 0, 1);
    r->matrix = placement(p, fz_concat(toUnit, g.ctm));
    r->box = {0, 0, double(img->w), double(img->h)};
    add(p, r);
}

void op_Do_image(fz_context*, pdf_processor* proc, const char*, fz_image* img)
{
    image(P(proc), img);
}

void op_BI(fz_context*, pdf_processor* proc, fz_image* img, const char*)
{
    image(P(proc), img);
}

void op_Do_form(fz_context* ctx, pdf_processor* proc, const char*, pdf_obj* form, pdf_obj*)
{
    Parser* p = P(proc);
    const GState& g = gs(p);
    auto* comp = new CompositeObject;
    const fz_matrix fm = pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix));
    const fz_rect bbox = fz_transform_rect(pdf_dict_get_rect(ctx, form, PDF_NAME(BBox)), fm);
    comp->formMatrix = toSx(fm);
    comp->opacity = g.fillAlpha;
    comp->matrix = placement(p, g.ctm);
    comp->box = {bbox.x0, bbox.y0, bbox.x1 - bbox.x0, bbox.y1 - bbox.y0};
    add(p, comp);
    // The form's own content: object space of the composite is the space its CTM defines, so
    // the form's operators map into it by the form matrix. Nested too deep (or a cycle) stays empty.
    pdf_obj* res = pdf_dict_get(ctx, form, PDF_NAME(Resources));
    if (!res)
        res = p->resources;
    std::vector<int>& open = *p->openForms;
    const int id = pdf_is_indirect(ctx, form) ? pdf_to_num(ctx, form) : pdf_obj_parent_num(ctx, form);
    if (p->depth < 12 && (id == 0 || std::find(open.begin(), open.end(), id) == open.end())) {
        open.push_back(id);
        parseContentAt(ctx, p->doc, form, res, fm, comp->children(), p->depth + 1);
        open.pop_back();
    }
}

// Marked content

void beginSection(fz_context* ctx, Parser* p, pdf_obj* cooked)
{
    auto* group = new GroupObject;
    bool hidden = false;
    if (cooked && pdf_is_dict(ctx, cooked)) {
        pdf_obj* type = pdf_dict_get(ctx, cooked, PDF_NAME(Type));
        if (pdf_name_eq(ctx, type, PDF_NAME(OCG)) || pdf_name_eq(ctx, type, PDF_NAME(OCMD)))
            hidden = pdf_is_ocg_hidden(ctx, p->doc, nullptr, "View", cooked) != 0;
    }
    if (hidden) {
        group->flags |= SX::dyn_props_hidden;
        ++p->hiddenDepth;
    }
    p->groups->push_back(group);
    p->targets->push_back(group->children());
}

void op_BMC(fz_context* ctx, pdf_processor* proc, const char*)
{
    beginSection(ctx, P(proc), nullptr);
}

void op_BDC(fz_context* ctx, pdf_processor* proc, const char*, pdf_obj*, pdf_obj* cooked)
{
    beginSection(ctx, P(proc), cooked);
}

void op_EMC(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    if (p->groups->empty())
        return;
    GroupObject* group = p->groups->back();
    p->groups->pop_back();
    p->targets->pop_back();
    if (group->flags & SX::dyn_props_hidden)
        --p->hiddenDepth;
    // Only a section that holds objects becomes a group.
    if (group->children()->nodes().empty()) {
        group->Release();
        return;
    }
    group->updateBox();
    p->targets->back()->append(group);
}

// Text

void op_BT(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    p->tm = p->tlm = fz_identity;
    p->line = nullptr;
}

void op_ET(fz_context*, pdf_processor* proc)
{
    P(proc)->line = nullptr;
}

void op_Tf(fz_context* ctx, pdf_processor* proc, const char*, pdf_font_desc* font, float size)
{
    Parser* p = P(proc);
    if (font)
        p->fonts->push_back(pdf_keep_font(ctx, font));
    gs(p).font = font;
    gs(p).size = size;
}

void op_Tc(fz_context*, pdf_processor* proc, float v) { gs(P(proc)).charSpace = v; }
void op_Tw(fz_context*, pdf_processor* proc, float v) { gs(P(proc)).wordSpace = v; }
void op_Tz(fz_context*, pdf_processor* proc, float v) { gs(P(proc)).scale = v / 100; }
void op_TL(fz_context*, pdf_processor* proc, float v) { gs(P(proc)).leading = v; }
void op_Ts(fz_context*, pdf_processor* proc, float v) { gs(P(proc)).rise = v; }

void moveLine(Parser* p, float tx, float ty)
{
    p->tlm = fz_concat(fz_translate(tx, ty), p->tlm);
    p->tm = p->tlm;
}

void op_Td(fz_context*, pdf_processor* proc, float tx, float ty) { moveLine(P(proc), tx, ty); }

void op_TD(fz_context*, pdf_processor* proc, float tx, float ty)
{
    gs(P(proc)).leading = -ty;
    moveLine(P(proc), tx, ty);
}

void op_Tm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f)
{
    Parser* p = P(proc);
    p->tm = p->tlm = fz_make_matrix(a, b, c, d, e, f);
}

void op_Tstar(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    moveLine(p, 0, -gs(p).leading);
}

// The text object for a character drawn at the current text matrix: the current line when the
// character sits on its baseline, else a new line.
TextObject* lineFor(Parser* p, const fz_matrix& userFromText)
{
    const SX::sx_matrix page = placement(p, userFromText);
    if (p->line) {
        const SX::sx_matrix rel = multiply(page, p->lineInverse);
        const bool sameLine = std::fabs(rel.m11 - 1) < 1e-3 && std::fabs(rel.m12) < 1e-3 &&
                              std::fabs(rel.m21) < 1e-3 && std::fabs(rel.m22 - 1) < 1e-3 && std::fabs(rel.dy) < 0.01;
        if (sameLine) {
            const double gap = rel.dx - p->lineEnd.x;
            if (gap > 0.25 * std::max(1.0, p->line->fontSize) && !p->line->text.empty() &&
                p->line->text.back() != L' ') {
                p->line->text.push_back(L' ');
                p->line->glyphs.push_back({p->lineEnd.x, 0, gap, 0});
            }
            return p->line;
        }
    }
    auto* t = new TextObject;
    t->matrix = page;
    t->opacity = gs(p).fillAlpha;
    t->fontSize = gs(p).size;
    invert(page, &p->lineInverse);
    p->lineEnd = {0, 0};
    add(p, t);
    p->line = t;
    return t;
}

void showString(fz_context* ctx, Parser* p, unsigned char* s, size_t len)
{
    const GState& g = gs(p);
    pdf_font_desc* font = g.font;
    if (!font)
        return;
    unsigned char* end = s + len;
    while (s < end) {
        unsigned int cpt = 0;
        const int n = pdf_decode_cmap(font->encoding, s, end, &cpt);
        s += n > 0 ? n : 1;
        const int cid = pdf_lookup_cmap(font->encoding, cpt);
        int ucs = 0;
        if (font->to_unicode) {
            int out[8];
            if (pdf_lookup_cmap_full(font->to_unicode, cid, out) >= 1)
                ucs = out[0];
        } else if (font->cid_to_ucs && cid >= 0 && size_t(cid) < font->cid_to_ucs_len) {
            ucs = font->cid_to_ucs[cid];
        }
        if (ucs <= 0)
            ucs = 0xFFFD;
        const float w = pdf_lookup_hmtx(ctx, font, cid).w / 1000.0f;
        // Text space of this character: size and horizontal scaling, rise, then the text matrix and CTM.
        const fz_matrix trm = fz_concat(fz_make_matrix(g.size * g.scale, 0, 0, g.size, 0, g.rise),
                                        fz_concat(p->tm, g.ctm));
        TextObject* t = lineFor(p, fz_concat(p->tm, g.ctm));
        const double asc = font->ascent != 0 ? font->ascent / 1000.0 : 0.8;
        const double desc = font->descent != 0 ? font->descent / 1000.0 : -0.2;
        fz_rect glyph = fz_make_rect(0, float(desc), w, float(asc));
        glyph = fz_transform_rect(glyph, fz_concat(trm, p->pdfToPage));
        SX::sx_rect inObject =
            transform(p->lineInverse, SX::sx_rect{glyph.x0, glyph.y0, glyph.x1 - glyph.x0, glyph.y1 - glyph.y0});
        t->text.push_back(static_cast<wchar_t>(ucs));
        t->glyphs.push_back(inObject);
        double advance = w * g.size + g.charSpace;
        if (n == 1 && cpt == 32)
            advance += g.wordSpace;
        p->tm = fz_concat(fz_translate(float(advance * g.scale), 0), p->tm);
        // End of this character in the line's space.
        const SX::sx_point endPoint =
            transform(p->lineInverse, transform(placement(p, fz_concat(p->tm, g.ctm)), SX::sx_point{0, 0}));
        p->lineEnd = endPoint;
        // The line's box grows with each glyph.
        if (t->box.width <= 0 && t->box.height <= 0)
            t->box = inObject;
        const double x0 = std::min(t->box.x, inObject.x), y0 = std::min(t->box.y, inObject.y);
        const double x1 = std::max(t->box.x + t->box.width, inObject.x + inObject.width);
        const double y1 = std::max(t->box.y + t->box.height, inObject.y + inObject.height);
        t->box = {x0, y0, x1 - x0, y1 - y0};
    }
}

void op_Tj(fz_context* ctx, pdf_processor* proc, char* str, size_t len)
{
    showString(ctx, P(proc), reinterpret_cast<unsigned char*>(str), len);
}

void op_TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array)
{
    Parser* p = P(proc);
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, array, i);
        if (pdf_is_string(ctx, item)) {
            showString(ctx, p, reinterpret_cast<unsigned char*>(pdf_to_str_buf(ctx, item)),
                       pdf_to_str_len(ctx, item));
        } else if (pdf_is_number(ctx, item)) {
            const GState& g = gs(p);
            const float tx = -pdf_to_real(ctx, item) / 1000.0f * g.size * g.scale;
            p->tm = fz_concat(fz_translate(tx, 0), p->tm);
        }
    }
}

void op_squote(fz_context* ctx, pdf_processor* proc, char* str, size_t len)
{
    op_Tstar(ctx, proc);
    op_Tj(ctx, proc, str, len);
}

void op_dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len)
{
    gs(P(proc)).wordSpace = aw;
    gs(P(proc)).charSpace = ac;
    op_squote(ctx, proc, str, len);
}

} // namespace

namespace {

// Parser state per nesting depth, kept outside MuPDF's try blocks, whose errors unwind by
// longjmp and would skip destructors.
struct Scratch {
    std::vector<GState> stack;
    std::vector<ObjectCollection*> targets;
    std::vector<GroupObject*> groups;
    std::vector<pdf_font_desc*> fonts;
};

std::vector<int>& openForms()
{
    static thread_local std::vector<int> forms;
    return forms;
}

Scratch& scratch(int depth)
{
    static thread_local std::vector<std::unique_ptr<Scratch>> levels;
    while (levels.size() <= size_t(depth))
        levels.push_back(std::make_unique<Scratch>());
    return *levels[depth];
}

void parseContentAt(fz_context* ctx, pdf_document* doc, pdf_obj* contents, pdf_obj* resources,
                    const fz_matrix& pdfToPage, ObjectCollection* target, int depth)
{
    Scratch& sc = scratch(depth);
    std::vector<GState>& stack = sc.stack;
    std::vector<ObjectCollection*>& targets = sc.targets;
    std::vector<GroupObject*>& groups = sc.groups;
    std::vector<pdf_font_desc*>& fonts = sc.fonts;
    stack.assign(1, GState());
    targets.assign(1, target);
    groups.clear();
    fonts.clear();

    Parser* p = static_cast<Parser*>(pdf_new_processor(ctx, sizeof(Parser)));
    p->doc = doc;
    p->resources = resources;
    p->depth = depth;
    p->openForms = &openForms();
    p->pdfToPage = pdfToPage;
    p->stack = &stack;
    p->targets = &targets;
    p->groups = &groups;
    p->fonts = &fonts;
    p->pathBox = fz_empty_rect;
    p->tm = p->tlm = fz_identity;
    pdf_processor* s = &p->super;
    s->op_q = op_q;
    s->op_Q = op_Q;
    s->op_cm = op_cm;
    s->op_w = op_w;
    s->op_gs_ca = op_gs_ca;
    s->op_gs_CA = op_gs_CA;
    s->op_m = op_m;
    s->op_l = op_m;
    s->op_c = op_c;
    s->op_v = op_v;
    s->op_y = op_v;
    s->op_re = op_re;
    s->op_S = op_S;
    s->op_s = op_S;
    s->op_F = op_f;
    s->op_f = op_f;
    s->op_fstar = op_fstar;
    s->op_B = op_B;
    s->op_Bstar = op_Bstar;
    s->op_b = op_B;
    s->op_bstar = op_Bstar;
    s->op_n = op_n;
    s->op_W = op_W;
    s->op_Wstar = op_Wstar;
    s->op_sh = op_sh;
    s->op_Do_image = op_Do_image;
    s->op_BI = op_BI;
    s->op_Do_form = op_Do_form;
    s->op_BMC = op_BMC;
    s->op_BDC = op_BDC;
    s->op_EMC = op_EMC;
    s->op_BT = op_BT;
    s->op_ET = op_ET;
    s->op_Tf = op_Tf;
    s->op_Tc = op_Tc;
    s->op_Tw = op_Tw;
    s->op_Tz = op_Tz;
    s->op_TL = op_TL;
    s->op_Ts = op_Ts;
    s->op_Td = op_Td;
    s->op_TD = op_TD;
    s->op_Tm = op_Tm;
    s->op_Tstar = op_Tstar;
    s->op_Tj = op_Tj;
    s->op_TJ = op_TJ;
    s->op_squote = op_squote;
    s->op_dquote = op_dquote;

    fz_try(ctx)
    {
        pdf_process_contents(ctx, s, doc, resources, contents, nullptr);
        pdf_close_processor(ctx, s);
    }
    fz_always(ctx)
    {
        pdf_drop_processor(ctx, s);
        for (pdf_font_desc* f : fonts)
            pdf_drop_font(ctx, f);
        fonts.clear();
        // Sections left open at the end close here.
        while (!groups.empty()) {
            GroupObject* g = groups.back();
            groups.pop_back();
            targets.pop_back();
            if (g->children()->nodes().empty()) {
                g->Release();
            } else {
                g->updateBox();
                targets.back()->append(g);
            }
        }
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

void parseContent(fz_context* ctx, pdf_document* doc, pdf_obj* contents, pdf_obj* resources,
                  const fz_matrix& pdfToPage, ObjectCollection* target)
{
    openForms().clear();
    parseContentAt(ctx, doc, contents, resources, pdfToPage, target, 0);
}

} // namespace pdfcore
