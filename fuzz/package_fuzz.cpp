// Package files: the summary, the name, import and export tables, and each
// export's data (objects with tagged properties, classes with their defaults,
// functions and states with their byte code), loaded as a map or script
// package is; every class the package defines is then instanced.
#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/tests/support/memory_file_manager.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "tools/package_writer/package_writer.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            (void)UFuzzRecord::StaticClass(); // a native class packages may name
            FMemoryFileManager Files;
            ScopedMainFileManager Main(Files);
            TArray<FString> Paths;
            Paths.AddItem(FString("*.u"));
            GPackageSearchPaths = &Paths;
            // Core's classes are native: its package file has no exports.
            FPackageWriter CoreWriter(UObject::FindOrCreatePackage(nullptr, FName::FromText("Core", 1)));
            CoreWriter.SaveToFile("Core.u");
            Files.Files["Fuzz.u"].assign(Data, Data + Size);

            UObject* Package = LoadPackage(nullptr, "Fuzz.u", 0);
            if (Package)
            {
                std::vector<UClass*> Classes;
                for (s32 i = 0; i < GObjectTable.Num(); i++)
                    if (UClass* Class = UClass::CastObject(UObject::GetIndexedObject(i)))
                        if (Class->Outer == Package) Classes.push_back(Class);
                for (UClass* Class : Classes)
                    UObject::CreateObject(Class, Package, FName(NAME_None), 0, nullptr, nullptr, 0);
            }
        });
    GPackageSearchPaths = nullptr; // the paths were the input's
    return 0;
}
