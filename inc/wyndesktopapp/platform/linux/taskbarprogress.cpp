/*
 * Stores the progress state it is given and hands it back through the getters, without drawing
 * anything.
 */
#include "taskbarprogress.h"

#include <QWidget>

TaskbarProgress::TaskbarProgress(QObject* parent)
    : QObject(parent)
{
}

TaskbarProgress::~TaskbarProgress() = default;

bool TaskbarProgress::setWindow(QWidget* window)
{
    m_window = window;
    // internalWinId() only looks, whereas winId() would create the native window.
    m_bound = window && window->internalWinId() != 0;
    return m_bound;
}

QWidget* TaskbarProgress::window() const
{
    return m_window.data();
}

bool TaskbarProgress::isBound() const
{
    return m_bound && m_window;
}

void TaskbarProgress::setVisible(bool visible)
{
    m_visible = visible;
}

void TaskbarProgress::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A reversed range collapses onto its minimum: setRange(5, 2) keeps 5 to 5 and moves the value
    // to 5.
    m_maximum = std::max(minimum, maximum);
    m_value = std::min(m_maximum, std::max(m_minimum, m_value));
}

void TaskbarProgress::setValue(int value)
{
    m_value = value;
}

void TaskbarProgress::setPaused(bool paused)
{
    m_paused = paused;
}
