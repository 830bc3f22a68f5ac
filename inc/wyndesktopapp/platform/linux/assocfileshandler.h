#pragma once
// Whether the program is the user's default application for one file type, and making it the default
// or taking its own choice back. On Linux the type is the extension's MIME type, the program is its
// desktop file, and the choice lives in the user's mimeapps.list, through xdg-mime.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AssocFilesHandler : public QObject {
    Q_OBJECT
public:
    // progId stands for the program's desktop file id, "wynpdfeditor.desktop" unless set otherwise.
    AssocFilesHandler(const QString& extension, const QString& appName, const QString& progId,
                      QObject* parent = nullptr);
    ~AssocFilesHandler() override;

    void setDesktopFileId(const QString& desktopFileId);
    QString desktopFileId() const;
    // The extension's MIME type, "application/pdf" for ".pdf".
    QString mimeType() const;

    // Whether the current default application of the type is ours. False when it cannot be asked.
    bool isDefault() const;
    // The same question as a call that holds copies of what it needs, to be asked on any thread (it
    // runs xdg-mime and waits for it).
    std::function<bool()> defaultQuery() const;
    // true makes the program the default; false removes only the program's own default entry.
    void setDefault(bool on);

    // The program may change the default itself, which Linux desktops allow.
    static bool isWindowsBefore8() { return true; }

    // The program that answers for xdg-mime (default: found on PATH); for tests.
    static void setXdgMimeProgram(const QString& program);

    // The mimeapps.list files the user's own choices live in: <config>/mimeapps.list and
    // <config>/<desktop>-mimeapps.list for each desktop of XDG_CURRENT_DESKTOP.
    static QStringList userMimeAppsFiles();
    // The text with desktopFileId taken out of mimeType's list in [Default Applications]; the key goes
    // when its list is left empty. Every other byte stays; changed tells whether anything went.
    static QByteArray withoutDefaultEntry(const QByteArray& text, const QString& mimeType,
                                          const QString& desktopFileId, bool* changed = nullptr);

private:
    void makeDefault();
    void removeAssociations();

    class Private;
    std::unique_ptr<Private> d;
};
