#pragma once
// The engine's page viewer on a window-layer window (IWinViewer and everything reached from it).

#include <sx/sxviewer.h>

namespace pdfcore {

// A new viewer window, child of parent, with that client rectangle in device pixels. The returned
// reference belongs to the window and is released when the window is destroyed.
SX::Viewer::IWinViewer* createWinViewer(double left, double top, double width, double height, wynwin::HWND parent,
                                        unsigned flags);

} // namespace pdfcore
