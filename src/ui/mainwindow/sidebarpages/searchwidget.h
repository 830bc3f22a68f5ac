#pragma once
// The right side bar's page of the text search: a query field with its two options and the current
// document's results. The document's search model does the searching and shows a hit in the viewer
// when its row becomes current; the page only hands the query over and forwards the current row.
// Escape pressed anywhere on the page stays on the page (the field clears itself).

#include "ui/mainwindow/abstractsidewidget.h"

#include <memory>

class QTableView;
class WynButton;
class WynLineEdit;

class SearchWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit SearchWidget(QWidget* parent = nullptr);
    ~SearchWidget() override;

    QString title() const override;
    void translateUi() override;

    WynLineEdit* searchField() const;
    WynButton* searchButton() const;
    WynButton* matchCaseBox() const;
    WynButton* wholeWordsBox() const;
    QTableView* resultsView() const;

protected:
    bool event(QEvent* event) override;
    void onDocWrapperChanged() override;

private:
    void startSearch();

    class Private;
    std::unique_ptr<Private> d;
};
