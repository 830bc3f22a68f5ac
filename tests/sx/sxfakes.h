#pragma once
// Small stand-ins for engine objects, counting references so that tests see every AddRef and Release.

#include <sx/sxbase.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace Fakes {

// A colour of an integer tag with its component bytes; the bytes not given are filled with 0xEE,
// so that a reader of unused bytes shows.
inline SX::sx_color byteColor(uint8_t tag, std::initializer_list<uint8_t> bytes)
{
    SX::sx_color c;
    std::memset(&c, 0xEE, sizeof(c));
    c.tag = tag;
    int i = 0;
    for (uint8_t b : bytes)
        c.data[i++] = b;
    return c;
}

// A colour of a float tag, the floats written unaligned after the tag.
inline SX::sx_color floatColor(uint8_t tag, std::initializer_list<float> values)
{
    SX::sx_color c;
    std::memset(&c, 0, sizeof(c));
    c.tag = tag;
    int i = 0;
    for (float v : values)
        std::memcpy(c.data + 4 * i++, &v, sizeof(v));
    return c;
}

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
