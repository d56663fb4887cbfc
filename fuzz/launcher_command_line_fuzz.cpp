// The launcher's command line, as the program arguments or the relaunch
// structure hand it over: any bytes up to the first zero.
#include "platform/psp/base/launcher_command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const size_t Length = Size < kLauncherCommandLineSize - 1 ? Size : kLauncherCommandLineSize - 1;
    std::memcpy(GLauncherCommandLine, Data, Length);
    GLauncherCommandLine[Length] = 0;
    // No log-file device for "-memoryreport": it would open a file per input.
    if (std::strstr(GLauncherCommandLine, "-memoryreport")) return 0;
    ParseCommandLine();
    if (std::memchr(GLauncherCommandLine, 0, kLauncherCommandLineSize) == nullptr ||
        std::memchr(GCurrentMapName, 0, kCurrentMapNameSize) == nullptr ||
        std::memchr(GNetworkGroupName, 0, kNetworkGroupNameSize) == nullptr)
        __builtin_trap();
    return 0;
}
