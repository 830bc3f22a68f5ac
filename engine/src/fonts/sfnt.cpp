/*
 * Reads big-endian font data by hand and rebuilds one face of a collection as a font of its own.
 * loadStandaloneFace reads the file and looks at its first four bytes: a collection goes on to
 * extractCollectionFace, while other data is handed back unchanged. sfntTable works on such
 * standalone data, because it expects the table directory at offset 0. Offsets and lengths from
 * the font are compared with the buffer size before the bytes they point to are read, and a failed
 * call leaves the output vector as it was.
 */
#include "sfnt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pdfcore {

namespace {

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t be16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void put32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Sums big-endian words modulo 2^32, a short last word filled up with zeros: for n = 6 the second
// word holds two data bytes and two zeros.
uint32_t checksum(const unsigned char* p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < n; i += 4) {
        unsigned char word[4] = {0, 0, 0, 0};
        memcpy(word, p + i, std::min<size_t>(4, n - i));
        sum += be32(word);
    }
    return sum;
}

} // namespace

bool extractCollectionFace(const unsigned char* data, size_t size, int index, std::vector<unsigned char>* out)
{
    if (size < 12 || memcmp(data, "ttcf", 4) != 0 || index < 0)
        return false;
    const uint32_t faces = be32(data + 8);
    if (uint32_t(index) >= faces || 12 + 4 * size_t(faces) > size)
        return false;
    const uint32_t dir = be32(data + 12 + 4 * size_t(index));
    if (size_t(dir) + 12 > size)
        return false;
    const uint16_t tables = be16(data + dir + 4);
    if (tables == 0 || size_t(dir) + 12 + 16 * size_t(tables) > size)
        return false;
    struct Table {
        uint32_t tag, sum, offset, length;
    };
    std::vector<Table> list;
    for (uint16_t i = 0; i < tables; ++i) {
        const unsigned char* rec = data + dir + 12 + 16 * i;
        Table t{be32(rec), be32(rec + 4), be32(rec + 8), be32(rec + 12)};
        // Table offsets count from the start of the collection, not from this face's directory.
        if (size_t(t.offset) + t.length > size)
            return false;
        list.push_back(t);
    }
    const size_t header = 12 + 16 * size_t(tables);
    out->assign(header, 0);
    memcpy(out->data(), data + dir, 12); // sfnt version and search fields
    size_t headAt = 0;
    for (uint16_t i = 0; i < tables; ++i) {
        const Table& t = list[i];
        const size_t at = out->size();
        out->insert(out->end(), data + t.offset, data + t.offset + t.length);
        // Keeps each table start on a multiple of 4: with two tables the header takes 44 bytes, so
        // a 5-byte first table ends at 49 and the next starts at 52.
        out->resize((out->size() + 3) & ~size_t(3), 0);
        // Taken anew for each table, since growing the vector can move its storage.
        unsigned char* rec = out->data() + 12 + 16 * i;
        put32(rec, t.tag);
        put32(rec + 4, t.sum);
        put32(rec + 8, static_cast<uint32_t>(at));
        put32(rec + 12, t.length);
        if (t.tag == 0x68656164 && t.length >= 12) // 'head'
            headAt = at;
    }
    // Zero means no usable table was found, as real offsets start after the header.
    if (headAt) {
        // The whole-font checksum changed with the new layout.
        put32(out->data() + headAt + 8, 0);
        // The field has to be zero while summing; afterwards the whole font sums to 0xB1B0AFBA.
        put32(out->data() + headAt + 8, 0xB1B0AFBAu - checksum(out->data(), out->size()));
    }
    return true;
}

bool sfntTable(const unsigned char* data, size_t size, const char* tag, std::vector<unsigned char>* out)
{
    if (size < 12)
        return false;
    const uint16_t tables = be16(data + 4);
    for (uint16_t i = 0; i < tables && 12 + 16 * size_t(i + 1) <= size; ++i) {
        const unsigned char* rec = data + 12 + 16 * i;
        if (memcmp(rec, tag, 4) != 0)
            continue;
        const uint32_t offset = be32(rec + 8), length = be32(rec + 12);
        if (size_t(offset) + length > size)
            return false;
        out->assign(data + offset, data + offset + length);
        return true;
    }
    return false;
}

bool loadStandaloneFace(const std::string& file, int index, std::vector<unsigned char>* out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12)
        return false;
    // Only a collection uses index; a plain font ignores it.
    if (memcmp(data.data(), "ttcf", 4) == 0)
        return extractCollectionFace(data.data(), data.size(), index, out);
    *out = std::move(data);
    return true;
}

} // namespace pdfcore
