// The native table as a program links it: every library taken whole, each
// native's static record run before main. No native number and no cast code
// was given twice or out of range, and no two records of natives by number
// name the same number (a second registration at 0, which the duplicate word
// cannot tell from none, included). Each package's tests link only the
// libraries below it, so only a program of every library sees two libraries
// give one number. It prints the natives' counts by package, the figures
// docs/architecture.md points to rather than keeps.
#include "core/script/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{

TEST(NativeTable, EveryLibraryLinkedRegistersEachNumberOnce)
{
    EXPECT_EQ(GDuplicateNativeIndex[0], 0) << "a native number was registered twice or out of range";
    EXPECT_EQ(GDuplicateNativeIndex[1], 0) << "a cast code was registered twice or out of range";

    std::map<s32, const FNativeRecord*> Numbers;
    std::map<std::string, s32> PerPackage, ByNameOnly;
    for (const FNativeRecord* Record = GNativeRecords; Record; Record = Record->Next)
    {
        PerPackage[Record->Package]++;
        if (Record->Index < 0)
        {
            ByNameOnly[Record->Package]++;
            continue;
        }
        const auto [Seen, IsNew] = Numbers.emplace(Record->Index, Record);
        EXPECT_TRUE(IsNew) << Record->Index << ": " << Record->Class << "::exec" << Record->Name << " and "
                           << Seen->second->Class << "::exec" << Seen->second->Name;
        EXPECT_LT(Record->Index, NATIVE_TABLE_SIZE) << Record->Class << "::exec" << Record->Name;
    }
    for (const auto& [Package, Count] : PerPackage)
        std::printf("natives of %s: %d by number, %d by name only\n", Package.c_str(),
                    Count - ByNameOnly[Package], ByNameOnly[Package]);
    std::printf("natives by number in all: %zu\n", Numbers.size());
    // The program holds the natives of every package that declares any.
    for (const char* Package : {"Core", "Engine", "Tarsis", "Korvath"})
        EXPECT_GT(PerPackage[Package], 0) << Package;
}

// Every number the table holds a native at is recorded with its class: the
// verifier and the context check read the class a native runs on from the
// records alone.
TEST(NativeTable, EveryBoundNumberIsRecordedWithItsClass)
{
    const Native Unbound = MakeNative(&UObject::execUnknownToken);
    for (s32 Number = 0; Number < NATIVE_TABLE_SIZE; Number++)
        if (!(GNativeTable[Number] == Unbound))
        {
            const FNativeRecord* Record = appNativeRecordAt(Number);
            EXPECT_NE(Record, nullptr) << Number << " is bound without a record";
            if (Record) EXPECT_NE(Record->ClassObject, nullptr) << Number;
        }
}

} // namespace
