#pragma once
// Writing a whole document to a path: a new file beside the target, renamed over it only after
// everything was written and synced, so the target is never missing or half-written.

#include "doccore.h"

namespace pdfcore {

// Takes the document mutex itself, only while it reads the live document: a document opened from
// a file is written from a snapshot, so other threads go on reading and editing it meanwhile.
// Must not be called with the mutex held.
void saveDocument(DocCore& core, const std::string& path);

} // namespace pdfcore
