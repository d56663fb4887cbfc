/*
 * Checks how loading by path shares linkers, when object data is read and what happens once
 * loaders are reset or deleted. Each test writes a package to an in-memory file, loads from it
 * through LoadThing and compares the objects with the counts of file opens and loaders. The last
 * test repeats a load in the hashed-name mode, where names are found by hash and files through a
 * map.
 */
#include "tools/package_writer/tests/package_test_fixture.h"

namespace
{
using PackageLoadingTest = PackageTest;

// The cast is unchecked and relies on LoadObject being asked for UPkgThing, which limits the
// result to that class and its subclasses.
UPkgThing* LoadThing(const char* Path, u32 Flags = 0)
{
    return static_cast<UPkgThing*>(
        UObject::LoadObject(UPkgThing::StaticClass(), nullptr, Path, nullptr, Flags));
}

TEST_F(PackageLoadingTest, OnePathLoadedTwiceOpensOneLinker)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1)}, "Test.u"));
    UPkgThing* First = LoadThing("Test.A");
    ASSERT_NE(First, nullptr);
    UPkgThing* Second = LoadThing("Test.A");
    EXPECT_EQ(Second, First);
    EXPECT_EQ(Files.Opens["Test.u"], 1);
    EXPECT_EQ(LoadersOf("Test"), 1);
    ASSERT_NE(First->Linker, nullptr);
    EXPECT_STREQ(First->Linker->LinkerRoot->GetName(), "Test");
}

TEST_F(PackageLoadingTest, AfterDeletingTheLoadersOnlyMemoryIsSearched)
{
    UPkgThing* OnlyInFile = Thing("B", 2);
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1), OnlyInFile}, "Test.u"));
    // The source object must go from memory. The later search ignores the outer, so it would
    // otherwise find this B and hide that the file is no longer read.
    UObject::DeleteObject(OnlyInFile, 3);
    UPkgThing* A = LoadThing("Test.A");
    ASSERT_NE(A, nullptr);
    DeleteAllLoaders();
    EXPECT_EQ(GPackageLoaders.Num(), 0);
    EXPECT_EQ(GLoadersDeleted, 1);
    EXPECT_EQ(A->Linker, nullptr);
    // Taken after the first load, so the comparison below counts only opens caused by the two
    // lookups without loaders.
    const s32 Opens = Files.TotalOpens();
    // The object is found by class and name whatever the path's outer says;
    // an object not yet in memory stays unloaded.
    EXPECT_EQ(LoadThing("Elsewhere.A"), A);
    EXPECT_EQ(LoadThing("Test.B"), nullptr);
    EXPECT_EQ(Files.TotalOpens(), Opens);
    EXPECT_EQ(GPackageLoaders.Num(), 0);
}

TEST_F(PackageLoadingTest, MemoryOnlyFlagNeverOpensAFile)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1)}, "Test.u"));
    EXPECT_EQ(LoadThing("Test.A", LOAD_MemoryOnly), nullptr);
    // The total covers every file, so a probe of some other package would fail the test too.
    EXPECT_EQ(Files.TotalOpens(), 0);
}

TEST_F(PackageLoadingTest, DataIsReadWhenTheOutermostBracketEnds)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 9)}, "Test.u"));
    // Opens an outer bracket, so the load inside LoadThing is nested and its end does not yet read
    // the data.
    EnterLoad();
    UPkgThing* A = LoadThing("Test.A");
    ASSERT_NE(A, nullptr);
    EXPECT_TRUE(A->ObjectFlags & OF_NeedsLoad);
    EXPECT_TRUE(A->ObjectFlags & OF_NeedsFinishLoad);
    // The object already exists with its default value; the 9 is still only in the file.
    EXPECT_EQ(A->I, 0);
    LeaveLoad();
    EXPECT_FALSE(A->ObjectFlags & (OF_NeedsLoad | OF_NeedsFinishLoad));
    EXPECT_EQ(A->I, 9);
    EXPECT_EQ(GLoadDepth, 0);
    EXPECT_EQ(GLoadedObjects.Num(), 0);
}

