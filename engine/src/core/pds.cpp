/*
 * Parses the two line-based configuration texts, the main one and the CJK one, into an
 * EngineConfig. walk() handles what both share: comments, the mandatory format line, section
 * headers and the split into key and value. It passes each entry to the handler given by
 * parseMainPds() or parseCjkPds(), which checks the value and stores it. The first fault ends the
 * parse with a line number and a reason in PdsError. Entries stored before it stay in the config,
 * so a false result can leave the config partly filled.
 */
#include "pds.h"

#include <QSet>

#include <functional>

namespace pdfcore {

namespace {

// '#' starts a comment at the start of a line or when a blank or the line end follows it,
// so that colour values such as "#000000" stay values.
QString stripComment(const QString& line)
{
    // The scan goes on past a '#' that does not qualify. "print.dpi = 300 # draft" is cut to
    // "print.dpi = 300 ", while in "text.default = Courier; 12; #000000" the '#' has text before
    // it and a digit after it, so the line stays whole.
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) != QLatin1Char('#'))
            continue;
        const bool atStart = line.left(i).trimmed().isEmpty();
        const bool blankAfter = i + 1 >= line.size() || line.at(i + 1).isSpace();
        if (atStart || blankAfter)
            return line.left(i);
    }
    return line;
}

struct Entry {
    int line;
    QString section;
    QString key;
    QString value;
};

using EntryHandler = std::function<bool(const Entry&, PdsError*)>;

// Returns false in every case, so that a caller can record the reason and leave in one statement.
// A null error is allowed and drops the details.
bool fault(PdsError* error, int line, const QString& reason)
{
    if (error) {
        error->line = line;
        error->reason = reason;
    }
    return false;
}

// Walks the file: checks the format line, sections and entry syntax, and hands each entry on.
bool walk(const QByteArray& text, const QString& formatValue, const QStringList& sections,
          const EntryHandler& handler, PdsError* error)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    bool formatSeen = false;
    QString section;
    for (int i = 0; i < lines.size(); ++i) {
        // Counted from 1 over all lines, blank and comment lines included, so the number matches
        // what an editor shows.
        const int lineNo = i + 1;
        QString line = stripComment(lines.at(i));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // The first line with content must be the format line, ahead of any section header. Its
        // value has to match exactly, so a text of the other kind is turned away here.
        if (!formatSeen) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq).trimmed() != QLatin1String("format"))
                return fault(error, lineNo, QStringLiteral("missing format line"));
            if (line.mid(eq + 1).trimmed() != formatValue)
                return fault(error, lineNo, QStringLiteral("unsupported format \"%1\"").arg(line.mid(eq + 1).trimmed()));
            formatSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fault(error, lineNo, QStringLiteral("malformed section header"));
            section = line.mid(1, line.size() - 2).trimmed();
            // Section names are case-sensitive and must be in the caller's list. An empty "[]"
            // fails here too, which is why an empty section can later stand for "no header seen
            // yet". A header may appear more than once.
            if (!sections.contains(section))
                return fault(error, lineNo, QStringLiteral("unknown section [%1]").arg(section));
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without '=' gives -1 and a line that starts with '=' gives 0; neither has a key.
        if (eq <= 0)
            return fault(error, lineNo, QStringLiteral("line does not parse"));
        if (section.isEmpty())
            return fault(error, lineNo, QStringLiteral("entry outside a section"));
        // Splits at the first '=' only, so a value may contain further ones. An empty value passes
        // here and is left to the handler to judge.
        const Entry entry{lineNo, section, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
        if (entry.key.isEmpty())
            return fault(error, lineNo, QStringLiteral("empty key"));
        // The handler has already filled in error, so nothing is added here.
        if (!handler(entry, error))
            return false;
    }
    if (!formatSeen)
        return fault(error, 0, QStringLiteral("missing format line"));
    return true;
}

