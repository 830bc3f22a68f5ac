/*
 * Supplies the program's settings with their defaults, the stream forms of stored types, and the
 * loading and saving of cached values. The cached values are members that readSettings fills and
 * writeSettings stores; the other keys have no member and take no part in those two calls. The
 * constructor publishes the object through instance() and then does the first load with signals
 * blocked. registerSettingsTypes has to run before that, because custom values are stored as
 * variants that need registered stream operators.
 */
#include "settingsprovider.h"

#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"

#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wyntranslator.h>

#include <QDir>
#include <QPointer>
#include <QSizeF>
#include <QMarginsF>
#include <QSet>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// QPointer becomes null by itself when the object is destroyed, so the destructor has nothing to
// reset. Constructing a second provider replaces the first one here.
QPointer<SettingsProvider> s_instance;

// The interface language picks the default font, not the system's locale: a Japanese interface on
// an English system writes in a Japanese font. Before a translation is installed the default
// locale stands in.
QLocale translationLocale()
{
    WynApplication* app = WynApplication::instance();
    WynTranslator* translator = app ? app->translator() : nullptr;
    const QString name = translator ? translator->currentLocaleName() : QString();
    return name.isEmpty() ? QLocale() : QLocale(name);
}

CharFormatStruct_v2 baseCharFormat()
{
    CharFormatStruct_v2 format;
    SX::FontsHelper* fonts = SX::sdkFontsHelper();
    // Without a fonts helper the format goes out with no font set, while size and flags are still
    // filled in.
    if (fonts)
        format.setFontInfo(fonts->defaultFontInfo(translationLocale(), false));
    format.hasPointSize = true;
    format.pointSize = 11.0;
    // Only the flags are set here for colour and alignment; the two callers supply the values.
    format.hasColor = true;
    format.hasAlignment = true;
    return format;
}

template <class T>
void registerStreamedType(const char* name)
{
    // A variant writes a custom type's name ahead of its data and looks that name up on reading,
    // so changing a registered name makes values already stored unreadable.
    qRegisterMetaTypeStreamOperators<T>(name);
    // The setters compare variants; without this, two equal values of these types compare unequal.
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

} // namespace

void registerSettingsTypes()
{
    registerStreamedType<QList<QColor>>("QList<QColor>");
    // Gets no variant stream operators or comparator, unlike its neighbours; none of the settings
    // keys here has this type.
    qRegisterMetaType<QSet<uint>>("QSet<uint>");
    registerStreamedType<Enums::AutoSaveInterval>("Enums::AutoSaveInterval");
    registerStreamedType<Enums::ViewerLayoutMode>("Enums::ViewerLayoutMode");
    registerStreamedType<Enums::ViewerZoom>("Enums::ViewerZoom");
    registerStreamedType<QPageLayout>("QPageLayout");
    registerStreamedType<CharFormatStruct_v2>("CharFormatStruct_v2");
}

QString defaultUserName()
{
    // The display name, then the logon name, then the environment.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 and a null found, so both are tested. The
    // strings of the entry lie inside buffer and are converted to QString before it goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // The field is a comma-separated list that starts with the full name: "Full Name,Room 5"
        // gives "Full Name".
        const QString display =
            QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(QLatin1Char(','), 0, 0).trimmed();
        if (!display.isEmpty())
            return display;
        const QString logon = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
        if (!logon.isEmpty())
            return logon;
    }
    const QString user = QString::fromLocal8Bit(qgetenv("USER"));
    // Still empty when neither variable is set, so callers must cope with an empty name.
    return user.isEmpty() ? QString::fromLocal8Bit(qgetenv("USERNAME")) : user;
}

CharFormatStruct_v2 defaultContentCharFormat()
{
    CharFormatStruct_v2 format = baseCharFormat();
    format.color = Qt::black;
    format.alignment = CharFormatStruct_v2::AlignUndefined;
    return format;
}

CharFormatStruct_v2 defaultTypewriterCharFormat()
{
    CharFormatStruct_v2 format = baseCharFormat();
    format.color = Qt::red;
    format.alignment = CharFormatStruct_v2::AlignLeft;
    // Flag and value together state "not underlined" explicitly; the content format leaves both as
    // the struct sets them.
    format.hasUnderline = true;
    format.underline = false;
    return format;
}

QPageLayout defaultPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                       QMarginsF(0, 0, 0, 0));
}

QDataStream& operator<<(QDataStream& s, const QPageLayout& layout)
{
    // The size is stored in the units it was defined in, not as a page name, so custom sizes
    // survive. The casts to qint32 fix the width of the enum values in the file. The order must
    // match operator>> and the settings already stored.
    return s << layout.pageSize().definitionSize() << qint32(layout.pageSize().definitionUnits())
             << qint32(layout.orientation()) << layout.margins() << qint32(layout.units())
             << layout.minimumMargins();
}

