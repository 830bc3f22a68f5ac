// The content writers. Both run inside fzCall: the MuPDF callbacks below keep no C++ objects
// with destructors alive across MuPDF calls that may throw, beyond the plan they read.

#include "contentwriter.h"

#include "../core/context.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

namespace pdfcore {

OpTable::~OpTable()
{
    fz_context* c = ctx();
    for (OpRecord& r : records)
        if (r.inlineImage)
            fz_drop_image(c, r.inlineImage);
    fz_drop_buffer(c, stream);
}

uint64_t pathHash(const PathData& path)
{
    uint64_t h = 1469598103934665603ull;
    for (const PathSeg& g : path) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&g.p);
        h = (h ^ g.op) * 1099511628211ull;
        for (size_t i = 0; i < sizeof g.p; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    return h;
}

std::string hexString(const unsigned char* data, size_t len)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(len * 2 + 2);
    out.push_back('<');
    for (size_t i = 0; i < len; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    out.push_back('>');
    return out;
}

std::string num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    if (std::fabs(v) < 1e-9)
        return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    // Trailing zeros carry nothing.
    char* end = buf + std::strlen(buf);
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    return std::string(buf, end);
}

std::string matrixOp(const fz_matrix& m)
{
    // Nothing to write for the identity (within what the text form can tell apart).
    if (num(m.a) == "1" && num(m.b) == "0" && num(m.c) == "0" && num(m.d) == "1" && num(m.e) == "0" && num(m.f) == "0")
        return std::string();
    return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f) + " cm\n";
}

namespace {

fz_matrix fzm(const SX::sx_matrix& m)
{
    return fz_make_matrix(float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.dx), float(m.dy));
}

// Equal as far as the written numbers tell (six decimals).
bool sameMatrix(const SX::sx_matrix& a, const SX::sx_matrix& b)
{
    auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(x)); };
    return close(a.m11, b.m11) && close(a.m12, b.m12) && close(a.m21, b.m21) && close(a.m22, b.m22) && close(a.dx, b.dx) &&
           close(a.dy, b.dy);
}

// A name as operator text, with the characters a name cannot hold escaped.
std::string nameOp(const std::string& name)
{
    std::string out = "/";
    for (unsigned char ch : name) {
        if (ch <= 32 || ch >= 127 || std::strchr("()<>[]{}/%#", ch)) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "#%02X", ch);
            out += buf;
        } else {
            out.push_back(char(ch));
        }
    }
    return out;
}

// The clips of an object that was moved, as they are to be written: a clip that belongs to the
// object moves with it; a shared clip that would cut it at its new place is left behind, and with
// it every clip set after it. The object's record and table give the clips as read.
struct MovedClips {
    bool moved = false;
    int owned = -1;   // the outermost clip that belongs to the object
    int escape = -1;  // the outermost shared clip it leaves
    fz_matrix by = fz_identity; // the move, in user space
    std::shared_ptr<const ClipStep> chain; // innermost first; withOuter: with the clips not left
};

bool inside(const fz_rect& inner, const fz_rect& outer)
{
    const float e = 0.01f;
    return inner.x0 >= outer.x0 - e && inner.y0 >= outer.y0 - e && inner.x1 <= outer.x1 + e && inner.y1 <= outer.y1 + e;
}

MovedClips movedClips(const ObjectNode* n, const SX::sx_matrix& read, const SX::sx_matrix& now, bool withOuter)
{
    MovedClips m;
    const OpRecord* r = n->record();
    if (!r || r->clip || r->clipScope < 0 || !n->state || !n->state->clip || n->type == SX::rich_type_group ||
        sameMatrix(read, now))
        return m;
    const std::vector<ClipScope>& clips = n->table->clips;
    SX::sx_matrix back;
    if (!invert(read, &back))
        return m;
    m.moved = true;
    m.by = fzm(multiply(back, now));
    const SX::sx_rect b = transform(now, n->box);
    const fz_rect box = fz_make_rect(float(b.x), float(b.y), float(b.x + b.width), float(b.y + b.height));
    std::vector<const ClipStep*> steps;
    int ownedAt = -1, escapeAt = -1;
    for (const ClipStep* c = n->state->clip.get(); c; c = c->outer.get()) {
        if (c->scope < 0 || size_t(c->scope) >= clips.size())
            return MovedClips();
        const ClipScope& scope = clips[size_t(c->scope)];
        const int i = int(steps.size());
        steps.push_back(c);
        if (scope.owned() && ownedAt == i - 1)
            ownedAt = i;
        else if (!scope.owned() && !inside(box, scope.box))
            escapeAt = i;
    }
    if (ownedAt >= 0)
        m.owned = steps[size_t(ownedAt)]->scope;
    if (escapeAt >= 0)
        m.escape = steps[size_t(escapeAt)]->scope;
    std::shared_ptr<const ClipStep> chain;
    for (int i = int(steps.size()) - 1; i >= 0; --i) {
        if (i > ownedAt && i <= escapeAt)
            continue;
        if (i > ownedAt && !withOuter)
            continue;
        auto copy = std::make_shared<ClipStep>(*steps[size_t(i)]);
        if (i <= ownedAt)
            copy->ctm = fz_concat(copy->ctm, m.by);
        copy->outer = chain;
        chain = std::move(copy);
    }
    m.chain = std::move(chain);
    return m;
}

} // namespace

std::string paintOperators(const Paint& p, bool stroke)
{
    std::string comps;
    for (int i = 0; i < p.n; ++i)
        comps += num(p.c[i]) + " ";
    switch (p.space) {
    case Paint::Gray: return comps + (stroke ? "G\n" : "g\n");
    case Paint::Rgb: return comps + (stroke ? "RG\n" : "rg\n");
    case Paint::Cmyk: return comps + (stroke ? "K\n" : "k\n");
    case Paint::Named:
        if (p.name.empty())
            return std::string();
        return nameOp(p.name) + (stroke ? " CS " : " cs ") + comps + (stroke ? "SCN\n" : "scn\n");
    case Paint::Pattern:
        return nameOp(p.patternSpace.empty() ? std::string("Pattern") : p.patternSpace) + (stroke ? " CS " : " cs ") +
               comps + nameOp(p.name) + (stroke ? " SCN\n" : " scn\n");
    }
    return std::string();
}

namespace {

// addResource for an object of our own reference, which it drops.
std::string addOwned(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* type, const char* prefix, pdf_obj* obj)
{
    std::string name;
    fz_try(ctx)
        name = addResource(ctx, doc, resources, type, prefix, obj);
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return name;
}

bool fromTable(const ObjectNode* n, const OpTable* base)
{
    return n->table.get() == base && n->origin >= 0;
}

} // namespace

SX::sx_matrix collectionToUser(const ObjectCollection* c)
{
    SX::sx_matrix m{1, 0, 0, 1, 0, 0};
    while (c && !c->home) {
        const ObjectNode* owner = c->ownerNode();
        if (!owner)
            break;
        m = multiply(m, owner->matrix);
        c = owner->parent;
    }
    if (c && c->home)
        m = multiply(m, c->home->source.toUser);
    return m;
}

