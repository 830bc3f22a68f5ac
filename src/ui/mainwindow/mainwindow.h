#pragma once
// The program's main window. For now it is an empty frame with the window shortcuts: closing it closes
// the open documents, the last opened first, without asking about changes; there are no tabs, bars or
// panels yet.

#include <wyndesktopapp/widgets/wynwindow.h>

class MainWindow : public WynWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

signals:
    // The window has accepted its close.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
