// Runs a content stream through a pdf_processor and builds the object tree. The callbacks are
// called from MuPDF's interpreter, so they keep no local objects that need destructors across
// MuPDF calls that may throw.

#include "richcontent.h"

#include "contenttext.h"
#include "graphics.h"
#include "contentwriter.h"
#include "shape.h"

#include "../render/contentrun.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <initializer_list>

namespace pdfcore {

namespace {

SX::sx_matrix toSx(const fz_matrix& m)
{
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

// An open removal marker: its BMC and the records of the objects directly inside it.
struct RemovedSection {
    int open = -1;
    std::vector<int> records;
};

// A marked-content span inside a text block whose glyphs stand for a text of their own (a
// ligature, a cluster of shaped glyphs): no group, its characters become that text.
struct ActualSpan {
    size_t depth = 0; // open sections when it began
    std::wstring text;
    TextObject* line = nullptr; // the line then, and its length
    size_t from = 0;
};

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): pdf_new_processor allocates it zeroed
struct Parser {
    pdf_processor super; // must be first: MuPDF hands back this pointer
    pdf_document* doc;
    fz_matrix pdfToPage;
    std::vector<GState>* stack;
    std::vector<ObjectCollection*>* targets;  // innermost last
    std::vector<GroupObject*>* groups;        // open marked-content sections (null: none made);
                                              // a null entry is an open removal marker
    std::vector<pdf_font_desc*>* fonts;
    fz_rect pathBox;
    bool havePath;
    bool clipPending;
    bool clipEvenOdd;
    PathData* path;   // the path being built, in the coordinates of its operators
    GStateSnap* snap; // the state shared by objects painted until it changes
    fz_matrix tm, tlm;
    TextObject* line; // the text object being filled, or null
    SX::sx_point lineEnd;
    SX::sx_matrix lineInverse;
    unsigned hiddenDepth; // open sections hidden by optional content
    pdf_obj* resources;
    int depth;
    std::vector<int>* openForms; // the forms being parsed, outermost first: a cycle stops
    // Operator numbering and the records of the objects (contentops.h).
    int op;        // the next operator's index
    int cur;       // the current operator's index
    int inGs;      // inside the entries of a "gs"
    int pathFirst; // the first operator of the path being built, -1 for none
    OpTablePtr* table;
    std::vector<int>* blockTexts;   // records of the text objects of the open BT block
    std::vector<int>* groupMarks;   // records of the open marked-content sections
    std::vector<RemovedSection>* removed; // the open removal markers, innermost last
    std::vector<TextObject*>* shown; // text objects that got characters from the current show operator
    bool inShow;
    TextObject* showLine;           // the line the current show put its last character on
    bool lineFlat;                  // the line's matrix has no inverse
    bool inText;                    // between BT and ET
    std::vector<TextObject*>* blockLines; // the lines of the open BT block
    std::vector<ActualSpan>* spans; // the open spans whose glyphs read as their /ActualText
    std::vector<std::pair<int, size_t>>* openClips; // clips not ended yet, with the saved-state depth they were set at
};

void parseContentAt(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                    const fz_matrix& pdfToPage, ObjectCollection* target, const OpTablePtr& table, int depth);

Parser* P(pdf_processor* p)
{
    return reinterpret_cast<Parser*>(p);
}

const GState& gs(Parser* p)
{
    return p->stack->back();
}

// The state, for an operator that changes it: objects painted after it get a new snapshot.
GState& mut(Parser* p)
{
    p->snap->reset();
    return p->stack->back();
}

GStateSnap snapshot(Parser* p)
{
    if (!*p->snap)
        *p->snap = std::make_shared<const GState>(gs(p));
    return *p->snap;
}

OpRecord& newRecord(Parser* p, ObjectNode* node)
{
    OpTable& t = **p->table;
    node->table = *p->table;
    node->origin = int(t.records.size());
    t.records.emplace_back();
    OpRecord& r = t.records.back();
    r.type = node->type;
    r.first = r.last = p->cur;
    return r;
}

// An object read directly inside a removal marker has its removal flag back.
void markRemoved(Parser* p, ObjectNode* node)
{
    if (p->groups->empty() || p->groups->back() || p->removed->empty())
        return;
    node->flags |= SX::dyn_props_locked;
    RemovedSection& section = p->removed->back();
    section.records.push_back(node->origin);
    (*p->table)->records[size_t(node->origin)].removedOpen = section.open;
}

void add(Parser* p, ObjectNode* node)
{
    if (!node->state)
        node->state = snapshot(p);
    if (p->hiddenDepth > 0)
        node->flags |= SX::dyn_props_hidden;
    OpRecord& r = newRecord(p, node);
    r.matrix = node->matrix;
    if (const ClipStep* clip = gs(p).clip.get()) {
        r.clipScope = clip->scope;
        std::vector<ClipScope>& clips = (*p->table)->clips;
        for (; clip; clip = clip->outer.get())
            if (clip->scope >= 0 && size_t(clip->scope) < clips.size())
                ++clips[size_t(clip->scope)].objects;
    }
    markRemoved(p, node);
    if (node->type == SX::rich_type_text) {
        p->blockTexts->push_back(node->origin);
        if (p->inShow)
            p->shown->push_back(static_cast<TextObject*>(node));
    }
    p->targets->back()->append(node);
}

// Every callback that stands for one operator of the stream counts it; the entries of an
// ExtGState reported inside "gs" do not.
void tick(Parser* p)
{
    if (!p->inGs)
        p->cur = p->op++;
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
    if (p->stack->size() > 1) {
        // The clips set since the matching q end here.
        std::vector<std::pair<int, size_t>>& open = *p->openClips;
        while (!open.empty() && open.back().second >= p->stack->size()) {
            (*p->table)->clips[size_t(open.back().first)].close = p->cur;
            open.pop_back();
        }
        p->stack->pop_back();
        p->snap->reset();
    }
}

void op_cm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f)
{
    GState& g = mut(P(proc));
    g.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), g.ctm);
}