// The stream's owner space to its user space (groups' matrices left out: as when read).
SX::sx_matrix homeToUser(const ObjectNode* node)
{
    const ObjectCollection* c = node->parent;
    while (c && !c->home)
        c = c->ownerNode() ? c->ownerNode()->parent : nullptr;
    return c ? c->home->source.toUser : SX::sx_matrix{1, 0, 0, 1, 0, 0};
}

SX::sx_matrix userMatrix(const ObjectNode* node)
{
    return multiply(node->matrix, collectionToUser(node->parent));
}

namespace {

// ---- writing objects on their own

struct Emitter {
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    pdf_obj* resources = nullptr;
    fz_buffer* out = nullptr;
    // The clips to write for the next object instead of those it was read with.
    const std::shared_ptr<const ClipStep>* clipsInstead = nullptr;

    // The name written for the reader's fallback font (see fontOf); plain characters, as an
    // Emitter lives inside fz_try.
    char fallbackFont[32] = {};

    void put(const std::string& s) { fz_append_data(ctx, out, s.data(), s.size()); }

    // The resource name a show's font is written under. A Tf that names no font (its name operand
    // missing) draws with the reader's fallback, a standard sans face: the text is written with one
    // under a name of its own, instead of being left out.
    std::string fontOf(const GState& g)
    {
        if (!g.fontName.empty() || !g.font)
            return g.fontName;
        if (!fallbackFont[0]) {
            pdf_obj* font = pdf_new_dict(ctx, doc, 3);
            fz_try(ctx)
            {
                pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
                pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
                pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
            }
            fz_catch(ctx)
            {
                pdf_drop_obj(ctx, font);
                fz_rethrow(ctx);
            }
            const std::string name = addOwned(ctx, doc, resources, PDF_NAME(Font), "SxF", font);
            if (name.size() < sizeof fallbackFont)
                std::memcpy(fallbackFont, name.c_str(), name.size() + 1);
            return name;
        }
        return fallbackFont;
    }

    void path(const PathData& path)
    {
        std::string s;
        for (const PathSeg& g : path) {
            switch (g.op) {
            case PathSeg::Move: s += num(g.p[0]) + " " + num(g.p[1]) + " m\n"; break;
            case PathSeg::Line: s += num(g.p[0]) + " " + num(g.p[1]) + " l\n"; break;
            case PathSeg::Curve:
                s += num(g.p[0]) + " " + num(g.p[1]) + " " + num(g.p[2]) + " " + num(g.p[3]) + " " + num(g.p[4]) + " " +
                     num(g.p[5]) + " c\n";
                break;
            case PathSeg::CurveV: s += num(g.p[0]) + " " + num(g.p[1]) + " " + num(g.p[2]) + " " + num(g.p[3]) + " v\n"; break;
            case PathSeg::CurveY: s += num(g.p[0]) + " " + num(g.p[1]) + " " + num(g.p[2]) + " " + num(g.p[3]) + " y\n"; break;
            case PathSeg::Close: s += "h\n"; break;
            case PathSeg::Rect: s += num(g.p[0]) + " " + num(g.p[1]) + " " + num(g.p[2]) + " " + num(g.p[3]) + " re\n"; break;
            }
        }
        put(s);
    }

    void paint(const Paint& p, bool stroke) { put(paintOperators(p, stroke)); }

    void pen(const PenState& pen)
    {
        std::string s = num(pen.width) + " w " + std::to_string(pen.cap) + " J " + std::to_string(pen.join) + " j " +
                        num(pen.miter) + " M [";
        for (float d : pen.dash)
            s += num(d) + " ";
        s += "] " + num(pen.phase) + " d\n";
        put(s);
    }

    // An ExtGState of ours with these values, reused when one exists.
    std::string alphaState(float fill, float stroke, const std::string& blend)
    {
        pdf_obj* dict = pdf_dict_get(ctx, resources, PDF_NAME(ExtGState));
        const int n = pdf_dict_len(ctx, dict);
        for (int i = 0; i < n; ++i) {
            const char* key = pdf_to_name(ctx, pdf_dict_get_key(ctx, dict, i));
            if (std::strncmp(key, "SxGS", 4) != 0)
                continue;
            pdf_obj* gs = pdf_dict_get_val(ctx, dict, i);
            pdf_obj* bm = pdf_dict_get(ctx, gs, PDF_NAME(BM));
            const std::string b = pdf_is_name(ctx, bm) ? pdf_to_name(ctx, bm) : "";
            if (pdf_to_real(ctx, pdf_dict_get(ctx, gs, PDF_NAME(ca))) == fill &&
                pdf_to_real(ctx, pdf_dict_get(ctx, gs, PDF_NAME(CA))) == stroke && b == (blend.empty() ? "Normal" : blend))
                return key;
        }
        pdf_obj* gs = pdf_new_dict(ctx, doc, 4);
        fz_try(ctx)
        {
            pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
            pdf_dict_put_real(ctx, gs, PDF_NAME(ca), fill);
            pdf_dict_put_real(ctx, gs, PDF_NAME(CA), stroke);
            pdf_dict_put_name(ctx, gs, PDF_NAME(BM), blend.empty() ? "Normal" : blend.c_str());
        }
        fz_catch(ctx)
        {
            pdf_drop_obj(ctx, gs);
            fz_rethrow(ctx);
        }
        return addOwned(ctx, doc, resources, PDF_NAME(ExtGState), "SxGS", gs);
    }

    void state(const ObjectNode* n)
    {
        if (!n->state)
            return;
        const GState& g = *n->state;
        bool fill = true, stroke = false;
        if (n->type == SX::rich_type_vector) {
            auto* v = static_cast<const VectorObject*>(n);
            fill = v->filled && !v->shading;
            stroke = v->stroked;
        } else if (n->type == SX::rich_type_text) {
            stroke = true;
        } else if (n->type != SX::rich_type_raster) {
            fill = false;
        }
        if (fill)
            paint(g.fill, false);
        if (stroke) {
            paint(g.stroke, true);
            pen(g.pen);
        }
        if (!g.extGState.empty() && g.extGState != "ExtGState")
            put(nameOp(g.extGState) + " gs\n");
        if (g.fillAlpha != 1 || g.strokeAlpha != 1 || !g.blend.empty() || !g.extGState.empty())
            put(nameOp(alphaState(g.fillAlpha, g.strokeAlpha, g.blend)) + " gs\n");
    }

