/*
 * Carries a character format between the panel and either a free-text annotation or a run of page
 * text. Annotations are read and written as a whole, and a text editor open on one is brought up
 * to date in the same call. Page text goes through a character range: readFrom sets it from the
 * editor's selection or the whole text, and applyTo clamps it, widens it to a word if empty,
 * restyles it run by run, lays the text out again and finally draws an underline. The document
 * wrapper leads to the current tool and so to the open editor; without it, no editor is consulted.
 */
#include "core/properties/charformatproperty.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"

#include "core/properties/propertyobjects.h"
#include "shared/enums.h"
#include "shared/errors.h"
#include "sx/sxconvert.h"
#include "sx/sxdebugstream.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxptr.h"
#include "sx/sxutils.h"

#include <sx/sxviewer.h>
#include <sx/sxxhtml.h>

#include <QCoreApplication>
#include <QDebug>

using namespace PropertyObjects;

namespace {

// Gives null for annotations and for page objects of another kind, which callers use to tell page
// text apart.
SX::Content::IRichText* asPageText(SX::IRefObject* object)
{
    SX::Content::IRichObject* rich = asRichObject(object);
    return rich && rich->get_RichType() == SX::rich_type_text ? static_cast<SX::Content::IRichText*>(rich) : nullptr;
}

// The tool mode the panel works through, which knows the editor open on an object.
AbstractToolMode* currentToolOf(DocWrapper* doc)
{
    ToolModesProvider* tools = doc ? doc->toolModesProvider() : nullptr;
    return tools ? tools->currentTool() : nullptr;
}

// Null when there is no document, no current tool or no editor on this object, so callers need
// just one test.
SX::Viewer::IRichTextEditor* activeEditorOf(DocWrapper* doc, SX::IRefObject* object)
{
    AbstractToolMode* tool = currentToolOf(doc);
    return tool ? tool->getActiveTextEditor(object) : nullptr;
}

// Symbols that are not punctuation stay inside a word: "a+b" is one word, whereas "don't" ends at
// the apostrophe.
bool wordCharacter(QChar ch)
{
    return !ch.isSpace() && !ch.isPunct();
}

// Underlines [start, end) of the text with a path in the colour of its first character.
bool addUnderline(SX::Content::IRichText* text, unsigned start, unsigned end)
{
    SX::Content::IRichContent* content = text->get_ContainingContent();
    if (!content)
        return false;
    SX::Content::IContentFactory* factory = content->get_ObjectFactory();
    // Starts as the identity, then takes the text's own matrix. The path and the vector object
    // both get that matrix, so the line shares the text's placement.
    SX::sx_matrix matrix{1, 0, 0, 1, 0, 0};
    text->get_Matrix(&matrix);
    SX::ObjPtr<SX::Content::IPath> path(factory->CreatePath(matrix));
    text->BuildUnderlinePath(start, end, path);
    const QColor colour = SX::toQColor(text->GetStyle(start)->get_Color());
    // A colour that does not convert to a valid one falls back to black, so the line still gets a
    // paint.
    const SX::sx_color paintColour = SX::fromQColor(colour.isValid() ? colour : QColor(Qt::black));
    SX::ObjPtr<SX::Content::IBrush> stroke(factory->CreateSolidBrush(paintColour));
    SX::ObjPtr<SX::Content::IBrush> fill(factory->CreateSolidBrush(paintColour));
    SX::ObjPtr<SX::Content::IRichVector> line(factory->CreateVector(path, 1.0, stroke, fill, matrix));
    return !line.isNull();
}

} // namespace

ObjectCharFormat::ObjectCharFormat(DocWrapper* doc) : AbstractObjectProperty(Enums::CharFormat, doc)
{
    reset();
}

ObjectCharFormat::ObjectCharFormat(SX::IRefObject* object, DocWrapper* doc)
    : AbstractObjectProperty(Enums::CharFormat, doc)
{
    readFrom(object);
}

void ObjectCharFormat::reset()
{
    format = CharFormatStruct_v2();
    setIsSet(false);
}