TEST_F(PackageLoadingTest, ResettingAPackageDetachesItsObjectsAndOtherImports)
{
    UPackage* Other = UObject::FindOrCreatePackage(nullptr, N("Other"));
    UPkgThing* Target = Thing("Target", 4, Other);
    ASSERT_TRUE(Write(Other, {Target}, "Other.u"));
    UPkgThing* User = Thing("User", 1);
    User->O = Target;
    ASSERT_TRUE(Write(Scratch, {User}, "Test.u"));
    UPkgThing* Loaded = LoadThing("Test.User");
    ASSERT_NE(Loaded, nullptr);
    ASSERT_NE(Loaded->O, nullptr);
    // Both linkers are fetched before the reset, because afterwards Target no longer points to its
    // linker.
    ULinkerLoad* OtherLinker = Loaded->O->Linker;
    ASSERT_NE(OtherLinker, nullptr);
    ULinkerLoad* TestLinker = Loaded->Linker;

    ResetPackageLoaders(OtherLinker->LinkerRoot);
    EXPECT_EQ(Loaded->O->Linker, nullptr);
    // The detaching works both ways: objects lose their linker, and the linker's exports lose
    // their objects.
    for (const FExportEntry& Export : OtherLinker->ExportMap)
        EXPECT_EQ(Export.Object, nullptr);
    // Imports without a source linker are skipped; the others must not lead to the reset one.
    for (const FImportEntry& Import : TestLinker->ImportMap)
        if (Import.SourceLinker) EXPECT_NE(Import.SourceLinker, OtherLinker);
    EXPECT_EQ(Loaded->Linker, TestLinker); // other packages keep their objects
    EXPECT_EQ(LoadersOf("Other"), 1);      // and no loader goes
}

TEST_F(PackageLoadingTest, PathsWithoutAPackageOrWithLongNamesGiveNone)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1)}, "Test.u"));
    // A path without a dot names no package, so there is no file to look in. Even with
    // LOAD_ReportMissing nothing reaches the error device.
    EXPECT_EQ(LoadThing("A", LOAD_ReportMissing), nullptr);
    // A part of 100 characters is too long for a name, so the path is refused as a whole.
    std::string Long = "Test." + std::string(100, 'z');
    EXPECT_EQ(LoadThing(Long.c_str()), nullptr);
    EXPECT_TRUE(Errors.Messages.empty());
}

// Runs the same fixture with hashed names switched on through its virtual question.
class HashedPackageLoadingTest : public PackageTest
{
protected:
    bool HashedNames() const override { return true; }
};

// In the hashed-name mode a last component of eight hexadecimal digits is the
// name's hash; the package file is found through the package map.
TEST_F(HashedPackageLoadingTest, EightHexDigitsNameTheHash)
{
    // Packages are written with classic names: make the file first.
    std::vector<u8> Bytes;
    {
        // The mode is changed only around a full forgetting and restart of the object system, as
        // names made in one mode do not fit the other.
        g_bNoFName = 0;
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        UPackage* Source = UObject::FindOrCreatePackage(nullptr, N("Scratch"));
        UPkgThing* A = static_cast<UPkgThing*>(UObject::CreateObject(
            UPkgThing::StaticClass(), Source, N("Alpha"), OF_Public, nullptr, &Errors, 0));
        A->I = 31;
        ASSERT_TRUE(Write(Source, {A}, "Test.u"));
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Core")), {}, "Core.u"));
        UObject::ForgetObjectSystem();
        g_bNoFName = 1;
        UObject::StartObjectSystem();
        // The list still holds linkers of the object system just forgotten, so it is emptied
        // without using them.
        GPackageLoaders.Empty();
    }
    TMap<u32, FNameFileRecord> Map;
    FNameFileRecord TestFile, CoreFile;
    TestFile.Text = "Test.u";
    CoreFile.Text = "Core.u";
    // The key is the hash of the package name without its extension, and the record gives the file
    // to open.
    Map.Add(appNameHash("Test"), TestFile);
    Map.Add(appNameHash("Core"), CoreFile);
    // Map is a local, so the global maps are saved here and put back at the end of the test.
    FNameHashMaps Saved = GNameHashMaps;
    GNameHashMaps.Packages = &Map;

    char Path[32];
    // The zero padding matters: a hash with leading zeros would otherwise print fewer than eight
    // digits and be taken for an ordinary name.
    std::snprintf(Path, sizeof(Path), "Test.%08x", appNameHash("Alpha"));
    UPkgThing* Loaded = LoadThing(Path);
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->Name, FName::FromHash(appNameHash("Alpha")));
    EXPECT_EQ(Loaded->I, 31);
    GNameHashMaps = Saved;
}
} // namespace
