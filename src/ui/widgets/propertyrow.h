#pragma once
// One labelled editor in a grid: optional spacing above, a thin separator line, the label beside or
// above the editor. The whole row shows or hides at once, and a hidden row takes no height. While the
// label is hidden its text, without colons, becomes the editor's tooltip.

#include <QObject>
#include <QString>

class QGridLayout;
class QSpacerItem;
class QWidget;
class WynDelimiter;
class WynLabel;

class PropertyRow : public QObject {
public:
    enum LabelPosition {
        LabelBeside = 1,
        LabelAbove = 2,
    };

    // Child of editor. span: grid columns the row covers with the label above, -1 for all of them.
    PropertyRow(QGridLayout* grid, QWidget* editor, int labelPosition, int span = -1);
    ~PropertyRow() override;

    void setVisible(bool visible);
    void setTopSpacing(bool on);
    void setDelimiterVisible(bool visible);
    void setLabelVisible(bool visible);
    void setText(const QString& text);

    bool isVisible() const { return m_visible; }
    WynLabel* label() const { return m_label; }
    WynDelimiter* delimiter() const { return m_delimiter; }
    QSpacerItem* spacer() const { return m_spacer; }
    QWidget* editor() const { return m_editor; }

private:
    void applySpacer();
    void applyDelimiter();
    void applyLabel();
    void applyTooltip();

    QGridLayout* m_grid;
    bool m_visible = false;
    bool m_topSpacing = true;
    bool m_delimiterVisible = true;
    bool m_labelVisible = true;
    QSpacerItem* m_spacer = nullptr;
    WynDelimiter* m_delimiter = nullptr;
    WynLabel* m_label = nullptr;
    QWidget* m_editor = nullptr;
};
