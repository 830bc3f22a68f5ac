#pragma once
// The engine's error code of what a call threw, for tests that drive the engine directly.

#include <sx/sxbase.h>

namespace SxTest {

// The code of the engine exception f threw, or -1 when it threw none.
template <class F>
int thrownCode(F&& f)
{
    try {
        f();
    } catch (SX::IException* e) {
        return e->get_Code();
    }
    return -1;
}

} // namespace SxTest
