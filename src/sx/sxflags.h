#pragma once
// Option sets of the engine's bit enumerations, for code that keeps or logs them.

#include <sx/sxenums.h>

#include <QFlags>

namespace SX {

using AnnotFlags = QFlags<annot_flags>;
using DocPerms = QFlags<doc_perm>;
using DrawOptions = QFlags<draw_opt>;
using FindOptions = QFlags<find_opt>;
using OffsetsAsIs = QFlags<offset_as_is>;
using HitTests = QFlags<tool_pc_ht>;

namespace PDF {
using AnnotTypes = QFlags<annot_type>;
} // namespace PDF

} // namespace SX
