#pragma once
// The framework's page stack: size hints over all pages or only the current one, and a show or
// hide that grows or shrinks the stack along one axis while a snapshot of its content fades. The
// real pages stay hidden during the animation, so they are never laid out at in-between sizes.
// Directions 2 and 4 animate the width, 1 and 3 the height.

#include <QStackedWidget>

#include <memory>

class WynStackedWidget : public QStackedWidget {
    Q_OBJECT
    Q_PROPERTY(double visibilityProgress READ visibilityProgress WRITE setVisibilityProgress NOTIFY
                   visibilityProgressChanged)
public:
    explicit WynStackedWidget(QWidget* parent = nullptr);
    ~WynStackedWidget() override;

    void setAllPagesSizeHint(bool allPages);
    bool allPagesSizeHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // 0: the start size with a transparent snapshot; 1: the end size with an opaque one.
    double visibilityProgress() const;
    void setVisibilityProgress(double progress);

    // Both return once the animation is over; user input waits meanwhile. Not re-entrant.
    void hideAnimated(int direction);
    void showAnimated(int direction, const QSize& startSize, QWidget* page, const QSize& endSize);

signals:
    void visibilityProgressChanged(double progress);

private:
    class Private;
    std::unique_ptr<Private> d;
};
