#pragma once
// Destinations and actions over PDF objects (read-only at the document level).

#include "doccore.h"

#include "../core/stubs.h"

namespace pdfcore {

// An action and its /Next chain (new), null when the object is no action.
SX::PDF::IPDFActions* actionList(DocCore& core, pdf_obj* action);
// A destination over an explicit destination array (new).
SX::PDF::IDest* newDest(DocCore& core, pdf_obj* array);
// An action over an action dictionary (new).
SX::PDF::IPDFAction* newAction(DocCore& core, pdf_obj* dict);

} // namespace pdfcore
