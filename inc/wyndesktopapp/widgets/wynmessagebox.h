#pragma once
// A dialog with an icon beside a word-wrapped message, optional input widgets below it and the
// dialog's numbered footer buttons. It decides nothing about buttons, icons or texts itself.

#include "widgets/wyndialog.h"

#include <memory>

class QLabel;

class WynMessageBox : public WynDialog {
    Q_OBJECT
public:
    explicit WynMessageBox(QWidget* parent = nullptr);
    ~WynMessageBox() override;

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const;
    void setIcon(const QString& iconName);
    // A WynLineEdit added with allowEmpty false keeps the default button disabled while it is empty.
    void addInputWidget(QWidget* widget, bool allowEmpty = true);

private:
    class Private;
    std::unique_ptr<Private> d;
};
