#pragma once
// The process-wide engine objects.

#include "pds.h"

#include <sx/sxroot.h>

namespace pdfcore {

// The configuration read from the two resource files at start-up.
const EngineConfig& config();

// The root once EntryPoint succeeded, else null.
SX::IRoot* rootObject();

} // namespace pdfcore
