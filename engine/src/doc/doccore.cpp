/*
 * Keeps the state of one document consistent while it is used: locking, change counters, queued
 * events, the page map and the closing. An operation holds a DocLock; changed() and pageChanged()
 * bump the counters that make cached data stale, and events gather in pending until the outermost
 * DocLock has released the mutex and hands them to the sink. PageMap follows inserts, removals and
 * moves of pages without a new walk of the tree, setting shifted indexes right only when asked.
 * The helpers at the end convert text and matrices and work out a page's box and transform.
 */
#include "doccore.h"

#include "../annot/annots.h"
#include "../annot/factory.h"
#include "../annot/form.h"

#include "document.h"
#include "filereader.h"
#include "properties.h"

#include "../content/richcontent.h"
#include "../fonts/textfonts.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pdfcore {

namespace {

// Built on the sender's stack for one OnEvent call, so a sink must not keep the pointer
// afterwards.
class DocEventImpl final : public SX::IDocEvent {
public:
    DocEventImpl(int type, int page) : m_type(type), m_page(page) {}
    int get_Type() override { return m_type; }
    int get_PageIndex() override { return m_page; }

private:
    int m_type;
    int m_page;
};

} // namespace

DocCore::DocCore() = default;

DocCore::~DocCore()
{
    close();
}

// Must run under the document's lock, as the first call for a new document creates it and resets
// the security state to its defaults.
pdf_document* DocCore::doc()
{
    checkOpen();
    if (!pdf) {
        fzCall([&](fz_context* c) { pdf = pdf_create_document(c); });
        security = SecurityState();
    }
    return pdf;
}

void DocCore::checkOpen()
{
    if (closed)
        fail(SX::SxErrorInvalidUse, "the document is closed");
}

void (*DocCore::changeHook)(DocCore*) = nullptr;

// The specific event goes before the modified event. Both are only queued here, so the sink sees
// them after the whole operation is done.
void DocCore::changed(int type, int page)
{
    modified = true;
    ++editGen;
    ++viewGen;
    if (changeHook)
        changeHook(this);
    if (type)
        raise(type, page);
    raise(SX::doc_event_mod_doc, -1);
}

void DocCore::raise(int type, int page)
{
    pending.push_back({type, page});
}

void DocCore::deliverNow(int type)
{
    SX::IDocEvents* target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The mutex is held here, so a depth above 0 can only come from this same thread being
        // inside an operation; the event is then skipped rather than sent in the middle of it.
        if (closed || depth > 0)
            return;
        target = sink;
    }
    if (!target)
        return;
    DocEventImpl event(type, -1);
    try {
        // Called with the mutex released, so a sink that waits for another thread using the
        // document does not deadlock on it. Its exceptions do not reach the operation.
        target->OnEvent(&event);
    } catch (...) {
    }
}

void DocCore::pageChanged(int objNum)
{
    // The content or the boxes of a page leave the page tree as it was.
    const bool mapCurrent = pageMap.gen == structGen;
    // A current page map moves along with the counter, say both from 7 to 8, which saves a new
    // walk of the tree. A map left at 5 stays at 5 and is still read again.
    ++structGen;
    if (mapCurrent)
        pageMap.gen = structGen;
    ++viewGen;
    auto it = records.find(objNum);
    if (it != records.end()) {
        ++it->second.gen;
        dropLists(it->second);
    }
}

void DocCore::followPageSpace(int objNum, pdf_obj* page)
{
    auto it = contents.find(objNum);
    if (it == contents.end())
        return;
    fz_rect box;
    fz_matrix ctm;
    fzCall([&](fz_context* c) { pageGeometry(c, page, &box, &ctm); });
    SX::sx_matrix pageToPdf;
    // The transform goes from PDF space to page space and the model needs the opposite. If it
    // cannot be inverted, the model keeps its former page space.
    if (invert(fromFz(ctm), &pageToPdf))
        it->second->setPageSpace(pageToPdf);
}

void DocCore::dropLists(PageRecord& record)
{
    fz_context* c = ctx();
    fz_drop_display_list(c, record.content);
    fz_drop_display_list(c, record.annots);
    fz_drop_display_list(c, record.widgets);
    record.content = record.annots = record.widgets = nullptr;
    // A page's gen starts at 1, so 0 marks the record as having no current lists. The pointers are
    // cleared above, which makes a second drop harmless.
    record.listGen = 0;
}

void DocCore::contentSaved()
{
    for (auto& entry : contents)
        entry.second->saved();
}

void DocCore::dropAllLists()
{
    for (auto& entry : records)
        dropLists(entry.second);
    listOrder.clear();
}

