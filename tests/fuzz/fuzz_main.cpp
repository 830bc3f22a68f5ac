// The standalone runner of a fuzz target, for builds without libFuzzer (every build compiles the
// targets with it): feeds each file of the folders and files named (or of the target's replay
// folders, FUZZ_REPLAY_DIRS, when none is named) once to LLVMFuzzerTestOneInput, as libFuzzer would.
// A crash, a sanitizer report or a fault the target reports (it aborts), an exception that escapes
// it, or a step (EngineFuzz::stepHook) or input that runs longer than its bound fails the run.
//   NAME [FOLDER | FILE...]

#include "fuzzsteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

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
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
#ifdef FUZZ_REPLAY_DIRS
    if (args.isEmpty())
        args = QString::fromUtf8(FUZZ_REPLAY_DIRS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
#endif
    // The target sees no arguments of the runner's.
    int targetArgc = 1;
    char** targetArgv = argv;
    LLVMFuzzerInitialize(&targetArgc, &targetArgv);
    const QStringList files = inputs(args);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: %s [FOLDER | FILE...] (no input found)\n", argv[0]);
        return 1;
    }
    EngineFuzz::stepHook() = startStep;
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
        startStep("input");
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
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
