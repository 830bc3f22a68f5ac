#pragma once
// The library that merges another PDF file into a document. For now nothing is loaded: init always
// succeeds and appending is not available yet.

#include <QString>

namespace DebenuService {

bool init();
void unload();
// Where the library is looked for.
QString libraryPath();

} // namespace DebenuService
