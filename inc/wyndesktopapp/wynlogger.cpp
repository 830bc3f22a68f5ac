/*
 * Turns Qt log messages into formatted lines and sends them to stderr, and on request to a
 * rotating log file and to a signal that a viewer can receive. Qt calls the static handler in the
 * logging thread, which passes the message to the one logger instance; there the line is built
 * from category, shortened function name and current trace depth. Settings are separate atomics,
 * so threads read them without a lock, while the open file and its stream share a mutex. Trace
 * scopes raise and lower the common depth between their two lines. The application name has to be
 * set before the first line goes to a file.
 */
#include "wynlogger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QTextStream>
#include <QTouchDevice>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

// All these names begin with "wyn.", the prefix by which the category list tells framework
// categories from the application's own. A category without it would be switched by the list's
// enable-all and disable-all.
Q_LOGGING_CATEGORY(lcApplication, "wyn.application")
Q_LOGGING_CATEGORY(lcNotifications, "wyn.notifications")
Q_LOGGING_CATEGORY(lcProgress, "wyn.progress")
Q_LOGGING_CATEGORY(lcResources, "wyn.resources")
Q_LOGGING_CATEGORY(lcSettings, "wyn.settings")
Q_LOGGING_CATEGORY(lcShadowRenderer, "wyn.shadowrenderer")
Q_LOGGING_CATEGORY(lcSplash, "wyn.splash")
Q_LOGGING_CATEGORY(lcSystemInfo, "wyn.systeminfo")
Q_LOGGING_CATEGORY(lcTranslator, "wyn.translator")
Q_LOGGING_CATEGORY(lcUi, "wyn.ui")
Q_LOGGING_CATEGORY(lcUpdater, "wyn.updater")
Q_LOGGING_CATEGORY(lcWindowGeometry, "wyn.windowgeometry")

namespace {

// Null stands for the real clock. Atomic because any logging thread may read it while setClock()
// changes it.
std::atomic<WynLogger::Clock> s_clock{nullptr};
// Set once the logger is gone: late messages of static destructors then go to stderr unformatted.
std::atomic<bool> s_loggerGone{false};

QDateTime now()
{
    // Loaded once into a local: a second load after the test could already see null if another
    // thread restored the real clock in between.
    const WynLogger::Clock clock = s_clock.load();
    return clock ? clock() : QDateTime::currentDateTime();
}

// One write(2) per line, so that lines of concurrent threads never mix.
void writeToStderr(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write(2) may take just a part of the buffer, so the loop goes on with the rest. A signal
    // (EINTR) means another try; on other errors the remaining bytes are dropped, as an error here
    // cannot be logged without coming back to this function.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= written;
    }
}

int typeBit(QtMsgType type)
{
    // Qt's own numbers cannot serve as a mask, since QtDebugMsg is 0 and would vanish in a bitwise
    // test. A value outside the enum counts as debug.
    switch (type) {
    case QtDebugMsg: return WynLogger::DebugBit;
    case QtInfoMsg: return WynLogger::InfoBit;
    case QtWarningMsg: return WynLogger::WarningBit;
    case QtCriticalMsg: return WynLogger::CriticalBit;
    case QtFatalMsg: return WynLogger::FatalBit;
    }
    return WynLogger::DebugBit;
}

QLatin1String marker(int type)
{
    switch (type) {
    case WynLogger::DebugBit: return QLatin1String(" (D) ");
    case WynLogger::InfoBit: return QLatin1String(" (I) ");
    case WynLogger::WarningBit: return QLatin1String(" (W) ");
    case WynLogger::CriticalBit: return QLatin1String(" (!) ");
    case WynLogger::FatalBit: return QLatin1String(" (x) ");
    }
    return QLatin1String("");
}

