/*
 * Puts an icon in the system tray with a context menu that contextMenu hands out for filling. The
 * icon stays hidden until setIcon finds a tray, and tooltips are reduced to plain text first.
 */
#include "wyntrayicon.h"

#include "style/wynstyle.h"
#include "wynlogger.h"

#include <QIcon>
#include <QMenu>
#include <QRegExp>
#include <QSystemTrayIcon>
#include <QTextDocument>

namespace {

// The style's menu type of the tray menu.
constexpr int TrayMenuType = 35;

} // namespace

WynTrayIcon::WynTrayIcon(QObject* parent)
    : QObject(parent)
{
    // The menu has no parent: a top-level popup owned by this object.
    m_menu = new QMenu;
    if (WynStyle* style = WynStyle::instance())
        m_menu->setStyleSheet(style->menuStyleSheet(TrayMenuType));
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_menu);
}

WynTrayIcon::~WynTrayIcon()
{
    // Deferred, because m_trayIcon, a child deleted after this body, still refers to the menu.
    m_menu->deleteLater();
}

QMenu* WynTrayIcon::contextMenu() const
{
    return m_menu;
}

void WynTrayIcon::setIcon(const QString& path)
{
    m_trayIcon->setIcon(QIcon(path));
    // Tested at every call, so a later setIcon shows the icon once a tray has appeared.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            qCInfo(lcUi) << "System tray is not available";
        }
        return;
    }
    m_trayIcon->show();
}

void WynTrayIcon::setToolTip(const QString& text)
{
    m_trayIcon->setToolTip(plainToolTip(text));
}

QString WynTrayIcon::plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QString plain = text;
    // "<b>A</b><br>B" becomes "A", a newline and "B": breaks go first, or the tag pattern would
    // remove them.
    plain.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    plain.remove(QRegExp(QStringLiteral("<[^>]*>"), Qt::CaseSensitive));
    return plain;
}
