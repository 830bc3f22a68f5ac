/*
 * Reads and writes one text style as a default-appearance string, as CSS and as XHTML, picks the
 * faces that draw it, and breaks text into measured lines. The readers overlay what they find on
 * the TextStyle passed in, so the caller supplies the defaults and a source read later wins. "\r"
 * is the one line break used inside: parseRC, writeRC and XhtmlText normalise to it, and
 * layoutText splits at nothing else. For layout, charAdvances measures the characters, paragraphs
 * that need shaping get shaped advances instead, lineCut picks each break, and shapeLaidLine
 * shapes the finished line. RichTextStyle guards a TextStyle with a mutex and reports changes
 * through a callback, and XhtmlText pairs a text with one such object.
 */
#include "textstyle.h"

#include "../core/context.h"
#include "../core/pds.h"
#include "../fonts/textfonts.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace pdfcore {

namespace {

// Four significant digits keep the operands short: 12 gives "12" and 0.501961 gives "0.502".
std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

QString hexColor(const float rgb[3])
{
    // Rounds to the nearest byte and clamps, so components outside 0..1 still give two hex digits:
    // 1, 0.5, 0 becomes "#ff8000".
    auto byte = [](float f) { return qBound(0, static_cast<int>(std::lround(f * 255)), 255); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(rgb[0]), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb[1]), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb[2]), 2, 16, QLatin1Char('0'));
}

// Applies one declaration. The key must already be lower case, as parseCss passes it; an unknown
// key changes nothing, and most values that cannot be read leave the field as it was.
void cssProperty(const QString& key, const QString& value, TextStyle* s)
{
    const QString v = value.trimmed();
    if (key == QLatin1String("font-family")) {
        QString f = v;
        f.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        if (!f.isEmpty())
            s->family = f.toStdWString();
    } else if (key == QLatin1String("font-size")) {
        QString n = v;
        // Only "pt" is stripped, so a size in another unit such as "12px" fails the number
        // conversion and the old size stays.
        n.remove(QLatin1String("pt"));
        bool ok = false;
        const double d = n.toDouble(&ok);
        if (ok && d > 0)
            s->size = d;
    } else if (key == QLatin1String("font-weight")) {
        if (v == QLatin1String("bold"))
            s->weight = 700;
        else if (v == QLatin1String("normal"))
            s->weight = 400;
        else if (v.toInt() > 0)
            s->weight = v.toInt();
    } else if (key == QLatin1String("font-style")) {
        // Anything but these two words switches italic off, so an explicit "normal" can undo an
        // earlier "italic".
        s->italic = v == QLatin1String("italic") || v == QLatin1String("oblique");
    } else if (key == QLatin1String("font-stretch")) {
        static const struct { const char* name; int pct; } names[] = {
            {"ultra-condensed", 50}, {"extra-condensed", 62}, {"condensed", 75}, {"semi-condensed", 87},
            {"normal", 100}, {"semi-expanded", 112}, {"expanded", 125}, {"extra-expanded", 150},
            {"ultra-expanded", 200}};
        for (const auto& n : names)
            if (v == QLatin1String(n.name))
                s->stretch = n.pct;
        // The percentage form is what writeCss and writeRC produce for a stretch other than 100;
        // the names above serve text from elsewhere.
        if (v.endsWith(QLatin1Char('%')))
            s->stretch = v.chopped(1).toInt();
    } else if (key == QLatin1String("text-decoration")) {
        s->underline = v.contains(QLatin1String("underline"));
    } else if (key == QLatin1String("text-align")) {
        s->align = v == QLatin1String("center") ? 1 : v == QLatin1String("right") ? 2 : 0;
    } else if (key == QLatin1String("color")) {
        // Takes the six-digit form only; "#ff8000" gives 1, 128/255 and 0. Short forms and colour
        // names leave the colour alone.
        if (v.startsWith(QLatin1Char('#')) && v.size() == 7) {
            for (int i = 0; i < 3; ++i)
                s->rgb[i] = static_cast<float>(v.mid(1 + 2 * i, 2).toInt(nullptr, 16)) / 255.f;
        }
    } else if (key == QLatin1String("font")) {
        // "font: [italic] [bold] Family Name 12.0pt"
        QStringList parts = v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Words that are neither a size nor a keyword belong to the family, so "bold Times New
        // Roman 12.0pt" yields weight 700, size 12 and "Times New Roman". Italic and weight are
        // only ever set here, not reset, when their words are absent.
        QStringList family;
        for (const QString& p : parts) {
            if (p.endsWith(QLatin1String("pt")))
                cssProperty(QStringLiteral("font-size"), p, s);
            else if (p == QLatin1String("italic"))
                s->italic = true;
            else if (p == QLatin1String("bold"))
                s->weight = 700;
            else
                family << p;
        }
        if (!family.isEmpty())
            s->family = family.join(QLatin1Char(' ')).remove(QLatin1Char('\'')).toStdWString();
    }
}

} // namespace