void op_w(fz_context*, pdf_processor* proc, float w) { mut(P(proc)).pen.width = w; }
void op_j(fz_context*, pdf_processor* proc, int v) { mut(P(proc)).pen.join = v; }
void op_J(fz_context*, pdf_processor* proc, int v) { mut(P(proc)).pen.cap = v; }
void op_M(fz_context*, pdf_processor* proc, float v) { mut(P(proc)).pen.miter = v; }

void op_d(fz_context* ctx, pdf_processor* proc, pdf_obj* array, float phase)
{
    PenState& pen = mut(P(proc)).pen;
    pen.dash.clear();
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i)
        pen.dash.push_back(pdf_array_get_real(ctx, array, i));
    pen.phase = phase;
}

void op_gs_begin(fz_context*, pdf_processor* proc, const char* name, pdf_obj*)
{
    mut(P(proc)).extGState = name ? name : "";
}

void op_gs_BM(fz_context*, pdf_processor* proc, const char* mode)
{
    const std::string m = mode ? mode : "";
    mut(P(proc)).blend = m == "Normal" || m == "Compatible" ? std::string() : m;
}

void op_gs_SMask(fz_context*, pdf_processor* proc, pdf_obj* smask, pdf_obj*, float*, int)
{
    mut(P(proc)).softMask = smask != nullptr;
}

void op_gs_ca(fz_context*, pdf_processor* proc, float a) { mut(P(proc)).fillAlpha = a; }
void op_gs_CA(fz_context*, pdf_processor* proc, float a) { mut(P(proc)).strokeAlpha = a; }

// Colours

void setSpace(fz_context* ctx, Paint& paint, const char* name, fz_colorspace* cs)
{
    const std::string n = name ? name : "";
    paint = Paint();
    if (n == "DeviceGray" || n == "G" || n == "CalGray") {
        paint.space = Paint::Gray;
    } else if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") {
        paint.space = Paint::Rgb;
        paint.n = 3;
    } else if (n == "DeviceCMYK" || n == "CMYK") {
        paint.space = Paint::Cmyk;
        paint.n = 4;
        paint.c[3] = 1;
    } else if (n == "Pattern") {
        paint.space = Paint::Pattern;
        paint.n = 0;
        paint.patternSpace = n;
    } else {
        paint.space = Paint::Named;
        paint.name = n;
        paint.n = cs ? fz_colorspace_n(ctx, cs) : 1;
    }
}

void setComponents(Paint& paint, int n, const float* color)
{
    if (paint.space == Paint::Pattern && paint.name.empty())
        paint.space = Paint::Named; // components without a pattern: the space was not a pattern space
    paint.n = std::max(0, std::min(n, 32));
    for (int i = 0; i < paint.n; ++i)
        paint.c[i] = color[i];
}

void setDevice(Paint& paint, Paint::Space space, std::initializer_list<float> c)
{
    paint = Paint();
    paint.space = space;
    paint.n = int(c.size());
    int i = 0;
    for (float v : c)
        paint.c[i++] = v;
}

void setPattern(Paint& paint, const char* name, int n, const float* color)
{
    const std::string space = paint.patternSpace.empty() ? std::string("Pattern") : paint.patternSpace;
    paint = Paint();
    paint.space = Paint::Pattern;
    paint.name = name ? name : "";
    paint.patternSpace = space;
    paint.n = std::max(0, std::min(n, 32));
    for (int i = 0; i < paint.n && color; ++i)
        paint.c[i] = color[i];
}

void op_CS(fz_context* ctx, pdf_processor* proc, const char* name, fz_colorspace* cs) { setSpace(ctx, mut(P(proc)).stroke, name, cs); }
void op_cs(fz_context* ctx, pdf_processor* proc, const char* name, fz_colorspace* cs) { setSpace(ctx, mut(P(proc)).fill, name, cs); }
void op_SC_color(fz_context*, pdf_processor* proc, int n, float* c) { setComponents(mut(P(proc)).stroke, n, c); }
void op_sc_color(fz_context*, pdf_processor* proc, int n, float* c) { setComponents(mut(P(proc)).fill, n, c); }
void op_SC_pattern(fz_context*, pdf_processor* proc, const char* name, pdf_pattern*, int n, float* c) { setPattern(mut(P(proc)).stroke, name, n, c); }
void op_sc_pattern(fz_context*, pdf_processor* proc, const char* name, pdf_pattern*, int n, float* c) { setPattern(mut(P(proc)).fill, name, n, c); }
void op_SC_shade(fz_context*, pdf_processor* proc, const char* name, fz_shade*) { setPattern(mut(P(proc)).stroke, name, 0, nullptr); }
void op_sc_shade(fz_context*, pdf_processor* proc, const char* name, fz_shade*) { setPattern(mut(P(proc)).fill, name, 0, nullptr); }
void op_G(fz_context*, pdf_processor* proc, float g) { setDevice(mut(P(proc)).stroke, Paint::Gray, {g}); }
void op_g(fz_context*, pdf_processor* proc, float g) { setDevice(mut(P(proc)).fill, Paint::Gray, {g}); }
void op_RG(fz_context*, pdf_processor* proc, float r, float g, float b) { setDevice(mut(P(proc)).stroke, Paint::Rgb, {r, g, b}); }
void op_rg(fz_context*, pdf_processor* proc, float r, float g, float b) { setDevice(mut(P(proc)).fill, Paint::Rgb, {r, g, b}); }
void op_K(fz_context*, pdf_processor* proc, float c, float m, float y, float k) { setDevice(mut(P(proc)).stroke, Paint::Cmyk, {c, m, y, k}); }
void op_k(fz_context*, pdf_processor* proc, float c, float m, float y, float k) { setDevice(mut(P(proc)).fill, Paint::Cmyk, {c, m, y, k}); }

