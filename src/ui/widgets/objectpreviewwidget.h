#pragma once
// The strip at the top of the object properties panel: a small sample of the edited object in the
// style the editors hold. Behind a semi-transparent object or an area highlight a light checkerboard
// fades in. Object drawing and checkerboard are cached pixmaps; a fade step only composites them.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QWidget>

#include <memory>

class QPixmap;

class ObjectPreviewWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double checkersOpacity READ checkersOpacity WRITE setCheckersOpacity)
public:
    explicit ObjectPreviewWidget(QWidget* parent = nullptr);
    ~ObjectPreviewWidget() override;

    // A mask of object-type bits; only single kinds are drawn.
    void setObjectType(quint64 objectType);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setBrush(const QBrush& brush);
    // Width in points.
    void setPen(const QPen& pen);
    void setOpacity(double opacity);
    // In points.
    void setEraserDiameter(int diameter);

    double checkersOpacity() const;
    void setCheckersOpacity(double opacity);

    void translateUi();

    quint64 objectType() const;
    // Width in pixels.
    QPen pen() const;
    double opacity() const;
    // In pixels.
    double eraserDiameter() const;
    // Whether the checkerboard is fading in (or shown) rather than out.
    bool checkersWanted() const;

    // The shared wave of a wavy underline for a line height and a pen.
    static QPixmap wavePixmap(double height, const QPen& pen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
