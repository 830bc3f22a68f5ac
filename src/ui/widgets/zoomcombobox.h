#pragma once
// A combo box of the viewer zoom values, in their enumeration order; the item data is the value as
// an int.

#include <wyndesktopapp/widgets/wynanimatedcombobox.h>

class ZoomComboBox : public WynAnimatedComboBox {
public:
    explicit ZoomComboBox(QWidget* parent = nullptr,
                          QSizePolicy::Policy horizontalPolicy = QSizePolicy::MinimumExpanding,
                          int popupWidthMode = FixedWidth);

    void translateUi();
};
