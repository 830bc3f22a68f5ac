/*
 * Makes creating, removing, restyling, transforming and text editing of annotations undoable, and
 * gives the undo stack the functions that push these commands. A command keeps its own reference
 * to the annotation, so undo and redo take the same object out of the page's collection and put it
 * back. Creations and transforms are already done in the engine when their command is pushed: the
 * first redo does the bookkeeping, and later ones replay the change. A change that leaves the
 * annotation on the page is followed by its modified date, a word to the annotations model and a
 * repaint.
 */
#include "core/undocommands/annotcommands.h"

#include "core/abstracttoolmode.h"
#include "core/docwrapper.h"
#include "core/models/annotsmodel.h"
#include "core/models/pagesmodel.h"
#include "core/properties/charformatproperty.h"
#include "core/properties/objectgeometry.h"
#include "core/properties/propertyobjects.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "shared/enums.h"
#include "shared/logging.h"
#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>


namespace {

AnnotsModel* annotsModelOf(DocWrapper* doc)
{
    return doc ? qobject_cast<AnnotsModel*>(doc->annotsModel()) : nullptr;
}

// A null annotation and a failed engine call both give false, so callers read false as "not known
// to be of this kind".
template <class F>
bool annotTest(SX::IRefObject* annot, F test)
{
    return annot && SX::guarded(QStringLiteral("SX::ObjectTypes"), [&] { return test(annot); }, false);
}

QString createText(SX::IRefObject* annot)
{
    // A failed query yields 0, which passes neither mask test below. Text markups and shapes are
    // families of types and are tested by mask; the other kinds must match exactly.
    const quint64 type = SX::guarded(QStringLiteral("SX::ObjectTypes::objectType()"), [annot] { return SX::ObjectTypes::objectType(annot); }, quint64(0));
    using namespace SX::ObjectTypes;
    if (type == AnnotFreeText)
        return QStringLiteral("typewriter");
    if (type == AnnotNote)
        return QStringLiteral("sticky note");
    if (type & TextMarkupMask)
        return QStringLiteral("markup annot");
    if (type & ShapeAnnotMask)
        return QStringLiteral("shape");
    if (type == AnnotInk)
        return QStringLiteral("pencil");
    if (type == AnnotStamp)
        return QStringLiteral("stamp");
    return QStringLiteral("annot");
}

} // namespace

// ---- AbstractAnnotCommand

AbstractAnnotCommand::AbstractAnnotCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot)
    : AbstractUndoCommand(type, doc, pageIndex)
    , m_sxAnnots(doc ? doc->sxAnnots(pageIndex) : nullptr)
    , m_modifiedDate(SX::currentDateTime())
{
    // This reference keeps the annotation alive while it is out of the collection, between
    // removeAnnot and restoreAnnot.
    if (annot)
        annot->AddRef();
    m_sxAnnot = annot;
    // The page is flagged as soon as the command is made, before its first redo, and the undo
    // methods do not take the flag back.
    if (PagesModel* pages = doc ? doc->pagesModel() : nullptr)
        pages->setPageFlag(pageIndex, PagesModel::HasModifiedAnnot, true);
}

AbstractAnnotCommand::~AbstractAnnotCommand() = default;

bool AbstractAnnotCommand::isPageLayer() const
{
    SX::IRefObject* a = m_sxAnnot.get();
    return annotTest(a, [](SX::IRefObject* o) {
        return SX::ObjectTypes::isStamp(o) || SX::ObjectTypes::isTextMarkup(o) || SX::ObjectTypes::isFreeText(o);
    });
}

bool AbstractAnnotCommand::isInCollection() const
{
    SX::PDF::IAnnots* annots = m_sxAnnots;
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    // A failed IndexOf gives -1 and so counts as absent: removeAnnot then stops, while
    // restoreAnnot goes on to try the insertion.
    return annots && a && SX::guarded(QStringLiteral("sxAnnots->IndexOf()"), [=] { return annots->IndexOf(a); }, -1) >= 0;
}

