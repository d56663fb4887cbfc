/*
 * Implements the engine's basic runtime services over the host's C library and clock: random
 * numbers, memory copies, C strings, text conversions, time and start-up. appPlatformInit ties
 * them together: it seeds the random generators, runs the optional hooks, sets the start time that
 * appSystemSeconds counts from, and measures the length from which appMemcpy picks its Dma path.
 * The state is in plain globals without locks, and some text results live in shared storage that a
 * later call overwrites.
 */
#include "core/base/runtime_helpers.h"

#include "core/containers/containers.h"
#include "platform/host/kernel/host_clock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

u32 GRandSeed = 0;
// The smallest fully aligned copy that takes the Dma path. At 16 every such copy does, until the
// calibration replaces the value.
s32 GDmaThreshold = 16;
u64 GStartTime = 0;
float GSecondsPerCycle = 0.0f;
float GClockSeconds = 0.0f;
s32 GClockRealTime = 0;
u32 GQuitRequested = 0;
u8 GDebugLedBits = 0;
USystem* GSys = nullptr;
FPlatformInitHooks GPlatformInitHooks;

// ---------------------------------------------------------------------------
// Random numbers.

namespace
{
// The general generator: a permuted congruential generator (64-bit state,
// 32-bit output). Software only, so equal seeds give equal sequences on every
// machine.
struct FRandomGenerator
{
    static constexpr u64 kMultiplier = 6364136223846793005ull;
    static constexpr u64 kIncrement = 1442695040888963407ull;
    u64 State = 0x853C49E6748FEA9Bull;

    void Seed(u32 Value)
    {
        // Clearing the state first makes the sequence depend on the seed alone, not on earlier
        // draws. The steps before and after the addition mix the seed into the state.
        State = 0;
        Next();
        State += Value;
        Next();
    }
    u32 Next()
    {
        u64 Old = State;
        State = Old * kMultiplier + kIncrement;
        u32 XorShifted = static_cast<u32>(((Old >> 18u) ^ Old) >> 27u);
        // The top five bits give a rotation of 0 to 31.
        u32 Rotation = static_cast<u32>(Old >> 59u);
        // Rotates right. The mask keeps the left shift in range when Rotation is 0, as shifting a
        // 32-bit value by 32 is undefined.
        return (XorShifted >> Rotation) | (XorShifted << ((32u - Rotation) & 31u));
    }
};

FRandomGenerator GRandomGenerator;

float FloatFromBits(u32 Bits)
{
    float Result;
    memcpy(&Result, &Bits, sizeof(Result));
    return Result;
}
} // namespace

u32 appRandInit(u32 Seed)
{
    // Seeds 0 and 1 therefore give the same sequence, and the caller gets back the seed really
    // used.
    if (Seed == 0) Seed = 1;
    GRandomGenerator.Seed(Seed);
    GRandSeed = Seed;
    return Seed;
}

s32 appRand()
{
    // Drops the sign bit, so the result runs from 0 to 0x7FFFFFFF.
    return static_cast<s32>(GRandomGenerator.Next() & 0x7FFFFFFFu);
}

u64 appRandState()
{
    return GRandomGenerator.State;
}

// When set and returning true, replaces a draw with Value, and the generator behind that draw does
// not advance. Seeded is 0 from appFrand and 1 from appSeededFrand.
bool (*GFrandOverride)(s32 Seeded, float& Value) = nullptr;

float appFrand()
{
    float Scripted;
    if (GFrandOverride && GFrandOverride(0, Scripted)) return Scripted;
    // A float in [1, 2) from 23 random mantissa bits, shifted down to [0, 1).
    return FloatFromBits(0x3F800000u | (GRandomGenerator.Next() >> 9)) - 1.0f;
}

float appSeededFrand()
{
    float Scripted;
    if (GFrandOverride && GFrandOverride(1, Scripted)) return Scripted;
    // This sequence depends on GRandSeed alone, apart from the general generator, so setting
    // GRandSeed replays it. From 0 the seed becomes 0x3619636B; its low 23 bits, 0x19636B, give
    // about 0.198.
    GRandSeed = GRandSeed * 0x0BB38435u + 0x3619636Bu;
    return FloatFromBits(0x3F800000u | (GRandSeed & 0x007FFFFFu)) - 1.0f;
}

// ---------------------------------------------------------------------------
// Memory.

