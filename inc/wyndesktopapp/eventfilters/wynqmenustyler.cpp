#include "wynqmenustyler.h"

#include "animators/wynstylelookup.h"

#include <QChildEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

WynQMenuStyler::WynQMenuStyler(QObject* watched, int menuType)
    : QObject(watched)
    , m_menuType(menuType)
{
    watched->installEventFilter(this);
}

bool WynQMenuStyler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent() || event->type() != QEvent::ChildAdded)
        return false;
    // The child is still being constructed: look at its type once it is complete. Its drop-shadow
    // hint is left alone, since X11 window managers draw no shadow for it anyway.
    QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
    QTimer::singleShot(0, this, [this, child] {
        if (auto* menu = qobject_cast<QMenu*>(child.data()))
            WynStyleLookup::theme().polishMenu(menu, m_menuType);
    });
    return false;
}
