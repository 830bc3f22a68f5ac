/*
 * Makes edits of page content undoable: creating, removing, restyling, transforming and typing
 * text. Each command reaches its object through a trunk, resolved again for most steps, and a
 * removal only flags the object and shifts it off the page, so that other commands on the stack
 * can still refer to it. The object leaves the page for good when a command is destroyed in the
 * state where it is gone. Changes made before the push, such as creation, transform and typing,
 * are not repeated by the first redo; property changes and removals are made by it. The push
 * operations at the end build the commands, and text edits go in as mergeable ones.
 */
#include "core/undocommands/contentcommands.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/pagesmodel.h"
#include "core/properties/charformatproperty.h"
#include "core/properties/propertyobjects.h"
#include "core/structures/charformatstruct.h"
#include "core/structures/objectstrokestruct.h"
#include "core/toolmodes/contenttoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "shared/enums.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>

#include <QStringList>

#include <string>

namespace {

// Marks an object as taken off the page by a command. hideObject() sets it, showObject() clears
// it, and isHiddenObject() and collectHiddenObjects() recognise such objects by nothing else, so
// these four must agree on the bit.
constexpr unsigned RemovedFlag = SX::dyn_props_locked;

// Gives -1 for a null object, so callers can compare or switch on the result without a null check
// of their own.
int richTypeOf(SX::Content::IRichObject* rich)
{
    return rich ? SX::guarded(QStringLiteral("sxRichObject->get_RichType()"), [rich] { return rich->get_RichType(); }, -1) : -1;
}

// The quiet counterpart of getSxRichObject(): a null trunk, or one whose object no longer exists,
// gives null without a log line. That suits isHiddenObject(), which is asked about many objects in
// a row.
SX::Content::IRichObject* richObjectOf(SX::Content::IObjectTrunk* trunk)
{
    return trunk ? SX::guarded(QStringLiteral("sxObjTrunk->GetTargetObject()"),
                               [trunk] { return trunk->Exists() ? trunk->GetTargetObject() : nullptr; }, nullptr)
                 : nullptr;
}

// Groups, images and texts have a label of their own; other kinds share the general one.
QString createText(int richType)
{
    switch (richType) {
    case SX::rich_type_group: return QStringLiteral("Content: Create shape object");
    case SX::rich_type_raster: return QStringLiteral("Content: Create image object");
    case SX::rich_type_text: return QStringLiteral("Content: Create text object");
    default: return QStringLiteral("Content: Create content object");
    }
}

// ContentEditTextCommand has a member of the same name, which hides this function inside that
// class. Calls there delete characters; the call in ContentRemoveObjectCommand's constructor
// reaches this label function.
QString removeText(int richType)
{
    switch (richType) {
    case SX::rich_type_group: return QStringLiteral("Content: Remove shape object");
    case SX::rich_type_vector: return QStringLiteral("Content: Remove vector object");
    case SX::rich_type_raster: return QStringLiteral("Content: Remove image object");
    case SX::rich_type_text: return QStringLiteral("Content: Remove text object");
    case SX::rich_type_composite: return QStringLiteral("Content: Remove composite object");
    default: return QStringLiteral("Content: Remove object");
    }
}

// The kind is checked before the static_cast because the cast itself verifies nothing. Null or an
// object of another kind gives null, and the push operations then push no command.
SX::Content::IObjectTrunk* asTrunk(SX::IRefObject* object)
{
    const int kind = object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return object->get_ObjectKind(); }, 0) : 0;
    return kind == SX::object_kind_content ? static_cast<SX::Content::IObjectTrunk*>(object) : nullptr;
}

} // namespace

// ---- AbstractContentCommand

