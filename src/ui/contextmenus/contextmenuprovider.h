#pragma once
// The one owner of the page context menu: it makes the menu on the first request, with the main
// window as parent, and shows it for the page-management page or the thumbnails panel.

#include <QObject>

#include <memory>

class PageContextMenu;

class ContextMenuProvider : public QObject {
    Q_OBJECT
public:
    explicit ContextMenuProvider(QObject* parent = nullptr);
    ~ContextMenuProvider() override;

    // The provider of the application's UI services object; null without one.
    static ContextMenuProvider* instance();

    void showManagePagesContextMenu();
    void showThumbnailsContextMenu();
    // Only a menu that exists; a later one takes the language when it is made.
    void translateUi();

    // Null until the first request.
    PageContextMenu* pageContextMenu() const;

private:
    void showPageContextMenu(int mode);

    class Private;
    std::unique_ptr<Private> d;
};
