#include "platform/host/media/psp_ctrl.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/setting_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
std::mutex GPadLock;
int32_t GSamplingMode = PSP_CTRL_MODE_DIGITAL;
std::vector<host::PadState>* GScript = nullptr;
host::PadState GLive{0, 0};
// Buttons pressed on the live pad show for at least kMinimumPressMicroseconds,
// so a tap shorter than the game's frame is still read (by every reader of
// that frame: the multiplayer program reads the pad once per viewport).
constexpr uint64_t kMinimumPressMicroseconds = 60000;
uint32_t GLatched = 0;
uint64_t GLatchedUntil = 0;
// The same for the stick: an axis pushed away from the centre reads pushed for
// at least that long, even when let go back to the centre sooner (a tapped
// arrow key, which steps a menu).
struct StickLatch
{
    uint8_t Value = 128;
    uint64_t Until = 0;
};
StickLatch GStickLatch[2];
// Its times in microseconds may lie in the engine heap's range of addresses:
// the soft restart's check of statics passes it over.
const bool GStickLatchIsHardware = (host::MarkHardwareState(GStickLatch, sizeof(GStickLatch)), true);
// Typing: wanted by the program, what the desk's keyboard typed since it was
// last taken, and the script states whose text was taken.
bool GTypingWanted = false;
std::u16string* GTyped = nullptr;
size_t GScriptTypedUpTo = 0;

void NoteStick(StickLatch& Latch, uint8_t Before, uint8_t Value, uint64_t Now)
{
    if (Value != 128 && Value != Before) Latch = StickLatch{Value, Now + kMinimumPressMicroseconds};
}

uint8_t LatchedStick(const StickLatch& Latch, uint8_t Live, uint64_t Now)
{
    return Live == 128 && Now < Latch.Until ? Latch.Value : Live;
}

int32_t Read(SceCtrlData* Data, int32_t Count)
{
    if (!Data || Count < 1 || Count > 64) return kSceErrorInvalidArgument;
    const uint64_t Now = host::Clock().NowMicroseconds();
    host::PadState State{0, 0};
    {
        std::lock_guard<std::mutex> Held(GPadLock);
        if (!GScript)
        {
            State = GLive;
            if (Now >= GLatchedUntil) GLatched = 0;
            State.Buttons |= GLatched;
            State.Lx = LatchedStick(GStickLatch[0], State.Lx, Now);
            State.Ly = LatchedStick(GStickLatch[1], State.Ly, Now);
        }
        if (GScript)
            for (const host::PadState& Entry : *GScript)
                if (Entry.FromMicroseconds <= Now)
                {
                    State.Buttons = Entry.Buttons;
                    State.Lx = Entry.Lx;
                    State.Ly = Entry.Ly;
                }
        if (GSamplingMode == PSP_CTRL_MODE_DIGITAL) State.Lx = State.Ly = 128;
    }
    for (int32_t I = 0; I < Count; ++I)
        Data[I] = SceCtrlData{uint32_t(Now), State.Buttons, State.Lx, State.Ly, {}};
    return Count;
}
} // namespace

int32_t sceCtrlSetSamplingMode(int32_t Mode)
{
    if (Mode != PSP_CTRL_MODE_DIGITAL && Mode != PSP_CTRL_MODE_ANALOG) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GPadLock);
    const int32_t Previous = GSamplingMode;
    GSamplingMode = Mode;
    return Previous;
}

int32_t sceCtrlGetSamplingMode(int32_t* Mode)
{
    if (!Mode) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GPadLock);
    *Mode = GSamplingMode;
    return 0;
}

int32_t sceCtrlSetSamplingCycle(int32_t Cycle)
{
    return Cycle == 0 || (Cycle >= 5555 && Cycle <= 20000) ? 0 : kSceErrorInvalidArgument;
}

int32_t sceCtrlReadBufferPositive(SceCtrlData* Data, int32_t Count)
{
    return Read(Data, Count);
}

int32_t sceCtrlPeekBufferPositive(SceCtrlData* Data, int32_t Count)
{
    return Read(Data, Count);
}

void host::SetPadScript(const std::vector<PadState>& Script)
{
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GPadLock);
    delete GScript;
    GScript = Script.empty() ? nullptr : new std::vector<PadState>(Script);
    GScriptTypedUpTo = 0;
}

void host::SetTypingWanted(bool On)
{
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GPadLock);
    GTypingWanted = On;
    if (!On && GTyped) GTyped->clear();
}

