// Object configuration: the input is an ini file, read into an object whose
// configured properties cover every kind the text form handles (section
// "Core.FuzzRecord"), alone and down the class tree, then written back and
// read again.
#include "core/io/file_manager.h"
#include "core/object/object_config.h"
#include "core/object/tagged_properties.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            InstallTaggedPropertyHooks();
            InstallObjectConfigHooks();
            const std::string Text(reinterpret_cast<const char*>(Data), Size);
            FMemoryFileManager Files;
            ScopedMainFileManager Main(Files);
            Files.SetText("Fuzz.ini", Text);
            FIniConfigCache Cache;
            Cache.Init("Fuzz.ini", "FuzzUser.ini", 0);
            GConfigCache = &Cache; // the next input's reset forgets it
            GCoreStarted = 1;

            UClass* Class = UFuzzRecord::StaticClass();
            for (UField* F = Class->Children; F; F = F->Next)
                if (UProperty* P = UProperty::CastObject(F)) P->PropertyFlags |= CPF_Config;
            UObject* Object = MakeFuzzRecord("Record");
            if (!Object) return;
            FObjectConfig::LoadConfig(Object, 0, nullptr, "Fuzz.ini");
            FObjectConfig::LoadConfig(Object, 1, Class, "Fuzz.ini");
            FObjectConfig::SaveConfig(Object, CPF_Config, "Fuzz.ini");
            FObjectConfig::LoadConfig(Object, 0, nullptr, "Fuzz.ini");
            for (UField* F = Class->Children; F; F = F->Next)
                if (UProperty* P = UProperty::CastObject(F)) P->PropertyFlags &= ~CPF_Config;
        });
    return 0;
}
