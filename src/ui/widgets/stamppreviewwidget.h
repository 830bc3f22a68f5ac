#pragma once
// A stamp shown large on a white card while it is being composed: the stamp always takes 80 % of
// the inner width, in the proportions of a text stamp.

#include "core/structures/stamp.h"

#include <QWidget>

class StampPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit StampPreviewWidget(QWidget* parent = nullptr);

    void setStamp(const Stamp& stamp);
    Stamp stamp() const { return m_stamp; }
    // Where the stamp is drawn inside a widget rect.
    static QRect stampRect(const QRect& contentsRect, const Stamp& stamp);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Stamp m_stamp;
};
