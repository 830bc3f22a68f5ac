#pragma once
// The engine's own log file (sx.log). Never receives passwords or document text.

#include <QString>

namespace pdfcore {

class Log {
public:
    enum Level { Error = 0, Warning = 1, Info = 2, Debug = 3 };

    static void setLevel(Level level);
    static Level level();
    static bool enabled(Level level);
    static void write(Level level, const QString& text);
    // The file in use; empty when the log is off.
    static QString filePath();
    // Forget the chosen path so that the next line looks at the environment again.
    static void reset();
};

} // namespace pdfcore
