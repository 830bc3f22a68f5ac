#pragma once
// The procedure the viewer host installs on the engine's viewer window. It decides, message by
// message, whether the program or the engine gets the input: mouse input goes to the document's
// current tool mode first, the middle button pans in every tool, a plain wheel is left to the Qt
// scroll area around the host (Ctrl+wheel zooms in the engine), Tab and Alt keys go to the host and
// never to the engine, keys that may be shortcuts are offered to Qt first, and the engine paints
// under the document's render lock. GUI thread only.

#include <wynwin/wynwin.h>

#include <QString>

wynwin::LRESULT OverridedWindowProc(wynwin::HWND hwnd, wynwin::UINT msg, wynwin::WPARAM wParam, wynwin::LPARAM lParam);

// The debug text of a key message.
QString keyMessageToString(wynwin::UINT msg, wynwin::WPARAM wParam, wynwin::LPARAM lParam);