// Paths

void addSeg(Parser* p, PathSeg::Op op, std::initializer_list<float> v)
{
    if (p->pathFirst < 0)
        p->pathFirst = p->cur;
    PathSeg seg{op, {0, 0, 0, 0, 0, 0}};
    int i = 0;
    for (float x : v)
        seg.p[i++] = x;
    p->path->push_back(seg);
}

void op_m(fz_context*, pdf_processor* proc, float x, float y)
{
    addPoint(P(proc), x, y);
    addSeg(P(proc), PathSeg::Move, {x, y});
}

void op_l(fz_context*, pdf_processor* proc, float x, float y)
{
    addPoint(P(proc), x, y);
    addSeg(P(proc), PathSeg::Line, {x, y});
}

void op_c(fz_context*, pdf_processor* proc, float x1, float y1, float x2, float y2, float x3, float y3)
{
    addPoint(P(proc), x1, y1);
    addPoint(P(proc), x2, y2);
    addPoint(P(proc), x3, y3);
    addSeg(P(proc), PathSeg::Curve, {x1, y1, x2, y2, x3, y3});
}

void op_v(fz_context*, pdf_processor* proc, float x2, float y2, float x3, float y3)
{
    addPoint(P(proc), x2, y2);
    addPoint(P(proc), x3, y3);
    addSeg(P(proc), PathSeg::CurveV, {x2, y2, x3, y3});
}

void op_y(fz_context*, pdf_processor* proc, float x1, float y1, float x3, float y3)
{
    addPoint(P(proc), x1, y1);
    addPoint(P(proc), x3, y3);
    addSeg(P(proc), PathSeg::CurveY, {x1, y1, x3, y3});
}

void op_h(fz_context*, pdf_processor* proc)
{
    addSeg(P(proc), PathSeg::Close, {});
}

void op_re(fz_context*, pdf_processor* proc, float x, float y, float w, float h)
{
    addPoint(P(proc), x, y);
    addPoint(P(proc), x + w, y + h);
    addSeg(P(proc), PathSeg::Rect, {x, y, w, h});
}

void op_W(fz_context*, pdf_processor* proc)
{
    P(proc)->clipPending = true;
    P(proc)->clipEvenOdd = false;
}

void op_Wstar(fz_context*, pdf_processor* proc)
{
    P(proc)->clipPending = true;
    P(proc)->clipEvenOdd = true;
}

// The clip of W/W* takes effect after the painting operator, so the object it paints is not
// clipped by it.
void endPath(Parser* p, bool bare)
{
    if (p->clipPending && !p->path->empty()) {
        auto step = std::make_shared<ClipStep>();
        step->path = *p->path;
        step->ctm = gs(p).ctm;
        step->evenOdd = p->clipEvenOdd;
        step->outer = gs(p).clip;
        std::vector<ClipScope>& clips = (*p->table)->clips;
        ClipScope scope;
        scope.pathFirst = p->pathFirst >= 0 ? p->pathFirst : p->cur;
        scope.pathLast = p->cur;
        scope.bare = bare;
        scope.outer = step->outer ? step->outer->scope : -1;
        scope.ctm = step->ctm;
        const size_t depth = p->stack->size();
        if (depth >= 2)
            scope.outside = (*p->stack)[depth - 2].ctm;
        scope.box = fz_transform_rect(p->pathBox, step->ctm);
        step->scope = int(clips.size());
        clips.push_back(scope);
        p->openClips->emplace_back(step->scope, depth);
        mut(p).clip = std::move(step);
    }
    p->pathBox = fz_empty_rect;
    p->havePath = false;
    p->clipPending = false;
    p->pathFirst = -1;
    p->path->clear();
}

void paint(Parser* p, bool fill, bool stroke, bool evenOdd)
{
    if (p->havePath) {
        const GState& g = gs(p);
        auto* v = new VectorObject;
        v->filled = fill;
        v->stroked = stroke;
        v->evenOdd = evenOdd;
        v->lineWidth = g.pen.width;
        v->path = *p->path;
        v->opacity = fill ? g.fillAlpha : g.strokeAlpha;
        v->matrix = placement(p, g.ctm);
        fz_rect r = p->pathBox;
        if (stroke) {
            const float half = g.pen.width / 2;
            r = fz_expand_rect(r, half);
        }
        v->box = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        add(p, v);
        OpRecord& rec = (*p->table)->records.back();
        rec.first = p->pathFirst >= 0 ? p->pathFirst : p->cur;
        rec.clip = p->clipPending;
        rec.paint = paintBits(fill, stroke, evenOdd);
        rec.pathHash = pathHash(v->path);
    }
    endPath(p, false);
}

void op_S(fz_context*, pdf_processor* proc) { paint(P(proc), false, true, false); }
void op_f(fz_context*, pdf_processor* proc) { paint(P(proc), true, false, false); }
void op_fstar(fz_context*, pdf_processor* proc) { paint(P(proc), true, false, true); }
void op_B(fz_context*, pdf_processor* proc) { paint(P(proc), true, true, false); }
void op_Bstar(fz_context*, pdf_processor* proc) { paint(P(proc), true, true, true); }
void op_n(fz_context*, pdf_processor* proc) { endPath(P(proc), true); }

