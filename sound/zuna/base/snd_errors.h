// Error reporting of the sound engine. Every failure the engine reports is a
// small code with a fixed English text; the engine never formats an error text
// of its own. Reports go to the debug output: a plain print every time, or a
// report that prints only the first time its code comes up in a run. Failed
// internal checks print an assert block and stop the program through the
// engine's fatal check.
#pragma once

#include "core/base/core_types.h"

// The general warning whose detail text says what went wrong.
constexpr u16 SND_E_uwWarning = 8;
// An allocation failed.
constexpr u16 SND_E_uwNotEnoughMemory = 10;

// The text of an error code; "Unknown error" for a code without a text.
const char* SND_fn_szGetErrorText(u32 ulCode);

// Prints "<code text>: <detail>\n" every time.
void SND_fn_vPrintError(u32 ulCode, const char* szDetail);

// Prints like SND_fn_vPrintError the first time the code is reported in this
// run, nothing afterwards. The level is accepted and ignored.
void SND_fn_vReportError(u32 ulCode, const char* szDetail, s32 lLevel);
// Turns every report mark off again, so the next report of each code prints
// (a fresh run of the engine; tests).
void SND_fn_vClearReportMarks();

// A failed internal check with the standard cause text; does not return.
[[noreturn]] void SND_fn_vAssertFailed(const char* szCondition, const char* szFile, s32 lLine);

// A failed internal check with a cause; prints the assert block (cut to 1023
// characters) and stops the program.
[[noreturn]] void SND_fn_vAssertFailedWithCause(const char* szCondition, const char* szFile, s32 lLine,
                                                const char* szCause);

// Stops the program after a failed check when Condition is false.
#define SND_M_Assert(Condition)                                                                              \
    do                                                                                                       \
    {                                                                                                        \
        if (!(Condition)) [[unlikely]]                                                                       \
            SND_fn_vAssertFailed(#Condition, __FILE__, __LINE__);                                            \
    } while (0)

// ---------------------------------------------------------------------------
// Debug output of the sound engine. Everything the engine prints goes through
// here to the console's debug print (silent in this build). A capture hook sees
// each formatted text first, so tests can check the exact messages.
void SND_fn_vDebugPrint(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));

typedef void (*SND_tdfnDebugCapture)(const char* szText);
extern SND_tdfnDebugCapture SND_g_pfnDebugCapture;
