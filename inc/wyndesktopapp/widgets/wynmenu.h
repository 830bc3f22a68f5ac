#pragma once
// Menu chrome for Qt's own action menus: a QMenu that paints a flat background and border, carries
// its drop shadow in a click-through window of its own, and draws its icons at a fixed size.

#include <QMenu>
#include <QProxyStyle>

#include <memory>

class WynMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit WynMenuStyle(QStyle* baseStyle = nullptr);

    int iconSize() const { return m_iconSize; }
    void setIconSize(int size) { m_iconSize = size; }

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    int m_iconSize = 18;
};

class ShadowContainer;

class WynMenu : public QMenu {
    Q_OBJECT
public:
    explicit WynMenu(QWidget* parent = nullptr);
    ~WynMenu() override;

    int iconSize() const;
    void setIconSize(int size);
    // Null without a compositor: translucent windows would show black there.
    ShadowContainer* shadowWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
