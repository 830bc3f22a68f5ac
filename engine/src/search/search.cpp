#include "search.h"

#include "../annot/region.h"
#include "../core/log.h"
#include "../core/matrix.h"
#include "../doc/document.h"
#include "../render/contentrun.h"
#include "../render/pagerender.h"

#include <QChar>
#include <QString>

#include <algorithm>

#ifdef PDFCORE_TEST_HOOKS
#include <chrono>
#include <cstdlib>
#include <thread>
#endif

namespace pdfcore {

namespace {

bool isSpace(wchar_t c)
{
    return c == L' ' || QChar::isSpace(static_cast<uint>(c));
}

bool isWordChar(wchar_t c)
{
    const uint u = static_cast<uint>(c);
    return QChar::isLetterOrNumber(u) || QChar::category(u) == QChar::Punctuation_Connector;
}

wchar_t fold(wchar_t c)
{
    return static_cast<wchar_t>(QChar::toCaseFolded(static_cast<uint>(c)));
}

// One text block flattened for matching: lines joined by one space, runs of white space as one.
struct FlatBlock {
    std::wstring text;
    std::wstring folded;                    // compared text: case folded unless matching case
    std::vector<const fz_stext_char*> chars; // null for the space that joins two lines
    std::vector<int> lines;

    void clear()
    {
        text.clear();
        folded.clear();
        chars.clear();
        lines.clear();
    }
    void push(wchar_t c, const fz_stext_char* ch, int line, bool foldCase)
    {
        text.push_back(c);
        folded.push_back(foldCase ? fold(c) : c);
        chars.push_back(ch);
        lines.push_back(line);
    }
};

void flatten(const fz_stext_block* block, bool foldCase, FlatBlock& out)
{
    out.clear();
    int lineNo = 0;
    for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next, ++lineNo) {
        if (!out.text.empty() && out.text.back() != L' ')
            out.push(L' ', nullptr, lineNo, foldCase);
        for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
            wchar_t c = ch->c < 0 || ch->c > 0x10FFFF ? wchar_t(0xFFFD) : static_cast<wchar_t>(ch->c);
            if (isSpace(c)) {
                if (!out.text.empty() && out.text.back() == L' ')
                    continue;
                c = L' ';
            }
            out.push(c, ch, lineNo, foldCase);
        }
    }
}

// The characters' quads merged per line, mapped into annotation space.
std::vector<SX::sx_quad> matchQuads(const FlatBlock& b, size_t start, size_t length, const fz_matrix& toAnnot)
{
    std::vector<SX::sx_quad> quads;
    const fz_stext_char* first = nullptr;
    const fz_stext_char* last = nullptr;
    int line = -1;
    auto flush = [&] {
        if (!first)
            return;
        fz_quad q;
        q.ul = first->quad.ul;
        q.ll = first->quad.ll;
        q.ur = last->quad.ur;
        q.lr = last->quad.lr;
        q = fz_transform_quad(q, toAnnot);
        quads.push_back({{q.ul.x, q.ul.y}, {q.ur.x, q.ur.y}, {q.ll.x, q.ll.y}, {q.lr.x, q.lr.y}});
        first = last = nullptr;
    };
    for (size_t i = start; i < start + length; ++i) {
        const fz_stext_char* ch = b.chars[i];
        if (!ch)
            continue;
        if (b.lines[i] != line) {
            flush();
            line = b.lines[i];
            first = ch;
        }
        last = ch;
    }
    flush();
    return quads;
}

