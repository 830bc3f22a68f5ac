/*
 * Turns a fatal signal into a report folder on disk and then lets the process die of that same
 * signal. install fills a Table of plain buffers, creates the report root, points the signals at
 * crashHandler and publishes the table through g_table; the setters later swap in changed copies
 * through publish. At a crash, crashHandler claims g_handlingThread, asks the callback and has
 * writeReport fill the folder from the table. Callback, files and properties live in that table,
 * so install has to come first. The public functions take g_mutex; the handler side does not.
 */
#include "crashinstaller/crashreporter.h"

#include <wyndesktopapp/wynapplication.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace CrashReporter {

namespace {

constexpr size_t PathSize = 4096;
constexpr size_t NameSize = 256;
constexpr size_t TextSize = 512;
constexpr off_t MaxCopiedBytes = off_t(16) * 1024 * 1024;
// A stack overflow leaves no room for a handler on the thread's own stack, so the handler gets
// this separate one.
constexpr size_t AltStackSize = 64 * 1024;
constexpr int MaxFrames = 64;

// The position in this list is also the index into g_previous.
const int HandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int SignalCount = int(sizeof(HandledSignals) / sizeof(HandledSignals[0]));

// Everything a report needs, in plain buffers. A published table is never changed.
struct Table {
    char root[PathSize] = {};
    char appName[NameSize] = {};
    char appVersion[NameSize] = {};
    struct File {
        char path[PathSize];
        char name[NameSize];
        char description[NameSize];
    };
    // Entries at or beyond this count are zeros or leftovers and are not read.
    int fileCount = 0;
    File files[MaxFiles] = {};
    struct Property {
        char name[NameSize];
        char value[TextSize];
    };
    int propertyCount = 0;
    Property properties[MaxProperties] = {};
    CrashCallback callback = nullptr;
    void* user = nullptr;
};

std::atomic<const Table*> g_table{nullptr};
// The thread that is writing a report; 0 while none is.
std::atomic<long> g_handlingThread{0};

// Healthy side only.
std::mutex g_mutex;
// Owns the table that g_table points to; both are null while nothing is installed.
std::unique_ptr<Table> g_current;
QString g_lastError;
QString g_rootPath;
struct sigaction g_previous[SignalCount];
// sigaltstack works per thread, so the stack saved here belongs to the thread that called install,
// and uninstall has to run on that thread to put it back.
stack_t g_previousAltStack;
bool g_altStackSet = false;

// Handler side: static, so that the small alternate stack only carries the calls themselves.
char g_altStack[AltStackSize];
// The static buffers below have one user at a time, because crashHandler lets a single thread get
// as far as writeReport.
char g_folder[PathSize];
char g_path[PathSize];
char g_copyBuffer[64 * 1024];
void* g_frames[MaxFrames];

// ---- async-signal-safe helpers

size_t textLength(const char* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A full disk or another error drops the rest of the text silently; the caller goes on
        // with its next step.
        if (written <= 0)
            return;
        // write may take only part of the data, so the loop carries on with the remainder.
        data += written;
        size -= size_t(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, textLength(text));
}

void writeNumber(int fd, unsigned long long value, unsigned base = 10, int minDigits = 1)
{
    // Digits come out lowest first and are turned round below: 7 with two minimum digits gives
    // '7', '0' and then "07". A 64-bit value has at most 20 decimal digits, so 32 places are
    // enough.
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && n < int(sizeof(digits)));
    while (n < minDigits && n < int(sizeof(digits)))
        digits[n++] = '0';
    char out[32];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    writeAll(fd, out, size_t(n));
}

void writeSigned(int fd, long long value)
{
    if (value < 0) {
        writeText(fd, "-");
        // Subtracting in unsigned arithmetic gives the magnitude without overflow, even for the
        // lowest long long, which has no positive counterpart. -6 becomes 6.
        writeNumber(fd, 0ull - (unsigned long long)value);
    } else {
        writeNumber(fd, (unsigned long long)value);
    }
}

