/*
 * Puts a text editor on a free text annotation, and creates or moves such annotations with the
 * mouse. The tool hands its editor a target that reads and writes the annotation's dictionary
 * under the document lock, and textChanged then tells the program. A press goes to the caret,
 * starts a drag of the frame or creates an annotation, and a release past the drag threshold
 * writes the moved rectangle. The tool holds its reference to the annotation from edit to
 * endEditing, so endEditing has to run before the next edit. Handlers of the program may leave the
 * mode, which is why modeLeft is asked before most reports.
 */
#include "texteditor.h"
#include "toolstate.h"

#include "../annot/annots.h"
#include "../annot/appearance.h"
#include "../annot/richtext.h"
#include "../core/matrix.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace pdfcore {

namespace {

using namespace SX::Viewer;

// Size of a free text a press creates, points.
constexpr double kNewWidth = 150.0;
constexpr double kNewHeight = 24.0;

// ---- the text of a free text, as an edit target

bool sameStyle(const TextStyle& a, const TextStyle& b)
{
    // Exact comparison is enough here: followStyle compares two results of readTextStyle, so an
    // untouched style gives identical values.
    return a.family == b.family && a.size == b.size && a.weight == b.weight && a.italic == b.italic &&
           a.underline == b.underline && a.stretch == b.stretch && a.rgb[0] == b.rgb[0] && a.rgb[1] == b.rgb[1] &&
           a.rgb[2] == b.rgb[2] && a.align == b.align;
}

class FreeTextTarget final : public EditTarget {
public:
    // The target takes its own references to the page and the annotation, so the caller may
    // release its page straight after construction. The style read here is the baseline against
    // which followStyle later recognises a style written by someone else.
    FreeTextTarget(SX::PDF::IPage* page, SX::PDF::IFreeText* annot) : m_page(page), m_annot(annot)
    {
        m_page->AddRef();
        m_annot->AddRef();
        SX::PDF::IRichText* formatted = m_annot->get_FormattedDescription();
        // m_rich stays null when there is no formatted description or it is of another class; the
        // methods below then work with the stored style alone.
        m_rich = formatted ? dynamic_cast<XhtmlText*>(formatted->GetRT()) : nullptr;
        if (AnnotData* d = annotData(m_annot)) {
            DocLock lock(*d->dc);
            m_seen = readTextStyle(*d);
            m_seenValid = true;
        }
    }
    ~FreeTextTarget() override
    {
        if (m_rich)
            m_rich->Release();
        m_annot->Release();
        m_page->Release();
    }

