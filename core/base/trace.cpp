#include "core/base/trace.h"

#include "platform/host/kernel/psp_kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

FTraceHook GTraceHook = nullptr;

void appTrace(s32 Level, const char* Format, ...)
{
    if (!GTraceHook) return;
    char Text[512];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Args);
    va_end(Args);
    GTraceHook(Level, Text);
}

namespace
{
struct FFailureContextEntry
{
    const char* Operation;
    const char* File;
};
constexpr s32 kFailureContextDepth = 8;
thread_local FFailureContextEntry GFailureContexts[kFailureContextDepth];
thread_local s32 GFailureContextCount = 0;

// What the default halt calls the text it prints: a failed check's
// expression or an error's message.
thread_local const char* GHaltKind = "fatal check failed";

void DefaultHalt(const char* FailedExpression)
{
    char Context[1024];
    FFailureContext::Describe(Context, sizeof(Context));
    std::fprintf(stderr, "%s: %s\n%s", GHaltKind, FailedExpression, Context);
    // No exit handlers: other threads (the audio output) may still run over
    // the program's state. The program's files (the last frame, the WAV
    // file, the state log) are completed.
    host::EndProgramNow(kFatalExitStatus);
    static_assert(kFatalExitStatus == host::kHaltStatus, "one status for every halt");
}
} // namespace

FHaltHook GHaltHook = DefaultHalt;

FFailureContext::FFailureContext(const char* Operation, const char* File)
    : Kept(GFailureContextCount < kFailureContextDepth)
{
    if (Kept) GFailureContexts[GFailureContextCount] = {Operation ? Operation : "", File ? File : ""};
    ++GFailureContextCount;
}

FFailureContext::~FFailureContext()
{
    --GFailureContextCount;
    // A popped entry keeps no text: its file name may live on a heap that a
    // restart discards.
    if (Kept) GFailureContexts[GFailureContextCount] = {};
}

void FFailureContext::Describe(char* Out, s32 Size)
{
    if (Size <= 0) return;
    Out[0] = 0;
    const s32 Count =
        GFailureContextCount < kFailureContextDepth ? GFailureContextCount : kFailureContextDepth;
    for (s32 i = Count - 1; i >= 0; --i)
    {
        const size_t Used = std::strlen(Out);
        std::snprintf(Out + Used, size_t(Size) - Used, "  while %s %s\n", GFailureContexts[i].Operation,
                      GFailureContexts[i].File);
    }
}

void appFailedCheck(const char* FailedExpression)
{
    GHaltKind = "fatal check failed";
    appTrace(6, "%s", FailedExpression);
    GHaltHook(FailedExpression);
    std::abort();
}

void appFatalError(const char* Format, ...)
{
    static thread_local char Message[1024];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Message, sizeof(Message), Format, Args);
    va_end(Args);
    GHaltKind = "error";
    appTrace(6, "%s", Message);
    GHaltHook(Message);
    std::abort();
}
