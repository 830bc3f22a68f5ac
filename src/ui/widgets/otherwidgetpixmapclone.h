#pragma once
// Shows a rendered snapshot of another widget at an adjustable opacity, so that the snapshot can
// stand in for the widget during an effect. The snapshot changes only through setWidget.

#include <QScopedPointer>
#include <QWidget>

class OtherWidgetPixmapClone : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)

public:
    explicit OtherWidgetPixmapClone(QWidget* parent = nullptr);
    ~OtherWidgetPixmapClone() override;

    // Renders the widget with its children and background; null only clears the snapshot.
    void setWidget(QWidget* widget);
    QWidget* widget() const;

    // 0 to 255.
    int opacity() const;
    void setOpacity(int value, bool repaintNow = false);

    // Where the snapshot lies in a larger clone; the default is the top left corner.
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

signals:
    void opacityChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Private;
    QScopedPointer<Private> d;
};
