// Fuzz target: the texts a save keeps beside its file, as the save-data
// dialog reads them: refused unless whole, and every text ends inside its
// field.
#include "platform/host/save/psp_savedata.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    PspUtilitySavedataSFOParam Texts;
    if (!host::ReadSavedataParam(Data, Size, Texts)) return 0;
    if (Size != kSavedataParamFileSize) __builtin_trap();
    if (strnlen(Texts.title, sizeof(Texts.title)) == sizeof(Texts.title) ||
        strnlen(Texts.savedataTitle, sizeof(Texts.savedataTitle)) == sizeof(Texts.savedataTitle) ||
        strnlen(Texts.detail, sizeof(Texts.detail)) == sizeof(Texts.detail))
        __builtin_trap();
    return 0;
}
