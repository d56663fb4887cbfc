// Fuzz target: a pad script file as the host layer reads it: parsed whole or
// refused, a parsed script's times never run backwards, and what it types is
// printable ASCII or the deleting character.
#include "platform/host/media/psp_ctrl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    std::vector<host::PadState> Script;
    if (!host::ParsePadScript(reinterpret_cast<const char*>(Data), Size, Script)) return 0;
    if (Script.size() > host::kPadScriptStates) __builtin_trap();
    for (size_t I = 1; I < Script.size(); ++I)
        if (Script[I].FromMicroseconds < Script[I - 1].FromMicroseconds) __builtin_trap();
    for (const host::PadState& State : Script)
        for (const char16_t Unit : State.Typed)
            if ((Unit < u' ' || Unit > u'~') && Unit != host::kTypedBackspace) __builtin_trap();
    return 0;
}