    std::wstring text() override
    {
        SX::IString* s = m_annot->get_Description();
        std::wstring out = normaliseBreaks(std::wstring(s->get_Buffer(), s->get_Length()));
        s->Release();
        return out;
    }
    void replace(size_t pos, size_t count, const std::wstring& s) override
    {
        AnnotData* d = data();
        DocLock lock(*d->dc);
        std::wstring t = text();
        // pos is tested first so that the unsigned subtraction cannot wrap. With 5 characters, pos
        // 3 and count 3 give 3 > 2 and fail, while count 2 passes.
        if (pos > t.size() || count > t.size() - pos)
            fail(SX::SxErrorOutOfRange, "text range out of range");
        t.replace(pos, count, s);
        // This must come before storeTextStyle, because followStyle compares the style still
        // stored in the annotation with the last one seen. Without rich text the stored style is
        // simply written back.
        const TextStyle style = m_rich ? followStyle(*d) : readTextStyle(*d);
        storeTextStyle(*d, style);
        pdf_document* doc = d->dc->doc();
        const std::wstring rc = writeRC(t, style);
        const std::string now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'")).toStdString();
        fzCall([&](fz_context* c) {
            // An empty text removes Contents instead of storing an empty string, while RC and the
            // modification date are written in both cases.
            if (t.empty())
                pdf_dict_del(c, d->obj, PDF_NAME(Contents));
            else
                pdf_dict_put_drop(c, d->obj, PDF_NAME(Contents), newText(c, doc, t));
            pdf_dict_put_drop(c, d->obj, PDF_NAME(RC), newText(c, doc, rc));
            pdf_dict_put_string(c, d->obj, PDF_NAME(M), now.c_str(), now.size());
        });
        d->changed();
        // Read back instead of copied from style, so that any difference storing makes to a value
        // is part of the baseline and is not taken for an outside change by the next followStyle.
        m_seen = readTextStyle(*d);
        m_seenValid = true;
    }
    void refresh() override
    {
        AnnotData* d = data();
        DocLock lock(*d->dc);
        if (m_rich)
            followStyle(*d);
    }
    std::vector<CaretStop> stops() override
    {
        AnnotData* d = data();
        std::vector<TextCaret> carets;
        {
            // The lock covers only the layout of the text; the carets are local copies, so they
            // can be mapped after it is given up.
            DocLock lock(*d->dc);
            carets = freeTextCarets(*d, text());
        }
        SX::sx_matrix m;
        // create inverts the matrix got with these same arguments, so caret positions and the
        // rectangle of a new free text are in one space, the one the host maps to the view.
        m_page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
        std::vector<CaretStop> out;
        out.reserve(carets.size());
        for (const TextCaret& c : carets) {
            const SX::sx_point a = transform(m, c.top), b = transform(m, c.bottom);
            CaretStop stop;
            stop.top = QPointF(a.x, a.y);
            stop.bottom = QPointF(b.x, b.y);
            stop.line = c.line;
            if (c.hasEnd) {
                const SX::sx_point ea = transform(m, c.endTop), eb = transform(m, c.endBottom);
                stop.endTop = QPointF(ea.x, ea.y);
                stop.endBottom = QPointF(eb.x, eb.y);
                stop.hasEnd = true;
            }
            out.push_back(stop);
        }
        return out;
    }
    QRectF box() override { return annotBox(m_page, m_annot); }
    DocCore* core() override { return data()->dc; }
    SX::PDF::IAnnot* annot() override
    {
        // The caller gets a reference of its own and has to release it; the same holds for
        // richText, which may also return null.
        m_annot->AddRef();
        return m_annot;
    }
    SX::XHTML::IRichText* richText() override
    {
        if (m_rich)
            m_rich->AddRef();
        return m_rich;
    }

private:
    // A style the program wrote meanwhile (an undo through the annotation) is kept: the editor's
    // rich text takes it instead of writing its own older one over it. Under the lock.
    TextStyle followStyle(AnnotData& d)
    {
        // m_rich must not be null here, and both callers test it. If size 10 was last seen and 12
        // is stored now, 12 is adopted; if 10 is still stored, the editor's own style is returned,
        // even when it is newer than the stored one.
        const TextStyle stored = readTextStyle(d);
        if (m_seenValid && !sameStyle(stored, m_seen)) {
            m_rich->styleObject()->adopt(stored);
            m_seen = stored;
        }
        return m_rich->style();
    }
    AnnotData* data()
    {
        // Fails instead of returning null, so the callers can use the result without a test.
        AnnotData* d = annotData(m_annot);
        if (!d)
            fail(SX::SxErrorInvalidParam, "not an annotation of this engine");
        return d;
    }

    SX::PDF::IPage* m_page;
    SX::PDF::IFreeText* m_annot;
    XhtmlText* m_rich = nullptr;
    TextStyle m_seen;   // as stored after the editor's last write
    bool m_seenValid = false;
};

// ---- free text: the annotation being edited

class FreeTextTool final : public ToolState<StubIToolStateFreeText<>>, public EditorOwner {
public:
    FreeTextTool(ToolHost* h, int m) : ToolState(h, m), m_editor(h, this) {}
    ~FreeTextTool() override
    {
        if (m_annot)
            m_annot->Release();
    }