void AbstractAnnotCommand::removeAnnot()
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    if (!a)
        return;
    // The selection and the object under the cursor are let go before the engine removes the
    // annotation, so the tool does not go on pointing at something that has left the page. The
    // selection is cleared even if the annotation is already out of the collection.
    if (isSelectedInToolMode(a))
        clearToolModeSelection();
    if (!isInCollection())
        return;
    if (AbstractToolMode* tool = currentToolMode())
        tool->clearObjectUnderCursor(a);
    // Straight out of the collection: a removal made while another tool mode is current must
    // leave the page too, or the stack would count it removed while it stays.
    SX::PDF::IAnnots* annots = m_sxAnnots;
    if (!SX::guarded(QStringLiteral("sxAnnots->Remove()"), [=] { annots->Remove(a); }))
        return;
    // Reached only when the engine really removed it, which keeps the model in step with the
    // collection.
    if (AnnotsModel* model = annotsModelOf(docWrapper()))
        model->onIAnnotRemoved(pageIndex(), a);
}

void AbstractAnnotCommand::restoreAnnot()
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    // An annotation that never left the page is not inserted twice, so callers may ask for a
    // restore after an edit without knowing whether an earlier step had removed it.
    if (!a || !m_sxAnnots || isInCollection())
        return;
    SX::PDF::IAnnots* annots = m_sxAnnots;
    if (!SX::guarded(QStringLiteral("sxAnnots->InsertExisting()"), [=] { annots->InsertExisting(a, 0); }))
        return;
    if (AnnotsModel* model = annotsModelOf(docWrapper()))
        model->onIAnnotInserted(pageIndex(), a);
}

void AbstractAnnotCommand::resetSxAppearance()
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    if (!a)
        return;
    QString code;
    // A failure is logged and goes no further: the change that led here stays in place and the
    // command runs on.
    if (!SX::guardedWithCode(QStringLiteral("sxAnnot->ResetAppearance()"), [a] { a->ResetAppearance(); }, code))
        qCWarning(lcDocUndo) << "sxAnnot->ResetAppearance() failed!" << code << a;
}

QString AbstractAnnotCommand::contents() const
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    return a ? SX::guarded(QStringLiteral("sxAnnot->get_Description()"), [a] { return SX::toQString(a->get_Description()); },
                           QString())
             : QString();
}

bool AbstractAnnotCommand::isContentsEmpty() const
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    // A missing annotation or a failed read counts as empty. The text commands take an annotation
    // with empty contents off the page, so this fallback decides more than a label.
    return !a || SX::guarded(QStringLiteral("SX::Utils::isEmpty()"), [a] { return SX::Utils::isEmpty(a->get_Description()); },
                             true);
}

void AbstractAnnotCommand::setContents(const QString& text)
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    if (!a)
        return;
    // The engine rebuilds the free text's rich text from the contents.
    const std::wstring w = text.toStdWString();
    // The engine gets a bare pointer into w, which therefore has to be a named local that outlives
    // the call.
    SX::guarded(QStringLiteral("sxAnnot->set_Description()"), [a, &w] { a->set_Description(w.c_str()); });
}

void AbstractAnnotCommand::insertText(unsigned int position, const QString& text)
{
    if (isSelectedInToolMode(m_sxAnnot.get()))
        clearToolModeSelection();
    QString now = contents();
    // The position is held to the text's length, because QString::insert past the end would pad
    // with spaces. Inserting "x" at 9 into "abc" gives "abcx".
    now.insert(int(qMin<unsigned>(position, unsigned(now.size()))), text);
    setContents(now);
}

void AbstractAnnotCommand::removeText(unsigned int position, unsigned int length)
{
    if (isSelectedInToolMode(m_sxAnnot.get()))
        clearToolModeSelection();
    QString now = contents();
    // A length that runs past the end removes just what is there: removing 10 characters at 1 from
    // "abcd" leaves "a".
    now.remove(int(qMin<unsigned>(position, unsigned(now.size()))), int(length));
    setContents(now);
}

