#pragma once
// Library loading and the thread's last system error, shaped like their Win32 namesakes.
// Usable before a QCoreApplication exists.

#include <wynwin/wynwin.h>

#include <QString>

namespace wynwin {

// dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE). Null on failure, last error 126 with dlerror's text.
HMODULE LoadLibraryW(const wchar_t* path);
// dlsym after clearing dlerror. Null on failure, last error 127 with dlerror's text.
FARPROC GetProcAddress(HMODULE module, const char* name);
// dlclose; TRUE when it succeeded.
BOOL FreeLibrary(HMODULE module);

// Thread-local. SetLastError drops any text the layer kept for the previous error.
DWORD GetLastError();
void SetLastError(DWORD code);
// Records a failure of the layer itself: the code and the text SystemErrorMessage gives for it.
void setLastErrorWithText(DWORD code, const QString& text);

// Message text for a system error code; every text ends with "\n".
// The kept text when code is the thread's last error and has one, else the layer's own text
// for its codes, else strerror.
QString SystemErrorMessage(DWORD code);

} // namespace wynwin
