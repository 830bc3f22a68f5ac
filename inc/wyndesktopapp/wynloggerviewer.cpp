/*
 * Provides two widgets for watching the log inside the application: a list in which logging
 * categories are ticked on and off, and a table of messages. The list works through a Qt category
 * filter that is installed while its model lives. The table has the logger emit its messages,
 * receives them through a queued connection in its own thread, collects them and appends them to
 * its model in batches when a timer fires. Both widgets change state of the whole process and put
 * it back when destroyed: the list the former filter, the table the logger settings it saved at
 * its start.
 */
#include "wynloggerviewer.h"

#include "platform/linux/fontsubstitution.h"
#include "wynlogger.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector>

namespace {

// Each message restarts the delay, so a batch is shown after 400 ms of quiet: messages at 0, 300
// and 600 ms appear together at 1000 ms.
const int FlushDelayMs = 400;
const int RowHeight = 17;

// One font object for both tables; never destroyed, so it does not outlive the application's fonts.
const QFont& tableFont()
{
    // The lambda runs once, at the first call, which must come after the GUI application has been
    // created, as fonts need it.
    static const QFont* font = [] {
        WynFontSubstitution::ensureInstalled();
        auto* f = new QFont(QStringLiteral("Consolas"));
        f->setPointSizeF(8);
        return f;
    }();
    return *font;
}

void setupView(QTableView* view)
{
    view->setFont(tableFont());
    view->setFrameShape(QFrame::NoFrame);
    view->horizontalHeader()->setFont(tableFont());
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(RowHeight);
    view->verticalHeader()->setDefaultSectionSize(RowHeight);
    view->setShowGrid(false);
}

bool allEnabled(const QLoggingCategory* category)
{
    // A box is ticked only if all four types are on; a category that logs just warnings and worse
    // shows as off. Fatal is missing because Qt does not let it be disabled.
    return category->isDebugEnabled() && category->isInfoEnabled() && category->isWarningEnabled()
        && category->isCriticalEnabled();
}

void setAllEnabled(QLoggingCategory* category, bool on)
{
    // Switching off includes warnings and critical messages, not just the chatty types.
    category->setEnabled(QtDebugMsg, on);
    category->setEnabled(QtInfoMsg, on);
    category->setEnabled(QtWarningMsg, on);
    category->setEnabled(QtCriticalMsg, on);
}

// ---- categories ----

struct CategoryEntry {
    // Not owned. The model reads it on each repaint and writes it on each click, so a category has
    // to live as long as its row.
    QLoggingCategory* category = nullptr;
    bool isDefault = false;
    bool isQt = false;
    bool isFramework = false;
    bool isApp = false;
    bool isCore = false;
    bool isStat = false;
    bool isUi = false;
};

// Sorts a category by the prefix of its name. The dot is part of the prefix, so "apple" is not an
// "app." category. A name that fits none leaves all flags false, is shown in black and follows
// enable-all and disable-all.
CategoryEntry entryFor(QLoggingCategory* category)
{
    const QByteArray name(category->categoryName());
    CategoryEntry e;
    e.category = category;
    e.isDefault = name == "default";
    e.isQt = name.startsWith("qt.");
    e.isFramework = name.startsWith("wyn.");
    e.isApp = name.startsWith("app.");
    e.isCore = name.startsWith("core.");
    e.isStat = name.startsWith("stat.");
    e.isUi = name.startsWith("ui.");
    return e;
}

class CategoriesModel;

// Qt calls the filter under its category registry lock, from whichever thread makes a category.
// This lock only guards the pointers below; nothing that could log runs under it.
QMutex s_filterMutex;
// The model that receives categories from the filter; with several, the one created last.
CategoriesModel* s_model = nullptr;
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
void categoryFilter(QLoggingCategory* category);

// Holds one row per category, in the order of arrival, and stays the active filter's target for
// its whole life. The enabled state is not stored here but read from and written to the category
// itself.
class CategoriesModel : public QAbstractTableModel {
public:
    explicit CategoriesModel(QObject* parent)
        : QAbstractTableModel(parent)
    {
        {
            // Released before installFilter(), which calls categoryFilter() at once for every
            // existing category; that function takes the same non-recursive mutex, so holding it
            // here would block forever.
            QMutexLocker lock(&s_filterMutex);
            s_model = this;
            m_constructing = true;
        }
        QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(&categoryFilter);
        QMutexLocker lock(&s_filterMutex);
        s_previousFilter = previous;
        // The model keeps its own copy, so the destructor returns the filter this constructor
        // found.
        m_previousFilter = previous;
        m_constructing = false;
    }

