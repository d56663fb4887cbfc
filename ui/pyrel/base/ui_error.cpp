/*
 * Formats a printf-style message into a fixed buffer, cutting it after 511 characters, and passes
 * it to GErrorDevice.
 */
#include "ui/pyrel/base/ui_error.h"

#include "core/text/output_device.h"

#include <cstdarg>
#include <cstdio>

namespace pyrel
{
void UiError(const char* Format, ...)
{
    char Text[512];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Args);
    va_end(Args);
    GErrorDevice->Serialize(Text, FName(NAME_Error));
}
} // namespace pyrel
