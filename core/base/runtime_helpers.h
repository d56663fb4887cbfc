// The engine's portable layer over the console services and the C library:
// random numbers, memory copies, 8-bit C-string wrappers, text conversions,
// clocks, fixed system answers, the text clipboard and the platform start-up
// step. Float math lives in core/base/runtime_math.h.
// Costs: everything is a thin wrapper, O(length) at most; the clock helpers
// keep the console's float precision (fine for frame-sized intervals, coarse
// for long ones); the static text results rotate or are overwritten on the
// next call. Nothing here takes a lock: callers use it from one thread.
#pragma once

#include "core/base/core_types.h"
#include "core/base/runtime_math.h"

#include <cstdarg>

class FString;
class USystem;

// ---------------------------------------------------------------------------
// Random numbers.

// State of the seeded generator (appSeededFrand).
extern u32 GRandSeed;

// Seeds both generators; a seed of 0 becomes 1. Returns the seed used. Two
// programs seeded alike draw the same numbers from both generators, which the
// two-player game relies on.
u32 appRandInit(u32 Seed);
// 0 .. 0x7FFFFFFF.
s32 appRand();
// [0, 1).
float appFrand();
// Steps GRandSeed and returns its low 23 bits / 2^23, in [0, 1).
float appSeededFrand();
// Test hook: when set and it answers true, appFrand (Seeded 0) or
// appSeededFrand (Seeded 1) returns Value instead and leaves its generator alone.
extern bool (*GFrandOverride)(s32 Seeded, float& Value);
// The general generator's state (appRand, appFrand), for the two-player
// game's per-frame state check.
u64 appRandState();

// ---------------------------------------------------------------------------
// Memory.

// Smallest length for which an aligned appMemcpy takes the bulk (DMA) path.
extern s32 GDmaThreshold;

enum class EMemcpyPath : u8
{
    None,     // null pointer or nothing to copy
    Dma,      // 16-aligned, length >= GDmaThreshold: one bulk transfer
    Quadword, // 16-aligned below the threshold: 16 bytes at a time
    Word,     // 4-aligned: words, then the remaining bytes
    Library,  // anything else: the C library's memcpy
};

// The path appMemcpy takes for these arguments (depends on GDmaThreshold).
EMemcpyPath appMemcpyPath(const void* Dest, const void* Src, s32 Count);
// Non-overlapping copy; use appMemmove for overlapping ranges. Null pointers or
// a length of zero or less copy nothing.
void* appMemcpy(void* Dest, const void* Src, s32 Count);
void* appMemmove(void* Dest, const void* Src, s32 Count);
void* appMemset(void* Dest, s32 Value, s32 Count);
void appQsort(void* Base, s32 Count, s32 Size, int (*Compare)(const void*, const void*));

// One timed copy used by the DMA-threshold calibration: the cost of copying
// Length bytes by the bulk path (bDma) or by the quadword path, in
// appCpuCycles units.
typedef u32 (*FCopyCostFn)(s32 Length, bool bDma);
// Scans lengths from Start upward in steps of 16 below 65536 and returns the
// first length of the first run of four lengths where the bulk copy was
// cheaper, or 0x7FFFFFFF when there is no such run.
s32 appFindDmaThreshold(s32 Start, FCopyCostFn Cost);
// Measures real copies between two 64 KB buffers and sets GDmaThreshold.
void appCalibrateDmaThreshold();

// ---------------------------------------------------------------------------
// C strings (8-bit, zero-terminated). Thin wrappers over the C library unless
// noted; integer results are the console's 32-bit ones.

// Whether C is a decimal digit (of the 8-bit text the engine parses).
inline bool appIsDigit(char C)
{
    return C >= '0' && C <= '9';
}
// Value rounded up to a multiple of Align (a power of two).
inline s32 appRoundUp(s32 Value, s32 Align)
{
    return (Value + Align - 1) & ~(Align - 1);
}

