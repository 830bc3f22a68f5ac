/*
 * Builds a JSON snapshot of the visible widgets and writes it to each client that connects to a
 * local socket. The constructor opens the server, and each connection calls describe(), which
 * turns a top-level window into an object with widgetJson() and collects its descendants in one
 * flat list with addWidgets(). What depends on the kind of widget comes from addContent(), which
 * uses addRows() for item views. Nothing is kept between connections, so a snapshot shows the
 * state at the moment of connecting. Rectangles are [x, y, width, height] in Qt's global logical
 * coordinates.
 */
#include "wynuiprobe.h"

#include "widgets/wynbutton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>

namespace {

// Enough rows for every list the tests read; a huge model is not walked to its end.
constexpr int MaxRows = 400;

QJsonArray rectJson(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// Maps only the corner and keeps the size. With the widget's origin at global (100, 200), a local
// rectangle at (10, 20) of 80 by 24 comes out at (110, 220), still 80 by 24.
QRect globalRect(const QWidget* w, const QRect& local)
{
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// Walks column 0 depth first and appends a parent before its children, so the nested model ends up
// as one flat array in which "depth" tells the level. The view must have a model; addContent()
// checks that before the first call.
void addRows(QJsonArray& rows, const QAbstractItemView* view, const QModelIndex& parent, int depth)
{
    const QAbstractItemModel* model = view->model();
    // rows is shared by all levels of the recursion, so the limit holds for the whole tree: once
    // 400 entries are in, each enclosing loop stops at its next test.
    for (int row = 0; row < model->rowCount(parent) && rows.size() < MaxRows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QRect visual = view->visualRect(index);
        QJsonObject item{{QStringLiteral("text"), index.data(Qt::DisplayRole).toString()},
                         {QStringLiteral("depth"), depth}};
        // A row that is scrolled away or sits under a collapsed parent is still listed, but
        // without "rect", so a reader can tell that it cannot be clicked now. visualRect() is in
        // viewport coordinates, hence the mapping through the viewport and not the view.
        if (visual.isValid() && view->viewport()->rect().intersects(visual))
            item.insert(QStringLiteral("rect"), rectJson(globalRect(view->viewport(), visual)));
        if (view->selectionModel() && view->selectionModel()->isSelected(index))
            item.insert(QStringLiteral("selected"), true);
        rows.append(item);
        // A lazily filled model may report children while rowCount() is still 0; the recursion
        // then adds nothing, as it does not fetch rows.
        if (model->hasChildren(index))
            addRows(rows, view, index, depth + 1);
    }
}

// What a user reads on the widget, by its kind.
void addContent(QJsonObject& o, const QWidget* w)
{
    // The first cast that matches wins, so a derived class has to be tested before its base. Here
    // a main text "Open" with a secondary text "Ctrl+O" becomes one string, with a tab between the
    // two.
    if (auto* wb = qobject_cast<const WynButton*>(w)) {
        o.insert(QStringLiteral("text"), wb->secondaryText().isEmpty() ? wb->text()
                                                                      : wb->text() + QLatin1Char('\t') + wb->secondaryText());
        if (wb->isCheckable())
            o.insert(QStringLiteral("checked"), wb->isChecked());
    } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        o.insert(QStringLiteral("text"), b->text());
        if (b->isCheckable())
            o.insert(QStringLiteral("checked"), b->isChecked());
    } else if (auto* l = qobject_cast<const QLabel*>(w)) {
        o.insert(QStringLiteral("text"), l->text());
    } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        o.insert(QStringLiteral("text"), e->text());
        o.insert(QStringLiteral("placeholder"), e->placeholderText());
    } else if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        o.insert(QStringLiteral("text"), p->toPlainText());
    } else if (auto* t = qobject_cast<const QTextEdit*>(w)) {
        o.insert(QStringLiteral("text"), t->toPlainText());
    } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
        o.insert(QStringLiteral("text"), c->currentText());
    } else if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
        // text() includes the prefix and suffix of the spin box, as shown on screen.
        o.insert(QStringLiteral("text"), s->text());
    } else if (auto* bar = qobject_cast<const QProgressBar*>(w)) {
        // The raw value between the bar's minimum and maximum, not a percentage.
        o.insert(QStringLiteral("value"), bar->value());
    } else if (auto* tabs = qobject_cast<const QTabBar*>(w)) {
        QJsonArray items;
        for (int i = 0; i < tabs->count(); ++i)
            items.append(QJsonObject{{QStringLiteral("text"), tabs->tabText(i)},
                                     {QStringLiteral("tip"), tabs->tabToolTip(i)},
                                     {QStringLiteral("rect"), rectJson(globalRect(w, tabs->tabRect(i)))}});
        o.insert(QStringLiteral("tabs"), items);
        o.insert(QStringLiteral("current"), tabs->currentIndex());
    } else if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
        // Without a model there is no "rows" key at all, which differs from the empty array of an
        // empty model.
        if (view->model()) {
            QJsonArray rows;
            addRows(rows, view, view->rootIndex(), 0);
            o.insert(QStringLiteral("rows"), rows);
            // Counts the top level only and is not limited by MaxRows: a flat list of 1000 rows
            // gives 400 entries in "rows" and a "rowCount" of 1000, which shows that the list was
            // cut.
            o.insert(QStringLiteral("rowCount"), view->model()->rowCount(view->rootIndex()));
            // A table's header can say what the rows are (or that there are none).
            auto* table = qobject_cast<const QTableView*>(view);
            if (table && !table->horizontalHeader()->isHidden())
                o.insert(QStringLiteral("header"),
                         view->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
        }
    } else if (auto* menu = qobject_cast<const QMenu*>(w)) {
        QJsonArray items;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                items.append(QJsonObject{{QStringLiteral("text"), a->text()},
                                         {QStringLiteral("enabled"), a->isEnabled()},
                                         {QStringLiteral("rect"), rectJson(globalRect(w, menu->actionGeometry(a)))}});
        o.insert(QStringLiteral("actions"), items);
    }
}

