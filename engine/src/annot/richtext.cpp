/*
 * Reads and writes the formatted text of an annotation through its dictionary: /Contents holds the
 * plain text, /RC the rich form and /DS the default style string. The getters derive what is
 * absent from the stored text style, and the setters keep the plain and rich forms in step before
 * reporting the change to the owner. Work on the dictionary here runs under the document lock.
 */
#include "richtext.h"

#include "appearance.h"

namespace pdfcore {

SX::IString* FormattedText::get_Content()
{
    return m_owner->getText("Contents", "IRichText::get_Content");
}

SX::IString* FormattedText::get_Style()
{
    return guarded("IRichText::get_Style", [&]() -> SX::IString* {
        DocLock lock(*m_owner->dc);
        std::wstring ds;
        fzCall([&](fz_context* c) { ds = textOf(c, pdf_dict_get(c, m_owner->obj, PDF_NAME(DS))); });
        // Without a /DS string the CSS is written from the style read off the annotation, so
        // callers still get a usable style.
        return newString(ds.empty() ? writeCss(readTextStyle(*m_owner)) : ds);
    });
}

int FormattedText::get_Alignment()
{
    return guarded("IRichText::get_Alignment", [&]() -> int {
        DocLock lock(*m_owner->dc);
        return readTextStyle(*m_owner).align;
    });
}

void FormattedText::set_Alignment(int alignment)
{
    guarded("IRichText::set_Alignment", [&] {
        DocLock lock(*m_owner->dc);
        if (alignment < 0 || alignment > 2)
            fail(SX::SxErrorInvalidParam, "alignment out of range");
        // The whole style is read, altered in one member and stored back, so font, colour and the
        // like are not reset. The rich text is then rebuilt from /Contents, since it carries
        // alignment of its own.
        TextStyle s = readTextStyle(*m_owner);
        s.align = alignment;
        storeTextStyle(*m_owner, s);
        std::wstring text;
        fzCall([&](fz_context* c) { text = textOf(c, pdf_dict_get(c, m_owner->obj, PDF_NAME(Contents))); });
        rebuildRichText(*m_owner, normaliseBreaks(text));
        m_owner->changed();
    });
}

SX::XHTML::IRichText* FormattedText::GetRT()
{
    return guarded("IRichText::GetRT", [&]() -> SX::XHTML::IRichText* {
        DocLock lock(*m_owner->dc);
        std::wstring rc, contents;
        fzCall([&](fz_context* c) {
            rc = textOf(c, pdf_dict_get(c, m_owner->obj, PDF_NAME(RC)));
            contents = normaliseBreaks(textOf(c, pdf_dict_get(c, m_owner->obj, PDF_NAME(Contents))));
        });
        TextStyle style = readTextStyle(*m_owner);
        std::wstring text;
        TextStyle rcStyle = style;
        // /RC counts only if it parses and its text equals /Contents after break normalisation.
        // With "abc" in /RC and "abd" in /Contents, the caller gets "abd" in the default style.
        // The result holds text and style but no link to the annotation, so edits to it need
        // SetRT.
        if (!rc.empty() && parseRC(rc, &text, &rcStyle) && text == contents)
            return new XhtmlText(text, rcStyle);
        // Absent or out of date: rebuilt from the contents with the default style.
        return new XhtmlText(contents, style);
    });
}

void FormattedText::SetRT(SX::XHTML::IRichText* text)
{
    guarded("IRichText::SetRT", [&] {
        DocLock lock(*m_owner->dc);
        // The cast also turns a null argument into the error below, before anything is written.
        XhtmlText* x = dynamic_cast<XhtmlText*>(text);
        if (!x)
            fail(SX::SxErrorInvalidParam, "not a rich text of this engine");
        const TextStyle s = x->style();
        storeTextStyle(*m_owner, s);
        pdf_document* doc = m_owner->dc->doc();
        const std::wstring rc = writeRC(x->text(), s);
        fzCall([&](fz_context* c) {
            pdf_dict_put_drop(c, m_owner->obj, PDF_NAME(RC), newText(c, doc, rc));
            // Empty text removes /Contents instead of storing an empty string, while /RC is still
            // written.
            if (x->text().empty())
                pdf_dict_del(c, m_owner->obj, PDF_NAME(Contents));
            else
                pdf_dict_put_drop(c, m_owner->obj, PDF_NAME(Contents), newText(c, doc, x->text()));
        });
        m_owner->changed();
    });
}

} // namespace pdfcore