bool isIdentifierChar(QChar c)
{
    // Used on both sides of the word "operator", so that names such as "myoperator" or "operators"
    // are not taken for operator functions.
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position of the "(" that opens a signature's argument list, or -1. lastBlank receives the last
// blank before it that lies outside "<>" and "()": what precedes it is return type and specifiers.
// Operator names ("operator<", "operator()", "operator QString") are part of the name.
int argumentListStart(const QString& s, int* lastBlank)
{
    static const QString operatorChars = QStringLiteral("<>=!+-*/%^&|~[],");
    // Nesting depths of "<>" and "()". A "(" at depth zero ends the search, so paren rises only
    // inside template arguments: in "std::function<void (int)> f(int)" the first "(" is met at
    // angle 1 and skipped, the blank before "f" is recorded, and the "(" after "f" is returned.
    int angle = 0;
    int paren = 0;
    *lastBlank = -1;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (angle == 0 && paren == 0 && c == QLatin1Char('o') && s.midRef(i).startsWith(QLatin1String("operator"))
            && (i == 0 || !isIdentifierChar(s.at(i - 1))) && (i + 8 >= s.size() || !isIdentifierChar(s.at(i + 8)))) {
            int j = i + 8;
            // The first "()" belongs to the name: for "A::operator()(int)" j moves past it and the
            // second "(" is returned.
            if (s.midRef(j).startsWith(QLatin1String("()"))) {
                j += 2;
            } else if (j < s.size() && s.at(j) == QLatin1Char(' ')) {
                // Conversion operators, new and delete: the type up to the argument list is the name.
                int a = 0;
                // The depth a keeps a "(" inside template arguments from ending the name: in
                // "operator std::function<void()>()" the "(" after "void" is met at a = 1, the one
                // after ">" at a = 0.
                for (; j < s.size() && !(a == 0 && s.at(j) == QLatin1Char('(')); ++j) {
                    if (s.at(j) == QLatin1Char('<'))
                        ++a;
                    else if (s.at(j) == QLatin1Char('>') && a > 0)
                        --a;
                }
            } else {
                // Takes symbols such as "<" or ">>" as a whole, so that they never reach the angle
                // counter below and unbalance it.
                while (j < s.size() && operatorChars.contains(s.at(j)))
                    ++j;
            }
            if (j < s.size() && s.at(j) == QLatin1Char('('))
                return j;
            // No argument list follows the operator name directly, so the scan resumes at j; the
            // minus one makes up for the loop's own increment.
            i = j - 1;
            continue;
        }
        if (c == QLatin1Char('<')) {
            ++angle;
        } else if (c == QLatin1Char('>')) {
            // A ">" without an open "<" is ignored; a negative depth would hide the argument list
            // that follows.
            if (angle > 0)
                --angle;
        } else if (c == QLatin1Char('(')) {
            if (angle == 0 && paren == 0)
                return i;
            ++paren;
        } else if (c == QLatin1Char(')')) {
            if (paren > 0)
                --paren;
        } else if (c == QLatin1Char(' ') && angle == 0 && paren == 0) {
            *lastBlank = i;
        }
    }
    return -1;
}

int matchingParen(const QString& s, int open)
{
    // Expects open to point at a "(". For "f(g(int))" and open 1 the depth goes 1, 2, 1, 0 and the
    // result is 8. Text that ends before the depth returns to 0 gives -1.
    int depth = 0;
    for (int i = open; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('('))
            ++depth;
        else if (s.at(i) == QLatin1Char(')') && --depth == 0)
            return i;
    }
    return -1;
}

// The names the program itself gives its log files; nothing else in the folder is ever deleted.
bool isOwnLogFile(const QString& fileName)
{
    // Has to stay in step with newLogFileName(): a name that does not match is left alone by
    // pruneFolder() and does not count towards the limit. The optional group is the counter, as in
    // "-2" before ".txt". Static, so the expression is built once.
    static const QRegularExpression pattern(
        QStringLiteral("^log_\\d{4}-\\d{2}-\\d{2}_\\d{2}_\\d{2}_\\d{2}(-\\d+)?\\.txt$"));
    return pattern.match(fileName).hasMatch();
}