bool DocCore::markupFreePage(int objNum) const
{
    // The list holds only for the very document and counters it was read at; any change makes
    // every answer false. The test of pdf keeps two null pointers from counting as a match.
    return markupFree.doc == pdf && pdf && markupFree.editGen == editGen && markupFree.structGen == structGen &&
           std::binary_search(markupFree.pages.begin(), markupFree.pages.end(), objNum);
}

void DocCore::dropPageMap()
{
    fz_context* c = ctx();
    for (pdf_obj* page : pageMap.pages)
        pdf_drop_obj(c, page);
    // The fresh map has gen 0, which structGen, starting at 1, does not equal, so the next use
    // reads the tree again.
    pageMap = PageMap();
}

// Trusts an entry only if nums confirms it, and otherwise refreshes from stale on. With pages 5,
// 8, 9, inserting 12 at 1 gives 5, 12, 8, 9 and stale 2; the entry of 8 still says 1, where 12 now
// is, so 8 becomes 2 and 9 becomes 3. Though const, it writes index and stale, so it needs the
// document's mutex.
int PageMap::indexOf(int num) const
{
    if (num <= 0 || static_cast<size_t>(num) >= index.size())
        return -1;
    const size_t n = static_cast<size_t>(num);
    // An entry is right when the page it names is this one: each page is listed once.
    const auto right = [&] {
        const int i = index[n];
        return i >= 0 && static_cast<size_t>(i) < nums.size() && nums[static_cast<size_t>(i)] == num;
    };
    if (right())
        return index[n];
    // Every entry is current, so a mismatch means that the page is not in the tree.
    if (stale >= nums.size())
        return -1;
    for (size_t i = stale; i < nums.size(); ++i)
        index[static_cast<size_t>(nums[i])] = static_cast<int>(i);
    stale = nums.size();
    return right() ? index[n] : -1;
}

void PageMap::insert(pdf_obj* page, int num, int at)
{
    const size_t i = static_cast<size_t>(at);
    // Grows before the lists are touched, so running out of memory here leaves them as they were.
    // An eighth is added to spare repeated growth: size 800 and number 800 give 901 entries.
    if (static_cast<size_t>(num) >= index.size())
        index.resize(static_cast<size_t>(num) + 1 + index.size() / 8, -1);
    nums.insert(nums.begin() + at, num);
    try {
        pages.insert(pages.begin() + at, page);
    } catch (...) {
        // pages and nums must stay the same length, so the number is taken out again when the page
        // could not be added.
        nums.erase(nums.begin() + at);
        throw;
    }
    pdf_keep_obj(ctx(), page);
    index[static_cast<size_t>(num)] = at;
    // The new page's own entry was just set; only the pages behind it have shifted.
    stale = std::min(stale, i + 1);
}

void PageMap::erase(int at)
{
    const size_t i = static_cast<size_t>(at);
    pdf_drop_obj(ctx(), pages[i]);
    index[static_cast<size_t>(nums[i])] = -1;
    pages.erase(pages.begin() + at);
    nums.erase(nums.begin() + at);
    stale = std::min(stale, i);
}

// The target is the index the page has afterwards. Moving 1 to 3 turns a, b, c, d into a, c, d, b;
// moving 3 to 1 gives a, d, b, c. Both lists are rotated alike to stay parallel.
void PageMap::move(int from, int to)
{
    const size_t f = static_cast<size_t>(from), t = static_cast<size_t>(to);
    if (f < t) {
        std::rotate(pages.begin() + from, pages.begin() + from + 1, pages.begin() + to + 1);
        std::rotate(nums.begin() + from, nums.begin() + from + 1, nums.begin() + to + 1);
    } else {
        std::rotate(pages.begin() + to, pages.begin() + from, pages.begin() + from + 1);
        std::rotate(nums.begin() + to, nums.begin() + from, nums.begin() + from + 1);
    }
    index[static_cast<size_t>(nums[t])] = to;
    // Pages between the two places shift by one, so entries are in doubt from the lower place on.
    stale = std::min(stale, std::min(f, t));
}

void DocCore::close()
{
    if (closed)
        return;
    // Set first, so that anything called during the teardown already finds the document closed and
    // a second close returns at once.
    closed = true;
    try {
        // What was made from the document, such as page references, content models and display
        // lists, goes before the document itself is dropped.
        dropFileReader(*this);
        dropPageMap();
        for (auto& entry : contents)
            entry.second->Release();
        contents.clear();
        dropAllLists();
        records.clear();
        if (pdf) {
            forgetDocumentFonts(pdf);
            pdf_drop_document(ctx(), pdf);
        }
    } catch (...) {
    }
    pdf = nullptr;
    file.reset();
    security.userPassword.clear();
    security.ownerPassword.clear();
    security.newUser.clear();
    security.newOwner.clear();
    // With no sink and an empty queue, the DocLock around a close delivers nothing when it ends.
    sink = nullptr;
    pending.clear();
}

