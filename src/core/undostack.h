#pragma once
// The undo stack of one document. For now a plain QUndoStack: it has no page commands yet and
// announces no command types.

#include <QUndoStack>

class UndoStack : public QUndoStack {
    Q_OBJECT
public:
    explicit UndoStack(QObject* parent);
};