// Walks the string as postfix operators. Tokens are pushed and never popped, operators included,
// so each operator finds its operands by counting back from the end: in "/Helv 12 Tf 0 0 1 rg", Tf
// reads "12" and rg reads the last three tokens. An operator with too few tokens before it is
// ignored, and of several colour operators the last one wins.
void parseDA(const std::string& da, TextStyle* style)
{
    std::istringstream in(da);
    std::vector<std::string> stack;
    std::string tok;
    while (in >> tok) {
        if (tok == "Tf" && !stack.empty()) {
            // A size of 0 or less is not taken over; the style keeps the size it came with.
            const double size = atof(stack.back().c_str());
            if (size > 0)
                style->size = size;
        } else if (tok == "rg" && stack.size() >= 3) {
            for (int i = 0; i < 3; ++i)
                style->rgb[i] = static_cast<float>(atof(stack[stack.size() - 3 + i].c_str()));
        } else if (tok == "g" && !stack.empty()) {
            style->rgb[0] = style->rgb[1] = style->rgb[2] = static_cast<float>(atof(stack.back().c_str()));
        } else if (tok == "k" && stack.size() >= 4) {
            // CMYK is folded into RGB as (1 - c) * (1 - k), and likewise for the other two: "0 1 1
            // 0.5 k" gives 0.5, 0, 0.
            const float k = static_cast<float>(atof(stack.back().c_str()));
            for (int i = 0; i < 3; ++i)
                style->rgb[i] = (1 - static_cast<float>(atof(stack[stack.size() - 4 + i].c_str()))) * (1 - k);
        }
        stack.push_back(tok);
    }
}

// The name goes in without its slash, and the colour is written as rg whatever operator it was
// read from, so parseDA gets size and colour back to four digits.
std::string writeDA(const TextStyle& s, const char* fontName)
{
    return std::string("/") + fontName + " " + num(s.size) + " Tf " + num(s.rgb[0]) + " " + num(s.rgb[1]) + " " +
           num(s.rgb[2]) + " rg";
}

// Declarations apply from left to right, so a longhand after "font" overrides what the shorthand
// set. Pieces without a colon, or with nothing before it, are skipped.
void parseCss(const std::wstring& css, TextStyle* style)
{
    for (const QString& decl : QString::fromStdWString(css).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = decl.indexOf(QLatin1Char(':'));
        if (colon > 0)
            cssProperty(decl.left(colon).trimmed().toLower(), decl.mid(colon + 1), style);
    }
}

std::wstring writeCss(const TextStyle& s)
{
    // All six values go into one arg() call, which fills the places in a single pass; with chained
    // calls a family name containing "%4" would be taken for a place.
    QString out = QStringLiteral("font: %1%2%3 %4pt; text-align:%5; color:%6")
                      .arg(s.italic ? QStringLiteral("italic ") : QString(),
                           s.weight >= 600 ? QStringLiteral("bold ") : QString(), QString::fromStdWString(s.family),
                           QString::number(s.size, 'f', 1),
                           s.align == 1 ? QStringLiteral("center") : s.align == 2 ? QStringLiteral("right")
                                                                                 : QStringLiteral("left"),
                           hexColor(s.rgb));
    // The shorthand knows just "bold" and no weight, which parseCss reads back as 700 and as
    // unchanged. Other weights follow as a longhand and must come after "font" to win: 600 is
    // written as "bold" and then "font-weight:600".
    if (s.weight != 400 && s.weight != 700)
        out += QStringLiteral("; font-weight:%1").arg(s.weight);
    if (s.stretch != 100)
        out += QStringLiteral("; font-stretch:%1%").arg(s.stretch);
    if (s.underline)
        out += QStringLiteral("; text-decoration:underline");
    return out.toStdWString();
}

