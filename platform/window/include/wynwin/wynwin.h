#pragma once
// Win32-shaped types of the window layer. Everything lives in namespace wynwin; the numbers are
// the ones callers rely on, the types are our own.

#include <cstdint>

namespace wynwin {

struct HWND__;
struct HMODULE__;
struct HDC__;
struct HCURSOR__;
struct HBRUSH__;
struct HICON__;
struct HMONITOR__;

using HWND = HWND__*;
using HMODULE = HMODULE__*;
using HINSTANCE = HMODULE;
using HDC = HDC__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HICON = HICON__*;
using HMONITOR = HMONITOR__*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using BOOL = int;
using ATOM = std::uint16_t;
using COLORREF = std::uint32_t;
using WCHAR = wchar_t;

using FARPROC = void (*)();

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// System error codes the layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

} // namespace wynwin
