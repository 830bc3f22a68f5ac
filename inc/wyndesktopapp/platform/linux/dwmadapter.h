#pragma once
// Native-window behaviour for a frameless framework window on X11: presses on its resize borders
// and its title bar hand the resize or the move to the window manager (snapping and tiling
// included), the borders show the resize cursors, and hitTest classifies any screen point the
// way the rest of the framework expects. Composition is the X compositing manager's; there is no
// blur behind.

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWindow;

class DwmAdapter : public QObject {
    Q_OBJECT
public:
    // Hit-test codes, numbered as the window layer numbers them.
    enum HitCode {
        HTERROR = -2,
        HTNOWHERE = 0,
        HTCLIENT = 1,
        HTCAPTION = 2,
        HTLEFT = 10,
        HTRIGHT = 11,
        HTTOP = 12,
        HTTOPLEFT = 13,
        HTTOPRIGHT = 14,
        HTBOTTOM = 15,
        HTBOTTOMLEFT = 16,
        HTBOTTOMRIGHT = 17,
    };

    explicit DwmAdapter(QWidget* window);
    ~DwmAdapter() override;

    // Whether the borders resize the window (off until the window says so).
    void setResizable(bool resizable) { m_resizable = resizable; }

    void setTitleBar(QWidget* titleBar);
    void setCaptionWidget(QWidget* titleBar) { setTitleBar(titleBar); }
    // Widgets in the title bar that take clicks instead of dragging; null and repeats are ignored.
    void addClickableWidget(QWidget* widget);
    void addClickableWidgets(const QList<QWidget*>& widgets);

    void setEnableBlurBehind(bool enable);
    bool isBlurBehindEnabled() const;
    void setExtendFrameIntoClientArea(const QMargins& margins);
    QMargins frameMargins() const;

    // True on xcb when a compositing manager owns the screen's _NET_WM_CM_S<n> selection.
    static bool isCompositionEnabled();
    // Tests replace the probe; an empty function restores the X11 one.
    static void setCompositionProbe(std::function<bool()> probe);

    // xcb events are not Windows messages: never handled.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result);
    // The hit-test code of a point in screen device pixels.
    int hitTest(int x, int y) const;
    // The window manager's resize edges of a border code; none for other codes.
    static Qt::Edges edgesFor(int hitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();
    void setBorderCursor(int hitCode);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_titleBar;
    QPointer<QWindow> m_handle;
    bool m_blurBehind = false;
    QMargins m_margins{1, 0, 1, 1};
    QList<QWidget*> m_clickable;
    bool m_cursorPushed = false;
    bool m_resizable = false;
};
