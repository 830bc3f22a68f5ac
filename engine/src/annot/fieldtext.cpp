#include "fieldtext.h"

#include "appearance.h"
#include "form.h"
#include "textstyle.h"

#include "../content/contentops.h"
#include "../core/error.h"
#include "../fonts/shaping.h"
#include "../fonts/textfonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pdfcore {

namespace {

// One character as drawn: the font that shows it (an index into the fonts used, -1 when none
// does: it is left out) and its code in that font.
struct Shown {
    wchar_t ch = 0;
    int font = -1;
    std::string code;
    double advance = 0; // per unit of font size
    double own = 0;     // the advance in its own font, for a shaped line's characters that are not shaped
};
using Line = std::vector<Shown>;

// How MuPDF lays a widget's text out; the new text keeps its places.
enum class Layout { SingleLine, MultiLine, Comb, ListRows };

// A line may break before character i: after a space, before or after a CJK character.
bool breakBefore(const Line& t, size_t i)
{
    return t[i].ch != L' ' &&
           (t[i - 1].ch == L' ' || isCjkChar(static_cast<int>(t[i - 1].ch)) || isCjkChar(static_cast<int>(t[i].ch)));
}

// A paragraph broken into lines of at most width (units of the font size): at the last break
// before the first character that does not fit, else right there. Spaces never overflow.
std::vector<Line> wrapped(const Line& para, double width)
{
    std::vector<Line> out;
    size_t start = 0;
    while (start < para.size()) {
        double x = 0;
        size_t end = start, lastBreak = 0;
        for (; end < para.size(); ++end) {
            if (end > start && breakBefore(para, end))
                lastBreak = end;
            if (end > start && para[end].ch != L' ' && x + para[end].advance > width)
                break;
            x += para[end].advance;
        }
        if (end < para.size() && lastBreak > start)
            end = lastBreak;
        out.emplace_back(para.begin() + static_cast<long>(start), para.begin() + static_cast<long>(end));
        start = end;
    }
    if (out.empty())
        out.emplace_back();
    return out;
}

double lineWidth(const Line& line)
{
    double w = 0;
    for (const Shown& s : line)
        w += s.advance;
    // Trailing spaces are not seen: they do not count for the alignment.
    for (auto it = line.rbegin(); it != line.rend() && it->ch == L' '; ++it)
        w -= it->advance;
    return w;
}

// "/F 10 Tf <...> Tj" per run of one font.
std::string runs(const Line& line, const std::vector<std::string>& names, double size)
{
    std::string out, bytes;
    int current = -1;
    auto flush = [&] {
        if (current >= 0 && !bytes.empty())
            out += "/" + names[static_cast<size_t>(current)] + " " + num(size) + " Tf " +
                   hexString(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) + " Tj\n";
        bytes.clear();
    };
    for (const Shown& s : line) {
        if (s.font < 0)
            continue;
        if (s.font != current) {
            flush();
            current = s.font;
        }
        bytes += s.code;
    }
    flush();
    return out;
}

// The size MuPDF chose, from its first "Tf"; 12 when it reads otherwise.
double mupdfSize(const std::string& block)
{
    const size_t tf = block.find(" Tf\n");
    if (tf == std::string::npos)
        return 12;
    size_t start = block.rfind(' ', tf - 1);
    start = start == std::string::npos ? 0 : start + 1;
    const double v = std::atof(block.c_str() + start);
    return v > 0 ? v : 12;
}

// The standard face MuPDF draws a /DA font name with (text faces only).
std::string standardFaceOf(const char* daName)
{
    static const char* const abbreviations[][2] = {{"Helv", "Helvetica"}, {"Cour", "Courier"}, {"TiRo", "Times-Roman"}};
    for (const auto& a : abbreviations)
        if (!std::strcmp(daName, a[0]))
            return a[1];
    static const char* const faces[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                        "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
                                        "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
    for (const char* f : faces)
        if (!std::strcmp(daName, f))
            return f;
    return "Helvetica";
}

std::string colorOp(int n, const float* color)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += num(color[i]) + " ";
    return n == 1 ? s + "g\n" : n == 3 ? s + "rg\n" : n == 4 ? s + "k\n" : std::string();
}

// MuPDF's error handling kept out of the functions that hold C++ objects (a longjmp may clobber them).
__attribute__((noinline)) void replaceStream(fz_context* c, pdf_document* doc, pdf_obj* stream, const char* data,
                                             size_t len)
{
    fz_buffer* buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(data), len);
    fz_try(c)
        pdf_update_stream(c, doc, stream, buf, 0);
    fz_always(c)
        fz_drop_buffer(c, buf);
    fz_catch(c)
        fz_rethrow(c);
}