    // The clips in effect for n, outermost first; returns the CTM they leave. Those of a moved
    // object as movedClips gives them.
    fz_matrix clips(const ObjectNode* n, fz_matrix cur, const SX::sx_matrix& toUser)
    {
        if (!n->state)
            return cur;
        const ClipStep* first = n->state->clip.get();
        MovedClips moved;
        if (clipsInstead) {
            first = clipsInstead->get();
            clipsInstead = nullptr;
        } else if (const OpRecord* r = n->record()) {
            moved = movedClips(n, multiply(r->matrix, homeToUser(n)), toUser, true);
            if (moved.moved)
                first = moved.chain.get();
        }
        std::vector<const ClipStep*> steps;
        for (const ClipStep* s = first; s; s = s->outer.get())
            steps.push_back(s);
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            const ClipStep* s = *it;
            put(matrixOp(fz_concat(s->ctm, fz_invert_matrix(cur))));
            cur = s->ctm;
            path(s->path);
            put(s->evenOdd ? "W* n\n" : "W n\n");
        }
        return cur;
    }

    std::string imageName(OpRecord* r)
    {
        if (r->name.empty() && r->inlineImage)
            r->name = addOwned(ctx, doc, resources, PDF_NAME(XObject), "SxIm", pdf_add_image(ctx, doc, r->inlineImage));
        return r->name;
    }

    void text(const TextObject* t, const OpRecord* r, const SX::sx_matrix& readToUser)
    {
        const fz_matrix toObject = fz_invert_matrix(fzm(readToUser));
        put("BT\n");
        const GState* last = nullptr;
        std::string lastFont;
        for (const ShowOp& s : r->shows) {
            const GState& g = *s.state;
            const std::string font = fontOf(g);
            if (font.empty() || font == "ExtGState")
                continue;
            std::string o;
            if (!last || lastFont != font || last->size != g.size)
                o += nameOp(font) + " " + num(g.size) + " Tf\n";
            if (!last || last->charSpace != g.charSpace)
                o += num(g.charSpace) + " Tc\n";
            if (!last || last->wordSpace != g.wordSpace)
                o += num(g.wordSpace) + " Tw\n";
            if (!last || last->scale != g.scale)
                o += num(g.scale * 100) + " Tz\n";
            if (!last || last->rise != g.rise)
                o += num(g.rise) + " Ts\n";
            if (!last || last->render != g.render)
                o += std::to_string(g.render) + " Tr\n";
            put(o);
            if (!last || std::memcmp(&last->fill.c, &g.fill.c, sizeof g.fill.c) != 0 || last->fill.space != g.fill.space ||
                last->fill.name != g.fill.name)
                paint(g.fill, false);
            if (!last || std::memcmp(&last->stroke.c, &g.stroke.c, sizeof g.stroke.c) != 0 ||
                last->stroke.space != g.stroke.space || last->stroke.name != g.stroke.name)
                paint(g.stroke, true);
            const fz_matrix tm = fz_concat(s.textToUser, toObject);
            const std::string m = num(tm.a) + " " + num(tm.b) + " " + num(tm.c) + " " + num(tm.d) + " " + num(tm.e) + " " +
                                  num(tm.f) + " Tm\n";
            put(m + s.operand + (s.kind == 'J' ? " TJ\n" : " Tj\n"));
            last = &g;
            lastFont = font;
        }
        (void)t;
        put("ET\n");
    }

    // n written on its own: q, its clips, cm to its object space, its state and operators, Q.
    // cur is the CTM where it is written; toUser its object space to the stream's user space.
    void object(ObjectNode* n, fz_matrix cur, bool withClips, const SX::sx_matrix& toUser)
    {
        if (n->type == SX::rich_type_blank)
            return;
        // The removal flag is kept in the stream, so that a file written with the object still in
        // it tells it apart from what the page really shows.
        const bool removed = (n->flags & SX::dyn_props_locked) != 0;
        if (removed)
            put(std::string("/") + removedMark + " BMC\n");
        objectBody(n, cur, withClips, toUser);
        if (removed)
            put("EMC\n");
    }

    void objectBody(ObjectNode* n, fz_matrix cur, bool withClips, const SX::sx_matrix& toUser)
    {
        if (n->type == SX::rich_type_group) {
            group(n, cur, withClips, toUser);
            return;
        }
        OpRecord* r = n->table && n->origin >= 0 ? &n->table->records[size_t(n->origin)] : nullptr;
        put("q\n");
        if (withClips)
            cur = clips(n, cur, toUser);
        state(n);
        // Its own operators first, so that the transform can depend on who wrote them.
        fz_buffer* own = fz_new_buffer(ctx, 256);
        bool wrote = false;
        fz_try(ctx)
        {
            EmitContext ec{ctx, doc, resources, own};
            wrote = n->emitOwn(ec);
            SX::sx_matrix target = toUser;
            if (!wrote) {
                fz_buffer* keep = out;
                out = own;
                switch (n->type) {
                case SX::rich_type_vector: {
                    auto* v = static_cast<VectorObject*>(n);
                    if (v->shading) {
                        if (r && !r->name.empty())
                            put(nameOp(r->name) + " sh\n");
                    } else {
                        path(v->path);
                        put(v->filled && v->stroked ? (v->evenOdd ? "B*\n" : "B\n")
                                                    : v->filled ? (v->evenOdd ? "f*\n" : "f\n")
                                                                : v->stroked ? "S\n" : "n\n");
                    }
                    break;
                }
                case SX::rich_type_raster: {
                    auto* img = static_cast<RasterObject*>(n);
                    // The image fills the unit square; its object space is in pixels, y down.
                    const SX::sx_matrix unit{double(std::max(1, img->pixelWidth)), 0, 0, -double(std::max(1, img->pixelHeight)), 0,
                                             double(std::max(1, img->pixelHeight))};
                    target = multiply(unit, toUser);
                    if (r && !imageName(r).empty())
                        put(nameOp(r->name) + " Do\n");
                    break;
                }
                case SX::rich_type_composite:
                    if (r)
                        put(nameOp(r->newName.empty() ? r->name : r->newName) + " Do\n");
                    break;
                case SX::rich_type_text:
                    if (r)
                        text(static_cast<TextObject*>(n), r, multiply(r->matrix, homeToUser(n)));
                    break;
                default:
                    break;
                }
                out = keep;
            }
            put(matrixOp(fz_concat(fzm(target), fz_invert_matrix(cur))));
            fz_append_buffer(ctx, out, own);
        }
        fz_always(ctx)
            fz_drop_buffer(ctx, own);
        fz_catch(ctx)
            fz_rethrow(ctx);
        put("Q\n");
    }

    void group(ObjectNode* g, fz_matrix cur, bool withClips, const SX::sx_matrix& toUser)
    {
        std::string mark = g->openingMark();
        if (mark.empty()) {
            const OpRecord* r = g->record();
            mark = r && !r->mark.empty() ? r->mark : "/Span BMC";
        }
        put(mark + "\n");
        if (ObjectCollection* kids = g->children())
            for (ObjectNode* k : kids->nodes())
                object(k, cur, withClips, multiply(k->matrix, toUser));
        put("EMC\n");
    }
};

// What write puts through an emitter, as operator text.
template <class F>
std::string capture(fz_context* ctx, pdf_document* doc, pdf_obj* resources, F&& write)
{
    fz_buffer* b = fz_new_buffer(ctx, 256);
    fz_try(ctx)
    {
        Emitter e{ctx, doc, resources, b, {}, {}};
        write(e);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, b);
        fz_rethrow(ctx);
    }
    std::string text(reinterpret_cast<const char*>(b->data), b->len);
    fz_drop_buffer(ctx, b);
    return text;
}

