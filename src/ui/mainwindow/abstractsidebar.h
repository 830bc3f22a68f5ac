#pragma once
// Base of the two side bars beside the document viewer. A bar is a dark strip of tab buttons on the
// window's outer edge and, beside it, a content column with a title line over a stack of side
// pages. The column collapses to leave only the strip, and a 1-pixel line on the bar's inner edge
// drags its width between the style's bounds (240 to 500 px). Width and expanded state are kept in
// the settings under "<objectName>_ExpandedWidth" and "<objectName>_IsExpanded", the object name
// being "LeftSideBar" or "RightSideBar" by the edge.
//
// What goes into the strip (tabsButtonsStack) and the pages (pagesStack) is the subclass's
// business, and so is what a click on the collapse button (headerButton(0)) does.

#include <QWidget>

#include <memory>

class WynButton;
class WynStackedWidget;

class AbstractSideBar : public QWidget {
    Q_OBJECT
public:
    // edge: Qt::LeftEdge or Qt::RightEdge, the window edge the bar sits on.
    AbstractSideBar(int edge, QWidget* parent = nullptr);
    // Stores the width and the expanded state.
    ~AbstractSideBar() override;

    bool isExpanded() const;
    // The width the bar has when expanded; -1 before it was ever set.
    int expandedWidth() const;
    void setExpanded(bool expanded);
    // Bounded to the style's minimum and maximum; applied at once while expanded.
    void setExpandedWidth(int width);

    // Id 0 is the collapse/expand button; null for an unknown id.
    WynButton* headerButton(int id) const;
    WynStackedWidget* tabsButtonsStack() const;
    WynStackedWidget* pagesStack() const;
    // The resizer line; for tests and the first-run introduction.
    QWidget* resizer() const;
    // The title line's text label.
    QWidget* titleLabel() const;

    void setTitleText(const QString& text);
    void setTitleEnabled(bool enabled);
    void setResizerEnabled(bool enabled);

    virtual void translateUi();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
