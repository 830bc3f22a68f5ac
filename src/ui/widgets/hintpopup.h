#pragma once
// A small frameless, input-transparent hint window with one line of text and an optional icon
// after it; the dark variant paints a rounded grey background under the text.

#include <QColor>
#include <QWidget>

class QLabel;

class HintPopup : public QWidget {
    Q_OBJECT
public:
    HintPopup(QWidget* parent, const QString& iconName, bool dark);

    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
    QColor m_backgroundColor;
};