// Test-only: "PDFCORE_TEST_SEARCH_FAIL=<page>" makes the search fail as it reaches that page (0-based)
// and "PDFCORE_TEST_SEARCH_PAGE_MS=<ms>" makes each page take that long first.
void searchTestHook(unsigned page)
{
#ifdef PDFCORE_TEST_HOOKS
    if (const char* pageMs = getenv("PDFCORE_TEST_SEARCH_PAGE_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(atoi(pageMs)));
    if (const char* failAt = getenv("PDFCORE_TEST_SEARCH_FAIL")) {
        if (*failAt && strtoul(failAt, nullptr, 10) == page)
            fail(SX::SxErrorInvalidUse, "test: search fails at this page");
    }
#else
    (void)page;
#endif
}

// Errors that belong to the page alone: the search goes on with the next page.
bool pageFault(int code)
{
    return code != SX::SxErrorOutOfMemory && code != SX::SxErrorInvalidUse && code != SX::SxErrorPermDenied;
}

} // namespace

// ---- matches

SearchMatchImpl::SearchMatchImpl(unsigned page, std::vector<SX::sx_quad> quads,
                                 std::shared_ptr<const std::wstring> context, size_t start, size_t length)
    : m_page(page), m_quads(std::move(quads)), m_context(std::move(context)), m_start(start), m_length(length)
{
}

SX::IString* SearchMatchImpl::GetContextText(unsigned maxChars)
{
    return guarded("ISearchMatch::GetContextText", [&]() -> SX::IString* {
        const std::wstring& t = *m_context;
        const size_t n = t.size();
        const size_t end = m_start + m_length;
        if (m_length >= maxChars)
            return newString(t.substr(m_start, maxChars));
        // The room left is shared between both sides; a side that runs short gives the rest away.
        const size_t room = maxChars - m_length;
        size_t before = std::min<size_t>(room / 2, m_start);
        const size_t after = std::min(room - before, n - end);
        before = std::min(m_start, room - after);
        size_t from = m_start - before;
        size_t to = end + after;
        // No word cut in half at either edge, as long as a space lies between it and the match.
        if (from > 0 && !isSpace(t[from - 1])) {
            const size_t sp = t.find(L' ', from);
            if (sp != std::wstring::npos && sp < m_start)
                from = sp + 1;
        }
        if (to < n && !isSpace(t[to])) {
            const size_t sp = t.rfind(L' ', to - 1);
            if (sp != std::wstring::npos && sp >= end)
                to = sp;
        }
        while (from < m_start && t[from] == L' ')
            ++from;
        while (to > end && t[to - 1] == L' ')
            --to;
        return newString(t.substr(from, to - from));
    });
}

SX::Graphics::IRegion* SearchMatchImpl::GetRegion(const SX::sx_matrix& pageTransform)
{
    return guarded("ISearchMatch::GetRegion", [&]() -> SX::Graphics::IRegion* {
        std::vector<SX::sx_quad> quads = m_quads;
        for (SX::sx_quad& q : quads) {
            q.p1 = transform(pageTransform, q.p1);
            q.p2 = transform(pageTransform, q.p2);
            q.p3 = transform(pageTransform, q.p3);
            q.p4 = transform(pageTransform, q.p4);
        }
        return new Region(std::move(quads));
    });
}

// ---- provider

SearchProviderImpl::SearchProviderImpl(std::shared_ptr<DocCore> core) : CoreObject(std::move(core)) {}

void SearchProviderImpl::Reset(const wchar_t* text, unsigned, unsigned flags)
{
    guarded("ISearchProvider::Reset", [&] {
        const bool foldCase = !(flags & SX::search_match_case);
        std::wstring query;
        for (const wchar_t* p = text; p && *p; ++p) {
            if (isSpace(*p)) {
                if (query.empty() || query.back() != L' ')
                    query.push_back(L' ');
            } else {
                query.push_back(foldCase ? fold(*p) : *p);
            }
        }
        m_query.swap(query);
        m_flags = flags;
        m_nextPage = 0;
        m_finished = m_query.empty();
        m_pending.clear();
        m_pendingPos = 0;
        m_current.reset();
    });
}

bool SearchProviderImpl::FindNext(SX::ISearchStatus* status)
{
    return guarded("ISearchProvider::FindNext", [&]() -> bool {
        if (m_pendingPos < m_pending.size()) {
            m_current = std::move(m_pending[m_pendingPos++]);
            return true;
        }
        m_pending.clear();
        m_pendingPos = 0;
        m_current.reset();
        while (!m_finished) {
            unsigned count = 0;
            {
                DocLock lock(*m_core);
                if (m_core->pdf)
                    fzCall([&](fz_context* c) { count = static_cast<unsigned>(std::max(0, pdf_count_pages(c, m_core->pdf))); });
            }
            if (m_nextPage >= count)
                break;
            const unsigned page = m_nextPage++;
            // Called with no engine lock held: the handler may call back into the engine.
            if (status && !status->OnProgress(page, count))
                break;
            try {
                searchTestHook(page);
                m_pending = searchPage(page);
            } catch (...) {
                // The page was not searched: the next call tries it again.
                m_nextPage = page;
                throw;
            }
            if (!m_pending.empty()) {
                m_current = std::move(m_pending[0]);
                m_pendingPos = 1;
                return true;
            }
        }
        m_finished = true;
        return false;
    });
}

unsigned SearchProviderImpl::get_PageIndex()
{
    return m_current ? m_current->get_PageIndex() : 0;
}

SX::ISearchMatch* SearchProviderImpl::get_Match()
{
    if (!m_current)
        return nullptr;
    m_current->AddRef();
    return m_current.get();
}

namespace {

// A new text page of the page's shown box, filled by draw(context, device) in page space.
template <class Draw>
fz_stext_page* newTextPage(const fz_rect& box, const fz_matrix& ctm, Draw&& draw)
{
    fz_stext_page* stext = nullptr;
    fzCall([&](fz_context* c) {
        fz_device* dev = nullptr;
        fz_var(dev);
        fz_try(c)
        {
            stext = fz_new_stext_page(c, fz_transform_rect(box, ctm));
            // Flags 0: ligatures expanded, white space normalised, no dehyphenation.
            const fz_stext_options options = {};
            dev = fz_new_stext_device(c, stext, &options);
            draw(c, dev);
            fz_close_device(c, dev);
        }
        fz_always(c)
        {
            fz_drop_device(c, dev);
        }
        fz_catch(c)
        {
            fz_drop_stext_page(c, stext);
            stext = nullptr;
            fz_rethrow(c);
        }
    });
    return stext;
}

// The structured text of a page's content in page space (null when the page is gone), and the
// page's transform. A cached display list is read after the mutex is released.
fz_stext_page* pageText(DocCore& core, unsigned page, fz_matrix* ctm)
{
    struct KeptList {
        fz_display_list* list = nullptr;
        ~KeptList()
        {
            if (list)
                try {
                    fz_drop_display_list(ctx(), list);
                } catch (...) {
                }
        }
    } kept;
    fz_rect box = fz_empty_rect;
    {
        DocLock lock(core);
        // Without a password that opens it, the content cannot be decrypted.
        if (core.security.encrypted && core.security.needsPassword && !core.security.userOk)
            fail(SX::SxErrorPermDenied, "the document is locked by its password");
        pdf_document* doc = core.doc();
        pdf_obj* obj = nullptr;
        fzCall([&](fz_context* c) {
            if (static_cast<int>(page) < pdf_count_pages(c, doc))
                obj = pdf_lookup_page_obj(c, doc, static_cast<int>(page));
            if (obj)
                pageGeometry(c, obj, &box, ctm);
        });
        if (!obj)
            return nullptr;
        auto rec = core.records.find(pdf_to_num(ctx(), obj));
        if (rec == core.records.end() || !rec->second.content || rec->second.listGen != rec->second.gen) {
            // A page over the list budget is searched as far as it was read.
            InterpretBudget budget;
            fz_cookie* cookie = budget.cookie();
            // A content that fails on an object is read again, leaving out what fails.
            bool failed = false;
            auto read = [&](bool skipping) {
                return newTextPage(box, *ctm, [&](fz_context* c, fz_device* dev) {
                    pdf_page* p = pdf_load_page(c, doc, static_cast<int>(page));
                    fz_try(c)
                    {
                        fz_rect mubox;
                        fz_matrix muctm;
                        pdf_page_transform(c, p, &mubox, &muctm);
                        ContentRunReport report;
                        failed = !runPageContent(c, p, dev, fz_concat(fz_invert_matrix(muctm), *ctm), cookie,
                                                 static_cast<int>(page), skipping, &report);
                    }
                    fz_always(c)
                    {
                        fz_drop_page(c, reinterpret_cast<fz_page*>(p));
                    }
                    fz_catch(c)
                    {
                        if (!cookie->abort)
                            fz_rethrow(c);
                    }
                });
            };
            fz_stext_page* text = read(false);
            if (failed) {
                fz_drop_stext_page(ctx(), text);
                text = read(true);
            }
            return text;
        }
        kept.list = fz_keep_display_list(ctx(), rec->second.content);
        box = rec->second.box;
        *ctm = rec->second.ctm;
    }
    return newTextPage(box, *ctm, [&](fz_context* c, fz_device* dev) {
        fz_cookie cookie = {};
        fz_run_display_list(c, kept.list, dev, *ctm, fz_infinite_rect, &cookie);
    });
}

} // namespace

std::vector<SearchProviderImpl::MatchRef> SearchProviderImpl::searchPage(unsigned page)
{
    fz_stext_page* stext = nullptr;
    fz_matrix ctm = fz_identity;
    try {
        stext = pageText(*m_core, page, &ctm);
    } catch (const EngineError& e) {
        if (!pageFault(e.code()))
            throw;
        Log::write(Log::Warning, QStringLiteral("search: page %1 skipped: %2")
                                     .arg(page + 1)
                                     .arg(QString::fromStdWString(e.message())));
        return {};
    }

    // Matching needs no lock: the text page is ours.
    struct DropText {
        fz_stext_page* p;
        ~DropText()
        {
            try {
                fz_drop_stext_page(ctx(), p);
            } catch (...) {
            }
        }
    } dropText{stext};
    const fz_matrix toAnnot = fz_invert_matrix(ctm);
    const bool foldCase = !(m_flags & SX::search_match_case);
    const bool wholeWords = (m_flags & SX::search_whole_words) != 0;
    const size_t m = m_query.size();
    std::vector<MatchRef> found;
    FlatBlock flat;
    for (const fz_stext_block* block = stext ? stext->first_block : nullptr; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        flatten(block, foldCase, flat);
        std::shared_ptr<const std::wstring> context;
        for (size_t at = flat.folded.find(m_query); at != std::wstring::npos; at = flat.folded.find(m_query, at)) {
            if (wholeWords && ((at > 0 && isWordChar(flat.text[at - 1])) ||
                               (at + m < flat.text.size() && isWordChar(flat.text[at + m])))) {
                ++at;
                continue;
            }
            if (!context)
                context = std::make_shared<const std::wstring>(flat.text);
            found.emplace_back(new SearchMatchImpl(page, matchQuads(flat, at, m, toAnnot), context, at, m));
            at += m;
        }
    }
    return found;
}

// The document's factory of search providers.
SX::ISearchProvider* DocumentImpl::CreateSearchProvider()
{
    return guarded("IDocument::CreateSearchProvider", [&]() -> SX::ISearchProvider* {
        DocLock lock(*core());
        return new SearchProviderImpl(core());
    });
}

} // namespace pdfcore
