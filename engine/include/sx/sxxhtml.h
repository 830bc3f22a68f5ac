#pragma once
// Rich text in XHTML form (annotation /RC) and its style.

#include <sx/sxbase.h>
#include <sx/sxenums.h>

namespace SX {
namespace XHTML {

// Each setter follows its getter; the pairs keep this order.
struct SX_API IRichTextStyle : IRefObject {
    virtual IString* get_FontFamily() = 0;
    virtual void set_FontFamily(const wchar_t* family) = 0;
    virtual bool get_Italic() = 0;
    virtual void set_Italic(bool italic) = 0;
    virtual int get_FontWeight() = 0;
    virtual void set_FontWeight(int weight) = 0;
    // Percent: normal 100, condensed 60.
    virtual int get_FontStretch() = 0;
    virtual void set_FontStretch(int stretch) = 0;
    virtual bool get_Underline() = 0;
    virtual void set_Underline(bool underline) = 0;
    virtual double get_FontSize() = 0;
    virtual void set_FontSize(double size) = 0;
    virtual const sx_color* get_Color() = 0;
    virtual void set_Color(const sx_color* color) = 0;
    // 1 left, 2 centre, 3 right.
    virtual int get_Alignment() = 0;
    virtual void set_Alignment(int alignment) = 0;

protected:
    ~IRichTextStyle() override = default;
};

struct SX_API IRichText : IRefObject {
    virtual unsigned get_Length() = 0;
    // Plain text, "\r" between paragraphs.
    virtual IString* get_Text() = 0;
    // New.
    virtual IRichTextStyle* get_DefaultStyle() = 0;
    virtual void ApplyDefaultStyle(unsigned start, unsigned end) = 0;

protected:
    ~IRichText() override = default;
};

} // namespace XHTML
} // namespace SX
