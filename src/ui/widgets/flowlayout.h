#pragma once
// Places its items left to right in lines and starts a new line when the next item would pass the
// right edge, like words in a paragraph. Items keep their size hints; lines are neither aligned nor
// justified, so the layout's height depends on the width it gets.

#include <QLayout>
#include <QList>
#include <QStyle>

class FlowLayout : public QLayout {
public:
    // A margin of -1 keeps the layout's default margins; a spacing of -1 is taken from the parent
    // (see horizontalSpacing) or, failing that, from the style of each item's widget.
    explicit FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    // The stored spacing when it is 0 or more; else the parent widget's style metric or the parent
    // layout's spacing, -1 without a parent.
    int horizontalSpacing() const;
    int verticalSpacing() const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Returns the height the items need in the rectangle; moves them only when asked to.
    int doLayout(const QRect& rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> m_items;
    int m_hSpace;
    int m_vSpace;
};