AbstractContentCommand::AbstractContentCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex,
                                               SX::Content::IObjectTrunk* trunk)
    : AbstractUndoCommand(type, doc, pageIndex)
{
    // The command takes a reference of its own, since it can stay on the stack long after the
    // caller has finished with the trunk.
    if (trunk)
        trunk->AddRef();
    sxObjTrunk = trunk;
    SX::Content::IRichObject* rich = getSxRichObject();
    // A command whose object cannot be reached is still built: savedMatrix is not read and the
    // page is not flagged. Its later hide, show and remove steps look the object up again and
    // return early in the same way.
    if (!rich) {
        qCCritical(lcDocUndo) << "null rich object";
        return;
    }
    // The matrix at construction is the place showObject() returns to. Commands are undone in
    // reverse order, so by the time this one hides or shows the object, later moves have been
    // taken back and the saved matrix fits again.
    SX::guarded(QStringLiteral("sxRichObject->get_Matrix()"), [&] { rich->get_Matrix(&savedMatrix); });
    if (PagesModel* pages = doc ? doc->pagesModel() : nullptr)
        pages->setPageFlag(pageIndex, PagesModel::HasModifiedContent, true);
}

AbstractContentCommand::~AbstractContentCommand() = default;

// Resolves the trunk at each call instead of keeping the rich object, as the trunk may outlive its
// target. Each way to fail logs its own warning and gives null, so callers must test the result.
SX::Content::IRichObject* AbstractContentCommand::getSxRichObject() const
{
    SX::Content::IObjectTrunk* trunk = sxObjTrunk.get();
    if (!trunk) {
        qCWarning(lcDocUndo) << "sxObjTrunk is null";
        return nullptr;
    }
    if (!SX::guarded(QStringLiteral("sxObjTrunk->Exists()"), [trunk] { return trunk->Exists(); }, false)) {
        qCWarning(lcDocUndo) << "sxObjTrunk not exists";
        return nullptr;
    }
    SX::Content::IRichObject* rich =
        SX::guarded(QStringLiteral("sxObjTrunk->GetTargetObject()"), [trunk] { return trunk->GetTargetObject(); }, nullptr);
    if (!rich)
        qCWarning(lcDocUndo) << "getTargetObject returned null";
    return rich;
}

// An object that cannot be reached counts as not hidden.
bool AbstractContentCommand::isHiddenObject(SX::Content::IObjectTrunk* trunk)
{
    SX::Content::IRichObject* rich = richObjectOf(trunk);
    return rich && (SX::guarded(QStringLiteral("sxRichObject->get_Flags()"), [rich] { return rich->get_Flags(); }, 0u) & RemovedFlag);
}

// Walks the collection depth first and appends to list without clearing it. Children come before
// the group or composite that holds them, so a caller that removes in list order does not lose a
// child with its parent first.
void AbstractContentCommand::collectHiddenObjects(SX::Content::IRichObjectCollection* collection, Trunks& list)
{
    if (!collection)
        return;
    const unsigned count = collection->get_Count();
    for (unsigned i = 0; i < count; ++i) {
        SX::Content::IRichObject* item = collection->Item(i);
        if (!item)
            continue;
        const int type = item->get_RichType();
        if (type == SX::rich_type_group) {
            auto* group = static_cast<SX::Content::IRichGroup*>(item);
            // An atomic group is not entered, but the group itself is still tested below.
            if (!group->get_IsAtomic())
                collectHiddenObjects(group->get_Children(), list);
        } else if (type == SX::rich_type_composite) {
            if (SX::Content::IRichContent* content = static_cast<SX::Content::IRichComposite*>(item)->get_Content())
                collectHiddenObjects(content->get_Objects(), list);
        }
        SX::ObjPtr<SX::Content::IObjectTrunk> trunk(item->GetTrunk());
        if (isHiddenObject(trunk.get()))
            list.append(trunk);
    }
}

// Takes the object off the page without deleting it: the flag marks it, and the shift keeps it out
// of sight. Its trunk stays usable for showObject() and for the other commands that refer to it.
void AbstractContentCommand::hideObject()
{
    // The selection goes first, while the object is still in its place, so that the tool does not
    // keep a selection on something that is no longer visible.
    clearToolModeSelection();
    SX::Content::IRichObject* rich = getSxRichObject();
    if (!rich) {
        qCCritical(lcDocUndo) << "null rich object";
        return;
    }
    SX::guarded(QStringLiteral("AbstractContentCommand::hideObject()"), [rich] {
        rich->set_Flags(rich->get_Flags() | RemovedFlag);
        SX::sx_matrix transform{1, 0, 0, 1, 0, 0};
        rich->get_Transform(&transform);
        SX::sx_rect box{0, 0, 0, 0};
        rich->GetBBox(transform, &box);
        // Wholly left of the page's left edge, at its own height.
        rich->ApplyTransformation(SX::sx_matrix{1, 0, 0, 1, -(box.x + box.width + 1), 0});
    });
}

