// Leveled trace calls and fatal checks.
// appTrace levels: 1 and 2 bracket an operation, 3 informs, 4 and 5 warn and
// report errors, 6 carries the text of a failed check. The trace sink is empty
// in this build; tests may read the traces through a hook. A failed check traces the expression text and
// halts at once; the halt goes through a hook that tests replace (with one that throws), so a test observes a
// failed check without the program dying.
#pragma once

#include "core/base/core_types.h"

void appTrace(s32 Level, const char* Format, ...) __attribute__((format(printf, 2, 3)));
// Where a test reads the traces: null (nothing formatted, nothing kept)
// unless a test installs one.
typedef void (*FTraceHook)(s32 Level, const char* Text);
extern FTraceHook GTraceHook;

// Halts after a failed check. Must not return; when a hook returns anyway the
// program aborts.
typedef void (*FHaltHook)(const char* FailedExpression);
extern FHaltHook GHaltHook;

[[noreturn]] void appFailedCheck(const char* FailedExpression);

// check(expr): halts with the expression text when expr is false.
#define check(expr)                                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expr)) [[unlikely]]                                                                            \
            appFailedCheck(#expr);                                                                           \
    } while (0)
