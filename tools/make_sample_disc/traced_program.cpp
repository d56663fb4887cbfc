// The multiplayer program with its traces on standard error, for the tests
// that run whole programs side by side and read what they did from their
// output: every trace and debug print, the map and top page whenever either
// changes (with the network session as the map's first frame finds it), and
// every twentieth played frame with the run's time. HALVORN_TRACED_FRAMES, when set, puts
// "-framelimit <N>" before the arguments of a start;
// HALVORN_TRACED_RELAUNCH_FRAMES does the same for a start by the loader
// (whose first argument is "s" and whose command line the record holds), so
// that a run through a relaunch stays bounded. Built under a name of its own
// (no program shares the multiplayer program's name): a relaunch into
// "HALVORN_PSP_M.PRX" starts this traced program again.

#define main HalvornProgramEntry
#include "platform/psp/launcher_main.cpp"
#undef main

#include "engine/runtime/net_session.h"
#include "platform/host/host_clock.h"
#include "platform/host/psp_loadexec.h"
#include "platform/host/psp_ctrl.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/ui_symbols.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
FHostPipePoll GTracedPoll = nullptr;
u64 GTracedFrames = 0;
u32 GTracedPage = ~0u;
char GTracedMap[kCurrentMapNameSize] = {};

void PrintTrace(s32 Level, const char* Text)
{
    std::fprintf(stderr, "trace %d: %s\n", Level, Text);
}

void PrintDebug(const char* Text)
{
    std::fprintf(stderr, "debug: %s%s", Text, std::strchr(Text, '\n') ? "" : "\n");
}

// The run's time (since the pad script's start), as the pad script counts it.
unsigned long long RunMilliseconds()
{
    const char* Start = std::getenv(host::kPadEpochVariable);
    const u64 From = Start ? std::strtoull(Start, nullptr, 10) : 0;
    return static_cast<unsigned long long>((host::Clock().NowMicroseconds() - From) / 1000);
}

// The loader as the traced program sees it: the multiplayer program is this
// program (the arguments replace its own, as the host's loader does); any
// other program is not found beside it.
int32_t LoadTracedProgram(const std::string& Path, const std::vector<std::string>& Arguments)
{
    const size_t Slash = Path.find_last_of("/:");
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    if (Name != "HALVORN_PSP_M.PRX" && Name != "HALVORN_PSP_M") return kSceErrorNoSuchFile;
    std::vector<char*> Argv;
    static char Self[] = "/proc/self/exe";
    if (Arguments.empty()) Argv.push_back(Self);
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    execv(Self, Argv.data());
    return kSceErrorNoSuchFile;
}

// After every played frame: the map and the top page when either changed.
void NoteTracedFrame()
{
    // The program's memory is set up by the first frame.
    if (++GTracedFrames == 1) host::SetLoadExecHook(&LoadTracedProgram);
    const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    const u32 Page = Top ? Top->Id : 0;
    if (Page != GTracedPage || std::strcmp(GTracedMap, GCurrentMapName) != 0)
    {
        GTracedPage = Page;
        std::snprintf(GTracedMap, sizeof(GTracedMap), "%s", GCurrentMapName);
        std::fprintf(stderr, "frame %llu map %s page 0x%08x at %llu ms\n",
                     static_cast<unsigned long long>(GTracedFrames), GTracedMap, Page, RunMilliseconds());
        if (GTracedFrames == 1 && GNetSession)
        {
            std::fprintf(stderr, "session game %s map number %d peers %d", *GNetSession->GameName,
                         GNetSession->mapNumber, GNetSession->GetPeerCount());
            for (s32 i = 0; i < GNetSession->GetPeerCount(); ++i)
            {
                const FNetPeer& Peer = GNetSession->Peers[i];
                std::fprintf(stderr, " [%s master %d local %d]", *Peer.GetName(), Peer.IsMaster(),
                             Peer.bLocal);
            }
            std::fprintf(stderr, "\n");
        }
    }
    else if (GTracedFrames % 20 == 0)
        std::fprintf(stderr, "frame %llu at %llu ms\n", static_cast<unsigned long long>(GTracedFrames),
                     RunMilliseconds());
    if (GTracedPoll) GTracedPoll();
}
} // namespace

int main(int argc, char** argv)
{
    // No allocation before the program has set up its memory: the arguments
    // go into a fixed array (two more than given, and the terminator).
    static char* Arguments[64] = {};
    static char FrameLimit[] = "-framelimit";
    if (argc < 1 || argc > 61) return HalvornProgramEntry(argc, argv);
    const bool Relaunched = std::strcmp(argv[0], "s") == 0;
    const char* Frames = std::getenv(Relaunched ? "HALVORN_TRACED_RELAUNCH_FRAMES" : "HALVORN_TRACED_FRAMES");
    const bool Limited = argc > 1 && std::strcmp(argv[1], FrameLimit) == 0;
    int Count = 0;
    Arguments[Count++] = argv[0];
    if (Frames && *Frames && !Limited)
    {
        Arguments[Count++] = FrameLimit;
        Arguments[Count++] = const_cast<char*>(Frames);
    }
    for (int Index = 1; Index < argc; ++Index)
        Arguments[Count++] = argv[Index];
    Arguments[Count] = nullptr;
    setvbuf(stderr, nullptr, _IOLBF, 0);
    GTraceHook = &PrintTrace;
    GDebugPrintHook = &PrintDebug;
    GTracedPoll = GPollHostPipe;
    GPollHostPipe = &NoteTracedFrame;
    return HalvornProgramEntry(Count, Arguments);
}