QDataStream& operator>>(QDataStream& s, QPageLayout& layout)
{
    QSizeF size;
    qint32 sizeUnits = 0, orientation = 0, units = 0;
    QMarginsF margins, minimumMargins;
    // All six fields are read before any check, so a value out of range does not leave the stream
    // in the middle of a record.
    s >> size >> sizeUnits >> orientation >> margins >> units >> minimumMargins;
    // Damaged bytes give the default layout: an invalid one would make a document of no size.
    const auto isUnit = [](qint32 u) { return u >= QPageLayout::Millimeter && u <= QPageLayout::Cicero; };
    // The raw numbers are checked before they are cast to enums further down. The stream status is
    // not reset, so a caller can still see a short read although the layout holds the default.
    if (s.status() != QDataStream::Ok || !isUnit(sizeUnits) || !isUnit(units)
        || (orientation != QPageLayout::Portrait && orientation != QPageLayout::Landscape)) {
        layout = defaultPageLayout();
        return s;
    }
    // Fuzzy matching lets a size that is slightly off through rounding still resolve to its
    // standard page size.
    const QPageSize pageSize(size, QPageSize::Unit(sizeUnits), QString(), QPageSize::FuzzyMatch);
    // Written as a negated "greater than zero" so that NaN, which fails each comparison, is
    // rejected along with zero and negative sizes.
    if (!(size.width() > 0 && size.height() > 0) || !pageSize.isValid()) {
        layout = defaultPageLayout();
        return s;
    }
    layout = QPageLayout(pageSize, QPageLayout::Orientation(orientation), margins, QPageLayout::Unit(units),
                         minimumMargins);
    return s;
}

SettingsProvider::SettingsProvider(const QString& fileName, QSettings::Format format, QObject* parent)
    : WynSettings(fileName, format, parent)
{
    // Set before the first read, so code that runs during the read can already use instance().
    s_instance = this;
    qCDebug(lcSettings) << "First read, block signals";
    const bool wasBlocked = blockSignals(true);
    // A virtual call inside a constructor runs this class's version, not an override in a class
    // derived from it.
    readSettings();
    // Restores the earlier state instead of simply unblocking.
    blockSignals(wasBlocked);
}

SettingsProvider::~SettingsProvider() = default;

SettingsProvider* SettingsProvider::instance()
{
    return s_instance.data();
}

QString SettingsProvider::settingsFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // QSettings is given only a file path, so the folder is made ready before the path is
    // returned.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/wynpdfeditor.ini");
}

void SettingsProvider::readSettings()
{
    qCDebug(lcSettings) << "Begin load app settings from file" << fileName();
    // The framework's own keys are loaded first, then the four cached here. A new cached key needs
    // its read_ call here and its write_ call in writeSettings, or it will not be loaded or saved
    // with the rest.
    WynSettings::readSettings();
    read_defViewerZoom();
    read_defViewerLayoutMode();
    read_autoSave();
    read_autoSaveInterval();
    qCDebug(lcSettings) << "End load app settings from file" << fileName();
}

void SettingsProvider::writeSettings()
{
    qCDebug(lcSettings) << "Begin write app settings to file" << fileName();
    // Mirrors readSettings, with the base class first and the same four keys after it.
    WynSettings::writeSettings();
    write_defViewerZoom();
    write_defViewerLayoutMode();
    write_autoSave();
    write_autoSaveInterval();
    qCDebug(lcSettings) << "End write app settings to file" << fileName();
}

// The defaults of the four cached keys repeat the member initialisers in the header, which hold
// until the first read; change both together. The names must match the members and functions
// declared there.
WYN_SETTINGS_CACHED(SettingsProvider, Enums::ViewerZoom, defViewerZoom, Enums::Fixed_100)
WYN_SETTINGS_CACHED(SettingsProvider, Enums::ViewerLayoutMode, defViewerLayoutMode, Enums::Continuous)
WYN_SETTINGS_CACHED(SettingsProvider, bool, autoSave, false)
WYN_SETTINGS_CACHED(SettingsProvider, Enums::AutoSaveInterval, autoSaveInterval, Enums::Every_10_mins)

WYN_SETTINGS_DIRECT(SettingsProvider, QPageLayout, lastCreatePageLayout, defaultPageLayout())
WYN_SETTINGS_DIRECT(SettingsProvider, QString, userName, defaultUserName())
WYN_SETTINGS_DIRECT(SettingsProvider, QList<QColor>, recentColorsList, QList<QColor>())
WYN_SETTINGS_DIRECT(SettingsProvider, CharFormatStruct_v2, contentCharFormat_v2, defaultContentCharFormat())
WYN_SETTINGS_DIRECT(SettingsProvider, CharFormatStruct_v2, typewriterCharFormat_v2, defaultTypewriterCharFormat())
WYN_SETTINGS_DIRECT(SettingsProvider, int, defEraserDiameter, 50)
WYN_SETTINGS_GETTER(SettingsProvider, QString, maintenanceModeCodeWord, QStringLiteral("WYNSERVICE"))
WYN_SETTINGS_GETTER(SettingsProvider, QString, serviceTestUserPassword, QStringLiteral("123"))
WYN_SETTINGS_GETTER(SettingsProvider, QString, serviceTestOwnerPassword, QStringLiteral("456"))
WYN_SETTINGS_DIRECT(SettingsProvider, QString, lastOpenImageFilePath, firstStandardLocation(QStandardPaths::DocumentsLocation))
WYN_SETTINGS_GETTER(SettingsProvider, bool, highlightForms, true)
WYN_SETTINGS_GETTER(SettingsProvider, bool, highlightRequiredForms, true)
WYN_SETTINGS_DIRECT(SettingsProvider, bool, fontsComboTimingsWasSent, false)
WYN_SETTINGS_DIRECT(SettingsProvider, bool, introOverlayWasShowed, false)
