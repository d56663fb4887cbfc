// Replays a fuzz target's corpus in the normal build:
//   fuzz_replay <target> <folder> ...
// calls the target's entry point on every file of the folders (its seeds and
// the minimised inputs of every finding), so a fixed crash stays fixed. Fails
// when the target is unknown, or a folder cannot be read or holds no input.
// With FUZZ_REPLAY_END=_Exit it leaves as libFuzzer does at a crash, a
// time-out or an interrupt: through _Exit, no exit handlers run.
#include "fuzz/support/replay_targets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    const FReplayTarget* Target = GReplayTargets;
    while (Target->Name && (argc < 2 || std::strcmp(Target->Name, argv[1]) != 0))
        Target++;
    if (!Target->Name)
    {
        std::fprintf(stderr, "usage: fuzz_replay <target> <folder> ... (no target named %s)\n",
                     argc < 2 ? "" : argv[1]);
        return 1;
    }
    int Inputs = 0;
    for (int i = 2; i < argc; i++)
    {
        std::error_code Error;
        std::vector<std::filesystem::path> Files;
        for (const auto& Entry : std::filesystem::directory_iterator(argv[i], Error))
            if (Entry.is_regular_file()) Files.push_back(Entry.path());
        if (Error)
        {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::sort(Files.begin(), Files.end());
        for (const auto& File : Files)
        {
            std::ifstream In(File, std::ios::binary);
            std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                       std::istreambuf_iterator<char>());
            Target->TestOneInput(Bytes.data(), Bytes.size());
            Inputs++;
        }
    }
    std::printf("replayed %d inputs\n", Inputs);
    if (const char* End = std::getenv("FUZZ_REPLAY_END"); End && std::strcmp(End, "_Exit") == 0)
    {
        std::fflush(nullptr);
        std::_Exit(Inputs > 0 ? 0 : 1);
    }
    return Inputs > 0 ? 0 : 1;
}
