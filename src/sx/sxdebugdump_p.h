#pragma once
// Shared pieces of the dumps: the line collector, the getters this engine may not offer yet, the
// raw property item line and the action lists of an object.

#include "sx/sxdebugdump.h"

#include <sx/sxbase.h>
#include <sx/sxpdf.h>

#include <QString>

#include <cstdint>
#include <initializer_list>

namespace SX {
namespace Debug {
namespace DumpPrivate {

class Lines {
public:
    void line(int depth, const QString& text) { m_text += indentLine(depth, text); }
    void line(int depth, const char* text) { m_text += indentLine(depth, text); }
    void append(const QString& nested) { m_text += nested; }
    QString text() const { return m_text; }

private:
    QString m_text;
};

inline QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Addresses in decimal are shown whole, never cut to 32 bits.
inline QString decimalAddress(const void* address)
{
    return QString::number(static_cast<qint64>(reinterpret_cast<std::intptr_t>(address)));
}

// Runs a read; false when the engine does not offer it yet (SxErrorNotImplemented). Every other
// engine exception goes on to the caller.
template <class F>
bool offered(F&& read)
{
    try {
        read();
        return true;
    } catch (SX::IException* e) {
        if (e && e->get_Code() == SxErrorNotImplemented)
            return false;
        throw;
    }
}

// The object a getter returns, or null when the engine does not offer the getter yet.
template <class F>
auto optionalObject(F&& get) -> decltype(get())
{
    decltype(get()) result = nullptr;
    if (!offered([&] { result = get(); }))
        return nullptr;
    return result;
}

// "%1. %2: %3 (%4)" of property index; releases the key it reads.
QString rawPropLine(PDF::IRawProps* props, unsigned index);

// dumpActions of every trigger that has at least one action, in the order given.
template <class O>
QString actionLists(O* object, std::initializer_list<pdf_event> triggers, int depth)
{
    QString out;
    for (pdf_event trigger : triggers) {
        ObjPtr<PDF::IPDFActions> list(object->GetActions(trigger));
        if (list && list->get_Count() > 0)
            out += dumpActions(list, trigger, depth);
    }
    return out;
}

} // namespace DumpPrivate
} // namespace Debug
} // namespace SX
