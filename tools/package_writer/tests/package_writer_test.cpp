/*
 * Checks the package writer by a round trip through the loading linker and by a refused save.
 * Objects are built in the Scratch package, written to the fixture's in-memory disc and loaded
 * under the file's name. That makes the loaded copies separate from the originals, which stay in
 * memory for comparison.
 */
#include "tools/package_writer/tests/package_test_fixture.h"

namespace
{
using PackageWriterTest = PackageTest;

// Objects written by the writer load back with the same property values,
// references between them land on the loaded objects, and the tables hold
// what was written, in every summary form.
TEST_F(PackageWriterTest, WrittenPackageLoadsBackWithTheSameProperties)
{
    UPkgThing* B = Thing("B", -3);
    UPkgThing* A = Thing("A", 7);
    A->F = 2.5f;
    A->S = "hello";
    A->Nm = N("Blue");
    // Only A is passed to Write, so B reaches the file through this reference. That is why two
    // exports are expected below.
    A->O = B;

    const u32 Versions[] = {67 | (11u << 16), 68 | (12u << 16), 69 | (11u << 16), 69 | (12u << 16)};
    for (u32 Version : Versions)
    {
        FPackageWriteOptions Options;
        Options.FileVersion = Version;
        Options.Guid = FGuid{1, 2, 3, Version};
        // The hexadecimal version gives each file its own package name, so no load finds an
        // earlier one: 67 | (11 << 16) gives Tb0043.u.
        char File[32];
        std::snprintf(File, sizeof(File), "T%x.u", Version);
        ASSERT_TRUE(Write(Scratch, {A}, File, Options)) << Version;

        char Path[32];
        std::snprintf(Path, sizeof(Path), "T%x.A", Version);
        UPkgThing* Loaded = static_cast<UPkgThing*>(
            UObject::LoadObject(UPkgThing::StaticClass(), nullptr, Path, nullptr, LOAD_ReportMissing));
        ASSERT_NE(Loaded, nullptr) << Version;
        EXPECT_NE(Loaded, A);
        EXPECT_EQ(Loaded->I, 7);
        EXPECT_EQ(Loaded->F, 2.5f);
        EXPECT_STREQ(*Loaded->S, "hello");
        EXPECT_EQ(Loaded->Nm, N("Blue"));
        ASSERT_NE(Loaded->O, nullptr);
        EXPECT_NE(Loaded->O, B);
        // Both copies must share the loaded package as their outer.
        EXPECT_EQ(Loaded->O->Outer, Loaded->Outer);
        EXPECT_EQ(static_cast<UPkgThing*>(Loaded->O)->I, -3);
        EXPECT_FALSE(Loaded->ObjectFlags & (OF_NeedsLoad | OF_NeedsFinishLoad));

        ULinkerLoad* Linker = Loaded->Linker;
        ASSERT_NE(Linker, nullptr);
        EXPECT_EQ(Linker->Summary.FileVersion, Version);
        EXPECT_EQ(Linker->Ver(), s32(Version & 0xFFFF));
        EXPECT_EQ(Linker->Summary.ExportCount, 2);
        EXPECT_EQ(Linker->Summary.Guid, Options.Guid);
        ASSERT_EQ(Linker->Summary.Generations.Num(), 1);
        EXPECT_EQ(Linker->Summary.Generations[0].ExportCount, 2);
        EXPECT_EQ(Linker->Summary.Generations[0].NameCount, Linker->Summary.NameCount);
    }
    EXPECT_TRUE(Errors.Messages.empty());
}

// Stray's outer chain ends at Other and never reaches Scratch, so Save returns false before it
// fills Bytes.
TEST_F(PackageWriterTest, RefusesObjectsOutsideThePackage)
{
    UPackage* Other = UObject::FindOrCreatePackage(nullptr, N("Other"));
    UPkgThing* Stray = Thing("Stray", 1, Other);
    FPackageWriter Writer(Scratch);
    Writer.AddExport(Stray);
    TArray<u8> Bytes;
    EXPECT_FALSE(Writer.Save(Bytes));
}
} // namespace