QJsonObject widgetJson(const QWidget* w, const QString& path)
{
    QJsonObject o{{QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                  {QStringLiteral("name"), w->objectName()},
                  {QStringLiteral("path"), path},
                  {QStringLiteral("rect"), rectJson(globalRect(w, w->rect()))},
                  {QStringLiteral("enabled"), w->isEnabled()}};
    // The keys from here on are written only when they apply, so a reader must take a missing key
    // as empty or false.
    if (!w->toolTip().isEmpty())
        o.insert(QStringLiteral("tip"), w->toolTip());
    if (!w->statusTip().isEmpty())
        o.insert(QStringLiteral("status"), w->statusTip());
    if (!w->accessibleName().isEmpty())
        o.insert(QStringLiteral("accessible"), w->accessibleName());
    if (w->hasFocus())
        o.insert(QStringLiteral("focus"), true);
    addContent(o, w);
    return o;
}

// Lists a widget before its descendants; the nesting survives only in the path. An unnamed QWidget
// in window "main" that holds "okButton" gives "main/QWidget/okButton". Unnamed siblings of one
// class share a path, so it is not a unique key.
void addWidgets(QJsonArray& out, const QWidget* parent, const QString& path)
{
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Dialogs and menus can be children of a widget but are windows themselves; describe()
        // meets them among the top-level widgets, and walking them here would list them twice.
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        const QString childPath = path + QLatin1Char('/') + (w->objectName().isEmpty()
                                      ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        out.append(widgetJson(w, childPath));
        addWidgets(out, w, childPath);
    }
}

} // namespace

struct WynUiProbe::Private {
    QLocalServer* server = nullptr;
};

WynUiProbe::WynUiProbe(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    const QString path = qEnvironmentVariable("WYN_UI_PROBE");
    if (path.isEmpty())
        return;
    // A socket file left behind by a crashed run would make listen() fail.
    QLocalServer::removeServer(path);
    d->server = new QLocalServer(this);
    // Takes effect only when set before listen(); it limits the socket to the user who runs the
    // program.
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->server->listen(path)) {
        qWarning("UI probe: cannot listen on %s", qPrintable(path));
        return;
    }
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (QLocalSocket* socket = d->server->nextPendingConnection()) {
            // Connected before the write, because the disconnect may already happen inside
            // disconnectFromServer(), which first lets the written bytes go out.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(describe());
            socket->disconnectFromServer();
        }
    });
}

WynUiProbe::~WynUiProbe() = default;

bool WynUiProbe::isListening() const
{
    // The server object also exists after a failed listen(), so the pointer alone does not answer
    // the question.
    return d->server && d->server->isListening();
}

// Reads live widgets and therefore has to run on the GUI thread.
QByteArray WynUiProbe::describe()
{
    QJsonArray windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const QString path = top->objectName().isEmpty() ? QString::fromLatin1(top->metaObject()->className())
                                                         : top->objectName();
        QJsonObject window = widgetJson(top, path);
        window.insert(QStringLiteral("title"), top->windowTitle());
        window.insert(QStringLiteral("active"), top->isActiveWindow());
        window.insert(QStringLiteral("modal"), top->isModal());
        // Sent as a string, since a JSON number held as a double is exact only up to 2^53.
        window.insert(QStringLiteral("winId"), QString::number(top->winId()));
        // Matches the "winId" of the owner's entry, so a reader can link a dialog to its window.
        if (QWindow* handle = top->windowHandle(); handle && handle->transientParent())
            window.insert(QStringLiteral("transientFor"), QString::number(handle->transientParent()->winId()));
        QJsonArray widgets;
        addWidgets(widgets, top, path);
        window.insert(QStringLiteral("widgets"), widgets);
        windows.append(window);
    }
    QJsonObject root{{QStringLiteral("windows"), windows}};
    // Has the form "QLineEdit:searchEdit", with nothing after the colon for an unnamed widget.
    if (QWidget* focus = QApplication::focusWidget())
        root.insert(QStringLiteral("focus"), QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(':')
                                                 + focus->objectName());
    if (QWidget* modal = QApplication::activeModalWidget())
        root.insert(QStringLiteral("activeModal"), modal->windowTitle());
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