bool ObjectCharFormat::isApplicableTo(SX::IRefObject* object) const
{
    // Object types are bit flags, so one mask covers both kinds of text.
    return object
        && (SX::ObjectTypes::objectType(object) & (SX::ObjectTypes::ContentText | SX::ObjectTypes::AnnotFreeText)) != 0;
}

bool ObjectCharFormat::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    // Annotations return from this branch without touching start and end; the range has a meaning
    // for page text alone.
    if (SX::guarded(QStringLiteral("ObjectCharFormat::readFrom"), [object] { return asAnnot(object) != nullptr; }, false)) {
        format = CharFormatStruct_v2(object);
        setIsSet(true);
        return true;
    }
    SX::Content::IRichText* text =
        SX::guarded(QStringLiteral("ObjectCharFormat::readFrom"), [object] { return asPageText(object); },
                    static_cast<SX::Content::IRichText*>(nullptr));
    if (text) {
        // The selection of an editor open on the text, else the whole text.
        unsigned first = 0, last = 0;
        SX::Utils::getTextSelection(activeEditorOf(docWrapper, object), text, first, last);
        start = int(first);
        end = int(last);
        const QVector<CharFormatsListItem> runs = CharFormatsListItem::read(text, first, last);
        if (!runs.isEmpty()) {
            // Begins with the last run and merges backwards to the first. With a bold 12 point run
            // and a bold 14 point run, bold survives and the size drops out as not shared. With no
            // runs the format keeps its defaults.
            format = runs.last().format;
            for (int i = runs.size() - 2; i >= 0; --i)
                format.merge(runs.at(i).format, CharFormatStruct_v2::MergeCommon);
        }
    }
    setIsSet(true);
    return true;
}

void ObjectCharFormat::expandToWord(const QString& text, int& first, int& last)
{
    // The two ends move independently, with bounds tested before each character access. In "one
    // two", position 5 grows to 4..7, "two"; position 3, just after "one", grows to 0..3. Between
    // two spaces the range stays empty.
    while (first > 0 && first <= text.size() && wordCharacter(text.at(first - 1)))
        --first;
    while (last >= 0 && last < text.size() && wordCharacter(text.at(last)))
        ++last;
}

