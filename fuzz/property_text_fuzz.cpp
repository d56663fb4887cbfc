// The text form of values (default values, configuration values, console
// commands): each line of the input is imported into every property of an
// object that has every property kind, plain and as a delimited item, and
// the whole text as a list of assignments.
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UClass* Class = UFuzzRecord::StaticClass();
            UObject* Object = MakeFuzzRecord("Record");
            if (!Object) return;
            const std::string Text(reinterpret_cast<const char*>(Data), Size);
            size_t At = 0;
            for (int Line = 0; Line < 16 && At <= Text.size(); Line++)
            {
                size_t End = Text.find('\n', At);
                if (End == std::string::npos) End = Text.size();
                const std::string Item = Text.substr(At, End - At);
                for (UField* Field = Class->Children; Field; Field = Field->Next)
                    if (UProperty* Property = UProperty::CastObject(Field))
                        for (u32 Flags : {0u, 2u})
                            Property->ImportText(Item.c_str(),
                                                 reinterpret_cast<u8*>(Object) + Property->Offset, Flags);
                At = End + 1;
            }
            UObject::ParsePropertyAssignments(Object, Text.c_str());
        });
    return 0;
}
