#pragma once
// The row over the document area that holds the tool palette on the left, a transparent
// placeholder and the navigation bar on the right. It announces the placeholder's rectangle, the
// room the bars leave for the viewer, whenever it changes.

#include <QRect>
#include <QWidget>

#include <memory>

class LeftSideBar;
class RightSideBar;

class SideBarsContainer : public QWidget {
    Q_OBJECT
public:
    explicit SideBarsContainer(QWidget* parent = nullptr);
    ~SideBarsContainer() override;

    LeftSideBar* leftSideBar() const;
    RightSideBar* rightSideBar() const;
    QWidget* placeholder() const;

    void translateUi();

signals:
    // The placeholder's rectangle in the container's coordinates; once per distinct rectangle.
    void viewerAvailableGeometryChanged(QRect value);

private:
    class Private;
    std::unique_ptr<Private> d;
};
