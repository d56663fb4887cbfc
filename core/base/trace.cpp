#include "core/base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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

static void DefaultHalt(const char* FailedExpression)
{
    std::fprintf(stderr, "fatal check failed: %s\n", FailedExpression);
    std::abort();
}

FHaltHook GHaltHook = DefaultHalt;

void appFailedCheck(const char* FailedExpression)
{
    appTrace(6, "%s", FailedExpression);
    GHaltHook(FailedExpression);
    std::abort();
}
