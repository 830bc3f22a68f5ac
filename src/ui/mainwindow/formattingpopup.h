#pragma once
// The small bar of Highlight, Underline and Strikeout buttons that appears at the pointer when text
// is marked with the annotation select tool. One click turns the marked text into that text markup
// through the current document's tool modes. It follows the current document, shows itself just
// below and right of the pointer when the tool modes report markable text, and goes away when the
// marking is cleared, the canvas scrolls, the document changes or the mouse moves farther than the
// keep margin (50 px) from it.

#include "core/docwrapperdependent.h"
#include "shared/enums.h"

#include <wyndesktopapp/widgets/wynwindow.h>

#include <QVariant>

#include <memory>

class WynButton;

class FormattingPopup : public WynWindow, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit FormattingPopup(QWidget* parent);
    ~FormattingPopup() override;

    void translateUi() override;

    // The rectangle the popup is shown next to for a pointer at this screen point.
    static QRect anchorRect(const QPoint& pointer);
    // Whether a point in the popup's coordinates is on the popup or within margin of it.
    static bool keepsPointer(const QSize& popupSize, const QPoint& point, int margin);

    WynButton* highlightButton() const;
    WynButton* underlineButton() const;
    WynButton* strikeoutButton() const;
    int keepMargin() const;
    // Whether the connections of the shown state (and the mouse watcher) are in place.
    bool hasVisibleState() const;

public slots:
    // The tool modes' report: text that can take a markup came (true) or went (false).
    void onFastAnnotAvailableChanged(bool available);
    // The same with the pointer's screen position given.
    void onTextMarkingChanged(bool available, const QPoint& pointer);
    // A raw screen position of the mouse, as the global mouse watcher reports it.
    void onMouseMoved(const QPoint& rawGlobalPos);
    void onCanvasScrolled();
    void onActionTriggered(Enums::ActionType actionType, const QVariant& userData);
    void detachVisibleState();

protected:
    void onDocWrapperChanged() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