    ~CategoriesModel() override
    {
        {
            QMutexLocker lock(&s_filterMutex);
            // A model created later may have taken over; it must stay in place. The lock ends
            // before installFilter() for the same reason as in the constructor.
            if (s_model == this)
                s_model = nullptr;
        }
        // Qt runs the previous filter over every category again: the application's rules return.
        QLoggingCategory::installFilter(m_previousFilter);
    }

    // Under s_filterMutex. The row arrives directly while the constructor installs the filter (no
    // view is attached yet); later always through the event loop, since a view reacting under Qt's
    // registry lock could make a category and deadlock.
    void categoryAdded(QLoggingCategory* category)
    {
        if (m_known.contains(category))
            return; // a rule update runs the filter again: keep the user's choice
        // Marked at once, in whichever thread this is, because the row itself may still wait in
        // the event loop when the filter sees the category again.
        m_known.insert(category);
        const CategoryEntry e = entryFor(category);
        // Categories start switched off, apart from those beginning with "stat.", whatever the
        // logging rules said before.
        setAllEnabled(category, e.isStat);
        // A category made by another thread during construction is queued as well, since rows may
        // change only in the model's thread. Qt discards the queued call if the model is destroyed
        // first.
        if (m_constructing && QThread::currentThread() == thread())
            append(e);
        else
            QMetaObject::invokeMethod(this, [this, e] { append(e); }, Qt::QueuedConnection);
    }

    void setAll(bool on)
    {
        beginResetModel();
        // Categories of Qt and of the framework keep their state and can be changed one by one.
        // The default category and unknown prefixes are included.
        for (const CategoryEntry& e : qAsConst(m_entries))
            if (!e.isQt && !e.isFramework)
                setAllEnabled(e.category, on);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_entries.size();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
            return section == 0 ? QString() : QStringLiteral("Category");
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return QAbstractTableModel::flags(index);
        // Rows cannot be selected; the tick box in the first column is the one thing to operate.
        return index.column() == 0 ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsEnabled;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
            return QVariant();
        const CategoryEntry& e = m_entries.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            // The "<" sorts before letters, so the proxy places the default category above names
            // that start with a letter.
            if (index.column() == 1)
                return e.isDefault ? QStringLiteral("<empty>") : QString::fromUtf8(e.category->categoryName());
            break;
        case Qt::CheckStateRole:
            // Asked from the category on each paint, so a change made elsewhere is visible at the
            // next repaint.
            if (index.column() == 0)
                return allEnabled(e.category) ? Qt::Checked : Qt::Unchecked;
            break;
        case Qt::ForegroundRole:
            if (e.isQt || e.isDefault)
                return QColor(Qt::gray);
            if (e.isFramework)
                return QColor(Qt::darkGray);
            if (e.isApp)
                return QColor(Qt::darkCyan);
            if (e.isCore)
                return QColor(Qt::blue);
            if (e.isStat)
                return QColor(Qt::darkMagenta);
            if (e.isUi)
                return QColor(Qt::darkGreen);
            return QColor(Qt::black);
        default:
            break;
        }
        return QVariant();
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= m_entries.size())
            return false;
        const bool checked = value.toInt() == Qt::Checked;
        QLoggingCategory* category = m_entries.at(index.row()).category;
        // Nothing to change still counts as success, but sends no change signal.
        if (allEnabled(category) == checked)
            return true;
        setAllEnabled(category, checked);
        emit dataChanged(index, index);
        return true;
    }