SX::sx_date AbstractAnnotCommand::readModifiedDate() const
{
    SX::sx_date date{};
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    // A call that fails or reports no date may have left something in the structure, so it is
    // zeroed again. Undo later writes back whatever this returned.
    if (a && !SX::guarded(QStringLiteral("sxAnnot->get_ModifiedDate()"), [a, &date] { return a->get_ModifiedDate(&date); }, false))
        date = SX::sx_date{};
    return date;
}

void AbstractAnnotCommand::writeModifiedDate(const SX::sx_date& date)
{
    SX::PDF::IAnnot* a = m_sxAnnot.get();
    if (a)
        SX::guarded(QStringLiteral("sxAnnot->set_ModifiedDate()"), [a, &date] { a->set_ModifiedDate(date); });
}

void AbstractAnnotCommand::notifyModified()
{
    if (AnnotsModel* model = annotsModelOf(docWrapper()))
        model->onIAnnotModified(pageIndex(), m_sxAnnot.get());
}

void AbstractAnnotCommand::selectInAnnotsMode()
{
    if (DocWrapper* doc = docWrapper())
        doc->switchToSelectAnnotsMode(int(pageIndex()), m_sxAnnot.get());
}

// ---- AnnotCreateObjectCommand

AnnotCreateObjectCommand::AnnotCreateObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot)
    : AbstractAnnotCommand(AnnotCreateObject, doc, pageIndex, annot)
{
    // The annotation is on the page before the command exists, so its date and appearance are
    // settled here, once, and redo need not repeat them.
    writeModifiedDate(m_modifiedDate);
    notifyModified();
    resetSxAppearance();
    setText(QStringLiteral("Annots: Create %1").arg(createText(annot)));
}

void AnnotCreateObjectCommand::redo()
{
    beginRedo();
    if (isFirstRedo()) {
        // The engine already holds the new annotation, so only the model has to hear of it.
        // restoreAnnot would not do here: it finds the annotation in the collection and returns
        // before it tells the model.
        if (AnnotsModel* model = annotsModelOf(docWrapper()))
            model->onIAnnotInserted(pageIndex(), annot());
        ToolModesProvider* tools = docWrapper() ? docWrapper()->toolModesProvider() : nullptr;
        // A pasted annotation does not open its description for editing; one the user has just
        // drawn does.
        if (tools && !tools->isPasting())
            emit tools->startEditAnnotDescription();
    } else {
        restoreAnnot();
        selectInAnnotsMode();
    }
    updateAnnotViews();
    endRedo();
}

void AnnotCreateObjectCommand::undo()
{
    beginUndo();
    // Selecting comes first, while the annotation is still on the page; removeAnnot then finds it
    // selected and clears the selection.
    selectInAnnotsMode();
    removeAnnot();
    updateAnnotViews();
    endUndo();
}

// ---- AnnotRemoveObjectCommand

AnnotRemoveObjectCommand::AnnotRemoveObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot)
    : AbstractAnnotCommand(AnnotRemoveObject, doc, pageIndex, annot)
{
    setText(QStringLiteral("Annots: Remove %1").arg(createText(annot)));
}

void AnnotRemoveObjectCommand::redo()
{
    beginRedo();
    // The command does the removal itself, so the first redo and later ones take the same path.
    removeAnnot();
    updateAnnotViews();
    endRedo();
}

void AnnotRemoveObjectCommand::undo()
{
    beginUndo();
    // The annotation has to be back in the collection before the tool mode can select it.
    restoreAnnot();
    selectInAnnotsMode();
    updateAnnotViews();
    endUndo();
}

// ---- AnnotPropertyCommand

