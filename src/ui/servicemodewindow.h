#pragma once
// The developers' diagnostics window of the maintenance mode: live inspectors of focus, mouse
// position and the current tool mode, the translation set-up, a test bench for the dialogs, and
// views of the current document. It follows the current document, refreshes its active-window rows
// every 500 ms and the mouse rows on every mouse move of the program while it is shown, and keeps
// its geometry and open tabs under "ServiceModeWindow_...". Its texts are not translated.

#include "core/docwrapperdependent.h"

#include <wyndesktopapp/widgets/wynwindow.h>

#include <QPoint>

#include <memory>

class QLabel;
class QTabWidget;

class ServiceModeWindow : public WynWindow, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit ServiceModeWindow(QWidget* parent = nullptr);
    // Saves the state first.
    ~ServiceModeWindow() override;

    void readState() override;
    void writeState() override;

    QTabWidget* tabs() const;
    // The thirteen rows of the widget inspector, top to bottom; null past the last.
    QLabel* inspectorLabel(int row) const;
    QLabel* trackerZoneLabel() const;
    QLabel* objectUnderMouseLabel() const;

    // A move over the current document's viewer, in the viewer's coordinates: the tool-mode rows,
    // then the rows of the widget under the mouse.
    void onDbgMouseMoved(QPoint sxViewPos);

protected:
    // Watches the whole application; filters nothing out.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onDocWrapperChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// "QObject(0x0)" for null; else "<name>(<class>, 0x...)" or "<class>(0x...)", with
// ", x:.., y:.., w:.., h: .." of the geometry for a widget before the ")".
QString describeObject(const QObject* object);
// "[<b>x</b>; <b>y</b>]", six significant digits.
QString pointToString(const QPointF& point);
QString pointToString(const QPoint& point);
