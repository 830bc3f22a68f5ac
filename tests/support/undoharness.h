#pragma once
// Undo round trips over a real engine document: dump the document with the bridge's dumps, apply a
// change that pushes a command, then undo and redo it and compare the dumps. An undo must bring
// back the dump from before the change, a redo the dump from right after it.
//
//     const UndoHarness::Result r = UndoHarness::roundTrip(doc, &stack, [&] { stack.pushX(...); });
//     UNDO_VERIFY_ROUND_TRIP(r);

#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxdebugdump.h"
#include "sx/sxptr.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxpdf.h>

#include <QColor>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QUndoStack>

#include <cmath>
#include <functional>

namespace UndoHarness {

// Lines that change without any edit: reference counts (a command holds references of its own),
// the modified marks (an undo does not clear them) and object addresses.
inline QStringList defaultIgnored()
{
    return {QStringLiteral("^\\s*Refs: "), QStringLiteral("^\\s*Modified: ")};
}

// Lines a redo may change: it stamps the annotation with the time it runs, which may be a second later
// than the first change. An undo must give the earlier date back.
inline QStringList redoIgnored()
{
    return {QStringLiteral("^\\s*Modified date: ")};
}

// What the bridge's annotation dumps leave out: the rectangle, the colour, the border width and the
// modification date.
inline QString dumpAnnotGeometry(SX::PDF::IAnnot* annot, int depth)
{
    SX::sx_rect r{0, 0, 0, 0};
    annot->get_Rect(&r);
    SX::sx_date m{};
    const bool dated = annot->get_ModifiedDate(&m);
    return SX::Debug::indentLine(depth, QStringLiteral("Geometry: rect %1 %2 %3 %4 colour %5 width %6")
                                            .arg(r.x).arg(r.y).arg(r.width).arg(r.height)
                                            .arg(SX::toQColor(annot->get_Color()).name())
                                            .arg(annot->get_BorderWidth())) +
           SX::Debug::indentLine(depth, QStringLiteral("Modified date: %1")
                                            .arg(dated ? SX::toQDateTime(m).toString(Qt::ISODateWithMs)
                                                       : QStringLiteral("none")));
}

inline QString dumpAnnots(SX::PDF::IPage* page, int depth)
{
    SX::PDF::IAnnots* annots = page->get_Annots();
    const unsigned count = annots ? annots->get_Count() : 0;
    QString out = SX::Debug::indentLine(depth, QStringLiteral("Annots: %1").arg(count));
    for (unsigned i = 0; i < count; ++i) {
        SX::ObjPtr<SX::PDF::IAnnot> annot(annots->Item(i));
        out += SX::Debug::dumpAnnot(annot, depth + 1);
        out += dumpAnnotGeometry(annot, depth + 2);
    }
    return out;
}

inline QString dumpPage(SX::PDF::IPage* page, unsigned index)
{
    using namespace SX::Debug;
    QString out = indentLine(0, QStringLiteral("Page %1 {").arg(index));
    out += indentLine(1, QStringLiteral("Rotation: %1").arg(page->get_Rotation()));
    out += indentLine(1, QStringLiteral("Size: %1 x %2").arg(page->get_Width()).arg(page->get_Height()));
    SX::sx_rect box{0, 0, 0, 0};
    page->get_MediaBox(&box);
    out += indentLine(1, QStringLiteral("MediaBox: %1").arg(rectToString(box)));
    box = SX::sx_rect{0, 0, 0, 0};
    page->get_CropBox(&box);
    out += indentLine(1, QStringLiteral("CropBox: %1").arg(rectToString(box)));
    out += indentLine(1, QStringLiteral("Tag: %1").arg(SX::toQString(page->get_Tag())));
    out += dumpAnnots(page, 1);
    out += dumpRichContent(page->GetRichContent(0), 1);
    out += indentLine(0, "}");
    return out;
}

// The whole document: its information, then every page with its annotations, their geometry, and
// its content.
inline QString dumpDocument(SX::PDF::IDocument* doc)
{
    QString out;
    const bool ok = SX::guarded(QStringLiteral("UndoHarness::dumpDocument"), [&] {
        out += SX::Debug::dumpDocProperties(doc->get_Properties(), 0);
        SX::PDF::IPages* pages = doc->get_Pages();
        const unsigned count = pages->get_Count();
        out += SX::Debug::indentLine(0, QStringLiteral("Pages: %1").arg(count));
        for (unsigned i = 0; i < count; ++i)
            out += dumpPage(SX::ObjPtr<SX::PDF::IPage>(pages->Item(i)), i);
    });
    if (!ok)
        out += QStringLiteral("<the engine failed while dumping>\n");
    return out;
}

// Numbers to two decimals: a line laid out again may differ in the last digits of its box.
inline QString rounded(const QString& dump)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+\\.\\d+"));
    QString out;
    int at = 0;
    for (QRegularExpressionMatchIterator it = number.globalMatch(dump); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += dump.mid(at, m.capturedStart() - at);
        const double value = std::round(m.captured().toDouble() * 100) / 100;
        out += QString::number(value == 0 ? 0.0 : value, 'f', 2);
        at = m.capturedEnd();
    }
    return out + dump.mid(at);
}