// n written on its own, as operator text.
std::string standalone(fz_context* ctx, pdf_document* doc, pdf_obj* resources, ObjectNode* n, const fz_matrix& cur,
                       bool withClips, const SX::sx_matrix& toUser)
{
    return capture(ctx, doc, resources, [&](Emitter& e) { e.object(n, cur, withClips, toUser); });
}

// ---- a processor that forwards every operator to a chained one, with edits by operator index

struct FilterPolicy {
    virtual ~FilterPolicy() = default;
    // Before operator i: false to leave it out (the policy wrote what stands for it).
    virtual bool before(fz_context* ctx, int i) = 0;
    virtual void after(fz_context* ctx, int i) = 0;
    // A resource name to write instead of name (renaming); null keeps it.
    virtual const char* rename(fz_context*, pdf_obj* /*type*/, const char* name) { return name; }
    // The operators a watch is told of, after the chained processor had them.
    OperatorWatch* watch = nullptr;
};

struct Filter {
    pdf_processor super;
    pdf_processor* chain;
    FilterPolicy* policy;
    int op;
    int inGs;
    int depth;   // q open
    int inText;  // BT open
};

Filter* F(pdf_processor* p)
{
    return reinterpret_cast<Filter*>(p);
}

template <class X, class Y>
constexpr bool samePtr(X, Y)
{
    return false;
}
template <class X>
constexpr bool samePtr(X a, X b)
{
    return a == b;
}

template <class T>
struct Forward;
template <class... A>
struct Forward<void (*)(fz_context*, pdf_processor*, A...)> {
    template <void (*pdf_processor::*M)(fz_context*, pdf_processor*, A...), bool Counted>
    static void call(fz_context* ctx, pdf_processor* proc, A... a)
    {
        Filter* f = F(proc);
        pdf_processor* ch = f->chain;
        if (!Counted || f->inGs) {
            if (ch->*M)
                (ch->*M)(ctx, ch, a...);
            return;
        }
        const int i = f->op++;
        if (!f->policy->before(ctx, i))
            return;
        if (ch->*M)
            (ch->*M)(ctx, ch, a...);
        if (samePtr(M, &pdf_processor::op_q))
            ++f->depth;
        else if (samePtr(M, &pdf_processor::op_Q))
            --f->depth;
        else if (samePtr(M, &pdf_processor::op_BT))
            f->inText = 1;
        else if (samePtr(M, &pdf_processor::op_ET))
            f->inText = 0;
        else if (samePtr(M, &pdf_processor::op_gs_begin))
            f->inGs = 1;
        f->policy->after(ctx, i);
    }
};

#define SX_FORWARD(field, counted) \
    s->field = &Forward<decltype(pdf_processor::field)>::template call<&pdf_processor::field, counted>

// Renaming callbacks: the name goes through the policy first.
#define SX_ARGS(...) __VA_ARGS__
bool filterBegin(fz_context* ctx, Filter* f, int* i)
{
    if (f->inGs)
        return true;
    *i = f->op++;
    return f->policy->before(ctx, *i);
}

#define SX_NAMED(field, type, params, args)                                                  \
    s->field = [](fz_context* ctx, pdf_processor* proc params) {                             \
        Filter* f = F(proc);                                                                 \
        int i = -1;                                                                          \
        if (!filterBegin(ctx, f, &i))                                                              \
            return;                                                                          \
        const char* n = name ? f->policy->rename(ctx, type, name) : name;                    \
        if (f->chain->field)                                                                 \
            f->chain->field(ctx, f->chain args);                                             \
        if (i >= 0)                                                                          \
            f->policy->after(ctx, i);                                                        \
    }

