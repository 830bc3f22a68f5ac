// libFuzzer entry over the engine's public interface (scripts/fuzz.sh builds and runs it).

#include "fuzzsteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

QTemporaryDir* workDir()
{
    // Each fuzzing process a folder of its own; scripts/fuzz.sh points TMPDIR into memory and
    // clears it afterwards (an input that crashes leaves its folder behind).
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pdfcore-fuzz-XXXXXX"));
    return &dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!workDir()->isValid())
        EngineFuzz::fault("start", "no work folder");
    try {
        EngineFuzz::root();
    } catch (SX::IException* e) {
        EngineFuzz::fault("start", "the engine did not start", e->get_Code());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string work = workDir()->path().toStdString();
    EngineFuzz::run(data, size, work, nullptr);
    return 0;
}
