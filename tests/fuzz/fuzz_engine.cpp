// The fuzz target over the engine's public interface: the input is a file, opened, drawn, read and
// saved (fuzzsteps.h). libFuzzer runs it (scripts/fuzz.sh), the standalone runner in every build
// (tst_engine_fuzzreplay, over tests/data/damaged).

#include "fuzzsteps.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    EngineFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineFuzz::run(data, size, EngineFuzz::workFolder(), EngineFuzz::stepHook());
    return 0;
}
