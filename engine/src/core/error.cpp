/*
 * Raises engine failures in two forms. fail throws an EngineError by value, while throwSx logs the
 * failure and throws a pointer to an SX::IException. That pointer refers to a slot in the throwing
 * thread's own ring, so the catcher must not delete it.
 */
#include "error.h"

#include "log.h"

#include <QString>

namespace pdfcore {

namespace {

class ExceptionImpl final : public SX::IException {
public:
    int get_Code() const override { return code; }
    const wchar_t* get_Message() const override { return message.c_str(); }

    int code = 0;
    std::wstring message;
};

constexpr int kRingSize = 16;

// A caught exception and its message text last until the same thread's sixteenth later throwSx
// reuses the slot, or until the thread ends.
struct ExceptionRing {
    ExceptionImpl items[kRingSize];
    int next = 0;
};

ExceptionRing& ring()
{
    thread_local ExceptionRing instance;
    return instance;
}

} // namespace

EngineError::EngineError(int code, std::wstring message)
    : m_code(code), m_message(std::move(message))
{
}

void fail(int code, const std::wstring& message)
{
    throw EngineError(code, message);
}

void fail(int code, const char* message)
{
    throw EngineError(code, widen(message));
}

void throwSx(int code, const std::wstring& message, const char* operation)
{
    ExceptionRing& r = ring();
    ExceptionImpl* e = &r.items[r.next];
    // Slot 15 is followed by slot 0.
    r.next = (r.next + 1) % kRingSize;
    e->code = code;
    e->message = message;
    Log::write(Log::Info, QStringLiteral("%1 failed: code 0x%2, %3")
                              .arg(QString::fromLatin1(operation))
                              .arg(code, 0, 16)
                              .arg(QString::fromStdWString(message)));
    throw static_cast<SX::IException*>(e);
}

std::wstring widen(const char* utf8)
{
    // Null gives an empty string.
    return utf8 ? QString::fromUtf8(utf8).toStdWString() : std::wstring();
}

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

} // namespace pdfcore
