// The content probe: the content stream read as the model's parser reads it, without making the
// model, so that a page whose content cannot be parsed for editing is found when it is checked.

#include "richcontent.h"

#include "contentwriter.h"
#include "graphics.h"

#include "../render/contentrun.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pdfcore {

namespace {

// The probe: the interpreter runs with the same callbacks as the model's parser, so it loads the
// same resources, but the callbacks make no objects. Only what the parser itself reads beyond the
// interpreter is read again: the forms' streams and contents, shading bounds, the optional-content
// state and the text of marked-content properties. Colours, paths, text and images make the model
// read nothing more that can fail.
struct Probe {
    pdf_processor super; // must be first
    pdf_document* doc;
    pdf_obj* resources;
    int depth;
    std::vector<int>* openForms;
};

void probeAt(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources, int depth,
             std::vector<int>& openForms);

template <class F>
struct Quiet;
template <class... A>
struct Quiet<void (*)(fz_context*, pdf_processor*, A...)> {
    static void call(fz_context*, pdf_processor*, A...) {}
};

// A form drawn at depth (0: by the page), as the parser reads it: its stream and what it draws.
void probeForm(fz_context* ctx, pdf_document* doc, pdf_obj* form, pdf_obj* outerResources, int depth,
               std::vector<int>& open)
{
    (void)pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix));
    (void)pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
    pdf_obj* res = formResources(ctx, form, outerResources);
    const int id = pdf_is_indirect(ctx, form) ? pdf_to_num(ctx, form) : pdf_obj_parent_num(ctx, form);
    if (depth >= 12 || (id != 0 && std::find(open.begin(), open.end(), id) != open.end()))
        return;
    fz_buffer* inner = pdf_load_stream(ctx, form);
    open.push_back(id);
    fz_try(ctx)
        probeAt(ctx, doc, inner, res, depth + 1, open);
    fz_always(ctx)
    {
        open.pop_back();
        fz_drop_buffer(ctx, inner);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void probe_Do_form(fz_context* ctx, pdf_processor* proc, const char*, pdf_obj* form, pdf_obj*)
{
    Probe* p = reinterpret_cast<Probe*>(proc);
    probeForm(ctx, p->doc, form, p->resources, p->depth, *p->openForms);
}

void probeSection(fz_context* ctx, pdf_document* doc, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    if (!raw && tag && std::strcmp(tag, removedMark) == 0)
        return;
    pdf_obj* props = cooked ? cooked : raw;
    if (raw) {
        size_t len = 0;
        fz_free(ctx, pdf_sprint_obj(ctx, nullptr, 0, &len, raw, 1, 0));
    }
    if (pdf_is_dict(ctx, props)) {
        pdf_obj* type = pdf_dict_get(ctx, props, PDF_NAME(Type));
        if (pdf_name_eq(ctx, type, PDF_NAME(OCG)) || pdf_name_eq(ctx, type, PDF_NAME(OCMD)))
            (void)pdf_is_ocg_hidden(ctx, doc, nullptr, "View", props);
    }
}

void probe_BMC(fz_context* ctx, pdf_processor* proc, const char* tag)
{
    probeSection(ctx, reinterpret_cast<Probe*>(proc)->doc, tag, nullptr, nullptr);
}

void probe_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    probeSection(ctx, reinterpret_cast<Probe*>(proc)->doc, tag, raw, cooked);
}

void probe_sh(fz_context* ctx, pdf_processor*, const char*, fz_shade* shade)
{
    (void)fz_bound_shade(ctx, shade, fz_identity);
}

#define PROBE_QUIET(op) s->op = Quiet<decltype(s->op)>::call

