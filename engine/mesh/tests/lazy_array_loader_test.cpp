// Lazy arrays and the package loader that attached them: the loader clears
// every record it holds when it goes, so a lazy array that goes first (a
// texture's levels once its texels are in the texture pool, a static mesh's
// bulk data) must leave the loader's list, or the loader writes into memory
// that is no longer the array's.
#include "engine/actor/serialisation.h"
#include "engine/render/texture.h"

#include "tools/package_writer/tests/package_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class LazyArraysOfALoader : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        ASSERT_TRUE(Write(Scratch, {Thing("A", 5)}, "Test.u"));
        Linker = FindPackageLoader(nullptr, "Test.u", 0);
        ASSERT_NE(Linker, nullptr);
    }
    bool Holds(const FLazyArrayRecord* Record) const
    {
        return std::find(Linker->LazyArrays.begin(), Linker->LazyArrays.end(), Record) !=
               Linker->LazyArrays.end();
    }

    ULinkerLoad* Linker = nullptr;
};

// A texture's levels emptied while their loader lives (what recording the
// texture does once its texels are in the pool): the loader no longer holds
// them, and deleting it later touches nothing of theirs.
TEST_F(LazyArraysOfALoader, LevelsEmptiedBeforeTheirLoaderLeaveItsList)
{
    TArray<FMipLevel> Levels;
    Levels.Empty(2);
    for (s32 i = 0; i < 2; i++)
        Linker->AttachLazyArray(&Levels[Levels.Add()].DataArray);
    ASSERT_TRUE(Holds(&Levels[0].DataArray));
    ASSERT_TRUE(Holds(&Levels[1].DataArray));
    const s32 Before = Linker->LazyArrays.Num();

    Levels.Empty();
    EXPECT_EQ(Linker->LazyArrays.Num(), Before - 2);
    UObject::DeleteObject(Linker, 3);
}

// A copy reads the same data: it is attached to the same loader at the same
// position, and each of the two leaves the list by itself; the loader going
// first clears the survivor.
TEST_F(LazyArraysOfALoader, ACopyIsAttachedAtTheSamePositionAndEachLeavesAlone)
{
    auto* Original = new TLazyArray<u8>;
    Linker->AttachLazyArray(Original);
    Original->SavedPosition = 40;
    TLazyArray<u8> Copy(*Original);
    EXPECT_EQ(Copy.SavedArchive, Linker);
    EXPECT_EQ(Copy.SavedPosition, 40);
    EXPECT_TRUE(Holds(&Copy));

    delete Original;
    EXPECT_FALSE(Holds(Original));
    EXPECT_TRUE(Holds(&Copy));

    TLazyArray<u8> Assigned;
    Assigned = Copy;
    EXPECT_TRUE(Holds(&Assigned));
    Assigned = TLazyArray<u8>();
    EXPECT_FALSE(Holds(&Assigned)) << "assigning a detached array detaches";
    EXPECT_EQ(Assigned.SavedArchive, nullptr);

    UObject::DeleteObject(Linker, 3);
    EXPECT_EQ(Copy.SavedArchive, nullptr);
    EXPECT_EQ(Copy.SavedPosition, 0);
}

} // namespace
