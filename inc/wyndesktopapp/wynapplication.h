#pragma once
// The framework's application object, one per process and the base of the program's own. It holds the
// process's framework services (settings, translator, splash, icons) and offers the start-up steps the
// entry point calls in a fixed order: version, logging, settings, translator, splash, SSL start-up,
// and after the program's initialisation the default-application check and the update check, which
// act some seconds later.
// Its destructor writes the cached settings back before the settings object goes.

#include "wynsingleapplication.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class AssocFilesHandler;
class WynIconsProvider;
class WynSettings;
class WynSplash;
class WynStyle;
class WynTranslator;
class WynUi;
class WynUpdateChecker;

class WynApplication : public WynSingleApplication {
    Q_OBJECT

public:
    WynApplication(int& argc, char** argv);
    ~WynApplication() override;

    // The process's application object when it is a WynApplication, else null.
    static WynApplication* instance();

    // The program's own initialisation; the process ends with exit code 1 when it fails.
    virtual bool init() = 0;

    // Keeps the built-in version; the displayed version is "CurrentVersion" of the user's native
    // store when one is there. Set the organisation and application names first.
    void setVersion(const QString& version);
    QString buildVersion() const;
    void setHelpUrl(const QString& url);
    QString helpUrl() const;
    // Configures the logger's file output and suppressed types, then begins the log session.
    void beginLogging(bool writeToFile, int suppressedTypes);

    void setSettings(WynSettings* settings);
    WynSettings* settings() const;
    void setFirstRun(bool firstRun);
    bool isFirstRun() const;

    // Creates the translator and applies the first language: the settings' locale, else the
    // system's, else a translation of the system's language, else "en".
    void setupTranslator(const QString& filePrefix);
    WynTranslator* translator() const;

    // Null when there is no screen; the start-up then goes on without a splash.
    WynSplash* showSplash(const QString& imagePath, int minDuration, int animationInterval, int minDots,
                          int maxDots, const QString& fontFamily, int fontPixelSize, const QPoint& loadingOffset,
                          const QPoint& versionOffset, const QColor& loadingColor, const QColor& versionColor);
    WynSplash* splash() const;
    bool isSplashVisible() const;

    // Loads the SSL libraries on a pool thread while the GUI thread keeps painting without user input.
    void prepareNetworkAccessManager();

    // The UI services object, made on first use by createUi with the application as parent.
    WynUi* ui();

    WynIconsProvider* iconsProvider();
    // A font of the resource's family (registered once per path), else of the default family.
    QFont getFontFromResource(const QString& resourcePath, double pointSize);

    // Writable folders, created when missing.
    static QString appDataLocation();
    static QString appConfigLocation();
    static bool isAutostartEnabled();
    static void setAutostart(bool enabled);

    // True on the thread that constructed the application; callable from any thread.
    bool isMainThread() const;

    // Stores whether the program is the default application for the extension in registerAsDefaultApp
    // once the system answers (asked off the GUI thread), applies later changes of that key, and, unless this is the first run or the user said not to ask
    // again, offers to become the default once the start-up delay has passed.
    void setupFileAssociation(const QString& extension, const QString& appName, const QString& progId,
                              const QString& helpUrl);
    AssocFilesHandler* assocFilesHandler() const;
    // Asks the system again, off the GUI thread, and stores its answer in registerAsDefaultApp.
    void refreshDefaultAppState();
    // Makes the update checker; its one check of the run starts after the start-up delay when
    // updateCheckerEnabled is on. Each new version is announced once.
    void initUpdateChecker(const QString& productId, const QString& checkUrl, const QString& newFeaturesUrl,
                           const QString& downloadUrl);
    WynUpdateChecker* updateChecker() const;
    // The start-up delay of both checks and the update check's reply time-out (5000 ms each).
    void setStartupCheckTimings(int delayMs, int replyTimeoutMs);
    // While held (holds nest), the start-up questions that fall due wait; they come once the last
    // hold is released. A file that loads meanwhile is shown first: a question's own event loop
    // would otherwise keep the load from finishing until it is answered.
    void holdStartupQuestions();
    void releaseStartupQuestions();

public slots:
    bool applyLanguage(const QString& localeName);
    virtual void translateUi();
    virtual WynStyle* createStyle() = 0;
    // Sends the update request unless it was sent in this run or the check is off.
    virtual void startUpdateCheck();

protected:
    virtual WynUi* createUi() = 0;

protected slots:
    virtual void onAboutToQuit();

signals:
    void splashDestroyed();

private:
    // Asks the system off the GUI thread; back on it, stores the answer, then calls then with it.
    void askDefaultAppState(std::function<void(bool)> then);

    class Private;
    std::unique_ptr<Private> d;
};

// Holds the start-up questions of the running WynApplication, if there is one, while it lives.
class WynStartupQuestionsHold {
public:
    WynStartupQuestionsHold();
    ~WynStartupQuestionsHold();
    WynStartupQuestionsHold(const WynStartupQuestionsHold&) = delete;
    WynStartupQuestionsHold& operator=(const WynStartupQuestionsHold&) = delete;

private:
    WynApplication* m_app;
};