AnnotPropertyCommand::AnnotPropertyCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot, ObjectPropertyPtr newValue)
    : AbstractAnnotCommand(AnnotPropertyChange, doc, pageIndex, annot)
    , m_propertyType(newValue ? int(newValue->type()) : -1)
    , m_newValue(std::move(newValue))
{
    // m_propertyType reads newValue before the next initializer moves it away, so it must be
    // declared ahead of m_newValue in the class. It is -1 when there is no new value, and then no
    // old one is read either.
    if (m_propertyType == Enums::CharFormat) {
        CharFormatStruct_v2 old = SX::guarded(QStringLiteral("CharFormatStruct_v2(sxAnnot)"), [annot] { return CharFormatStruct_v2(annot); },
                                              CharFormatStruct_v2());
        // An old character format is not stored as it was read: it is first merged with the new
        // one. Other property types are read whole from the annotation.
        old.merge(static_cast<const ObjectCharFormat&>(*m_newValue).format, CharFormatStruct_v2::MergeDifferent);
        m_oldValue = createObjectPropertyFromVariant(Enums::CharFormat, doc, QVariant::fromValue(old));
        qCWarning(lcUiCharFormat) << "Save for undo" << bool(m_oldValue);
    } else if (m_propertyType >= 0) {
        m_oldValue = createObjectPropertyFromObject(m_propertyType, doc, annot);
    }
    // The old date and box, like the old value, must be read before the first redo applies the new
    // value; afterwards they could not be recovered.
    m_oldModifiedDate = readModifiedDate();
    m_isFreeText = annotTest(annot, [](SX::IRefObject* o) { return SX::ObjectTypes::isFreeText(o); });
    m_boxBefore = box();
    updateText();
}

void AnnotPropertyCommand::updateText()
{
    // Called again after a merge, so that the label names the newest value.
    setText(QStringLiteral("Annots: Change property from %1 to %2")
                .arg(m_oldValue ? m_oldValue->toString() : QString(), m_newValue ? m_newValue->toString() : QString()));
}

void AnnotPropertyCommand::apply(const ObjectPropertyPtr& value)
{
    SX::PDF::IAnnot* a = annot();
    if (value && a)
        SX::guarded(QStringLiteral("AbstractObjectProperty::applyTo()"), [&] { value->applyTo(a); });
}

void AnnotPropertyCommand::redo()
{
    beginRedo();
    apply(m_newValue);
    // The box is known only once an undo has recorded it. It is set after the value, so that the
    // recorded box has the last word over any resizing the value brings.
    if (m_isFreeText && !isFirstRedo() && m_hasBoxAfter)
        setBox(m_boxAfter);
    refreshSelectionProperty(annot(), m_propertyType, !isFirstRedo());
    resetSxAppearance();
    // The date kept by the command is written, not the present time, so a replay gives the
    // annotation the date it had before the undo.
    writeModifiedDate(m_modifiedDate);
    notifyModified();
    if (!isFirstRedo())
        selectInAnnotsMode();
    if (AbstractToolMode* tool = currentToolMode())
        tool->updateTrackerStyle();
    updateAnnotViews();
    endRedo();
}

void AnnotPropertyCommand::undo()
{
    beginUndo();
    // Taken here, so that a later change merged into this one counts too.
    m_boxAfter = box();
    m_hasBoxAfter = true;
    apply(m_oldValue);
    // For a free text, giving back the old value need not give back the old box, so the box is
    // restored separately.
    if (m_isFreeText)
        setBox(m_boxBefore);
    refreshSelectionProperty(annot(), m_propertyType, true);
    resetSxAppearance();
    writeModifiedDate(m_oldModifiedDate);
    notifyModified();
    selectInAnnotsMode();
    if (AbstractToolMode* tool = currentToolMode())
        tool->updateTrackerStyle();
    updateAnnotViews();
    endUndo();
}

bool AnnotPropertyCommand::mergeWith(const QUndoCommand* other)
{
    const auto* newer = dynamic_cast<const AnnotPropertyCommand*>(other);
    // On a refusal nothing here has been altered, and both commands stay on the stack as separate
    // steps.
    if (!newer || newer->id() != id() || newer->annot() != annot() || newer->m_propertyType != m_propertyType || !m_oldValue ||
        !m_newValue || !newer->m_newValue)
        return false;
    if (!isMergeablePropertyChange(m_oldValue, m_newValue))
        return false;
    // Only the new value is taken over. A change from 1 to 2 followed by one from 2 to 3 becomes 1
    // to 3, and a single undo returns to 1. The value is rebuilt from a variant because QUndoStack
    // deletes the newer command after a merge.
    m_newValue = createObjectPropertyFromVariant(m_propertyType, docWrapper(), newer->m_newValue->toVariant());
    updateText();
    setMerged();
    return true;
}

