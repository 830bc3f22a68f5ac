#include "toolmodesprovider.h"

#include "docwrapper.h"

ToolModesProvider::ToolModesProvider(DocWrapper* doc) : QObject(doc), m_doc(doc) {}

void ToolModesProvider::switchToSelectAnnotsMode(int, SX::PDF::IAnnot*) {}

void ToolModesProvider::switchToSelectContentMode(unsigned, SX::Content::IObjectTrunk*) {}

void ToolModesProvider::onSxViewerEvent(SX::Viewer::IViewerEvent*) {}