// Sets the saved matrix as a whole instead of reversing the shift, so it does not depend on how
// far hideObject() moved the object. Calling it on a visible object is allowed, but that too puts
// the object back to the matrix it had at construction.
void AbstractContentCommand::showObject()
{
    SX::Content::IRichObject* rich = getSxRichObject();
    if (!rich) {
        qCCritical(lcDocUndo) << "null rich object";
        return;
    }
    const SX::sx_matrix matrix = savedMatrix;
    SX::guarded(QStringLiteral("AbstractContentCommand::showObject()"), [rich, matrix] {
        rich->set_Matrix(matrix);
        rich->set_Flags(rich->get_Flags() & ~RemovedFlag);
    });
}

// Deletes for good, unlike hideObject(). Call it only when no undo or redo can need the object
// again; in this code that is from the destructors of the create and remove commands.
void AbstractContentCommand::removeObject()
{
    SX::Content::IRichObject* rich = getSxRichObject();
    if (!rich) {
        qCCritical(lcDocUndo) << "null rich object";
        return;
    }
    // In another mode the object stays hidden; the save pass drops it.
    auto* content = dynamic_cast<ContentToolMode*>(currentToolMode());
    if (!content)
        return;
    content->removeObject(pageIndex(), rich, false);
    updateViews(true, false, false);
}

// Switches the document to content selection on this page, so undo and redo show the user what
// changed even if another tool was in use. Code that needs the tool mode must ask for it after
// this call.
void AbstractContentCommand::selectObject()
{
    if (DocWrapper* doc = docWrapper())
        doc->switchToSelectContentMode(pageIndex(), sxObjTrunk.get());
}

// ---- create and remove

ContentCreateObjectCommand::ContentCreateObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk)
    : AbstractContentCommand(ContentCreateObject, doc, pageIndex, trunk)
{
    if (SX::Content::IRichObject* rich = getSxRichObject())
        setText(createText(richTypeOf(rich)));
}

// A creation that is undone when its command is dropped can no longer be redone, so the hidden
// object is removed. One that is still in force leaves the object on the page.
ContentCreateObjectCommand::~ContentCreateObjectCommand()
{
    if (!isRedone())
        removeObject();
}

void ContentCreateObjectCommand::redo()
{
    beginRedo();
    // At the first redo the object is on the page already and stays as its creator left it. Later
    // ones follow an undo that hid it.
    if (!isFirstRedo()) {
        showObject();
        selectObject();
    }
    updateViews(true, false, true);
    endRedo();
}

void ContentCreateObjectCommand::undo()
{
    beginUndo();
    hideObject();
    updateViews(true, false, true);
    endUndo();
}

ContentRemoveObjectCommand::ContentRemoveObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk)
    : AbstractContentCommand(ContentRemoveObject, doc, pageIndex, trunk)
{
    if (SX::Content::IRichObject* rich = getSxRichObject())
        setText(removeText(richTypeOf(rich)));
}

// The mirror of the create command: a removal still in force when its command is dropped is final,
// while an undone one has given the object back and must leave it alone.
ContentRemoveObjectCommand::~ContentRemoveObjectCommand()
{
    if (isRedone())
        removeObject();
}

// Hides at the first redo too, so the caller pushes the command while the object is still in
// place. That also lets the constructor save the matrix before the shift.
void ContentRemoveObjectCommand::redo()
{
    beginRedo();
    hideObject();
    updateViews(true, false, true);
    endRedo();
}

void ContentRemoveObjectCommand::undo()
{
    beginUndo();
    showObject();
    selectObject();
    updateViews(true, false, true);
    endUndo();
}

// ---- property

