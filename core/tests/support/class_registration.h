// Checks that a package's native classes and natives registered as its
// tables say, shared by the registration tests of the engine's class table,
// the framework package and the game package: one row per class (name, base,
// package, flags, configuration, constructor and, where the test asks, the
// registration order and its size on this host) and one per native number.
#pragma once

#include "core/object/class.h"
#include "core/script/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct FPackageClassRow
{
    UClass* (*Get)();
    UClass* (*GetSuper)();
    FClassConstructor Construct;
    size_t HostSize;
    const char* Name;
    const char* SuperName;
    u32 Flags;
    const char* ConfigName = "System"; // the configuration file of its values
};
template <class T> FPackageClassRow ClassRow(const char* Name, const char* SuperName, u32 Flags)
{
    return {&T::StaticClass, &T::Super::StaticClass, &T::ConstructInPlace, sizeof(T), Name, SuperName, Flags};
}

// What a package's class check asks beyond every row's name, package, base,
// flags, configuration and constructor.
struct FPackageClassChecks
{
    const char* Package;
    UClass* (*const* Order)() = nullptr; // the package's table: rows register in its order
    u32 ConstructorFlags = 0;            // flags the native class constructor adds to each row's own
    bool HostSizes = false;              // the class's properties end where its native record ends
    bool WithinAndMeta = false;          // within Object, a class of Class
};

// Every row's class as the row says.
inline void ExpectPackageClasses(std::span<const FPackageClassRow> Rows, const FPackageClassChecks& Checks)
{
    for (size_t i = 0; i < Rows.size(); i++)
    {
        const FPackageClassRow& R = Rows[i];
        if (Checks.Order)
        {
            EXPECT_EQ(Checks.Order[i], R.Get) << R.Name << ": registration order";
        }
        UClass* Class = R.Get();
        ASSERT_NE(Class, nullptr) << R.Name;
        EXPECT_STREQ(Class->GetName(), R.Name);
        EXPECT_STREQ(Class->GetOuter()->GetName(), Checks.Package) << R.Name;
        EXPECT_EQ(Class->SuperField, R.GetSuper()) << R.Name;
        EXPECT_STREQ(R.GetSuper()->GetName(), R.SuperName) << R.Name;
        if (Checks.HostSizes)
        {
            EXPECT_EQ(size_t(Class->PropertiesSize), R.HostSize) << R.Name;
        }
        // Its own flags; inherited ones may come on top.
        const u32 Own = R.Flags | Checks.ConstructorFlags;
        EXPECT_EQ(Class->ClassFlags & Own, Own) << R.Name;
        EXPECT_STREQ(*Class->ClassConfigName, R.ConfigName) << R.Name;
        EXPECT_EQ(Class->ObjectFlags & u32(OF_ClassObjectFlags), u32(OF_ClassObjectFlags)) << R.Name;
        EXPECT_EQ(Class->ClassConstructor, R.Construct) << R.Name;
        if (Checks.WithinAndMeta)
        {
            EXPECT_EQ(Class->ClassWithin, UObject::StaticClass()) << R.Name;
            EXPECT_EQ(Class->Class, UClass::StaticClass()) << R.Name;
        }
    }
}

// A package's natives by number, and the function bound at each number.
struct FPackageNativeRow
{
    s32 Index;
    const char* Name;
};
using FBoundNative = std::pair<s32, FNativeFunction>;

// The natives by number that classes of Package registered (GNativeRecords)
// and Rows leave out, as "Class::execName (N)", in registration order.
inline std::vector<std::string> NativesWithoutRow(std::span<const FPackageNativeRow> Rows,
                                                  const char* Package)
{
    std::vector<std::string> Missing;
    for (const FNativeRecord* Record = GNativeRecords; Record; Record = Record->Next)
        if (Record->Index >= 0 && std::strcmp(Record->Package, Package) == 0 &&
            std::none_of(Rows.begin(), Rows.end(),
                         [&](const FPackageNativeRow& Row) { return Row.Index == Record->Index; }))
            Missing.insert(Missing.begin(), std::string(Record->Class) + "::exec" + Record->Name + " (" +
                                                std::to_string(Record->Index) + ")");
    return Missing;
}

// Every row's number is unique and holds its bound function; a number with
// no function is still unbound (the unknown-token native) where MayBeUnbound,
// else a failure. A bound function sits at its own number only. Given the
// package's name, every native by number of the package's classes has a
// row: one registered and left out of the table fails.
inline void ExpectPackageNatives(std::span<const FPackageNativeRow> Rows, std::span<const FBoundNative> Bound,
                                 bool MayBeUnbound, const char* Package = nullptr)
{
    if (Package)
        for (const std::string& Missing : NativesWithoutRow(Rows, Package))
            ADD_FAILURE() << Missing << " is registered without a row in the " << Package
                          << " natives' table";
    std::set<s32> Numbers;
    for (const FPackageNativeRow& Row : Rows)
        EXPECT_TRUE(Numbers.insert(Row.Index).second) << Row.Index;
    const Native Unbound = MakeNative(&UObject::execUnknownToken);
    for (const FPackageNativeRow& Row : Rows)
    {
        const auto Found =
            std::find_if(Bound.begin(), Bound.end(), [&](const auto& B) { return B.first == Row.Index; });
        if (Found != Bound.end())
            EXPECT_TRUE(GNativeTable[Row.Index] == MakeNative(Found->second)) << Row.Name;
        else if (MayBeUnbound)
            EXPECT_TRUE(GNativeTable[Row.Index] == Unbound) << Row.Name << " is bound already";
        else
            ADD_FAILURE() << Row.Name << " has no entry";
    }
    for (const auto& [Index, Func] : Bound)
    {
        ASSERT_TRUE(Numbers.count(Index)) << Index;
        for (s32 i = 0; i < NATIVE_TABLE_SIZE; i++)
            if (i != Index)
            {
                EXPECT_FALSE(GNativeTable[i] == MakeNative(Func)) << Index << " also at " << i;
            }
    }
}
