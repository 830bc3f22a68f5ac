/*
 * Scans a folder once, at construction, into a list of language records and serves that list as
 * the rows of a table model. The scan derives each locale name from a file name, and translate
 * accepts only names in that list. A switch loads the new translator first, swaps it for the
 * installed one, then replaces Qt's own, and only then records the name and emits languageChanged.
 * The translators are children of the model, so it must live as long as the language is in use.
 */
#include "wyntranslator.h"

#include "wynlogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <vector>

namespace {

// The order is the model's column order, shared by data and headerData; ColumnCount must stay
// last, since columnCount returns it. NativeLanguageColumn is 2, the column that carries the
// locale name under Qt::UserRole.
enum Column {
    FileNameColumn,
    LocaleColumn,
    NativeLanguageColumn,
    EnglishLanguageColumn,
    Bcp47Column,
    NativeCountryColumn,
    EnglishCountryColumn,
    CountriesColumn,
    ColumnCount
};

const QString kGenericEnglish = QStringLiteral("en");

// Qt gives some native names in lower case, such as "français", which becomes "Français". An empty
// name is returned as it is, because text[0] needs a character.
QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString countriesOf(QLocale::Language language)
{
    QStringList names;
    for (QLocale::Country country : QLocale::countriesForLanguage(language))
        names << QLocale::countryToString(country);
    return names.join(QStringLiteral(", "));
}

} // namespace

class WynTranslator::Private {
public:
    void reload(WynTranslator* model);

    QString translationsDir;
    QString filePrefix;
    QString currentLocaleName;
    // A QPointer, because the translators are owned as children of the model: a deleted one reads
    // as null here.
    QPointer<QTranslator> appTranslator;
    QPointer<QTranslator> qtTranslator;
    std::vector<TranslationInfo> translations;
};

void WynTranslator::Private::reload(WynTranslator* model)
{
    qCDebug(lcTranslator) << "Begin read available translations. QMPath:" << translationsDir
                          << "AppPrefix:" << filePrefix;
    model->beginResetModel();
    translations.clear();
    bool foundEnglish = false;
    const QStringList files = QDir(translationsDir).entryList(QStringList{filePrefix + QStringLiteral("_*.qm")},
                                                              QDir::NoFilter, QDir::NoSort);
    for (const QString& fileName : files) {
        // With the prefix "app", "app_pt_BR.qm" loses its extension and then everything up to the
        // first underscore, leaving "pt_BR". The prefix itself must therefore hold no underscore.
        QString localePart = fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
        localePart = localePart.mid(localePart.indexOf(QLatin1Char('_')) + 1);
        TranslationInfo info = makeTranslationInfo(localePart);
        info.fileName = fileName;
        // An English variant such as "en_GB" also goes to the front, so with several of them the
        // last one found heads the list.
        if (info.localeName.left(2).toLower() == kGenericEnglish) {
            foundEnglish = true;
            translations.insert(translations.begin(), info);
        } else {
            translations.push_back(info);
        }
    }
    if (!foundEnglish)
        translations.insert(translations.begin(), makeTranslationInfo(kGenericEnglish));
    for (const TranslationInfo& info : translations)
        qCDebug(lcTranslator) << "  - Add translation { "
                              << "LocaleName:" << info.localeName << "FileName:" << info.fileName
                              << "EngName:" << info.englishLanguageName << "DisplayName:" << info.nativeLanguageName
                              << "}";
    qCDebug(lcTranslator) << "End read available translations";
    model->endResetModel();
}

// The application object must exist already: applicationDirPath depends on it.
WynTranslator::WynTranslator(const QString& filePrefix, QObject* parent)
    : WynTranslator(filePrefix, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"), parent)
{
}

WynTranslator::WynTranslator(const QString& filePrefix, const QString& translationsDir, QObject* parent)
    : QAbstractTableModel(parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("WynTranslator"));
    d->filePrefix = filePrefix;
    d->translationsDir = translationsDir;
    qCInfo(lcTranslator) << "Translations directory:" << d->translationsDir << ", file prefix:" << d->filePrefix
                         << "system locale:" << systemLocaleName();
    d->reload(this);
}

WynTranslator::~WynTranslator() = default;

WynTranslator::TranslationInfo WynTranslator::makeTranslationInfo(const QString& localePart)
{
    TranslationInfo info;
    const QLocale locale(localePart);
    info.englishLanguageName = QLocale::languageToString(locale.language());
    info.bcp47Name = locale.bcp47Name();
    info.countries = countriesOf(locale.language());
    // Only the exact part "en" comes here. It keeps its short name, where QLocale would complete
    // it to "en_US".
    if (localePart == kGenericEnglish) {
        info.localeName = kGenericEnglish;
        info.nativeLanguageName = QStringLiteral("English");
        info.englishCountryName = QStringLiteral("English");
        info.nativeCountryName = QStringLiteral("English");
        return info;
    }
    // QLocale completes a bare language with its default country: a file part "de" is listed as
    // "de_DE", and that is the name translate expects.
    info.localeName = locale.name();
    info.nativeLanguageName = upperFirst(locale.nativeLanguageName());
    info.englishCountryName = QLocale::countryToString(locale.country());
    info.nativeCountryName = locale.nativeCountryName();
    return info;
}