// Drops the "\r" of a pair and turns the "\n" after it into "\r", so "a\r\nb\nc" becomes
// "a\rb\rc". A lone "\r" is kept, and two "\n" in a row still give two breaks.
std::wstring normaliseBreaks(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        out.push_back(text[i] == L'\n' ? L'\r' : text[i]);
    }
    return out;
}

bool parseRC(const std::wstring& xhtml, std::wstring* text, TextStyle* style)
{
    QXmlStreamReader xml(QString::fromStdWString(xhtml));
    QString out;
    int paragraphs = 0;
    bool styled = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const QString css = xml.attributes().value(QLatin1String("style")).toString();
            // The style of body always applies; other elements apply until a span with a style has
            // been read, and that span is the last of them. Later spans cannot change the result,
            // since one style stands for the whole text.
            if (!css.isEmpty() && (name == QLatin1String("body") || !styled)) {
                parseCss(css.toStdWString(), style);
                styled = styled || name == QLatin1String("span");
            }
            // The break goes before the second and later paragraphs, so two paragraphs "a" and "b"
            // give "a\rb" with no break at either end.
            if (name == QLatin1String("p") && paragraphs++ > 0)
                out += QLatin1Char('\r');
            if (name == QLatin1String("br"))
                out += QLatin1Char('\r');
        } else if (xml.isCharacters()) {
            out += xml.text();
        }
    }
    // On malformed XML text is left untouched, but style may already hold declarations read before
    // the error; a caller that needs the old style must keep a copy.
    if (xml.hasError())
        return false;
    *text = normaliseBreaks(out.toStdWString());
    return true;
}

