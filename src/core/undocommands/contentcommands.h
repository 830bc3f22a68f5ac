#pragma once
// The undo commands for objects of the page content: create, remove, property change, transform
// and text edit. A removed (or un-created) object is not deleted while a command may bring it
// back: it keeps its place in the content with its removal flag set and is moved wholly left of
// the page. A command destroyed while its object is in that state deletes it for good, and the
// save pass drops every object whose removal flag is still set (collectHiddenObjects).

#include "core/properties/abstractobjectproperty.h"
#include "core/undocommands/abstractundocommand.h"
#include "core/undocommands/texteditcommandhelper.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>

#include <QVector>

namespace SX {
namespace Content {
struct IObjectTrunk;
struct IRichObject;
struct IRichObjectCollection;
struct IRichText;
struct ITextStyle;
} // namespace Content
} // namespace SX

class AbstractToolMode;

class AbstractContentCommand : public AbstractUndoCommand {
    Q_OBJECT
public:
    using Trunks = QVector<SX::ObjPtr<SX::Content::IObjectTrunk>>;

    // Takes a reference to the trunk, keeps the object's matrix and marks the page's content changed.
    AbstractContentCommand(CommandType type, DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk);
    ~AbstractContentCommand() override;

    SX::Content::IObjectTrunk* trunk() const { return sxObjTrunk.get(); }

    // True when the object exists and its removal flag is set. Where it lies does not count: a
    // file may keep content of its own outside the page.
    static bool isHiddenObject(SX::Content::IObjectTrunk* trunk);
    // Appends the hidden objects of the collection to list in index order, searching plain groups
    // and composites first. Engine calls unguarded: the caller guards.
    static void collectHiddenObjects(SX::Content::IRichObjectCollection* collection, Trunks& list);

protected:
    // The object, or null with a warning saying why.
    SX::Content::IRichObject* getSxRichObject() const;
    // Sets the removal flag and moves the object wholly left of the page.
    void hideObject();
    // Puts the saved matrix back and clears the removal flag.
    void showObject();
    // Deletes the object for good through the content tool mode, when that mode is current.
    void removeObject();

    // Switches to the content tool mode with this command's object selected.
    void selectObject();

    SX::sx_matrix savedMatrix{1, 0, 0, 1, 0, 0};
    SX::ObjPtr<SX::Content::IObjectTrunk> sxObjTrunk;
};

class ContentCreateObjectCommand : public AbstractContentCommand {
    Q_OBJECT
public:
    // The tool mode has made the object already.
    ContentCreateObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk);
    ~ContentCreateObjectCommand() override;
    void redo() override;
    void undo() override;
};

class ContentRemoveObjectCommand : public AbstractContentCommand {
    Q_OBJECT
public:
    ContentRemoveObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk);
    ~ContentRemoveObjectCommand() override;
    void redo() override;
    void undo() override;
};

// Applies a new property value with its first redo. A character format keeps the old format of
// every run it changes, so that undo gives each run its own format back.
class ContentPropertyCommand : public AbstractContentCommand {
    Q_OBJECT
public:
    ContentPropertyCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk, ObjectPropertyPtr newValue);
    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

    unsigned propertyType() const { return m_propertyType; }
    const QVector<ObjectPropertyPtr>& oldValues() const { return m_oldValues; }

private:
    void updateText();
    void restoreTextSelection();

    unsigned m_propertyType = 0;
    QVector<ObjectPropertyPtr> m_oldValues;
    ObjectPropertyPtr m_newValue;
    int m_selStart = -1;
    int m_selEnd = -1;
};

// The engine's tracker has moved or resized the object already; oldGeometry is the one before.
class ContentTransformObjectCommand : public AbstractContentCommand {
    Q_OBJECT
public:
    ContentTransformObjectCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk,
                                  ObjectPropertyPtr oldGeometry);
    void redo() override;
    void undo() override;

private:
    void apply(const ObjectPropertyPtr& geometry);

    ObjectPropertyPtr m_oldGeometry;
    ObjectPropertyPtr m_newGeometry;
};

// One edit of a text object that the engine's editor has made already (RemoveObject: the emptied
// object itself, hidden by the first redo).
class ContentEditTextCommand : public AbstractContentCommand, public TextEditCommandHelper {
    Q_OBJECT
public:
    ContentEditTextCommand(DocWrapper* doc, unsigned int pageIndex, SX::Content::IObjectTrunk* trunk, EditTextType type,
                           unsigned int position, const QString& text, const QString& inserted = QString());
    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void updateText();
    using Styles = QVector<SX::ObjPtr<SX::Content::ITextStyle>>;
    // Run by run in styles when there is one for each character, else in the neighbour's style.
    void insertText(unsigned position, const QString& text, const Styles& styles);
    void removeText(unsigned position, unsigned length);
    bool hasText() const;
    void placeCaret(unsigned position);
    void selectRemoved();
    void keepRemovedStyles();
    // Copies of the styles of the characters there; empty when they cannot be read.
    Styles stylesAt(unsigned start, unsigned length) const;

    SX::Content::IRichText* textObject = nullptr;
    // The style of each removed character, so that undo brings every one back in its own style;
    // empty when they could not be read.
    QVector<SX::ObjPtr<SX::Content::ITextStyle>> m_removedStyles;
    // Those of the inserted characters, read when the insertion is undone, so that redo brings
    // back the same runs.
    Styles m_insertedStyles;
};
