#pragma once
// The font family chooser: a combo box whose popup lists the catalogue's families, each drawn in
// its own typeface (within a time bound), with a filter field above the list. The item data is the
// family name.

#include "sx/sxfontshelper.h"

#include <wyndesktopapp/widgets/wynanimatedcombobox.h>

#include <QVector>

#include <memory>

class FontFamiliesComboBox : public WynAnimatedComboBox {
    Q_OBJECT
public:
    FontFamiliesComboBox(QWidget* parent, const QVector<SX::FontsHelper::UiComboFont>& fonts);
    ~FontFamiliesComboBox() override;

    void translateUi();

    class Private;

public slots:
    void onFilterTextChanged(const QString& text);

protected:
    void adjustPopupWidth(bool* allow) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Private> d;
};
