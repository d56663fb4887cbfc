// Tagged properties: the name, type and size tags of an object's stored
// properties and their values, read into an object of a class that has
// every property kind, then written again.
#include "core/object/tagged_properties.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Mode = In.Byte();
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            InstallTaggedPropertyHooks();
            UClass* Class = UFuzzRecord::StaticClass();
            UObject* Object = MakeFuzzRecord("Record");
            if (!Object) return;
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FFuzzReader Reader(Bytes, FuzzRecordNames(), {Object, Class, UObject::StaticClass()});
            if (Mode & 1)
                Class->SerializeTaggedPropertiesSimple(Reader, Object, (Mode & 2) ? Class : nullptr);
            else
                Class->SerializeTaggedProperties(Reader, Object, (Mode & 2) ? Class : nullptr);
            TArray<u8> Written;
            FArrayWriter Writer(Written);
            Class->SerializeTaggedProperties(Writer, Object, Class);
        });
    return 0;
}
