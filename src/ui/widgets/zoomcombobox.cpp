/*
 * Fills the box from the Enums::ViewerZoom enumeration and keeps its face in step with the viewer.
 * The enumerator value is the key of its item, so adding, renaming and selecting go by value and
 * not by position. The last percentage is remembered, because a language change rewrites the item
 * texts and the percentage must then be put back on the face.
 */
#include "ui/widgets/zoomcombobox.h"

#include "shared/enums.h"

#include <QCoreApplication>
#include <QMetaEnum>

namespace {

QString zoomText(int zoom)
{
    switch (zoom) {
    case Enums::FitWidth: return QCoreApplication::translate("Enumerator_Zoom", "Fit width");
    case Enums::FitHeight: return QCoreApplication::translate("Enumerator_Zoom", "Fit height");
    case Enums::FitPage: return QCoreApplication::translate("Enumerator_Zoom", "Fit page");
    default: return ZoomComboBox::percentText(zoom);
    }
}

} // namespace

ZoomComboBox::ZoomComboBox(QWidget* parent, QSizePolicy::Policy horizontalPolicy, int popupWidthMode)
    : WynAnimatedComboBox(parent, horizontalPolicy, popupWidthMode)
{
    const QMetaEnum zooms = QMetaEnum::fromType<Enums::ViewerZoom>();
    for (int i = 0; i < zooms.keyCount(); ++i)
        addItem(zooms.value(i), zoomText(zooms.value(i)));
}

void ZoomComboBox::translateUi()
{
    const QMetaEnum zooms = QMetaEnum::fromType<Enums::ViewerZoom>();
    for (int i = 0; i < zooms.keyCount(); ++i)
        setItemText(zooms.value(i), zoomText(zooms.value(i)));
    // Comes after the item texts are replaced; with 87 remembered the face reads "87%" again, with
    // -1 it is left alone.
    if (m_shownPercent != -1)
        setText(percentText(m_shownPercent));
}

void ZoomComboBox::setZoom(int zoomState, int percent)
{
    m_shownPercent = percent;
    if (contains(zoomState)) {
        setCurrentDataSilently(zoomState);
        // The face may still carry the percentage of an earlier call with the same item.
        setText(percent != -1 ? percentText(percent) : zoomText(zoomState));
        return;
    }
    // No item matches: the box has no current item and its face shows the percentage.
    setCurrentDataSilently(percentText(zoomState));
}

QString ZoomComboBox::percentText(int value)
{
    // Only %1 is a place marker, the last percent sign stays: 125 gives "125%".
    return QStringLiteral("%1%").arg(value);
}
