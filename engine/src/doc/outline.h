#pragma once
// The document outline: one wrapper per outline dictionary, edited by raw dictionary edits so that
// moved items keep their dictionaries, their children and their wrappers.

#include "doccore.h"

namespace pdfcore {

class OutlineState;

// The explicit destination array a destination object (array, named or string destination,
// or a dictionary with /D) stands for; null when none. Named lookups walk /Dests and the
// /Names /Dests tree, each node once.
pdf_obj* resolveDest(fz_context* c, pdf_document* doc, pdf_obj* dest);

} // namespace pdfcore
