// A localised message from the disc filled with its arguments: the input is
// the text (any bytes, any "%" sequences), filled into buffers of every size
// from nothing to larger than the text, with fewer arguments than it has
// places.
#include "core/text/output_device.h"
#include "fuzz/support/fuzz_support.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Format(reinterpret_cast<const char*>(Data), Size);
    const char* Texts[] = {"Core.u", "", "a longer argument text"};
    for (s32 Count : {0, 1, 3})
        for (s32 OutSize : {1, 2, 7, 64, s32(Size) + 80})
        {
            std::vector<char> Out(size_t(OutSize) + 8, '#');
            appFillPlaceholders(Out.data(), OutSize, Format.c_str(), Texts, Count);
            // Terminated within the size given, nothing written past it.
            if (std::memchr(Out.data(), 0, size_t(OutSize)) == nullptr) __builtin_trap();
            for (size_t At = size_t(OutSize); At < Out.size(); ++At)
                if (Out[At] != '#') __builtin_trap();
        }
    return 0;
}
