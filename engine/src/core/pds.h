#pragma once
// The engine's two resource files: pdfcore.pds (configuration, standard fonts, aliases) and
// pdfcore-cjk.pds (CJK font names and fallbacks).

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace pdfcore {

struct FontFace {
    QString family;
    int weight = 400;
    int style = 0;
    int stretch = 5;
};

struct Base14Entry {
    FontFace face;
    QString builtin; // MuPDF's built-in face name
};

struct CjkName {
    QString ordering; // japan1, japan2, gb1, cns1, korea1
    bool serif = false;
    QStringList candidates;
};

struct CjkFallbackItem {
    bool system = false; // system:<family>, else builtin:<face>
    QString name;
};

struct EngineConfig {
    int storeMb = 64;
    int tileSize = 256;
    int tileCacheMb = 40;
    int dlistCachePages = 48;
    int dlistBudgetMs = 10000;
    int contentReadMb = 256;
    int renderThreads = 0;
    int prefetchScreens = 1;
    int printDpi = 300;
    int printBandPx = 1024;
    int searchContext = 64;
    QString textFont = QStringLiteral("Helvetica");
    double textSize = 12;
    unsigned textColor = 0; // 0xRRGGBB
    double freetextPadding = 2;
    int logLevel = 1; // Log::Level

    QMap<QString, Base14Entry> base14;
    QMap<QString, FontFace> aliases;
    QMap<QString, CjkName> cjkNames; // key folded to lower case
    QMap<QString, QList<CjkFallbackItem>> cjkFallback; // "ordering.serif|sans"
};

struct PdsError {
    int line = 0; // 0: the file as a whole
    QString reason;
};

// Parse the text of pdfcore.pds / pdfcore-cjk.pds into config. False with error filled on the
// first fault; config then holds what was read before it.
bool parseMainPds(const QByteArray& text, EngineConfig& config, PdsError* error);
bool parseCjkPds(const QByteArray& text, EngineConfig& config, PdsError* error);

// The standard 14 font names, in their usual order.
const QStringList& base14Names();
const QStringList& cjkOrderings();

} // namespace pdfcore
