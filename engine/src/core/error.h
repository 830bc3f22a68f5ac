#pragma once
// Errors inside the engine and the guard every public operation runs in.

#include <sx/sxbase.h>

#include <exception>
#include <new>
#include <string>

namespace pdfcore {

// Internal error; turned into a thrown SX::IException* at the public boundary.
class EngineError : public std::exception {
public:
    EngineError(int code, std::wstring message);
    int code() const { return m_code; }
    const std::wstring& message() const { return m_message; }
    const char* what() const noexcept override { return "pdfcore engine error"; }

private:
    int m_code;
    std::wstring m_message;
};

[[noreturn]] void fail(int code, const std::wstring& message);
[[noreturn]] void fail(int code, const char* message);

// Throws the engine's exception object (from the calling thread's ring of 16) by pointer.
[[noreturn]] void throwSx(int code, const std::wstring& message, const char* operation);

// Runs one public operation: an SX::IException* passes, our own error becomes its code,
// bad_alloc becomes SxErrorOutOfMemory, anything else SxErrorLibrary.
template <class F>
auto guarded(const char* operation, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (SX::IException*) {
        throw;
    } catch (const EngineError& e) {
        throwSx(e.code(), e.message(), operation);
    } catch (const std::bad_alloc&) {
        throwSx(SX::SxErrorOutOfMemory, L"out of memory", operation);
    } catch (const std::exception& e) {
        std::wstring text;
        for (const char* p = e.what(); p && *p; ++p)
            text.push_back(static_cast<unsigned char>(*p));
        throwSx(SX::SxErrorLibrary, text, operation);
    } catch (...) {
        throwSx(SX::SxErrorLibrary, L"unknown error", operation);
    }
}

std::wstring widen(const char* utf8);
std::string narrow(const std::wstring& text);

} // namespace pdfcore