// Appends to a zero-terminated buffer of PathSize; false when it does not fit.
bool append(char* buffer, const char* text)
{
    // Starts at the present end of the text, so a path is built by a chain of calls. The callers
    // give up the whole path as soon as one call returns false.
    size_t at = textLength(buffer);
    for (size_t i = 0; text[i]; ++i) {
        // One place stays free for the terminator, so at most 4095 bytes of text fit.
        if (at + 1 >= PathSize)
            return false;
        buffer[at++] = text[i];
    }
    buffer[at] = '\0';
    return true;
}

bool appendNumber(char* buffer, unsigned long long value)
{
    // Room for the 20 digits of the largest 64-bit value and the terminator.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    return append(buffer, text);
}

const char* signalName(int signal)
{
    // Returns string literals, so it works in the handler as well as in install's error text.
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// "2026-12-17T13:57:12Z" from seconds since 1970 (days to a civil date, proleptic Gregorian).
void writeUtcTime(int fd, long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates towards zero, so a time before 1970 needs this correction: -1 gives day 0
    // and rest -1, which become day -1 and rest 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day zero from 1970-01-01 back to 0000-03-01. With years that begin in March the leap
    // day is the last day of its year, and every 400 years (one era) have 146097 days.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // For second 0, era is 4 and dayOfEra 135080, so yearOfEra is (135080 - 92 + 3 - 0) / 365 =
    // 369. That leaves dayOfYear 306, mp 10, day 1 and month 1. January and February belong to the
    // next civil year, so the year is 369 + 1600 + 1 = 1970.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    writeNumber(fd, (unsigned long long)year, 10, 4);
    writeText(fd, "-");
    writeNumber(fd, (unsigned long long)month, 10, 2);
    writeText(fd, "-");
    writeNumber(fd, (unsigned long long)day, 10, 2);
    writeText(fd, "T");
    writeNumber(fd, (unsigned long long)(rest / 3600), 10, 2);
    writeText(fd, ":");
    writeNumber(fd, (unsigned long long)(rest / 60 % 60), 10, 2);
    writeText(fd, ":");
    writeNumber(fd, (unsigned long long)(rest % 60), 10, 2);
    writeText(fd, "Z");
}

int createFile(const char* path)
{
    // Mode 0600 gives access to the user alone, since the copies may be logs. O_TRUNC empties a
    // file already there under the same name.
    int fd;
    do
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Copies the last MaxCopiedBytes of a file (all of it when its size is unknown, as for /proc files).
void copyFile(const char* source, const char* target)
{
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // A 20 MiB log is read from offset 4 MiB on, so its newest lines are the ones kept.
    const off_t end = ::lseek(in, 0, SEEK_END);
    if (end > MaxCopiedBytes)
        ::lseek(in, end - MaxCopiedBytes, SEEK_SET);
    else
        ::lseek(in, 0, SEEK_SET);
    const int out = createFile(target);
    if (out >= 0) {
        for (;;) {
            const ssize_t got = ::read(in, g_copyBuffer, sizeof(g_copyBuffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            writeAll(out, g_copyBuffer, size_t(got));
        }
        ::close(out);
    }
    ::close(in);
}

bool folderPath(const char* name)
{
    // Leaves the result in g_path, which the next call overwrites, so a path has to be used before
    // another is built.
    g_path[0] = '\0';
    return append(g_path, g_folder) && append(g_path, "/") && append(g_path, name);
}

void writeReport(const Table& table, int signal, const siginfo_t* info, long thread)
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const pid_t pid = ::getpid();
    // With root "/r", second 1700000000 and pid 4242 the folder is "/r/1700000000-4242".
    // CrashReportUploader recognises reports by this pattern.
    g_folder[0] = '\0';
    if (!append(g_folder, table.root) || !append(g_folder, "/") || !appendNumber(g_folder, (unsigned long long)now.tv_sec) ||
        !append(g_folder, "-") || !appendNumber(g_folder, (unsigned long long)pid))
        return;
    // A folder that already exists is used as it is, and files of the same names in it are
    // overwritten.
    if (::mkdir(g_folder, 0700) != 0 && errno != EEXIST)
        return;

    // The parts below do not depend on each other: when one file cannot be created, the next is
    // still tried.
    if (folderPath("report.txt")) {
        const int fd = createFile(g_path);
        if (fd >= 0) {
            writeText(fd, "application: ");
            writeText(fd, table.appName);
            writeText(fd, "\nversion: ");
            writeText(fd, table.appVersion);
            writeText(fd, "\ntime: ");
            writeUtcTime(fd, now.tv_sec);
            writeText(fd, "\npid: ");
            writeNumber(fd, (unsigned long long)pid);
            writeText(fd, "\nthread: ");
            writeNumber(fd, (unsigned long long)thread);
            writeText(fd, "\nsignal: ");
            writeNumber(fd, (unsigned long long)signal);
            writeText(fd, " ");
            writeText(fd, signalName(signal));
            writeText(fd, "\ncode: ");
            // si_code is negative for some signals sent by a process, so it is written with its
            // sign.
            writeSigned(fd, info ? info->si_code : 0);
            writeText(fd, "\naddress: 0x");
            writeNumber(fd, info ? (unsigned long long)(uintptr_t)info->si_addr : 0ull, 16);
            writeText(fd, "\n");
            // Properties go before the "backtrace:" line because the uploader stops looking for
            // values there.
            for (int i = 0; i < table.propertyCount; ++i) {
                writeText(fd, table.properties[i].name);
                writeText(fd, ": ");
                writeText(fd, table.properties[i].value);
                writeText(fd, "\n");
            }
            for (int i = 0; i < table.fileCount; ++i) {
                writeText(fd, "file: ");
                // The same number and name make up the copy's file name, so this line leads to the
                // copy.
                writeNumber(fd, (unsigned long long)(i + 1));
                writeText(fd, "-");
                writeText(fd, table.files[i].name);
                writeText(fd, " (");
                writeText(fd, table.files[i].description);
                writeText(fd, ")\n");
            }
            writeText(fd, "backtrace:\n");
            // backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols
            // would allocate its result with malloc, which a handler must not call. The list
            // starts inside the handler and ends after 64 frames at the latest.
            const int frames = ::backtrace(g_frames, MaxFrames);
            ::backtrace_symbols_fd(g_frames, frames, fd);
            ::close(fd);
        }
    }
    if (folderPath("maps.txt"))
        copyFile("/proc/self/maps", g_path);
    for (int i = 0; i < table.fileCount; ++i) {
        // The number keeps two files apart that have the same name in different folders.
        g_path[0] = '\0';
        if (append(g_path, g_folder) && append(g_path, "/") && appendNumber(g_path, (unsigned long long)(i + 1)) &&
            append(g_path, "-") && append(g_path, table.files[i].name))
            copyFile(table.files[i].path, g_path);
    }
    // Created last, so its presence shows that the steps before it have been gone through;
    // pendingReports skips folders without it.
    if (folderPath("done")) {
        const int fd = createFile(g_path);
        if (fd >= 0)
            ::close(fd);
    }
}

void endWithDefaultAction(int signal)
{
    // Dying of the same signal shows the parent process the real cause and lets the system write a
    // core dump where that is enabled.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // The signal is blocked while its own handler runs. Without unblocking it, raise would only
    // leave it pending.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // A signal that the default action does not end (it cannot be one of ours) still ends here.
    ::_exit(128 + signal);
}

void crashHandler(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const long thread = long(::syscall(SYS_gettid));
    // After a failed exchange this holds the id of the thread already at work, which tells a
    // second fault on this thread from a crash on another one.
    long idle = 0;
    if (!g_handlingThread.compare_exchange_strong(idle, thread)) {
        // A fault while writing the report ends the process at once.
        if (idle == thread)
            endWithDefaultAction(signal);
        // Another thread writes the report and then ends the process.
        for (;;)
            ::pause();
    }
    // Loaded only after g_handlingThread is set; publish relies on that order. A null table,
    // before install has published one or after uninstall, means no report, but the process still
    // ends.
    const Table* table = g_table.load();
    if (table && (!table->callback || table->callback(table->user) == DoDefault))
        writeReport(*table, signal, info, thread);
    errno = savedErrno;
    endWithDefaultAction(signal);
}

// ---- healthy side

// Puts a changed copy of the current table in place. The one it replaces is freed only when no
// handler is running: a handler that starts later reads the new table.
template <typename Change>
bool publish(Change change)
{
    // The caller holds g_mutex. Without an installed reporter nothing is stored, so a callback set
    // before install is lost.
    if (!g_current)
        return false;
    // A table takes more than 80 KB, so the copy lives on the heap. When the change refuses, the
    // copy is dropped and the published table stays as it was, even if some fields had already
    // been filled.
    std::unique_ptr<Table> next(new Table(*g_current));
    if (!change(*next))
        return false;
    g_table.store(next.get());
    std::unique_ptr<Table> previous = std::move(g_current);
    g_current = std::move(next);
    // The handler sets its flag and then loads the table; this side stores the table and then
    // reads the flag. So either the handler gets the new table, or the flag is seen here and the
    // old table is left allocated, because the handler may be reading it.
    if (g_handlingThread.load() != 0)
        previous.release();
    return true;
}

bool copyText(char* target, size_t size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The size counts UTF-8 bytes with the terminator, so a buffer of 256 takes 255 bytes. An
    // embedded zero would cut the text short in the handler and is refused. The target stays
    // unchanged on refusal.
    if (size_t(bytes.size()) >= size || bytes.contains('\0'))
        return false;
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
    return true;
}

QString systemError(int error)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error)), QString::number(error));
}

