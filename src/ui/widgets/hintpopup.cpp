#include "ui/widgets/hintpopup.h"

#include "shared/style.h"

#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
const QColor FallbackLight(0xB4, 0xB4, 0xB4);
const QColor FallbackDark(0xF9, 0xFA, 0xF3);
const QColor DarkFill(0xBC, 0xBC, 0xBC);

QColor styleColor(int role, const QColor& fallback)
{
    const Style* style = Style::instance();
    return style ? style->color(WynStyle::ColorRole(role)) : fallback;
}
} // namespace

HintPopup::HintPopup(QWidget* parent, const QString& iconName, bool dark)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_label(new QLabel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_label);
    const QColor light = styleColor(1024, FallbackLight);
    if (!iconName.isEmpty()) {
        auto* icon = new WynIconLabel(iconName, this);
        icon->setIconSize(QSize(36, 36));
        icon->setColor(light);
        layout->addWidget(icon);
    }
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, dark ? styleColor(22, FallbackDark) : light);
    m_label->setPalette(palette);
    if (const Style* style = Style::instance())
        style->applyFont(m_label, 0, 1);
    if (dark)
        m_backgroundColor = styleColor(24, DarkFill);
}

void HintPopup::setText(const QString& text)
{
    m_label->setText(text);
    adjustSize();
}

QString HintPopup::text() const
{
    return m_label->text();
}

void HintPopup::paintEvent(QPaintEvent*)
{
    // Only whether a background is wanted counts; the fill is always the same grey.
    if (!m_backgroundColor.isValid())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DarkFill);
    WynPainting::drawRoundedRect(&painter, rect(), 5);
}