// A shaped line's glyphs, with the font and code of each (font -1: left out).
struct ShapedRow {
    ShapedLine shaped;
    std::vector<int> font;
    std::vector<std::string> code;
};

// One widget's text drawn anew, in the fonts that show its characters; MuPDF's errors propagate.
class FieldRedraw {
public:
    FieldRedraw(fz_context* c, pdf_document* doc, pdf_annot* annot) : c(c), doc(doc), annot(annot) {}

    void run()
    {
        if (!readAppearance() || !readText() || !assignDaFont())
            return;
        assignOtherFonts();
        measure();
        if (!chooseSize())
            return;
        breakLines();
        nameFonts();
        const std::string updated = content.substr(0, bt) + textOps() + content.substr(et);
        replaceStream(c, doc, ap, updated.data(), updated.size());
        putFonts();
    }

private:
    // MuPDF's appearance, whose text object is replaced, the rest kept; false: not one to redraw.
    bool readAppearance()
    {
        const int type = pdf_widget_type(c, annot);
        if (type != PDF_WIDGET_TYPE_TEXT && type != PDF_WIDGET_TYPE_COMBOBOX && type != PDF_WIDGET_TYPE_LISTBOX)
            return false;
        w = pdf_annot_obj(c, annot);
        ap = pdf_dict_getp(c, w, "AP/N");
        res = pdf_dict_get(c, ap, PDF_NAME(Resources));
        pdf_annot_default_appearance(c, annot, &daName, &daSize, &n, color);
        if (!pdf_is_stream(c, ap) || !pdf_is_dict(c, res) || !daName)
            return false;
        fz_buffer* old = pdf_load_stream(c, ap);
        unsigned char* data = nullptr;
        const size_t len = fz_buffer_storage(c, old, &data);
        content.assign(reinterpret_cast<const char*>(data), len);
        fz_drop_buffer(c, old);
        bt = content.find("BT\n");
        et = content.rfind("ET\n");
        if (content.compare(0, 8, "/Tx BMC\n") != 0 || bt == std::string::npos || et == std::string::npos || et < bt)
            return false;
        const int ff = pdf_annot_field_flags(c, annot);
        if (type == PDF_WIDGET_TYPE_LISTBOX)
            layout = Layout::ListRows;
        else if (type == PDF_WIDGET_TYPE_TEXT && (ff & PDF_TX_FIELD_IS_MULTILINE))
            layout = Layout::MultiLine;
        else if (type == PDF_WIDGET_TYPE_TEXT && (ff & PDF_TX_FIELD_IS_COMB) && pdf_text_widget_max_len(c, annot) > 1)
            layout = Layout::Comb;
        return true;
    }

    // The text MuPDF shows: the value, or a list's option labels from its top row on; false: none.
    bool readText()
    {
        if (layout == Layout::ListRows) {
            pdf_obj* field = fieldOfWidgetObj(c, w);
            pdf_obj* opt = inheritedFieldValue(c, field, PDF_NAME(Opt));
            const int top = std::max(0, pdf_to_int(c, inheritedFieldValue(c, field, PDF_NAME(TI))));
            for (int i = top; i < pdf_array_len(c, opt); ++i) {
                pdf_obj* o = pdf_array_get(c, opt, i);
                paragraphs.push_back(widen(pdf_to_text_string(c, pdf_is_array(c, o) ? pdf_array_get(c, o, 1) : o)));
            }
        } else {
            std::wstring value = widen(pdf_field_value(c, w) ? pdf_field_value(c, w) : "");
            if (layout == Layout::SingleLine && pdf_widget_type(c, annot) == PDF_WIDGET_TYPE_COMBOBOX)
                relabelled = labelOf(&value);
            paragraphs.emplace_back();
            for (size_t i = 0; i < value.size(); ++i) {
                const wchar_t ch = value[i];
                if (ch == L'\r' || ch == L'\n') {
                    if (layout == Layout::MultiLine && !(ch == L'\n' && i > 0 && value[i - 1] == L'\r'))
                        paragraphs.emplace_back();
                    continue;
                }
                paragraphs.back().push_back(ch < 0x20 ? L' ' : ch);
            }
        }
        if (layout == Layout::Comb && paragraphs[0].size() > static_cast<size_t>(pdf_text_widget_max_len(c, annot)))
            paragraphs[0].resize(static_cast<size_t>(pdf_text_widget_max_len(c, annot)));
        for (const std::wstring& p : paragraphs)
            if (!p.empty())
                return true;
        return false;
    }

