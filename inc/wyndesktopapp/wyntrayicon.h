#pragma once
// An icon with a context menu in the system tray. Hidden until setIcon. Without a tray host (no
// StatusNotifier watcher, a headless server) the icon is only kept, so that nothing fails there.

#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

class WynTrayIcon : public QObject {
    Q_OBJECT

public:
    explicit WynTrayIcon(QObject* parent = nullptr);
    ~WynTrayIcon() override;

    // For the caller to fill with actions.
    QMenu* contextMenu() const;
    // An icon file or resource path; shows the icon every time.
    void setIcon(const QString& path);
    // Rich text is reduced to plain text, "<br>" becoming a line break.
    void setToolTip(const QString& text);

    static QString plainToolTip(const QString& text);

private:
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_menu = nullptr;
};