// Empty parts are kept: "a;;b" gives three fields, a trailing ';' adds an empty last one, and an
// empty value gives one empty field. The callers' checks on the number of fields rely on this.
QStringList fields(const QString& value)
{
    QStringList parts = value.split(QLatin1Char(';'));
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

// Both bounds are inclusive, and *out is written only on success, so a rejected value leaves the
// earlier setting in place.
bool toInt(const QString& text, int low, int high, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool toDouble(const QString& text, double low, double high, double* out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Written as a negated range test so that NaN, for which every comparison is false, is
    // rejected as well.
    if (!ok || !(v >= low && v <= high))
        return false;
    *out = v;
    return true;
}

// Reads family; weight; style; stretch. More than four fields are accepted because base14 entries
// carry a fifth, so the callers check the exact number. On failure the face may be half filled;
// both callers parse into a local and drop it.
bool parseFace(const QStringList& parts, FontFace* face)
{
    if (parts.size() < 4 || parts.at(0).isEmpty())
        return false;
    face->family = parts.at(0);
    return toInt(parts.at(1), 100, 900, &face->weight) && toInt(parts.at(2), 0, 2, &face->style)
           && toInt(parts.at(3), 1, 9, &face->stretch);
}

bool engineEntry(const Entry& e, EngineConfig& c, PdsError* error)
{
    struct IntKey {
        const char* key;
        int EngineConfig::*field;
        int low;
        int high;
    };
    // Each row ties a key to a member of EngineConfig and its inclusive range, so a new integer
    // setting needs only a row here. The member must be an int, as the pointer type demands.
    static const IntKey intKeys[] = {
        {"store.mb", &EngineConfig::storeMb, 16, 65536},
        {"tile.size", &EngineConfig::tileSize, 64, 4096},
        {"tile.cache.mb", &EngineConfig::tileCacheMb, 8, 65536},
        {"dlist.cache.pages", &EngineConfig::dlistCachePages, 1, 100000},
        {"dlist.budget.ms", &EngineConfig::dlistBudgetMs, 100, 3600000},
        {"content.read.mb", &EngineConfig::contentReadMb, 1, 4096},
        {"render.threads", &EngineConfig::renderThreads, 0, 64},
        {"prefetch.screens", &EngineConfig::prefetchScreens, 0, 16},
        {"print.dpi", &EngineConfig::printDpi, 72, 2400},
        {"print.band.px", &EngineConfig::printBandPx, 16, 65536},
        {"search.context", &EngineConfig::searchContext, 0, 4096},
    };
    for (const IntKey& k : intKeys) {
        if (e.key == QLatin1String(k.key)) {
            if (!toInt(e.value, k.low, k.high, &(c.*k.field)))
                return fault(error, e.line, QStringLiteral("value of %1 out of range").arg(e.key));
            return true;
        }
    }
    if (e.key == QLatin1String("text.default")) {
        const QStringList parts = fields(e.value);
        // Expects font; size; #rrggbb. The size goes straight into the config as part of this
        // test, so it can change even if the colour is then refused; the font is set only once
        // everything has parsed.
        bool ok = parts.size() == 3 && !parts.at(0).isEmpty() && toDouble(parts.at(1), 0.1, 10000, &c.textSize)
                  && parts.at(2).startsWith(QLatin1Char('#')) && parts.at(2).size() == 7;
        // Skips the '#' and reads the rest as hexadecimal: "#ff0000" becomes 0xff0000, or
        // 16711680. toUInt clears ok on a character that is not a hex digit.
        if (ok)
            c.textColor = parts.at(2).mid(1).toUInt(&ok, 16);
        if (!ok)
            return fault(error, e.line, QStringLiteral("value of text.default does not parse"));
        c.textFont = parts.at(0);
        return true;
    }
    if (e.key == QLatin1String("freetext.padding")) {
        if (!toDouble(e.value, 0, 1000, &c.freetextPadding))
            return fault(error, e.line, QStringLiteral("value of freetext.padding out of range"));
        return true;
    }
    if (e.key == QLatin1String("log.level")) {
        static const QStringList levels = {QStringLiteral("error"), QStringLiteral("warning"),
                                           QStringLiteral("info"), QStringLiteral("debug")};
        // The position in the list is the stored level, and it agrees with Log::Level: "error" is
        // 0 and "debug" is 3. Reordering the list would change the meaning of the setting.
        const int level = levels.indexOf(e.value);
        if (level < 0)
            return fault(error, e.line, QStringLiteral("unknown log level \"%1\"").arg(e.value));
        c.logLevel = level;
        return true;
    }
    // An unknown key is a fault rather than being ignored, so a misspelt setting stops the parse.
    return fault(error, e.line, QStringLiteral("unknown key %1").arg(e.key));
}

} // namespace

// The only keys the [base14] section accepts, compared with case. The list is built on first use
// and shared by reference.
const QStringList& base14Names()
{
    static const QStringList names = {
        QStringLiteral("Courier"), QStringLiteral("Courier-Bold"), QStringLiteral("Courier-Oblique"),
        QStringLiteral("Courier-BoldOblique"), QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold"),
        QStringLiteral("Helvetica-Oblique"), QStringLiteral("Helvetica-BoldOblique"), QStringLiteral("Times-Roman"),
        QStringLiteral("Times-Bold"), QStringLiteral("Times-Italic"), QStringLiteral("Times-BoldItalic"),
        QStringLiteral("Symbol"), QStringLiteral("ZapfDingbats")};
    return names;
}

const QStringList& cjkOrderings()
{
    static const QStringList names = {QStringLiteral("japan1"), QStringLiteral("japan2"), QStringLiteral("gb1"),
                                      QStringLiteral("cns1"), QStringLiteral("korea1")};
    return names;
}

bool parseMainPds(const QByteArray& text, EngineConfig& config, PdsError* error)
{
    const QStringList sections = {QStringLiteral("engine"), QStringLiteral("base14"), QStringLiteral("aliases")};
    return walk(text, QStringLiteral("pdfcore-pds 1"), sections,
                [&config](const Entry& e, PdsError* err) {
                    if (e.section == QLatin1String("engine"))
                        return engineEntry(e, config, err);
                    // From here on the section is base14 or aliases, as walk() lets no others
                    // through. A section added to the list above needs its own branch before the
                    // alias code, or its entries would be read as aliases.
                    const QStringList parts = fields(e.value);
                    if (e.section == QLatin1String("base14")) {
                        if (!base14Names().contains(e.key))
                            return fault(err, e.line, QStringLiteral("unknown key %1").arg(e.key));
                        Base14Entry entry;
                        // Takes five fields, as in "Courier = Some Family; 400; 0; 5; name": the
                        // face, then a builtin name that must not be empty.
                        if (parts.size() != 5 || !parseFace(parts, &entry.face) || parts.at(4).isEmpty())
                            return fault(err, e.line, QStringLiteral("entry %1 does not parse").arg(e.key));
                        entry.builtin = parts.at(4);
                        config.base14.insert(e.key, entry);
                        return true;
                    }
                    FontFace face;
                    if (parts.size() != 4 || !parseFace(parts, &face))
                        return fault(err, e.line, QStringLiteral("alias %1 does not parse").arg(e.key));
                    config.aliases.insert(e.key, face);
                    return true;
                },
                error);
}

bool parseCjkPds(const QByteArray& text, EngineConfig& config, PdsError* error)
{
    const QStringList sections = {QStringLiteral("names"), QStringLiteral("fallback")};
    return walk(text, QStringLiteral("pdfcore-cjk-pds 1"), sections,
                [&config](const Entry& e, PdsError* err) {
                    const QStringList parts = fields(e.value);
                    if (e.section == QLatin1String("names")) {
                        // Takes an ordering, then serif or sans, then one or more family names in
                        // the order given. Requiring three fields ensures at least one candidate.
                        CjkName name;
                        if (parts.size() < 3 || !cjkOrderings().contains(parts.at(0))
                            || (parts.at(1) != QLatin1String("serif") && parts.at(1) != QLatin1String("sans")))
                            return fault(err, e.line, QStringLiteral("name %1 does not parse").arg(e.key));
                        name.ordering = parts.at(0);
                        name.serif = parts.at(1) == QLatin1String("serif");
                        name.candidates = parts.mid(2);
                        // A null QString compares equal to an empty one, so this finds the blank
                        // field left by ";;" or a trailing ';'.
                        if (name.candidates.contains(QString()))
                            return fault(err, e.line, QStringLiteral("name %1 has an empty family").arg(e.key));
                        // Stored in lower case, so a lookup has to lower its name first. Keys in
                        // the other tables keep their case.
                        config.cjkNames.insert(e.key.toLower(), name);
                        return true;
                    }
                    // The key has the form ordering.style, such as "japan1.serif". Without a dot
                    // the style stays empty and the test below refuses the key; with a second dot
                    // the style would be "serif.x" and fails too.
                    const int dot = e.key.indexOf(QLatin1Char('.'));
                    const QString ordering = e.key.left(dot);
                    const QString style = dot < 0 ? QString() : e.key.mid(dot + 1);
                    if (!cjkOrderings().contains(ordering)
                        || (style != QLatin1String("serif") && style != QLatin1String("sans")))
                        return fault(err, e.line, QStringLiteral("unknown key %1").arg(e.key));
                    QList<CjkFallbackItem> items;
                    // Each part needs a "system:" or "builtin:" prefix. An empty value still
                    // yields one empty part, which has neither, so a stored list is never empty.
                    // The order of the parts is kept.
                    for (const QString& part : parts) {
                        CjkFallbackItem item;
                        if (part.startsWith(QLatin1String("system:")))
                            item.system = true;
                        else if (!part.startsWith(QLatin1String("builtin:")))
                            return fault(err, e.line, QStringLiteral("fallback %1 does not parse").arg(e.key));
                        // Cuts after the first colon, which belongs to the prefix, so the name
                        // itself may contain colons: "system: A:B" gives "A:B".
                        item.name = part.mid(part.indexOf(QLatin1Char(':')) + 1).trimmed();
                        if (item.name.isEmpty())
                            return fault(err, e.line, QStringLiteral("fallback %1 names nothing").arg(e.key));
                        items.append(item);
                    }
                    config.cjkFallback.insert(e.key, items);
                    return true;
                },
                error);
}

} // namespace pdfcore