// ---- AnnotTransformObjectCommand

AnnotTransformObjectCommand::AnnotTransformObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot,
                                                         ObjectPropertyPtr oldGeometry)
    : AbstractAnnotCommand(AnnotTransformObject, doc, pageIndex, annot)
    , m_oldGeometry(std::move(oldGeometry))
    , m_newGeometry(createObjectPropertyFromObject(Enums::Geometry, doc, annot))
    , m_oldModifiedDate(readModifiedDate())
{
    // The new geometry was read from the annotation itself, so the transform must be finished
    // before the command is made; the caller has to save the old geometry beforehand and hand it
    // in.
    setText(QStringLiteral("Annots: Transform object from %1 to %2")
                .arg(m_oldGeometry ? m_oldGeometry->toString() : QString(), m_newGeometry ? m_newGeometry->toString() : QString()));
}

bool AnnotTransformObjectCommand::isErasedInk() const
{
    if (!annotTest(annot(), [](SX::IRefObject* o) { return SX::ObjectTypes::isInk(o); }))
        return false;
    // An ink without strokes is treated as removed, whether its geometry is missing, null or
    // merely without segments. The answer depends on m_newGeometry, which redo and undo leave
    // alone, so both take matching branches. The cast is reached only with a non-null property
    // made for Enums::Geometry.
    return !m_newGeometry || m_newGeometry->toVariant().isNull() ||
           static_cast<const ObjectGeometry&>(*m_newGeometry).segmentsAreEmpty();
}

void AnnotTransformObjectCommand::applyGeometry(const ObjectPropertyPtr& geometry)
{
    SX::PDF::IAnnot* a = annot();
    if (geometry && a)
        SX::guarded(QStringLiteral("ObjectGeometry::applyTo()"), [&] { geometry->applyTo(a); });
    // Runs even when there was no geometry to apply, so the cached one is dropped in any case. The
    // panel is not asked to read again.
    refreshSelectionProperty(a, Enums::Geometry, false);
    resetSxAppearance();
}

void AnnotTransformObjectCommand::redo()
{
    beginRedo();
    const bool shape = annotTest(annot(), [](SX::IRefObject* o) { return SX::ObjectTypes::isShapeAnnot(o); });
    const bool erased = isErasedInk();
    // On the first redo the tool has already moved the annotation, so the geometry is applied only
    // on a replay.
    if (!isFirstRedo()) {
        if (shape)
            clearToolModeSelection();
        if (!erased) {
            applyGeometry(m_newGeometry);
            selectInAnnotsMode();
        }
    }
    // Also holds for the first redo: erasing the last stroke leaves an empty ink in the
    // collection, and this takes it out. No date is written to it then.
    if (erased) {
        removeAnnot();
    } else {
        writeModifiedDate(m_modifiedDate);
        notifyModified();
    }
    updateAnnotViews();
    endRedo();
}

void AnnotTransformObjectCommand::undo()
{
    beginUndo();
    if (annotTest(annot(), [](SX::IRefObject* o) { return SX::ObjectTypes::isShapeAnnot(o); }))
        clearToolModeSelection();
    // Comes first, so that the geometry, the selection and the date below go to an annotation that
    // is on the page again.
    if (isErasedInk())
        restoreAnnot();
    applyGeometry(m_oldGeometry);
    selectInAnnotsMode();
    // Written after the geometry, so the old date is the last thing set on the annotation.
    writeModifiedDate(m_oldModifiedDate);
    notifyModified();
    updateAnnotViews();
    endUndo();
}

// ---- AnnotEditTextCommand