std::wstring writeRC(const std::wstring& text, const TextStyle& s)
{
    // The same declarations go on body and on each span, all longhand and all explicit, so reading
    // them back with parseRC resets every field and does not depend on the defaults in the style
    // passed in.
    QString css = QStringLiteral("font-size:%1pt;text-align:%2;color:%3;font-weight:%4;font-style:%5;font-family:%6;"
                                 "font-stretch:%7;text-decoration:%8")
                      .arg(QString::number(s.size, 'f', 1),
                           s.align == 1 ? QStringLiteral("center") : s.align == 2 ? QStringLiteral("right")
                                                                                 : QStringLiteral("left"),
                           hexColor(s.rgb), QString::number(s.weight),
                           s.italic ? QStringLiteral("italic") : QStringLiteral("normal"),
                           QString::fromStdWString(s.family),
                           s.stretch == 100 ? QStringLiteral("normal") : QStringLiteral("%1%").arg(s.stretch),
                           s.underline ? QStringLiteral("underline") : QStringLiteral("none"));
    QString body;
    QXmlStreamWriter w(&body);
    w.writeStartElement(QStringLiteral("body"));
    w.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/1999/xhtml"));
    w.writeAttribute(QStringLiteral("xmlns:xfa"), QStringLiteral("http://www.xfa.org/schema/xfa-data/1.0/"));
    w.writeAttribute(QStringLiteral("xfa:APIVersion"), QStringLiteral("pdfcore:1.0"));
    w.writeAttribute(QStringLiteral("xfa:spec"), QStringLiteral("2.0.2"));
    w.writeAttribute(QStringLiteral("style"), css);
    // Splitting keeps empty parts: "a\r\rb" gives three paragraphs, the middle one empty, and an
    // empty text still gives one. The writer escapes the special XML characters in the text and
    // the attributes.
    for (const QString& para : QString::fromStdWString(normaliseBreaks(text)).split(QLatin1Char('\r'))) {
        w.writeStartElement(QStringLiteral("p"));
        w.writeAttribute(QStringLiteral("dir"), QStringLiteral("ltr"));
        w.writeStartElement(QStringLiteral("span"));
        w.writeAttribute(QStringLiteral("style"), css);
        w.writeCharacters(para);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    return (QStringLiteral("<?xml version=\"1.0\"?>") + body).toStdWString();
}

// Family matching is by substring on the lower-cased name, and the order of tests matters: "DejaVu
// Sans Mono" is caught by "mono", while "sans-serif" is kept out of Times by its "sans" and falls
// to Helvetica. In each table bold adds 1 and italic adds 2, so bold italic is entry 3. The
// strings are static and need no freeing.
const char* base14For(const TextStyle& s)
{
    const QString f = QString::fromStdWString(s.family).toLower();
    const bool bold = s.weight >= 600;
    if (f.contains(QLatin1String("courier")) || f.contains(QLatin1String("mono"))) {
        static const char* n[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
        return n[(bold ? 1 : 0) + (s.italic ? 2 : 0)];
    }
    if (f.contains(QLatin1String("times")) || (f.contains(QLatin1String("serif")) && !f.contains(QLatin1String("sans")))) {
        static const char* n[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
        return n[(bold ? 1 : 0) + (s.italic ? 2 : 0)];
    }
    static const char* n[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"};
    return n[(bold ? 1 : 0) + (s.italic ? 2 : 0)];
}

bool installedFaceFor(const TextStyle& s, FaceInfo* face)
{
    const QString family = QString::fromStdWString(s.family);
    if (family.isEmpty() || base14Names().contains(family) || family == QLatin1String("Times"))
        return false;
    // Stored weights may lie outside this range, as set_FontWeight accepts 1 to 1000; layoutText
    // clamps the same way, so the face search and the shaping work with the same weight.
    const int weight = std::max(100, std::min(900, s.weight));
    const int stretch = stretchClass(s.stretch);
    if (findFamilyFace(s.family, weight, s.italic, stretch, face))
        return true;
    // A PostScript or alias name ("DejaVuSerif-Bold", "Arial,Bold") names its family.
    ResolvedFont r;
    return resolveFontName(narrow(s.family), &r) && findFamilyFace(r.family, weight, s.italic, stretch, face);
}

// "\r" counts as drawable because charAdvances measures it as a space; it must not send a text to
// the CJK face.
bool standardFaceHas(wchar_t ch)
{
    return ch == L'\r' || fz_windows_1252_from_unicode(static_cast<int>(ch)) > 0;
}

// Kana settles the matter at once, while Hangul is only noted and the scan goes on, so a text with
// both is Japanese wherever the kana stands. Han characters alone do not tell the languages apart
// and keep the GB default.
int cjkOrdering(const std::wstring& text)
{
    int ordering = FZ_ADOBE_GB;
    for (wchar_t ch : text) {
        if ((ch >= 0x3040 && ch <= 0x30FF) || (ch >= 0x31F0 && ch <= 0x31FF))
            return FZ_ADOBE_JAPAN;
        if ((ch >= 0xAC00 && ch <= 0xD7AF) || (ch >= 0x1100 && ch <= 0x11FF) || (ch >= 0x3130 && ch <= 0x318F))
            ordering = FZ_ADOBE_KOREA;
    }
    return ordering;
}

namespace {

// Each character's advance per unit of font size: in the face given, else the standard face of
// the style, else the face the appearance draws CJK text with; 0.5 each when MuPDF fails.
std::vector<float> charAdvances(fz_context* c, const std::wstring& text, const TextStyle& style, fz_font* face)
{
    std::vector<float> adv(text.size(), 0.f);
    fz_font* font = nullptr;
    fz_font* cjk = nullptr;
    // MuPDF's fz_try is built on setjmp, so locals assigned inside the block must be marked with
    // fz_var or their values are undefined when fz_always drops them after an error.
    fz_var(font);
    fz_var(cjk);
    int failed = 0;
    fz_try(c)
    {
        font = fz_new_base14_font(c, base14For(style));
        for (size_t i = 0; i < text.size(); ++i) {
            const int ch = text[i] == L'\r' ? ' ' : static_cast<int>(text[i]);
            const int own = face ? fz_encode_character(c, face, ch) : 0;
            // A space or break stays with the given face even when that face has no glyph for it;
            // glyph 0 is then measured.
            if (own > 0 || (face && ch == ' ')) {
                adv[i] = fz_advance_glyph(c, face, own, 0);
                continue;
            }
            const int glyph = fz_encode_character(c, font, ch);
            if (standardFaceHas(text[i]) || glyph > 0) {
                adv[i] = fz_advance_glyph(c, font, glyph, 0);
                continue;
            }
            // The CJK program is loaded at the first character that needs it and reused for the
            // rest, so other texts do not pay for it.
            if (!cjk)
                cjk = cjkProgram(c, cjkOrdering(text), strncmp(base14For(style), "Times", 5) == 0);
            adv[i] = fz_advance_glyph(c, cjk, fz_encode_character(c, cjk, ch), 0);
        }
    }
    fz_always(c)
    {
        fz_drop_font(c, font);
        fz_drop_font(c, cjk);
    }
    fz_catch(c)
    {
        failed = 1;
    }
    // All advances are replaced, even those already measured, so that a failed run does not mix
    // real and assumed widths.
    if (failed)
        std::fill(adv.begin(), adv.end(), 0.5f);
    return adv;
}

// Where the line from lineStart on ends in a paragraph ending at end: before the first character
// beyond width, after the last space before it; at least one character.
size_t lineCut(const std::wstring& text, size_t lineStart, size_t end, const std::vector<float>& adv, double scale,
               double width)
{
    double w = 0;
    size_t i = lineStart, lastSpace = std::wstring::npos;
    // The test on lineStart lets the first character through however narrow the width is; without
    // it layoutText would get the same position back and loop forever.
    while (i < end && (w + adv[i] * scale <= width || i == lineStart)) {
        if (text[i] == L' ')
            lastSpace = i;
        w += adv[i] * scale;
        ++i;
    }
    // With 5 units per character and a width of 30, "aaa bbb" stops at index 6 and is cut after
    // the space, at 4, giving "aaa " and "bbb". A space in first place does not count, as the line
    // would then hold nothing but that space.
    if (i < end && lastSpace != std::wstring::npos && lastSpace > lineStart)
        return lastSpace + 1;
    return i;
}

// A line's glyphs shaped, and its carets from the shaped line; trailing blanks follow the line's
// end in its direction.
void shapeLaidLine(LaidLine& line, size_t visible, const std::vector<float>& adv, const std::vector<float>& own,
                   double scale, int weight, const TextStyle& style, const FaceInfo* faceInfo)
{
    // The shaper counts characters from the line's start while the advances are indexed over the
    // whole text, hence the shift by from. The offsets must already have one entry more than the
    // text, as layoutText leaves them.
    const size_t from = line.start;
    const ShapedLine shaped = shapeLine(line.text.substr(0, visible), faceInfo, weight, style.italic,
                                        [&](size_t k) { return own[from + k]; });
    line.glyphs = shaped.glyphs;
    line.faces = shaped.faces;
    line.width = shaped.width * scale;
    line.ends.resize(line.text.size());
    // Trailing blanks are not shaped. In a right-to-left line they run left from 0 into negative
    // x: two blanks of width 3 get offsets 0 and -3 and ends -3 and -6. Otherwise they run right
    // from the line's width.
    double after = shaped.rtl ? 0 : line.width;
    for (size_t k = 0; k < line.text.size(); ++k) {
        if (k < visible) {
            line.offsets[k] = shaped.lead[k] * scale;
            line.ends[k] = shaped.trail[k] * scale;
            continue;
        }
        const double w = adv[from + k] * scale;
        line.offsets[k] = after;
        after += shaped.rtl ? -w : w;
        line.ends[k] = after;
    }
    // The extra offset is the caret after the last character: beyond the blanks if there are any,
    // else at the trailing edge of the last visible character, and 0 for an empty line.
    line.offsets[line.text.size()] = line.text.size() > visible ? after : visible > 0 ? line.ends[visible - 1] : 0.0;
}

} // namespace

TextLayout layoutText(fz_context* c, const std::wstring& text, const TextStyle& style, double width, fz_font* face,
                      const FaceInfo* faceInfo)
{
    TextLayout out;
    std::vector<float> adv = charAdvances(c, text, style, face);
    // Shaped text breaks by the advances of its glyphs; each line is shaped again on its own.
    const std::vector<float> own = adv;
    const bool shaping = needsShaping(text);
    const int weight = std::max(100, std::min(900, style.weight));
    // Shaping runs per paragraph, and only where needed; the others keep their plain advances. The
    // shaper is fed from own, so the values it reads are not ones already replaced in adv.
    if (shaping)
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find(L'\r', pos);
            if (end == std::wstring::npos)
                end = text.size();
            const std::wstring para = text.substr(pos, end - pos);
            if (needsShaping(para)) {
                const std::vector<double> shaped =
                    shapedAdvances(para, faceInfo, weight, style.italic, [&](size_t i) { return own[pos + i]; });
                for (size_t i = 0; i < para.size(); ++i)
                    adv[pos + i] = static_cast<float>(shaped[i]);
            }
            pos = end + 1;
        }
    // Stretch widens the advances but leaves the vertical measures alone: size 12 at 75 percent
    // gives a scale of 9, so an advance of 0.5 takes 4.5, while the line height stays 13.8 and the
    // ascent 10.8.
    const double scale = style.size * style.stretch / 100.0;
    out.lineHeight = style.size * 1.15;
    out.ascent = style.size * 0.9;
    // The bound includes text.size(), so an empty text gives one empty line and a text ending in
    // "\r" gets an empty last line where a caret can stand.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find(L'\r', pos);
        if (end == std::wstring::npos)
            end = text.size();
        // One paragraph, wrapped.
        size_t lineStart = pos;
        // The body runs before the end test, so an empty paragraph still produces its line.
        while (true) {
            const size_t cut = lineCut(text, lineStart, end, adv, scale, width);
            LaidLine line;
            line.start = lineStart;
            line.text = text.substr(lineStart, cut - lineStart);
            // The width stops at the last character that is not a space, but the text and offsets
            // keep the trailing spaces, so every character has a position.
            size_t visible = line.text.size();
            while (visible > 0 && line.text[visible - 1] == L' ')
                --visible;
            for (size_t k = 0; k < visible; ++k)
                line.width += adv[lineStart + k] * scale;
            line.offsets.resize(line.text.size() + 1, 0.0);
            for (size_t k = 0; k < line.text.size(); ++k)
                line.offsets[k + 1] = line.offsets[k] + adv[lineStart + k] * scale;
            // Tested again for the line itself: a wrapped paragraph can have lines that need no
            // shaping, and those keep the plain offsets and leave glyphs, faces and ends empty.
            if (shaping && needsShaping(line.text))
                shapeLaidLine(line, visible, adv, own, scale, weight, style, faceInfo);
            out.lines.push_back(line);
            lineStart = cut;
            if (lineStart >= end)
                break;
        }
        pos = end + 1;
    }
    return out;
}

// ---- colours

int colorComponents(const SX::sx_color* color, float out[4])
{
    // A null colour counts as none. For none, out is not written, so a caller that reads it
    // regardless must fill it first, as set_Color does with zeros.
    if (!color)
        return 0;
    float f[4] = {0, 0, 0, 0};
    auto bytes = [&](int n) {
        for (int i = 0; i < n; ++i)
            out[i] = color->data[i] / 255.f;
        return n;
    };
    switch (color->tag) {
    case SX::color_none: return 0;
    case SX::color_i_g: return bytes(1);
    case SX::color_ti_rgb: return bytes(3);
    // Alpha is dropped for both RGBA forms; the result is the three colour components.
    case SX::color_ti_rgba: bytes(3); return 3;
    case SX::color_ti_cmyk: return bytes(4);
    case SX::color_tf_g: memcpy(f, color->data, 4); out[0] = f[0]; return 1;
    case SX::color_tf_rgb:
    case SX::color_tf_rgba:
        // The data is a byte array, so floats are copied out instead of being read through a cast
        // pointer. They are passed on unclamped.
        memcpy(f, color->data, 12);
        for (int i = 0; i < 3; ++i)
            out[i] = f[i];
        return 3;
    case SX::color_f_cmyk:
        memcpy(f, color->data, 16);
        for (int i = 0; i < 4; ++i)
            out[i] = f[i];
        return 4;
    default: break;
    }
    fail(SX::SxErrorInvalidParam, "unknown colour tag");
}

SX::sx_color colorFromComponents(const float* v, int n, bool bytesForRgb)
{
    SX::sx_color c = {};
    if (n == 3 && bytesForRgb) {
        c.tag = SX::color_ti_rgb;
        for (int i = 0; i < 3; ++i)
            c.data[i] = static_cast<uint8_t>(qBound(0, static_cast<int>(std::lround(v[i] * 255)), 255));
        return c;
    }
    c.tag = n == 1 ? SX::color_tf_g : n == 3 ? SX::color_tf_rgb : SX::color_f_cmyk;
    memcpy(c.data, v, sizeof(float) * static_cast<size_t>(n));
    return c;
}

bool colorFromArray(fz_context* c, pdf_obj* array, bool bytesForRgb, SX::sx_color* out)
{
    // A null or non-array object has length 0 in MuPDF and is refused here with the other lengths,
    // before v is filled; out is written only on success.
    const int n = pdf_array_len(c, array);
    if (n != 1 && n != 3 && n != 4)
        return false;
    float v[4];
    for (int i = 0; i < n; ++i)
        v[i] = pdf_to_real(c, pdf_array_get(c, array, i));
    *out = colorFromComponents(v, n, bytesForRgb);
    return true;
}

// ---- XHTML objects

void RichTextStyle::setOnChange(std::function<void()> onChange)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onChange = std::move(onChange);
}

// The callback is copied under the lock and called after it is released, so it may use the
// getters, style() or setOnChange without deadlock on the non-recursive mutex. A callback replaced
// in the meantime can still run once more from the copy.
void RichTextStyle::notify()
{
    std::function<void()> f;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f = m_onChange;
    }
    if (f)
        f();
}

