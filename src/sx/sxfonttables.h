#pragma once
// Fixed font tables of the catalogue: aliases taught to the engine, CJK faces known by their
// native family names, and the default fonts of the interface languages.

#include <QMap>
#include <QString>
#include <QStringList>

namespace SX {
namespace FontTables {

struct Alias {
    const char* name;
    const char* family;
    int weight;
    int style;
    int stretch;
};

struct CjkFont {
    const char16_t* psName;
    // The family's native name in its locale's legacy code page, each byte read as one
    // Windows-1252 character ("?" for the bytes Windows-1252 leaves undefined): the form in which
    // the engine hands such a name on.
    const char16_t* nativeName;
    const char16_t* family;
    int weight;
    int style;
    int stretch;
    const char* locale;
};

const Alias* aliases(int* count);
const CjkFont* cjkFonts(int* count);
// Locale code ("en_us") to display names, preferred first.
QMap<QString, QStringList> defaultFonts();

} // namespace FontTables
} // namespace SX