private:
    void append(const CategoryEntry& e)
    {
        // Must run in the model's thread. The new index is announced before the vector grows, as
        // Qt's models require, so that proxy and view keep in step.
        beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size());
        m_entries.append(e);
        endInsertRows();
    }

    QVector<CategoryEntry> m_entries;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    // Both under s_filterMutex.
    QSet<QLoggingCategory*> m_known;
    bool m_constructing = false;
};

// While a model exists the former filter is not asked, so rules that it would apply have no effect
// on new categories. With neither model nor former filter the category keeps its defaults.
void categoryFilter(QLoggingCategory* category)
{
    QMutexLocker lock(&s_filterMutex);
    if (s_model)
        s_model->categoryAdded(category);
    else if (s_previousFilter)
        s_previousFilter(category); // between the model's end and the previous filter's return
}

// ---- messages ----

QString typeLetter(int type)
{
    // The same signs as in the log lines, without brackets. An unknown type gives an empty cell.
    switch (type) {
    case WynLogger::DebugBit: return QStringLiteral("D");
    case WynLogger::InfoBit: return QStringLiteral("I");
    case WynLogger::WarningBit: return QStringLiteral("W");
    case WynLogger::CriticalBit: return QStringLiteral("!");
    case WynLogger::FatalBit: return QStringLiteral("x");
    }
    return QString();
}

QString timeText(const WynLogger::MsgInfo& m)
{
    return m.time.time().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Holds the received messages in order of arrival. Rows are added at the end and stay until
// clear(); it is used from the thread of its view.
class MessagesModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QVector<WynLogger::MsgInfo>& messages() const { return m_messages; }

    void append(const QList<WynLogger::MsgInfo>& messages)
    {
        // An empty batch would announce a range that ends before it starts, such as 5 to 4, which
        // Qt does not accept.
        if (messages.isEmpty())
            return;
        // One announcement for the whole batch: 5 rows and 3 new messages give 5 to 7. The view
        // therefore scrolls once per batch and not once per message.
        beginInsertRows(QModelIndex(), m_messages.size(), m_messages.size() + messages.size() - 1);
        m_messages.reserve(m_messages.size() + messages.size());
        for (const WynLogger::MsgInfo& m : messages)
            m_messages.append(m);
        endInsertRows();
    }

    void clear()
    {
        beginResetModel();
        m_messages.clear();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_messages.size();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 6; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The order is shared with the cases in data(), the column widths in WynLoggerTable and
        // the range hidden by setDetailsVisible(); a new column has to be added in all of them.
        static const char* const names[] = {"Time", "Type", "Thread", "Category", "Function", "Message"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
            return QString::fromLatin1(names[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_messages.size())
            return QVariant();
        const WynLogger::MsgInfo& m = m_messages.at(index.row());
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            switch (column) {
            case 0: return timeText(m);
            case 1: return typeLetter(m.type);
            case 2: return QString::number(m.threadId);
            case 3: return m.category;
            case 4: return m.function;
            case 5: return m.message;
            }
            break;
        case Qt::ToolTipRole:
            // Category, function and message can be wider than their columns, so the tip shows
            // them in full.
            switch (column) {
            case 3: return m.category;
            case 4: return m.function;
            case 5: return m.message;
            }
            break;
        case Qt::TextAlignmentRole:
            if (column >= 0 && column <= 2)
                return int(Qt::AlignCenter);
            if (column <= 5)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        case Qt::ForegroundRole:
            if (column >= 0 && column <= 4)
                return QColor(Qt::gray);
            if (column == 5) {
                // Tested before the type: a warning of a "stat." category is blue, not magenta.
                if (m.category.startsWith(QLatin1String("stat.")))
                    return QColor(0x1f, 0x94, 0xff);
                switch (m.type) {
                case WynLogger::DebugBit: return QColor(0x22, 0x22, 0x22);
                case WynLogger::InfoBit: return QColor(Qt::gray);
                case WynLogger::WarningBit: return QColor(Qt::magenta);
                case WynLogger::CriticalBit:
                case WynLogger::FatalBit: return QColor(Qt::red);
                }
            }
            break;
        default:
            break;
        }
        return QVariant();
    }

private:
    QVector<WynLogger::MsgInfo> m_messages;
};

// The timer used unless a factory supplies another. Starting it while it runs begins the delay
// anew, which received() relies on to gather messages.
class QtFlushTimer : public WynLoggerTable::FlushTimer {
public:
    QtFlushTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback is assigned after construction, so it may still be empty.
            if (onTimeout)
                onTimeout();
        });
    }
    void start(int msec) override { m_timer.start(msec); }