AnnotEditTextCommand::AnnotEditTextCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot, EditTextType type,
                                           unsigned int position, const QString& text, const QString& inserted)
    : AbstractAnnotCommand(AnnotEditText, doc, pageIndex, annot)
    , TextEditCommandHelper(type, position, text, inserted)
    , m_oldModifiedDate(readModifiedDate())
{
    // The box as it was before the editor's change, which the box then follows.
    m_boxBefore = box();
    if (annotTest(annot, [](SX::IRefObject* o) { return SX::ObjectTypes::isTypewriter(o); })) {
        // From its first edit on, a new typewriter is an ordinary listed annotation.
        SX::guarded(QStringLiteral("sxAnnot->set_Subject()"), [annot] { static_cast<SX::PDF::IMarkupAnnot*>(annot)->set_Subject(L""); });
        if (AnnotsModel* model = annotsModelOf(doc))
            model->onIAnnotInserted(pageIndex, annot);
    }
    updateText();
}

AnnotEditTextCommand::~AnnotEditTextCommand()
{
    // A command dropped while undone, or before any redo, must not leave an empty text annotation
    // on the page. One that was merged into another has had its redo run, so isRedone spares its
    // annotation.
    if (!isRedone() && isContentsEmpty())
        removeAnnot();
}

void AnnotEditTextCommand::updateText()
{
    // Tested before the type, because a replacement also carries one of the two remove types and
    // would otherwise get a label that leaves out the inserted text.
    if (isReplacement()) {
        setText(replacementLabel(QStringLiteral("Annots: Edit text (replace %1 at %2 with %3)")));
        return;
    }
    switch (type()) {
    case Insert: setText(label(QStringLiteral("Annots: Edit text (insert %1 at %2)"))); break;
    case RemoveForward: setText(label(QStringLiteral("Annots: Edit text (remove forward %1 at %2)"))); break;
    case RemoveBackward: setText(label(QStringLiteral("Annots: Edit text (remove backward %1 at %2)"))); break;
    case RemoveObject: setText(QStringLiteral("Annots: Edit text (remove object)")); break;
    }
}

void AnnotEditTextCommand::moveCaret(unsigned int caret)
{
    selectInAnnotsMode();
    if (AbstractToolMode* tool = currentToolMode())
        tool->moveTextCursor(caret, caret);
}

void AnnotEditTextCommand::selectRemoved()
{
    selectInAnnotsMode();
    // The qualified name is needed, as QUndoCommand has a text() of its own, the label. With a
    // start of 3 and four removed characters the end is 7; the cursor call gets 7, 3 after a
    // forward removal and 3, 7 otherwise.
    const unsigned start = editStart(), end = start + unsigned(TextEditCommandHelper::text().size());
    if (AbstractToolMode* tool = currentToolMode())
        tool->moveTextCursor(type() == RemoveForward ? end : start, type() == RemoveForward ? start : end);
}