bool host::TypingWanted()
{
    std::lock_guard<std::mutex> Held(GPadLock);
    return GTypingWanted;
}

void host::TypeCharacter(char16_t Character)
{
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GPadLock);
    // A script types alone.
    if (!GTypingWanted || GScript) return;
    if (!GTyped) GTyped = new std::u16string;
    // A program that stopped taking text leaves no endless queue behind.
    if (GTyped->size() < 256) GTyped->push_back(Character);
}

std::u16string host::TakeTypedText()
{
    const uint64_t Now = Clock().NowMicroseconds();
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GPadLock);
    std::u16string Out;
    if (GScript)
    {
        for (; GScriptTypedUpTo < GScript->size() && (*GScript)[GScriptTypedUpTo].FromMicroseconds <= Now;
             ++GScriptTypedUpTo)
            Out += (*GScript)[GScriptTypedUpTo].Typed;
        return Out;
    }
    if (GTyped) Out.swap(*GTyped);
    return Out;
}

void host::SetLivePad(uint32_t Buttons, uint8_t Lx, uint8_t Ly)
{
    const uint64_t Now = Clock().NowMicroseconds();
    std::lock_guard<std::mutex> Held(GPadLock);
    if (const uint32_t Pressed = Buttons & ~GLive.Buttons)
    {
        if (Now >= GLatchedUntil) GLatched = 0;
        GLatched |= Pressed;
        GLatchedUntil = Now + kMinimumPressMicroseconds;
    }
    NoteStick(GStickLatch[0], GLive.Lx, Lx, Now);
    NoteStick(GStickLatch[1], GLive.Ly, Ly, Now);
    GLive = PadState{0, Buttons, Lx, Ly};
}

bool host::PadScripted()
{
    std::lock_guard<std::mutex> Held(GPadLock);
    return GScript != nullptr;
}

void host::ResetPad()
{
    SetPadScript({});
    std::lock_guard<std::mutex> Held(GPadLock);
    GSamplingMode = PSP_CTRL_MODE_DIGITAL;
    GLive = PadState{0, 0};
    GLatched = 0;
    GLatchedUntil = 0;
    GStickLatch[0] = GStickLatch[1] = StickLatch{};
    GTypingWanted = false;
    if (GTyped) GTyped->clear();
}

namespace
{
// Reads one unsigned number of C notation (decimal, or hexadecimal with
// "0x") at Cursor, skipping blanks before it; false when there is none or it
// exceeds Max.
bool ReadPadNumber(const char*& Cursor, uint64_t Max, uint64_t& Value)
{
    while (*Cursor == ' ' || *Cursor == '\t')
        ++Cursor;
    if (*Cursor < '0' || *Cursor > '9') return false;
    const bool Hex = Cursor[0] == '0' && (Cursor[1] == 'x' || Cursor[1] == 'X');
    if (Hex && !std::isxdigit(static_cast<unsigned char>(Cursor[2]))) return false;
    char* End = nullptr;
    const unsigned long long Read = std::strtoull(Cursor, &End, Hex ? 16 : 10);
    // strtoull saturates: anything that long is too large anyway.
    if (End == Cursor || End - Cursor > 20 || Read > Max) return false;
    Value = Read;
    Cursor = End;
    return true;
}

// The text of a "type" line after its one space: printable ASCII, with
// "\b" for a deleted character and "\\" for a backslash; false on anything
// else or on no text at all.
bool ParseTypedText(const char* Cursor, std::u16string& Typed)
{
    std::string Text(Cursor);
    while (!Text.empty() && Text.back() == '\r')
        Text.pop_back();
    for (size_t I = 0; I < Text.size(); ++I)
    {
        const char C = Text[I];
        if (C < ' ' || C > '~') return false;
        if (C != '\\')
        {
            Typed.push_back(char16_t(C));
            continue;
        }
        if (I + 1 == Text.size()) return false;
        const char Escaped = Text[++I];
        if (Escaped == 'b')
            Typed.push_back(host::kTypedBackspace);
        else if (Escaped == '\\')
            Typed.push_back(u'\\');
        else
            return false;
    }
    return !Typed.empty();
}

// One line; Typing is set for a "type" line (its buttons and stick are then
// the previous state's, which the caller fills in).
bool ParsePadLine(const std::string& Line, host::PadState& State, bool& Typing)
{
    const char* Cursor = Line.c_str();
    uint64_t Milliseconds = 0, Buttons = 0, X = 128, Y = 128;
    if (!ReadPadNumber(Cursor, UINT64_MAX / 1000, Milliseconds)) return false;
    Typing = std::strncmp(Cursor, " type ", 6) == 0;
    if (Typing)
    {
        State.FromMicroseconds = Milliseconds * 1000;
        return ParseTypedText(Cursor + 6, State.Typed);
    }
    if (!ReadPadNumber(Cursor, UINT32_MAX, Buttons)) return false;
    const char* Sticks = Cursor;
    if (!ReadPadNumber(Cursor, 255, X))
        Cursor = Sticks;
    else if (!ReadPadNumber(Cursor, 255, Y))
        return false;
    while (*Cursor == ' ' || *Cursor == '\t' || *Cursor == '\r')
        ++Cursor;
    if (*Cursor) return false;
    State.FromMicroseconds = Milliseconds * 1000;
    State.Buttons = uint32_t(Buttons);
    State.Lx = uint8_t(X);
    State.Ly = uint8_t(Y);
    return true;
}
} // namespace

