#pragma once
// The two companions of the thumbnails view: the delegate that paints one page (thumbnail or its
// placeholder, page number, selection and hover highlight, cut and deleted marks) and gives the cell
// size, and the proxy style that draws the drop indicator as an arrow line between pages and hides it
// while the pages model refuses the position.

#include <QColor>
#include <QProxyStyle>
#include <QStyledItemDelegate>

class ThumbnailsListView;

class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ThumbnailDelegate(ThumbnailsListView* view);

    // The thumbnail plus a margin on every side, one text line and the spacing under it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An option that carries a text paints a white box with that text instead of the page (the drag
    // image of several pages).
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setPlaceholderText(const QString& text) { m_placeholderText = text; }
    QString placeholderText() const { return m_placeholderText; }
    QColor selectedColor() const { return m_selectedColor; }
    QColor hoverColor() const { return m_hoverColor; }
    QColor cutColor() const { return m_cutColor; }

private:
    int sizeRole() const;
    int imageRole() const;

    ThumbnailsListView* m_view;
    int m_margin = 5;
    int m_spacing = 1;
    int m_radius = 3;
    int m_frameOutset = 4;
    QColor m_hoverColor;
    QColor m_selectedColor;
    QColor m_cutColor;
    QColor m_borderColor;
    QColor m_textColor;
    QColor m_selectedTextColor;
    QString m_placeholderText;
};

class ThumbnailsListViewProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ThumbnailsListViewProxyStyle(ThumbnailsListView* view);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    void setDropRejected(bool rejected);
    bool isDropRejected() const { return m_dropRejected; }
    QColor indicatorColor() const { return m_indicatorColor; }
    // The line the indicator is drawn along for the view's current drop position; null for none.
    QLine indicatorLine(const QRect& indicatorRect) const;

private:
    ThumbnailsListView* m_view;
    QColor m_indicatorColor;
    bool m_dropRejected = false;
};
