#pragma once
// The tab strip of the document area: fixed-width trapezoid tabs with curved top corners that
// overlap their neighbours, and a last tab drawn as a plus sign (the add tab). The bar takes no
// focus, ignores the wheel, asks to close a tab on a middle click, shows a title as a tool tip only
// when it is cut, and lets mouse events outside the tabs through to the window beneath.

#include <QProxyStyle>
#include <QTabBar>

#include <wyndesktopapp/painting/wynicon.h>

class QStyleOptionTab;

class TabBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TabBarStyle(QObject* parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;

    // The rectangle a tab's shape takes: it reaches overlap pixels under each neighbour.
    QRect tabShapeRect(const QStyleOptionTab& tab) const;
    // The rectangle the title is drawn into (left of the close button).
    QRect tabTextRect(const QStyleOptionTab& tab) const;

    int overlap() const { return m_overlap; }
    int labelLeftPadding() const { return m_labelLeftPadding; }
    int labelRightPadding() const { return m_labelRightPadding; }
    int closeButtonSpacing() const { return m_closeButtonSpacing; }
    int closeButtonSize() const { return m_closeButtonSize; }

private:
    void drawTabShape(const QStyleOptionTab& tab, QPainter* painter) const;
    void drawTabLabel(const QStyleOptionTab& tab, QPainter* painter) const;

    int m_overlap = 6;
    int m_labelLeftPadding = 17;
    int m_labelTopPadding = 4;
    int m_labelRightPadding = 14;
    int m_closeButtonSpacing = 6;
    int m_slopeWidth = 16;
    int m_cornerRadius = 3;
    int m_closeButtonSize = 16;
    QColor m_textColor;
    QColor m_borderColor;
    QColor m_baseLineColor;
    QColor m_tabColor;
    QColor m_hoverColor;
    QColor m_selectedColor;
    WynIcon m_addIcon;
    QColor m_addIconColor;
    QColor m_addIconHoverColor;
};

class DocumentsTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit DocumentsTabBar(QWidget* parent = nullptr);
    ~DocumentsTabBar() override;

    TabBarStyle* tabBarStyle() const { return m_style; }
    int tabHeight() const { return m_tabHeight; }
    int addTabWidth() const { return m_addTabWidth; }
    // The width a title tab's shape needs for the whole text, before the bounds.
    int neededTabWidth(const QString& text) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    TabBarStyle* m_style;
    int m_tabHeight = 31;
    int m_addTabWidth = 54;
    int m_minTabWidth = 200;
    int m_maxTabWidth = 200;
    QColor m_backgroundColor;
    QColor m_baseLineColor;
};
