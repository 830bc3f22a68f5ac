#pragma once
// Moves the document's viewer to pages, rectangles, marked regions, outline items and links. The
// engine positions the viewer vertically; the navigator then places the target horizontally in
// the part of the host that the main window leaves visible (the host's mask): pages that all fit
// are centred in it, otherwise the target is brought 10 pixels inside it. GUI thread only.

#include <QObject>
#include <QRect>
#include <QRectF>

#include <memory>

namespace SX {
struct ILinkItem;
namespace PDF {
struct IOutlineItem;
} // namespace PDF
namespace Graphics {
struct IRegion;
} // namespace Graphics
} // namespace SX

class DocWrapper;

class ViewerNavigator : public QObject {
    Q_OBJECT
public:
    explicit ViewerNavigator(DocWrapper* doc);
    ~ViewerNavigator() override;

    void gotoPage(unsigned page);
    // rect in page coordinates; navigate lets the engine show the rectangle first; roomAround keeps
    // it off the top and bottom edges of the view (a search hit read in its context).
    void gotoRect(unsigned page, const QRectF& rect, bool navigate, bool roomAround = false);
    void gotoRegion(unsigned page, SX::Graphics::IRegion* region);
    // Drops the marked region (a shown search hit); the text marking stays.
    void clearMarkedRegion();
    void gotoPdfOutline(SX::PDF::IOutlineItem* item);
    void gotoLink(SX::ILinkItem* link);

    // The horizontal canvas position that brings a target spanning left..right (viewport pixels)
    // inside maskLeft..maskRight, the left edge tested first; scroll when it already is.
    static int scrollForSpan(int scroll, int left, int right, int maskLeft, int maskRight);
    // The vertical canvas position that brings a target spanning top..bottom inside maskTop..maskBottom
    // with room above and below it (an eighth of the mask, at least 10 pixels), so that it is not
    // shown on the very edge of the view; scroll when it already is.
    static int scrollForRows(int scroll, int top, int bottom, int maskTop, int maskBottom);
    // The horizontal canvas position that centres the canvas inside the mask of a host hostWidth
    // wide (device-independent) at the device pixel ratio.
    static int centredScrollPos(int canvasWidth, int hostWidth, qreal ratio, const QRect& mask);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