ContentPropertyCommand::ContentPropertyCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk,
                                               ObjectPropertyPtr newValue)
    : AbstractContentCommand(ContentPropertyChange, doc, pageIndex, trunk)
    , m_newValue(std::move(newValue))
{
    m_propertyType = m_newValue ? m_newValue->type() : 0;
    if (!m_newValue)
        return;
    if (m_propertyType == Enums::CharFormat) {
        SX::Content::IRichObject* rich = getSxRichObject();
        auto* text = richTypeOf(rich) == SX::rich_type_text ? static_cast<SX::Content::IRichText*>(rich) : nullptr;
        AbstractToolMode* tool = currentToolMode();
        unsigned start = 0, end = 0;
        // The range comes from the active editor's selection if there is one. It is kept for undo,
        // redo and merging, and is written into the new value so that a redo changes the same
        // characters wherever the caret is by then.
        SX::Utils::getTextSelection(tool ? tool->getActiveTextEditor(trunk) : nullptr, text, start, end);
        m_selStart = int(start);
        m_selEnd = int(end);
        auto* value = static_cast<ObjectCharFormat*>(m_newValue.data());
        value->setRange(m_selStart, m_selEnd);
        if (text) {
            // A caret's change goes to the word around it, and so must its undo.
            if (start == end) {
                // Only the local start and end are widened. With the caret at 5 inside a word, the
                // runs are read over the whole word, while m_selStart and m_selEnd both stay 5 and
                // the caret returns there.
                const QString chars = SX::guarded(QStringLiteral("sxRichText->get_Text()"), [text] { return SX::toQString(text->get_Text()); },
                                                  QString());
                int first = int(start), last = int(end);
                ObjectCharFormat::expandToWord(chars, first, last);
                start = unsigned(first);
                end = unsigned(last);
            }
            // A selection may cross several formats, so each run gets an old value with its own
            // range. If characters 0 to 4 are bold and 4 to 9 are not, undo needs two values to
            // bring both back.
            for (const CharFormatsListItem& run : CharFormatsListItem::read(text, start, end)) {
                // Only what the change touches has to come back.
                CharFormatStruct_v2 format = run.format;
                format.merge(value->format, CharFormatStruct_v2::MergeDifferent);
                auto* old = new ObjectCharFormat(doc);
                old->format = format;
                old->setRange(int(run.start), int(run.end));
                old->setIsSet(true);
                m_oldValues.append(ObjectPropertyPtr(old));
            }
        }
        QStringList texts;
        for (const ObjectPropertyPtr& old : m_oldValues)
            texts << old->toString();
        qCDebug(lcUiCharFormat).noquote() << "Save for undo" << texts.join(QStringLiteral(", "));
    } else if (ObjectPropertyPtr old = createObjectPropertyFromObject(int(m_propertyType), doc, trunk)) {
        m_oldValues.append(old);
    }
    updateText();
}

// Built from the current values, so it has to run again after a merge for the label to name the
// latest new value.
void ContentPropertyCommand::updateText()
{
    QStringList olds;
    for (const ObjectPropertyPtr& old : m_oldValues)
        olds << old->toString();
    setText(QStringLiteral("Content: Change property from %1 to %2")
                .arg(olds.join(QStringLiteral(", ")), m_newValue ? m_newValue->toString() : QString()));
}

// Does nothing for other properties or when no range was stored. Call it after selectObject(), as
// the cursor belongs to the tool mode current at that moment.
void ContentPropertyCommand::restoreTextSelection()
{
    if (m_propertyType != Enums::CharFormat || m_selStart < 0 || m_selEnd < 0)
        return;
    if (AbstractToolMode* tool = currentToolMode())
        tool->moveTextCursor(unsigned(m_selStart), unsigned(m_selEnd));
}

void ContentPropertyCommand::redo()
{
    beginRedo();
    const bool first = isFirstRedo();
    // Applied at every redo, the first included: the push itself makes the change.
    if (m_newValue)
        m_newValue->applyTo(trunk());
    refreshSelectionProperty(trunk(), m_propertyType, !first);
    // The first time the user is still at the selection the change came from, so it is left alone.
    // Later redos may start from another tool or object and have to bring it back.
    if (!first) {
        selectObject();
        if (m_propertyType == Enums::CharFormat) {
            qCDebug(lcUiCharFormat) << "Redo" << *m_newValue;
            restoreTextSelection();
        }
    }
    updateViews(true, false, true);
    endRedo();
}

