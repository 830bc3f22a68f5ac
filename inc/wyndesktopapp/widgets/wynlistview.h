#pragma once
// The framework's list view: no frame, no focus, no horizontal scroll bar, pixel scrolling that
// animates scrollTo, styled scroll-bar menus, and an optional size hint that covers every row so a
// list can be exactly as tall as its contents.

#include <QListView>

#include <memory>

class WynListView : public QListView {
public:
    explicit WynListView(QWidget* parent = nullptr);
    ~WynListView() override;

    void setFitToContents(bool fit);
    bool fitToContents() const;
    void setSmoothScrolling(bool smooth);
    bool smoothScrolling() const;
    void setScrollStepRatio(double ratio);
    double scrollStepRatio() const;
    void setScrollBarsStyleSheet(const QString& styleSheet);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void updateGeometries() override;

private:
    int verticalTarget(const QRect& rect, ScrollHint hint) const;
    int horizontalTarget(const QRect& rect, ScrollHint hint) const;

    class Private;
    std::unique_ptr<Private> d;
};
