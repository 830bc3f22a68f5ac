#pragma once
// Moves the document's viewer to pages, rectangles, regions, outline items and links. For now only
// the document's companion: its moves do nothing yet.

#include <QObject>
#include <QRectF>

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

    void gotoPage(unsigned page);
    void gotoRect(unsigned page, const QRectF& rect, bool centered);
    void gotoRegion(unsigned page, SX::Graphics::IRegion* region);
    void gotoPdfOutline(SX::PDF::IOutlineItem* item);
    void gotoLink(SX::ILinkItem* link);

private:
    DocWrapper* m_doc;
};