TextStyle RichTextStyle::style()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_style;
}

// The whole style is swapped under one lock, so a reader on another thread does not see fields of
// two styles mixed.
void RichTextStyle::adopt(const TextStyle& style)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_style = style;
}

// For fields where any value is valid, so there is no range check. The inner block in the setter
// releases the lock before notify() takes it again; without the braces the setter would deadlock.
#define STYLE_PAIR(Name, type, field)                              \
    type RichTextStyle::get_##Name()                               \
    {                                                              \
        std::lock_guard<std::mutex> lock(m_mutex);                 \
        return m_style.field;                                      \
    }                                                              \
    void RichTextStyle::set_##Name(type v)                         \
    {                                                              \
        {                                                          \
            std::lock_guard<std::mutex> lock(m_mutex);             \
            m_style.field = v;                                     \
        }                                                          \
        notify();                                                  \
    }

STYLE_PAIR(Italic, bool, italic)
STYLE_PAIR(Underline, bool, underline)

SX::IString* RichTextStyle::get_FontFamily()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return newString(m_style.family);
}

void RichTextStyle::set_FontFamily(const wchar_t* family)
{
    // Null and empty names are refused before the lock is taken. The lock ends with the lambda,
    // which leaves the mutex free for notify().
    guarded("IRichTextStyle::set_FontFamily", [&] {
        if (!family || !*family)
            fail(SX::SxErrorInvalidParam, "empty font family");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_style.family = family;
    });
    notify();
}