void op_sh(fz_context* ctx, pdf_processor* proc, const char* name, fz_shade* shade)
{
    Parser* p = P(proc);
    const GState& g = gs(p);
    auto* v = new VectorObject;
    v->shading = true;
    v->shadeType = shade ? shade->type : 0;
    v->filled = true;
    v->opacity = g.fillAlpha;
    v->matrix = placement(p, g.ctm);
    const fz_rect r = fz_bound_shade(ctx, shade, fz_identity);
    if (fz_is_infinite_rect(r) || fz_is_empty_rect(r))
        v->box = {0, 0, 0, 0};
    else
        v->box = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    add(p, v);
    (*p->table)->records.back().name = name ? name : "";
}

RasterObject* image(fz_context* ctx, Parser* p, fz_image* img)
{
    const GState& g = gs(p);
    auto* r = new RasterObject;
    r->image = fz_keep_image(ctx, img);
    r->pixelWidth = img->w;
    r->pixelHeight = img->h;
    r->opacity = g.fillAlpha;
    // Own space: (0, 0) to (w, h) pixels, y down; the unit square of the CTM is the image.
    const fz_matrix toUnit = fz_make_matrix(1.0f / std::max(1, img->w), 0, 0, -1.0f / std::max(1, img->h), 0, 1);
    r->matrix = placement(p, fz_concat(toUnit, g.ctm));
    r->box = {0, 0, double(img->w), double(img->h)};
    add(p, r);
    return r;
}

void op_Do_image(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* img)
{
    image(ctx, P(proc), img);
    (*P(proc)->table)->records.back().name = name ? name : "";
}

void op_BI(fz_context* ctx, pdf_processor* proc, fz_image* img, const char*)
{
    image(ctx, P(proc), img);
    (*P(proc)->table)->records.back().inlineImage = fz_keep_image(ctx, img);
}

void op_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj*)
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
    (*p->table)->records.back().name = name ? name : "";
    // The form's own content: object space of the composite is the space its CTM defines, so
    // the form's operators map into it by the form matrix. Nested too deep (or a cycle) stays empty.
    pdf_obj* res = formResources(ctx, form, p->resources);
    std::vector<int>& open = *p->openForms;
    const int id = pdf_is_indirect(ctx, form) ? pdf_to_num(ctx, form) : pdf_obj_parent_num(ctx, form);
    if (p->depth < 12 && (id == 0 || std::find(open.begin(), open.end(), id) == open.end())) {
        auto* inner = static_cast<RichContentImpl*>(comp->get_Content());
        ContentSource& src = inner->source;
        src.holder = pdf_keep_obj(ctx, form);
        src.resources = pdf_keep_obj(ctx, res);
        invert(toSx(fm), &src.toUser);
        src.table = std::make_shared<OpTable>();
        src.table->stream = pdf_load_stream(ctx, form);
        open.push_back(id);
        parseContentAt(ctx, p->doc, src.table->stream, res, fm, comp->children(), src.table, p->depth + 1);
        open.pop_back();
    }
}

// Marked content

// The operator text of an object (names, dictionaries), as MuPDF writes it.
std::string objText(fz_context* ctx, pdf_obj* obj)
{
    size_t len = 0;
    char* text = pdf_sprint_obj(ctx, nullptr, 0, &len, obj, 1, 0);
    std::string out(text, len);
    fz_free(ctx, text);
    return out;
}

void beginSection(fz_context* ctx, Parser* p, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    pdf_obj* props = cooked ? cooked : raw;
    if (p->inText && tag && std::strcmp(tag, "Span") == 0 && pdf_is_dict(ctx, props) &&
        pdf_is_string(ctx, pdf_dict_get(ctx, props, PDF_NAME(ActualText)))) {
        // MuPDF first: what it throws must not pass over objects being built.
        const char* actual = pdf_to_text_string(ctx, pdf_dict_get(ctx, props, PDF_NAME(ActualText)));
        ActualSpan span;
        span.depth = p->groups->size();
        span.text = widen(actual);
        span.line = p->line;
        span.from = p->line ? p->line->chars.size() : 0;
        p->spans->push_back(std::move(span));
        return;
    }
    if (!raw && tag && std::strcmp(tag, removedMark) == 0) {
        // No group: what it holds belongs where the marker stands.
        RemovedSection section;
        section.open = p->cur;
        p->removed->push_back(section);
        p->groups->push_back(nullptr);
        p->targets->push_back(p->targets->back());
        return;
    }
    auto* group = new GroupObject;
    group->children()->userToOwner = p->pdfToPage;
    group->marked = readMarkedContent(ctx, p->doc, tag, cooked ? cooked : raw);
    recognizeShape(ctx, group, tag, cooked ? cooked : raw);
    {
        OpRecord& r = newRecord(p, group);
        pdf_obj* name = pdf_new_name(ctx, tag ? tag : "Span");
        r.mark = objText(ctx, name);
        pdf_drop_obj(ctx, name);
        r.mark += raw ? " " + objText(ctx, raw) + " BDC" : std::string(" BMC");
    }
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

void op_BMC(fz_context* ctx, pdf_processor* proc, const char* tag)
{
    beginSection(ctx, P(proc), tag, nullptr, nullptr);
}

void op_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    beginSection(ctx, P(proc), tag, raw, cooked);
}

