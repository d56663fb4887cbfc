// URL texts, as a travel command, the command line or a peer hands them over:
// the first byte picks the parse mode, the rest up to a zero byte is the base
// URL's text and the rest after it the URL parsed against that base. The
// printed result must parse again.
#include "engine/runtime/url.h"
#include "core/tests/support/memory_file_manager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Frees on a zero-size realloc as the engine heap does, so emptied strings leak nothing.
FCLibraryAllocator GUrlAllocator;

void Check(const FURLRecord& URL)
{
    if (URL.bValid != 0 && URL.bValid != 1) __builtin_trap();
    if (!URL.bValid && (URL.Options.Num() != 0 || URL.Map != GURLDefaults.Map)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    GAllocator = &GUrlAllocator;
    if (!GURLDefaults.Protocol.Len())
    {
        GURLDefaults.Protocol = "vantor";
        GURLDefaults.Map = "Index.vnt";
        GURLDefaults.MapExt = "vnt";
        GURLDefaults.SaveExt = "usa";
        GURLDefaults.Port = 7777;
    }
    if (Size == 0) return 0;
    const EURLParseMode Mode = EURLParseMode(Data[0] % 3);
    const std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const size_t Zero = Rest.find('\0');
    const std::string BaseText = Zero == std::string::npos ? std::string() : Rest.substr(0, Zero);
    const std::string Text = Zero == std::string::npos ? Rest : Rest.substr(Zero + 1);

    FURLRecord Base;
    Base.Parse(nullptr, BaseText.c_str(), URLMODE_New);
    Check(Base);
    FURLRecord URL;
    URL.Parse(&Base, Text.c_str(), Mode);
    Check(URL);
    URL.HasOptionText("Quiet");
    URL.FindOptionValue("Name=", nullptr);
    const FString Printed = URL.ToString(1);
    FURLRecord Again;
    Again.Parse(nullptr, *Printed, URLMODE_New);
    Check(Again);
    return 0;
}