QString shortNumber(qreal value)
{
    // Gives the fewest digits that still read back as the same value: 1.5 becomes "1.5" and 96
    // becomes "96".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString rectText(const QRect& r)
{
    return QStringLiteral("{x:%1, y:%2, w: %3, h: %4}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

struct WynLogger::Private {
    // Read once, when the logger is created. If the variable is set, handleMessage() ignores the
    // suppression mask, so that the rules from the environment alone decide what is shown.
    const bool rulesFromEnvironment = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    // One depth for the whole process: a trace scope in one thread also indents what other threads
    // log meanwhile.
    std::atomic<int> depth{0};
    std::atomic<int> indentWidth{2};
    // Counts the files kept by pruneFolder(), which runs before a new file is created; the folder
    // can therefore hold this many and the new one, eleven in all.
    const int maximumFileCount = 10;
    // In bytes, 512 KiB. The size is compared before a line is written, so a file may end above
    // the limit by its last line.
    const qint64 maximumFileSize = 524288;
    std::atomic<int> suppressedTypes{0};
    std::atomic<int> categoryWidth{20};
    std::atomic<int> functionWidth{40};
    std::atomic<bool> writeToFile{false};
    std::atomic<bool> functionColumn{true};
    std::atomic<bool> emitMessages{false};

    // Guards file, stream and fileName; not recursive, and nothing under it logs or emits.
    QMutex fileMutex;
    QFile file;
    // Declared after file and therefore destroyed before it, so the stream does not outlive the
    // device it points to.
    QTextStream stream;
    QString fileName;
};

WynLogger::WynLogger() : d(new Private)
{
    // Queued connections copy the signal's argument between threads and need the type registered
    // under the name used in the signal.
    qRegisterMetaType<WynLogger::MsgInfo>("WynLogger::MsgInfo");
}

WynLogger::~WynLogger()
{
    // Set first: from here on messageHandler() must not reach instance(), whose object is being
    // destroyed.
    s_loggerGone = true;
    // Installing null is the way to learn which handler is active. If it is another one, installed
    // after ours, it is put back; if it is ours, Qt's default stays.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    if (previous != &WynLogger::messageHandler)
        qInstallMessageHandler(previous);
}

WynLogger& WynLogger::instance()
{
    // Created at first use, with initialisation that C++ makes thread-safe, and destroyed at
    // program exit, when messages can still arrive.
    static WynLogger logger;
    return logger;
}

void WynLogger::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (s_loggerGone) {
        writeToStderr(text.toUtf8() + '\n');
        return;
    }
    instance().handleMessage(typeBit(type), text, context);
}

void WynLogger::handleMessage(int type, const QString& text, const QMessageLogContext& context)
{
    // With mask 3, for example, debug (1) and info (2) are dropped here before any formatting work
    // is done.
    if (!d->rulesFromEnvironment && (d->suppressedTypes.load(std::memory_order_relaxed) & type))
        return;

    // Taken once, so that the printed line and the record sent to the viewer carry the same time.
    const QDateTime time = now();
    const qint64 threadId = currentThreadId();
    QString category = QString::fromLatin1(context.category ? context.category : "");
    if (category.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
        category.clear();
    // Qt passes a null function when the build leaves out the message context. The whole column is
    // then omitted, not padded, so the text of such lines starts further left.
    const bool functionColumn = d->functionColumn && context.function && *context.function;
    const QString function =
        functionColumn ? prettyFunctionName(QString::fromLatin1(context.function)) : QString();
    const QString indent(d->indentWidth * d->depth, QLatin1Char(' '));

    QString line;
    // The prefix takes 89 characters with default widths, a thread id of up to five digits and no
    // indentation: 13 + 5 + 5 + 2 + 20 + 2 + 40 + 2. The 100 leaves room for some trace levels;
    // beyond that the string just grows.
    line.reserve(100 + text.size());
    line += QLocale::c().toString(time.time(), QStringLiteral("hh:mm:ss.zzz:"));
    line += marker(type);
    line += QString::number(threadId).rightJustified(5, QLatin1Char(' '));
    line += QLatin1String(": ");
    // The last argument cuts longer names to the column width, which keeps the following columns
    // aligned. The thread id above is padded but not cut.
    line += category.leftJustified(d->categoryWidth, QLatin1Char(' '), true);
    line += QLatin1String(": ");
    if (functionColumn) {
        line += function.leftJustified(d->functionWidth, QLatin1Char(' '), true);
        line += QLatin1String(": ");
    }
    line += indent;
    // Marks where the text begins, after the indentation; colorize() switches colour at this index
    // of the still uncoloured line.
    const int messageStart = line.size();
    line += text;
    if (type == FatalBit)
        line += QLatin1String("\nApplication terminated.");

    // Uses the line before colouring, so no escape sequences get into the file. It comes before
    // the output to stderr, and a receiver of the file name signals that logs will have its
    // message printed first.
    if (d->writeToFile)
        writeLine(line);

    const QString colored = colorize(type, line, messageStart);

    if (d->emitMessages) {
        MsgInfo info;
        info.time = time;
        info.type = type;
        info.threadId = threadId;
        info.category = category;
        info.function = function;
        info.message = indent + text;
        emit messageReceived(info);
    }

    writeToStderr(colored.toUtf8() + '\n');
}

// Each setting is an atomic of its own. A change acts on messages that read it afterwards, but two
// settings changed one after the other can be seen half changed by a message in another thread.
int WynLogger::suppressedTypes() const { return d->suppressedTypes; }
void WynLogger::setSuppressedTypes(int mask) { d->suppressedTypes = mask; }
int WynLogger::categoryWidth() const { return d->categoryWidth; }
void WynLogger::setCategoryWidth(int width) { d->categoryWidth = width; }
int WynLogger::functionWidth() const { return d->functionWidth; }
void WynLogger::setFunctionWidth(int width) { d->functionWidth = width; }
bool WynLogger::writeToFile() const { return d->writeToFile; }
void WynLogger::setWriteToFile(bool on) { d->writeToFile = on; }
bool WynLogger::functionColumnEnabled() const { return d->functionColumn; }
void WynLogger::setFunctionColumnEnabled(bool on) { d->functionColumn = on; }
void WynLogger::setEmitMessages(bool on) { d->emitMessages = on; }
void WynLogger::setIndentWidth(int width) { d->indentWidth = width; }
int WynLogger::depth() const { return d->depth; }
// A negative depth would ask for an indentation of negative length, so it is raised to 0.
void WynLogger::setDepth(int depth) { d->depth = qMax(0, depth); }
void WynLogger::increaseDepth() { ++d->depth; }

void WynLogger::decreaseDepth()
{
    // A failed exchange reloads current, and the loop tests it again. Two threads leaving at depth
    // 1 thus end at 0; a separate test and decrement could reach -1.
    int current = d->depth.load();
    while (current > 0 && !d->depth.compare_exchange_weak(current, current - 1)) {
    }
}

QString WynLogger::logFolder()
{
    // Built anew on each call from the current application name, so changing the name during a run
    // moves later files to another folder.
    const QString folder = QDir::homePath() + QLatin1String("/.") + QCoreApplication::applicationName()
        + QLatin1String("/log");
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder;
}

QString WynLogger::newLogFileName() const
{
    const QString folder = logFolder();
    // The C locale keeps the digits plain, whatever the user's language, as isOwnLogFile()
    // expects.
    const QString base =
        QLatin1String("log_") + QLocale::c().toString(now(), QStringLiteral("yyyy-MM-dd_hh_mm_ss"));
    const QString extension = QStringLiteral("txt");
    QString path = QStringLiteral("%1/%2.%3").arg(folder, base, extension);
    // Names have a resolution of one second. If the base name and "-1" are both taken, the result
    // is "-2". Nothing is created here; the name is free until somebody makes the file.
    for (int counter = 1; QFileInfo::exists(path); ++counter)
        path = QStringLiteral("%1/%2-%3.%4").arg(folder, base).arg(counter).arg(extension);
    return path;
}

void WynLogger::removeOldLogFiles()
{
    QString inUse;
    {
        // The lock covers just the copy of the name. pruneFolder() takes no lock itself, because
        // writeLine() calls it with this non-recursive mutex already held.
        QMutexLocker lock(&d->fileMutex);
        inUse = d->file.isOpen() ? d->fileName : QString();
    }
    pruneFolder(inUse);
}

void WynLogger::pruneFolder(const QString& inUse)
{
    QFileInfoList files;
    const QFileInfoList entries =
        QDir(logFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    // The file in use is left out of the count as well as of the deletion.
    for (const QFileInfo& entry : entries)
        if (isOwnLogFile(entry.fileName()) && entry.absoluteFilePath() != QFileInfo(inUse).absoluteFilePath())
            files << entry;
    // Oldest first; equal times are ordered by name, so that the result does not depend on the
    // order of the directory listing.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    int remaining = files.size();
    for (const QFileInfo& oldest : files) {
        // A file that cannot be removed still counts, and the next older one is tried. With twelve
        // files and an oldest that resists, the second and third go and ten remain.
        if (remaining <= d->maximumFileCount)
            break;
        if (QFile::remove(oldest.absoluteFilePath()))
            --remaining;
    }
}

void WynLogger::writeLine(const QString& line)
{
    QString opened;
    QStringList allNames;
    {
        QMutexLocker lock(&d->fileMutex);
        if (d->file.isOpen() && d->file.size() > d->maximumFileSize) {
            // The stream lets go of the file before it is closed, so that it never holds a closed
            // device. The closed file is then an ordinary candidate for pruning, hence the empty
            // name.
            d->stream.setDevice(nullptr);
            d->file.close();
            pruneFolder(QString());
        }
        // Opening happens with the first line, and again after a size change-over or
        // closeLogFile(). If it fails, the line is not written to a file, no signal is sent, and
        // the next line tries again.
        if (!d->file.isOpen()) {
            d->file.setFileName(newLogFileName());
            if (d->file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text)) {
                d->stream.setDevice(&d->file);
                d->stream.setCodec("UTF-8");
                d->fileName = d->file.fileName();
                opened = d->fileName;
                // Lists every ".txt" file of the folder, a wider choice than isOwnLogFile(), and
                // includes the new file, which exists by now.
                const QFileInfoList entries = QDir(QFileInfo(opened).absolutePath())
                                                  .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                                 QDir::Name | QDir::IgnoreCase);
                for (const QFileInfo& entry : entries)
                    if (entry.fileName().endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
                        allNames << entry.absoluteFilePath();
            }
        }
        if (d->file.isOpen()) {
            d->stream << line << '\n';
            // Flushed line by line, so that the text is in the file if the program aborts right
            // after a fatal message, and so that the size test above sees it.
            d->stream.flush();
        }
    }
    // Outside the lock: a directly connected receiver may log.
    if (!opened.isEmpty()) {
        emit logFileNameChanged(opened);
        emit logFileNamesChanged(allNames);
    }
}

QString WynLogger::logFileName() const
{
    QMutexLocker lock(&d->fileMutex);
    return d->fileName;
}

void WynLogger::closeLogFile()
{
    // Also works with no file open. setWriteToFile(false) does not close the file; this call is
    // needed for that.
    QMutexLocker lock(&d->fileMutex);
    d->stream.setDevice(nullptr);
    d->file.close();
    d->fileName.clear();
}

void WynLogger::beginLogSession(const QString& version)
{
    removeOldLogFiles();
    if (writeToFile() && lcSystemInfo().isInfoEnabled()) {
        // Goes straight to the file, so the ruler and the start line appear neither on stderr nor
        // in the viewer. With no file open yet, this opens it.
        writeLine(QLatin1String("\n\n") + QString(60, QLatin1Char('-')));
        writeLine(QStringLiteral("Application started"));
    }

    // All lines of the block come from this one function, so the column would repeat the same
    // name.
    setFunctionColumnEnabled(false);
    const QCoreApplication* app = QCoreApplication::instance();
    qCInfo(lcSystemInfo) << "OS version:" << QSysInfo::prettyProductName();
    qCInfo(lcSystemInfo) << "Kernel version:" << QSysInfo::kernelVersion();
    qCInfo(lcSystemInfo) << "CPU architecture:" << QSysInfo::currentCpuArchitecture();
    qCInfo(lcSystemInfo) << "Build ABI:" << QSysInfo::buildAbi();
    qCInfo(lcSystemInfo) << "Executable:" << (app ? QCoreApplication::applicationFilePath() : QString());
    qCInfo(lcSystemInfo) << "BuildVersion:" << version;
    qCInfo(lcSystemInfo) << "DisplayVersion:" << QCoreApplication::applicationVersion();
    qCInfo(lcSystemInfo) << "PID:" << QCoreApplication::applicationPid();
    qCInfo(lcSystemInfo) << "Main thread id:" << currentThreadId();
    qCInfo(lcSystemInfo) << "Qt::AA_EnableHighDpiScaling:"
                         << QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling);
    qCInfo(lcSystemInfo) << "Qt::AA_DisableHighDpiScaling:"
                         << QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling);
    for (const char* name : {"QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR",
                             "QT_DEVICE_PIXEL_RATIO"}) {
        const QString value = qEnvironmentVariable(name);
        // Unset and empty variables are treated alike. The label is passed as a plain C string
        // because a QString would be printed in quotes, as the value is.
        if (!value.isEmpty())
            qCInfo(lcSystemInfo) << (QStringLiteral("Overrided %1 found:").arg(QLatin1String(name))).toUtf8().constData()
                                 << value;
    }
    // Screens and touch devices need a GUI application. The cast also yields null when there is no
    // application object.
    if (qobject_cast<const QGuiApplication*>(app)) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (int i = 0; i < screens.size(); ++i) {
            const QScreen* screen = screens.at(i);
            const qreal ratio = screen->devicePixelRatio();
            const qreal logical = screen->logicalDotsPerInch();
            const qreal physical = screen->physicalDotsPerInch();
            QString text = QStringLiteral("Qt Screen %1:").arg(i);
            if (screen == primary)
                text += QLatin1String(" primary,");
            text += QStringLiteral(" winScale: %1%").arg(qRound(ratio * 100));
            text += QStringLiteral(", pixelRatio: %1").arg(shortNumber(ratio));
            text += QStringLiteral(", logDpi: %1, phyDpi: %2").arg(shortNumber(logical), shortNumber(physical));
            // Logical 96 and physical 120 give 80%. A screen that reports no physical density
            // gives 0 instead of a division by zero.
            text += QStringLiteral(", log/phy: %1%").arg(physical > 0 ? qRound(logical / physical * 100) : 0);
            text += QLatin1String(", geometry: ") + rectText(screen->geometry());
            if (screen->availableGeometry() != screen->geometry())
                text += QLatin1String(", available: ") + rectText(screen->availableGeometry());
            qCInfo(lcSystemInfo).noquote() << QString::fromLatin1(text.toLatin1());
        }
        const int touchDevices = QTouchDevice::devices().size();
        if (touchDevices > 0)
            qCInfo(lcSystemInfo) << "Touch devices:" << touchDevices;
    }
    qCInfo(lcSystemInfo);
    // Switches the column on whatever it was before; a caller that wants it off has to do so after
    // this call.
    setFunctionColumnEnabled(true);
}

