#pragma once
// The font catalogue the engine uses.

#include <QString>

namespace SX {

class FontsHelper {
public:
    // Needs a started engine: it sets the engine's font option through its settings interface.
    FontsHelper();
    ~FontsHelper();

    FontsHelper(const FontsHelper&) = delete;
    FontsHelper& operator=(const FontsHelper&) = delete;
};

} // namespace SX