void op_EMC(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    if (!p->spans->empty() && p->spans->back().depth == p->groups->size()) {
        const ActualSpan span = std::move(p->spans->back());
        p->spans->pop_back();
        if (TextObject* line = p->line)
            line->replaceRead(line == span.line ? span.from : 0, span.text);
        return;
    }
    if (p->groups->empty())
        return;
    GroupObject* group = p->groups->back();
    p->groups->pop_back();
    p->targets->pop_back();
    if (!group) {
        for (int record : p->removed->back().records)
            (*p->table)->records[size_t(record)].removedClose = p->cur;
        p->removed->pop_back();
        return;
    }
    if (group->flags & SX::dyn_props_hidden)
        --p->hiddenDepth;
    // Only a section that holds objects becomes a group.
    if (group->children()->nodes().empty()) {
        group->Release();
        return;
    }
    group->updateBox();
    (*p->table)->records[size_t(group->origin)].last = p->cur;
    markRemoved(p, group);
    p->targets->back()->append(group);
}

// Text

void op_BT(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    p->tm = p->tlm = fz_identity;
    p->line = nullptr;
    p->inText = true;
    p->blockTexts->clear();
    p->blockLines->clear();
}

void op_ET(fz_context*, pdf_processor* proc)
{
    Parser* p = P(proc);
    p->line = nullptr;
    p->inText = false;
    for (TextObject* line : *p->blockLines) {
        line->orderRead();
        line->keepAsRead();
    }
    p->blockLines->clear();
    for (int r : *p->blockTexts)
        (*p->table)->records[size_t(r)].endText = p->cur;
    p->blockTexts->clear();
}

void op_Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size)
{
    Parser* p = P(proc);
    if (font)
        p->fonts->push_back(pdf_keep_font(ctx, font));
    GState& g = mut(p);
    g.font = font;
    g.fontName = name ? name : "";
    g.size = size;
}

void op_Tc(fz_context*, pdf_processor* proc, float v) { mut(P(proc)).charSpace = v; }
void op_Tw(fz_context*, pdf_processor* proc, float v) { mut(P(proc)).wordSpace = v; }
void op_Tz(fz_context*, pdf_processor* proc, float v) { mut(P(proc)).scale = v / 100; }
void op_TL(fz_context*, pdf_processor* proc, float v) { mut(P(proc)).leading = v; }
void op_Ts(fz_context*, pdf_processor* proc, float v) { mut(P(proc)).rise = v; }
void op_Tr(fz_context*, pdf_processor* proc, int v) { mut(P(proc)).render = v; }

void moveLine(Parser* p, float tx, float ty)
{
    p->tlm = fz_concat(fz_translate(tx, ty), p->tlm);
    p->tm = p->tlm;
}

void op_Td(fz_context*, pdf_processor* proc, float tx, float ty) { moveLine(P(proc), tx, ty); }

void op_TD(fz_context*, pdf_processor* proc, float tx, float ty)
{
    mut(P(proc)).leading = -ty;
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

// The style of the next character of line: the previous character's when the state did not
// change since, else a new one (the parse's font pointer is kept by the style's font).
ContentTextStyle* styleFor(fz_context* ctx, Parser* p, TextObject* line, const GStateSnap& st, bool* made)
{
    *made = false;
    if (!line->styles.empty() && line->charStates.back() == st)
        return line->styles.back();
    StyleDataPtr d = styleFromState(ctx, *st, p->resources);
    if (!line->styles.empty() && sameStyle(*line->styles.back()->data(), *d))
        return line->styles.back();
    *made = true;
    return new ContentTextStyle(d, line);
}

void appendChar(fz_context* ctx, Parser* p, TextObject* line, const TextChar& c, const SX::sx_rect& glyph)
{
    const GStateSnap st = snapshot(p);
    bool made = false;
    ContentTextStyle* style = styleFor(ctx, p, line, st, &made);
    line->appendRead(c, st, style, glyph);
    if (made)
        style->Release();
}

// The text object for a character drawn at the current text matrix: the current line when the
// character sits on its baseline, else a new line.
TextObject* lineFor(fz_context* ctx, Parser* p, const fz_matrix& userFromText, wchar_t next)
{
    const SX::sx_matrix page = placement(p, userFromText);
    SX::sx_matrix inverse;
    const bool flat = !invert(page, &inverse);
    // A flat line (a matrix with no inverse: nothing of it shows) has no baseline to compare
    // with: the flat characters after it in the block join it, as they were written from it.
    if (p->line && p->lineFlat && flat)
        return p->line;
    if (p->line && !p->lineFlat) {
        const SX::sx_matrix rel = multiply(page, p->lineInverse);
        const bool sameLine = std::fabs(rel.m11 - 1) < 1e-3 && std::fabs(rel.m12) < 1e-3 &&
                              std::fabs(rel.m21) < 1e-3 && std::fabs(rel.m22 - 1) < 1e-3 && std::fabs(rel.dy) < 0.01;
        if (sameLine) {
            // Right-to-left characters come in their logical order, not their places: a gap
            // beside one is no word space.
            const double gap = rel.dx - p->lineEnd.x;
            if (gap > 0.25 * std::max(1.0, p->line->fontSize) && !p->line->text.empty() &&
                p->line->text.back() != L' ' && !strongRightToLeft(p->line->text.back()) && !strongRightToLeft(next)) {
                TextChar space;
                space.ch = L' ';
                space.x = p->lineEnd.x;
                space.advance = gap;
                space.synthetic = true;
                appendChar(ctx, p, p->line, space, {p->lineEnd.x, 0, gap, 0});
            }
            return p->line;
        }
    }
    // The characters of one show stay in one object, off its baseline or not (vertical writing, a
    // matrix that has no inverse): the show's operand is written whole with the object, and an
    // object for each of its characters would write it once for each.
    if (p->line && p->inShow && p->showLine == p->line)
        return p->line;
    auto* t = new TextObject;
    t->matrix = page;
    t->opacity = gs(p).fillAlpha;
    t->fontSize = gs(p).size;
    t->doc = p->doc;
    p->lineInverse = inverse;
    p->lineFlat = flat;
    p->lineEnd = {0, 0};
    add(p, t);
    p->line = t;
    p->blockLines->push_back(t);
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
        unsigned char* start = s;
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
        TextObject* t = lineFor(ctx, p, fz_concat(p->tm, g.ctm), static_cast<wchar_t>(ucs));
        p->showLine = t;
        const double asc = font->ascent != 0 ? font->ascent / 1000.0 : 0.8;
        const double desc = font->descent != 0 ? font->descent / 1000.0 : -0.2;
        fz_rect glyph = fz_make_rect(0, float(desc), w, float(asc));
        glyph = fz_transform_rect(glyph, fz_concat(trm, p->pdfToPage));
        SX::sx_rect inObject =
            transform(p->lineInverse, SX::sx_rect{glyph.x0, glyph.y0, glyph.x1 - glyph.x0, glyph.y1 - glyph.y0});
        // Where the character starts on the line, in the line's space.
        const SX::sx_point origin =
            transform(p->lineInverse, transform(placement(p, fz_concat(p->tm, g.ctm)), SX::sx_point{0, 0}));
        double advance = w * g.size + g.charSpace;
        if (n == 1 && cpt == 32)
            advance += g.wordSpace;
        p->tm = fz_concat(fz_translate(float(advance * g.scale), 0), p->tm);
        // End of this character in the line's space.
        const SX::sx_point endPoint =
            transform(p->lineInverse, transform(placement(p, fz_concat(p->tm, g.ctm)), SX::sx_point{0, 0}));
        p->lineEnd = endPoint;
        TextChar c;
        c.ch = static_cast<wchar_t>(ucs);
        c.rtl = strongRightToLeft(c.ch);
        c.x = origin.x;
        c.y = origin.y;
        c.advance = endPoint.x - origin.x;
        c.code.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(s - start));
        // An invisible glyph over the one before it stands for a further character of that
        // ligature: it takes its style, so that it draws once the line is shaped again.
        const TextChar* before = t->chars.empty() ? nullptr : &t->chars.back();
        if (g.render == 3 && before && !before->invisible && t->styles.back()->data()->render != 3 &&
            c.x >= before->x - 0.01 && c.x <= before->x + before->advance + 0.01) {
            c.invisible = true;
            t->appendRead(c, snapshot(p), t->styles.back(), inObject);
        } else {
            appendChar(ctx, p, t, c, inObject);
        }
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
    mut(P(proc)).wordSpace = aw;
    mut(P(proc)).charSpace = ac;
    op_squote(ctx, proc, str, len);
}