    SX::PDF::IFreeText* get_FreeText() override
    {
        return op("IToolStateFreeText::get_FreeText", [&]() -> SX::PDF::IFreeText* {
            if (m_annot)
                m_annot->AddRef();
            return m_annot;
        });
    }
    void set_FreeText(SX::PDF::IFreeText* annot) override
    {
        op("IToolStateFreeText::set_FreeText", [&] {
            if (!annot) {
                endEditing();
                return;
            }
            if (annot == m_annot && m_editor.active())
                return;
            // The type is checked before endEditing, so a wrong annotation leaves the running edit
            // untouched.
            if (annot->get_Type() != SX::PDF::annot_type_freetext)
                fail(SX::SxErrorInvalidParam, "not a free text");
            const int p = pageOfAnnot(host, annot);
            endEditing();
            if (p != page)
                movePage(p);
            edit(annot);
        });
    }
    IRichTextEditor* get_TextEditor() override
    {
        return op("IToolStateFreeText::get_TextEditor",
                  [&]() -> IRichTextEditor* { return m_editor.active() ? &m_editor : nullptr; });
    }
    bool get_CreateOnClick() override { return op("IToolStateFreeText::get_CreateOnClick", [&] { return m_create; }); }
    void set_CreateOnClick(bool on) override { op("IToolStateFreeText::set_CreateOnClick", [&] { m_create = on; }); }

    void textChanged() override
    {
        // The activity is raised first, and a handler of it may leave the mode; the tool then
        // reports nothing more.
        host->raiseDocActivity();
        if (!modeLeft())
            report(SX::sx_tool_free_text_change_text);
    }
    TextEditor* activeEditor() override { return m_editor.active() ? &m_editor : nullptr; }

