#pragma once
// Small stand-ins for engine objects, counting references so that tests see every AddRef and Release.

#include <sx/sxbase.h>

#include <string>

namespace Fakes {

template <class Interface>
class Counted : public Interface {
public:
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override
    {
        ++releases;
        return --refs;
    }
    int get_ObjectKind() override { return 0; }

    unsigned long refs = 1;
    int releases = 0;
};

class Exception final : public SX::IException {
public:
    explicit Exception(int c) : code(c) {}
    int get_Code() const override { return code; }
    const wchar_t* get_Message() const override { return L"fake"; }
    int code;
};

class String final : public Counted<SX::IString> {
public:
    explicit String(const wchar_t* text) : text(text) {}
    const wchar_t* get_Buffer() override
    {
        if (throwOnRead)
            throw static_cast<SX::IException*>(&error);
        return text.c_str();
    }
    unsigned get_Length() override { return unsigned(text.size()); }

    std::wstring text;
    bool throwOnRead = false;
    Exception error{SX::SxErrorInvalidUse};
};

} // namespace Fakes
