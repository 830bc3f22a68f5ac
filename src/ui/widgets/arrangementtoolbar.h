#pragma once
// Two buttons and two window-wide shortcuts that move the selected page object one step forwards
// (towards the front, the end of its page's content list) or backwards. The bar only reports the
// wanted place; the panel applies it and sets the new state back.

#include "core/structures/arrangementstruct.h"

#include <QWidget>

class QShortcut;
class WynButton;

class ArrangementToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ArrangementToolBar(QWidget* parent = nullptr);
    ~ArrangementToolBar() override;

    void setState(const ArrangementStruct& state);
    ArrangementStruct state() const;
    void translateUi();

    WynButton* forwardsButton() const { return m_forwards; }
    WynButton* backwardsButton() const { return m_backwards; }

signals:
    void currentStateChanged(const ArrangementStruct& state);

private:
    void stepBackwards();
    void stepForwards();

    quint32 m_position = 0;
    quint32 m_count = 0;
    WynButton* m_forwards = nullptr;
    WynButton* m_backwards = nullptr;
    QShortcut* m_backwardsShortcut = nullptr;
    QShortcut* m_forwardsShortcut = nullptr;
};
