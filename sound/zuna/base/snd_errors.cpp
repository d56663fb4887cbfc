/*
 * Turns sound engine error codes into text and sends them, like the blocks of failed asserts, to
 * the debug output. A report first passes a table of per-code marks, then joins the plain print,
 * which looks up the text and adds the detail. Both kinds of message end in SND_fn_vDebugPrint,
 * where the capture hook, if set, gets the text ahead of DebugPrint. A failed assert goes on to
 * appFailedCheck.
 */
#include "sound/zuna/base/snd_errors.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"

#include <cstdarg>
#include <cstdio>

SND_tdfnDebugCapture SND_g_pfnDebugCapture = nullptr;

namespace
{
struct SND_tdstErrorRow
{
    u16 uwCode;
    const char* szText;
};

constexpr u16 kEndOfTable = 0xFFFF;

// Scanned in order; codes 18 and 20 have no text.
const SND_tdstErrorRow GErrorTable[] = {
    {0, "Sound Engine Fatal Error"},
    {1, "Cannot allocate main memory-block for sound engine"},
    {2, "Possible DeadLock with Sound Engine"},
    {3, "Detected Re-entrance in SoundLibrary"},
    {4, "Sound Engine cannot be used before initialization"},
    {5, "Sound Engine cannot be runned on this Machine. Missing component:"},
    {6, " text of the error # E_uwSndFatalError4"},
    {7, " Start of warning (this string should never be called)"},
    {8, "Warning: an error occured in SND library"},
    {9, "This sound file is obsolet"},
    {10, "Cannot allocate memory for sound data"},
    {11, "Cannot (re)allocate memory for sound data"},
    {12, "Cannot open file"},
    {13, "Error reading file"},
    {14, "INI file for Sound options cannot be found"},
    {15, "error while loading from script "},
    {16, "Cannot dynamically resolve function "},
    {17, "Cannot load DLL "},
    {19, " Missing Windows-Resource for Sound Library"},
    {21, " Too many Events for SOUND3D "},
    {22, " Invalid type of Sound Event "},
    {23, " Too many Voices for SNDPLAY "},
    {24, " Invalid type of Sound Resource "},
    {25, " Too many Voices for SNDSEQ"},
    {26, " Too many Voices for SNDXD "},
    {27, " Too many Voices for SNDSwitch"},
    {28, " Too many Voices for SNDSplits"},
    {29, " Invalid dynamic parameters for resource "},
    {30, " Invalid static parameters for resource "},
    {31, "Multi-threading not allowed with SoundLibrary"},
    {32, "Problem with your sound card"},
    {33, "Cannot create Wave thread"},
    {34, "Cannot create thread"},
    {35, "Cannot create user bank"},
    {36, "Mixer : No mixer available"},
    {37, "Mixer : No mixer Id available"},
    {38, "Mixer : Open command"},
    {39, "Mixer : Getcaps command"},
    {40, "Mixer : close command"},
    {41, "Sound Event is in no sound bank"},
    {42, "Bank containing sound event is not loaded"},
    {kEndOfTable, ""},
};
// A new row needs this count raised too; a code above 43 also needs a larger GReportMarks, or its
// reports print every time.
static_assert(sizeof(GErrorTable) / sizeof(GErrorTable[0]) == 42, "41 codes and the terminator");

// One mark per code 0..43, set once the code has been reported.
u32 GReportMarks[44] = {};

constexpr u32 kAssertBufferSize = 1024;
} // namespace

void SND_fn_vDebugPrint(const char* szFormat, ...)
{
    char Text[2048];
    va_list Args;
    va_start(Args, szFormat);
    // Longer text is cut to 2047 characters plus the terminator.
    std::vsnprintf(Text, sizeof(Text), szFormat, Args);
    va_end(Args);
    if (SND_g_pfnDebugCapture) SND_g_pfnDebugCapture(Text);
    // Passed as an argument, not as the format, so a percent sign in the finished text is not
    // expanded again.
    DebugPrint("%s", Text);
}

const char* SND_fn_szGetErrorText(u32 ulCode)
{
    // The loop stops before comparing the terminator, so code 0xFFFF also answers "Unknown error".
    // The comparison uses all 32 bits: 0x10008 does not match row 8.
    for (const SND_tdstErrorRow* Row = GErrorTable; Row->uwCode != kEndOfTable; ++Row)
        if (Row->uwCode == ulCode) return Row->szText;
    return "Unknown error";
}

void SND_fn_vPrintError(u32 ulCode, const char* szDetail)
{
    SND_fn_vDebugPrint("%s: %s\n", SND_fn_szGetErrorText(ulCode), szDetail ? szDetail : "");
}

void SND_fn_vReportError(u32 ulCode, const char* szDetail, s32)
{
    // Codes beyond the marks have no text; they print every time.
    if (ulCode < sizeof(GReportMarks) / sizeof(GReportMarks[0]))
    {
        // The mark belongs to the code alone: after one report of code 10, a second with another
        // detail stays silent. Codes 18, 20 and 43 have marks but no text, so they print "Unknown
        // error" once.
        if (GReportMarks[ulCode]) return;
        // Set before printing, so a capture hook that reports the same code again returns at once
        // instead of recursing.
        GReportMarks[ulCode] = 1;
    }
    SND_fn_vPrintError(ulCode, szDetail);
}

void SND_fn_vClearReportMarks()
{
    for (u32& Mark : GReportMarks)
        Mark = 0;
}

void SND_fn_vAssertFailed(const char* szCondition, const char* szFile, s32 lLine)
{
    SND_fn_vAssertFailedWithCause(szCondition, szFile, lLine,
                                  "unknown cause; contact Dev Sound Team; thanks you for your cooperation.");
}

void SND_fn_vAssertFailedWithCause(const char* szCondition, const char* szFile, s32 lLine,
                                   const char* szCause)
{
    char Block[kAssertBufferSize];
    // The location comes last, so an overlong condition or cause pushes it out of the block first.
    std::snprintf(Block, sizeof(Block),
                  "\n================================================\nSOUND ASSERT FAILED: "
                  "assert(%s)\nPossible cause: %s\nLOCATION: %s:%d\n"
                  "================================================\n",
                  szCondition, szCause, szFile, lLine);
    // Must come before appFailedCheck, since this function is declared noreturn and nothing after
    // that call may run.
    SND_fn_vDebugPrint("%s", Block);
    appFailedCheck(Block);
}