// BDC with properties of our own reference, which it drops.
void forwardBDC(fz_context* ctx, pdf_processor* chain, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    fz_try(ctx)
    {
        if (chain->op_BDC)
            chain->op_BDC(ctx, chain, tag, raw, cooked);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, raw);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// The graphics state, the saved states and the matrix.
void forwardStateOps(pdf_processor* s)
{
    SX_FORWARD(op_w, true);
    SX_FORWARD(op_j, true);
    SX_FORWARD(op_J, true);
    SX_FORWARD(op_M, true);
    SX_FORWARD(op_d, true);
    SX_FORWARD(op_ri, true);
    SX_FORWARD(op_i, true);
    s->op_gs_begin = [](fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* extgstate) {
        Filter* f = F(proc);
        int i = -1;
        if (!filterBegin(ctx, f, &i))
            return;
        const char* n = name ? f->policy->rename(ctx, PDF_NAME(ExtGState), name) : name;
        if (f->chain->op_gs_begin)
            f->chain->op_gs_begin(ctx, f->chain, n, extgstate);
        f->inGs = 1;
        if (i >= 0)
            f->policy->after(ctx, i);
    };
    SX_FORWARD(op_gs_BM, false);
    SX_FORWARD(op_gs_ca, false);
    SX_FORWARD(op_gs_CA, false);
    SX_FORWARD(op_gs_SMask, false);
    SX_FORWARD(op_gs_OP, false);
    SX_FORWARD(op_gs_op, false);
    SX_FORWARD(op_gs_OPM, false);
    SX_FORWARD(op_gs_UseBlackPtComp, false);
    s->op_gs_end = [](fz_context* ctx, pdf_processor* proc) {
        Filter* f = F(proc);
        f->inGs = 0;
        if (f->chain->op_gs_end)
            f->chain->op_gs_end(ctx, f->chain);
    };
    SX_FORWARD(op_q, true);
    SX_FORWARD(op_Q, true);
    SX_FORWARD(op_cm, true);
}

// Paths, their painting and clipping.
void forwardPathOps(pdf_processor* s)
{
    SX_FORWARD(op_m, true);
    SX_FORWARD(op_l, true);
    SX_FORWARD(op_c, true);
    SX_FORWARD(op_v, true);
    SX_FORWARD(op_y, true);
    SX_FORWARD(op_h, true);
    SX_FORWARD(op_re, true);
    SX_FORWARD(op_S, true);
    SX_FORWARD(op_s, true);
    SX_FORWARD(op_F, true);
    SX_FORWARD(op_f, true);
    SX_FORWARD(op_fstar, true);
    SX_FORWARD(op_B, true);
    SX_FORWARD(op_Bstar, true);
    SX_FORWARD(op_b, true);
    SX_FORWARD(op_bstar, true);
    SX_FORWARD(op_n, true);
    SX_FORWARD(op_W, true);
    SX_FORWARD(op_Wstar, true);
}

// Text objects and their state.
void forwardTextOps(pdf_processor* s)
{
    SX_FORWARD(op_BT, true);
    SX_FORWARD(op_ET, true);
    SX_FORWARD(op_Tc, true);
    SX_FORWARD(op_Tw, true);
    SX_FORWARD(op_Tz, true);
    SX_FORWARD(op_TL, true);
    SX_NAMED(op_Tf, PDF_NAME(Font), SX_ARGS(, const char* name, pdf_font_desc* font, float size), SX_ARGS(, n, font, size));
    SX_FORWARD(op_Tr, true);
    SX_FORWARD(op_Ts, true);
    SX_FORWARD(op_Td, true);
    SX_FORWARD(op_TD, true);
    SX_FORWARD(op_Tm, true);
    SX_FORWARD(op_Tstar, true);
    SX_FORWARD(op_TJ, true);
    SX_FORWARD(op_Tj, true);
    SX_FORWARD(op_squote, true);
    SX_FORWARD(op_dquote, true);
    SX_FORWARD(op_d0, true);
    SX_FORWARD(op_d1, true);
}

// Colour spaces, colours, patterns.
void forwardColorOps(pdf_processor* s)
{
    SX_NAMED(op_CS, PDF_NAME(ColorSpace), SX_ARGS(, const char* name, fz_colorspace* cs), SX_ARGS(, n, cs));
    SX_NAMED(op_cs, PDF_NAME(ColorSpace), SX_ARGS(, const char* name, fz_colorspace* cs), SX_ARGS(, n, cs));
    SX_NAMED(op_SC_pattern, PDF_NAME(Pattern), SX_ARGS(, const char* name, pdf_pattern* pat, int k, float* c),
             SX_ARGS(, n, pat, k, c));
    SX_NAMED(op_sc_pattern, PDF_NAME(Pattern), SX_ARGS(, const char* name, pdf_pattern* pat, int k, float* c),
             SX_ARGS(, n, pat, k, c));
    SX_NAMED(op_SC_shade, PDF_NAME(Pattern), SX_ARGS(, const char* name, fz_shade* sh), SX_ARGS(, n, sh));
    SX_NAMED(op_sc_shade, PDF_NAME(Pattern), SX_ARGS(, const char* name, fz_shade* sh), SX_ARGS(, n, sh));
    SX_FORWARD(op_SC_color, true);
    SX_FORWARD(op_sc_color, true);
    SX_FORWARD(op_G, true);
    SX_FORWARD(op_g, true);
    SX_FORWARD(op_RG, true);
    SX_FORWARD(op_rg, true);
    SX_FORWARD(op_K, true);
    SX_FORWARD(op_k, true);
}

// Images, shadings, forms and marked content: watched and renamed.
void forwardObjectOps(pdf_processor* s)
{
    SX_NAMED(op_BI, PDF_NAME(ColorSpace), SX_ARGS(, fz_image* image, const char* name), SX_ARGS(, image, n));
    s->op_sh = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_shade* sh) {
        Filter* f = F(proc);
        int i = -1;
        if (!filterBegin(ctx, f, &i))
            return;
        const char* n = name ? f->policy->rename(ctx, PDF_NAME(Shading), name) : name;
        if (f->chain->op_sh)
            f->chain->op_sh(ctx, f->chain, n, sh);
        if (f->policy->watch)
            f->policy->watch->shade(ctx, sh);
        if (i >= 0)
            f->policy->after(ctx, i);
    };
    SX_NAMED(op_Do_image, PDF_NAME(XObject), SX_ARGS(, const char* name, fz_image* image), SX_ARGS(, n, image));
    s->op_Do_form = [](fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* res) {
        Filter* f = F(proc);
        int i = -1;
        if (!filterBegin(ctx, f, &i))
            return;
        const char* n = name ? f->policy->rename(ctx, PDF_NAME(XObject), name) : name;
        if (f->chain->op_Do_form)
            f->chain->op_Do_form(ctx, f->chain, n, form, res);
        if (f->policy->watch)
            f->policy->watch->form(ctx, form, res);
        if (i >= 0)
            f->policy->after(ctx, i);
    };
    SX_FORWARD(op_MP, true);
    SX_FORWARD(op_DP, true);
    s->op_BMC = [](fz_context* ctx, pdf_processor* proc, const char* tag) {
        Filter* f = F(proc);
        int i = -1;
        if (!filterBegin(ctx, f, &i))
            return;
        if (f->chain->op_BMC)
            f->chain->op_BMC(ctx, f->chain, tag);
        if (f->policy->watch)
            f->policy->watch->section(ctx, tag, nullptr, nullptr);
        if (i >= 0)
            f->policy->after(ctx, i);
    };
    s->op_BDC = [](fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked) {
        Filter* f = F(proc);
        int i = -1;
        if (!filterBegin(ctx, f, &i))
            return;
        const char* n = pdf_is_name(ctx, raw) ? f->policy->rename(ctx, PDF_NAME(Properties), pdf_to_name(ctx, raw)) : nullptr;
        if (n && n != pdf_to_name(ctx, raw))
            forwardBDC(ctx, f->chain, tag, pdf_new_name(ctx, n), cooked);
        else if (f->chain->op_BDC)
            f->chain->op_BDC(ctx, f->chain, tag, raw, cooked);
        if (f->policy->watch)
            f->policy->watch->section(ctx, tag, raw, cooked);
        if (i >= 0)
            f->policy->after(ctx, i);
    };
    SX_FORWARD(op_EMC, true);
    SX_FORWARD(op_BX, true);
    SX_FORWARD(op_EX, true);
}

pdf_processor* newFilter(fz_context* ctx, pdf_processor* chain, FilterPolicy* policy)
{
    auto* f = static_cast<Filter*>(pdf_new_processor(ctx, sizeof(Filter)));
    f->chain = chain;
    f->policy = policy;
    pdf_processor* s = &f->super;
    forwardStateOps(s);
    forwardPathOps(s);
    forwardTextOps(s);
    forwardColorOps(s);
    forwardObjectOps(s);
    return s;
}