void AnnotEditTextCommand::redo()
{
    beginRedo();
    const unsigned length = unsigned(TextEditCommandHelper::text().size());
    const unsigned start = editStart();
    bool removed = false;
    // There are four ways through: the whole object goes, the first redo follows the open editor,
    // and later redos replay either an insertion or a removal with its optional replacement text.
    if (type() == RemoveObject) {
        removeAnnot();
        removed = true;
    } else if (isFirstRedo()) {
        AbstractToolMode* tool = currentToolMode();
        SX::Viewer::IRichTextEditor* editor = tool ? tool->getActiveTextEditor(annot()) : nullptr;
        // The editor applies the change only after the push, so its text is still the old one. The
        // edit is worked into a copy and stored as the contents; the editor itself is not touched.
        // With no active editor the contents stay as they are.
        if (editor) {
            QString now = SX::guarded(QStringLiteral("sxEditor->get_Text()"), [editor] { return SX::toQString(editor->get_Text()); },
                                      QString());
            if (type() == Insert) {
                now.insert(int(qMin<unsigned>(position(), unsigned(now.size()))), TextEditCommandHelper::text());
            } else {
                // Replacing "ell" at 1 in "hello" by "i" gives "ho" and then "hio". For a plain
                // removal the inserted text is empty and the second step changes nothing.
                now.remove(int(start), int(length));
                now.insert(int(qMin<unsigned>(start, unsigned(now.size()))), inserted());
            }
            setContents(now);
        }
    } else if (type() == Insert) {
        insertText(position(), TextEditCommandHelper::text());
        // The undo may have taken the annotation away because its text had become empty. It
        // returns once there is text again; if it never left, the call does nothing.
        if (!isContentsEmpty())
            restoreAnnot();
        // The caret goes behind the inserted text: position 4 and three characters give 7.
        moveCaret(position() + length);
    } else {
        removeText(start, length);
        insertText(start, inserted());
        // When the edit leaves no text, the annotation goes with it, and the caret is not moved.
        if (isContentsEmpty() || isObjectRemoved()) {
            removeAnnot();
            removed = true;
        } else {
            moveCaret(start + unsigned(inserted().size()));
        }
    }
    // The date, the box and the appearance matter only for an annotation that is still on the
    // page.
    if (!removed) {
        writeModifiedDate(m_modifiedDate);
        notifyModified();
        if (!isFirstRedo() && m_hasBoxAfter)
            setBox(m_boxAfter);
        resetSxAppearance();
    }
    updateViews(false, true, true);
    endRedo();
}

void AnnotEditTextCommand::undo()
{
    beginUndo();
    // Redo gives back the box the text had, as undo gives back the one before.
    m_boxAfter = box();
    m_hasBoxAfter = true;
    // And the date it had: the editor stamps the annotation when it applies the change, after
    // the command was pushed, so the date taken then may be a second early.
    m_modifiedDate = readModifiedDate();
    // The box and date above are recorded before any text is touched, as the steps below change
    // both.
    const unsigned length = unsigned(TextEditCommandHelper::text().size());
    const unsigned start = editStart();
    bool removed = false;
    if (type() == RemoveObject) {
        restoreAnnot();
        selectInAnnotsMode();
    } else if (type() == Insert) {
        removeText(position(), length);
        // If this insertion was all the text there was, undoing it removes the annotation too, and
        // a later redo restores it.
        if (isContentsEmpty()) {
            removeAnnot();
            removed = true;
        } else {
            moveCaret(position());
        }
    } else {
        // The reverse of redo, at the same start: "hio" loses the "i" and becomes "ho", then "ell"
        // goes back in at 1 and gives "hello". The inserted text must go first, or the start would
        // no longer point at it.
        removeText(start, unsigned(inserted().size()));
        insertText(start, TextEditCommandHelper::text());
        if (!isContentsEmpty() || isObjectRemoved())
            restoreAnnot();
        // After a replacement the returned text is selected; after a plain removal only the caret
        // is placed.
        if (isReplacement())
            selectRemoved();
        else
            moveCaret(position());
    }
    if (!removed) {
        writeModifiedDate(m_oldModifiedDate);
        notifyModified();
        setBox(m_boxBefore);
        resetSxAppearance();
    }
    updateViews(false, true, true);
    endUndo();
}

SX::sx_rect AbstractAnnotCommand::box() const
{
    // A missing annotation gives a rectangle of zeros, which also stands if the read fails before
    // filling it.
    SX::sx_rect r{0, 0, 0, 0};
    if (SX::PDF::IAnnot* a = annot())
        SX::guarded(QStringLiteral("sxAnnot->get_Rect()"), [a, &r] { a->get_Rect(&r); });
    return r;
}

