#pragma once
// Real user input for the property editor tests: framework buttons judge a release by where the
// cursor is, and deliver clicked and toggled from the event loop.

#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

namespace EditorTest {

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A left click in the middle of the widget, with the cursor moved there first. Pending layouts run
// before, so that a widget made just now has its place.
inline void click(QWidget* widget)
{
    settle();
    const QPoint at = widget->rect().center();
    QCursor::setPos(widget->mapToGlobal(at));
    settle();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

// A top-level window that is shown and active, so that window shortcuts reach its children.
inline bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace EditorTest
