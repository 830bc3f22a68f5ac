#pragma once
// The tool palette's page of the two forms tools. With the forms select tool it offers the two
// check boxes of the viewer's field highlighting (all fields, required fields), as the document's
// forms tool mode keeps it, disabled when the document has no form fields; with the forms hand
// tool it shows a hint instead. Tool and document changes are merged into one refresh.

#include "ui/mainwindow/abstractsidewidget.h"

#include <memory>

class QLabel;
class WynButton;

class FormsToolWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit FormsToolWidget(QWidget* parent = nullptr);
    ~FormsToolWidget() override;

    QString title() const override;
    void translateUi() override;
    void updateContent() override;

    QLabel* hintLabel() const;
    WynButton* highlightFieldsBox() const;
    WynButton* highlightRequiredBox() const;

protected:
    void onDocWrapperChanged() override;
    void onCurrentToolChanged(Enums::ToolType tool) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