int RichTextStyle::get_FontWeight()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_style.weight;
}

void RichTextStyle::set_FontWeight(int weight)
{
    guarded("IRichTextStyle::set_FontWeight", [&] {
        // The weight is stored as given and clamped to 100..900 only where a face is chosen or
        // text is shaped, so 950 reads back as 950.
        if (weight < 1 || weight > 1000)
            fail(SX::SxErrorInvalidParam, "font weight out of range");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_style.weight = weight;
    });
    notify();
}

int RichTextStyle::get_FontStretch()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_style.stretch;
}

void RichTextStyle::set_FontStretch(int stretch)
{
    guarded("IRichTextStyle::set_FontStretch", [&] {
        // A percentage of the normal width, which layoutText multiplies into every advance: 50
        // halves them.
        if (stretch < 10 || stretch > 1000)
            fail(SX::SxErrorInvalidParam, "font stretch out of range");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_style.stretch = stretch;
    });
    notify();
}

double RichTextStyle::get_FontSize()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_style.size;
}

void RichTextStyle::set_FontSize(double size)
{
    guarded("IRichTextStyle::set_FontSize", [&] {
        // Written as a negated comparison so that NaN is refused too; the second test refuses
        // infinity.
        if (!(size > 0) || !std::isfinite(size))
            fail(SX::SxErrorInvalidParam, "font size must be positive");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_style.size = size;
    });
    notify();
}

