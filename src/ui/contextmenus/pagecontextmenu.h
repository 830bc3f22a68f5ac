#pragma once
// The context menu of the page thumbnails. Its items trigger registered actions; mode 0 serves the
// page-management page (switch to editing, annotating, filling forms; append a file), mode 1 the
// thumbnails panel (switch to page management).

#include "shared/enums.h"
#include "ui/contextmenus/abstractcontextmenu.h"

#include <QVariant>

#include <memory>

class WynButton;

class PageContextMenu : public AbstractContextMenu {
    Q_OBJECT
public:
    explicit PageContextMenu(QWidget* parent = nullptr);
    ~PageContextMenu() override;

    void translateUi() override;
    // Shows the items of the mode (forms only for a current document with form fields) at the cursor.
    void showForMode(int mode);
    // The item visibility of the mode, without showing the menu.
    void applyMode(int mode, bool hasFormFields);

    WynButton* addActionItem(Enums::ActionType type, const QVariant& userData = QVariant());

private:
    class Private;
    std::unique_ptr<Private> d;
};
