/*
 * Lists the fonts that a page or a whole document reaches, and answers questions about a single
 * font dictionary. A list fills in two steps: a walk gathers font dictionaries from resources,
 * nested forms, Type 3 glyph resources and, if asked, annotation appearances, then a filter by
 * type mask drops repeats and wraps what is left. A wrapper holds a reference to its dictionary
 * and reads it anew for each question, under the document lock and inside fzCall. Walked pointers
 * are only borrowed, so walking and wrapping must happen under one hold of that lock.
 */
#include "fontlist.h"

#include "fontembed.h"
#include "fontquery.h"

#include "../core/context.h"
#include "../core/error.h"
#include "../core/refobject.h"
#include "../doc/doccore.h"
#include "../doc/document.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace pdfcore {

namespace {

// Widens each byte to the character of the same code. The cast to unsigned char matters: where
// char is signed, byte 0xE9 would otherwise widen to a negative value. Null gives an empty string.
std::wstring latin1(const char* s)
{
    std::wstring out;
    for (; s && *s; ++s)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
    return out;
}

// Wants six capitals A to Z and then a plus sign: "ABCDEF+Arial" passes, "Abcdef+Arial" does not.
// The length test comes first so that name[6] is inside the string.
bool hasSubsetPrefix(const char* name)
{
    if (!name || strlen(name) < 7 || name[6] != '+')
        return false;
    for (int i = 0; i < 6; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    return true;
}

// Takes the first descendant. MuPDF's getters pass null through, so a font without DescendantFonts
// gives null here and in the lookups built on it.
pdf_obj* descendantOf(fz_context* c, pdf_obj* font)
{
    return pdf_array_get(c, pdf_dict_get(c, font, PDF_NAME(DescendantFonts)), 0);
}

// The descriptor that holds the font file: a Type 0 font's is in its descendant.
pdf_obj* descriptorOf(fz_context* c, pdf_obj* font)
{
    if (pdf_name_eq(c, pdf_dict_get(c, font, PDF_NAME(Subtype)), PDF_NAME(Type0)))
        return pdf_dict_get(c, descendantOf(c, font), PDF_NAME(FontDescriptor));
    return pdf_dict_get(c, font, PDF_NAME(FontDescriptor));
}

// A Type 0 font is told apart by the subtype of its descendant, and multiple master fonts count as
// Type 1. The result also serves as a mask bit in take.
int fontTypeOf(fz_context* c, pdf_obj* font)
{
    pdf_obj* subtype = pdf_dict_get(c, font, PDF_NAME(Subtype));
    if (pdf_name_eq(c, subtype, PDF_NAME(Type1)) || pdf_name_eq(c, subtype, PDF_NAME(MMType1)))
        return SX::FontType1;
    if (pdf_name_eq(c, subtype, PDF_NAME(TrueType)))
        return SX::FontTypeTrueType;
    if (pdf_name_eq(c, subtype, PDF_NAME(Type3)))
        return SX::FontType3;
    if (pdf_name_eq(c, subtype, PDF_NAME(Type0))) {
        pdf_obj* d = pdf_dict_get(c, descendantOf(c, font), PDF_NAME(Subtype));
        if (pdf_name_eq(c, d, PDF_NAME(CIDFontType0)))
            return SX::FontType0_Type1;
        if (pdf_name_eq(c, d, PDF_NAME(CIDFontType2)))
            return SX::FontType0_TrueType;
    }
    return SX::FontTypeUndefined;
}

// The three keys hold the different kinds of font program. The entry must be a stream, so a key
// whose object is missing or of another kind does not count as embedded.
bool hasFontFile(fz_context* c, pdf_obj* font)
{
    pdf_obj* fd = descriptorOf(c, font);
    return pdf_is_stream(c, pdf_dict_get(c, fd, PDF_NAME(FontFile))) ||
           pdf_is_stream(c, pdf_dict_get(c, fd, PDF_NAME(FontFile2))) ||
           pdf_is_stream(c, pdf_dict_get(c, fd, PDF_NAME(FontFile3)));
}

// Wraps one font dictionary of a document. Nothing read from it is cached, so an answer reflects
// the dictionary as it is at the time of the call.
class FontImpl final : public CoreObject<SX::PDF::StubIFont<>> {
public:
    // Takes over a reference the caller has already added with pdf_keep_obj; detach gives it back.
    // Passing a borrowed pointer would drop one reference too many.
    FontImpl(std::shared_ptr<DocCore> core, pdf_obj* font) : CoreObject(std::move(core)), m_font(font) {}

    SX::IString* get_PSName() override
    {
        return guarded("IFont::get_PSName", [&]() -> SX::IString* { return newString(decodeFontName(psName())); });
    }
    SX::IString* GetLocalName() override
    {
        // Gives the family the name resolves to among the installed fonts, even when the document
        // embeds a program of its own. An unresolved name gives an empty string, not null.
        return guarded("IFont::GetLocalName", [&]() -> SX::IString* {
            ResolvedFont r;
            return newString(resolvePdfFontName(psName(), &r) ? r.family : std::wstring());
        });
    }
    SX::IString* get_EncodingName() override
    {
        return guarded("IFont::get_EncodingName", [&]() -> SX::IString* {
            std::string name;
            read([&](fz_context* c) {
                pdf_obj* enc = pdf_dict_get(c, m_font, PDF_NAME(Encoding));
                // A name is reported as it stands, any other value as "Custom", and a missing
                // entry as "Builtin".
                if (pdf_is_name(c, enc))
                    name = pdf_to_name(c, enc);
                else if (enc)
                    name = "Custom";
                else
                    name = "Builtin";
            });
            return newString(latin1(name.c_str()));
        });
    }
    bool get_EncodingExt() override
    {
        return guarded("IFont::get_EncodingExt", [&]() -> bool {
            bool ext = false;
            read([&](fz_context* c) {
                pdf_obj* enc = pdf_dict_get(c, m_font, PDF_NAME(Encoding));
                // A predefined encoding name has no Differences, so it gives false; so does an
                // encoding dictionary that names only a base.
                ext = pdf_is_dict(c, enc) && pdf_is_array(c, pdf_dict_get(c, enc, PDF_NAME(Differences)));
            });
            return ext;
        });
    }
    bool get_Embedded() override
    {
        return guarded("IFont::get_Embedded", [&]() -> bool {
            bool embedded = false;
            read([&](fz_context* c) {
                // A font marked through Embed counts as embedded at once, though its program is
                // only written at the next save.
                embedded = hasFontFile(c, m_font) || markedForEmbedding(c, m_core->pdf, m_font);
            });
            return embedded;
        });
    }
    bool get_Subset() override
    {
        // Judged by the name alone. It has to be the raw name, since psName has already cut the
        // prefix off.
        return guarded("IFont::get_Subset", [&]() -> bool { return hasSubsetPrefix(rawName().c_str()); });
    }
    bool get_Symbolic() override
    {
        return guarded("IFont::get_Symbolic", [&]() -> bool {
            int flags = 0;
            // Without a descriptor the flags read as 0 and the font counts as not symbolic.
            read([&](fz_context* c) { flags = pdf_dict_get_int(c, descriptorOf(c, m_font), PDF_NAME(Flags)); });
            return (flags & PDF_FD_SYMBOLIC) != 0;
        });
    }
    int get_SynthStyle() override
    {
        // Reports the styles the font's name asks for that the installed face standing in for it
        // lacks. Only a program already in the document rules this out; unlike in get_Embedded, a
        // mark for embedding does not.
        return guarded("IFont::get_SynthStyle", [&]() -> int {
            bool embedded = false;
            read([&](fz_context* c) { embedded = hasFontFile(c, m_font); });
            const std::string name = psName();
            if (embedded)
                return SX::FontSynthStyleNone;
            // The words are looked for anywhere in the name, with case respected, so "Arial-Black"
            // counts as bold.
            const bool bold = name.find("Bold") != std::string::npos || name.find("Black") != std::string::npos;
            const bool italic = name.find("Italic") != std::string::npos || name.find("Oblique") != std::string::npos;
            ResolvedFont r;
            if ((!bold && !italic) || !resolvePdfFontName(name, &r))
                return SX::FontSynthStyleNone;
            int style = 0;
            // A weight of 600 or more is bold enough, and either slanted style will do for italic.
            // A "BoldItalic" name resolved to weight 400, style 0 gets both flags; resolved to
            // weight 700, style 0 it gets italic only.
            if (bold && r.weight < 600)
                style |= SX::FontSynthStyleBold;
            if (italic && r.style == 0)
                style |= SX::FontSynthStyleItalic;
            return style;
        });
    }
    int get_FontType() override
    {
        return guarded("IFont::get_FontType", [&]() -> int {
            int type = 0;
            read([&](fz_context* c) { type = fontTypeOf(c, m_font); });
            return type;
        });
    }
    int get_FontFormat() override
    {
        return guarded("IFont::get_FontFormat", [&]() -> int {
            int format = SX::FontFormatUndefined;
            read([&](fz_context* c) {
                // Type 3 is settled first because its glyphs are content streams and there is no
                // font program to look at. For the others the format is that of the embedded
                // program, so a font without one stays undefined.
                if (fontTypeOf(c, m_font) == SX::FontType3) {
                    format = SX::FontFormatType3;
                    return;
                }
                pdf_obj* fd = descriptorOf(c, m_font);
                if (pdf_is_stream(c, pdf_dict_get(c, fd, PDF_NAME(FontFile)))) {
                    format = SX::FontFormatType1;
                } else if (pdf_is_stream(c, pdf_dict_get(c, fd, PDF_NAME(FontFile2)))) {
                    format = SX::FontFormatTrueType;
                } else if (pdf_obj* ff3 = pdf_dict_get(c, fd, PDF_NAME(FontFile3))) {
                    // FontFile3 holds several formats, told apart by the stream's own Subtype. An
                    // unknown Subtype leaves the format undefined.
                    pdf_obj* sub = pdf_dict_get(c, ff3, PDF_NAME(Subtype));
                    if (pdf_name_eq(c, sub, PDF_NAME(OpenType)))
                        format = SX::FontFormatOpenType;
                    else if (pdf_name_eq(c, sub, PDF_NAME(Type1C)) || pdf_name_eq(c, sub, PDF_NAME(CIDFontType0C)))
                        format = SX::FontFormatType1Compact;
                }
            });
            return format;
        });
    }
    int get_CjkCollection() override
    {
        return guarded("IFont::get_CjkCollection", [&]() -> int {
            std::string ordering;
            read([&](fz_context* c) {
                // A Type 0 font has its character collection in the descendant; the font's own
                // dictionary is the fallback, which serves when the wrapped dictionary is itself a
                // CID font.
                pdf_obj* info = pdf_dict_get(c, descendantOf(c, m_font), PDF_NAME(CIDSystemInfo));
                if (!info)
                    info = pdf_dict_get(c, m_font, PDF_NAME(CIDSystemInfo));
                const char* o = pdf_to_text_string(c, pdf_dict_get(c, info, PDF_NAME(Ordering)));
                ordering = o ? o : "";
            });
            // The answer is the position in this table plus one, so the order must not change:
            // "Korea1" is third and gives 3. Other orderings, "Identity" among them, give 0.
            static const char* const names[] = {"Japan1", "Japan2", "Korea1", "GB1", "CNS1"};
            for (int i = 0; i < 5; ++i)
                if (ordering == names[i])
                    return i + 1;
            return 0;
        });
    }
    void Embed(int, int) override
    {
        // Only sets the mark; prepareFontsForWrite does the embedding at save. Both arguments are
        // ignored.
        guarded("IFont::Embed", [&] { read([&](fz_context* c) { markForEmbedding(c, m_core->pdf, m_font); }); });
    }
    SX::IString* GetNameEntry(const char* key) override
    {
        return guarded("IFont::GetNameEntry", [&]() -> SX::IString* {
            if (!key)
                fail(SX::SxErrorInvalidParam, "null key");
            // Keeps a missing entry, or one that is not a name, apart from a name: the first two
            // give a null result.
            bool found = false;
            std::string value;
            read([&](fz_context* c) {
                pdf_obj* v = pdf_dict_gets(c, m_font, key);
                if (pdf_is_name(c, v)) {
                    found = true;
                    value = pdf_to_name(c, v);
                }
            });
            return found ? newString(latin1(value.c_str())) : nullptr;
        });
    }

private:
    ~FontImpl() override = default;
    // Under the document mutex.
    void detach() override
    {
        // Gives back the reference taken by the constructor. Errors are swallowed so that none
        // leaves detach.
        try {
            pdf_drop_obj(ctx(), m_font);
        } catch (...) {
        }
        m_font = nullptr;
    }
    template <class F>
    void read(F&& body)
    {
        // The lock is taken before fzCall and held for the whole body. Strings MuPDF returns
        // belong to its objects, so bodies copy them out before the lock goes.
        DocLock lock(*m_core);
        fzCall(body);
    }
    std::string rawName()
    {
        std::string name;
        read([&](fz_context* c) {
            // Type 3 fonts usually have no BaseFont, so Name is the fallback. pdf_to_name gives an
            // empty string for a missing entry, hence the test for emptiness as well as null.
            const char* n = pdf_to_name(c, pdf_dict_get(c, m_font, PDF_NAME(BaseFont)));
            if (!n || !*n)
                n = pdf_to_name(c, pdf_dict_get(c, m_font, PDF_NAME(Name)));
            name = n ? n : "";
        });
        return name;
    }
    std::string psName() { return withoutSubsetPrefix(rawName()); }

    pdf_obj* m_font;
};

// Holds one reference to each wrapper. It can be filled repeatedly, from pages and from documents,
// and the keys it remembers stop a font from being added twice.
class FontListImpl final : public RefObject<SX::PDF::StubIFontList<>> {
public:
    unsigned get_Count() override { return static_cast<unsigned>(m_fonts.size()); }
    SX::PDF::IFont* Item(unsigned index) override
    {
        return guarded("IFontList::Item", [&]() -> SX::PDF::IFont* {
            if (index >= m_fonts.size())
                fail(SX::SxErrorOutOfRange, "font index out of range");
            // The caller gets a reference of its own and must release it; the wrapper can then
            // outlive the list.
            m_fonts[index]->AddRef();
            return m_fonts[index];
        });
    }
    void AddPageFonts(SX::PDF::IPage* page, unsigned mask, bool withAnnots) override;
    void AddDocumentFonts(SX::PDF::IDocument* document, unsigned mask, bool withAnnots) override;

    // Under the document lock.
    void addPage(const std::shared_ptr<DocCore>& core, pdf_obj* pageObj, unsigned mask, bool withAnnots);
    void addDocument(const std::shared_ptr<DocCore>& core, unsigned mask, bool withAnnots);

private:
    ~FontListImpl() override
    {
        for (FontImpl* f : m_fonts)
            f->Release();
    }
    // The state of one walk. Its font pointers are borrowed from the document and may repeat; take
    // keeps and sorts them out while the lock is still held.
    struct Walk {
        std::vector<pdf_obj*> fonts;
        std::set<pdf_obj*> seen; // resources, forms and appearance streams walked (cycle guard)
    };
    static void walkResources(fz_context* c, pdf_obj* res, Walk* w, int depth);
    static void walkForm(fz_context* c, pdf_obj* form, Walk* w, int depth);
    static void walkPage(fz_context* c, pdf_obj* page, bool withAnnots, Walk* w);
    void take(const std::shared_ptr<DocCore>& core, const Walk& w, unsigned mask);

    std::vector<FontImpl*> m_fonts;
    // Document and resolved font object. The document is part of the key because one list may
    // gather fonts from several.
    std::set<std::pair<const DocCore*, const void*>> m_keys;
};

void FontListImpl::walkForm(fz_context* c, pdf_obj* form, Walk* w, int depth)
{
    // The seen set stops cycles, while the depth limit bounds recursion through long chains of
    // different forms. A nested form uses two levels, one here and one for its resources, so about
    // 32 forms deep are followed.
    if (!pdf_is_stream(c, form) || depth > 64)
        return;
    // Resolving first makes different references to the same object compare equal.
    if (!w->seen.insert(pdf_resolve_indirect(c, form)).second)
        return;
    walkResources(c, pdf_dict_get(c, form, PDF_NAME(Resources)), w, depth + 1);
}

void FontListImpl::walkResources(fz_context* c, pdf_obj* res, Walk* w, int depth)
{
    if (!pdf_is_dict(c, res) || depth > 64)
        return;
    // Resources shared by several pages are walked once per Walk; their fonts were collected the
    // first time.
    if (!w->seen.insert(pdf_resolve_indirect(c, res)).second)
        return;
    pdf_obj* fonts = pdf_dict_get(c, res, PDF_NAME(Font));
    const int n = pdf_dict_len(c, fonts);
    for (int i = 0; i < n; ++i) {
        pdf_obj* font = pdf_dict_get_val(c, fonts, i);
        if (!pdf_is_dict(c, font))
            continue;
        w->fonts.push_back(font);
        // Glyph procedures of Type 3 fonts draw with resources of their own.
        if (pdf_name_eq(c, pdf_dict_get(c, font, PDF_NAME(Subtype)), PDF_NAME(Type3)))
            walkResources(c, pdf_dict_get(c, font, PDF_NAME(Resources)), w, depth + 1);
    }
    pdf_obj* xobjects = pdf_dict_get(c, res, PDF_NAME(XObject));
    const int m = pdf_dict_len(c, xobjects);
    for (int i = 0; i < m; ++i) {
        // Images are passed over, as only forms bring resources of their own.
        pdf_obj* x = pdf_dict_get_val(c, xobjects, i);
        if (pdf_name_eq(c, pdf_dict_get(c, x, PDF_NAME(Subtype)), PDF_NAME(Form)))
            walkForm(c, x, w, depth + 1);
    }
}

void FontListImpl::walkPage(fz_context* c, pdf_obj* page, bool withAnnots, Walk* w)
{
    // A page without Resources takes them from its parents in the page tree.
    walkResources(c, pdf_dict_get_inheritable(c, page, PDF_NAME(Resources)), w, 0);
    if (!withAnnots)
        return;
    pdf_obj* annots = pdf_dict_get(c, page, PDF_NAME(Annots));
    const int n = pdf_array_len(c, annots);
    for (int i = 0; i < n; ++i) {
        pdf_obj* normal = pdf_dict_get(c, pdf_dict_get(c, pdf_array_get(c, annots, i), PDF_NAME(AP)), PDF_NAME(N));
        // The stream test must come first, because MuPDF also reports a stream as a dictionary. A
        // plain dictionary holds one appearance per state, such as the on and off looks of a check
        // box, and each is walked whichever is current.
        if (pdf_is_stream(c, normal)) {
            walkForm(c, normal, w, 0);
        } else if (pdf_is_dict(c, normal)) {
            const int states = pdf_dict_len(c, normal);
            for (int s = 0; s < states; ++s)
                walkForm(c, pdf_dict_get_val(c, normal, s), w, 0);
        }
    }
}

// Turns a finished walk into wrappers. It needs the same hold of the lock as the walk, since the
// fonts are not kept until here.
void FontListImpl::take(const std::shared_ptr<DocCore>& core, const Walk& w, unsigned mask)
{
    for (pdf_obj* font : w.fonts) {
        int type = 0;
        const void* id = nullptr;
        fzCall([&](fz_context* c) {
            type = fontTypeOf(c, font);
            id = pdf_resolve_indirect(c, font);
        });
        // Font types are mask bits themselves; fonts of undefined type answer to bit 0x20 instead.
        const unsigned bit = type == SX::FontTypeUndefined ? 0x20u : static_cast<unsigned>(type);
        if (!(mask & bit))
            continue;
        // The key is stored only after the mask test, so a font left out now can still be added by
        // a later call with a wider mask.
        if (!m_keys.insert({core.get(), id}).second)
            continue;
        pdf_obj* kept = nullptr;
        fzCall([&](fz_context* c) { kept = pdf_keep_obj(c, font); });
        m_fonts.push_back(new FontImpl(core, kept));
    }
}

void FontListImpl::addPage(const std::shared_ptr<DocCore>& core, pdf_obj* pageObj, unsigned mask, bool withAnnots)
{
    Walk w;
    // Wrapping starts only after the walk has succeeded, so an error during the walk leaves the
    // list as it was.
    fzCall([&](fz_context* c) { walkPage(c, pageObj, withAnnots, &w); });
    take(core, w, mask);
}

void FontListImpl::addDocument(const std::shared_ptr<DocCore>& core, unsigned mask, bool withAnnots)
{
    // One Walk serves all pages, so resources, forms and appearances they share are visited once.
    Walk w;
    pdf_document* doc = core->doc();
    fzCall([&](fz_context* c) {
        const int n = pdf_count_pages(c, doc);
        for (int i = 0; i < n; ++i)
            walkPage(c, pdf_lookup_page_obj(c, doc, i), withAnnots, &w);
    });
    take(core, w, mask);
}

void FontListImpl::AddPageFonts(SX::PDF::IPage* page, unsigned mask, bool withAnnots)
{
    guarded("IFontList::AddPageFonts", [&] {
        // A null page or one of another implementation adds nothing and raises no error.
        auto* impl = dynamic_cast<PageImpl*>(page);
        if (!impl)
            return;
#ifdef PDFCORE_TEST_HOOKS
        // Set: listing the fonts of any page fails as if memory ran out.
        if (getenv("PDFCORE_TEST_FONT_LIST_FAIL"))
            fail(SX::SxErrorOutOfMemory, "test: font listing fails");
#endif
        // The shared pointer keeps the document's core alive while it is locked, and each new
        // wrapper gets a copy.
        std::shared_ptr<DocCore> core = impl->owner()->shared_from_this();
        DocLock lock(*core);
        addPage(core, impl->obj(), mask, withAnnots);
    });
}

void FontListImpl::AddDocumentFonts(SX::PDF::IDocument* document, unsigned mask, bool withAnnots)
{
    guarded("IFontList::AddDocumentFonts", [&] {
        auto* impl = dynamic_cast<DocumentImpl*>(document);
        if (!impl)
            return;
        std::shared_ptr<DocCore> core = impl->core();
        DocLock lock(*core);
        addDocument(core, mask, withAnnots);
    });
}

} // namespace

SX::PDF::IFontList* newFontList()
{
    return new FontListImpl;
}

SX::PDF::IFont* newFont(const std::shared_ptr<DocCore>& core, pdf_obj* font)
{
    pdf_obj* kept = nullptr;
    // Kept here because the wrapper's constructor adds no reference of its own.
    fzCall([&](fz_context* c) { kept = pdf_keep_obj(c, font); });
    return new FontImpl(core, kept);
}

SX::PDF::IFontList* pageFontList(const std::shared_ptr<DocCore>& core, pdf_obj* pageObj, unsigned mask, bool withAnnots)
{
    auto* list = new FontListImpl;
    // On failure the half-filled list is released, which also releases the wrappers it holds, and
    // the error goes on to the caller.
    try {
        list->addPage(core, pageObj, mask, withAnnots);
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

SX::PDF::IFontList* documentFontList(const std::shared_ptr<DocCore>& core, unsigned mask, bool withAnnots)
{
    auto* list = new FontListImpl;
    try {
        list->addDocument(core, mask, withAnnots);
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

} // namespace pdfcore