EMemcpyPath appMemcpyPath(const void* Dest, const void* Src, s32 Count)
{
    if (!Dest || !Src || Count <= 0) return EMemcpyPath::None;
    const uintptr_t D = reinterpret_cast<uintptr_t>(Dest);
    const uintptr_t S = reinterpret_cast<uintptr_t>(Src);
    // The combined value has its low four bits clear only if both addresses and the count are
    // multiples of 16. Aligned addresses with a count of 20 fall through to Word.
    if (((D | S | static_cast<uintptr_t>(Count)) & 15) == 0)
        return Count >= GDmaThreshold ? EMemcpyPath::Dma : EMemcpyPath::Quadword;
    if (((D | S) & 3) == 0) return EMemcpyPath::Word;
    return EMemcpyPath::Library;
}

// The ranges must not overlap; appMemmove is for those that do. A null pointer or a count of zero
// or less copies nothing, and Dest is returned in every case.
void* appMemcpy(void* Dest, const void* Src, s32 Count)
{
    u8* D = static_cast<u8*>(Dest);
    const u8* S = static_cast<const u8*>(Src);
    switch (appMemcpyPath(Dest, Src, Count))
    {
    case EMemcpyPath::None:
        break;
    case EMemcpyPath::Dma:
    // On this host both paths are one plain memcpy; the Dma path differs only in how it is chosen.
    case EMemcpyPath::Library:
        memcpy(D, S, static_cast<size_t>(Count));
        break;
    case EMemcpyPath::Quadword:
        // Needs no tail loop, since this path is chosen only for multiples of 16.
        for (s32 I = 0; I < Count; I += 16)
            memcpy(D + I, S + I, 16);
        break;
    case EMemcpyPath::Word:
    {
        // A count of 22 copies five words, then the last two bytes singly.
        const s32 Words = Count / 4;
        for (s32 I = 0; I < Words; ++I)
            memcpy(D + I * 4, S + I * 4, 4);
        for (s32 I = Words * 4; I < Count; ++I)
            D[I] = S[I];
        break;
    }
    }
    return Dest;
}

void* appMemmove(void* Dest, const void* Src, s32 Count)
{
    // Count must not be negative, as the cast would make it a huge size; appMemcpy's test for that
    // is not repeated here.
    return memmove(Dest, Src, static_cast<size_t>(Count));
}

void* appMemset(void* Dest, s32 Value, s32 Count)
{
    return memset(Dest, Value, static_cast<size_t>(Count));
}

void appQsort(void* Base, s32 Count, s32 Size, int (*Compare)(const void*, const void*))
{
    qsort(Base, static_cast<size_t>(Count), static_cast<size_t>(Size), Compare);
}

// Looks for the first length from which Dma is cheaper four times running, in steps of 16 bytes,
// and returns where that run began. With wins at 64, 80, 96 and 112 the answer is 64. A tie counts
// as a loss and restarts the run, so one lucky measurement does not decide.
s32 appFindDmaThreshold(s32 Start, FCopyCostFn Cost)
{
    s32 Wins = 0;
    s32 RunStart = 0;
    for (s32 Length = Start; Length < 65536; Length += 16)
    {
        const u32 Quadword = Cost(Length, false);
        const u32 Dma = Cost(Length, true);
        if (Dma < Quadword)
        {
            if (Wins == 0) RunStart = Length;
            if (++Wins == 4) return RunStart;
        }
        else
        {
            Wins = 0;
        }
    }
    // No run was found. The Dma path needs a multiple of 16, and no such s32 reaches this value,
    // so the path is never taken.
    return 0x7FFFFFFF;
}

namespace
{
u8* GCalibrationSource = nullptr;
u8* GCalibrationDest = nullptr;

// Forces the path through GDmaThreshold, as the copy itself decides by it.
u32 MeasureCopy(s32 Length, bool bDma)
{
    // A threshold equal to Length selects Dma, while 65536 is above every length tried and selects
    // Quadword. This holds only for multiples of 16 and 16-byte aligned buffers.
    GDmaThreshold = bDma ? Length : 65536;
    const u32 Begin = appCpuCycles();
    appMemcpy(GCalibrationDest, GCalibrationSource, Length);
    return appCpuCycles() - Begin;
}
} // namespace

void appCalibrateDmaThreshold()
{
    // Read before measuring, because MeasureCopy overwrites the threshold on each call.
    const s32 Start = GDmaThreshold;
    GCalibrationSource = static_cast<u8*>(aligned_alloc(16, 65536));
    GCalibrationDest = static_cast<u8*>(aligned_alloc(16, 65536));
    if (GCalibrationSource && GCalibrationDest)
    {
        memset(GCalibrationSource, 0, 65536);
        // Also replaces the value the last measurement left behind. If a buffer could not be
        // allocated, nothing was measured and the old threshold stands.
        GDmaThreshold = appFindDmaThreshold(Start, MeasureCopy);
    }
    free(GCalibrationSource);
    free(GCalibrationDest);
    GCalibrationSource = GCalibrationDest = nullptr;
}

