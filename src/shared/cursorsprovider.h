#pragma once
// The mouse cursors of the document view as native cursor handles: standard system shapes and the
// program's own cursor images. The handles are shared and live for the whole run.

#include <wynwin/wynwin.h>

#include <QHash>
#include <QObject>

class CursorsProvider : public QObject {
    Q_OBJECT

public:
    enum CursorType {
        Undefined = 0,
        Arrow = 1,
        Move = 2,
        PointingHand = 3,
        IBeam = 4,
        ResizeHor = 5,
        ResizeVer = 6,
        ResizeDiagTLBR = 7, // top left to bottom right
        ResizeDiagTRBL = 8, // top right to bottom left
        OpenHand = 9,
        ClosedHand = 10,
        Crosshair = 11,
        Rotate = 12,
        SelectArrow = 13,
        AddText = 14,
        AddStickyNote = 15,
        Stamp = 16,
        Pencil = 17,
        Eraser = 18,
    };
    Q_ENUM(CursorType)

    // Loads every cursor once; the program's own images are registered as cursor resources
    // 1000 to 1009 of the program's module first.
    explicit CursorsProvider(QObject* parent = nullptr);
    ~CursorsProvider() override;

    // Null for Undefined and for values outside the enumeration.
    wynwin::HCURSOR cursor(CursorType type) const;

private:
    QHash<int, wynwin::HCURSOR> m_cursors;
};
