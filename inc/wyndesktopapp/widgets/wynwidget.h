#pragma once
// The QWidget every framework widget and window derives from. It reports visibility, enabled state
// and geometry through signals, so that layouts, shadows and watchers can follow a widget without
// event filters, and can make its height follow its layout's height for width. The static helpers
// serve palettes, geometry and layouts of any widget.

#include <QBrush>
#include <QColor>
#include <QList>
#include <QMargins>
#include <QPalette>
#include <QRect>
#include <QWidget>

class QLayout;

class WynWidget : public QWidget {
    Q_OBJECT
public:
    explicit WynWidget(QWidget* parent = nullptr);
    ~WynWidget() override;

    bool heightForWidthMode() const { return m_heightForWidthMode; }
    // On: expanding width, height at least the layout's height for the current width.
    void setHeightForWidthMode(bool on);

    static void setBackgroundColor(QWidget* widget, const QColor& color);
    static void setBackgroundBrush(QWidget* widget, const QBrush& brush);
    static void setPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);
    static void setPaletteBrush(QWidget* widget, QPalette::ColorRole role, const QBrush& brush);
    // The widget's rectangle in global coordinates; null for a null widget.
    static QRect globalRect(const QWidget* widget);
    static QRect availableGeometryAt(const QPoint& globalPos);
    // r moved (never resized) to the given side of the anchor (Qt::Edge values) and aligned along
    // it by one exact alignment value; offsets.x() is the gap, offsets.y() the shift.
    static QRect placeRelative(QRect r, const QRect& anchor, int side, int alignment, const QPoint& offsets);
    // r kept on the available area of the screen under the reference's centre: moved first, made
    // smaller only when it cannot fit. With step > 1 the top limit drops to a whole number of steps.
    static QRect fitToScreen(QRect r, const QRect& reference, int step, int margin);
    static void addContentsMargins(QWidget* widget, int left, int top, int right, int bottom);
    static QSize grownBy(const QSize& size, const QMargins& margins);
    static void setWidgetsVisible(const QList<QWidget*>& widgets, bool visible);
    // Deletes every item's widget, and empties nested layouts the same way.
    static void clearLayout(QLayout* layout);
    // Invalidates the layouts of the widget and of its non-window children, deepest first.
    static void relayout(QWidget* widget);
    // value mapped linearly from [inMin, inMax] onto [outMin, outMax], rounded.
    static int mapRange(int value, int inMin, int inMax, int outMin, int outMax);
    // Spacing between the visible widgets of a vertical layout, and its top and bottom margins.
    static void addLayoutHeight(int& total, const QLayout* layout);
    static void addWidgetHeight(int& total, const QWidget* widget);
    // n well-separated hues (golden-angle steps) of one saturation and value.
    static QList<QColor> distinctColors(int count);

signals:
    void showed();
    void hided();
    void visibilityChanged(bool isVisible);
    void enabledChanged(bool isEnabled);
    void moved(const QPoint& pos);
    void resized(const QSize& size);
    void geometryChanged(const QRect& geometry);

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followLayoutHeight();

    bool m_heightForWidthMode = false;
};
