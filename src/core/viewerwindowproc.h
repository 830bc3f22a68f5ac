#pragma once
// The procedure the viewer host installs on the engine's viewer window. For now every message goes
// on to the engine's own procedure.

#include <wynwin/wynwin.h>

wynwin::LRESULT OverridedWindowProc(wynwin::HWND hwnd, wynwin::UINT msg, wynwin::WPARAM wParam, wynwin::LPARAM lParam);
