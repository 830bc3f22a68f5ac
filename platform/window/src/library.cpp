/*
 * Offers Win32-style library loading and error reporting on top of the POSIX dlopen family. When a
 * load, lookup or free fails, it stores a code, with the loader's own text where there is one, in
 * a record kept per thread. SystemErrorMessage later turns a code into text and prefers that
 * record. Success leaves the record as it was, so callers must check the return value before
 * asking for the error.
 */
#include <wynwin/library.h>

#include <QFile>

#include <cstring>
#include <dlfcn.h>

namespace wynwin {

namespace {

struct LastError {
    DWORD code = 0;
    QString text;
};

LastError& lastError()
{
    // One record per thread, so a failure on a worker cannot overwrite the error another thread is
    // about to read.
    thread_local LastError error;
    return error;
}

QString dlerrorText()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

QString ownText(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED: return QStringLiteral("Access is denied.");
    case ERROR_NOT_ENOUGH_MEMORY: return QStringLiteral("Not enough memory.");
    case ERROR_INVALID_PARAMETER: return QStringLiteral("The parameter is incorrect.");
    case ERROR_MOD_NOT_FOUND: return QStringLiteral("The specified module could not be found.");
    case ERROR_PROC_NOT_FOUND: return QStringLiteral("The specified procedure could not be found.");
    case ERROR_INVALID_WINDOW_HANDLE: return QStringLiteral("Invalid window handle.");
    case ERROR_TLW_WITH_WSCHILD: return QStringLiteral("Cannot create a top-level child window.");
    case ERROR_CANNOT_FIND_WND_CLASS: return QStringLiteral("Cannot find window class.");
    case ERROR_CLASS_ALREADY_EXISTS: return QStringLiteral("Class already exists.");
    case ERROR_CLASS_HAS_WINDOWS: return QStringLiteral("Class still has open windows.");
    case ERROR_INVALID_INDEX: return QStringLiteral("Invalid index.");
    default: return QString();
    }
}

} // namespace

HMODULE LoadLibraryW(const wchar_t* path)
{
    const QByteArray encoded = QFile::encodeName(QString::fromWCharArray(path ? path : L""));
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call. RTLD_NODELETE keeps
    // the code mapped after dlclose, so procedure pointers stay usable after FreeLibrary.
    void* handle = dlopen(encoded.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        setLastErrorWithText(ERROR_MOD_NOT_FOUND, dlerrorText());
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name) {
        setLastErrorWithText(ERROR_INVALID_PARAMETER, QString());
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, name);
    // A symbol whose address is null also counts as not found. dlerror then has nothing to report,
    // and SystemErrorMessage falls back to the fixed text.
    if (!symbol) {
        QString text = dlerrorText();
        setLastErrorWithText(ERROR_PROC_NOT_FOUND, text);
        return nullptr;
    }
    FARPROC proc = nullptr;
    static_assert(sizeof(proc) == sizeof(symbol), "function and data pointers differ in size");
    // The bits are copied because standard C++ does not guarantee a cast from an object pointer to
    // a function pointer.
    std::memcpy(&proc, &symbol, sizeof(proc));
    return proc;
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) {
        setLastErrorWithText(ERROR_INVALID_PARAMETER, QString());
        return FALSE;
    }
    if (dlclose(module) != 0) {
        setLastErrorWithText(ERROR_INVALID_PARAMETER, dlerrorText());
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError()
{
    return lastError().code;
}

void SetLastError(DWORD code)
{
    lastError().code = code;
    // The old text described the previous code and must not be shown for the new one.
    lastError().text.clear();
}

void setLastErrorWithText(DWORD code, const QString& text)
{
    lastError().code = code;
    lastError().text = text;
}

QString SystemErrorMessage(DWORD code)
{
    QString text;
    const LastError& last = lastError();
    if (code == last.code && !last.text.isEmpty())
        text = last.text;
    else
        text = ownText(code);
    if (text.isEmpty()) {
        char buffer[256] = {};
        // GNU strerror_r may return a static string instead of filling the buffer.
        const char* message = strerror_r(static_cast<int>(code), buffer, sizeof(buffer));
        text = QString::fromLocal8Bit(message ? message : buffer);
    }
    return text + QLatin1Char('\n');
}

} // namespace wynwin
