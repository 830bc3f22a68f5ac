#pragma once
// A small writer of PDF files for test fixtures: objects are given as text, the builder numbers
// them, computes the cross-reference table and writes the trailer.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace PdfBuild {

class Builder {
public:
    // Reserves an object number, to be filled with set() (for forward references).
    int reserve()
    {
        m_objects.append(QByteArray());
        return m_objects.size();
    }
    void set(int num, const QByteArray& body) { m_objects[num - 1] = body; }
    int add(const QByteArray& body)
    {
        const int n = reserve();
        set(n, body);
        return n;
    }
    int addStream(const QByteArray& dict, const QByteArray& data)
    {
        return add("<<" + dict + " /Length " + QByteArray::number(data.size()) + ">>\nstream\n" + data + "\nendstream");
    }
    // A stream compressed with FlateDecode.
    int addFlateStream(const QByteArray& dict, const QByteArray& data)
    {
        // qCompress puts the length before the zlib stream.
        return addStream(dict + " /Filter /FlateDecode", qCompress(data, 9).mid(4));
    }
    void setTrailerExtra(const QByteArray& extra) { m_trailerExtra = extra; }
    // The objects so far: their count and each one's body (numbers from 1).
    int size() const { return m_objects.size(); }
    const QByteArray& body(int num) const { return m_objects.at(num - 1); }

    // header: what stands before the first object (the version line and a binary comment).
    QByteArray build(int root, const QByteArray& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") const
    {
        QByteArray out = header;
        QList<int> offsets;
        for (int i = 0; i < m_objects.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        const int xref = out.size();
        out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
        for (int off : offsets)
            out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root " + QByteArray::number(root) +
               " 0 R " + m_trailerExtra + ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> m_objects;
    QByteArray m_trailerExtra;
};

inline QByteArray ref(int num)
{
    return QByteArray::number(num) + " 0 R";
}

// The On and Off appearances of a 15 x 15 check box or radio button; states(name) gives a widget's
// /AP with name as its on state, and /AS off.
struct ButtonStates {
    int on = 0;
    int off = 0;
    QByteArray operator()(const QByteArray& name) const
    {
        return "/AP << /N << /" + name + " " + ref(on) + " /Off " + ref(off) + " >> >> /AS /Off ";
    }
};

inline ButtonStates buttonStates(Builder& b)
{
    ButtonStates s;
    s.on = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 15 15]", "0 0 1 rg 2 2 11 11 re f");
    s.off = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 15 15]", "");
    return s;
}

// A one-page document of form fields, Helvetica as /Helv in the page and the form's resources.
// Fields are listed in the order they are added; finish() writes page, form and catalog.
class FormBuilder {
public:
    FormBuilder()
        : catalog(b.reserve())
        , tree(b.reserve())
        , page(b.reserve())
        , font(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"))
        , states(buttonStates(b))
    {
    }
    QByteArray widget() const { return "/Type /Annot /Subtype /Widget /F 4 /P " + ref(page) + " "; }
    static QByteArray da() { return "/DA (/Helv 10 Tf 0 g) "; }
    // A field that is its own widget; head replaces the widget entries (for a widget without /P).
    int field(const QByteArray& body, const QByteArray& head = QByteArray())
    {
        const int n = b.add("<< " + (head.isEmpty() ? widget() : head) + body + " >>");
        fields << n;
        annots << n;
        return n;
    }
    // A field whose widgets are its kids: kid bodies get the widget entries and /Parent.
    int parent(const QByteArray& body, const QList<QByteArray>& kids)
    {
        const int n = b.reserve();
        QByteArray refs;
        for (const QByteArray& kid : kids) {
            annots << b.add("<< " + widget() + "/Parent " + ref(n) + " " + kid + " >>");
            refs += ref(annots.last()) + " ";
        }
        b.set(n, "<< " + body + " /Kids [" + refs + "] >>");
        fields << n;
        return n;
    }
    // pageExtra: entries of the page dictionary besides the usual ones.
    QByteArray finish(const QByteArray& mediaBox, const QByteArray& content, const QByteArray& formExtra = QByteArray(),
                      const QByteArray& pageExtra = QByteArray())
    {
        QByteArray fieldRefs, annotRefs;
        for (int n : fields)
            fieldRefs += ref(n) + " ";
        for (int n : annots)
            annotRefs += ref(n) + " ";
        const int stream = b.addStream(QByteArray(), content);
        b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [" + mediaBox + "] /Contents " + ref(stream) +
                        " /Resources << /Font << /Helv " + ref(font) + " >> >> /Annots [" + annotRefs + "] " + pageExtra + ">>");
        b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
        b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /AcroForm << /Fields [" + fieldRefs + "] " + da() +
                           "/DR << /Font << /Helv " + ref(font) + " >> >> " + formExtra + ">> >>");
        return b.build(catalog);
    }