void ContentPropertyCommand::undo()
{
    beginUndo();
    // Each old value writes over its own range only, so together they rebuild the runs as they
    // were read.
    for (const ObjectPropertyPtr& old : m_oldValues)
        old->applyTo(trunk());
    refreshSelectionProperty(trunk(), m_propertyType, true);
    selectObject();
    if (m_propertyType == Enums::CharFormat) {
        QStringList texts;
        for (const ObjectPropertyPtr& old : m_oldValues)
            texts << old->toString();
        qCDebug(lcUiCharFormat).noquote() << "Undo" << texts.join(QStringLiteral(", "));
        restoreTextSelection();
    }
    updateViews(true, false, true);
    endUndo();
}

// Absorbs a newer change of the same property on the same object. The old values stay and only the
// new one is replaced: sizes 10 to 11 and then 11 to 12 become one step whose undo goes straight
// to 10.
bool ContentPropertyCommand::mergeWith(const QUndoCommand* other)
{
    auto* newer = dynamic_cast<const ContentPropertyCommand*>(other);
    if (!newer || newer->commandType() != commandType() || newer->m_propertyType != m_propertyType || !m_newValue ||
        !newer->m_newValue || !SX::isSameObject(trunk(), newer->trunk()))
        return false;
    bool merge = !m_oldValues.isEmpty();
    if (m_propertyType == Enums::CharFormat) {
        // Each run keeps its own old value; the step joins only over the same range.
        const auto* value = static_cast<const ObjectCharFormat*>(newer->m_newValue.data());
        // Runs were saved for this range alone. A change over other characters would have no old
        // values here and could not be undone, so it stays a step of its own.
        merge = merge && value->range() == qMakePair(m_selStart, m_selEnd);
        for (const ObjectPropertyPtr& old : m_oldValues)
            merge = merge && isMergeablePropertyChange(old, newer->m_newValue);
    } else {
        merge = merge && isMergeablePropertyChange(m_oldValues.first(), m_newValue);
    }
    if (!merge)
        return false;
    // The value is copied into this command's own property, which keeps its range. The set state
    // is carried over separately from the variant.
    m_newValue->fromVariant(newer->m_newValue->toVariant());
    m_newValue->setIsSet(newer->m_newValue->isSet());
    updateText();
    setMerged();
    return true;
}

// ---- transform

ContentTransformObjectCommand::ContentTransformObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk,
                                                             ObjectPropertyPtr oldGeometry)
    : AbstractContentCommand(ContentTransformObject, doc, pageIndex, trunk)
    , m_oldGeometry(std::move(oldGeometry))
    , m_newGeometry(createObjectPropertyFromObject(Enums::Geometry, doc, trunk))
{
    setText(QStringLiteral("Content: Transform object from %1 to %2")
                .arg(m_oldGeometry ? m_oldGeometry->toString() : QString(), m_newGeometry ? m_newGeometry->toString() : QString()));
}

// Shared by both directions. A missing geometry changes nothing on the object, but the selection
// is still refreshed and shown.
void ContentTransformObjectCommand::apply(const ObjectPropertyPtr& geometry)
{
    if (geometry)
        geometry->applyTo(trunk());
    refreshSelectionProperty(trunk(), Enums::Geometry, false);
    selectObject();
}

void ContentTransformObjectCommand::redo()
{
    beginRedo();
    if (!isFirstRedo())
        apply(m_newGeometry);
    updateViews(true, false, true);
    endRedo();
}

void ContentTransformObjectCommand::undo()
{
    beginUndo();
    apply(m_oldGeometry);
    updateViews(true, false, true);
    endUndo();
}

// ---- text edit

ContentEditTextCommand::ContentEditTextCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk,
                                               EditTextType type, unsigned int position, const QString& text, const QString& inserted)
    : AbstractContentCommand(ContentEditText, doc, pageIndex, trunk)
    , TextEditCommandHelper(type, position, text, inserted)
{
    // Set only for a text object. The text helpers below check textObject and do nothing without
    // it, while hiding and showing work through the trunk for either kind.
    SX::Content::IRichObject* rich = getSxRichObject();
    if (richTypeOf(rich) == SX::rich_type_text)
        textObject = static_cast<SX::Content::IRichText*>(rich);
    // Must run in the constructor, the last moment at which the removed characters may still be in
    // the object with their styles.
    keepRemovedStyles();
    updateText();
}

