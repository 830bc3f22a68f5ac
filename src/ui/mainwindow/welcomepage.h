#pragma once
// The start page of an empty tab: the program's icon and name above the recent files and the two
// large buttons to open a file or create a document. A click on a recent file opens it. The page
// paints its two bands itself and a light brand image in the lower right corner.

#include <QScrollArea>

#include <memory>

class WynButton;
class WynLabel;
class WynListView;

class WelcomePage : public QScrollArea {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);
    ~WelcomePage() override;

    void translateUi();

    WynLabel* titleLabel() const;
    WynLabel* recentsLabel() const;
    WynListView* recentsView() const;
    WynButton* openButton() const;
    WynButton* createButton() const;
    QWidget* bottomWidget() const;
    // Where the brand image goes in a lower band of the size, for an image of the size given.
    static QRect brandIconRect(const QSize& band, const QSize& icon);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
