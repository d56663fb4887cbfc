// Leveled trace calls and fatal checks.
// appTrace levels: 1 and 2 bracket an operation, 3 informs, 4 and 5 warn and
// report errors, 6 carries the text of a failed check. The trace sink is empty
// unless a hook is installed (the programs print through one, tests read
// through one). A failed check traces the expression text and halts at once;
// the halt goes through a hook that tests replace (with one that throws), so a
// test observes a failed check without the program dying. The default halt
// prints the text, the operations in progress (the failure contexts below,
// innermost first) and ends the program with kFatalExitStatus, without a core
// dump: the player sees what failed and on which file.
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

// A fatal error with a message of its own (a file that cannot be read, a
// required object that cannot be made): formatted, traced at level 6 and
// halted through GHaltHook as a failed check is. The default halt prints it as
// "error: <message>" rather than as a failed check.
[[noreturn]] void appFatalError(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// The exit status of a program ended by the default halt.
constexpr int kFatalExitStatus = 3;

// An operation in progress on a file, named by the default halt when a check
// fails inside it ("while reading the package disc0:/.../Core.u"). Scoped and
// nested, per thread; both texts must outlive the scope. Deeper than 8 levels
// the innermost are not kept.
class FFailureContext
{
public:
    FFailureContext(const char* Operation, const char* File);
    ~FFailureContext();
    FFailureContext(const FFailureContext&) = delete;
    FFailureContext& operator=(const FFailureContext&) = delete;

    // The operations in progress, innermost first, one "while <operation>
    // <file>" line each; empty when none is.
    static void Describe(char* Out, s32 Size);

private:
    bool Kept;
};

// check(expr): halts with the expression text when expr is false.
#define check(expr)                                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expr)) [[unlikely]]                                                                            \
            appFailedCheck(#expr);                                                                           \
    } while (0)