    // What the /DA font shows; false when it shows everything and nothing needs shaping. MuPDF
    // lists the font only when it drew with it; else the standard face MuPDF would have drawn
    // with stands in.
    bool assignDaFont()
    {
        pdf_obj* daDict = pdf_dict_gets(c, pdf_dict_get(c, res, PDF_NAME(Font)), daName);
        if (pdf_is_dict(c, daDict)) {
            pdf_font_desc* desc = pdf_load_font(c, doc, res, daDict);
            da = documentFont(c, daDict, desc);
            pdf_drop_font(c, desc);
        } else {
            da = standardFont(c, doc, standardFaceOf(daName));
        }
        fonts.push_back(da);
        texts.resize(paragraphs.size());
        for (size_t p = 0; p < paragraphs.size(); ++p)
            for (wchar_t ch : paragraphs[p]) {
                Shown s;
                s.ch = ch;
                if (encodeChar(c, doc, *da, static_cast<int>(ch), &s.code)) {
                    s.font = 0;
                } else if (needsShaping(ch)) {
                    // Shaped in an installed face that has it.
                } else if (isCjkChar(static_cast<int>(ch))) {
                    cjkWanted = true;
                } else if (lacking.find(ch) == std::wstring::npos) {
                    lacking += ch;
                }
                all += ch;
                texts[p].push_back(s);
            }
        // Right-to-left and complex-script text is ordered and shaped (not in comb cells: one a cell).
        shapedPara.assign(paragraphs.size(), false);
        for (size_t p = 0; p < paragraphs.size(); ++p) {
            shapedPara[p] = layout != Layout::Comb && needsShaping(paragraphs[p]);
            shaping = shaping || shapedPara[p];
        }
        return cjkWanted || !lacking.empty() || shaping || relabelled;
    }

    // A combo box shows the label of the option whose export value it holds (MuPDF writes the
    // value); true when that differs from the value.
    bool labelOf(std::wstring* value)
    {
        pdf_obj* opt = inheritedFieldValue(c, fieldOfWidgetObj(c, w), PDF_NAME(Opt));
        for (int i = 0; i < pdf_array_len(c, opt); ++i) {
            pdf_obj* o = pdf_array_get(c, opt, i);
            if (!pdf_is_array(c, o) || widen(pdf_to_text_string(c, pdf_array_get(c, o, 0))) != *value)
                continue;
            const std::wstring label = widen(pdf_to_text_string(c, pdf_array_get(c, o, 1)));
            if (label == *value)
                return false;
            *value = label;
            return true;
        }
        return false;
    }