void ContentEditTextCommand::keepRemovedStyles()
{
    SX::Content::IRichText* object = textObject;
    const QString removed = TextEditCommandHelper::text();
    if (!object || removed.isEmpty() || (type() != RemoveForward && type() != RemoveBackward))
        return;
    // The editor announces a removal before it makes it; a caller that removed first finds other
    // characters there and the styles are not kept.
    const unsigned length = unsigned(removed.length());
    // A forward removal starts at its position, a backward one ends there: 3 characters removed
    // backward at 8 began at 5. When the position is smaller than the length this subtraction
    // wraps, and the check below returns before the value is used.
    const unsigned start = type() == RemoveForward ? position() : position() - length;
    if (type() == RemoveBackward && position() < length)
        return;
    const bool same = SX::guarded(QStringLiteral("sxRichText->get_Text()"),
                                  [&] { return SX::toQString(object->get_Text()).mid(int(start), int(length)) == removed; }, false);
    if (same)
        m_removedStyles = stylesAt(start, length);
}

// All or nothing: the list has one style per character, or is empty if the range passes the end of
// the text or a style is missing. insertText() relies on this by comparing the two lengths.
ContentEditTextCommand::Styles ContentEditTextCommand::stylesAt(unsigned start, unsigned length) const
{
    SX::Content::IRichText* object = textObject;
    Styles styles;
    if (!object)
        return styles;
    const bool ok = SX::guarded(QStringLiteral("ContentEditTextCommand::stylesAt()"), [&] {
        if (start + length > object->get_Length())
            return false;
        for (unsigned i = 0; i < length; ++i) {
            SX::Content::ITextStyle* style = object->GetStyle(start + i);
            if (!style)
                return false;
            // A clone keeps the look the character has now, independent of later changes to the
            // style in the object.
            styles.append(SX::ObjPtr<SX::Content::ITextStyle>(style->Clone()));
        }
        return true;
    }, false);
    return ok ? styles : Styles();
}

void ContentEditTextCommand::updateText()
{
    // Tested first because a replacement also has one of the remove types and would otherwise be
    // labelled as a plain removal.
    if (isReplacement()) {
        setText(replacementLabel(QStringLiteral("Content: Edit text (replace %1 at %2 with %3)")));
        return;
    }
    switch (type()) {
    case Insert: setText(label(QStringLiteral("Content: Edit text (insert %1 at %2)"))); break;
    case RemoveForward: setText(label(QStringLiteral("Content: Edit text (remove forward %1 at %2)"))); break;
    case RemoveBackward: setText(label(QStringLiteral("Content: Edit text (remove backward %1 at %2)"))); break;
    case RemoveObject: setText(QStringLiteral("Content: Edit text (remove object)")); break;
    }
}

// Puts text in with its saved styles if there is exactly one per character, and as plain text
// otherwise. An empty or partial style list is therefore a valid argument.
void ContentEditTextCommand::insertText(unsigned position, const QString& text, const Styles& styles)
{
    SX::Content::IRichText* object = textObject;
    if (!object || text.isEmpty())
        return;
    if (styles.size() != text.length()) {
        const std::wstring wide = text.toStdWString();
        SX::guarded(QStringLiteral("sxRichText->InsertText()"), [&] { object->InsertText(position, wide.c_str(), 0); });
        return;
    }
    // Removed text comes back run by run in the styles it had.
    SX::guarded(QStringLiteral("sxRichText->InsertStyledText()"), [&] {
        int start = 0;
        // Neighbours with equal styles go in together. For "abc" at 10 with styles A, A, B, "ab"
        // goes in at 10 and "c" at 12. Going from left to right matters, as each position counts
        // on the runs before it being in already.
        while (start < text.length()) {
            SX::Content::ITextStyle* style = styles.at(start).get();
            int end = start + 1;
            while (end < text.length() && style->IsEqual(styles.at(end).get()))
                ++end;
            const std::wstring run = text.mid(start, end - start).toStdWString();
            object->InsertStyledText(run.c_str(), style, position + unsigned(start));
            start = end;
        }
    });
}

