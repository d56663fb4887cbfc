// Fuzz target: the values a program reads from its environment at start,
// each from its own line of the input: the PNG frames' selection, the
// window's scale, place and controller, the GE capture's list, the ad hoc
// beacon port, the manual clock's start, the boot time and the pad
// script's start. Whatever the text, each reader keeps its value in its
// range or refuses it.
#include "platform/host/desk/host_desk.h"
#include "platform/host/ge/ge_capture.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/net/psp_net_adhoc_station.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The variables, one an input line each; a missing line leaves it unset.
const char* const kVariables[] = {
    "HALVORN_SCREEN_PNG_FRAMES", "HALVORN_WINDOW_SCALE",    "HALVORN_WINDOW_PLACE",
    "HALVORN_PAD_CONTROLLER",    "HALVORN_GE_CAPTURE_LIST", "HALVORN_ADHOC_PORT",
    "HALVORN_CLOCK_START",       "HALVORN_BOOT_TIME",       "HALVORN_PAD_EPOCH"};
constexpr size_t kVariableCount = sizeof(kVariables) / sizeof(kVariables[0]);

// The input's lines, each up to its first zero byte (what the environment
// can hold).
std::vector<std::string> Lines(const uint8_t* Data, size_t Size)
{
    std::vector<std::string> Out(1);
    bool Cut = false;
    for (size_t I = 0; I < Size && Out.size() <= kVariableCount; I++)
    {
        if (Data[I] == '\n')
        {
            Out.emplace_back();
            Cut = false;
        }
        else if (Data[I] == 0)
            Cut = true;
        else if (!Cut)
            Out.back().push_back(char(Data[I]));
    }
    return Out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::vector<std::string> Values = Lines(Data, Size);
    for (size_t I = 0; I < kVariableCount; I++)
        if (I < Values.size())
            setenv(kVariables[I], Values[I].c_str(), 1);
        else
            unsetenv(kVariables[I]);
    // The desk's other variables stay unset: no file is checked or made.
    for (const char* Name : {"HALVORN_SCREEN", "HALVORN_AUDIO", "HALVORN_SCREEN_PNG", "HALVORN_WAV_FILE",
                             "HALVORN_WINDOW_TITLE", "HALVORN_HELD_FRAME", "HALVORN_SCREEN_FIRST_FRAME"})
        unsetenv(Name);

    const std::string Frames = Values[0];
    host::FrameSelection Selection;
    if (host::ParseFrameSelection(Frames, Selection))
    {
        if (Selection.Which == host::FrameSelection::Kind::Every && Selection.Step == 0) __builtin_trap();
        for (const auto& Range : Selection.Ranges)
            if (Range.first > Range.second) __builtin_trap();
    }

    host::DeskOptions Options;
    std::string Error;
    host::DeskOptionsFromEnvironment(Options, Error);
    if (Options.Scale < 1 || Options.Scale > 16 || Options.Controller < 0 || Options.Controller > 8)
        __builtin_trap();

    const uint32_t List = host::ge::ParseCaptureList(std::getenv("HALVORN_GE_CAPTURE_LIST"));
    if (List < 1 || List > 0x7FFFFFFFu) __builtin_trap();

    uint16_t Port = 0;
    if (const char* Text = std::getenv("HALVORN_ADHOC_PORT"))
        if (host::ParseAdhocPort(Text, &Port) && (Port < 1024 || Port > 0xFFFF - 256)) __builtin_trap();

    uint64_t Start = 0;
    std::string Why;
    if (const char* Text = std::getenv("HALVORN_CLOCK_START"))
        if (host::ParseClockStart(Text, &Start, &Why) && Start > host::kLatestClockStart) __builtin_trap();

    // The noted times never lie ahead of the clock that notes them.
    const uint64_t Now = 5'000'000'000ull;
    if (host::NoteBootTime(Now) > Now) __builtin_trap();
    if (host::NotePadEpoch(Now) > Now) __builtin_trap();
    return 0;
}
