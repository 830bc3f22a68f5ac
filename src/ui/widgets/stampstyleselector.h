#pragma once
// The colour style of a text stamp, chosen from a row of five swatches of which exactly one is
// checked (green at first). A click on another swatch reports its colours; setStyle reports nothing.

#include <wyndesktopapp/painting/wynframepainter.h>

#include <QColor>
#include <QVector>
#include <QWidget>

#include <memory>

class WynButton;

class StampStyleSelector : public QWidget, public WynFramePainter {
    Q_OBJECT
public:
    struct StyleColors {
        QColor background; // the light fill
        QColor foreground; // border and text
    };
    // The five styles, left to right, in the colours of the program's style.
    static QVector<StyleColors> styles();
    // The swatch of a style: a rounded square drawn for that display scale.
    static QPixmap swatch(const StyleColors& style, qreal devicePixelRatio);

    explicit StampStyleSelector(QWidget* parent = nullptr);
    ~StampStyleSelector() override;

    // The colours of the checked style; invalid when none is checked.
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    // Checks the style of exactly these colours (none when no style has them); emits nothing.
    void setStyle(const QColor& backgroundColor, const QColor& foregroundColor);

    QList<WynButton*> styleButtons() const;

signals:
    void styleChanged(const QColor& backgroundColor, const QColor& foregroundColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void appearanceChanged() override { update(); }
    void geometryChanged() override { update(); }

private:
    class Private;
    std::unique_ptr<Private> d;
};