void ContentEditTextCommand::removeText(unsigned position, unsigned length)
{
    SX::Content::IRichText* object = textObject;
    if (!object || length == 0)
        return;
    SX::guarded(QStringLiteral("sxRichText->RemoveText()"), [&] { object->RemoveText(position, length); });
}

// Undo and redo ask this after each change to decide whether the object should be visible.
// Something that is not a text object counts as having no text.
bool ContentEditTextCommand::hasText() const
{
    SX::Content::IRichText* object = textObject;
    return object && SX::guarded(QStringLiteral("sxRichText->get_HasText()"), [object] { return object->get_HasText(); }, false);
}

// Selecting comes first because it may change the tool mode, and the cursor must be moved in the
// new one. Equal ends give a caret without a selection.
void ContentEditTextCommand::placeCaret(unsigned position)
{
    selectObject();
    if (AbstractToolMode* tool = currentToolMode())
        tool->moveTextCursor(position, position);
}

void ContentEditTextCommand::selectRemoved()
{
    selectObject();
    const unsigned start = editStart(), end = start + unsigned(TextEditCommandHelper::text().length());
    // The second end is the side position() stands on. "abc" removed forward at 5 gives 8 to 5,
    // removed backward at 8 gives 5 to 8.
    if (AbstractToolMode* tool = currentToolMode())
        tool->moveTextCursor(type() == RemoveForward ? end : start, type() == RemoveForward ? start : end);
}

void ContentEditTextCommand::redo()
{
    beginRedo();
    const QString edited = TextEditCommandHelper::text();
    const unsigned length = unsigned(edited.length());
    // Checked before the first redo, because this type has to hide the object even then; for the
    // other types the text has already changed.
    if (type() == RemoveObject) {
        hideObject();
    } else if (isFirstRedo()) {
        // The editor has made the change itself, so repeating it here would insert or remove the
        // characters twice.
        updateViews(false, false, true);
    } else {
        bool caret = true;
        unsigned at = position();
        switch (type()) {
        case Insert:
            // The styles were read by the undo that took this text out, so typed text comes back
            // with its look.
            insertText(position(), edited, m_insertedStyles);
            // Undoing the insertion may have emptied the text and hidden the object.
            if (hasText())
                showObject();
            at = position() + length;
            break;
        case RemoveForward:
        case RemoveBackward:
            at = editStart();
            // Also covers a replacement: with "abc" at 5 replaced by "xy", 5 to 8 is removed, "xy"
            // goes in at 5 and the caret ends at 7. For a plain removal inserted() is empty and
            // the insertion does nothing.
            removeText(at, length);
            insertText(at, inserted(), m_insertedStyles);
            at += unsigned(inserted().length());
            // An object left without text is hidden, not deleted, so undo can fill it again. No
            // caret is placed then, since that would select the hidden object.
            if (!hasText() || isObjectRemoved()) {
                hideObject();
                caret = false;
            }
            break;
        case RemoveObject: break;
        }
        if (caret)
            placeCaret(at);
        updateViews(true, false, true);
    }
    endRedo();
}

void ContentEditTextCommand::undo()
{
    beginUndo();
    const QString edited = TextEditCommandHelper::text();
    const unsigned length = unsigned(edited.length());
    switch (type()) {
    case Insert:
        // Read before the removal, as afterwards the characters and their styles are gone. The
        // next redo uses them.
        m_insertedStyles = stylesAt(position(), length);
        removeText(position(), length);
        if (!hasText())
            hideObject();
        else
            placeCaret(position());
        break;
    case RemoveForward:
    case RemoveBackward: {
        const unsigned start = editStart();
        const unsigned typed = unsigned(inserted().length());
        // Replacement text has to go first: it stands where the removed text belongs, and its
        // styles are read while it is still there.
        if (typed) {
            m_insertedStyles = stylesAt(start, typed);
            removeText(start, typed);
        }
        insertText(start, edited, m_removedStyles);
        // Needed when redo hid the object because no text was left; the text goes in before the
        // object is shown.
        if (hasText() || isObjectRemoved())
            showObject();
        // A replacement began with a selection, so that is restored; a plain removal gets just its
        // caret back.
        if (isReplacement())
            selectRemoved();
        else
            placeCaret(position());
        break;
    }
    case RemoveObject:
        showObject();
        selectObject();
        break;
    }
    updateViews(true, false, true);
    endUndo();
}