// Returns a pointer into this object: it is valid as long as the object lives, and the next call
// overwrites the colour behind it.
const SX::sx_color* RichTextStyle::get_Color()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out = colorFromComponents(m_style.rgb, 3, true);
    return &m_out;
}

void RichTextStyle::set_Color(const SX::sx_color* color)
{
    guarded("IRichTextStyle::set_Color", [&] {
        float v[4] = {0, 0, 0, 0};
        // Converted before the lock and before any field changes, so an unknown tag leaves the
        // stored colour as it was.
        const int n = colorComponents(color, v);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Everything is stored as RGB: gray is repeated three times, and CMYK is folded as in
        // parseDA, with v[3] still intact because the loop stops before it. A null or empty colour
        // becomes black.
        if (n == 1)
            v[1] = v[2] = v[0];
        if (n == 4)
            for (int i = 0; i < 3; ++i)
                v[i] = (1 - v[i]) * (1 - v[3]);
        for (int i = 0; i < 3; ++i)
            m_style.rgb[i] = n ? v[i] : 0.f;
    });
    notify();
}

// The interface counts alignments from 1 and the style from 0, as /Q does: centre is 2 here and 1
// in the field. The setter checks 1..3 before shifting back.
int RichTextStyle::get_Alignment()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_style.align + 1;
}

