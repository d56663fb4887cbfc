// The console's pad: buffered reads of the buttons and the analog stick.
// The host's pad is the desk's keyboard and game controllers (SetLivePad, fed
// by the SDL layer); a test or a pad script file may set a script of timed
// button states instead, which then decides alone: a read answers the state
// in force at the host clock's current time (no input: nothing held, stick
// centred). Each read is a lock and a walk of the script.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <cstddef>
#include <string>
#include <vector>

// Button bits.
constexpr uint32_t PSP_CTRL_SELECT = 0x000001;
constexpr uint32_t PSP_CTRL_START = 0x000008;
constexpr uint32_t PSP_CTRL_UP = 0x000010;
constexpr uint32_t PSP_CTRL_RIGHT = 0x000020;
constexpr uint32_t PSP_CTRL_DOWN = 0x000040;
constexpr uint32_t PSP_CTRL_LEFT = 0x000080;
constexpr uint32_t PSP_CTRL_LTRIGGER = 0x000100;
constexpr uint32_t PSP_CTRL_RTRIGGER = 0x000200;
constexpr uint32_t PSP_CTRL_TRIANGLE = 0x001000;
constexpr uint32_t PSP_CTRL_CIRCLE = 0x002000;
constexpr uint32_t PSP_CTRL_CROSS = 0x004000;
constexpr uint32_t PSP_CTRL_SQUARE = 0x008000;
constexpr uint32_t PSP_CTRL_HOME = 0x010000;

// Sampling modes.
constexpr int32_t PSP_CTRL_MODE_DIGITAL = 0;
constexpr int32_t PSP_CTRL_MODE_ANALOG = 1;

// One pad sample (16 bytes).
struct SceCtrlData
{
    uint32_t TimeStamp; // microseconds, low word of the host clock
    uint32_t Buttons;
    uint8_t Lx;
    uint8_t Ly;
    uint8_t Rsrv[6];
};
static_assert(sizeof(SceCtrlData) == 16);

extern "C"
{
    // The previous mode.
    int32_t sceCtrlSetSamplingMode(int32_t Mode);
    int32_t sceCtrlGetSamplingMode(int32_t* Mode);
    int32_t sceCtrlSetSamplingCycle(int32_t Cycle);
    // Count samples of the current state (buttons held are set bits); the
    // number of samples written.
    int32_t sceCtrlReadBufferPositive(SceCtrlData* Data, int32_t Count);
    int32_t sceCtrlPeekBufferPositive(SceCtrlData* Data, int32_t Count);
}

namespace host
{
struct PadState
{
    uint64_t FromMicroseconds; // host clock time from which it holds
    uint32_t Buttons;
    uint8_t Lx = 128;
    uint8_t Ly = 128;
    // Characters typed once when the state's time comes (kTypedBackspace
    // deletes one).
    std::u16string Typed = {};
};
// Replaces the pad's script (states in time order); empty: no script (the
// live state answers).
void SetPadScript(const std::vector<PadState>& Script);
// The live pad, what the keyboard and controllers hold now: what a read
// answers while no script is set. A button pressed, or a stick axis pushed
// away from the centre, shows for at least 60 ms of the host clock even when
// it was let go sooner, so a tap shorter than the game's frame is not lost.
void SetLivePad(uint32_t Buttons, uint8_t Lx, uint8_t Ly);
// True while a pad script is set (the live pad is then not read).
bool PadScripted();

// Typing. While the program wants typed text (a page that takes a name is
// open), the desk's letter, digit and space keys type their characters and
// Backspace types kTypedBackspace, instead of holding pad buttons. A pad
// script types with its "type" lines instead and alone.
constexpr char16_t kTypedBackspace = u'\b';
void SetTypingWanted(bool On);
bool TypingWanted();
// The desk's keyboard typed Character; dropped while typing is not wanted.
void TypeCharacter(char16_t Character);
// What was typed since the last call, in order: with a pad script, its
// lines whose time has come; else the desk's keyboard.
std::u16string TakeTypedText();
// Digital mode, no input, no script.
void ResetPad();

// A pad script file is text, one state a line:
//   <milliseconds> <buttons> [<stick x> <stick y>]
// the time from which the state holds (host clock, never decreasing from
// line to line), the button bits (decimal, or hexadecimal with "0x") and
// both stick bytes (0-255; 128 each when left out), or
//   <milliseconds> type <text>
// which types the text (printable ASCII after the one space; "\b" deletes
// a character, "\\" is a backslash) and keeps the buttons and stick as they
// were. Blank lines and lines starting with '#' are skipped. At most
// kPadScriptStates states.
constexpr size_t kPadScriptStates = 65536;
// Parses a pad script; false (Script untouched) on any malformed line.
bool ParsePadScript(const char* Text, size_t Length, std::vector<PadState>& Script);
// Reads and installs the pad script of a host file, its times counted from
// StartMicroseconds of the host clock; false when it cannot be read or
// parsed (the pad's script is then left as it was), with the reason in
// *Why when given. Only a regular file of at most kPadScriptBytes is read.
constexpr size_t kPadScriptBytes = 16u << 20;
bool LoadPadScriptFile(const char* HostPath, uint64_t StartMicroseconds = 0, std::string* Why = nullptr);
// The run's start on the host clock (microseconds, decimal): set by the first
// program that loads a script from the environment, inherited by the
// programs it relaunches.
constexpr const char* kPadEpochVariable = "HALVORN_PAD_EPOCH";
// The script named by the environment variable HALVORN_PAD_SCRIPT, when set,
// its times counted from the run's start (kPadEpochVariable), so that one
// script goes on across a relaunch; false when it is set but cannot be
// loaded, with the path and the reason in *Why when given.
bool LoadPadScriptFromEnvironment(std::string* Why = nullptr);
// The run's start the environment notes (kPadEpochVariable), when it is a
// whole number not later than Now (a later one would hold the script back);
// else Now, then noted in the environment.
uint64_t NotePadEpoch(uint64_t Now);
} // namespace host
