#pragma once
// Enumerations of the engine interface.

namespace SX {

// IAppSettings::set_FontOptions bits.
enum font_option : unsigned {
    font_opt_system_fonts = 0x20,
};

} // namespace SX
