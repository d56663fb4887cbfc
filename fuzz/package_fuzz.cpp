// Package files: the summary, the name, import and export tables, and each
// export's data (objects with tagged properties, classes with their defaults,
// functions and states with their byte code), loaded as a map or script
// package is; every class the package defines is then instanced.
#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/tests/support/memory_file_manager.h"
#include "fuzz/support/fuzz_package.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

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
            FuzzWriteCorePackage();
            Files.Files["Fuzz.u"].assign(Data, Data + Size);
            FuzzInstanceClasses(LoadPackage(nullptr, "Fuzz.u", 0));
        });
    GPackageSearchPaths = nullptr; // the paths were the input's
    return 0;
}