    int indexOf(const FontHandle& f)
    {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == f)
                return static_cast<int>(i);
        fonts.push_back(f);
        return static_cast<int>(fonts.size() - 1);
    }

    // The others: CJK in the installed face of the ordering the text suits, the rest in a face of
    // the /DA font's look that has them; a character no face has is left out.
    void assignOtherFonts()
    {
        wanted = faceWantedFor(*da);
        FontHandle cjk = cjkWanted ? cjkFont(c, doc, cjkOrdering(all), wanted.kind == FaceWanted::Serif) : nullptr;
        FontHandle other = lacking.empty() ? nullptr : substituteFont(c, doc, wanted, lacking);
        for (Line& t : texts)
            for (Shown& s : t) {
                if (s.font >= 0)
                    continue;
                const int ch = static_cast<int>(s.ch);
                const FontHandle* order[2] = {isCjkChar(ch) ? &cjk : &other, isCjkChar(ch) ? &other : &cjk};
                for (const FontHandle* f : order)
                    if (*f && encodeChar(c, doc, **f, ch, &s.code)) {
                        s.font = indexOf(*f);
                        break;
                    }
                if (s.font < 0) {
                    // Beyond the face chosen for the rest: one of its own.
                    FontHandle alone = substituteFont(c, doc, wanted, std::wstring(1, s.ch));
                    if (alone && encodeChar(c, doc, *alone, ch, &s.code))
                        s.font = indexOf(alone);
                }
            }
    }

    // Each character's advance; a shaped paragraph breaks by the advances of its glyphs.
    void measure()
    {
        for (Line& t : texts)
            for (Shown& s : t)
                if (s.font >= 0)
                    s.own = s.advance = codeAdvance(c, *fonts[static_cast<size_t>(s.font)], s.code);
        for (size_t p = 0; p < texts.size(); ++p)
            if (shapedPara[p]) {
                const Line& t = texts[p];
                const std::vector<double> adv = shapedAdvances(paragraphs[p], nullptr, wanted.weight, wanted.italic,
                                                               [&t](size_t i) { return t[i].own; });
                for (size_t i = 0; i < texts[p].size(); ++i)
                    texts[p][i].advance = adv[i];
            }
    }

    static std::wstring textOf(const Line& line)
    {
        std::wstring out;
        for (const Shown& s : line)
            out += s.ch;
        return out;
    }

    ShapedRow shapeRow(const Line& line)
    {
        ShapedRow row;
        row.shaped = shapeLine(textOf(line), nullptr, wanted.weight, wanted.italic, [&line](size_t i) { return line[i].own; });
        std::vector<int> faceFont;
        for (const FaceInfo& face : row.shaped.faces) {
            FontHandle f = fontForFace(c, doc, face, false);
            faceFont.push_back(f ? indexOf(f) : -1);
        }
        for (const ShapedGlyph& g : row.shaped.glyphs) {
            int font = -1;
            std::string code;
            if (g.face >= 0) {
                const int k = faceFont[static_cast<size_t>(g.face)];
                if (k >= 0 && encodeGlyph(c, doc, *fonts[static_cast<size_t>(k)], g.gid, g.text, &code, g.clusterText))
                    font = k;
            } else if (g.first < line.size() && line[g.first].font >= 0) {
                font = line[g.first].font;
                code = line[g.first].code;
            }
            if (font >= 0) {
                fontUsed.resize(fonts.size(), false);
                fontUsed[static_cast<size_t>(font)] = true;
            }
            row.font.push_back(font);
            row.code.push_back(code);
        }
        return row;
    }

    // The box, and the size: /DA's, or for auto size one line as large as fits the box (MuPDF's
    // rule, measured in the new fonts); false when there is none.
    bool chooseSize()
    {
        const fz_rect box = pdf_dict_get_rect(c, ap, PDF_NAME(BBox));
        bw = box.x1 - box.x0;
        bh = box.y1 - box.y0;
        pad = layout == Layout::Comb ? 0 : 2 * pdf_annot_border(c, annot);
        q = pdf_annot_quadding(c, annot);
        size = daSize;
        if (size <= 0) {
            if (layout == Layout::SingleLine || layout == Layout::Comb) {
                // A single line shaped for its size is the line drawn.
                if (shapedPara[0])
                    firstRow = shapeRow(texts[0]);
                const double width = shapedPara[0] ? firstRow.shaped.width : lineWidth(texts[0]);
                size = bh - 2 * pad;
                if (width > 0)
                    size = std::min(size, (bw - 2 * pad) / width);
            } else {
                size = mupdfSize(content.substr(bt, et - bt));
            }
        }
        return size > 0;
    }

    // Lines, and the shaped ones shaped, before the fonts are named.
    void breakLines()
    {
        if (layout == Layout::SingleLine || layout == Layout::Comb) {
            lines.push_back(texts[0]);
            lineShaped.push_back(shapedPara[0]);
        } else {
            for (size_t p = 0; p < texts.size(); ++p)
                for (Line& l : layout == Layout::ListRows ? std::vector<Line>{texts[p]} : wrapped(texts[p], (bw - 2 * pad) / size)) {
                    lines.push_back(std::move(l));
                    lineShaped.push_back(shapedPara[p]);
                }
        }
        rows.resize(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            if (lineShaped[i])
                rows[i] = i == 0 && !firstRow.font.empty() ? firstRow : shapeRow(lines[i]);
    }

    // The /DA font keeps its name; the others get names of their own.
    void nameFonts()
    {
        names.push_back(daName);
        for (size_t i = 1; i < fonts.size(); ++i) {
            const std::string name = "FX" + std::to_string(i);
            names.push_back(name == daName ? name + "a" : name);
        }
    }

    double alignedX(double width) const { return q == 1 ? (bw - width) / 2 : q == 2 ? bw - pad - width : pad; }

    std::string shapedOps(size_t i, double x, double y) const
    {
        const ShapedRow& row = rows[i];
        return shapedLineOps(textOf(lines[i]), row.shaped.glyphs, x, y, size, size, "1 0 0 1 ", 0, [&](size_t g) -> std::string {
            if (row.font[g] < 0)
                return {};
            return "/" + names[static_cast<size_t>(row.font[g])] + " " + num(size) + " Tf " +
                   hexString(reinterpret_cast<const unsigned char*>(row.code[g].data()), row.code[g].size());
        });
    }

    std::string textOps() const
    {
        std::string text = "BT\n" + colorOp(n, color);
        const double lineHeight = size * 1.116;
        if (shaping && layout != Layout::Comb) {
            // Every line placed by its own text matrix: shaped glyphs are placed one by one.
            for (size_t i = 0; i < lines.size(); ++i) {
                const double width = lineShaped[i] ? rows[i].shaped.width : lineWidth(lines[i]);
                const double x = alignedX(width * size);
                const double y = layout == Layout::SingleLine ? (bh - size) / 2 + 0.2 * size
                                                              : bh - pad - lineHeight * static_cast<double>(i + 1);
                text += lineShaped[i] ? shapedOps(i, x, y) : "1 0 0 1 " + num(x) + " " + num(y) + " Tm\n" + runs(lines[i], names, size);
            }
        } else if (layout == Layout::SingleLine) {
            text += num(alignedX(lineWidth(texts[0]) * size)) + " " + num((bh - size) / 2 + 0.2 * size) + " Td\n" +
                    runs(texts[0], names, size);
        } else if (layout == Layout::Comb) {
            // One character a cell, in its middle.
            const double cell = bw / pdf_text_widget_max_len(c, annot);
            double x = 0, y = (bh - size) / 2 + 0.2 * size;
            for (size_t i = 0; i < texts[0].size(); ++i) {
                const double at = cell * static_cast<double>(i) + (cell - texts[0][i].advance * size) / 2;
                text += num(at - x) + " " + num(y) + " Td\n" + runs(Line{texts[0][i]}, names, size);
                x = at;
                y = 0;
            }
        } else {
            double x = pad;
            text += num(pad) + " " + num(bh - pad) + " Td\n";
            for (const Line& line : lines) {
                const double at = alignedX(lineWidth(line) * size);
                text += num(at - x) + " " + num(-lineHeight) + " Td\n" + runs(line, names, size);
                x = at;
            }
        }
        return text;
    }

    // The fonts the lines draw with: a shaped line's glyphs, the characters of the others.
    void putFonts()
    {
        pdf_obj* fontRes = pdf_dict_put_dict(c, res, PDF_NAME(Font), static_cast<int>(fonts.size()));
        std::vector<bool> used(fonts.size(), false);
        for (size_t i = 0; i < fontUsed.size() && i < used.size(); ++i)
            used[i] = fontUsed[i];
        for (size_t i = 0; i < lines.size(); ++i)
            for (const Shown& s : lineShaped[i] ? Line{} : lines[i])
                if (s.font >= 0)
                    used[static_cast<size_t>(s.font)] = true;
        for (size_t i = 0; i < fonts.size(); ++i)
            if (used[i])
                pdf_dict_puts(c, fontRes, names[i].c_str(), fonts[i]->dict);
    }

    fz_context* c;
    pdf_document* doc;
    pdf_annot* annot;
    pdf_obj* w = nullptr;
    pdf_obj* ap = nullptr;
    pdf_obj* res = nullptr;
    const char* daName = nullptr;
    float daSize = 0;
    int n = 0;
    float color[4] = {0, 0, 0, 0};
    std::string content;
    size_t bt = 0, et = 0;
    Layout layout = Layout::SingleLine;
    std::vector<std::wstring> paragraphs;
    FontHandle da;
    std::vector<FontHandle> fonts;
    std::vector<Line> texts;
    std::wstring all, lacking;
    bool cjkWanted = false;
    std::vector<bool> shapedPara;
    bool shaping = false;
    bool relabelled = false;   // a combo box's label shown for its value
    FaceWanted wanted;
    std::vector<bool> fontUsed;
    double bw = 0, bh = 0, pad = 0, size = 0;
    int q = 0;
    ShapedRow firstRow;
    std::vector<Line> lines;
    std::vector<bool> lineShaped;
    std::vector<ShapedRow> rows;
    std::vector<std::string> names;
};

// redrawFieldText; MuPDF's errors propagate.
__attribute__((noinline)) void redraw(fz_context* c, pdf_document* doc, pdf_annot* annot)
{
    FieldRedraw(c, doc, annot).run();
}

} // namespace

void redrawFieldText(fz_context* c, pdf_document* doc, pdf_annot* annot)
{
    // A text that cannot be drawn anew keeps MuPDF's look; the value is set all the same.
    fz_try(c)
        redraw(c, doc, annot);
    fz_catch(c)
        fz_warn(c, "form field text kept as MuPDF drew it: %s", fz_caught_message(c));
}

} // namespace pdfcore
