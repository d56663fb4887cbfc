/*
 * Writes small packages to in-memory files, loads them back and checks which exports become
 * objects, how imports resolve and how bad files are refused. Source objects are mostly made in
 * Scratch and saved under another name such as Test.u, so the loaded copies live in a package of
 * their own. Load goes through the full path lookup, while some tests take the linker itself from
 * FindPackageLoader to look at its tables. The counts of loaders and file opens show whether a
 * linker was made or left behind.
 */
#include "tools/package_writer/tests/package_test_fixture.h"

#include "core/tests/support/fatal_check.h"

namespace
{
using LinkerTest = PackageTest;

UObject* Load(UClass* Class, const char* Path)
{
    return UObject::LoadObject(Class, nullptr, Path, nullptr, 0);
}

TEST_F(LinkerTest, ExcludedClassesAndForeignExportsNeverBecomeObjects)
{
    UPkgThing* Ok = Thing("Ok", 1);
    UObject* Cam =
        UObject::CreateObject(UCamera::StaticClass(), Scratch, N("Cam"), OF_Public, nullptr, &Errors, 0);
    UObject* Input = UObject::CreateObject(UPlayerInput::StaticClass(), Scratch, N("Input"), OF_Public,
                                           nullptr, &Errors, 0);
    UPkgThing* Foreign = Thing("Foreign", 2);
    UPkgThing* Child = Thing("Child", 3, nullptr, UPkgThingChild::StaticClass());
    // Gives a good export a reference to an excluded one, so the loader must cope with the
    // reference as well as with the export itself.
    Ok->O = Cam;
    FPackageWriter Writer(Scratch);
    for (UObject* O : {static_cast<UObject*>(Ok), Cam, Input, static_cast<UObject*>(Foreign),
                       static_cast<UObject*>(Child)})
        Writer.AddExport(O);
    // All other exports keep the flags the writer gives them, so this one is dropped for its flags
    // and not for its class.
    Writer.SetExportFlags(Foreign, OF_Public); // no client or server bit
    ASSERT_TRUE(Writer.SaveToFile("Test.u"));

    ASSERT_NE(LoadPackage(nullptr, "Test.u", 0), nullptr);
    UObject* Test = UObject::FindObject(UPackage::StaticClass(), nullptr, N("Test"), 0);
    ASSERT_NE(Test, nullptr);
    UPkgThing* LoadedOk = static_cast<UPkgThing*>(UObject::FindObject(nullptr, Test, N("Ok"), 0));
    ASSERT_NE(LoadedOk, nullptr);
    EXPECT_EQ(LoadedOk->I, 1);
    EXPECT_EQ(LoadedOk->O, nullptr); // the reference to the camera loads as none
    // Each name is tried twice: the search in memory shows that LoadPackage made no object, and
    // the load by path shows that a direct request makes none either.
    for (const char* Absent : {"Cam", "Input", "Foreign"})
    {
        EXPECT_EQ(UObject::FindObject(nullptr, Test, N(Absent), 0), nullptr) << Absent;
        EXPECT_EQ(Load(UObject::StaticClass(), (std::string("Test.") + Absent).c_str()), nullptr) << Absent;
    }

    // A request for a class finds an export of one of its subclasses, never
    // one of an unrelated class.
    UObject* LoadedChild = Load(UPkgThing::StaticClass(), "Test.Child");
    ASSERT_NE(LoadedChild, nullptr);
    EXPECT_EQ(LoadedChild->Class, UPkgThingChild::StaticClass());
    EXPECT_EQ(Load(UObject::StaticClass(), "Test.Child"), LoadedChild);
    // "Ok" exists and is loaded, but as a plain UPkgThing. The class match goes from a class down
    // to its subclasses, not up.
    EXPECT_EQ(Load(UPkgThingChild::StaticClass(), "Test.Ok"), nullptr);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(LinkerTest, ImportsResolveAcrossPackagesEvenToPrivateExports)
{
    UPackage* Other = UObject::FindOrCreatePackage(nullptr, N("Other"));
    UPkgThing* Target = Thing("Target", 42, Other);
    // The flag is cleared before Write, so Other.u records Target as a private export.
    Target->ObjectFlags &= ~OF_Public;
    ASSERT_TRUE(Write(Other, {Target}, "Other.u"));
    UPkgThing* User = Thing("User", 1);
    User->O = Target;
    ASSERT_TRUE(Write(Scratch, {User}, "Test.u"));
    ULinkerLoad* Linker = FindPackageLoader(nullptr, "Test.u", 0);
    ASSERT_NE(Linker, nullptr);
    // The last import is Target. Its full name is the class name, a space, then the path with the
    // package in front.
    EXPECT_EQ(Linker->GetImportFullName(Linker->ImportMap.Num() - 1), std::string("PkgThing Other.Target"));

    UPkgThing* Loaded = static_cast<UPkgThing*>(Load(UPkgThing::StaticClass(), "Test.User"));
    ASSERT_NE(Loaded, nullptr);
    ASSERT_NE(Loaded->O, nullptr);
    EXPECT_STREQ(UObject::GetObjectPath(Loaded->O, nullptr), "Other.Target");
    EXPECT_EQ(static_cast<UPkgThing*>(Loaded->O)->I, 42);
}

// Every damaged package is refused: nothing loads, no linker stays, nothing
// halts, and the next good package still loads.
TEST_F(LinkerTest, DamagedPackagesAreRefusedWithoutHalting)
{
    UPkgThing* A = Thing("A", 5);
    ASSERT_TRUE(Write(Scratch, {A}, "Good.u"));
    const std::vector<u8> Good = Files.Files["Good.u"];
    // Writes a word with its lowest byte first, as the file holds it: 0x12345678 becomes 78 56 34
    // 12.
    auto PutWord = [](std::vector<u8>& Bytes, size_t At, u32 Word)
    {
        for (s32 i = 0; i < 4; i++)
            Bytes[At + i] = u8(Word >> (8 * i));
    };
    auto Word = [&](size_t At)
    { return u32(Good[At]) | u32(Good[At + 1]) << 8 | u32(Good[At + 2]) << 16 | u32(Good[At + 3]) << 24; };
    // A name map holding one name too long for the name table, at the end.
    std::vector<u8> LongName = Good;
    // The name offset is set while the size is still that of the good file, so it points at the
    // entry appended below. The count of 1 makes that entry the whole name map.
    PutWord(LongName, 16, u32(LongName.size()));
    PutWord(LongName, 12, 1);
    // The length byte counts the closing zero: 70 letters plus 1 gives 71. The four bytes after
    // the text, 00 00 07 00, read as the word 0x00070000.
    LongName.push_back(71);
    LongName.insert(LongName.end(), 70, 'x');
    LongName.push_back(0);
    for (s32 i = 0; i < 4; i++)
        LongName.push_back(i == 2 ? 0x07 : 0x00);

    // At is the byte offset of the header word to replace and Word its new value. A Word of 0
    // means no replacement, which the long-name case uses because its bytes are already prepared.
    // The import offset is set to the file size, so that its table would begin just where the data
    // ends.
    struct Case
    {
        const char* What;
        size_t At;
        u32 Word;
    } Cases[] = {
        {"wrong tag", 0, 0x12345678u},
        {"name count", 12, 0x10000000u},
        {"name offset", 16, 0x7FFFFF00u},
        {"export count", 20, 0xFFFFFFFFu},
        {"import offset", 32, u32(Good.size())},
        {"export offset", 24, Word(24) + 1000000u},
        {"too long name", 0, 0},
    };
    // While this is in scope a halt arrives as an exception, which is what EXPECT_NO_THROW below
    // looks for.
    ScopedThrowingHalt Halt;
    for (const Case& C : Cases)
    {
        // Each case starts from a fresh copy, so the damage of one does not add to the next.
        std::vector<u8> Bytes = std::string(C.What) == "too long name" ? LongName : Good;
        if (C.Word) PutWord(Bytes, C.At, C.Word);
        Files.Files["Bad.u"] = Bytes;
        // The total is compared as well as the count for "Bad", so a linker left under another
        // name would also be noticed.
        const s32 Loaders = GPackageLoaders.Num();
        EXPECT_NO_THROW(EXPECT_EQ(Load(UPkgThing::StaticClass(), "Bad.A"), nullptr) << C.What);
        EXPECT_EQ(GPackageLoaders.Num(), Loaders) << C.What;
        EXPECT_EQ(LoadersOf("Bad"), 0) << C.What;
    }
    EXPECT_TRUE(Errors.Messages.empty());
    UPkgThing* Loaded = static_cast<UPkgThing*>(Load(UPkgThing::StaticClass(), "Good.A"));
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->I, 5);
}

TEST_F(LinkerTest, AFileThatDoesNotOpenGivesNoLinker)
{
    UPkgThing* A = Thing("A", 5);
    ASSERT_TRUE(Write(Scratch, {A}, "Test.u"));
    Files.Unopenable["Locked.u"] = 1;
    EXPECT_EQ(Load(UPkgThing::StaticClass(), "Locked.A"), nullptr);
    EXPECT_EQ(Files.Opens["Locked.u"], 1);
    EXPECT_EQ(LoadersOf("Locked"), 0);
    EXPECT_EQ(Load(UPkgThing::StaticClass(), "Missing.A"), nullptr);
    // count is used because indexing the map would itself add an entry. A missing file is not even
    // tried, while the locked one above is tried once.
    EXPECT_EQ(Files.Opens.count("Missing.u"), 0u);
    ASSERT_NE(Load(UPkgThing::StaticClass(), "Test.A"), nullptr);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(LinkerTest, ASecondLinkerForOnePackageStillOpens)
{
    UPkgThing* A = Thing("A", 5);
    ASSERT_TRUE(Write(Scratch, {A}, "Test.u"));
    ULinkerLoad* First = FindPackageLoader(nullptr, "Test.u", 0);
    ASSERT_NE(First, nullptr);
    // The second linker is built by hand in freshly allocated object memory, because
    // FindPackageLoader would return the first one again, as checked below.
    UObject* Memory = UObject::AllocateObject(ULinkerLoad::StaticClass(), GTransientPackage, FName(NAME_None),
                                              0, nullptr, &Errors, nullptr, 0);
    ULinkerLoad* Second = new (Memory) ULinkerLoad(First->LinkerRoot, "Test.u");
    // A constructor returns nothing, so the outcome of opening the file is read from Success.
    EXPECT_EQ(Second->Success, LINKER_Succeeded);
    EXPECT_EQ(LoadersOf("Test"), 2);
    EXPECT_EQ(FindPackageLoader(First->LinkerRoot, nullptr, 0), First);
    UObject::DeleteObject(Second, 3);
    EXPECT_EQ(LoadersOf("Test"), 1);
}
} // namespace
