#pragma once
// The undo commands of annotations: create, remove, property change, transform and text edit. Each
// holds one annotation of one page; a removed annotation stays alive in its command, out of its
// page's collection, and goes back on undo. Built only by the push operations of UndoStack.

#include "core/properties/abstractobjectproperty.h"
#include "core/undocommands/abstractundocommand.h"
#include "core/undocommands/texteditcommandhelper.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>

namespace SX {
namespace PDF {
struct IAnnot;
struct IAnnots;
} // namespace PDF
} // namespace SX

class AbstractAnnotCommand : public AbstractUndoCommand {
    Q_OBJECT
public:
    // Takes a reference on annot, and marks the page as one with a changed annotation.
    AbstractAnnotCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot);
    ~AbstractAnnotCommand() override;

    SX::PDF::IAnnot* annot() const { return m_sxAnnot.get(); }

protected:
    // Stamps, text markups and free texts are drawn with the page.
    bool isPageLayer() const;
    void updateAnnotViews() { updateViews(isPageLayer(), true, true); }
    // Takes the annotation out of its page's collection, whatever tool mode is current.
    void removeAnnot();
    // Puts it back when the collection lacks it.
    void restoreAnnot();
    bool isInCollection() const;
    void resetSxAppearance();
    bool isContentsEmpty() const;
    QString contents() const;
    void setContents(const QString& text);
    void insertText(unsigned int position, const QString& text);
    void removeText(unsigned int position, unsigned int length);
    // The annotation's modification date; a zero date when it has none.
    SX::sx_date readModifiedDate() const;
    // A zero date removes the annotation's date.
    void writeModifiedDate(const SX::sx_date& date);
    void notifyModified();
    void selectInAnnotsMode();
    // The annotation's rectangle; setting it lays a free text out again.
    SX::sx_rect box() const;
    void setBox(const SX::sx_rect& r);

    SX::PDF::IAnnots* m_sxAnnots = nullptr; // the page's collection, alive as long as the document
    SX::ObjPtr<SX::PDF::IAnnot> m_sxAnnot;
    SX::sx_date m_modifiedDate{};
};

class AnnotCreateObjectCommand : public AbstractAnnotCommand {
    Q_OBJECT
public:
    // The annotation is on its page already.
    AnnotCreateObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot);
    void redo() override;
    void undo() override;
};

class AnnotRemoveObjectCommand : public AbstractAnnotCommand {
    Q_OBJECT
public:
    AnnotRemoveObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot);
    void redo() override;
    void undo() override;
};

class AnnotPropertyCommand : public AbstractAnnotCommand {
    Q_OBJECT
public:
    // The first redo applies newValue.
    AnnotPropertyCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot, ObjectPropertyPtr newValue);
    void redo() override;
    void undo() override;
    // Repeated point sizes, width-only stroke changes and opacities of one annotation join.
    bool mergeWith(const QUndoCommand* other) override;

private:
    void apply(const ObjectPropertyPtr& value);
    void updateText();

    SX::sx_date m_oldModifiedDate{};
    int m_propertyType = -1;
    ObjectPropertyPtr m_oldValue;
    ObjectPropertyPtr m_newValue;
    // A typewriter's box follows its format; undo and redo give back each box as it was.
    bool m_isFreeText = false;
    SX::sx_rect m_boxBefore{};
    SX::sx_rect m_boxAfter{};
    bool m_hasBoxAfter = false;
};

class AnnotTransformObjectCommand : public AbstractAnnotCommand {
    Q_OBJECT
public:
    // The annotation has its new geometry already; oldGeometry is the one before the change.
    AnnotTransformObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot, ObjectPropertyPtr oldGeometry);
    void redo() override;
    void undo() override;

private:
    // An ink annotation whose strokes were all erased.
    bool isErasedInk() const;
    void applyGeometry(const ObjectPropertyPtr& geometry);

    ObjectPropertyPtr m_oldGeometry;
    ObjectPropertyPtr m_newGeometry;
    SX::sx_date m_oldModifiedDate{};
};

class AnnotEditTextCommand : public AbstractAnnotCommand, public TextEditCommandHelper {
    Q_OBJECT
public:
    // The engine's editor shows the edit already when the command is pushed.
    AnnotEditTextCommand(DocWrapper* doc, unsigned int pageIndex, SX::PDF::IAnnot* annot, EditTextType type,
                         unsigned int position, const QString& text, const QString& inserted = QString());
    // An emptied annotation whose text was undone does not stay behind.
    ~AnnotEditTextCommand() override;
    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void updateText();
    void moveCaret(unsigned int caret);
    // The removed text selected again, the caret on the side it stood.
    void selectRemoved();

    SX::sx_date m_oldModifiedDate{};
    SX::sx_rect m_boxBefore{};
    SX::sx_rect m_boxAfter{};
    bool m_hasBoxAfter = false;
};