// Reduces a compiler's signature to the qualified name and "()": "int ns::A::f(int) const" becomes
// "ns::A::f()". The first pass removes return type and specifiers, the second cuts at the argument
// list.
QString WynLogger::prettyFunctionName(const QString& signature)
{
    QString name = signature;

    // g++ forms first: template arguments, return type, the argument list before a lambda.
    const int with = name.indexOf(QLatin1String(" [with "));
    if (with >= 0)
        name.truncate(with);
    int blank = -1;
    int open = argumentListStart(name, &blank);
    if (open >= 0) {
        if (blank >= 0) {
            name.remove(0, blank + 1);
            // The removed front shifts the index, and matchingParen() has to start exactly on the
            // "(".
            open -= blank + 1;
        }
        const int close = matchingParen(name, open);
        // For "void A::run()::<lambda(int)>" open is 11, then 6 after the return type is gone. The
        // "()" of run is removed, and the lambda step below turns "A::run::<lambda(int)>" into
        // "A::run::lambda()".
        if (close >= 0 && name.midRef(close + 1).startsWith(QLatin1String("::<lambda")))
            name.remove(open, close - open + 1);
    }

    int convention = name.indexOf(QLatin1String("__thiscall"));
    if (convention >= 0) {
        // The 11 is the length of "__thiscall" and the blank after it, the 8 below that of
        // "__cdecl" and its blank. This matters when no argument list was found above: "void
        // __thiscall A::f" becomes "A::f".
        name.remove(0, convention + 11);
    } else {
        convention = name.indexOf(QLatin1String("__cdecl"));
        if (convention >= 0)
            name.remove(0, convention + 8);
    }

    const int lambda = name.indexOf(QLatin1String("<lambda"));
    if (lambda >= 0) {
        name = name.left(lambda) + QLatin1String("lambda()");
    } else {
        // Searched again because the steps above may have moved it. Cutting here also drops a
        // trailing "const".
        open = argumentListStart(name, &blank);
        if (open >= 0)
            name = name.left(open) + QLatin1String("()");
    }

    // The name of a trace helper says nothing about the traced code, so the column is left blank.
    if (name.contains(QLatin1String("TraceLogger")))
        return QString();
    return name;
}

