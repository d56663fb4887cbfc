// Fuzz target: the save files a program knew, as the program before a
// relaunch leaves them in the environment (HALVORN_SAVES_SEEN): read into at
// most 64 entries, each key "<game>/<save>" of two plain names, and written
// again to a text that reads back the same.
#include "platform/host/save/psp_savedata.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // An environment value ends at its first zero byte.
    std::string Text(reinterpret_cast<const char*>(Data), Size);
    Text = Text.substr(0, Text.find('\0'));
    const auto Seen = host::DecodeSavedataSeen(Text);
    if (Seen.size() > 64) __builtin_trap();
    for (const auto& [Key, Identity] : Seen)
    {
        const size_t Slash = Key.find('/');
        if (Slash == std::string::npos || Slash == 0 || Slash + 1 == Key.size() ||
            Key.find_first_of("/\\:;=", Slash + 1) != std::string::npos)
            __builtin_trap();
    }
    if (host::DecodeSavedataSeen(host::EncodeSavedataSeen(Seen)) != Seen) __builtin_trap();
    return 0;
}
