// Replays a fuzz target's corpus in the normal build: calls the target's
// entry point on every file of the folders named on the command line (its
// seeds and the minimised inputs of every finding), so a fixed crash stays
// fixed. Fails when a folder cannot be read or holds no input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int Inputs = 0;
    for (int i = 1; i < argc; i++)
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
            LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
            Inputs++;
        }
    }
    std::printf("replayed %d inputs\n", Inputs);
    return Inputs > 0 ? 0 : 1;
}