bool host::ParsePadScript(const char* Text, size_t Length, std::vector<PadState>& Script)
{
    SystemAllocationScope System;
    std::vector<PadState> Parsed;
    size_t At = 0;
    while (At < Length)
    {
        size_t End = At;
        while (End < Length && Text[End] != '\n')
            ++End;
        // A NUL inside a line ends nothing: the line is refused below.
        const std::string Line(Text + At, End - At);
        At = End + 1;
        const size_t First = Line.find_first_not_of(" \t\r");
        if (First == std::string::npos || Line[First] == '#') continue;
        if (Line.find('\0') != std::string::npos || Parsed.size() == kPadScriptStates) return false;
        PadState State{0, 0};
        bool Typing = false;
        if (!ParsePadLine(Line, State, Typing)) return false;
        if (!Parsed.empty() && State.FromMicroseconds < Parsed.back().FromMicroseconds) return false;
        if (Typing && !Parsed.empty())
        {
            State.Buttons = Parsed.back().Buttons;
            State.Lx = Parsed.back().Lx;
            State.Ly = Parsed.back().Ly;
        }
        Parsed.push_back(State);
    }
    Script = std::move(Parsed);
    return true;
}

bool host::LoadPadScriptFile(const char* HostPath, uint64_t StartMicroseconds, std::string* Why)
{
    std::vector<PadState> Script;
    {
        SystemAllocationScope System;
        std::string Text, Reason;
        if (!ReadSettingFile(HostPath, kPadScriptBytes, Text, Reason))
        {
            if (Why) *Why = Reason;
            return false;
        }
        if (!ParsePadScript(Text.data(), Text.size(), Script))
        {
            if (Why) *Why = "is not a pad script";
            return false;
        }
    }
    for (PadState& State : Script)
        State.FromMicroseconds = State.FromMicroseconds > UINT64_MAX - StartMicroseconds
                                     ? UINT64_MAX
                                     : State.FromMicroseconds + StartMicroseconds;
    SetPadScript(Script);
    return true;
}

uint64_t host::NotePadEpoch(uint64_t Now)
{
    if (const char* Noted = std::getenv(kPadEpochVariable); Noted && *Noted)
    {
        char* End = nullptr;
        errno = 0;
        const unsigned long long Start = std::strtoull(Noted, &End, 10);
        if (*End == 0 && errno == 0 && std::isdigit(static_cast<unsigned char>(Noted[0])) && Start <= Now)
            return Start;
    }
    SystemAllocationScope System;
    setenv(kPadEpochVariable, std::to_string(Now).c_str(), 1);
    return Now;
}

bool host::LoadPadScriptFromEnvironment(std::string* Why)
{
    const char* Path = std::getenv("HALVORN_PAD_SCRIPT");
    if (!Path || !*Path) return true;
    // The real clock counts from an arbitrary start (the machine's boot), so
    // the script counts from the run's start instead: the first program
    // notes it, and a program it relaunches inherits it with the environment.
    const uint64_t Start = NotePadEpoch(Clock().NowMicroseconds());
    std::string Reason;
    if (LoadPadScriptFile(Path, Start, &Reason)) return true;
    if (Why) *Why = std::string(Path) + " " + Reason;
    return false;
}