DocLock::DocLock(DocCore& core, bool requireOpen) : m_core(core), m_uncaught(std::uncaught_exceptions())
{
    m_core.mutex.lock();
    ++m_core.depth;
    if (requireOpen && m_core.closed) {
        // The destructor does not run when a constructor throws, so the depth and the mutex are
        // put back by hand.
        --m_core.depth;
        m_core.mutex.unlock();
        fail(SX::SxErrorInvalidUse, "the document is closed");
    }
}

DocLock::~DocLock()
{
    std::vector<PendingEvent> events;
    SX::IDocEvents* sink = nullptr;
    // Inner locks leave the events queued for the outermost one, which takes them while it still
    // holds the mutex.
    if (--m_core.depth == 0) {
        events.swap(m_core.pending);
        sink = m_core.sink;
    }
    m_core.mutex.unlock();
    // More exceptions in flight than at construction mean the operation failed, and its events are
    // discarded. Comparing counts, rather than testing for any exception, still delivers for a
    // lock used inside a destructor during unwinding.
    if (!sink || events.empty() || std::uncaught_exceptions() != m_uncaught)
        return;
    for (const PendingEvent& e : events) {
        DocEventImpl event(e.type, e.page);
        try {
            sink->OnEvent(&event);
        } catch (...) {
        }
    }
}

std::wstring textOf(fz_context* c, pdf_obj* obj)
{
    return widen(textUtf8(c, obj));
}

const char* textUtf8(fz_context* c, pdf_obj* obj)
{
    if (!obj)
        return "";
    if (pdf_is_name(c, obj))
        return pdf_to_name(c, obj);
    if (!pdf_is_string(c, obj))
        return "";
    return pdf_to_text_string(c, obj);
}

pdf_obj* newText(fz_context* c, pdf_document*, const std::wstring& text)
{
    const std::string utf8 = narrow(text);
    return pdf_new_text_string(c, utf8.c_str());
}

fz_matrix toFz(const SX::sx_matrix& m)
{
    return fz_make_matrix(static_cast<float>(m.m11), static_cast<float>(m.m12), static_cast<float>(m.m21),
                          static_cast<float>(m.m22), static_cast<float>(m.dx), static_cast<float>(m.dy));
}

SX::sx_matrix fromFz(const fz_matrix& m)
{
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

namespace {

// A NaN fails the comparisons, so it counts as unusable just like an empty or infinite box.
bool usable(const fz_rect& r)
{
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) && std::isfinite(r.x0) && std::isfinite(r.y0);
}

} // namespace

void pageGeometry(fz_context* c, pdf_obj* page, fz_rect* box, fz_matrix* ctm, float* unit)
{
    fz_rect b = pdf_to_rect(c, pdf_dict_get_inheritable(c, page, PDF_NAME(MediaBox)));
    if (!usable(b))
        b = fz_make_rect(0, 0, 612, 792);
    pdf_obj* cropObj = pdf_dict_get_inheritable(c, page, PDF_NAME(CropBox));
    if (pdf_is_array(c, cropObj)) {
        const fz_rect crop = fz_intersect_rect(b, pdf_to_rect(c, cropObj));
        // A crop box that lies wholly outside the media box leaves nothing usable and is ignored.
        if (usable(crop))
            b = crop;
    }
    // Brought into 0 to 270 below: -90 becomes 270, 450 becomes 90, and 45 becomes 0.
    int rotate = pdf_to_int(c, pdf_dict_get_inheritable(c, page, PDF_NAME(Rotate)));
    // Values that are not multiples of 90 are kept as stored but shown unrotated.
    rotate = rotate % 90 != 0 ? 0 : ((rotate % 360) + 360) % 360;
    // The unit is the page's own entry, never inherited (as MuPDF reads it); zero, negative and
    // overflowing values mean the default.
    pdf_obj* unitObj = pdf_dict_get(c, page, PDF_NAME(UserUnit));
    float k = pdf_is_number(c, unitObj) ? pdf_to_real(c, unitObj) : 1.0f;
    if (!(k > 0) || !std::isfinite(k) || !usable(fz_transform_rect(b, fz_scale(k, k))))
        k = 1;
    // Rotates first, then scales and flips y, as PDF space points up and page space down. The
    // translation then puts the corner of the shown box at 0, 0. An unrotated 612 x 792 page maps
    // y to 792 - y; with /Rotate 90 the point x, y goes to y, x and the page is 792 x 612. The box
    // itself is returned unrotated and unscaled.
    fz_matrix m = fz_pre_rotate(fz_scale(k, -k), static_cast<float>(-rotate));
    const fz_rect shown = fz_transform_rect(b, m);
    m = fz_concat(m, fz_translate(-shown.x0, -shown.y0));
    *box = b;
    *ctm = m;
    if (unit)
        *unit = k;
}

} // namespace pdfcore