// Runs stream through a filter with policy into out.
int runFilter(fz_context* ctx, pdf_document* doc, pdf_obj* resources, fz_buffer* stream, FilterPolicy* policy,
              fz_buffer* out, int* depth, int* inText)
{
    pdf_processor* chain = pdf_new_buffer_processor(ctx, out, 0);
    pdf_processor* filter = nullptr;
    int count = 0;
    fz_var(filter);
    fz_try(ctx)
    {
        filter = newFilter(ctx, chain, policy);
        pdf_process_glyph(ctx, filter, doc, resources, stream);
        pdf_close_processor(ctx, filter);
        pdf_close_processor(ctx, chain);
        if (depth)
            *depth = F(filter)->depth;
        if (inText)
            *inText = F(filter)->inText;
        count = F(filter)->op;
    }
    fz_always(ctx)
    {
        pdf_drop_processor(ctx, filter);
        pdf_drop_processor(ctx, chain);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return count;
}

// ---- patch mode

enum Mode : uint8_t { Keep, Skip, ToN, Replace };

struct Patch final : FilterPolicy {
    fz_buffer* out = nullptr;
    std::vector<uint8_t> mode;
    std::unordered_map<int, std::string> pre, post, repl;

    void text(fz_context* ctx, std::unordered_map<int, std::string>& m, int i)
    {
        auto it = m.find(i);
        if (it != m.end())
            fz_append_data(ctx, out, it->second.data(), it->second.size());
    }
    bool before(fz_context* ctx, int i) override
    {
        text(ctx, pre, i);
        const Mode m = size_t(i) < mode.size() ? Mode(mode[size_t(i)]) : Keep;
        if (m == Keep)
            return true;
        if (m == ToN)
            fz_append_string(ctx, out, "n\n");
        else if (m == Replace)
            text(ctx, repl, i);
        text(ctx, post, i);
        return false;
    }
    void after(fz_context* ctx, int i) override { text(ctx, post, i); }
};

struct Walk {
    const OpTable* base = nullptr;
    std::vector<ObjectNode*> alive;   // by record
    std::vector<ObjectNode*> fresh;   // new objects, model order
    bool baseAfterFresh = false;
    bool freshInBaseGroup = false;
};

void walk(ObjectCollection* c, Walk& w, bool inBaseGroup)
{
    for (ObjectNode* n : c->nodes()) {
        if (n->type == SX::rich_type_blank)
            continue;
        if (fromTable(n, w.base)) {
            w.alive[size_t(n->origin)] = n;
            if (!w.fresh.empty() && n->type != SX::rich_type_group)
                w.baseAfterFresh = true;
            if (n->type == SX::rich_type_group)
                walk(n->children(), w, true);
        } else {
            if (inBaseGroup)
                w.freshInBaseGroup = true;
            w.fresh.push_back(n);
        }
    }
}

bool boxesMeet(const SX::sx_rect& a, const SX::sx_rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Skips the show operators of a text record; quotes keep their line move.
void skipShows(Patch& p, const OpRecord& r)
{
    for (const ShowOp& s : r.shows) {
        const size_t i = size_t(s.op);
        if (s.kind == '\'') {
            p.mode[i] = Replace;
            p.repl[s.op] = "T*\n";
        } else if (s.kind == '"') {
            p.mode[i] = Replace;
            p.repl[s.op] = num(s.aw) + " Tw " + num(s.ac) + " Tc T*\n";
        } else {
            p.mode[i] = Skip;
        }
    }
}

// Plans the patch; false when an edit cannot be placed in the stream as read.
// A group's own markers: a shape's marker holds its geometry in owner space, which a turned or
// cropped page moves, so it is written as the shape is now; a removal marker read around the
// object is written again only as the flag is now.
void planMarkers(Patch& p, const OpRecord& r, ObjectNode* n, bool removedNow)
{
    if (r.type == SX::rich_type_group && n && r.first >= 0) {
        const std::string mark = static_cast<GroupObject*>(n)->openingMark();
        if (!mark.empty()) {
            p.mode[size_t(r.first)] = Replace;
            p.repl[r.first] = mark;
        }
    }
    if (r.removedOpen >= 0 && r.removedClose >= 0) {
        p.mode[size_t(r.removedOpen)] = Skip;
        p.mode[size_t(r.removedClose)] = Skip;
    }
    if (r.type == SX::rich_type_group && removedNow && r.first >= 0 && r.last >= 0) {
        p.pre[r.first].insert(0, std::string("/") + removedMark + " BMC\n");
        p.post[r.last].append("EMC\n");
    }
}

// The outermost clip that belongs to the object read as r, -1 for none.
int ownedClip(const OpTable& t, const OpRecord& r)
{
    if (r.type == SX::rich_type_group || r.clip)
        return -1;
    int owned = -1;
    for (int s = r.clipScope; s >= 0 && size_t(s) < t.clips.size() && t.clips[size_t(s)].owned(); s = t.clips[size_t(s)].outer)
        owned = s;
    return owned;
}

void planRemoved(Patch& p, const OpTable& t, const OpRecord& r)
{
    if (r.type == SX::rich_type_text) {
        skipShows(p, r);
    } else if (r.clip) {
        p.mode[size_t(r.last)] = ToN;
        return;
    } else {
        for (int i = r.first; i <= r.last; ++i)
            p.mode[size_t(i)] = Skip;
    }
    // Its own clip goes with it.
    const int owned = ownedClip(t, r);
    if (owned >= 0)
        for (int i = t.clips[size_t(owned)].pathFirst; i <= t.clips[size_t(owned)].pathLast; ++i)
            p.mode[size_t(i)] = Skip;
}

// An object read as r and changed since (n): written on its own, or wrapped where it stands.
// A text line is detached (detached set); false when it cannot be.
bool planChanged(fz_context* ctx, pdf_document* doc, RichContentImpl* content, Patch& p, const Walk& w, size_t k,
                 ObjectNode* n, bool removedNow, bool* detached, std::string* tail)
{
    const OpTable& table = *w.base;
    const OpRecord& r = table.records[k];
    const SX::sx_matrix now = userMatrix(n);
    const SX::sx_matrix read = multiply(r.matrix, content->source.toUser);
    const bool renamed = !r.newName.empty();
    if (!n->changed && sameMatrix(now, read) && !renamed && !removedNow && r.removedOpen < 0)
        return true;
    const fz_matrix ctmThere = n->state ? n->state->ctm : fz_identity;
    const auto alone = [&] { return standalone(ctx, doc, content->source.resources, n, ctmThere, false, now); };
    const MovedClips moved = movedClips(n, read, now, false);
    // Moved out of a clip it shares: written on its own once that clip ends, with its own clips
    // moved. Only where nothing painted after it inside that clip covers its new place.
    const auto escape = [&] {
        const ClipScope& left = table.clips[size_t(moved.escape)];
        const SX::sx_rect box = n->pageBox();
        for (size_t j = k + 1; j < table.records.size(); ++j) {
            const OpRecord& o = table.records[j];
            if (left.close >= 0 && o.first > left.close)
                break;
            ObjectNode* other = w.alive[j];
            if (other && o.type != SX::rich_type_group && o.first > r.last && boxesMeet(box, other->pageBox()))
                return false;
        }
        const fz_matrix at = left.close >= 0 ? left.outside : fz_identity;
        const std::string text = capture(ctx, doc, content->source.resources, [&](Emitter& e) {
            e.clipsInstead = &moved.chain;
            e.object(n, at, true, now);
        });
        if (left.close >= 0)
            p.post[left.close].append(text);
        else
            tail->append(text);
        return true;
    };
    // Its own clip moves with it: the move goes before the clip, in the clip's space.
    const auto moveOwnClip = [&] {
        const ClipScope& own = table.clips[size_t(moved.owned)];
        p.pre[own.pathFirst].append(matrixOp(fz_concat(fz_concat(own.ctm, moved.by), fz_invert_matrix(own.ctm))));
    };
    if (n->type == SX::rich_type_text) {
        if (r.endText < 0)
            return false;
        *detached = true;
        if (moved.escape >= 0) {
            if (!escape())
                return false;
            skipShows(p, r);
            return true;
        }
        skipShows(p, r);
        if (moved.owned >= 0) {
            // Written after its block, where the moved clip has moved the CTM too.
            moveOwnClip();
            p.post[r.endText].append(
                standalone(ctx, doc, content->source.resources, n, fz_concat(ctmThere, moved.by), false, now));
            return true;
        }
        p.post[r.endText].append(alone());
        return true;
    }
    // A vector whose path or painting changed is written on its own in place of what was read.
    bool redrawn = false;
    if (n->type == SX::rich_type_vector) {
        auto* v = static_cast<VectorObject*>(n);
        redrawn = !v->shading && (paintBits(v->filled, v->stroked, v->evenOdd) != r.paint || pathHash(v->path) != r.pathHash);
    }
    if (redrawn && !r.clip) {
        for (int i = r.first; i <= r.last; ++i)
            p.mode[size_t(i)] = Skip;
        p.post[r.last].append(alone());
        return true;
    }
    if (r.clip) {
        // Painting also sets a clip: the clip stays where it is, the object is painted on its own before it.
        p.mode[size_t(r.last)] = ToN;
        p.pre[r.first].append(alone());
        return true;
    }
    if (moved.escape >= 0) {
        if (!escape())
            return false;
        for (int i = r.first; i <= r.last; ++i)
            p.mode[size_t(i)] = Skip;
        return true;
    }
    // Wrapped where it stands: q, cm from its old to its new placement, its state, its operators, Q.
    // With L its object space in the CTM's space (L = read * ctm^-1), the new CTM is
    // L^-1 * now, which is X * ctm for X = ctm * read^-1 * now * ctm^-1.
    fz_matrix X = fz_concat(fz_concat(fz_concat(ctmThere, fz_invert_matrix(fzm(read))), fzm(now)),
                            fz_invert_matrix(ctmThere));
    if (moved.owned >= 0) {
        moveOwnClip();
        X = fz_identity;
    }
    std::string wrap = (removedNow ? std::string("/") + removedMark + " BMC\n" : std::string()) + "q\n" + matrixOp(X);
    if (n->changed)
        wrap += capture(ctx, doc, content->source.resources, [&](Emitter& e) { e.state(n); });
    p.pre[r.first].append(wrap);
    if (renamed) {
        p.mode[size_t(r.first)] = Replace;
        p.repl[r.first] = nameOp(r.newName) + " Do\n";
    }
    p.post[r.last].insert(0, removedNow ? "Q\nEMC\n" : "Q\n");
    return true;
}

// A detached line is painted after the rest of its block: only where nothing later in the block
// overlaps it. A show operator shared with a line that stays must stay.
bool detachedLinesFit(const OpTable& base, const Walk& w, const Patch& p, const std::vector<int>& detachedText)
{
    const auto isDetached = [&](size_t k) {
        return std::find(detachedText.begin(), detachedText.end(), int(k)) != detachedText.end();
    };
    for (int k : detachedText) {
        const OpRecord& r = base.records[size_t(k)];
        const SX::sx_rect box = w.alive[size_t(k)]->pageBox();
        for (size_t j = 0; j < base.records.size(); ++j) {
            const OpRecord& o = base.records[j];
            ObjectNode* other = w.alive[j];
            if (int(j) == k || !other || o.type != SX::rich_type_text || o.endText != r.endText || o.first <= r.first)
                continue;
            if (!isDetached(j) && boxesMeet(box, other->pageBox()))
                return false;
        }
    }
    for (size_t k = 0; k < base.records.size(); ++k) {
        const OpRecord& r = base.records[k];
        if (!w.alive[k] || r.type != SX::rich_type_text || isDetached(k))
            continue;
        for (const ShowOp& s : r.shows)
            if (p.mode[size_t(s.op)] != Keep)
                return false;
    }
    return true;
}

bool planPatch(fz_context* ctx, pdf_document* doc, RichContentImpl* content, Patch& p, std::string* tail)
{
    OpTable* base = content->source.table.get();
    Walk w;
    w.base = base;
    w.alive.assign(base->records.size(), nullptr);
    walk(&content->objects(), w, false);
    if (w.baseAfterFresh || w.freshInBaseGroup)
        return false;
    p.mode.assign(size_t(base->count), Keep);
    std::vector<int> detachedText;
    for (size_t k = 0; k < base->records.size(); ++k) {
        const OpRecord& r = base->records[k];
        ObjectNode* n = w.alive[k];
        const bool removedNow = n && (n->flags & SX::dyn_props_locked);
        planMarkers(p, r, n, removedNow);
        if (r.type == SX::rich_type_group || r.first < 0)
            continue;
        if (!n) {
            planRemoved(p, *base, r);
            continue;
        }
        bool detached = false;
        if (!planChanged(ctx, doc, content, p, w, k, n, removedNow, &detached, tail))
            return false;
        if (detached)
            detachedText.push_back(int(k));
    }
    if (!detachedLinesFit(*base, w, p, detachedText))
        return false;
    // New objects after everything that was there.
    for (ObjectNode* n : w.fresh)
        tail->append(standalone(ctx, doc, content->source.resources, n, fz_identity, true, userMatrix(n)));
    return true;
}

// A filter that deletes its policy (new'd by the caller, deleted here on failure too) when dropped.
template <class Policy>
pdf_processor* newOwningFilter(fz_context* ctx, pdf_processor* chain, Policy* policy)
{
    // Set inside the try and read after it: kept in memory across the jump.
    pdf_processor* volatile p = nullptr;
    fz_try(ctx)
        p = newFilter(ctx, chain, policy);
    fz_catch(ctx)
    {
        delete policy;
        fz_rethrow(ctx);
    }
    p->drop_processor = [](fz_context*, pdf_processor* proc) { delete static_cast<Policy*>(F(proc)->policy); };
    return p;
}

// Forwards every operator; stops the reading once the cookie aborts, or when it was aborted
// already, once the grace is over.
struct StopPolicy final : FilterPolicy {
    const fz_cookie* stop = nullptr;
    bool graced = false;
    std::chrono::steady_clock::time_point until;
    unsigned count = 0;
    bool before(fz_context* ctx, int) override
    {
        if (stop->abort && (!graced || ((++count & 255) == 0 && std::chrono::steady_clock::now() >= until)))
            fz_throw(ctx, FZ_ERROR_ABORT, "the reading of the content was stopped");
        return true;
    }
    void after(fz_context*, int) override {}
};

} // namespace

pdf_processor* newStoppingProcessor(fz_context* ctx, pdf_processor* chain, const fz_cookie* stop, int graceMs)
{
    auto* policy = new StopPolicy;
    policy->stop = stop;
    policy->graced = stop->abort != 0;
    policy->until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    return newOwningFilter(ctx, chain, policy);
}

namespace {

struct WatchPolicy final : FilterPolicy {
    bool before(fz_context*, int) override { return true; }
    void after(fz_context*, int) override {}
};

} // namespace

pdf_processor* newWatchingProcessor(fz_context* ctx, pdf_processor* chain, OperatorWatch* watch)
{
    auto* policy = new WatchPolicy;
    policy->watch = watch;
    return newOwningFilter(ctx, chain, policy);
}

fz_buffer* buildContent(fz_context* ctx, pdf_document* doc, RichContentImpl* content)
{
    ContentSource& src = content->source;
    fz_buffer* out = fz_new_buffer(ctx, src.table && src.table->stream ? src.table->stream->len + 256 : 1024);
    // Made here, not inside MuPDF's error handling, which skips destructors.
    Patch p;
    std::string tail;
    fz_try(ctx)
    {
        bool patched = false;
        if (!content->regenerate && src.table && src.table->stream) {
            if (planPatch(ctx, doc, content, p, &tail)) {
                p.out = out;
                // Appended objects start from the initial graphics state.
                if (!tail.empty())
                    fz_append_string(ctx, out, "q\n");
                int depth = 0, inText = 0;
                const int count = runFilter(ctx, doc, src.resources, src.table->stream, &p, out, &depth, &inText);
                // The edits are keyed by operator index: only valid if the replay saw what the parse saw.
                patched = count == src.table->count;
                if (patched && !tail.empty()) {
                    if (inText)
                        fz_append_string(ctx, out, "ET\n");
                    for (int i = 0; i < depth; ++i)
                        fz_append_string(ctx, out, "Q\n");
                    fz_append_string(ctx, out, "Q\n");
                    fz_append_data(ctx, out, tail.data(), tail.size());
                }
            }
        }
        if (!patched) {
            // Every object on its own, in model order; patch mode cannot return before the next
            // read of the stream.
            content->regenerate = true;
            fz_clear_buffer(ctx, out);
            Emitter e{ctx, doc, src.resources, out, {}, {}};
            for (ObjectNode* n : content->objects().nodes())
                e.object(n, fz_identity, true, userMatrix(n));
        }
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

namespace {

// Pairs the model's objects with those read back from what was written, kind by kind.
bool pairUp(ObjectCollection* model, ObjectCollection* read, std::vector<std::pair<ObjectNode*, ObjectNode*>>* pairs)
{
    std::vector<ObjectNode*> mine;
    for (ObjectNode* n : model->nodes())
        if (n->type != SX::rich_type_blank)
            mine.push_back(n);
    const std::vector<ObjectNode*>& theirs = read->nodes();
    if (mine.size() != theirs.size())
        return false;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i]->type != theirs[i]->type)
            return false;
        pairs->emplace_back(mine[i], theirs[i]);
        if (mine[i]->type == SX::rich_type_group && !pairUp(mine[i]->children(), theirs[i]->children(), pairs))
            return false;
    }
    return true;
}

} // namespace