// Text showing operators: the text objects that got characters from one operator record it, with
// the text matrix it starts at, so that the writers can skip it or write it again on its own.

std::string tjText(fz_context* ctx, pdf_obj* array)
{
    std::string out = "[";
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, array, i);
        if (pdf_is_string(ctx, item))
            out += hexString(reinterpret_cast<const unsigned char*>(pdf_to_str_buf(ctx, item)), pdf_to_str_len(ctx, item));
        else if (pdf_is_number(ctx, item))
            out += " " + num(pdf_to_real(ctx, item)) + " ";
    }
    return out + "]";
}

template <class F>
void recordShow(Parser* p, char kind, std::string operand, float aw, float ac, F&& show)
{
    TextObject* before = p->line;
    const size_t lengthBefore = before ? before->text.size() : 0;
    ShowOp s;
    s.op = p->cur;
    s.kind = kind;
    s.aw = aw;
    s.ac = ac;
    const fz_matrix tm = kind == 'j' || kind == 'J' ? p->tm : fz_concat(fz_translate(0, -gs(p).leading), p->tlm);
    s.textToUser = fz_concat(tm, gs(p).ctm);
    s.operand = std::move(operand);
    p->shown->clear();
    p->showLine = nullptr;
    p->inShow = true;
    show();
    p->inShow = false;
    s.state = snapshot(p);
    if (before && before->text.size() > lengthBefore &&
        std::find(p->shown->begin(), p->shown->end(), before) == p->shown->end())
        p->shown->insert(p->shown->begin(), before);
    OpTable& t = **p->table;
    for (TextObject* text : *p->shown)
        t.records[size_t(text->origin)].shows.push_back(s);
}

void count_Tj(fz_context* ctx, pdf_processor* proc, char* str, size_t len)
{
    Parser* p = P(proc);
    tick(p);
    recordShow(p, 'j', hexString(reinterpret_cast<unsigned char*>(str), len), 0, 0, [&] { op_Tj(ctx, proc, str, len); });
}

void count_TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array)
{
    Parser* p = P(proc);
    tick(p);
    recordShow(p, 'J', tjText(ctx, array), 0, 0, [&] { op_TJ(ctx, proc, array); });
}

void count_squote(fz_context* ctx, pdf_processor* proc, char* str, size_t len)
{
    Parser* p = P(proc);
    tick(p);
    recordShow(p, '\'', hexString(reinterpret_cast<unsigned char*>(str), len), 0, 0,
               [&] { op_squote(ctx, proc, str, len); });
}

void count_dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len)
{
    Parser* p = P(proc);
    tick(p);
    recordShow(p, '"', hexString(reinterpret_cast<unsigned char*>(str), len), aw, ac,
               [&] { op_dquote(ctx, proc, aw, ac, str, len); });
}

void op_gs_end(fz_context*, pdf_processor* proc)
{
    P(proc)->inGs = 0;
}