void RichTextStyle::set_Alignment(int alignment)
{
    guarded("IRichTextStyle::set_Alignment", [&] {
        if (alignment < 1 || alignment > 3)
            fail(SX::SxErrorInvalidParam, "alignment out of range");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_style.align = alignment - 1;
    });
    notify();
}

XhtmlText::XhtmlText(std::wstring text, const TextStyle& style)
    : m_text(normaliseBreaks(text)), m_style(new RichTextStyle(style))
{
}

XhtmlText::~XhtmlText()
{
    // Gives back the reference held since construction. A caller that took the style through
    // get_DefaultStyle has its own, so the style object can outlive the text.
    m_style->Release();
}

unsigned XhtmlText::get_Length()
{
    // Counts characters after normalisation, so a "\r\n" passed in counts as one.
    return static_cast<unsigned>(text().size());
}

SX::IString* XhtmlText::get_Text()
{
    return newString(text());
}

void XhtmlText::setText(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = normaliseBreaks(text);
}

std::wstring XhtmlText::text()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

SX::XHTML::IRichTextStyle* XhtmlText::get_DefaultStyle()
{
    // The caller gets a reference of its own and must release it; styleObject() hands out the same
    // pointer without one.
    m_style->AddRef();
    return m_style;
}

void XhtmlText::ApplyDefaultStyle(unsigned start, unsigned end)
{
    guarded("IRichText::ApplyDefaultStyle", [&] {
        if (start > end || end > m_text.size())
            fail(SX::SxErrorOutOfRange, "character range out of range");
        // One style for the whole text: every range already uses it.
    });
}

} // namespace pdfcore
