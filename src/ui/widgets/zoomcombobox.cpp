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
    default: return QStringLiteral("%1%").arg(zoom);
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
}
