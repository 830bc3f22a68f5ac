#include "viewerconfig.h"

#include "docwrapper.h"

ViewerConfig::ViewerConfig(SX::Viewer::IViewer* viewer, DocWrapper* doc) : QObject(doc), m_viewer(viewer), m_doc(doc) {}

void ViewerConfig::onLayoutChanged() {}
