#pragma once
// Gives the framework menu style to the Qt menus a widget makes for itself, such as the context
// menus of scroll bars and line edits: every QMenu that becomes a child of the watched object gets
// the style's menu style sheet of one type. Lives as the watched object's child.

#include <QObject>

class WynQMenuStyler : public QObject {
    Q_OBJECT
public:
    WynQMenuStyler(QObject* watched, int menuType);

    int menuType() const { return m_menuType; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_menuType;
};