// A callback that counts its operator, then runs the parser's own handling.
template <class Sig, Sig F>
struct Counted;
template <class... A, void (*F)(fz_context*, pdf_processor*, A...)>
struct Counted<void (*)(fz_context*, pdf_processor*, A...), F> {
    static void call(fz_context* ctx, pdf_processor* proc, A... a)
    {
        tick(P(proc));
        F(ctx, proc, a...);
    }
};
template <class... A>
void countOnly(fz_context*, pdf_processor* proc, A...)
{
    tick(P(proc));
}
void count_gs_begin(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* extgstate)
{
    tick(P(proc));
    op_gs_begin(ctx, proc, name, extgstate);
    P(proc)->inGs = 1;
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
    PathData path;
    GStateSnap snap;
    OpTablePtr table;
    std::vector<int> blockTexts;
    std::vector<int> groupMarks;
    std::vector<RemovedSection> removed;
    std::vector<TextObject*> shown;
    std::vector<ActualSpan> spans;
    std::vector<TextObject*> blockLines;
    std::vector<std::pair<int, size_t>> openClips;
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

// A fresh parser over the scratch of its depth.
Parser* newParser(fz_context* ctx, pdf_document* doc, pdf_obj* resources, const fz_matrix& pdfToPage,
                  ObjectCollection* target, const OpTablePtr& table, int depth)
{
    Scratch& sc = scratch(depth);
    sc.stack.assign(1, GState());
    sc.path.clear();
    sc.snap.reset();
    sc.targets.assign(1, target);
    target->userToOwner = pdfToPage;
    sc.groups.clear();
    sc.fonts.clear();
    sc.table = table;
    sc.blockTexts.clear();
    sc.groupMarks.clear();
    sc.removed.clear();
    sc.shown.clear();
    sc.spans.clear();
    sc.blockLines.clear();
    sc.openClips.clear();

    Parser* p = static_cast<Parser*>(pdf_new_processor(ctx, sizeof(Parser)));
    p->doc = doc;
    p->resources = resources;
    p->depth = depth;
    p->openForms = &openForms();
    p->pdfToPage = pdfToPage;
    p->stack = &sc.stack;
    p->targets = &sc.targets;
    p->groups = &sc.groups;
    p->fonts = &sc.fonts;
    p->pathBox = fz_empty_rect;
    p->path = &sc.path;
    p->snap = &sc.snap;
    p->tm = p->tlm = fz_identity;
    p->pathFirst = -1;
    p->table = &sc.table;
    p->blockTexts = &sc.blockTexts;
    p->groupMarks = &sc.groupMarks;
    p->removed = &sc.removed;
    p->shown = &sc.shown;
    p->spans = &sc.spans;
    p->blockLines = &sc.blockLines;
    p->openClips = &sc.openClips;
    return p;
}

void setOperators(pdf_processor* s)
{
    s->op_q = Counted<decltype(&op_q), &op_q>::call;
    s->op_Q = Counted<decltype(&op_Q), &op_Q>::call;
    s->op_cm = Counted<decltype(&op_cm), &op_cm>::call;
    s->op_w = Counted<decltype(&op_w), &op_w>::call;
    s->op_j = Counted<decltype(&op_j), &op_j>::call;
    s->op_J = Counted<decltype(&op_J), &op_J>::call;
    s->op_M = Counted<decltype(&op_M), &op_M>::call;
    s->op_d = Counted<decltype(&op_d), &op_d>::call;
    s->op_gs_begin = count_gs_begin;
    s->op_gs_BM = op_gs_BM;
    s->op_gs_SMask = op_gs_SMask;
    s->op_gs_ca = op_gs_ca;
    s->op_gs_CA = op_gs_CA;
    s->op_CS = Counted<decltype(&op_CS), &op_CS>::call;
    s->op_cs = Counted<decltype(&op_cs), &op_cs>::call;
    s->op_SC_color = Counted<decltype(&op_SC_color), &op_SC_color>::call;
    s->op_sc_color = Counted<decltype(&op_sc_color), &op_sc_color>::call;
    s->op_SC_pattern = Counted<decltype(&op_SC_pattern), &op_SC_pattern>::call;
    s->op_sc_pattern = Counted<decltype(&op_sc_pattern), &op_sc_pattern>::call;
    s->op_SC_shade = Counted<decltype(&op_SC_shade), &op_SC_shade>::call;
    s->op_sc_shade = Counted<decltype(&op_sc_shade), &op_sc_shade>::call;
    s->op_G = Counted<decltype(&op_G), &op_G>::call;
    s->op_g = Counted<decltype(&op_g), &op_g>::call;
    s->op_RG = Counted<decltype(&op_RG), &op_RG>::call;
    s->op_rg = Counted<decltype(&op_rg), &op_rg>::call;
    s->op_K = Counted<decltype(&op_K), &op_K>::call;
    s->op_k = Counted<decltype(&op_k), &op_k>::call;
    s->op_m = Counted<decltype(&op_m), &op_m>::call;
    s->op_l = Counted<decltype(&op_l), &op_l>::call;
    s->op_c = Counted<decltype(&op_c), &op_c>::call;
    s->op_v = Counted<decltype(&op_v), &op_v>::call;
    s->op_y = Counted<decltype(&op_y), &op_y>::call;
    s->op_h = Counted<decltype(&op_h), &op_h>::call;
    s->op_re = Counted<decltype(&op_re), &op_re>::call;
    s->op_S = Counted<decltype(&op_S), &op_S>::call;
    s->op_s = Counted<decltype(&op_S), &op_S>::call;
    s->op_F = Counted<decltype(&op_f), &op_f>::call;
    s->op_f = Counted<decltype(&op_f), &op_f>::call;
    s->op_fstar = Counted<decltype(&op_fstar), &op_fstar>::call;
    s->op_B = Counted<decltype(&op_B), &op_B>::call;
    s->op_Bstar = Counted<decltype(&op_Bstar), &op_Bstar>::call;
    s->op_b = Counted<decltype(&op_B), &op_B>::call;
    s->op_bstar = Counted<decltype(&op_Bstar), &op_Bstar>::call;
    s->op_n = Counted<decltype(&op_n), &op_n>::call;
    s->op_W = Counted<decltype(&op_W), &op_W>::call;
    s->op_Wstar = Counted<decltype(&op_Wstar), &op_Wstar>::call;
    s->op_sh = Counted<decltype(&op_sh), &op_sh>::call;
    s->op_Do_image = Counted<decltype(&op_Do_image), &op_Do_image>::call;
    s->op_BI = Counted<decltype(&op_BI), &op_BI>::call;
    s->op_Do_form = Counted<decltype(&op_Do_form), &op_Do_form>::call;
    s->op_BMC = Counted<decltype(&op_BMC), &op_BMC>::call;
    s->op_BDC = Counted<decltype(&op_BDC), &op_BDC>::call;
    s->op_EMC = Counted<decltype(&op_EMC), &op_EMC>::call;
    s->op_BT = Counted<decltype(&op_BT), &op_BT>::call;
    s->op_ET = Counted<decltype(&op_ET), &op_ET>::call;
    s->op_Tf = Counted<decltype(&op_Tf), &op_Tf>::call;
    s->op_Tc = Counted<decltype(&op_Tc), &op_Tc>::call;
    s->op_Tw = Counted<decltype(&op_Tw), &op_Tw>::call;
    s->op_Tz = Counted<decltype(&op_Tz), &op_Tz>::call;
    s->op_TL = Counted<decltype(&op_TL), &op_TL>::call;
    s->op_Ts = Counted<decltype(&op_Ts), &op_Ts>::call;
    s->op_Tr = Counted<decltype(&op_Tr), &op_Tr>::call;
    s->op_Td = Counted<decltype(&op_Td), &op_Td>::call;
    s->op_TD = Counted<decltype(&op_TD), &op_TD>::call;
    s->op_Tm = Counted<decltype(&op_Tm), &op_Tm>::call;
    s->op_Tstar = Counted<decltype(&op_Tstar), &op_Tstar>::call;
    s->op_Tj = count_Tj;
    s->op_TJ = count_TJ;
    s->op_squote = count_squote;
    s->op_dquote = count_dquote;
    s->op_gs_end = op_gs_end;
    // Operators the model ignores still count.
    s->op_ri = countOnly<const char*>;
    s->op_i = countOnly<float>;
    s->op_d0 = countOnly<float, float>;
    s->op_d1 = countOnly<float, float, float, float, float, float>;
    s->op_MP = countOnly<const char*>;
    s->op_DP = countOnly<const char*, pdf_obj*, pdf_obj*>;
    s->op_BX = countOnly<>;
    s->op_EX = countOnly<>;

}

// Sections left open at the end close here.
void closeOpenSections(std::vector<GroupObject*>& groups, std::vector<ObjectCollection*>& targets)
{
    while (!groups.empty()) {
        GroupObject* g = groups.back();
        groups.pop_back();
        targets.pop_back();
        if (!g)
            continue;
        if (g->children()->nodes().empty()) {
            g->Release();
        } else {
            g->updateBox();
            targets.back()->append(g);
        }
    }
}

void parseContentAt(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                    const fz_matrix& pdfToPage, ObjectCollection* target, const OpTablePtr& table, int depth)
{
    Parser* p = newParser(ctx, doc, resources, pdfToPage, target, table, depth);
    Scratch& sc = scratch(depth);
    pdf_processor* s = &p->super;
    setOperators(s);
    fz_try(ctx)
    {
        pdf_process_glyph(ctx, s, doc, resources, stream);
        pdf_close_processor(ctx, s);
        table->count = p->op;
    }
    fz_always(ctx)
    {
        pdf_drop_processor(ctx, s);
        for (pdf_font_desc* f : sc.fonts)
            pdf_drop_font(ctx, f);
        sc.fonts.clear();
        closeOpenSections(sc.groups, sc.targets);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

void parseContent(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                  const fz_matrix& pdfToPage, RichContentImpl* content)
{
    ContentSource& src = content->source;
    src.table = std::make_shared<OpTable>();
    src.table->stream = fz_keep_buffer(ctx, stream);
    openForms().clear();
    parseContentAt(ctx, doc, stream, resources, pdfToPage, &content->objects(), src.table, 0);
    TextObject::markRightAligned(content->objects());
}

void parseOwnedContent(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                       const fz_matrix& pdfToPage, RichContentImpl* content)
{
    fz_try(ctx)
        parseContent(ctx, doc, stream, resources, pdfToPage, content);
    fz_always(ctx)
        fz_drop_buffer(ctx, stream);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

OpTablePtr parseInto(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources,
                     const fz_matrix& pdfToPage, ObjectCollection* target)
{
    auto table = std::make_shared<OpTable>();
    table->stream = fz_keep_buffer(ctx, stream);
    openForms().clear();
    parseContentAt(ctx, doc, stream, resources, pdfToPage, target, table, 0);
    return table;
}

fz_buffer* loadContents(fz_context* ctx, pdf_obj* contents)
{
    // Bounded as the page's interpretation is: a model of part of the content would lose the
    // rest when written back.
    fz_cookie unlimited = {};
    bool cut = false;
    fz_buffer* out = readContentsBounded(ctx, pdf_get_bound_document(ctx, contents), contents, &unlimited,
                                         contentReadLimit(), &cut);
    if (cut) {
        fz_drop_buffer(ctx, out);
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page's content decodes to more than %d MB", int(contentReadLimit() >> 20));
    }
    return out;
}

} // namespace pdfcore