// mkdir -p with mode 0700 for what it creates; errno tells why it failed.
bool makeFolder(const QByteArray& path)
{
    // The search starts at 1 to pass over the leading slash: "/a/b" makes "/a" and then "/a/b".
    // Folders that are already there answer EEXIST.
    for (int slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    struct stat info = {};
    // mkdir also answers EEXIST when a plain file has the name, so the type is checked here.
    if (::stat(path.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

int fail(const QString& message)
{
    // The caller holds g_mutex. Returning 1 lets it store the reason and leave in one statement.
    g_lastError = message;
    return 1;
}

void restoreActions(int upTo)
{
    // install passes the index that failed: with a failure at SIGILL, index 2, SIGSEGV and SIGBUS
    // are put back.
    for (int i = 0; i < upTo; ++i)
        ::sigaction(HandledSignals[i], &g_previous[i], nullptr);
}

} // namespace

int install(const InstallInfo& info)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_current)
        return fail(QStringLiteral("the crash reporter is already installed"));
    QString root = info.reportRoot;
    if (root.isEmpty())
        root = WynApplication::appDataLocation() + QStringLiteral("/crashreports");
    // An absolute path still leads to the same folder when the working directory changes before a
    // crash.
    root = QFileInfo(root).absoluteFilePath();
    std::unique_ptr<Table> table(new Table);
    // Keeps 256 bytes of the path buffer back for the folder and file names that the handler
    // appends.
    if (!copyText(table->root, sizeof(table->root) - NameSize, root))
        return fail(QStringLiteral("the report folder \"%1\" is too long").arg(root));
    copyText(table->appName, sizeof(table->appName), info.appName.left(100));
    copyText(table->appVersion, sizeof(table->appVersion), info.appVersion.left(100));
    const QByteArray rootBytes = QFile::encodeName(root);
    if (!makeFolder(rootBytes))
        return fail(QStringLiteral("cannot create \"%1\": %2").arg(root, systemError(errno)));
    ::chmod(rootBytes.constData(), 0700);

    // Loads the unwinder now: loading a library inside the handler could take the loader's lock.
    void* frame[1];
    ::backtrace(frame, 1);

    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    // A failure here does not stop install: with no alternate stack set, SA_ONSTACK has no effect
    // and the handler runs on the ordinary stack.
    g_altStackSet = ::sigaltstack(&stack, &g_previousAltStack) == 0;

    struct sigaction action = {};
    action.sa_sigaction = &crashHandler;
    // SA_SIGINFO passes the siginfo_t that writeReport prints, and SA_RESETHAND puts the default
    // action back as the handler is entered.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Another crash signal during the report ends the process at once.
    for (int signal : HandledSignals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < SignalCount; ++i) {
        if (::sigaction(HandledSignals[i], &action, &g_previous[i]) != 0) {
            const int error = errno;
            restoreActions(i);
            if (g_altStackSet)
                ::sigaltstack(&g_previousAltStack, nullptr);
            g_altStackSet = false;
            return fail(QStringLiteral("sigaction(%1) failed: %2")
                            .arg(QLatin1String(signalName(HandledSignals[i])), systemError(error)));
        }
    }
    // Published last, so a failed install leaves no table behind. A crash after sigaction but
    // before the store finds null and ends without a report.
    g_current = std::move(table);
    g_table.store(g_current.get());
    g_rootPath = root;
    g_lastError.clear();
    return 0;
}

int uninstall()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current)
        return 0;
    // The earlier actions come back before the table is withdrawn, so a crash from here on goes to
    // them.
    restoreActions(SignalCount);
    if (g_altStackSet)
        ::sigaltstack(&g_previousAltStack, nullptr);
    g_altStackSet = false;
    g_table.store(nullptr);
    // A running handler may still be reading the table, so it stays allocated and the reset below
    // has nothing to free.
    if (g_handlingThread.load() != 0)
        g_current.release();
    g_current.reset();
    g_rootPath.clear();
    return 0;
}

