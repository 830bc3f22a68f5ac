#include "viewerhostwidget.h"

#include "docwrapper.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"

#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

ViewerHostWidget::ViewerHostWidget(DocWrapper* doc)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_doc(doc)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setObjectName(QStringLiteral("ViewerHostWidget"));
    setWindowTitle(QStringLiteral("ViewerHostWidget"));

    SX::IFactory* factory = SX::sdkFactory();
    const wynwin::HWND parent = wynwin::HwndFromWidget(this);
    if (factory)
        m_winViewer = SX::guarded(QStringLiteral("sdkFactory()->CreateWinViewer()"),
                                  [&] { return factory->CreateWinViewer(0, 0, width(), height(), parent, 2); },
                                  nullptr);
    if (!m_winViewer) {
        qCCritical(lcViewerHost) << "sdkFactory()->CreateWinViewer() failed!";
        return;
    }
    m_hwnd = SX::guarded(QStringLiteral("sxWinViewer->get_Window()"), [this] { return m_winViewer->get_Window(); },
                         nullptr);
    if (!m_hwnd) {
        qCCritical(lcViewerHost) << "sxWinViewer->get_Window() failed!";
        return;
    }
    qCDebug(lcViewerHost) << "Instance created:" << this << "for" << m_doc;
}

ViewerHostWidget::~ViewerHostWidget()
{
    if (m_hwnd) {
        const wynwin::HWND hwnd = m_hwnd;
        SX::guarded(QStringLiteral("DestroyWindow(sxViewer)"), [hwnd] { wynwin::DestroyWindow(hwnd); });
        m_hwnd = nullptr;
    }
    m_winViewer = nullptr;
    qCDebug(lcViewerHost) << "Instance destroyed:" << this << "for" << m_doc;
}

void ViewerHostWidget::onFitChanged(bool) {}

void ViewerHostWidget::updateClipboardActions() {}

void ViewerHostWidget::beginOverrideKeyEvent()
{
    m_overridingKeyEvent = true;
    m_overrideKeyEventAccepted = false;
}

void ViewerHostWidget::endOverrideKeyEvent()
{
    m_overridingKeyEvent = false;
    m_overrideKeyEventAccepted = false;
}

void ViewerHostWidget::setOverrideKeyEventAccepted(bool accepted)
{
    if (m_overridingKeyEvent)
        m_overrideKeyEventAccepted = accepted;
}
