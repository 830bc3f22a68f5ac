#pragma once
// A combo box of the viewer zoom values, in their enumeration order; the item data is the value as
// an int. setZoom shows a viewer's state: a fit mode as its item with the real percentage on the
// face, a listed percentage as its item, any other percentage as text with no item current.

#include <wyndesktopapp/widgets/wynanimatedcombobox.h>

class ZoomComboBox : public WynAnimatedComboBox {
public:
    explicit ZoomComboBox(QWidget* parent = nullptr,
                          QSizePolicy::Policy horizontalPolicy = QSizePolicy::MinimumExpanding,
                          int popupWidthMode = FixedWidth);

    void translateUi();
    // zoomState: an Enums::ViewerZoom value or any percentage; percent: the viewer's zoom, -1 for none.
    // Emits nothing.
    void setZoom(int zoomState, int percent);
    // The percentage last given to setZoom for the face; -1 for none.
    int shownPercent() const { return m_shownPercent; }
    static QString percentText(int value);

private:
    int m_shownPercent = -1;
};
