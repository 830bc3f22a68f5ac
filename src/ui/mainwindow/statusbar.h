#pragma once
// The line at the bottom of the main window: the document path, or the status tip of the control
// under the mouse, on the left; the current document's page navigation in the middle, hidden while
// no document is open.

#include "core/docwrapperdependent.h"

#include <QWidget>

#include <memory>

class QIntValidator;
class WynButton;
class WynLabel;
class WynLineEdit;

class StatusBar : public QWidget, public DocWrapperDependent {
public:
    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    void setInfoText(const QString& text);
    // What the information label shows now.
    QString shownInfoText() const;

    WynButton* homeButton() const;
    WynButton* backButton() const;
    WynButton* nextButton() const;
    WynButton* endButton() const;
    WynLineEdit* pageEdit() const;
    WynLabel* pageCountLabel() const;
    WynLabel* infoLabel() const;

    enum NavigationButton { Home, Back, Next, End };
    // The page index a button leads to on a document of pageCount pages at the current index; -1
    // for none.
    static int navigationTarget(NavigationButton button, unsigned pageCount, unsigned current);
    // The page index a typed page number leads to; -1 when it is not a page or the current one.
    static int typedPageTarget(const QString& text, unsigned pageCount, unsigned current);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void onDocWrapperChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