s32 appStrlen(const char* Text);
const char* appStrstr(const char* Text, const char* Find);
char* appStrstr(char* Text, const char* Find);
const char* appStrchr(const char* Text, s32 C);
char* appStrchr(char* Text, s32 C);
const char* appStrrchr(const char* Text, s32 C);
char* appStrrchr(char* Text, s32 C);
char* appStrcat(char* Dest, const char* Src);
s32 appStrcmp(const char* A, const char* B);
char* appStrcpy(char* Dest, const char* Src);
s32 appStrncmp(const char* A, const char* B, s32 Count);
// strtol with the console's 32-bit long: out-of-range values saturate.
s32 appStrtol(const char* Text, char** End, s32 Base);
s32 appAtoi(const char* Text);
float appAtof(const char* Text);
// strncpy that always terminates: Dest[Count - 1] = 0. Count <= 0 copies
// nothing.
char* appStrncpy(char* Dest, const char* Src, s32 Count);
// Appends Src where Size is the whole capacity of Dest; the result is always
// terminated within Size.
char* appStrncat(char* Dest, const char* Src, s32 Size);
// Case-insensitive compares. The sign follows the first differing characters
// as they stand in the texts, not their lowered forms ('a' vs 'B' > 0).
s32 appStrcmpNoCase(const char* A, const char* B);
s32 appStricmp(const char* A, const char* B);
// The same over at most Count characters; Count <= 0 gives 0.
s32 appStrnicmp(const char* A, const char* B, s32 Count);
// Upper-cases ASCII a..z in place; returns Text.
char* appStrupr(char* Text);
// Unbounded vsprintf: callers size the buffer for the formatted text.
s32 appSprintf(char* Buffer, const char* Format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// Text conversions. Engine text is already 8-bit, so these two are identity.

inline const char* appTextToNarrow(const char* Text)
{
    return Text;
}
inline char* appTextToNarrow(char* Text)
{
    return Text;
}
inline const char* appNarrowToText(const char* Text)
{
    return Text;
}
inline char* appNarrowToText(char* Text)
{
    return Text;
}

// 16-bit text into a rotating static buffer: codes above 255 become 0x7F, at
// most 1023 characters. Null for null.
char* appWideToAnsi(const u16* Text);
inline char* appWideToAnsi(const char16_t* Text)
{
    return appWideToAnsi(reinterpret_cast<const u16*>(Text));
}
// Decimal text of N, valid until the next call.
const char* appIntToText(s32 N);

// ---------------------------------------------------------------------------
// Time, over the host clock. CPU clock of the console: 333 MHz.

constexpr s32 kCpuClockMHz = 333;

extern u64 GStartTime;         // system time (us) taken by appPlatformInit
extern float GSecondsPerCycle; // seconds per appCpuCycles unit
extern float GClockSeconds;    // the frame-locked game clock
// 1 when the game clock is real time (appSystemSeconds): the single-player
// program's clock. Core links no build variant: the program's variant sets
// it before main; 0 (the frame-locked clock) in programs without one.
extern s32 GClockRealTime;
extern u32 GQuitRequested; // ends the main loop when set

// Seconds since appPlatformInit (since system start before it), as float.
float appSystemSeconds();
// Milliseconds since system start, through a float: coarser as uptime grows,
// wraps at 2^32.
u32 appMilliseconds();
// Low 32 bits of the microsecond clock scaled to cycle units; differences
// times GSecondsPerCycle are seconds. Wraps about every 72 minutes, so only
// short intervals are meaningful.
u32 appCpuCycles();
// Delays the thread (negative values delay nothing).
void appSleepMicroseconds(float Microseconds);
// Waits until |Seconds| have elapsed on appSystemSeconds.
void appSleep(float Seconds);
// Local time; DayOfWeek 0 = Sunday; the last value is in microseconds.
void appSystemTime(s32& Year, s32& Month, s32& DayOfWeek, s32& Day, s32& Hour, s32& Min, s32& Sec,
                   s32& MicroSec);
// The game clock: real time (appSystemSeconds) with GClockRealTime set,
// else GClockSeconds.
float appClockSeconds();
// Advances the frame-locked game clock by one frame of 0.05 s (20 frames a second whatever
// the real frame rate). The main loop calls it once per frame.
void appClockTick();
void appRequestQuit();

// ---------------------------------------------------------------------------
// System queries and small services.

const char* appGetUserName();
const char* appGetComputerName();
const char* appGetGameName();
const char* appBaseDir();
const char* appTimestamp();

// The text clipboard used by the player controller's copy and paste.
void appClipboardCopy(const char* Text);
FString appClipboardPaste();

// Drops, without freeing, the heap storage of the static strings above
// (appIntToText's and the clipboard's). Run it before the engine heap is reset
// for a restart within the process, or the next use would write into memory
// the fresh heap has handed out again.
void appForgetRuntimeStrings();

// The console's debug LEDs; this host has none and keeps the last value.
extern u8 GDebugLedBits;
void appSetDebugLeds(u32 Bits);

// Hooks without effect, kept as call points.
void appEmptyHook();                               // level tick, viewport clean-up
void appGameEngineInitHook();                      // game engine initialisation
void appOpenURLHook();                             // game engine URL opening
void appStringPoolReadyHook();                     // after the string-buffer pool exists
void appLinkerReportHook(const char* Format, ...); // linker reports

// ---------------------------------------------------------------------------
// Platform start-up, the last step of Core start-up.

// The one system object, made by the CreateSystemObject hook.
extern USystem* GSys;

// Steps of appPlatformInit that need later subsystems; each installs itself.
// A null hook is skipped.
struct FPlatformInitHooks
{
    void (*CreateSystemObject)() = nullptr;    // makes GSys and roots it
    void (*MarkSuppressedNames)() = nullptr;   // flags GSys's "Suppress" names (classic name mode only)
    void (*InstallAltFileManager)() = nullptr; // installs the block-file manager as GFileManagerAlt
};
extern FPlatformInitHooks GPlatformInitHooks;

// Seeds the generators, runs the hooks, starts the clocks and calibrates the
// copy threshold.
void appPlatformInit();
