/*
 * Appends a spacer, a delimiter, a label and an editor to a grid and shows or hides them together.
 * The flags for spacing, delimiter and label are stored and combined with the row's visibility, so
 * they may be set while the row is hidden and take effect when it appears.
 */
#include "ui/widgets/propertyrow.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlabel.h>

#include <QGridLayout>
#include <QSpacerItem>

namespace {

constexpr int PropertyLabelType = 18;
constexpr int TopSpacingMetric = 1022;
// Left, horizontal centre and vertical centre, as the panel has always laid its labels out.
const Qt::Alignment LabelAlignment = Qt::Alignment(0x85);

} // namespace

// The editor is the parent, so the row is deleted with it.
PropertyRow::PropertyRow(QGridLayout* grid, QWidget* editor, int labelPosition, int span)
    : QObject(editor)
    , m_grid(grid)
    , m_editor(editor)
{
    m_label = WynStyleLookup::theme().createLabel(PropertyLabelType);
    m_label->setObjectName(QStringLiteral("PropertyLabel"));
    m_label->setContentsMargins(0, 9, 0, 6);

    m_delimiter = new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal);
    m_spacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Read before anything is added: with 5 rows present, the spacer goes to row 5, the delimiter
    // to 6, the label to 7 and the editor to 7 beside it or 8 below.
    const int r = grid->rowCount();
    grid->addItem(m_spacer, r, 0);
    if (labelPosition == LabelBeside) {
        grid->addWidget(m_delimiter, r + 1, 0, 1, 2);
        grid->addWidget(m_label, r + 2, 0, LabelAlignment);
        grid->addWidget(editor, r + 2, 1);
    } else {
        // -1 spans the columns the grid has at this moment; columns added later are not covered.
        if (span == -1)
            span = grid->columnCount();
        grid->addWidget(m_delimiter, r + 1, 0, 1, span);
        grid->addWidget(m_label, r + 2, 0, 1, span, LabelAlignment);
        grid->addWidget(editor, r + 3, 0, 1, span);
    }
    setVisible(false);
}

PropertyRow::~PropertyRow() = default;

void PropertyRow::setVisible(bool visible)
{
    m_visible = visible;
    applySpacer();
    applyDelimiter();
    applyLabel();
    if (m_editor)
        m_editor->setVisible(visible);
}

void PropertyRow::setTopSpacing(bool on)
{
    m_topSpacing = on;
    applySpacer();
}

void PropertyRow::setDelimiterVisible(bool visible)
{
    m_delimiterVisible = visible;
    applyDelimiter();
}

void PropertyRow::setLabelVisible(bool visible)
{
    m_labelVisible = visible;
    applyLabel();
    applyTooltip();
}

void PropertyRow::setText(const QString& text)
{
    if (m_label)
        m_label->setText(text);
    applyTooltip();
}

void PropertyRow::applySpacer()
{
    const int height = m_topSpacing && m_visible ? WynStyleLookup::theme().metric(TopSpacingMetric) : 0;
    m_spacer->changeSize(0, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A layout notices a spacer's changed size only after being invalidated.
    m_grid->invalidate();
}

void PropertyRow::applyDelimiter()
{
    m_delimiter->setVisible(m_delimiterVisible && m_visible);
}

void PropertyRow::applyLabel()
{
    m_label->setVisible(m_labelVisible && m_visible);
}

// With its label hidden, the editor carries the label's text as a tooltip instead.
void PropertyRow::applyTooltip()
{
    if (!m_label || !m_editor)
        return;
    if (m_labelVisible) {
        m_editor->setToolTip(QString());
        return;
    }
    QString tip = m_label->text();
    // Removes the ASCII and the full-width colon: "Width:" becomes "Width".
    tip.remove(QChar(0x003A));
    tip.remove(QChar(0xFF1A));
    m_editor->setToolTip(tip.trimmed());
}
