/*
 * Shows a document's bookmark outline in a tree and turns clicks, dragging, in-place editing and
 * the context menu into changes made by its BookmarksModel. BookmarksTreeViewProxyStyle draws the
 * branch column and the drop indicator, while BookmarkDelegate draws the rest of a row and runs
 * the title editor; both ask the tree's dropKind() during a drag, so all three agree on where it
 * would land. BookmarksWidget builds them once, swaps the model in when the document changes, and
 * keeps adding, dragging and editing off until onLockStateChanged() reports the right to assemble.
 */
#include "ui/mainwindow/sidebarpages/bookmarkswidget.h"

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/models/bookmarksmodel.h"
#include "shared/logging.h"
#include "shared/mimedataparser.h"
#include "ui/contextmenus/abstractcontextmenu.h"

#include <wyndesktopapp/painting/wynbuttonpainter.h>
#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wyndelimiter.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/wynui.h>

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

constexpr int AddButtonType = 1010;
constexpr int MenuButtonType = 9;
constexpr int TitleEditType = 1018;
constexpr int MaxTitleLength = 255;
constexpr int RowColorsRole = 13;
constexpr int RowTextColorRole = 21;
constexpr int HoverArrowColorRole = 0;
constexpr int AccentColorRole = 1004;
// Shared by the style's branch lines and the delegate's connector lines, which have to look like
// one continuous line.
const QColor LineColor(0xE1, 0xDF, 0xDD);
const QColor ArrowColor(0x76, 0x70, 0x63);
const QColor DropFrameColor(0xA0, 0xA0, 0xA0);
// The negative left margin widens the frame instead of shrinking it: a row from x 12 to 111 gets a
// frame from 11 to 106. The delegate sets the same margins for the row's face, so frame and face
// coincide.
const QMargins DropFrameInset(-1, 0, 5, 0);

QString translated(const char* text)
{
    return QCoreApplication::translate("MainWindow_Bookmarks", text);
}

WynPainting::ArrowParams branchArrow(bool open)
{
    WynPainting::ArrowParams arrow;
    arrow.stroke = 0;
    if (open) {
        arrow.size = QSize(8, 5);
        arrow.margins = QMargins(0, 1, 0, 0);
        arrow.direction = Qt::DownArrow;
    } else {
        arrow.size = QSize(5, 8);
        arrow.margins = QMargins(3, 0, 0, 0);
        arrow.direction = Qt::RightArrow;
    }
    return arrow;
}

// Without a WynStyle instance the fallback is returned, so callers need no check of their own.
QColor styleColor(int role, const QColor& fallback)
{
    WynStyle* style = WynStyle::instance();
    return style ? style->color(role) : fallback;
}