bool WynTranslator::translate(const QString& localeName, bool force)
{
    // Tested first, because currentLocaleName is empty until the first success and an empty
    // request would otherwise count as already applied.
    if (localeName.isEmpty()) {
        qCWarning(lcTranslator) << "Can't translate: Empty language code.";
        return false;
    }
    if (localeName == d->currentLocaleName && !force) {
        qCWarning(lcTranslator) << "Current LocaleName is the same as requested:" << localeName;
        return true;
    }
    // The load below falls back from country to language, so "de_AT" would find "app_de.qm". That
    // file is listed as "de_DE", so the request is refused here; localeForLanguage gives the
    // listed name.
    if (!indexOfLocale(localeName).isValid()) {
        qCWarning(lcTranslator) << "Can't translate: LocaleName not found:" << localeName;
        return false;
    }

    // Loaded before anything is removed, so a failure leaves the current language untouched. The
    // search goes by locale and prefix, not by the row's fileName.
    auto* translator = new QTranslator(this);
    if (!translator->load(QLocale(localeName), d->filePrefix, QStringLiteral("_"), d->translationsDir)) {
        qCWarning(lcTranslator) << "Failed to load app translation:" << localeName;
        translator->deleteLater();
        return false;
    }
    qCDebug(lcTranslator) << "App translation sucessfully loaded into temporary translator:" << localeName;

    // The old translator is removed but not yet deleted, so that it can be installed again if the
    // new one is refused.
    QTranslator* previous = d->appTranslator;
    if (previous) {
        qCDebug(lcTranslator) << "Remove Current application translator." << d->currentLocaleName;
        QCoreApplication::removeTranslator(previous);
    }
    if (!QCoreApplication::installTranslator(translator)) {
        qCWarning(lcTranslator) << "Failed to install translator!";
        delete translator;
        if (previous) {
            qCDebug(lcTranslator) << "Restore previous translation:" << d->currentLocaleName;
            QCoreApplication::installTranslator(previous);
        }
        return false;
    }
    delete previous;
    d->appTranslator = translator;
    qCInfo(lcTranslator) << "App translation applyed. Locale:" << localeName;

    // The old Qt translator goes even when the new language has none, so that Qt's own texts do
    // not stay in the former language. Deleting it nulls the QPointer.
    if (d->qtTranslator) {
        qCDebug(lcTranslator) << "Remove Current qt translator." << d->currentLocaleName;
        QCoreApplication::removeTranslator(d->qtTranslator);
        delete d->qtTranslator;
    }
    auto* qtTranslator = new QTranslator(this);
    // A missing Qt file is no failure: d->qtTranslator stays null and the call still succeeds.
    if (qtTranslator->load(QStringLiteral("qt_") + localeName + QStringLiteral(".qm"), d->translationsDir)
        && QCoreApplication::installTranslator(qtTranslator)) {
        qCInfo(lcTranslator) << "Qt translation applyed. Locale:" << localeName;
        d->qtTranslator = qtTranslator;
    } else {
        delete qtTranslator;
    }

    // Recorded before the signal, so a slot that asks currentLocaleName gets the new name.
    d->currentLocaleName = localeName;
    emit languageChanged(localeName);
    return true;
}

QString WynTranslator::currentLocaleName() const
{
    return d->currentLocaleName;
}

QString WynTranslator::translationsDir() const
{
    return d->translationsDir;
}

// The result points at the native name column, so data with Qt::UserRole on it returns the locale
// name.
QModelIndex WynTranslator::indexOfLocale(const QString& localeName) const
{
    for (size_t row = 0; row < d->translations.size(); ++row) {
        if (d->translations[row].localeName.compare(localeName, Qt::CaseInsensitive) == 0)
            return index(int(row), NativeLanguageColumn);
    }
    return QModelIndex();
}

QString WynTranslator::localeForLanguage(const QString& language) const
{
    // For "de_AT" the code is "de", which finds "de_DE". An empty language matches the first row,
    // English, since every locale name starts with an empty string.
    const QString code = language.left(2).toLower();
    for (const TranslationInfo& info : d->translations) {
        if (info.localeName.startsWith(code, Qt::CaseInsensitive))
            return info.localeName;
    }
    return QString();
}

QString WynTranslator::systemLocaleName()
{
    return QLocale::system().name();
}

int WynTranslator::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(d->translations.size());
}

int WynTranslator::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WynTranslator::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const TranslationInfo& info = d->translations[size_t(index.row())];
    // Lets a view show the native name while its user data holds the name to pass to translate.
    if (role == Qt::UserRole)
        return index.column() == NativeLanguageColumn ? QVariant(info.localeName) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case FileNameColumn: return info.fileName;
    case LocaleColumn: return info.localeName;
    case NativeLanguageColumn: return info.nativeLanguageName;
    case EnglishLanguageColumn: return info.englishLanguageName;
    case Bcp47Column: return info.bcp47Name;
    case NativeCountryColumn: return info.nativeCountryName;
    case EnglishCountryColumn: return info.englishCountryName;
    case CountriesColumn: return info.countries;
    default: return QVariant();
    }
}

QVariant WynTranslator::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section >= 0 && section < rowCount() ? QVariant(QString::number(section + 1)) : QVariant();
    switch (section) {
    case FileNameColumn: return QStringLiteral("File name");
    case LocaleColumn: return QStringLiteral("Locale");
    case NativeLanguageColumn: return QStringLiteral("Localized language name");
    case EnglishLanguageColumn: return QStringLiteral("English language name");
    case Bcp47Column: return QStringLiteral("Bcp47");
    case NativeCountryColumn: return QStringLiteral("Localized country");
    case EnglishCountryColumn: return QStringLiteral("English country");
    case CountriesColumn: return QStringLiteral("Countries");
    default: return QVariant();
    }
}
