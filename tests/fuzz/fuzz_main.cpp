// Replays every file of a folder (tests/data/damaged) through the fuzzer's steps: a crash, a
// sanitizer report, an engine exception with an unknown code or of a foreign type, or a step that
// runs longer than its bound fails the run.
//   pdfcore-fuzz-replay [FOLDER | FILE...]

#include "fuzzsteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Seconds one step may take: generous for a loaded machine and a sanitizer build.
constexpr int kStepBound = 60;

struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    std::string file;
    const char* step = nullptr;
    std::chrono::steady_clock::time_point started;
    bool done = false;
};

Watch& watch()
{
    static Watch w;
    return w;
}

void startStep(const char* name)
{
    Watch& w = watch();
    std::lock_guard<std::mutex> hold(w.lock);
    w.step = name;
    w.started = std::chrono::steady_clock::now();
    w.changed.notify_all();
}

void watchdog()
{
    Watch& w = watch();
    std::unique_lock<std::mutex> hold(w.lock);
    while (!w.done) {
        if (w.step && std::chrono::steady_clock::now() - w.started > std::chrono::seconds(kStepBound)) {
            std::fprintf(stderr, "FAIL %s: step \"%s\" ran longer than %d s\n", w.file.c_str(), w.step, kStepBound);
            std::fflush(stderr);
            _exit(3);
        }
        w.changed.wait_for(hold, std::chrono::milliseconds(200));
    }
}

QStringList inputs(const QStringList& args)
{
    QStringList files;
    for (const QString& arg : args) {
        const QDir dir(arg);
        if (!QFileInfo(arg).isDir()) {
            files << arg;
            continue;
        }
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            if (!name.endsWith(QLatin1String(".md")))
                files << dir.filePath(name);
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
#ifdef FUZZ_DAMAGED_DIR
    if (args.isEmpty())
        args << QStringLiteral(FUZZ_DAMAGED_DIR);
#endif
    const QStringList files = inputs(args);
    if (files.isEmpty()) {
        std::fputs("usage: pdfcore-fuzz-replay [FOLDER | FILE...] (no input found)\n", stderr);
        return 1;
    }
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    try {
        EngineFuzz::root();
    } catch (SX::IException* e) {
        std::fprintf(stderr, "the engine did not start (code 0x%x)\n", unsigned(e->get_Code()));
        return 1;
    }
    std::thread dog(watchdog);
    int failed = 0;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "FAIL %s: cannot be read\n", qPrintable(path));
            ++failed;
            continue;
        }
        const QByteArray bytes = f.readAll();
        {
            std::lock_guard<std::mutex> hold(watch().lock);
            watch().file = QFileInfo(path).fileName().toStdString();
        }
        std::printf("replaying %s (%d bytes)\n", qPrintable(QFileInfo(path).fileName()), int(bytes.size()));
        std::fflush(stdout);
        try {
            EngineFuzz::run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                            work.path().toStdString(), startStep);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "FAIL %s: exception escaped the engine: %s\n", qPrintable(path), e.what());
            ++failed;
        } catch (...) {
            std::fprintf(stderr, "FAIL %s: exception of an unknown type escaped the engine\n", qPrintable(path));
            ++failed;
        }
        std::lock_guard<std::mutex> hold(watch().lock);
        watch().step = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(watch().lock);
        watch().done = true;
        watch().changed.notify_all();
    }
    dog.join();
    std::printf("%d of %d files failed\n", failed, int(files.size()));
    return failed ? 1 : 0;
}
