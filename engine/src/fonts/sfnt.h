#pragma once
// Font files: one face of a TrueType/OpenType collection cut out into a standalone font, so that
// embedding a face never writes the whole collection into a document.

#include <cstddef>
#include <string>
#include <vector>

namespace pdfcore {

// The face at index of collection data (a "ttcf" file) as a standalone sfnt font; false when
// the data is not a collection or is damaged.
bool extractCollectionFace(const unsigned char* data, size_t size, int index, std::vector<unsigned char>* out);

// One table of a standalone sfnt font (tag as four characters); false when it has none.
bool sfntTable(const unsigned char* data, size_t size, const char* tag, std::vector<unsigned char>* out);

// The bytes of a face file ready to embed: a plain font as it is, a collection face cut out.
bool loadStandaloneFace(const std::string& file, int index, std::vector<unsigned char>* out);

} // namespace pdfcore