bool isInstalled()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return bool(g_current);
}

QString lastErrorMessage()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastError;
}

void setCrashCallback(CrashCallback callback, void* user)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    publish([&](Table& table) {
        table.callback = callback;
        table.user = user;
        return true;
    });
}

bool hasCrashCallback()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_current && g_current->callback;
}

int addFile(const QString& path, const QString& description, int flags)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current)
        return fail(QStringLiteral("the crash reporter is not installed"));
    // Tested as a bit, so other flags may be set along with it.
    if (!(flags & MakeFileCopy))
        return fail(QStringLiteral("files travel only as copies"));
    // Checked before publish, because the change writes to files[fileCount] without a test of its
    // own.
    if (g_current->fileCount >= MaxFiles)
        return fail(QStringLiteral("no room for another file"));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString name = QFileInfo(absolute).fileName();
    // A path that ends in a slash has no file name.
    if (name.isEmpty())
        name = QStringLiteral("file");
    const bool added = publish([&](Table& table) {
        Table::File& file = table.files[table.fileCount];
        if (!copyText(file.path, sizeof(file.path), absolute) || !copyText(file.name, sizeof(file.name) - 8, name.left(100)) ||
            !copyText(file.description, sizeof(file.description), description.left(100)))
            return false;
        // Counted only after all three texts fit, so the handler does not meet a half-filled
        // entry.
        ++table.fileCount;
        return true;
    });
    if (!added)
        return fail(QStringLiteral("the path \"%1\" does not fit").arg(absolute));
    g_lastError.clear();
    return 0;
}