    // Returns true only when the press should be handed on, because the mode was left or the tool
    // ended up on another page; a press that was used or dropped returns false.
    bool press(const MouseInput& in) override
    {
        const int p = host->pageAtView(in.view);
        if (m_editor.active() && p == page) {
            // Inside the text the press places the caret; the frame and its handles move it.
            const int zone = zoneAt(in.view);
            if (zone == SX::tracker_zone_body || (zone == SX::tracker_zone_none && m_editor.hit(in.view))) {
                m_editor.press(in.view, in.shift(), in.clicks);
                host->captureMouse(true);
                return false;
            }
            if (zone != SX::tracker_zone_none) {
                m_start = m_now = in.view;
                beginGesture(drag);
                return false;
            }
        }
        if (!m_create) {
            bool handOver;
            startOnPage(in, &handOver);
            return handOver;
        }
        if (p < 0)
            return false;
        if (p != page)
            movePage(p);
        // Moving the page may leave the mode or end on a different page. Without this test the
        // free text would be created at a position meant for page p but on the tool's current
        // page.
        if (modeLeft() || page != p)
            return true;
        SX::PDF::IFreeText* created = create(host->viewToPage(p, in.view));
        if (!created)
            return false;
        // The running edit ends only after the creation succeeded, so a failed one leaves it as it
        // was. edit takes its own reference, and the one from create is released after it.
        endEditing();
        edit(created);
        created->Release();
        if (!modeLeft())
            report(SX::sx_tool_free_text_create);
        return false;
    }
    void move(const MouseInput& in) override
    {
        if (drag) {
            m_now = in.view;
            host->repaint();
        } else if (m_editor.selecting()) {
            m_editor.drag(in.view);
        }
    }
    void release(const MouseInput& in) override
    {
        if (m_editor.selecting()) {
            m_editor.release();
            host->captureMouse(false);
            return;
        }
        if (!drag)
            return;
        m_now = in.view;
        finishGesture(drag);
        const QPointF d = m_now - m_start;
        // A press and release within the threshold is a click and writes no rectangle.
        if (!beyondDragThreshold(d) || !m_annot)
            return;
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
        if (!pg)
            return;
        try {
            // Pixels to points: at 2 pixels per point a drag of 30 pixels moves the annotation by
            // 15 points. toAnnotSpace then turns this movement into one of the space the rectangle
            // is stored in.
            const double k = 1.0 / host->pixelsPerPoint();
            const SX::sx_matrix t = toAnnotSpace(pg, SX::sx_matrix{1, 0, 0, 1, d.x() * k, d.y() * k});
            SX::sx_rect r;
            m_annot->get_Rect(&r);
            m_annot->set_Rect(transform(t, r));
        } catch (...) {
            pg->Release();
            throw;
        }
        pg->Release();
        host->raiseDocActivity();
        if (!modeLeft())
            report(SX::sx_tool_free_text_change_shape);
    }
    bool dragging() const override { return drag || m_editor.selecting(); }
    void cancelGesture() override
    {
        // The editor's selection drag captured the mouse without setting drag, so it is ended here
        // by itself.
        if (m_editor.selecting()) {
            m_editor.release();
            host->captureMouse(false);
        }
        Tool::cancelGesture();
    }
    void left() override { endEditing(); }
    void resetTool() override
    {
        cancelGesture();
        endEditing();
    }
    void dropPageMarks() override { endEditing(); }
    int zoneAt(QPointF p) override
    {
        QRectF frame;
        if (!frameRect(&frame))
            return SX::tracker_zone_none;
        return trackerZoneAt(look, frame, p, host->dipScale());
    }
    void paint(QPainter& painter) override
    {
        QRectF frame;
        if (!frameRect(&frame))
            return;
        m_editor.paint(painter);
        if (drag)
            frame.translate(m_now - m_start);
        paintTracker(painter, look, frame, host->dipScale());
    }

private:
    // m_annot is overwritten without a release, so callers run endEditing first.
    void edit(SX::PDF::IFreeText* annot)
    {
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
        if (!pg)
            fail(SX::SxErrorInvalidUse, "the page cannot be read");
        std::unique_ptr<EditTarget> target;
        try {
            target.reset(new FreeTextTarget(pg, annot));
        } catch (...) {
            pg->Release();
            throw;
        }
        pg->Release();
        annot->AddRef();
        m_annot = annot;
        host->repaint();
        m_editor.begin(std::move(target), page);
    }
    void endEditing()
    {
        SX::PDF::IFreeText* old = m_annot;
        // m_annot is cleared before the editor ends, so anything that asks the tool meanwhile
        // finds no annotation. The reference itself is kept in old until the editor has finished.
        m_annot = nullptr;
        m_editor.end();
        if (old)
            old->Release();
        host->repaint();
    }
    // A new free text with its top-left corner at the page point.
    SX::PDF::IFreeText* create(QPointF at)
    {
        SX::PDF::IPage* pg = host->pageObject(static_cast<unsigned>(page));
        if (!pg)
            return nullptr;
        SX::PDF::IFreeText* made = nullptr;
        try {
            SX::sx_matrix m, inv;
            pg->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, 72, &m);
            if (invert(m, &inv)) {
                // The press is the top-left corner in page points: at (100, 50) the rectangle
                // spans x 100 to 250 and y 50 to 74 before the inverse matrix takes it to the
                // annotation's space. Without an inverse nothing is inserted and null is returned.
                const SX::sx_rect r = transform(inv, SX::sx_rect{at.x(), at.y(), kNewWidth, kNewHeight});
                SX::PDF::IAnnot* a = pg->get_Annots()->Insert(SX::PDF::annot_type_freetext, 0);
                made = static_cast<SX::PDF::IFreeText*>(a);
                made->set_Rect(r);
                made->set_BorderWidth(0.0);
            }
        } catch (...) {
            pg->Release();
            if (made)
                made->Release();
            throw;
        }
        pg->Release();
        host->raiseDocActivity();
        return made;
    }
    bool frameRect(QRectF* out)
    {
        if (!m_annot || page < 0 || !m_editor.active())
            return false;
        QRectF box;
        try {
            // The box may fail, for example when the target no longer finds its annotation data.
            // Painting and hit testing then go on without a frame instead of passing the exception
            // up.
            box = m_editor.target()->box();
        } catch (...) {
            return false;
        }
        const double pad = look.padding * host->dipScale();
        *out = QRectF(host->pageToView(page, box.topLeft()), host->pageToView(page, box.bottomRight()))
                   .normalized()
                   .adjusted(-pad, -pad, pad, pad);
        return true;
    }

    TextEditor m_editor;
    SX::PDF::IFreeText* m_annot = nullptr;
    bool m_create = true;
    QPointF m_start, m_now;
};

} // namespace

Tool* createFreeTextTool(ToolHost* host, int mode)
{
    return new FreeTextTool(host, mode);
}

} // namespace pdfcore
