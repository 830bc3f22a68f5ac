#pragma once
// Writing a whole document to a path: a new file beside the target, renamed over it only after
// everything was written and synced, so the target is never missing or half-written.

#include "doccore.h"

namespace pdfcore {

// Under the document mutex.
void saveDocument(DocCore& core, const std::string& path);

} // namespace pdfcore