// Every page as the user sees it, numbers rounded: its annotations, and its content without the
// objects with the removal flag. For commands that keep what they removed hidden in the document.
inline QString visibleDump(SX::PDF::IDocument* doc)
{
    QString out;
    const bool ok = SX::guarded(QStringLiteral("UndoHarness::visibleDump"), [&] {
        SX::PDF::IPages* pages = doc->get_Pages();
        for (unsigned p = 0; p < pages->get_Count(); ++p) {
            SX::ObjPtr<SX::PDF::IPage> page(pages->Item(p));
            out += SX::Debug::indentLine(0, QStringLiteral("Page %1").arg(p));
            out += dumpAnnots(page, 1);
            SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
            for (unsigned i = 0; i < objects->get_Count(); ++i) {
                SX::Content::IRichObject* object = objects->Item(i);
                if (!(object->get_Flags() & SX::dyn_props_locked))
                    out += SX::Debug::dumpRichObject(object, 1);
            }
        }
    });
    if (!ok)
        out += QStringLiteral("<the engine failed while dumping>\n");
    return rounded(out);
}

inline QStringList comparableLines(const QString& dump, const QStringList& ignored)
{
    QList<QRegularExpression> patterns;
    for (const QString& p : ignored)
        patterns << QRegularExpression(p);
    // Pages print their address in decimal, other objects in hexadecimal.
    static const QRegularExpression address(QStringLiteral("(?<=IPage: )\\d+|0x[0-9a-fA-F]{9,}"));
    QStringList out;
    for (QString line : dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool skip = false;
        for (const QRegularExpression& p : patterns)
            skip = skip || p.match(line).hasMatch();
        if (!skip)
            out << line.replace(address, QStringLiteral("<address>"));
    }
    return out;
}

// Empty when the two agree; otherwise the first differing line, short enough for a test message.
inline QString difference(const QStringList& expected, const QStringList& actual)
{
    int first = 0;
    while (first < expected.size() && first < actual.size() && expected.at(first) == actual.at(first))
        ++first;
    if (first == expected.size() && first == actual.size())
        return QString();
    auto line = [first](const QStringList& lines) {
        return first < lines.size() ? lines.at(first).trimmed().left(300) : QStringLiteral("<end of dump>");
    };
    const QString context = first > 0 ? expected.at(first - 1).trimmed().left(80) : QString();
    return QStringLiteral("line %1 of %2 differs, after \"%3\"\nexpected: %4\nfound:    %5")
        .arg(first + 1).arg(expected.size()).arg(context, line(expected), line(actual));
}

struct Options {
    // Undo and redo rounds after the change; the second round catches commands that work once.
    int rounds = 2;
    // The change must show in the dump; false for commands whose effect the dumps cannot see.
    bool expectChange = true;
    // Patterns of further lines that may differ.
    QStringList ignored;
    // The dump to compare. Commands that keep what they removed hidden in the document compare a
    // dump that leaves the hidden parts out.
    std::function<QString(SX::PDF::IDocument*)> dump = dumpDocument;
};

struct Result {
    QString before;   // before the change
    QString applied;  // right after it
    QString undone;   // after the last undo
    QString redone;   // after the last redo
    QString failure;  // empty when the round trip holds
    bool ok() const { return failure.isEmpty(); }
};

// Runs apply (which makes the change and pushes its commands on stack; together they must make one
// new entry, as a merged run or a macro does), then the undo and redo rounds, on the document as it
// stands. The stack is left with the change redone.
inline Result roundTrip(SX::PDF::IDocument* doc, QUndoStack* stack, const std::function<void()>& apply,
                        const Options& options = Options())
{
    Result r;
    const QStringList ignored = defaultIgnored() + options.ignored;
    auto lines = [&](const QString& dump) { return comparableLines(dump, ignored); };
    auto redoLines = [&](const QString& dump) { return comparableLines(dump, ignored + redoIgnored()); };
    auto fail = [&r](const QString& stage, const QString& text) { r.failure = stage + QStringLiteral(": ") + text; };
    auto dumpDocument = [&options](SX::PDF::IDocument* d) {
        return options.dump ? options.dump(d) : UndoHarness::dumpDocument(d);
    };

    r.before = dumpDocument(doc);
    const int start = stack->index();
    apply();
    r.applied = dumpDocument(doc);
    const int top = stack->index();
    if (top != start + 1) {
        fail(QStringLiteral("change"), QStringLiteral("the stack index went from %1 to %2").arg(start).arg(top));
        return r;
    }
    if (options.expectChange && lines(r.applied) == lines(r.before)) {
        fail(QStringLiteral("change"), QStringLiteral("the change left the document dump as it was"));
        return r;
    }
    for (int round = 1; round <= options.rounds; ++round) {
        stack->undo();
        r.undone = dumpDocument(doc);
        const QString undoStage = QStringLiteral("after undo %1").arg(round);
        if (stack->index() != top - 1) {
            fail(undoStage, QStringLiteral("the stack index is %1, not %2").arg(stack->index()).arg(top - 1));
            return r;
        }
        QString diff = difference(lines(r.before), lines(r.undone));
        if (!diff.isEmpty()) {
            fail(undoStage, diff);
            return r;
        }
        stack->redo();
        r.redone = dumpDocument(doc);
        const QString redoStage = QStringLiteral("after redo %1").arg(round);
        if (stack->index() != top) {
            fail(redoStage, QStringLiteral("the stack index is %1, not %2").arg(stack->index()).arg(top));
            return r;
        }
        diff = difference(redoLines(r.applied), redoLines(r.redone));
        if (!diff.isEmpty()) {
            fail(redoStage, diff);
            return r;
        }
    }
    return r;
}

} // namespace UndoHarness

#define UNDO_VERIFY_ROUND_TRIP(result)                                                                       \
    do {                                                                                                     \
        const UndoHarness::Result& undoRoundTrip_ = (result);                                                \
        QVERIFY2(undoRoundTrip_.ok(), qPrintable(undoRoundTrip_.failure));                                   \
    } while (false)