// Branch lines and arrows of the tree's own look, and its drop indicator.
class BookmarksTreeViewProxyStyle : public QProxyStyle {
public:
    // A null base style makes QProxyStyle work on top of the application's default style; the cast
    // picks the QStyle overload over the one taking a style name. The accent is read once here,
    // while the arrow's hover colour is looked up on each draw.
    explicit BookmarksTreeViewProxyStyle(QObject* parent)
        : QProxyStyle(static_cast<QStyle*>(nullptr))
        , m_accent(styleColor(AccentColorRole, QColor(0xE2, 0x29, 0x4B)))
    {
        // QWidget::setStyle() takes no ownership, so the parent is what deletes this style
        // together with the tree.
        setParent(parent);
        qCDebug(lcDocBookmarks) << "Instance created";
    }
    ~BookmarksTreeViewProxyStyle() override { qCDebug(lcDocBookmarks) << "Instance destroyed"; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorBranch) {
            drawBranch(option, painter, widget);
            return;
        }
        if (element == PE_IndicatorItemViewItemDrop) {
            drawDropIndicator(option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // With 12 px per level the centre of a branch cell lies 6 px from its left edge.
        // BookmarkDelegate::paintRow() uses the same 6 px for its vertical line, so the two
        // numbers have to change together.
        if (metric == PM_TreeViewIndentation)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    // The tree calls this for each indentation cell of a row, and the state flags choose the
    // pieces. State_Item marks the cell next to the row itself, State_Sibling says that more rows
    // of that level follow below; cells further left only carry an ancestor's line through.
    void drawBranch(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
    {
        const QRect& rect = option->rect;
        const int cx = rect.left() + rect.width() / 2;
        const int cy = rect.top() + rect.height() / 2;
        const auto* tree = qobject_cast<const BookmarksTreeView*>(widget);
        // The very first row has nothing above it to connect to, so it gets no upward line. Adding
        // the scroll position tells it from a row that merely sits at the top of a scrolled view:
        // top 0 with the scroll bar at 3 gives 3, which is not the first row.
        const bool firstRow = tree && rect.left() == 0 && rect.top() + tree->verticalScrollBar()->value() <= 0;
        const QStyle::State state = option->state;
        painter->save();
        painter->setPen(LineColor);
        if (state & State_Item)
            WynPainting::drawLine(painter, cx, cy, rect.right(), cy);
        if (!firstRow && (state & (State_Item | State_Sibling | State_Children | State_Open)))
            WynPainting::drawLine(painter, cx, rect.top(), cx, cy);
        if (state & State_Sibling)
            WynPainting::drawLine(painter, cx, cy, cx, rect.bottom());
        // Drawn after the lines, so the arrow lies on top of their crossing point.
        if (state & State_Children) {
            const WynPainting::StateColors colors(ArrowColor, styleColor(HoverArrowColorRole, ArrowColor),
                                                  styleColor(HoverArrowColorRole, ArrowColor),
                                                  WynPainting::disabledColor(ArrowColor));
            // Disabled is tested first, so a disabled tree shows no hover colour under the mouse.
            const int colorState = !(state & State_Enabled)    ? WynPainting::Disabled
                                   : (state & State_MouseOver) ? WynPainting::Hover
                                                               : WynPainting::Normal;
            WynPainting::drawArrow(painter, rect, colors.color(colorState), branchArrow(state & State_Open));
        }
        painter->restore();
    }

    void drawDropIndicator(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
    {
        const auto* tree = qobject_cast<const BookmarksTreeView*>(widget);
        const QRect& rect = option->rect;
        // A null rectangle means the view has no place to mark, and NoDrop that the drag was
        // refused or is over.
        if (rect.isNull() || !tree || tree->dropKind() == BookmarksTreeView::NoDrop)
            return;
        painter->save();
        // The view passes a full row rectangle for a drop onto a bookmark and one of zero height
        // for a drop between two, hence a frame in the first case and a line in the second.
        if (rect.height() != 0) {
            painter->setPen(QPen(m_accent, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(Qt::NoBrush);
            WynPainting::drawRoundedRect(painter, rect.marginsRemoved(DropFrameInset), 3);
        } else {
            // For a drop below a row the view gives that row's last pixel line, for one above the
            // row's first. The extra pixel makes both mean the same gap: with rows at 100 to 123
            // and from 124 on, below the upper gives 123 + 1 and above the lower gives 124.
            const int y = rect.top() + (tree->dropKind() == BookmarksTreeView::BelowItem ? 1 : 0);
            WynPainting::drawArrowLine(painter, QLine(rect.left() - 1, y, rect.left() + rect.width() - 5, y), m_accent);
        }
        painter->restore();
    }

    QColor m_accent;
};

// Paints a bookmark as a framework button face beside its connector lines, and edits its title in
// a framework line edit: Escape discards, Enter and leaving the field keep the typed title.
class BookmarkDelegate : public QAbstractItemDelegate, public WynButtonPainter {
public:
    // One delegate serves all rows, so the settings made here are common to them; paintRow() and
    // sizeHint() put in what differs per row.
    explicit BookmarkDelegate(BookmarksTreeView* tree)
        : QAbstractItemDelegate(tree)
        , WynButtonPainter(nullptr)
        , m_tree(tree)
    {
        if (WynStyle* style = WynStyle::instance()) {
            setBackgroundColors(style->stateColors(RowColorsRole));
            const QColor text = style->color(RowTextColorRole);
            setTextColors(WynPainting::StateColors(text, text, text, WynPainting::disabledColor(text)));
            setFont(style->font(WynStyle::Regular, 0));
        }
        setBorderRadius(3);
        setSpacing(4);
        setIconName(QStringLiteral(":/svg/bookmark-11.svg"));
        setIconColorized(true);
        setPadding(QMargins(2, 6, 3, 5));
        setMargins(QMargins(-1, 0, 5, 0));
        setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Kept because paintRow() clears the painter's icon for its first pass and has to put it
        // back for the second.
        m_icon = icon();
        qCDebug(lcDocBookmarks) << "Instance created";
    }
    ~BookmarkDelegate() override { qCDebug(lcDocBookmarks) << "Instance destroyed"; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Painting has to change the WynButtonPainter base (rectangle, text, icon, colours), which
        // the const signature of the item delegate does not allow.
        auto* self = const_cast<BookmarkDelegate*>(this);
        self->paintRow(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* self = const_cast<BookmarkDelegate*>(this);
        // The painter still holds the text of the row it last painted or measured, so this row's
        // text must go in before the size is asked for.
        self->setText(index.data(Qt::DisplayRole).toString());
        return frameSize();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // QAbstractItemDelegate brings no key or focus handling for editors, so the connections
        // below decide how an edit ends. The view then calls setEditorData() to fill the editor
        // and setModelData() when commitData is emitted.
        WynStyle* style = WynStyle::instance();
        WynLineEdit* editor = style ? style->createLineEdit(TitleEditType, MaxTitleLength, parent) : new WynLineEdit(parent);
        // Repeated here so that the plain WynLineEdit used without a style has the limit as well.
        editor->setMaxLength(MaxTitleLength);
        auto* self = const_cast<BookmarkDelegate*>(this);
        QObject::connect(editor, &WynLineEdit::cancelPressed, self, [self, editor] { self->onEditorCancelPressed(editor); });
        QObject::connect(editor, &QLineEdit::returnPressed, self, [self, editor] { self->onEditorReturnPressed(editor); });
        QObject::connect(editor, &WynLineEdit::focusLost, self, [self, editor] { self->onEditorFocusLost(editor); });
        QObject::connect(editor, &QObject::destroyed, self,
                         [](QObject* sender) { qCDebug(lcDocBookmarks) << "Editor destroyed" << static_cast<void*>(sender); });
        // The line edit reports Escape only while it can clear something; a title edit ends on it.
        editor->installEventFilter(self);
        qCDebug(lcDocBookmarks) << "Editor created" << editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* edit = qobject_cast<WynLineEdit*>(editor))
            edit->setText(index.data(Qt::EditRole).toString());
    }

    // Reached through the commitData signal only, so a cancelled edit leaves the model as it was.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* edit = qobject_cast<WynLineEdit*>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Goes 3 px past the row on the left and stops 5 px short on the right, where the painted
        // face ends too: a row from x 12 to 111 gets an editor from 9 to 106.
        editor->setGeometry(option.rect.adjusted(-3, 1, -5, -1));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* editor = qobject_cast<WynLineEdit*>(watched);
        if (editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            // Accepting the ShortcutOverride claims Escape for the editor before a shortcut of the
            // window can take it; Qt then delivers it as a KeyPress. Cancelling only on the
            // KeyPress keeps one keystroke from being handled in both events.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                onEditorCancelPressed(editor);
            return true;
        }
        return QAbstractItemDelegate::eventFilter(watched, event);
    }

private:
    // Closing an editor hides it, which takes its focus away and can bring onEditorFocusLost() in
    // after Enter or Escape. The marks live on the editor, not on the delegate, because each edit
    // gets a new editor.
    bool isEnded(QWidget* editor) const
    {
        return editor->property("_cancelled").toBool() || editor->property("_commited").toBool();
    }

    void onEditorCancelPressed(QWidget* editor)
    {
        if (isEnded(editor))
            return;
        // Must be set before closeEditor: a focus loss caused by the closing would otherwise
        // commit the very title the user discarded.
        editor->setProperty("_cancelled", true);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    void onEditorReturnPressed(QWidget* editor)
    {
        if (isEnded(editor))
            return;
        // The title goes to the model first; the mark set next keeps a focus loss during closing
        // from committing it a second time.
        emit commitData(editor);
        editor->setProperty("_commited", true);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    void onEditorFocusLost(QWidget* editor)
    {
        if (isEnded(editor))
            return;
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    // Paints in layers: the row's face without text or icon, then the connector lines over it,
    // then text and icon on a transparent face. Painting the face in one go would put the lines
    // over the content or hide them beneath the background.
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        const QRect rect = option.rect;
        const int cy = rect.top() + rect.height() / 2;
        // Half of the 12 px indentation, so the line runs into the branch cells of the children. A
        // top-level row starting at x 12 draws at 18, and its children's cell, from 12 to 23, has
        // its centre at 12 + 6 = 18.
        const int lineX = rect.left() + 6;
        const WidgetState state = WynPainting::widgetState(option);
        setRect(rect);

        // While dragging, the hovered row shows where a drop between rows ends up: under the
        // parent's last child, or after an open bookmark above.
        bool dropFrame = false;
        bool background = true;
        const BookmarksTreeView::DropKind kind = m_tree ? m_tree->dropKind() : BookmarksTreeView::NoDrop;
        if (kind != BookmarksTreeView::NoDrop && state == WynPainting::Hover) {
            const QModelIndex parent = index.parent();
            const QAbstractItemModel* model = index.model();
            // The drop would go after the parent's final child. For a parent with 3 children this
            // is the row 2, as 2 + 1 equals the row count; top-level rows are left out by the
            // check for a valid parent.
            const bool lastChild =
                parent.isValid() && kind == BookmarksTreeView::BelowItem && index.row() + 1 == model->rowCount(parent);
            bool afterOpen = false;
            // Row 0 has no sibling above it, so only later rows can follow an open bookmark.
            if (kind == BookmarksTreeView::AboveItem && index.row() > 0) {
                const QModelIndex above = index.sibling(index.row() - 1, 0);
                afterOpen = m_tree->isExpanded(above) && model->hasChildren(above);
            }
            dropFrame = lastChild || afterOpen;
            // During an accepted drag a hovered row without the frame loses its face as well,
            // which leaves the drop indicator as the only mark.
            background = dropFrame;
        }

        painter->save();
        if (background) {
            setText(QString());
            setIconName(QString());
            paintFrame(painter, state);
            if (dropFrame) {
                painter->setPen(DropFrameColor);
                painter->setBrush(Qt::NoBrush);
                WynPainting::drawRoundedRect(painter, rect.marginsRemoved(DropFrameInset), 3);
            }
        }
        painter->setPen(LineColor);
        WynPainting::drawLine(painter, rect.left() - 1, cy, lineX, cy);
        // Only an open bookmark with children has something below to connect to, so others end at
        // the horizontal line.
        if (m_tree && m_tree->isExpanded(index) && index.model()->hasChildren(index))
            WynPainting::drawLine(painter, lineX, cy, lineX, rect.bottom());

        // The colours are set back after the second pass, as the next row's face is painted by the
        // same object.
        const StateColors kept = backgroundColors();
        const QColor clear(Qt::transparent);
        setBackgroundColors(StateColors(clear, clear, clear, WynPainting::disabledColor(clear)));
        setIcon(m_icon);
        invalidateGeometry();
        setText(index.data(Qt::DisplayRole).toString());
        paintFrame(painter, state);
        setBackgroundColors(kept);
        painter->restore();
    }

    QPointer<BookmarksTreeView> m_tree;
    WynIcon m_icon;
};

} // namespace

// ---- the tree

BookmarksTreeView::BookmarksTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

BookmarksTreeView::~BookmarksTreeView() = default;

// InternalMove limits dragging to moves within this tree. The drop indicator has to be on as well:
// the view works out the position that dropKind() reads only while it shows the indicator.
void BookmarksTreeView::setupDnd(bool enable)
{
    qCDebug(lcDocBookmarks) << "Change internal drag'n'drop to:" << enable;
    viewport()->setAcceptDrops(enable);
    setAcceptDrops(enable);
    setDragEnabled(enable);
    setDragDropMode(enable ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(enable);
}

BookmarksTreeView::DropKind BookmarksTreeView::dropKind() const
{
    // Both tests are needed: m_dropAccepted keeps its last value when a drag leaves the tree, and
    // it is the view's state that then says the drag has ended.
    if (!m_dropAccepted || state() != DraggingState)
        return NoDrop;
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::OnItem: return OnItem;
    case QAbstractItemView::AboveItem: return AboveItem;
    case QAbstractItemView::BelowItem: return BelowItem;
    case QAbstractItemView::OnViewport: return OnViewport;
    }
    return NoDrop;
}

// Shifts the pointer to a spot the base view reads as the intended place. It takes the current
// index as the dragged bookmark; without one the position is returned unchanged.
QPoint BookmarksTreeView::correctedDropPos(const QPoint& pos) const
{
    const QModelIndex dragged = currentIndex();
    if (!dragged.isValid())
        return pos;
    const QModelIndex target = indexAt(pos);
    const QRect rect = visualRect(dragged);
    // The centre of the dragged row, returned wherever a drop would leave the bookmark where it
    // already is.
    const QPoint noMove = rect.center();
    if (!target.isValid()) {
        // Over the empty space under the rows, a bookmark that is the bottom visible row or the
        // last at top level stays put. For others the position is passed on and the view treats it
        // as a drop on the viewport.
        const bool lastVisible = !indexBelow(dragged).isValid();
        const bool lastTopLevel = !dragged.parent().isValid() && dragged.row() == model()->rowCount() - 1;
        return lastVisible || lastTopLevel ? noMove : pos;
    }
    // A parent counts as no move for its first child only; a later child dropped on its parent
    // still changes place.
    if (target == dragged || (dragged.row() == 0 && dragged.parent() == target))
        return noMove;
    // Next to the dragged bookmark, the pointer means the neighbouring row itself.
    const int y = pos.y();
    const int h = rect.height();
    // The half of each neighbouring row nearest to the dragged one is mapped to that neighbour's
    // middle. With 24 px rows and the dragged one at 100 to 123, up is 88 and down is 135:
    // pointers from 89 to 99 become 88 and those from 124 to 134 become 135. This has to come
    // before the thirds, which would read them as the gap the bookmark already borders on.
    const int up = rect.top() - h / 2;
    const int cy = rect.center().y();
    const int down = rect.bottom() + h / 2;
    if (up < y && y < cy)
        return QPoint(pos.x(), up);
    if (cy < y && y < down)
        return QPoint(pos.x(), down);
    const QRect targetRect = visualRect(target);
    const int third = targetRect.height() / 3;
    // Under an open bookmark comes its first child, so the lower two thirds mean the gap in
    // between. The point 2 px past the bottom already lies at the top edge of that child, which
    // the view reads as above it.
    if (isExpanded(target) && model()->hasChildren(target) && y > targetRect.top() + third)
        return QPoint(pos.x(), targetRect.bottom() + 2);
    // The thirds of a row at 200 to 223, with third = 8: up to 208 the result is 201, just inside
    // the top edge and so before the row; up to 215 the pointer stays and means into it; from 216
    // on it is 222, after the row.
    if (y <= targetRect.top() + third)
        return QPoint(pos.x(), targetRect.top() + 1);
    if (y <= targetRect.bottom() - third)
        return pos;
    return QPoint(pos.x(), targetRect.bottom() - 1);
}

void BookmarksTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    QAbstractItemView::dragEnterEvent(event);
}

void BookmarksTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    // An event's position cannot be changed, so the view handles a copy with the corrected one.
    // Its action and acceptance are copied back because Qt's drag machinery looks at the original
    // event.
    QDragMoveEvent copy(correctedDropPos(event->pos()), event->possibleActions(), event->mimeData(),
                        event->mouseButtons(), event->keyboardModifiers());
    copy.setDropAction(event->dropAction());
    QTreeView::dragMoveEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
    if (copy.isAccepted() != m_dropAccepted) {
        m_dropAccepted = copy.isAccepted();
        // Once the drag is refused, rows painted with a drop frame need a repaint to lose it.
        if (!m_dropAccepted)
            viewport()->update();
    }
}

void BookmarksTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QAbstractItemView::dragLeaveEvent(event);
}

void BookmarksTreeView::dropEvent(QDropEvent* event)
{
    QDropEvent copy(correctedDropPos(event->pos()), event->possibleActions(), event->mimeData(), event->mouseButtons(),
                    event->keyboardModifiers());
    copy.setDropAction(event->dropAction());
    QAbstractItemView::dropEvent(&copy);
    // The model moved the bookmark already: the drag must not remove the source row itself.
    event->ignore();
    m_dropAccepted = false;
    auto* bookmarks = qobject_cast<BookmarksModel*>(model());
    if (!copy.isAccepted() || !bookmarks)
        return;
    // The move can invalidate earlier indexes, so the bookmark is found again by the id carried in
    // the dragged data.
    const QModelIndex moved = bookmarks->indexById(MimeDataParser::decodeBookmarkItem(event->mimeData()));
    if (!moved.isValid())
        return;
    // A bookmark dropped into a closed parent would be out of sight, so the parent is opened
    // before the row becomes current.
    expand(moved.parent());
    setCurrentIndex(moved);
}

// ---- the page

class BookmarksWidget::Private {
public:
    // Guarded pointers turn null when Qt deletes the widgets, which is why the methods below test
    // them before use.
    QPointer<WynButton> addButton;
    QPointer<BookmarksTreeView> tree;
    // Written by onLockStateChanged() and read when the context menu is built.
    bool mayModify = false;
};

BookmarksWidget::BookmarksWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
    , d(new Private)
{
    WynStyle* style = WynStyle::instance();
    const QString addIcon = QStringLiteral(":/svg/add-12.svg");
    d->addButton = style ? style->createButton(AddButtonType, addIcon, this) : new WynButton(this);
    contentLayout()->addWidget(d->addButton);
    contentLayout()->addWidget(new WynDelimiter(QColor(), 1, 1, 0, Qt::Horizontal, this));

    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("BookmarksContainer"));
    container->setPalette(itemViewPalette(this));
    container->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(4, 3, 0, 3);
    contentLayout()->addWidget(container);

    BookmarksTreeView* tree = d->tree = new BookmarksTreeView(container);
    tree->setObjectName(QStringLiteral("BookmarksTreeView"));
    layout->addWidget(tree);
    setupView(tree);
    // The delegate paints the selected row; the branch area beside it stays plain.
    QPalette palette = tree->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
    tree->setPalette(palette);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->header()->hide();
    // With overwriting on, the view would offer drops onto rows only; off, it also reports the
    // places above and below them.
    tree->setDragDropOverwriteMode(false);
    tree->setStyle(new BookmarksTreeViewProxyStyle(tree));
    tree->setItemDelegate(new BookmarkDelegate(tree));
    // Editing and dragging start switched off and are enabled by onLockStateChanged() alone.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setupDnd(false);

    connect(d->addButton, &WynButton::clicked, this, [this] { addBookmark(); });
    // Queued, so the menu opens from the event loop after the tree has finished handling the mouse
    // or key event.
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { onCustomContextMenuRequested(pos); }, Qt::QueuedConnection);
    setObjectName(QStringLiteral("BookmarksWidget"));
    translateUi();
    qCDebug(lcDocBookmarks) << "Instance created" << this;
}

BookmarksWidget::~BookmarksWidget()
{
    qCDebug(lcDocBookmarks) << "Instance destroyed" << this;
}

QString BookmarksWidget::title() const
{
    return translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Bookmarks"));
}

void BookmarksWidget::translateUi()
{
    AbstractSideWidget::translateUi();
    if (d->addButton)
        d->addButton->setText(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Add new bookmark")));
}

BookmarksTreeView* BookmarksWidget::tree() const
{
    return d->tree;
}

WynButton* BookmarksWidget::addButton() const
{
    return d->addButton;
}

namespace {

BookmarksModel* modelOf(DocWrapper* doc)
{
    return doc ? doc->bookmarksModel() : nullptr;
}

// Only the result 2 counts as consent. Any other answer, or no WynUi instance to ask with, means
// no, so nothing is changed unasked.
bool confirmed(const QString& message, const QString& title)
{
    WynUi* ui = WynUi::instance();
    return ui && ui->messageBox(message, title, WynUi::Question, translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "No")), translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Yes"))) == 2;
}

} // namespace

// Adds after the selected bookmark and opens the title editor on the new row at once. Without a
// current row the model gets an invalid index as the place.
void BookmarksWidget::addBookmark()
{
    BookmarksModel* model = modelOf(docWrapper());
    if (!model || !d->tree)
        return;
    QModelIndex after = d->tree->currentIndex();
    // A current row nobody selected (the view makes one current when it takes the focus) is no
    // choice of place: the new bookmark goes where the shown page falls in the outline.
    QItemSelectionModel* selection = d->tree->selectionModel();
    if (after.isValid() && selection && !selection->isSelected(after))
        after = model->lastBookmarkUpTo(int(docWrapper()->currentPage()));
    const QModelIndex added = model->insertBookmarkAfter(after);
    if (!added.isValid())
        return;
    d->tree->setCurrentIndex(added);
    d->tree->edit(added);
}

void BookmarksWidget::addChildBookmark()
{
    BookmarksModel* model = modelOf(docWrapper());
    const QModelIndex current = d->tree ? d->tree->currentIndex() : QModelIndex();
    if (!model || !current.isValid())
        return;
    const QModelIndex added = model->insertChildBookmark(current);
    if (!added.isValid())
        return;
    // The editor needs its row on screen.
    d->tree->expand(current);
    d->tree->setCurrentIndex(added);
    d->tree->edit(added);
}

// Calling edit() directly works whatever the edit triggers are, as those only govern which user
// actions start an edit.
void BookmarksWidget::renameBookmark()
{
    const QModelIndex current = d->tree ? d->tree->currentIndex() : QModelIndex();
    if (current.isValid())
        d->tree->edit(current);
}

void BookmarksWidget::removeBookmarkWithConfirmation()
{
    BookmarksModel* model = modelOf(docWrapper());
    const QModelIndex current = d->tree ? d->tree->currentIndex() : QModelIndex();
    if (!model || !current.isValid())
        return;
    const QString name = current.data(Qt::DisplayRole).toString();
    // Removing takes the whole subtree along, so a bookmark with children gets the question that
    // says so.
    const QString message =
        model->hasChildren(current)
            ? translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "This operation can not be undone.\nAre you sure you want to remove bookmark \"%1\" with all child bookmarks?"))
            : translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "This operation can not be undone.\nAre you sure you want to remove bookmark \"%1\"?"));
    // The title comes from the file: shown as text, never as markup.
    if (confirmed(message.arg(name.toHtmlEscaped()), translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Remove bookmark"))))
        model->removeBookmark(current);
}

void BookmarksWidget::updateBookmarkDestinationWithConfirmation()
{
    BookmarksModel* model = modelOf(docWrapper());
    const QModelIndex current = d->tree ? d->tree->currentIndex() : QModelIndex();
    if (!model || !current.isValid())
        return;
    if (confirmed(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Are you sure you want to set the bookmark destination as the current page?")),
                  translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Update destination confirmation"))))
        model->updateBookmarkDestination(current);
}

void BookmarksWidget::onCustomContextMenuRequested(const QPoint& pos)
{
    if (!hasValidDocWrapper() || !d->tree) {
        qCWarning(lcDocBookmarks) << "There is no docwrapper setted, ignore context menu";
        return;
    }
    auto* menu = new AbstractContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu is about the current bookmark, not the row under pos, which only goes to the log.
    // Each handler looks up the current bookmark again when it runs.
    const QModelIndex current = d->tree->currentIndex();
    const bool may = d->mayModify;
    auto add = [menu](const QString& text, WynPopupMenu::Handler handler, bool enabled) {
        menu->addButton(text, std::move(handler), MenuButtonType)->setEnabled(enabled);
    };
    if (current.isValid()) {
        add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Delete bookmark")), [this] { removeBookmarkWithConfirmation(); }, may);
        add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Rename bookmark")), [this] { renameBookmark(); }, may);
        add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Update destination")), [this] { updateBookmarkDestinationWithConfirmation(); }, may);
        menu->addDelimiter(QColor(), 5, 2);
    }
    add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Add bookmark")), [this] { addBookmark(); }, may);
    if (current.isValid())
        add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Add child")), [this] { addChildBookmark(); }, may);
    menu->addDelimiter(QColor(), 5, 2);
    // These two handlers use the tree itself, so they hold a guarded pointer and do nothing if it
    // is gone by then. They change only the view and stay enabled without modify rights.
    QPointer<BookmarksTreeView> tree = d->tree;
    add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Expand all bookmarks")), [tree] { if (tree) tree->expandAll(); }, true);
    add(translated(QT_TRANSLATE_NOOP("MainWindow_Bookmarks", "Collapse all bookmarks")), [tree] { if (tree) tree->collapseAll(); }, true);
    qCDebug(lcDocBookmarks) << "Show context menu for" << current << "at viewPos:" << pos
                            << ", globalPos:" << d->tree->viewport()->mapToGlobal(pos);
    menu->showAtCursor();
}

void BookmarksWidget::onDocWrapperChanged()
{
    DocWrapper* doc = docWrapper();
    qCDebug(lcDocBookmarks) << "DocWrapper changed to:" << doc;
    BookmarksModel* model = modelOf(doc);
    if (d->tree) {
        // setModel() creates a new selection model and does not delete the former one, so it is
        // released here. Setting the same model again keeps the selection model, which the
        // comparison then spares.
        QItemSelectionModel* old = d->tree->selectionModel();
        d->tree->setModel(model);
        if (old && old != d->tree->selectionModel())
            old->deleteLater();
        if (model) {
            // Only column 0 is shown; each model set anew needs its other columns hidden again.
            for (int column = 1; column < model->columnCount(); ++column)
                d->tree->setColumnHidden(column, true);
            // With the model as context object, Qt ends the connection when the model is
            // destroyed, so the captured pointer is not used after that.
            addDocConnection(connect(d->tree, &QAbstractItemView::clicked, model,
                                     [model](const QModelIndex& index) { model->navigate(index); }));
        }
    }
    AbstractSideWidget::onDocWrapperChanged();
}

void BookmarksWidget::onLockStateChanged(DocSecurity* security)
{
    // No security object counts as no right to modify.
    d->mayModify = security && security->canAssemble();
    if (d->addButton)
        d->addButton->setEnabled(d->mayModify);
    if (d->tree) {
        d->tree->setupDnd(d->mayModify);
        // Only the platform's edit key starts an edit, since a click already navigates to the
        // destination.
        d->tree->setEditTriggers(d->mayModify ? QAbstractItemView::EditKeyPressed : QAbstractItemView::NoEditTriggers);
    }
}