QString WynLogger::colorize(int type, const QString& line, int messageStart)
{
    static const QLatin1String esc("\x1b");
    QString color;
    switch (type) {
    case DebugBit: color = esc + QLatin1String("[0m"); break;
    case InfoBit: color = esc + QLatin1String("[37m"); break;
    case WarningBit: color = esc + QLatin1String("[35m"); break;
    case CriticalBit:
    case FatalBit: color = esc + QLatin1String("[31m"); break;
    default: break;
    }
    QString out = line;
    // Inserted before the leading escape sequence is added, since that would shift the index. The
    // bound matters because an insert past the end would pad the string with blanks. An unknown
    // type adds no colour, and the text keeps that of the prefix.
    out.insert(qBound(0, messageStart, out.size()), color);
    return esc + QLatin1String("[37m") + out + esc + QLatin1String("[0m");
}

qint64 WynLogger::currentThreadId()
{
    // The id does not change during a thread's life, so each thread makes the system call once.
    thread_local const qint64 id = qint64(::syscall(SYS_gettid));
    return id;
}

void WynLogger::setClock(Clock clock)
{
    s_clock = clock;
}

// --- TraceLogger ---

TraceLogger::TraceLogger(const QString& text, const char* function, const QLoggingCategory& category,
                         QtMsgType type)
    : m_function(function),
      m_text(QString(text).remove(QLatin1String("__thiscall "))),
      m_type(type),
      m_category(category.categoryName()),
      m_debugEnabled(category.isDebugEnabled())
{
    // The debug state was stored at construction, so the destructor reaches the same decision even
    // if the category is switched meanwhile; otherwise increase and decrease of the depth could
    // get out of balance.
    if (!active())
        return;
    m_timer.start();
    // Written before the depth rises, as the leaving line is written after it falls: at depth 0
    // both stand at the margin, and lines between them are indented by 2 by default. Function and
    // category are kept as pointers and must stay valid until the scope ends.
    write(QLatin1String("Entering '") + m_text + QLatin1Char('\''), m_function, m_category, m_type);
    WynLogger::instance().increaseDepth();
}

// Without a function name the lines have no function column, and the default category is shown as
// empty.
TraceLogger::TraceLogger(const QString& text, QtMsgType type)
    : TraceLogger(text, nullptr, *QLoggingCategory::defaultCategory(), type)
{
}

TraceLogger::~TraceLogger()
{
    if (!active())
        return;
    WynLogger::instance().decreaseDepth();
    write(QLatin1String("Leaving '") + m_text + QLatin1String("'. Elapsed time: ")
              + QString::number(m_timer.elapsed()),
          m_function, m_category, m_type);
}

void TraceLogger::write(const QString& text, const char* function, const char* category, QtMsgType type)
{
    // Built by hand because function and category are known just at run time. This way skips the
    // category's enabled test that the qC macros make, which is why active() does it for debug
    // scopes.
    const QMessageLogger logger("", 0, function, category);
    switch (type) {
    case QtDebugMsg: logger.debug().noquote() << text; break;
    case QtInfoMsg: logger.info().noquote() << text; break;
    case QtWarningMsg: logger.warning().noquote() << text; break;
    case QtCriticalMsg: logger.critical().noquote() << text; break;
    default: break;
    }
}
