#pragma once
// The framework's persistent settings: a QSettings whose keys are reached through typed accessors
// get_<key>/set_<key> (and read_<key>/write_<key> for cached keys) that convert, default, log in
// "wyn.settings" and announce changes with <key>Changed.
//
// A cached key lives in a member between readSettings and writeSettings; a direct key goes to the
// store at every access.

#include "wynlogger.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

class WynSettings : public QSettings {
    Q_OBJECT

public:
    WynSettings(const QString& fileName, QSettings::Format format, QObject* parent = nullptr);
    ~WynSettings() override; // stores "FirstRun" as false

    // "FirstRun" as stored when the object was made (true when missing).
    bool isFirstRun() const { return m_firstRun; }

    // The language used until the user chooses one: the system locale's name.
    static QString defaultLocaleName();
    QString get_localeName() const { return localeName; }
    void set_localeName(const QString& val);
    void read_localeName();
    void write_localeName();

    int get_lastScreen() const;
    void set_lastScreen(const int& val);

    bool get_updateCheckerEnabled() const { return updateCheckerEnabled; }
    void set_updateCheckerEnabled(const bool& val);
    void read_updateCheckerEnabled();
    void write_updateCheckerEnabled();

    QString get_updateCheckerShowedVersion() const;
    void set_updateCheckerShowedVersion(const QString& val);

    bool get_registerAsDefaultApp() const { return registerAsDefaultApp; }
    void set_registerAsDefaultApp(const bool& val);
    void read_registerAsDefaultApp();
    void write_registerAsDefaultApp();

    bool get_checkIsNotDefault() const;
    void set_checkIsNotDefault(const bool& val);

    QString get_lastOpenFilePath() const;
    void set_lastOpenFilePath(const QString& val);

public slots:
    // Writes what is pending to the file. A write that fails is logged, and told to the user once
    // per run; the values stay in effect in memory. False when the file could not be written.
    bool flush();

    virtual void readSettings();
    virtual void writeSettings();

signals:
    void localeNameChanged(const QString& val);
    void lastScreenChanged(const int& val);
    void updateCheckerEnabledChanged(const bool& val);
    void updateCheckerShowedVersionChanged(const QString& val);
    void registerAsDefaultAppChanged(const bool& val);
    void checkIsNotDefaultChanged(const bool& val);
    void lastOpenFilePathChanged(const QString& val);

protected:
    // QSettings' own deferred write, checked as flush checks it.
    bool event(QEvent* event) override;

    // The stored value in type T: T unchanged, a convertible value converted (the type's zero value when
    // that fails), anything else the default. Logs the "Read" line.
    template <class T>
    T readValue(const QString& key, const T& defaultValue) const;
    // Stores a direct key unless the store already holds the same value; true when stored.
    template <class T>
    bool writeValue(const QString& key, const T& val);
    // Changes a cached member; true when it changed.
    template <class T>
    bool setMember(const QString& key, T& member, const T& val);
    // Stores a cached member, changed or not.
    template <class T>
    void writeMember(const QString& key, const T& member);

    template <class T>
    static T convertValue(const QVariant& stored, const T& defaultValue);
    // The first folder of a standard location; empty when the platform has none.
    static QString firstStandardLocation(QStandardPaths::StandardLocation location);

private:
    QString localeName;
    bool updateCheckerEnabled = true;
    bool registerAsDefaultApp = true;
    bool m_firstRun = true;
    bool m_writeFailureTold = false;
};

// Accessor definitions of one key, for a .cpp file. The member of a cached key bears the key's name.
#define WYN_SETTINGS_GETTER(Class, Type, key, defaultValue)                                                  \
    Type Class::get_##key() const { return readValue<Type>(QStringLiteral(#key), defaultValue); }
#define WYN_SETTINGS_DIRECT(Class, Type, key, defaultValue)                                                  \
    WYN_SETTINGS_GETTER(Class, Type, key, defaultValue)                                                      \
    void Class::set_##key(const Type& val)                                                                   \
    {                                                                                                        \
        if (writeValue(QStringLiteral(#key), val))                                                           \
            emit key##Changed(val);                                                                          \
    }
#define WYN_SETTINGS_CACHED(Class, Type, key, defaultValue)                                                  \
    void Class::set_##key(const Type& val)                                                                   \
    {                                                                                                        \
        if (setMember(QStringLiteral(#key), key, val))                                                       \
            emit key##Changed(val);                                                                          \
    }                                                                                                        \
    void Class::read_##key() { set_##key(readValue<Type>(QStringLiteral(#key), defaultValue)); }             \
    void Class::write_##key() { writeMember(QStringLiteral(#key), key); }

template <class T>
T WynSettings::convertValue(const QVariant& stored, const T& defaultValue)
{
    if (!stored.canConvert<T>())
        return defaultValue;
    if (stored.userType() == qMetaTypeId<T>())
        return stored.value<T>();
    QVariant converted = stored;
    if (!converted.convert(qMetaTypeId<T>()))
        return T();
    return converted.value<T>();
}

template <>
inline QString WynSettings::convertValue<QString>(const QVariant& stored, const QString& defaultValue)
{
    return stored.canConvert<QString>() ? stored.toString() : defaultValue;
}

template <class T>
T WynSettings::readValue(const QString& key, const T& defaultValue) const
{
    const QVariant stored = value(key, QVariant::fromValue(defaultValue));
    const T result = convertValue<T>(stored, defaultValue);
    qCDebug(lcSettings) << "Read" << key << "got value" << result << "from" << stored;
    return result;
}

template <class T>
bool WynSettings::writeValue(const QString& key, const T& val)
{
    const QVariant wrapped = QVariant::fromValue(val);
    if (value(key) == wrapped)
        return false;
    qCDebug(lcSettings) << "Write" << key << "set" << val << "as" << wrapped;
    setValue(key, wrapped);
    return true;
}

template <class T>
bool WynSettings::setMember(const QString& key, T& member, const T& val)
{
    if (member == val)
        return false;
    qCDebug(lcSettings) << "Set" << key << "prev:" << member << "new:" << val;
    member = val;
    return true;
}

template <class T>
void WynSettings::writeMember(const QString& key, const T& member)
{
    const QVariant wrapped = QVariant::fromValue(member);
    qCDebug(lcSettings) << "Write" << key << "set" << member << "as" << wrapped;
    setValue(key, wrapped);
}
