#pragma once
// The framework's top-level window. The system frame is off: the window paints its own one-colour
// border (darker while active, lighter while not), carries its own title bar above a central
// widget, optionally a side column, moves itself when dragged (or hands the move to the window
// manager), maximises on a double click above its content, fades between its idle opacity and full
// opacity with the mouse, and saves and restores its geometry under "<objectName>_Geometry".

#include "widgets/wynwidget.h"

#include <QBrush>
#include <QByteArray>

#include <functional>
#include <memory>

class DwmAdapter;
class QBoxLayout;
class QPainter;
class QSettings;
class Resizer;
class ShadowContainer;
class WynTitleBar;

class WynWindow : public WynWidget {
    Q_OBJECT
public:
    enum ShadowRendererType {
        Custom_D2D_Compatible = 0,
        DWM_API = 1,
        Not_Set = 2,
        Default = 3,
    };
    Q_ENUM(ShadowRendererType)

    enum ShowStrategy {
        NoChange = 0,
        CenteredOnParent = 1,
        CursorPos = 2,
        CursorScreen = 3,
    };
    Q_ENUM(ShowStrategy)

    enum WindowFlag {
        DragToMove = 0x01,
        Resizable = 0x02,
        HasMinimizeButton = 0x04,
        HasMaximizeButton = 0x08,
        HasTitleBar = 0x10,
        HasSideColumn = 0x20,
    };

    // Built hidden; flags are fixed here.
    explicit WynWindow(int flags = 0, QWidget* parent = nullptr, ShadowRendererType renderer = Default);
    ~WynWindow() override;

    // Retranslates the window's texts; subclasses extend it and call the base.
    virtual void translateUi();
    // Restores the saved geometry, or gives a hidden window its default size and place.
    virtual void readState();
    virtual void resizeToDefaultSize();
    virtual void writeState();
    virtual void showAndActivate(ShowStrategy strategy = NoChange, bool force = false);

    WynWidget* centralWidget() const;
    // Null is ignored; the old central widget is deleted later.
    void setCentralWidget(WynWidget* widget);
    WynWidget* sideWidget() const;
    void setSideWidget(WynWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    WynTitleBar* titleBar() const;
    void setTitle(const QString& title);
    void setTitleIcon(const QString& iconName);
    void setMinimizeButtonVisible(bool visible);
    int flags() const;
    ShadowRendererType shadowRenderer() const;
    // The renderer in force, decided once by the constructor.
    ShadowRendererType shadowRendererType() const { return shadowRenderer(); }
    // The companions of the renderer in force; null where it has none.
    Resizer* resizer() const;
    ShadowContainer* shadowContainer() const;
    DwmAdapter* dwmAdapter() const;

    // Only for a drawn shadow; an invalid colour and 0 otherwise.
    void setShadowColor(const QColor& color);
    QColor shadowColor() const;
    void setShadowBlurRadius(int radius);
    int shadowBlurRadius() const;
    // 0 also while the shadow is hidden.
    int visibleShadowBlurRadius() const;

    // Places the window next to the anchor (global) on the side where it does not cover the
    // anchor, fitted to the screen; shows a hidden window faded in. Returns the side used.
    int placeNextTo(const QRect& anchor, int side, int alignment, bool animated = false,
                    const QPoint& offsets = QPoint(), int step = 1);
    // duration -1: the style's move duration when animated.
    void animateGeometry(const QRect& target, bool animated = true, int duration = -1, bool wait = false);
    void setVisibleAnimated(bool visible, bool animated = true, int duration = -1, bool wait = false);
    void fadeIn();
    void fadeOut();

    void setBackground(const QBrush& brush);
    QBrush background() const;
    void setBorderColor(const QColor& color);
    // The colour painted now: tinted by activation when that is on.
    QColor borderColor() const;
    void setBorderWidth(int width);
    int borderWidth() const;
    void setBorderTintedByActivation(bool tinted);
    // 0 while maximised or full screen, else the border width.
    int frameWidth() const;
    void setIdleOpacity(double opacity);
    double idleOpacity() const;
    bool isHovered() const;
    void setShowWithoutActivating(bool on);
    void setStaysOnTop(bool on);
    void setTaskbarButtonVisible(bool visible);

    QString geometryKey() const;
    bool hasSavedGeometry() const;
    QByteArray savedGeometry() const;
    // Where windows keep their geometry; until the application registers its settings, nothing is kept.
    static void setSettingsProvider(std::function<QSettings*()> provider);
    // The application's main window, whose screen writeState remembers; none until it is told.
    static void setMainWindowProvider(std::function<QWidget*()> provider);
    static void centerOnScreen(QWidget* widget);
    // Visible and containing the cursor (meaningful for top-level widgets).
    static bool isUnderCursor(const QWidget* widget);
    // The size the widget takes after pending polish and layout work, within its bounds.
    static QSize preferredSize(QWidget* widget);
    // Hides (closing) or drops the layered state of the translucent windows the window owns.
    static void dropLayeredWindows(QWidget* window, bool closing);
    // Windows-only clean-up of the layered style; nothing to do on X11.
    static void clearLayeredStyle(QWidget* widget);

signals:
    void hovered();
    void leaved();

protected:
    // Called after the border is painted.
    virtual void paintContent(QPainter* painter);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