void AbstractAnnotCommand::setBox(const SX::sx_rect& r)
{
    SX::PDF::IAnnot* a = annot();
    const SX::sx_rect now = box();
    // qFuzzyCompare is relative and fails when one side is 0, hence the shift by 1: 0 and 1e-13
    // count as equal once they are compared as 1 and 1 + 1e-13. A box that has not changed is not
    // written, which also spares the update of a free text.
    if (!a || (qFuzzyCompare(now.x + 1, r.x + 1) && qFuzzyCompare(now.y + 1, r.y + 1) && qFuzzyCompare(now.width + 1, r.width + 1) &&
               qFuzzyCompare(now.height + 1, r.height + 1)))
        return;
    SX::guarded(QStringLiteral("sxAnnot->set_Rect()"), [a, &r] {
        a->set_Rect(r);
        // The type check is what allows the cast; a free text is updated after its rectangle
        // changes, other kinds are not.
        if (a->get_Type() == SX::PDF::annot_type_freetext)
            static_cast<SX::PDF::IFreeText*>(a)->Update();
    });
}

bool AnnotEditTextCommand::mergeWith(const QUndoCommand* other)
{
    const auto* newer = dynamic_cast<const AnnotEditTextCommand*>(other);
    // The helper's merge stands last in the condition, so the text is joined only when type, page
    // and annotation already match.
    if (!newer || newer->id() != id() || newer->pageIndex() != pageIndex() || newer->annot() != annot() ||
        !TextEditCommandHelper::mergeWith(*newer))
        return false;
    // The joined edit counts as made now, so its date is renewed. The old date and the box from
    // before stay those of the first edit, and one undo goes back to them.
    m_modifiedDate = SX::currentDateTime();
    updateText();
    setMerged();
    return true;
}

// ---- the undo stack's annotation pushes

namespace {

SX::PDF::IAnnot* asAnnot(SX::IRefObject* object)
{
    // A null object and a failed query both give null, and the push functions below then add
    // nothing to the stack.
    return object ? SX::guarded(QStringLiteral("get_ObjectKind()"), [object] { return PropertyObjects::asAnnot(object); }, nullptr) : nullptr;
}

} // namespace

void UndoStack::pushAnnotCreateObjectCommand(unsigned int pageIndex, SX::IRefObject* annot)
{
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushCommand(new AnnotCreateObjectCommand(docWrapper(), pageIndex, a));
}

void UndoStack::pushAnnotRemoveObjectCommand(unsigned int pageIndex, SX::IRefObject* annot)
{
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushCommand(new AnnotRemoveObjectCommand(docWrapper(), pageIndex, a));
}

void UndoStack::pushAnnotTextInsert(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& text)
{
    // Text edits go through the mergeable push, so that typing can join into one step; creations
    // and removals of whole annotations are pushed as steps of their own.
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushMergeableCommand(new AnnotEditTextCommand(docWrapper(), pageIndex, a, TextEditCommandHelper::Insert, position, text));
}

void UndoStack::pushAnnotTextRemoveForward(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& text)
{
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushMergeableCommand(new AnnotEditTextCommand(docWrapper(), pageIndex, a, TextEditCommandHelper::RemoveForward, position, text));
}

void UndoStack::pushAnnotTextRemoveBackward(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& text)
{
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushMergeableCommand(new AnnotEditTextCommand(docWrapper(), pageIndex, a, TextEditCommandHelper::RemoveBackward, position, text));
}

void UndoStack::pushAnnotTextReplace(unsigned int pageIndex, SX::IRefObject* annot, unsigned int position, const QString& removed,
                                     bool forward, const QString& inserted)
{
    // The direction does not alter the resulting text here, but it is kept as the remove type,
    // from which undo takes the order of the selection's ends.
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushMergeableCommand(new AnnotEditTextCommand(docWrapper(), pageIndex, a,
                                                      forward ? TextEditCommandHelper::RemoveForward : TextEditCommandHelper::RemoveBackward,
                                                      position, removed, inserted));
}

void UndoStack::pushAnnotTextObjectRemove(unsigned int pageIndex, SX::IRefObject* annot)
{
    // Position 0 and the empty text carry no meaning for this type: redo takes the whole
    // annotation away and undo puts it back without editing its contents.
    if (SX::PDF::IAnnot* a = asAnnot(annot))
        pushMergeableCommand(new AnnotEditTextCommand(docWrapper(), pageIndex, a, TextEditCommandHelper::RemoveObject, 0, QString()));
}
