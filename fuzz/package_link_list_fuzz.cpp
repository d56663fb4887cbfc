// Package loading in link-list mode: the input is a link-list stream as
// recording ("-ml") writes it, the package search's answers and then the
// bytes of each package file in reading order. The package file itself does
// not open, so its tables and exports come from the stream; every class the
// package defines is then instanced.
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/tests/support/memory_file_manager.h"
#include "fuzz/support/fuzz_archive.h"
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
            FuzzWriteCorePackage();
            TArray<u8> Bytes;
            FuzzBytes(Bytes, Data, Size);
            FLinkChunkReader Reader(new FArrayReader(Bytes), nullptr);
            GUseLinkList = 1;
            GLinkListReader = &Reader;

            FuzzInstanceClasses(LoadPackage(nullptr, "Fuzz", 0));
            DeleteAllLoaders(); // their reader is this input's
            GLinkListReader = nullptr;
            GUseLinkList = 0;
        });
    GLinkListReader = nullptr;
    GUseLinkList = 0;
    return 0;
}