bool ObjectCharFormat::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    const QString call = QStringLiteral("ObjectCharFormat::applyTo");
    if (SX::guarded(call, [object] { return asAnnot(object) != nullptr; }, false)) {
        SX::IRefObject* document = docWrapper ? docWrapper->sxPdfDocument() : nullptr;
        // The stored annotation is written first and the open editor's text after it; a change in
        // either one makes the result true.
        bool result = format.applyToFreeText(object, document);
        // An editor open on the annotation keeps a rich text of its own, which the next key writes back.
        if (SX::Viewer::IRichTextEditor* editor = activeEditorOf(docWrapper, object)) {
            SX::guarded(call, [&] {
                SX::ObjPtr<SX::XHTML::IRichText> rich(editor->get_RichText());
                if (rich && format.applyToXhtml(rich.get()))
                    result = true;
                editor->Refresh();
            });
        }
        // The box follows the new format.
        if (AbstractToolMode* tool = currentToolOf(docWrapper))
            tool->onCharFormatApplied(object);
        // The tool has been told by now even when nothing was written, so its notification does
        // not depend on the result.
        return result;
    }
    SX::Content::IRichText* text = SX::guarded(call, [object] { return asPageText(object); },
                                               static_cast<SX::Content::IRichText*>(nullptr));
    if (!text)
        return false;
    const QString chars = SX::guarded(call, [text] { return SX::toQString(text->get_Text()); }, QString());
    const int length = chars.size();
    // With no characters there are no runs to restyle, so the format goes to the text's default
    // style and the range is ignored.
    if (length == 0)
        return format.applyToDefContentStyle(text);

    int first = start;
    int last = end;
    // A range the text no longer has is limited to it rather than written past its end.
    first = qBound(0, first, length);
    // For a text of 12 characters, 5..20 becomes 5..12. The initial -1..-1 becomes 0..0, which
    // then widens to the word at the start. A reversed range such as 8..3 is swapped into order.
    last = qBound(0, last, length);
    if (last < first)
        qSwap(first, last);
    if (first == last)
        expandToWord(chars, first, last);

    bool result = false;
    bool sizeChanged = false;
    const double scale = textScale(text);
    // Walks the range one run of equal style at a time, so attributes the format does not set keep
    // their own value in each run. For 2..9 with a style change at 5, it handles 3 characters from
    // 2, then 4 from 5.
    for (int i = first; i < last;) {
        SX::Content::ITextStyle* style = SX::guarded(call, [&] { return text->GetStyle(unsigned(i)); },
                                                     static_cast<SX::Content::ITextStyle*>(nullptr));
        // Ends the walk at the first style that cannot be fetched; runs already restyled stay
        // changed and still get their layout below.
        if (!style)
            break;
        int n = 1;
        // The run is measured in full before SetStyle changes it, so the comparison sees the old
        // styles.
        while (i + n < last && SX::guarded(call, [&] { return style->IsEqual(text->GetStyle(unsigned(i + n))); }, false))
            ++n;
        SX::ObjPtr<SX::Content::ITextStyle> changed(format.applyToClonedContentStyle(style, scale, sizeChanged));
        if (changed && SX::guarded(call, [&] { text->SetStyle(unsigned(i), unsigned(n), changed); }))
            result = true;
        i += n;
    }

    // A size change contributes 64 and an alignment in the format 4, so both together give 68.
    // Zero means neither happened, and the text is not laid out again.
    const unsigned flags = (sizeChanged ? 64u : 0u) | (format.hasAlignment ? 4u : 0u);
    if (flags != 0) {
        const int alignment = SX::fromQtAlignmentXhtml(Qt::Alignment(format.alignment));
        // Page text has no wrapping box: its lines end where the file or the user broke them. A
        // width here would stay with the object and wrap a grown line within its old width, and
        // later within the wrapped one, so undoing a size change could not bring the line back.
        if (SX::guarded(call, [&] { text->Layout(0, flags, alignment); }))
            result = true;
    }

    // Underline of page text is a path of its own: added only when asked for, never to switch it off.
    if (format.hasUnderline && format.underline && first < last) {
        // Comes after styling and layout because the path is built from the text as it then
        // stands, and takes the first character's new colour.
        const bool added = SX::guarded(QStringLiteral("ObjectCharFormat: add underline"),
                                       [&] { return addUnderline(text, unsigned(first), unsigned(last)); }, false);
        if (!added) {
            Errors::showError(QCoreApplication::translate("ObjectCharFormat", "Add underline failed!"));
            // Style and layout changes made before the failure remain, so their result is still
            // reported.
            return result;
        }
        result = true;
    }
    return result;
}

QVariant ObjectCharFormat::toVariant() const
{
    return QVariant::fromValue(format);
}

void ObjectCharFormat::fromVariant(const QVariant& value)
{
    // Only the format travels in the variant. The range stays as it was and has to be set
    // separately.
    if (!value.canConvert<CharFormatStruct_v2>()) {
        reset();
        return;
    }
    format = value.value<CharFormatStruct_v2>();
}

QString ObjectCharFormat::toString() const
{
    QString text;
    // The temporary QDebug writes its buffer out when it is destroyed at the end of this
    // statement, so the text is complete on the next line.
    QDebug(&text) << format;
    return QStringLiteral("ObjectCharFormat{start: %1, end: %2, %3}").arg(start).arg(end).arg(text.trimmed());
}

bool ObjectCharFormat::equals(const AbstractObjectProperty& other) const
{
    if (other.type() != type())
        return false;
    const auto& o = static_cast<const ObjectCharFormat&>(other);
    // The same format over another range is a different value, since applying it would touch other
    // characters.
    return o.format == format && o.start == start && o.end == end;
}
