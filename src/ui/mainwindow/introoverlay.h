#pragma once
// The guided tour of the first start (and of Help > Show intro): the whole main window dimmed but
// one tool-mode button, and a balloon under that button explaining it; four steps, one per mode,
// then a closing page. "Continue" (or Enter, Space, Right) goes on, Left goes back, the step buttons
// jump, "Skip intro" and Esc end it at once, "Start To Use" ends it from the closing page. The
// overlay deletes itself when it has faded out.

#include "ui/widgets/overlaywindow.h"

#include <wyndesktopapp/widgets/wynwidget.h>

#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>

class IntroOverlay;
class MainWindow;
class QLabel;
class WynButton;
class WynGeometryAnimator;

// One step of the tour: the control to highlight and what to say about it.
struct IntroStep {
    int index = -1;
    QPointer<QWidget> target;
    QString text;

    // The target's rectangle in its top-level window; empty without a target.
    QRect targetRect() const;
};

class IntroBalloon : public WynWidget {
    Q_OBJECT
public:
    explicit IntroBalloon(IntroOverlay* overlay);
    ~IntroBalloon() override;

    void showStep(const IntroStep& step);
    // 0 entering (slides in from the left), 1 moving animated, 2 jumping.
    void place(int mode);
    void hideAnimated();
    static QPainterPath balloonShape(const QSize& size);
    void translateUi();

    const IntroStep& current() const { return m_current; }
    QLabel* textLabel() const { return m_textLabel; }
    WynButton* stepButton(int index) const { return m_stepButtons.value(index); }
    WynButton* skipButton() const { return m_skipButton; }
    WynButton* continueButton() const { return m_continueButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onStepButtonToggled(bool checked);
    void watchTargetWindow(bool on);

    WynGeometryAnimator* m_geometryAnimator = nullptr;
    IntroOverlay* m_overlay = nullptr;
    IntroStep m_current;
    QPainterPath m_shape;
    QLabel* m_textLabel = nullptr;
    QLabel* m_hintLabel = nullptr;
    QMap<int, WynButton*> m_stepButtons;
    WynButton* m_skipButton = nullptr;
    WynButton* m_continueButton = nullptr;
};

class IntroFinish : public WynWidget {
    Q_OBJECT
public:
    explicit IntroFinish(IntroOverlay* overlay);
    ~IntroFinish() override;

    void translateUi();
    void fadeIn();

    QLabel* textLabel() const { return m_textLabel; }
    WynButton* startButton() const { return m_startButton; }

private:
    QLabel* m_textLabel = nullptr;
    WynButton* m_startButton = nullptr;
};

class IntroOverlay : public OverlayWindow {
    Q_OBJECT
public:
    // Builds the tour over the main window and starts it: the first step comes when the fade-in ends.
    explicit IntroOverlay(MainWindow* owner);
    ~IntroOverlay() override;

    // The next step, or the closing page after the last one.
    void nextStep();
    void goToStep(int index);
    // Fades out; the overlay hides and deletes itself when the fade ends.
    void finishIntro();

    // -1 before the first step; 4 on the closing page.
    int currentStep() const;
    // The step whose target is highlighted; empty between steps.
    const IntroStep& current() const;
    IntroBalloon* balloon() const;
    IntroFinish* finishPage() const;
    static QColor dimColor();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void onTargetGeometryChanged(const QRect& globalGeometry) override;
    void updateGeometry(const QRect& globalGeometry);

private:
    void fadeTo(double level, int duration);

    class Private;
    std::unique_ptr<Private> d;
};
