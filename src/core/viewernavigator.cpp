#include "viewernavigator.h"

#include "docwrapper.h"

ViewerNavigator::ViewerNavigator(DocWrapper* doc) : QObject(doc), m_doc(doc) {}

void ViewerNavigator::gotoPage(unsigned) {}

void ViewerNavigator::gotoRect(unsigned, const QRectF&, bool) {}

void ViewerNavigator::gotoRegion(unsigned, SX::Graphics::IRegion*) {}

void ViewerNavigator::gotoPdfOutline(SX::PDF::IOutlineItem*) {}

void ViewerNavigator::gotoLink(SX::ILinkItem*) {}
