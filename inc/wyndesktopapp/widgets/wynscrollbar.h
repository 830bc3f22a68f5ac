#pragma once
// A scroll bar that can hide itself, or paint nothing, while there is nothing to scroll, and that can
// stand in for a scroll area's own bar: it then mirrors that bar both ways while the area's bar is
// switched off, so it can be placed anywhere in a layout.

#include <QPointer>
#include <QScrollBar>

class QAbstractScrollArea;

class WynScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // What an empty range (maximum equal to minimum) does to the bar.
    enum EmptyRangeMode {
        EmptyRangeShown = 0,
        EmptyRangeHidden = 1,
        EmptyRangeUnpainted = 2,
    };

    explicit WynScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Stands in for the area's bar of that orientation and switches the area's bar off.
    WynScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation, int emptyRangeMode,
                 QWidget* parent = nullptr);
    ~WynScrollBar() override;

    bool isScrollAvailable() const;
    int emptyRangeMode() const { return m_emptyRangeMode; }
    // The area's bar this one stands in for; null otherwise, or once that bar is gone.
    QScrollBar* sourceScrollBar() const { return m_source; }

signals:
    void scrollAvailableChanged(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void init();
    void applyEmptyRangeRule();
    void copySourceState();

    QPointer<QScrollBar> m_source;
    int m_emptyRangeMode = EmptyRangeHidden;
};