// The helper decides whether the two edits join and combines their texts; this adds the page and
// object checks and keeps the style lists in step with the text.
bool ContentEditTextCommand::mergeWith(const QUndoCommand* other)
{
    auto* newer = dynamic_cast<const ContentEditTextCommand*>(other);
    if (!newer || newer->commandType() != commandType() || newer->pageIndex() != pageIndex() ||
        !SX::isSameObject(trunk(), newer->trunk()))
        return false;
    // Taken before the helper's merge changes the text. The comparison afterwards shows whether
    // the main text grew; if not, the removed styles still fit and are left alone.
    const int before = TextEditCommandHelper::text().length();
    if (!TextEditCommandHelper::mergeWith(*newer))
        return false;
    if (TextEditCommandHelper::text().length() != before) {
        // Both sides need a full set of styles. Joining a full one with a missing one would shift
        // styles onto the wrong characters, so the list is dropped and undo inserts plain text.
        if (m_removedStyles.size() != before || newer->m_removedStyles.size() != newer->TextEditCommandHelper::text().length())
            m_removedStyles.clear();
        else if (type() == RemoveBackward)
            m_removedStyles = newer->m_removedStyles + m_removedStyles;
        else if (type() == RemoveForward)
            m_removedStyles += newer->m_removedStyles;
    }
    // Read again at the next undo.
    m_insertedStyles.clear();
    updateText();
    setMerged();
    return true;
}

// ---- push operations of the undo stack

void UndoStack::pushContentCreateObjectCommand(unsigned int pageIndex, SX::IRefObject* object)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushCommand(new ContentCreateObjectCommand(docWrapper(), pageIndex, trunk));
}

// The object must still be visible on its page; the command hides it at its first redo.
void UndoStack::pushContentRemoveObjectCommand(unsigned int pageIndex, SX::IRefObject* object)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushCommand(new ContentRemoveObjectCommand(docWrapper(), pageIndex, trunk));
}

// Typing is pushed as mergeable, so consecutive insertions can become one undo step. The position
// is where the text was inserted, not the caret after it.
void UndoStack::pushContentTextInsert(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& text)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushMergeableCommand(new ContentEditTextCommand(docWrapper(), pageIndex, trunk, TextEditCommandHelper::Insert, position, text));
}

// The position is the start of the removed text. Push before the characters are deleted, otherwise
// their styles cannot be saved.
void UndoStack::pushContentTextRemoveForward(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& text)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushMergeableCommand(
            new ContentEditTextCommand(docWrapper(), pageIndex, trunk, TextEditCommandHelper::RemoveForward, position, text));
}

// The position is the end of the removed text, where the caret stood before the removal.
void UndoStack::pushContentTextRemoveBackward(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& text)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushMergeableCommand(
            new ContentEditTextCommand(docWrapper(), pageIndex, trunk, TextEditCommandHelper::RemoveBackward, position, text));
}

// The direction tells which end of the removed text position is: its start if forward, its end if
// not. It also decides on which side the caret stands when undo selects that text again.
void UndoStack::pushContentTextReplace(unsigned int pageIndex, SX::IRefObject* object, unsigned int position, const QString& removed,
                                       bool forward, const QString& inserted)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushMergeableCommand(new ContentEditTextCommand(docWrapper(), pageIndex, trunk,
                                                        forward ? TextEditCommandHelper::RemoveForward : TextEditCommandHelper::RemoveBackward,
                                                        position, removed, inserted));
}

// Position 0 and the empty text are not used for editing; this type just hides the whole object
// and shows it again.
void UndoStack::pushContentTextObjectRemove(unsigned int pageIndex, SX::IRefObject* object)
{
    if (SX::Content::IObjectTrunk* trunk = asTrunk(object))
        pushMergeableCommand(
            new ContentEditTextCommand(docWrapper(), pageIndex, trunk, TextEditCommandHelper::RemoveObject, 0, QString()));
}