void clearFiles()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    publish([](Table& table) {
        // Resetting the count is enough: addFile fills the entries again from the first one.
        table.fileCount = 0;
        return true;
    });
}

int addProperty(const QString& name, const QString& value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current)
        return fail(QStringLiteral("the crash reporter is not installed"));
    const bool added = publish([&](Table& table) {
        int at = 0;
        // Stops at the entry with this name or at the first free one. With eight properties
        // stored, a new name gives 8 and is refused, while a known name can still get a new value.
        while (at < table.propertyCount && QString::fromUtf8(table.properties[at].name) != name)
            ++at;
        if (at >= MaxProperties)
            return false;
        Table::Property& property = table.properties[at];
        if (!copyText(property.name, sizeof(property.name), name) || !copyText(property.value, sizeof(property.value), value))
            return false;
        if (at == table.propertyCount)
            ++table.propertyCount;
        return true;
    });
    if (!added)
        return fail(QStringLiteral("the property \"%1\" does not fit").arg(name));
    g_lastError.clear();
    return 0;
}

QString reportRoot()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_rootPath;
}

QStringList files()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    QStringList paths;
    if (g_current) {
        for (int i = 0; i < g_current->fileCount; ++i)
            paths << QString::fromUtf8(g_current->files[i].path);
    }
    return paths;
}

} // namespace CrashReporter