    Builder b;
    const int catalog;
    const int tree;
    const int page;
    const int font;
    const ButtonStates states;
    QList<int> fields;
    QList<int> annots;
};

// One page of a generated document.
struct Page {
    QByteArray content;            // content stream text
    QByteArray mediaBox = "0 0 200 100";
    QByteArray extra;              // further page dictionary entries
    QList<QByteArray> annots;      // annotation dictionaries (without /P)
};

// A document of these pages, Helvetica as /F1 in every page's resources; catalogExtra adds
// catalog entries, header replaces the builder's.
inline QByteArray document(const QList<Page>& pages, const QByteArray& info = QByteArray(),
                           const QByteArray& catalogExtra = QByteArray(), const QByteArray& header = QByteArray())
{
    Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (const Page& p : pages) {
        const int content = b.addStream(QByteArray(), p.content);
        const int page = b.reserve();
        QByteArray annots;
        for (const QByteArray& a : p.annots)
            annots += ref(b.add("<< " + a + " /P " + ref(page) + " >>")) + " ";
        b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [" + p.mediaBox + "] /Contents " + ref(content) +
                        " /Resources << /Font << /F1 " + ref(font) + " >> >> " +
                        (annots.isEmpty() ? QByteArray() : "/Annots [" + annots + "] ") + p.extra + " >>");
        kids += ref(page) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " " + catalogExtra + ">>");
    if (!info.isEmpty())
        b.setTrailerExtra("/Info " + ref(b.add(info)) + " ");
    return header.isEmpty() ? b.build(catalog) : b.build(catalog, header);
}

// One page of mediaBox drawing contentDict's stream of content, with the resources entries that
// resources adds to the builder; the document's bytes.
template <class Resources>
QByteArray pageWith(const QByteArray& mediaBox, const QByteArray& contentDict, const QByteArray& content, Resources resources)
{
    Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int stream = b.addStream(contentDict, content);
    const QByteArray entries = resources(b);
    const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [" + mediaBox + "] /Contents " + ref(stream) +
                           " /Resources << " + entries + " >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// A document of that many blank pages.
inline QByteArray blankDocument(int pages)
{
    QList<Page> list;
    for (int i = 0; i < pages; ++i)
        list << Page();
    return document(list);
}

// One page showing content in /F1, a font with DejaVu Sans embedded: fontDict is the font
// dictionary, in which DESCRIPTOR stands for the font descriptor and TOUNICODE for a stream of
// toUnicode (when given).
inline QByteArray embeddedFontPage(const QByteArray& program, const QByteArray& fontDict, const QByteArray& content,
                            const QByteArray& toUnicode = QByteArray())
{
    Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int file = b.addStream(" /Length1 " + QByteArray::number(program.size()), program);
    const int descriptor = b.add("<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [0 -200 1000 900]"
                                 " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                                 ref(file) + " >>");
    QByteArray dict = fontDict;
    dict.replace("DESCRIPTOR", ref(descriptor));
    if (!toUnicode.isEmpty())
        dict.replace("TOUNICODE", ref(b.addStream(QByteArray(), toUnicode)));
    const int font = b.add(dict);
    const int stream = b.addStream(QByteArray(), content);
    const int pageObj = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                              ref(stream) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ref(pageObj) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// A first page whose content takes minutes to read from a few KB: a blue square at (0, 0)-(100, 100)
// of its 200 x 200 points, then form XObjects nested three deep, each drawing the next ten
// times, the innermost 200,000 times "q 1 0 0 1 0 0 cm Q"; a green square annotation at
// (150, 150)-(190, 190). Then plain pages, each with a red square at (0, 0)-(100, 100).
inline QByteArray bombDocument(int plainPages)
{
    Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    int form = b.addFlateStream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                                QByteArray("q 1 0 0 1 0 0 cm Q\n").repeated(200000));
    for (int level = 0; level < 3; ++level)
        form = b.addFlateStream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /X " +
                                    ref(form) + " >> >>",
                                QByteArray("/X Do\n").repeated(10));
    const int bombContent = b.addFlateStream(QByteArray(), "0 0 1 rg 0 0 100 100 re f\n/X Do\n");
    const int bomb = b.reserve();
    const int annot = b.add("<< /Type /Annot /Subtype /Square /Rect [150 150 190 190] /C [0 1 0] /IC [0 1 0] /P " + ref(bomb) + " >>");
    b.set(bomb, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 200] /Contents " + ref(bombContent) +
                    " /Resources << /XObject << /X " + ref(form) + " >> >> /Annots [" + ref(annot) + "] >>");
    QByteArray kids = ref(bomb) + " ";
    const int plainContent = b.addStream(QByteArray(), "1 0 0 rg 0 0 100 100 re f");
    for (int i = 0; i < plainPages; ++i)
        kids += ref(b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 200] /Contents " +
                          ref(plainContent) + " >>")) + " ";
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(plainPages + 1) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

