#pragma once
// What the companion windows of a frameless window (shadow, resize band) share: how they are
// made, and when they may show.

#include <QString>
#include <QWidget>

namespace WindowCompanion {

constexpr Qt::WindowFlags Flags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;

// Named, never activated, never focused, translucent.
inline void setUp(QWidget* companion, const QString& name)
{
    companion->setObjectName(name);
    companion->setWindowTitle(name);
    companion->setAttribute(Qt::WA_ShowWithoutActivating);
    companion->setAttribute(Qt::WA_TranslucentBackground);
    companion->setFocusPolicy(Qt::NoFocus);
}

// Companions show only beside a visible window in its normal state.
inline bool showsNormal(const QWidget* window)
{
    const Qt::WindowStates hiding = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    return window->isVisible() && !(window->windowState() & hiding);
}

} // namespace WindowCompanion
