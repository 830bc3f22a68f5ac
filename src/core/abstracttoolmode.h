#pragma once
// What the viewer's window procedure asks of the document's current tool mode. Mouse points are
// viewer pixels (device pixels of the engine's window). The base tool mode handles nothing and
// only keeps its forced hand mode; the tool modes of each kind override what they serve.

#include <QPoint>

class AbstractToolMode {
public:
    virtual ~AbstractToolMode() = default;

    // Each answers whether the tool mode handled the input; unhandled input goes to the engine.
    virtual bool onMouseMove(const QPoint& point)
    {
        Q_UNUSED(point)
        return false;
    }
    virtual void onMouseLeave() {}
    virtual bool onLeftMouseDown(const QPoint& point, bool ctrl)
    {
        Q_UNUSED(point)
        Q_UNUSED(ctrl)
        return false;
    }
    virtual bool onLeftMouseUp(const QPoint& point)
    {
        Q_UNUSED(point)
        return false;
    }
    virtual bool onLeftMouseDoubleclick(const QPoint& point)
    {
        Q_UNUSED(point)
        return false;
    }

    // Panning: forced while the middle button is held, whatever the tool.
    virtual void setForcedHandMode(bool on) { m_forcedHandMode = on; }
    virtual bool isForcedHandMode() const { return m_forcedHandMode; }
    virtual void startHandDrag(const QPoint& point) { Q_UNUSED(point) }
    virtual void stopHandDrag(const QPoint& point) { Q_UNUSED(point) }

private:
    bool m_forcedHandMode = false;
};