// A document of `pages` pages, page n showing "MARKn" (1-based), reachable in every way a reader
// follows: a three-level outline (pages 1, 2, 3 by /Dest, page 4 by a GoTo action, pages 6 and 3 by
// named destinations of the /Dests dictionary and of the name tree), a link on page 1 into page 3
// and one on page 2 into page 5 by a GoTo action. Needs at least six pages.
inline QByteArray reachableDocument(int pages = 6)
{
    Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QList<int> page;
    for (int i = 0; i < pages; ++i)
        page << b.reserve();
    const auto dest = [&](int n) { return "[" + ref(page.at(n - 1)) + " /XYZ 0 100 0]"; };
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        const int content = b.addStream(QByteArray(), "BT /F1 12 Tf 10 50 Td (MARK" + QByteArray::number(i + 1) + ") Tj ET");
        QByteArray annots;
        if (i == 0)
            annots = ref(b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 50 20] /Border [0 0 0] /Dest " + dest(3) +
                               " /P " + ref(page.at(0)) + " >>"));
        if (i == 1)
            annots = ref(b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 50 20] /Border [0 0 0] /A << /S /GoTo /D " +
                               dest(5) + " >> /P " + ref(page.at(1)) + " >>"));
        b.set(page.at(i), "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " + ref(content) +
                              " /Resources << /Font << /F1 " + ref(font) + " >> >>" +
                              (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>");
        kids += ref(page.at(i)) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    // Outline: One (1) > Two (2) > Three (3); Four (4, action) > Six (named, /Dests) and Third (named, tree).
    const int outlines = b.reserve();
    const int one = b.reserve(), two = b.reserve(), three = b.reserve();
    const int four = b.reserve(), six = b.reserve(), third = b.reserve();
    b.set(one, "<< /Title (One) /Parent " + ref(outlines) + " /Next " + ref(four) + " /First " + ref(two) + " /Last " +
                   ref(two) + " /Count 2 /Dest " + dest(1) + " >>");
    b.set(two, "<< /Title (Two) /Parent " + ref(one) + " /First " + ref(three) + " /Last " + ref(three) +
                   " /Count 1 /Dest " + dest(2) + " >>");
    b.set(three, "<< /Title (Three) /Parent " + ref(two) + " /Dest " + dest(3) + " >>");
    b.set(four, "<< /Title (Four) /Parent " + ref(outlines) + " /Prev " + ref(one) + " /First " + ref(six) + " /Last " +
                    ref(third) + " /Count 2 /A << /S /GoTo /D " + dest(4) + " >> >>");
    b.set(six, "<< /Title (Six) /Parent " + ref(four) + " /Next " + ref(third) + " /Dest /sixth >>");
    b.set(third, "<< /Title (Third) /Parent " + ref(four) + " /Prev " + ref(six) + " /Dest (third) >>");
    b.set(outlines, "<< /Type /Outlines /First " + ref(one) + " /Last " + ref(four) + " /Count 6 >>");
    const int names = b.add("<< /Names [(third) " + dest(3) + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /Outlines " + ref(outlines) +
                       " /PageMode /UseOutlines /Dests << /sixth " + dest(6) + " >> /Names << /Dests " +
                       ref(names) + " >> >>");
    return b.build(catalog);
}

// The bytes with the cross-reference table made anew for where the objects now stand, after an edit
// changed their lengths: a file of one classic table, objects at generation 0.
inline QByteArray withTableAnew(const QByteArray& bytes)
{
    const int table = bytes.lastIndexOf("\nxref\n") + 1;
    const int trailer = bytes.indexOf("trailer", table);
    if (table <= 0 || trailer < 0)
        return QByteArray();
    const QByteArray body = bytes.left(table);
    QMap<int, int> offsets;
    for (int at = 0; (at = body.indexOf(" 0 obj", at)) >= 0; at += 6) {
        int start = at;
        while (start > 0 && body.at(start - 1) >= '0' && body.at(start - 1) <= '9')
            --start;
        if (start < at && (start == 0 || body.at(start - 1) == '\n'))
            offsets.insert(body.mid(start, at - start).toInt(), start);
    }
    const int size = offsets.isEmpty() ? 1 : offsets.lastKey() + 1;
    QByteArray out = body + "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int num = 1; num < size; ++num)
        out += offsets.contains(num) ? QByteArray::number(offsets.value(num)).rightJustified(10, '0') + " 00000 n \n"
                                     : QByteArray("0000000000 00000 f \n");
    const QByteArray rest = bytes.mid(trailer);
    return out + rest.left(rest.indexOf("startxref")) + "startxref\n" + QByteArray::number(table) + "\n%%EOF\n";
}

// The start of the last cross-reference section of a file.
inline qint64 lastXref(const QByteArray& bytes)
{
    const int at = bytes.lastIndexOf("startxref");
    return bytes.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
}

// What an update's /Prev names besides an offset: the section before it, or its own.
enum : qint64 { PrevBefore = -1, PrevSelf = -2 };

// bytes with an incremental update appended that gives the objects (number, body) new bodies; its
// trailer's /Prev is prev.
inline QByteArray appendUpdate(QByteArray bytes, const QList<QPair<int, QByteArray>>& objects, int size, int root,
                               qint64 prev = PrevBefore)
{
    if (prev == PrevBefore)
        prev = lastXref(bytes);
    QByteArray table = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [num, body] : objects) {
        table += QByteArray::number(num) + " 1\n" + QByteArray::number(bytes.size()).rightJustified(10, '0') + " 00000 n \n";
        bytes += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qint64 xref = bytes.size();
    bytes += table + "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + ref(root) + " /Prev " +
             QByteArray::number(prev == PrevSelf ? xref : prev) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return bytes;
}

// A document whose first page shows an RGB image of noise, width x height, which no compression
// shrinks (3 bytes a pixel), followed by blank pages.
inline QByteArray noiseDocument(int width, int height, int blankPages = 0)
{
    QByteArray noise(width * height * 3, Qt::Uninitialized);
    QRandomGenerator random(static_cast<quint32>(width * 7919 + height));
    for (char& byte : noise)
        byte = static_cast<char>(random.bounded(256));
    Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int image = b.addStream(" /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                                      QByteArray::number(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                  noise);
    const int content = b.addStream(QByteArray(), "q 100 0 0 100 0 0 cm /Im Do Q");
    QByteArray kids = ref(b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 200] /Contents " + ref(content) +
                                " /Resources << /XObject << /Im " + ref(image) + " >> >> >>"));
    for (int i = 0; i < blankPages; ++i)
        kids += " " + ref(b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 200] >>"));
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(blankPages + 1) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return b.build(catalog);
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace PdfBuild