bool rebaseContent(fz_context* ctx, pdf_document* doc, RichContentImpl* content)
{
    ContentSource& src = content->source;
    pdf_obj* stream = src.written ? src.written : (pdf_is_stream(ctx, src.holder) ? src.holder : nullptr);
    if (!stream || !src.resources)
        return false;
    ObjectCollection read;
    fz_buffer* buf = pdf_load_stream(ctx, stream);
    OpTablePtr table;
    fz_try(ctx)
    {
        SX::sx_matrix back;
        invert(src.toUser, &back);
        table = parseInto(ctx, doc, buf, src.resources, fzm(back), &read);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
        fz_rethrow(ctx);
    std::vector<std::pair<ObjectNode*, ObjectNode*>> pairs;
    if (!table || !pairUp(&content->objects(), &read, &pairs))
        return false;
    for (auto& p : pairs) {
        p.first->table = p.second->table;
        p.first->origin = p.second->origin;
        p.first->state = p.second->state;
        p.first->changed = false;
        if (p.first->type == SX::rich_type_text)
            static_cast<TextObject*>(p.first)->keepAsRead();
    }
    src.table = table;
    content->regenerate = false;
    return true;
}

void emitStandalone(fz_context* ctx, pdf_document* doc, pdf_obj* resources, fz_buffer* out, ObjectNode* node,
                    const SX::sx_matrix& toUser)
{
    Emitter e{ctx, doc, resources, out, {}, {}};
    e.object(node, fz_identity, false, toUser);
}

namespace {

struct Renamer final : FilterPolicy {
    pdf_document* doc = nullptr;
    pdf_obj* from = nullptr;
    pdf_obj* to = nullptr;
    std::map<std::string, std::string> done;
    bool before(fz_context*, int) override { return true; }
    void after(fz_context*, int) override {}
    const char* rename(fz_context* ctx, pdf_obj* type, const char* name) override
    {
        const std::string n = name;
        if (type == PDF_NAME(ColorSpace) &&
            (n == "DeviceGray" || n == "DeviceRGB" || n == "DeviceCMYK" || n == "Pattern" || n == "G" || n == "RGB" ||
             n == "CMYK" || n == "I" || n == "Indexed"))
            return name;
        const std::string key = std::string(pdf_to_name(ctx, type)) + "/" + n;
        auto it = done.find(key);
        if (it != done.end())
            return it->second.c_str();
        pdf_obj* obj = pdf_dict_gets(ctx, pdf_dict_get(ctx, from, type), name);
        if (!obj)
            return name;
        const char* prefix = "SxR";
        if (type == PDF_NAME(Font))
            prefix = "SxF";
        else if (type == PDF_NAME(XObject))
            prefix = pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)) ? "SxIm" : "SxFm";
        else if (type == PDF_NAME(ExtGState))
            prefix = "SxGS";
        else if (type == PDF_NAME(ColorSpace))
            prefix = "SxCS";
        else if (type == PDF_NAME(Pattern))
            prefix = "SxP";
        else if (type == PDF_NAME(Shading))
            prefix = "SxSh";
        else if (type == PDF_NAME(Properties))
            prefix = "SxMC";
        // The same object under one of our names already: use that.
        std::string found;
        pdf_obj* dict = pdf_dict_get(ctx, to, type);
        const int len = pdf_dict_len(ctx, dict);
        for (int i = 0; i < len && found.empty(); ++i) {
            const char* k = pdf_to_name(ctx, pdf_dict_get_key(ctx, dict, i));
            pdf_obj* v = pdf_dict_get_val(ctx, dict, i);
            if (std::strncmp(k, prefix, std::strlen(prefix)) == 0 && pdf_is_indirect(ctx, v) && pdf_is_indirect(ctx, obj) &&
                pdf_to_num(ctx, v) == pdf_to_num(ctx, obj))
                found = k;
        }
        if (found.empty())
            found = addOwned(ctx, doc, to, type, prefix, pdf_is_indirect(ctx, obj) ? pdf_keep_obj(ctx, obj) : pdf_deep_copy_obj(ctx, obj));
        return done.emplace(key, found).first->second.c_str();
    }
};

} // namespace

void renameResources(fz_context* ctx, pdf_document* doc, fz_buffer* in, pdf_obj* from, pdf_obj* to, fz_buffer* out)
{
    Renamer r;
    r.doc = doc;
    r.from = from;
    r.to = to;
    runFilter(ctx, doc, from, in, &r, out, nullptr, nullptr);
}

} // namespace pdfcore
