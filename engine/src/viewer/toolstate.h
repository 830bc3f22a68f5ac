#pragma once
// What the tool states of the viewer share: the interface glue of a tool state and small geometry helpers.

#include "tools.h"

#include "../core/error.h"
#include "../core/stubs.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pdfcore {

constexpr double kDragThreshold = 3.0;   // pixels a press must travel to become a drag

// Whether a mouse travel d (view pixels) makes a press a drag.
inline bool beyondDragThreshold(QPointF d)
{
    return std::max(std::abs(d.x()), std::abs(d.y())) >= kDragThreshold;
}

// An engine colour as QRgb; fallback for null.
QRgb toRgb(const SX::sx_color* c, QRgb fallback);

// ---- the common part of every tool state

template <class Stub>
class ToolState : public Stub, public Tool {
public:
    ToolState(ToolHost* h, int m) : Tool(h, m) {}
    SX::Viewer::IToolState* state() override { return this; }
    unsigned long AddRef() override { return host->hostAddRef(); }
    unsigned long Release() override { return host->hostRelease(); }
    int get_ObjectKind() override { return SX::object_kind_none; }
    int get_ToolMode() override { return mode; }
    int get_Page() override { return op("IToolState::get_Page", [&] { return page; }); }
    void set_Page(unsigned newPage) override
    {
        op("IToolState::set_Page", [&] {
            if (newPage >= host->pageCount())
                fail(SX::SxErrorOutOfRange, "page index out of range");
            movePage(static_cast<int>(newPage));
        });
    }
    unsigned char get_Activity() override { return activity; }
    int GetTrackerZone(int x, int y) override
    {
        return op("IToolState::GetTrackerZone", [&] { return zoneAt(QPointF(x, y)); });
    }
    SX::Viewer::ITrackerStyle* get_TrackerStyle() override { return trackerStyle; }
    SX::Viewer::IHandleStyle* get_HandleStyle() override { return handleStyle; }
    void ResetTool() override
    {
        op("IToolState::ResetTool", [&] {
            resetTool();
            host->repaint();
        });
    }

protected:
    template <class F>
    auto op(const char* name, F&& body) -> decltype(body())
    {
        return guarded(name, [&]() -> decltype(body()) {
            host->checkUse();
            return body();
        });
    }
};

// Item i of a tool's list, as a new reference.
template <class T>
T* itemOf(const std::vector<T*>& list, unsigned i)
{
    if (i >= list.size())
        fail(SX::SxErrorOutOfRange, "index out of range");
    list[i]->AddRef();
    return list[i];
}

// Page-space rectangle of an annotation's /Rect.
QRectF annotBox(SX::PDF::IPage* page, SX::PDF::IAnnot* a);
// A page-space matrix as the matching annotation-space one.
SX::sx_matrix toAnnotSpace(SX::PDF::IPage* page, const SX::sx_matrix& pageSpace);
// The frame a resize drag of zone makes of frame when the mouse moved by d (same space).
QRectF resized(const QRectF& frame, int zone, QPointF d);
// The same, no side the drag moves shorter than min: it grows from the side that stays, towards
// the mouse (a shape is never resized out of sight).
QRectF resizedAtLeast(const QRectF& frame, int zone, QPointF d, double min);
bool isResize(int zone);
// The least width and height, in points, a shape is drawn or resized to.
constexpr double kMinShapeSize = 4.0;

// The tool states living in files of their own.
Tool* createPageContentTool(ToolHost* host, int mode);
Tool* createShapeTool(ToolHost* host, int mode);
Tool* createFreeTextTool(ToolHost* host, int mode);

// The index of the page whose /Annots holds a; throws 0x4008 when none does.
int pageOfAnnot(ToolHost* host, SX::PDF::IAnnot* a);

} // namespace pdfcore
