#pragma once
// The service window's font inspection: the columns of a font as the engine reports it, the grid
// delegate of the page fonts tree, and writing a catalogue font into the selected page text.

#include "sx/sxfontshelper.h"

#include <QStringList>
#include <QStyledItemDelegate>

class ServiceModeWindow;

namespace SX {
namespace PDF {
struct IFont;
} // namespace PDF
} // namespace SX

// The fourteen column titles, the same for the document table and the page tree.
QStringList fontColumnTitles();
// A font's fourteen cells, read from the engine now. index -1 for the document list; otherwise the
// font's place in its page list, shown before the name counted from 1. Engine failures pass through.
QStringList fontRowTexts(SX::PDF::IFont* font, int index);
// "None", "Adobe_Japan1" ... "Adobe_CNS1" for the codes 0 to 5, else "CjkUnknown(<code>)".
QString cjkCollectionName(int code);

// Writes the entry into the text style of the one selected page-content text object of the
// window's document, after asking; information messages for anything else. Bypasses the undo stack.
void applyFontToSelection(ServiceModeWindow* window, const SX::FontsHelper::FontInfo& info);

// Draws the top and right grid lines of each cell before the cell itself.
class GridTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
