#pragma once
// The interface languages found beside the program, as a table model, and the switch between them.
// A language is "<prefix>_<locale>.qm" in the translations folder; switching installs it together
// with Qt's own "qt_<locale name>.qm" from the same folder. The list always starts with English.

#include <QAbstractTableModel>
#include <QString>

#include <memory>

class WynTranslator : public QAbstractTableModel {
    Q_OBJECT

public:
    struct TranslationInfo {
        QString fileName;
        QString localeName;
        QString nativeLanguageName;
        QString englishLanguageName;
        QString bcp47Name;
        QString englishCountryName;
        QString nativeCountryName;
        QString countries;
    };

    // The translations folder is "translations" beside the program.
    explicit WynTranslator(const QString& filePrefix, QObject* parent = nullptr);
    WynTranslator(const QString& filePrefix, const QString& translationsDir, QObject* parent);
    ~WynTranslator() override;

    // Applies a language: false, with a warning, when it is unknown or its file does not load; the
    // current one then stays. The current name again is a success that reloads nothing unless forced.
    bool translate(const QString& localeName, bool force = false);
    QString currentLocaleName() const;
    QString translationsDir() const;
    // Column 2 of the first row with that locale name (any letter case), or an invalid index.
    QModelIndex indexOfLocale(const QString& localeName) const;
    // The first locale name that begins with the two-letter language, or empty.
    QString localeForLanguage(const QString& language) const;
    static QString systemLocaleName();
    // The record of a file's locale part ("de", "pt_BR"); the generic "en" gets fixed English texts.
    static TranslationInfo makeTranslationInfo(const QString& localePart);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void languageChanged(const QString& langCode);

private:
    class Private;
    std::unique_ptr<Private> d;
};
