#pragma once
// Base of the engine interface: visibility, counted objects, errors, strings and value types.
// Interfaces are header-only on purpose (no key function): the program never links the engine,
// it loads it at run time, and the typeinfo of these classes must exist in both modules.

#include <cstddef>
#include <cstdint>

#define SX_API __attribute__((visibility("default")))

namespace SX {

// Object kinds answered by IRefObject::get_ObjectKind.
enum object_kind : int {
    object_kind_none = 0,
    object_kind_field_button = 19,
    object_kind_field_check = 20,
    object_kind_field_text = 21,
    object_kind_field_choice = 22,
    object_kind_field_signature = 23,
    object_kind_annot = 24,
    object_kind_content = 45,
};

// Codes carried by IException.
enum sx_error : int {
    SxErrorNone = 0,
    SxErrorPathNotFound = 3,
    SxErrorAccessDenied = 5,
    SxErrorOutOfMemory = 14,
    SxErrorOutOfSpace = 112,
    SxErrorLibrary = 0x4000,
    SxErrorSystem = 0x4001,
    SxErrorOutOfRange = 0x4003,
    SxErrorPermDenied = 0x4004,
    SxErrorInvalidFormat = 0x4005,
    SxErrorNotImplemented = 0x4006,
    SxErrorInvalidParam = 0x4007,
    SxErrorInvalidUse = 0x4008,
    SxErrorNonConform = 0x4009,
    SxErrorBreakProcessing = 0x400A,
    SxErrorDocSecurity = 0x400B,
    SxErrorCryptoEngine = 0x400C,
    SxErrorInternetConnect = 0x400D,
};

// Every engine object. Release returns the count that remains after it.
struct SX_API IRefObject {
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    virtual int get_ObjectKind() = 0;

protected:
    virtual ~IRefObject() = default;
};

// Thrown by pointer. It belongs to the engine: never release or delete it. A caught pointer
// stays valid until 16 further engine errors were thrown on the same thread.
struct SX_API IException {
    virtual int get_Code() const = 0;
    virtual const wchar_t* get_Message() const = 0;

protected:
    virtual ~IException() = default;
};

// Engine text: zero-terminated, valid until the last Release.
struct SX_API IString : IRefObject {
    virtual const wchar_t* get_Buffer() = 0;
    virtual unsigned get_Length() = 0;

protected:
    ~IString() override = default;
};

// The value types start zeroed, so that one an out-parameter call left unfilled, or a member left
// unset, reads as zero rather than as whatever the stack held.
struct SX_API sx_point {
    double x = 0;
    double y = 0;
};

struct SX_API sx_rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct SX_API sx_size {
    double width = 0;
    double height = 0;
};

// x' = m11*x + m21*y + dx, y' = m12*x + m22*y + dy (PDF [a b c d e f]).
struct SX_API sx_matrix {
    double m11 = 0;
    double m12 = 0;
    double m21 = 0;
    double m22 = 0;
    double dx = 0;
    double dy = 0;
};

// Corners in the order upper-left, upper-right, lower-left, lower-right as seen on the page.
struct SX_API sx_quad {
    sx_point p1;
    sx_point p2;
    sx_point p3;
    sx_point p4;
};

// Local time; dayOfWeek 0 is Sunday.
struct SX_API sx_date {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// Colour tags.
enum color_tag : uint8_t {
    color_none = 0,
    color_i_g = 1,
    color_ti_rgb = 2,
    color_ti_rgba = 3,
    color_ti_cmyk = 4,
    color_tf_g = 33,
    color_tf_rgb = 34,
    color_tf_rgba = 35,
    color_f_cmyk = 36,
};

#pragma pack(push, 1)
// Tagged colour: bytes at offsets 1.. for the integer tags, unaligned floats (memcpy) for the float tags.
struct SX_API sx_color {
    uint8_t tag = color_none;
    uint8_t data[16] = {};
};
#pragma pack(pop)

static_assert(sizeof(sx_point) == 16, "sx_point layout");
static_assert(sizeof(sx_rect) == 32, "sx_rect layout");
static_assert(sizeof(sx_size) == 16, "sx_size layout");
static_assert(sizeof(sx_matrix) == 48, "sx_matrix layout");
static_assert(offsetof(sx_matrix, dx) == 32, "sx_matrix layout");
static_assert(sizeof(sx_quad) == 64, "sx_quad layout");
static_assert(offsetof(sx_quad, p3) == 32, "sx_quad layout");
static_assert(sizeof(sx_date) == 16, "sx_date layout");
static_assert(offsetof(sx_date, dayOfWeek) == 4, "sx_date layout");
static_assert(offsetof(sx_date, milliseconds) == 14, "sx_date layout");
static_assert(sizeof(sx_color) == 17, "sx_color layout");
static_assert(offsetof(sx_color, data) == 1, "sx_color layout");

} // namespace SX
