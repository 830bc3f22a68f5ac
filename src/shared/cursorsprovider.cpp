/*
 * Loads native cursor handles into a hash once, in the constructor, and answers later lookups from
 * it. The program's own PNG images are registered as cursor resources of its module first, because
 * LoadCursorW can find them only after that. System shapes and own images then load through the
 * same call, told apart by the module passed to it. Registration happens once per process, however
 * many providers are made.
 */
#include "cursorsprovider.h"

#include <wynwin/qtbridge.h>

#include <QImage>
#include <QList>

// Resources of a static library are linked only when something names them.
static void initCursorResources()
{
    // Stays outside the unnamed namespace below, since Q_INIT_RESOURCE does not work inside a
    // namespace.
    Q_INIT_RESOURCE(cursors);
}

namespace {

struct OwnImage {
    // Also the suffix of the file name: openhand with 24 is read from :/cursors/openhand-24.png.
    int size;
    QPoint hotSpot;
};

struct OwnCursor {
    // Must match the number used for this cursor in the constructor's table.
    int resource;
    const char* name; // file name stem under ":/cursors"
    QList<OwnImage> images;
};

const QList<OwnCursor>& ownCursors()
{
    static const QList<OwnCursor> cursors = {
        {1000, "openhand", {{24, {12, 12}}, {32, {16, 16}}}},
        {1001, "closedhand", {{24, {12, 12}}, {32, {16, 16}}}},
        {1002, "crosshair", {{32, {16, 16}}}},
        {1003, "rotate", {{32, {10, 10}}}},
        {1004, "selectarrow", {{32, {0, 0}}}},
        {1005, "addtext", {{32, {8, 13}}, {48, {10, 20}}}},
        {1006, "addstickynote", {{32, {12, 9}}}},
        {1007, "stamp", {{32, {15, 17}}}},
        {1008, "pencil", {{32, {14, 14}}}},
        {1009, "eraser", {{32, {15, 14}}}},
    };
    return cursors;
}

void registerOwnCursors(wynwin::HINSTANCE module)
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    initCursorResources();
    for (const OwnCursor& own : ownCursors()) {
        QList<wynwin::CursorImage> images;
        for (const OwnImage& image : own.images) {
            const QString path = QStringLiteral(":/cursors/%1-%2.png").arg(QLatin1String(own.name)).arg(image.size);
            const QImage loaded(path);
            // A size that fails to load is left out; the cursor still registers with the sizes
            // that remain.
            if (!loaded.isNull())
                images.append({loaded.convertToFormat(QImage::Format_ARGB32), image.hotSpot});
        }
        // A cursor without images stays unregistered, and loading it gives a null handle.
        if (!images.isEmpty())
            wynwin::RegisterCursorResource(module, own.resource, images);
    }
}

} // namespace

CursorsProvider::CursorsProvider(QObject* parent)
    : QObject(parent)
{
    using namespace wynwin;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    registerOwnCursors(module);
    const struct {
        CursorType type;
        bool own;
        int id;
    } table[] = {
        {Arrow, false, IDC_ARROW},
        {Move, false, IDC_SIZEALL},
        {PointingHand, false, IDC_HAND},
        {IBeam, false, IDC_IBEAM},
        {ResizeHor, false, IDC_SIZEWE},
        {ResizeVer, false, IDC_SIZENS},
        {ResizeDiagTLBR, false, IDC_SIZENWSE},
        {ResizeDiagTRBL, false, IDC_SIZENESW},
        {OpenHand, true, 1000},
        {ClosedHand, true, 1001},
        {Crosshair, true, 1002},
        {Rotate, true, 1003},
        {SelectArrow, true, 1004},
        {AddText, true, 1005},
        {AddStickyNote, true, 1006},
        {Stamp, true, 1007},
        {Pencil, true, 1008},
        {Eraser, true, 1009},
    };
    // A null module makes LoadCursorW look among the system cursors.
    for (const auto& entry : table)
        m_cursors.insert(entry.type, LoadCursorW(entry.own ? module : nullptr, entry.id));
}

// Handles from LoadCursorW are shared, so nothing is destroyed here.
CursorsProvider::~CursorsProvider() = default;

wynwin::HCURSOR CursorsProvider::cursor(CursorType type) const
{
    return m_cursors.value(type, nullptr);
}