// ---------------------------------------------------------------------------
// C strings.

s32 appStrlen(const char* Text)
{
    return static_cast<s32>(strlen(Text));
}
const char* appStrstr(const char* Text, const char* Find)
{
    return strstr(Text, Find);
}
char* appStrstr(char* Text, const char* Find)
{
    return strstr(Text, Find);
}
const char* appStrchr(const char* Text, s32 C)
{
    return strchr(Text, C);
}
char* appStrchr(char* Text, s32 C)
{
    return strchr(Text, C);
}
const char* appStrrchr(const char* Text, s32 C)
{
    return strrchr(Text, C);
}
char* appStrrchr(char* Text, s32 C)
{
    return strrchr(Text, C);
}
char* appStrcat(char* Dest, const char* Src)
{
    return strcat(Dest, Src);
}
s32 appStrcmp(const char* A, const char* B)
{
    return strcmp(A, B);
}
char* appStrcpy(char* Dest, const char* Src)
{
    return strcpy(Dest, Src);
}
s32 appStrncmp(const char* A, const char* B, s32 Count)
{
    return strncmp(A, B, static_cast<size_t>(Count));
}

s32 appStrtol(const char* Text, char** End, s32 Base)
{
    // The host's long is 64 bits; the console's saturated at 32.
    const long Value = strtol(Text, End, Base);
    // Clamps and sets errno as strtol does for its own range: "3000000000" gives 2147483647 and
    // ERANGE.
    if (Value > INT32_MAX)
    {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (Value < INT32_MIN)
    {
        errno = ERANGE;
        return INT32_MIN;
    }
    return static_cast<s32>(Value);
}

s32 appAtoi(const char* Text)
{
    return appStrtol(Text, nullptr, 10);
}

float appAtof(const char* Text)
{
    return static_cast<float>(strtod(Text, nullptr));
}

char* appStrncpy(char* Dest, const char* Src, s32 Count)
{
    if (Count <= 0) return Dest;
    // As strncpy with the last byte always the terminator: the text, cut to
    // Count - 1 bytes, then zeros to the end of the buffer.
    const size_t Size = static_cast<size_t>(Count);
    // Reads at most Size - 1 bytes of Src, which leaves room for the terminator. With Count 8,
    // "abc" is copied as three bytes followed by five zeros; with Count 4, "abcdef" becomes "abc".
    const size_t Length = strnlen(Src, Size - 1);
    memcpy(Dest, Src, Length);
    memset(Dest + Length, 0, Size - Length);
    return Dest;
}

char* appStrncat(char* Dest, const char* Src, s32 Size)
{
    const s32 Length = appStrlen(Dest);
    // Size is the whole buffer of Dest, not the number of characters to add as in strncat. With
    // Size 8 and "abcde" in Dest, Room is 3: two more characters and the terminator.
    const s32 Room = Size - Length;
    if (Room > 0) appStrncpy(Dest + Length, Src, Room);
    // Matters when Dest already fills the buffer: nothing is appended, and the text is cut to Size
    // - 1 characters.
    if (Size > 0) Dest[Size - 1] = 0;
    return Dest;
}

namespace
{
inline s32 LowerAscii(s32 C)
{
    // Folds only A to Z, whatever the locale, so other characters must match exactly.
    return (C >= 'A' && C <= 'Z') ? C + ('a' - 'A') : C;
}

// Characters as they stand, signed like the console's char.
inline s32 CharAt(const char* Text, s32 Index)
{
    return static_cast<signed char>(Text[Index]);
}

s32 CompareNoCase(const char* A, const char* B, s32 Count)
{
    for (s32 I = 0; I < Count; ++I)
    {
        const s32 CA = CharAt(A, I);
        const s32 CB = CharAt(B, I);
        // Letters are folded for the test, but the result is the difference of the characters as
        // stored: "a" against "B" gives 97 - 66 = 31.
        if (LowerAscii(CA) != LowerAscii(CB)) return CA - CB;
        // The characters match at this point apart from case, so a zero in A means B ends here
        // too.
        if (CA == 0) return 0;
    }
    return 0;
}
} // namespace

s32 appStrcmpNoCase(const char* A, const char* B)
{
    return CompareNoCase(A, B, INT32_MAX);
}
s32 appStricmp(const char* A, const char* B)
{
    return CompareNoCase(A, B, INT32_MAX);
}
s32 appStrnicmp(const char* A, const char* B, s32 Count)
{
    return Count <= 0 ? 0 : CompareNoCase(A, B, Count);
}

char* appStrupr(char* Text)
{
    for (char* P = Text; *P; ++P)
        if (*P >= 'a' && *P <= 'z') *P = static_cast<char>(*P - ('a' - 'A'));
    return Text;
}

s32 appSprintf(char* Buffer, const char* Format, ...)
{
    va_list Args;
    va_start(Args, Format);
    const s32 Result = vsprintf(Buffer, Format, Args);
    va_end(Args);
    return Result;
}

// ---------------------------------------------------------------------------
// Text conversions.

namespace
{
// Static strings made on first use in static storage and never destroyed, so
// neither a program's exit nor a heap reset runs their destructors.
struct FStaticText
{
    alignas(FString) u8 Storage[sizeof(FString)];
    FString* Text = nullptr;
    FString& Get()
    {
        // Built in place on first use, so no FString is constructed, and no heap needed, during
        // static initialisation.
        if (!Text) Text = new (Storage) FString();
        return *Text;
    }
    // Forgets the text without freeing it: its storage belonged to a heap that
    // is about to be reset, and no word of it is kept.
    void Forget()
    {
        Text = nullptr;
        std::memset(Storage, 0, sizeof(Storage));
    }
};

FStaticText GIntText;
FStaticText GClipboard;

FString& IntText()
{
    return GIntText.Get();
}
FString& Clipboard()
{
    return GClipboard.Get();
}
} // namespace

void appForgetRuntimeStrings()
{
    // Has to run before the heap is reset; the next use of either text builds it afresh.
    GIntText.Forget();
    GClipboard.Forget();
}

char* appWideToAnsi(const u16* Text)
{
    if (!Text) return nullptr;
    // The result lies in a buffer from appStaticString, not in memory the caller owns. Text is cut
    // to kStaticStringSize - 1 characters, and units of 256 and above become 0x7F.
    char* Result = appStaticString();
    s32 Count = 0;
    for (; Count < kStaticStringSize - 1 && Text[Count]; ++Count)
        Result[Count] = Text[Count] < 256 ? static_cast<char>(Text[Count]) : 0x7F;
    Result[Count] = 0;
    return Result;
}

const char* appIntToText(s32 N)
{
    // Digits from the remainders' absolute values, so the most negative value
    // needs no negation.
    char Digits[16];
    // Filled from the end backwards, as the lowest digit comes first. The longest value,
    // -2147483648, needs 11 characters and the terminator.
    char* P = Digits + sizeof(Digits);
    *--P = 0;
    s32 Rest = N;
    do
    {
        // The remainder takes the sign of Rest: -120 yields 0, -2 and -1, written as 0, 2 and 1
        // before the minus sign goes in front. The loop body runs once even for 0, which gives
        // "0".
        const s32 Digit = Rest % 10;
        *--P = static_cast<char>('0' + (Digit < 0 ? -Digit : Digit));
        Rest /= 10;
    } while (Rest != 0);
    if (N < 0) *--P = '-';

    // Digits ends with this call, so the text is moved to a shared string. The returned pointer is
    // good only until the next call.
    FString& Text = IntText();
    Text = P;
    return *Text;
}

// ---------------------------------------------------------------------------
// Time.

float appSystemSeconds()
{
    // GStartTime is 0 until appPlatformInit sets it; before that this is the host clock's own
    // reading.
    const u64 Elapsed = host::Clock().NowMicroseconds() - GStartTime;
    return static_cast<float>(Elapsed) * 0.000001f;
}

u32 appMilliseconds()
{
    // Counts from the clock's own zero, not from GStartTime, so it does not line up with
    // appSystemSeconds.
    const float Milliseconds = static_cast<float>(host::Clock().NowMicroseconds()) * 0.001f;
    // Going through 64 bits makes a large count wrap at 32 bits; a direct conversion of a float
    // out of range would be undefined.
    return static_cast<u32>(static_cast<u64>(Milliseconds));
}

u32 appCpuCycles()
{
    const u32 Low = static_cast<u32>(host::Clock().NowMicroseconds());
    // Microseconds times MHz are cycles, and the last factor makes the unit a thousand cycles.
    // GSecondsPerCycle is scaled to match: one second gives 1000 * kCpuClockMHz, which multiplies
    // back to 1.
    return static_cast<u32>(static_cast<float>(Low) * static_cast<float>(kCpuClockMHz) * 0.001f);
}

void appSleepMicroseconds(float Microseconds)
{
    // The fraction is dropped, so less than one microsecond does not sleep at all. Unlike
    // appSleep, it does not check how long the delay lasted.
    const s32 Whole = static_cast<s32>(Microseconds);
    if (Whole > 0) host::Clock().Delay(static_cast<u64>(Whole));
}

void appSleep(float Seconds)
{
    // Sleeps for what is left until the clock has moved that far (a sleep
    // may end early); at least a microsecond each time, so it always ends.
    const float Start = appSystemSeconds();
    // A negative time sleeps as long as its positive value.
    const float Wanted = appFabs(Seconds);
    for (float Passed = 0.0f; Passed < Wanted; Passed = appFabs(appSystemSeconds() - Start))
    {
        const float Left = (Wanted - Passed) * 1000000.0f;
        // Rounds up, so 250.5 microseconds left asks for 251.
        host::Clock().Delay(Left < 1.0f ? 1u : static_cast<u64>(Left) + 1u);
    }
}

namespace
{
// Day of the week of a Gregorian date, 0 = Sunday.
s32 DayOfWeek(s32 Year, s32 Month, s32 Day)
{
    static const s32 Offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year. For 1 January 2000 the sum is 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and the
    // remainder 6 is Saturday.
    if (Month < 3) Year -= 1;
    return (Year + Year / 4 - Year / 100 + Year / 400 + Offsets[Month - 1] + Day) % 7;
}
} // namespace

void appSystemTime(s32& Year, s32& Month, s32& DayOfWeekOut, s32& Day, s32& Hour, s32& Min, s32& Sec,
                   s32& MicroSec)
{
    host::ClockSource& Clock = host::Clock();
    // The zone offset is added by hand and the sum split as if it were UTC, so the C library's own
    // time zone setting plays no part.
    const time_t Local = static_cast<time_t>(Clock.WallSeconds() + s64(Clock.TimeZoneMinutes()) * 60);
    std::tm Fields;
    gmtime_r(&Local, &Fields);
    Year = Fields.tm_year + 1900;
    Month = Fields.tm_mon + 1;
    Day = Fields.tm_mday;
    Hour = Fields.tm_hour;
    Min = Fields.tm_min;
    Sec = Fields.tm_sec;
    // Taken from the microsecond clock, not from the wall time that gives the other fields.
    MicroSec = static_cast<s32>(Clock.NowMicroseconds() % 1000000u);
    DayOfWeekOut = DayOfWeek(Year, Month, Day);
}

float appClockSeconds()
{
    return GClockRealTime ? appSystemSeconds() : GClockSeconds;
}

void appClockTick()
{
    // A fixed step: twenty ticks make one second of game time, however long they really took. It
    // shows in appClockSeconds only while GClockRealTime is 0.
    GClockSeconds += 0.05f;
}

void appRequestQuit()
{
    GQuitRequested = 1;
}

// ---------------------------------------------------------------------------
// System queries and small services.

const char* appGetUserName()
{
    return "User";
}
const char* appGetComputerName()
{
    return "Computer";
}
const char* appGetGameName()
{
    return "MorrowgatePSP_Game";
}

const char* appBaseDir()
{
    static char Buffer[256];
    Buffer[0] = 0;
    return Buffer;
}

const char* appTimestamp()
{
    return "";
}

void appClipboardCopy(const char* Text)
{
    // A null Text empties the clipboard.
    Clipboard() = Text ? Text : "";
}

FString appClipboardPaste()
{
    return FString(*Clipboard());
}

void appSetDebugLeds(u32 Bits)
{
    GDebugLedBits = static_cast<u8>(Bits & 0xFF);
}

void appEmptyHook() {}
void appGameEngineInitHook() {}
void appOpenURLHook() {}
void appStringPoolReadyHook() {}
void appLinkerReportHook(const char*, ...) {}

// ---------------------------------------------------------------------------
// Platform start-up.

void appPlatformInit()
{
    // A fixed seed starts each run with the same random sequence, and comes before the hooks so
    // that they can already draw.
    appRandInit(30091976);
    if (GPlatformInitHooks.CreateSystemObject) GPlatformInitHooks.CreateSystemObject();
    if (GPlatformInitHooks.MarkSuppressedNames) GPlatformInitHooks.MarkSuppressedNames();
    // appSystemSeconds counts from here: the two hooks above are left out, while the calibration
    // below is included.
    GStartTime = host::Clock().NowMicroseconds();
    GSecondsPerCycle = 0.001f / static_cast<float>(kCpuClockMHz);
    appCalibrateDmaThreshold();
    if (GPlatformInitHooks.InstallAltFileManager) GPlatformInitHooks.InstallAltFileManager();
}