private:
    QTimer m_timer;
};

std::function<std::unique_ptr<WynLoggerTable::FlushTimer>()>& flushTimerFactory()
{
    // A static inside the function exists at the first call, even one made during static
    // initialisation. It stays empty until a factory is set.
    static std::function<std::unique_ptr<WynLoggerTable::FlushTimer>()> factory;
    return factory;
}

} // namespace

// ---- WynLoggerSetupWidget ----

class WynLoggerSetupWidget::Private {
public:
    CategoriesModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    QTableView* view = nullptr;
};

WynLoggerSetupWidget::WynLoggerSetupWidget(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->view = new QTableView(this);
    layout->addWidget(d->view);
    // Created before a view is attached: installing the filter fills in the existing categories
    // right here, without signals reaching a view.
    d->model = new CategoriesModel(this);
    d->proxy = new QSortFilterProxyModel(this);
    d->proxy->setSourceModel(d->model);
    // The proxy keeps this order for rows that arrive later too, so the model can go on appending
    // at its end.
    d->proxy->sort(1, Qt::AscendingOrder);
    d->view->setModel(d->proxy);
    setupView(d->view);
    QHeaderView* header = d->view->horizontalHeader();
    header->setStretchLastSection(false);
    // Columns exist once the model is set, so their modes have to follow setModel().
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

WynLoggerSetupWidget::~WynLoggerSetupWidget()
{
    // The view goes before the models, and the model (restoring the filter) before the widget.
    delete d->view;
    delete d->proxy;
    delete d->model;
}

void WynLoggerSetupWidget::enableAll()
{
    d->model->setAll(true);
}

void WynLoggerSetupWidget::disableAll()
{
    d->model->setAll(false);
}

// ---- WynLoggerTable ----

class WynLoggerTable::Private : public QObject {
public:
    void received(const WynLogger::MsgInfo& message)
    {
        // Runs in the table's thread through the queued connection, so the list needs no lock.
        timer->start(FlushDelayMs);
        pending.append(message);
    }
    void flush()
    {
        // The batch is taken out before the model signals its new rows. A moved-from list has no
        // promised content, so clear() makes it certainly empty.
        const QList<WynLogger::MsgInfo> batch = std::move(pending);
        pending.clear();
        model->append(batch);
    }

    MessagesModel* model = nullptr;
    QTableView* view = nullptr;
    bool detailsVisible = false;
    // This and the next two hold the logger's settings from before the table existed; the
    // destructor puts them back.
    int suppressedTypes = 0;
    bool functionColumn = true;
    bool writeToFile = false;
    QList<WynLogger::MsgInfo> pending;
    // Owned here, so the callback with its pointer to this object ends together with it.
    std::unique_ptr<FlushTimer> timer;
};

WynLoggerTable::WynLoggerTable(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->view = new QTableView(this);
    layout->addWidget(d->view);
    d->model = new MessagesModel(this);
    d->view->setModel(d->model);
    setupView(d->view);
    d->view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    d->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = d->view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    const int widths[] = {90, 30, 50, 120, 200, 1000};
    for (int column = 0; column < 6; ++column)
        header->resizeSection(column, widths[column]);
    // Starts with time and message; hiding needs the columns of the model set above.
    setDetailsVisible(false);

    WynLogger& logger = WynLogger::instance();
    logger.setEmitMessages(true);
    // Read before the overrides below, or the destructor would restore the table's own values.
    d->suppressedTypes = logger.suppressedTypes();
    d->functionColumn = logger.functionColumnEnabled();
    d->writeToFile = logger.writeToFile();
    // While the table exists no type is suppressed, the function name is recorded and nothing is
    // written to the log file.
    logger.setSuppressedTypes(0);
    logger.setFunctionColumnEnabled(true);
    logger.setWriteToFile(false);

    const auto& factory = flushTimerFactory();
    // A factory has to return a timer, since the result is used without a test in the next lines.
    d->timer = factory ? factory() : std::make_unique<QtFlushTimer>();
    Private* p = d;
    d->timer->onTimeout = [p] { p->flush(); };

    // Messages come from any thread; the queue brings them to this one.
    connect(&logger, &WynLogger::messageReceived, d, [p](const WynLogger::MsgInfo& m) { p->received(m); },
            Qt::QueuedConnection);
    // Connected after setModel(), so the view has taken in the new rows before it scrolls to them.
    connect(d->model, &QAbstractItemModel::rowsInserted, d->view, &QTableView::scrollToBottom);
}

WynLoggerTable::~WynLoggerTable()
{
    WynLogger& logger = WynLogger::instance();
    logger.setSuppressedTypes(d->suppressedTypes);
    logger.setFunctionColumnEnabled(d->functionColumn);
    logger.setWriteToFile(d->writeToFile);
    logger.setEmitMessages(false);
    // Ends the connection and the timer while model and view still exist; as children of the
    // widget these go later. Messages still waiting are dropped.
    delete d;
}

void WynLoggerTable::setDetailsVisible(bool visible)
{
    d->detailsVisible = visible;
    // Columns 1 to 4 are type, thread, category and function. Their content is kept in the model
    // while hidden.
    for (int column = 1; column <= 4; ++column)
        d->view->setColumnHidden(column, !visible);
}

bool WynLoggerTable::detailsVisible() const
{
    return d->detailsVisible;
}

void WynLoggerTable::clear()
{
    // Empties the rows only. Messages still waiting for the timer appear with the next batch.
    d->model->clear();
}

QString WynLoggerTable::toText() const
{
    const WynLogger& logger = WynLogger::instance();
    // Uses the logger's current widths and cuts longer names, as in the log lines, so the columns
    // line up.
    const int categoryWidth = logger.categoryWidth();
    const int functionWidth = logger.functionWidth();
    QString text;
    // Covers the hidden columns too, but not messages that still wait for the timer. Each row ends
    // with a line break; without rows the text is empty.
    for (const WynLogger::MsgInfo& m : d->model->messages()) {
        text += timeText(m);
        text += QLatin1Char(' ');
        text += typeLetter(m.type);
        text += QLatin1Char(' ');
        text += QString::number(m.threadId);
        text += QLatin1String(": ");
        text += m.category.leftJustified(categoryWidth, QLatin1Char(' '), true);
        text += QLatin1String(": ");
        text += m.function.leftJustified(functionWidth, QLatin1Char(' '), true);
        text += QLatin1String(": ");
        text += m.message;
        text += QLatin1Char('\n');
    }
    return text;
}

void WynLoggerTable::setFlushTimerFactory(std::function<std::unique_ptr<FlushTimer>()> factory)
{
    // Acts on tables created afterwards; those that exist keep their timer. An empty function
    // brings back the Qt timer.
    flushTimerFactory() = std::move(factory);
}