void probeAt(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources, int depth,
             std::vector<int>& openForms)
{
    Probe* p = static_cast<Probe*>(pdf_new_processor(ctx, sizeof(Probe)));
    p->doc = doc;
    p->resources = resources;
    p->depth = depth;
    p->openForms = &openForms;
    pdf_processor* s = &p->super;
    // Every callback the parser sets (parseContentAt), none more: the interpreter loads a
    // resource only for an operator that has one.
    PROBE_QUIET(op_q); PROBE_QUIET(op_Q); PROBE_QUIET(op_cm);
    PROBE_QUIET(op_w); PROBE_QUIET(op_j); PROBE_QUIET(op_J); PROBE_QUIET(op_M); PROBE_QUIET(op_d);
    PROBE_QUIET(op_gs_begin); PROBE_QUIET(op_gs_BM); PROBE_QUIET(op_gs_SMask);
    PROBE_QUIET(op_gs_ca); PROBE_QUIET(op_gs_CA); PROBE_QUIET(op_gs_end);
    PROBE_QUIET(op_CS); PROBE_QUIET(op_cs);
    PROBE_QUIET(op_SC_color); PROBE_QUIET(op_sc_color);
    PROBE_QUIET(op_SC_pattern); PROBE_QUIET(op_sc_pattern);
    PROBE_QUIET(op_SC_shade); PROBE_QUIET(op_sc_shade);
    PROBE_QUIET(op_G); PROBE_QUIET(op_g); PROBE_QUIET(op_RG); PROBE_QUIET(op_rg);
    PROBE_QUIET(op_K); PROBE_QUIET(op_k);
    PROBE_QUIET(op_m); PROBE_QUIET(op_l); PROBE_QUIET(op_c); PROBE_QUIET(op_v); PROBE_QUIET(op_y);
    PROBE_QUIET(op_h); PROBE_QUIET(op_re);
    PROBE_QUIET(op_S); PROBE_QUIET(op_s); PROBE_QUIET(op_F); PROBE_QUIET(op_f); PROBE_QUIET(op_fstar);
    PROBE_QUIET(op_B); PROBE_QUIET(op_Bstar); PROBE_QUIET(op_b); PROBE_QUIET(op_bstar); PROBE_QUIET(op_n);
    PROBE_QUIET(op_W); PROBE_QUIET(op_Wstar);
    s->op_sh = probe_sh;
    PROBE_QUIET(op_Do_image); PROBE_QUIET(op_BI);
    s->op_Do_form = probe_Do_form;
    s->op_BMC = probe_BMC;
    s->op_BDC = probe_BDC;
    PROBE_QUIET(op_EMC);
    PROBE_QUIET(op_BT); PROBE_QUIET(op_ET);
    PROBE_QUIET(op_Tf); PROBE_QUIET(op_Tc); PROBE_QUIET(op_Tw); PROBE_QUIET(op_Tz); PROBE_QUIET(op_TL);
    PROBE_QUIET(op_Ts); PROBE_QUIET(op_Tr); PROBE_QUIET(op_Td); PROBE_QUIET(op_TD); PROBE_QUIET(op_Tm);
    PROBE_QUIET(op_Tstar);
    PROBE_QUIET(op_Tj); PROBE_QUIET(op_TJ); PROBE_QUIET(op_squote); PROBE_QUIET(op_dquote);
    PROBE_QUIET(op_ri); PROBE_QUIET(op_i); PROBE_QUIET(op_d0); PROBE_QUIET(op_d1);
    PROBE_QUIET(op_MP); PROBE_QUIET(op_DP); PROBE_QUIET(op_BX); PROBE_QUIET(op_EX);
    fz_try(ctx)
    {
        pdf_process_glyph(ctx, s, doc, resources, stream);
        pdf_close_processor(ctx, s);
    }
    fz_always(ctx)
        pdf_drop_processor(ctx, s);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

#undef PROBE_QUIET

} // namespace

void probeContent(fz_context* ctx, pdf_document* doc, fz_buffer* stream, pdf_obj* resources)
{
    std::vector<int> openForms;
    probeAt(ctx, doc, stream, resources, 0, openForms);
}

namespace {

// The probe beside another interpretation of the page's content, told of its operators.
class ContentProbe final : public OperatorWatch {
public:
    ContentProbe(pdf_document* doc, pdf_obj* resources) : m_doc(doc), m_resources(resources) {}
    void form(fz_context* ctx, pdf_obj* form, pdf_obj*) override
    {
        m_open.clear();
        probeForm(ctx, m_doc, form, m_resources, 0, m_open);
    }
    void section(fz_context* ctx, const char* tag, pdf_obj* raw, pdf_obj* cooked) override
    {
        probeSection(ctx, m_doc, tag, raw, cooked);
    }
    void shade(fz_context* ctx, fz_shade* shade) override { (void)fz_bound_shade(ctx, shade, fz_identity); }

private:
    pdf_document* m_doc;
    pdf_obj* m_resources;
    std::vector<int> m_open;
};

} // namespace

std::unique_ptr<OperatorWatch> newContentProbe(pdf_document* doc, pdf_obj* resources)
{
    return std::make_unique<ContentProbe>(doc, resources);
}

} // namespace pdfcore
