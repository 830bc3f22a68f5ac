#include "viewerevents.h"

#include "docwrapper.h"

ViewerEvents::ViewerEvents(SX::Viewer::IWinViewer* winViewer, DocWrapper* doc)
    : QObject(doc), m_winViewer(winViewer), m_doc(doc)
{
}
