#pragma once
// Text search over the structured text of the page content, page by page on the caller's thread.
// The document mutex is held for at most one page: a page whose content display list is cached
// is searched without it.

#include "../doc/doccore.h"

#include "../core/refobject.h"
#include "../core/stubs.h"

#include <memory>
#include <string>
#include <vector>

namespace pdfcore {

// The structured text of a page's content as the search reads it: the actual text of marked content
// stands for its glyphs. In page space; *ctm is the page's transform; null when the page is gone. A
// cached display list is read after the document mutex is released. Throws EngineError.
fz_stext_page* readPageText(DocCore& core, unsigned page, fz_matrix* ctm);

// One character of a line: its place in the line's visual order (left to right along the line),
// whether it continues the glyph of the character before it, and its place in the text page's line.
struct LineChar {
    wchar_t c;
    const fz_stext_char* ch;
    int visual;
    bool joined;
    int stream;
};

// The characters of a line in logical order. The text page keeps the order in which the content drew
// them, and right-to-left text comes either in visual order or from the right, so a line that holds
// any is laid out by position first, glyph by glyph, and then put in logical order by the bidi
// algorithm. Lines without right-to-left text keep the content's order.
std::vector<LineChar> logicalLine(const fz_stext_line* line);

// The text of the block a match lies in, in logical order, and for each character whether it
// continues the glyph of the one before it (a mark, or a letter of a ligature).
struct SearchContext {
    std::wstring text;
    std::vector<unsigned char> joined;
};

// One match: immutable once made, so the program may keep it and use it on any thread.
class SearchMatchImpl final : public RefObject<SX::StubISearchMatch<>> {
public:
    // quads in annotation space; context is the match's block text, the match at [start, start + length).
    SearchMatchImpl(unsigned page, std::vector<SX::sx_quad> quads, std::shared_ptr<const SearchContext> context,
                    size_t start, size_t length);

    SX::IString* GetContextText(unsigned maxChars) override;
    SX::Graphics::IRegion* GetRegion(const SX::sx_matrix& pageTransform) override;
    unsigned get_PageIndex() override { return m_page; }

    const std::vector<SX::sx_quad>& quads() const { return m_quads; }

private:
    ~SearchMatchImpl() override = default;
    unsigned m_page;
    std::vector<SX::sx_quad> m_quads;
    std::shared_ptr<const SearchContext> m_context;
    size_t m_start;
    size_t m_length;
};

class SearchProviderImpl final : public CoreObject<SX::StubISearchProvider<>> {
public:
    explicit SearchProviderImpl(std::shared_ptr<DocCore> core);

    void Reset(const wchar_t* text, unsigned reserved, unsigned flags) override;
    bool FindNext(SX::ISearchStatus* status) override;
    unsigned get_PageIndex() override;
    SX::ISearchMatch* get_Match() override;

private:
    struct Release {
        void operator()(SearchMatchImpl* m) const { m->Release(); }
    };
    using MatchRef = std::unique_ptr<SearchMatchImpl, Release>;

    ~SearchProviderImpl() override = default;
    // The matches of one page, in reading order.
    std::vector<MatchRef> searchPage(unsigned page);

    std::wstring m_query;     // white space collapsed, case folded unless matching case
    unsigned m_flags = 0;
    unsigned m_nextPage = 0;
    bool m_finished = true;
    std::vector<MatchRef> m_pending;  // the rest of the current page's matches
    size_t m_pendingPos = 0;
    MatchRef m_current;
};

} // namespace pdfcore
