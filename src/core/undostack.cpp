#include "undostack.h"

UndoStack::UndoStack(QObject* parent) : QUndoStack(parent) {}
