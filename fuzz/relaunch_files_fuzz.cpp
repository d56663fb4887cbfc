// Fuzz target: what a relaunch hands on to the next program besides the
// communication structure. The first byte picks the reader, the rest is its
// input: 0 the held frame's PNG file (host::LoadHeldFrame), 1 the WAV file
// whose header says where the next program's sound resumes (written on by
// the audio sink in append mode), 2 the exec's argument block as the loader
// splits it into the next program's arguments and the launcher builds and
// parses its command line from them (as the program's start does). A held frame that loads is the screen's
// size; the WAV file afterwards is whole (its sizes agree with its length)
// and grew only by what was written; every argument lies inside the block.
#include "core/base/launcher_services.h"
#include "core/base/little_endian.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/launcher_startup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
const std::string& RelaunchFolder()
{
    static const std::string Folder = []
    {
        static host::ManualClock Clock;
        host::SetClock(&Clock);
        return FuzzTempFolder("relaunch_files_fuzz");
    }();
    return Folder;
}

bool PutRelaunchFile(const std::string& Path, const uint8_t* Data, size_t Size)
{
    std::FILE* Out = std::fopen(Path.c_str(), "wb");
    if (!Out) return false;
    if (Size) std::fwrite(Data, 1, Size, Out);
    std::fclose(Out);
    return true;
}

void HeldFrame(const uint8_t* Data, size_t Size)
{
    const std::string Path = RelaunchFolder() + "/held.png";
    if (!PutRelaunchFile(Path, Data, Size)) return;
    if (host::LoadHeldFrame(Path))
    {
        const host::RgbaImage Shown = host::DisplayedFrame();
        if (Shown.Width != kDisplayWidth || Shown.Height != kDisplayHeight ||
            Shown.Pixels.size() != size_t(Shown.Width) * size_t(Shown.Height) * 4)
            __builtin_trap();
    }
    host::ResetDisplay();
}

void ContinuedWav(const uint8_t* Data, size_t Size)
{
    const std::string Path = RelaunchFolder() + "/sound.wav";
    if (!PutRelaunchFile(Path, Data, Size)) return;
    host::AudioSinkOptions Options;
    Options.WavPath = Path;
    Options.WavAppend = true;
    host::ConfigureAudioSink(Options);
    constexpr int32_t kFrames = 64;
    int16_t Block[kFrames * 2];
    for (int32_t I = 0; I < kFrames * 2; I++)
        Block[I] = int16_t(I * 97);
    if (sceAudioOutput2Reserve(kFrames) == 0)
    {
        sceAudioOutput2OutputBlocking(0x8000, Block);
        sceAudioOutput2Release();
    }
    host::CloseAudioSink();
    struct stat Info = {};
    if (::stat(Path.c_str(), &Info) != 0) __builtin_trap();
    uint8_t Header[44] = {};
    std::FILE* In = std::fopen(Path.c_str(), "rb");
    if (!In) __builtin_trap();
    const size_t Read = std::fread(Header, 1, sizeof(Header), In);
    std::fclose(In);
    const uint64_t Length = uint64_t(Info.st_size);
    const uint32_t Written = kFrames * 4;
    // A whole file: its sizes agree with its length, and it holds the block
    // just written after what it held before (nothing more).
    if (Read != sizeof(Header) || std::memcmp(Header, "RIFF", 4) != 0 ||
        std::memcmp(Header + 36, "data", 4) != 0 || appReadLittleU32(Header + 40) != Length - 44 ||
        appReadLittleU32(Header + 4) != Length - 8 || appReadLittleU32(Header + 40) < Written ||
        Length > std::max<uint64_t>(Size, 44) + Written)
        __builtin_trap();
}

void ArgumentBlock(const uint8_t* Data, size_t Size)
{
    std::vector<char> Block(Data, Data + Size);
    SceKernelLoadExecParam Parameters = {};
    Parameters.size = 16;
    Parameters.args = SceSize(Size);
    Parameters.argp = Size ? Block.data() : nullptr;
    const std::vector<std::string> Arguments = host::LoadExecArguments(&Parameters);
    size_t Used = 0;
    for (const std::string& Argument : Arguments)
    {
        if (Argument.find('\0') != std::string::npos ||
            std::memcmp(Argument.data(), Block.data() + Used, Argument.size()) != 0)
            __builtin_trap();
        Used += Argument.size() + 1;
    }
    if (Used > Size + 1 || (Size && Used < Size)) __builtin_trap();
    // The next program: the arguments are its whole argument vector.
    std::vector<char*> Argv;
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    const int Count = int(Arguments.size());
    BuildLauncherCommandLine(Count, Argv.data());
    IsPeerStart(Count, Argv.data());
    HasExactArgument(Count, Argv.data(), "-usecrc");
    // No log-file device for "-memoryreport": it would open a file per input.
    if (!std::strstr(GLauncherCommandLine, "-memoryreport")) ParseCommandLine();
    if (!std::memchr(GLauncherCommandLine, 0, kLauncherCommandLineSize) ||
        !std::memchr(GCurrentMapName, 0, kCurrentMapNameSize))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0) return 0;
    switch (Data[0] % 3)
    {
    case 0:
        HeldFrame(Data + 1, Size - 1);
        break;
    case 1:
        ContinuedWav(Data + 1, Size - 1);
        break;
    default:
        ArgumentBlock(Data + 1, Size - 1);
        break;
    }
    return 0;
}
