#include "tools/package_writer/tests/package_test_fixture.h"

#include "core/base/launcher_services.h"
#include "core/core_startup.h"
#include "core/io/link_list.h"
#include "core/tests/support/fatal_check.h"

namespace
{
using LinkerTest = PackageTest;

UObject* Load(UClass* Class, const char* Path)
{
    return UObject::LoadObject(Class, nullptr, Path, nullptr, 0);
}

// Two unrelated classes: a request for a Mesh is answered by a LodMesh.
class UMesh : public UObject
{
    DECLARE_CLASS(UMesh, UObject, 0, Core)
    UMesh() {}
};
class ULodMesh : public UObject
{
    DECLARE_CLASS(ULodMesh, UObject, 0, Core)
    ULodMesh() {}
};

// Keeps what is printed and answers every question with Answer.
class FAnsweringFeedback : public FFeedbackContext
{
public:
    void Serialize(const char* Text, FName) override { Printed.emplace_back(Text); }
    s32 YesNof(const char*, ...) override
    {
        Asked++;
        return Answer;
    }
    void BeginProgress() override {}
    void EndProgress() override {}
    s32 UpdateProgressf(s32, s32, const char*, ...) override { return 1; }
    void SetContext(FContextSource*) override {}
    void ReportLevelProblem(s32, UObject*, const char*) override {}
    std::vector<std::string> Printed;
    s32 Answer = 1;
    s32 Asked = 0;
};

struct ScopedFeedback
{
    explicit ScopedFeedback(FFeedbackContext& Context) : Saved(GFeedback) { GFeedback = &Context; }
    ~ScopedFeedback() { GFeedback = Saved; }
    FFeedbackContext* Saved;
};

TEST_F(LinkerTest, ExcludedClassesAndForeignExportsNeverBecomeObjects)
{
    UPkgThing* Ok = Thing("Ok", 1);
    UObject* Cam =
        UObject::CreateObject(UCamera::StaticClass(), Scratch, N("Cam"), OF_Public, nullptr, &Errors, 0);
    UObject* Input = UObject::CreateObject(UPlayerInput::StaticClass(), Scratch, N("Input"), OF_Public,
                                           nullptr, &Errors, 0);
    UPkgThing* Foreign = Thing("Foreign", 2);
    UPkgThing* Child = Thing("Child", 3, nullptr, UPkgThingChild::StaticClass());
    Ok->O = Cam;
    FPackageWriter Writer(Scratch);
    for (UObject* O : {static_cast<UObject*>(Ok), Cam, Input, static_cast<UObject*>(Foreign),
                       static_cast<UObject*>(Child)})
        Writer.AddExport(O);
    Writer.SetExportFlags(Foreign, OF_Public); // no client or server bit
    ASSERT_TRUE(Writer.SaveToFile("Test.u"));

    ASSERT_NE(LoadPackage(nullptr, "Test.u", 0), nullptr);
    UObject* Test = UObject::FindObject(UPackage::StaticClass(), nullptr, N("Test"), 0);
    ASSERT_NE(Test, nullptr);
    UPkgThing* LoadedOk = static_cast<UPkgThing*>(UObject::FindObject(nullptr, Test, N("Ok"), 0));
    ASSERT_NE(LoadedOk, nullptr);
    EXPECT_EQ(LoadedOk->I, 1);
    EXPECT_EQ(LoadedOk->O, nullptr); // the reference to the camera loads as none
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
    EXPECT_EQ(Load(UPkgThingChild::StaticClass(), "Test.Ok"), nullptr);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(LinkerTest, ImportsResolveAcrossPackagesEvenToPrivateExports)
{
    UPackage* Other = UObject::FindOrCreatePackage(nullptr, N("Other"));
    UPkgThing* Target = Thing("Target", 42, Other);
    Target->ObjectFlags &= ~OF_Public;
    ASSERT_TRUE(Write(Other, {Target}, "Other.u"));
    UPkgThing* User = Thing("User", 1);
    User->O = Target;
    ASSERT_TRUE(Write(Scratch, {User}, "Test.u"));
    ULinkerLoad* Linker = FindPackageLoader(nullptr, "Test.u", 0);
    ASSERT_NE(Linker, nullptr);
    EXPECT_EQ(Linker->GetImportFullName(Linker->ImportMap.Num() - 1), std::string("PkgThing Other.Target"));

    UPkgThing* Loaded = static_cast<UPkgThing*>(Load(UPkgThing::StaticClass(), "Test.User"));
    ASSERT_NE(Loaded, nullptr);
    ASSERT_NE(Loaded->O, nullptr);
    EXPECT_STREQ(UObject::GetObjectPath(Loaded->O, nullptr), "Other.Target");
    EXPECT_EQ(static_cast<UPkgThing*>(Loaded->O)->I, 42);
}

// An export whose class reference does not resolve is not made at all (as a
// class of its name, it would stand where an instance is expected).
TEST_F(LinkerTest, AnExportWhoseClassDoesNotResolveMakesNothing)
{
    ASSERT_TRUE(Write(Scratch, {Thing("User", 1)}, "Test.u"));
    ULinkerLoad* Linker = FindPackageLoader(nullptr, "Test.u", 0);
    ASSERT_NE(Linker, nullptr);
    s32 Export = -1;
    for (s32 i = 0; i < Linker->ExportMap.Num(); i++)
        if (Linker->ExportMap[i].ObjectName == N("User")) Export = i;
    ASSERT_NE(Export, -1);
    const s32 ClassIndex = Linker->ExportMap[Export].ClassIndex;
    ASSERT_LT(ClassIndex, 0);
    FImportEntry& ClassImport = Linker->ImportMap[-ClassIndex - 1];
    ClassImport.Object = nullptr; // as if the class's package had not held it
    ClassImport.ObjectName = N("NoSuchClass");

    EXPECT_EQ(Load(UObject::StaticClass(), "Test.User"), nullptr);
    EXPECT_EQ(Linker->CreateExport(Export), nullptr);
    UObject* Test = UObject::FindObject(UPackage::StaticClass(), nullptr, N("Test"), 0);
    ASSERT_NE(Test, nullptr);
    EXPECT_EQ(UObject::FindObject(nullptr, Test, N("User"), 0), nullptr);
}

// Every damaged package is refused: nothing loads, no linker stays, nothing
// halts, and the next good package still loads.
TEST_F(LinkerTest, DamagedPackagesAreRefusedWithoutHalting)
{
    UPkgThing* A = Thing("A", 5);
    ASSERT_TRUE(Write(Scratch, {A}, "Good.u"));
    const std::vector<u8> Good = Files.Files["Good.u"];
    auto PutWord = [](std::vector<u8>& Bytes, size_t At, u32 Word)
    {
        for (s32 i = 0; i < 4; i++)
            Bytes[At + i] = u8(Word >> (8 * i));
    };
    auto Word = [&](size_t At)
    { return u32(Good[At]) | u32(Good[At + 1]) << 8 | u32(Good[At + 2]) << 16 | u32(Good[At + 3]) << 24; };
    // A name map holding one name too long for the name table, at the end.
    std::vector<u8> LongName = Good;
    PutWord(LongName, 16, u32(LongName.size()));
    PutWord(LongName, 12, 1);
    LongName.push_back(71);
    LongName.insert(LongName.end(), 70, 'x');
    LongName.push_back(0);
    for (s32 i = 0; i < 4; i++)
        LongName.push_back(i == 2 ? 0x07 : 0x00);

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
        {"newer version", 4, 105u | (12u << 16)},
        {"control byte in a name", 0, 0},
    };
    ScopedThrowingHalt Halt;
    for (const Case& C : Cases)
    {
        std::vector<u8> Bytes = std::string(C.What) == "too long name" ? LongName : Good;
        if (C.Word) PutWord(Bytes, C.At, C.Word);
        // The first name's first character (after its one-byte length).
        if (std::string(C.What) == "control byte in a name") Bytes[Word(16) + 1] = 0x01;
        Files.Files["Bad.u"] = Bytes;
        appClearLoaderReport();
        const s32 Loaders = GPackageLoaders.Num();
        EXPECT_NO_THROW(EXPECT_EQ(Load(UPkgThing::StaticClass(), "Bad.A"), nullptr) << C.What);
        EXPECT_EQ(GPackageLoaders.Num(), Loaders) << C.What;
        EXPECT_EQ(LoadersOf("Bad"), 0) << C.What;
        // The loader's last report names the file and the fault.
        EXPECT_NE(std::string(appLastLoaderReport()).find("Bad.u: "), std::string::npos)
            << C.What << ": " << appLastLoaderReport();
    }
    EXPECT_TRUE(Errors.Messages.empty());
    UPkgThing* Loaded = static_cast<UPkgThing*>(Load(UPkgThing::StaticClass(), "Good.A"));
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->I, 5);
}

// A reference chain of the tables that loops back on itself (an entry its
// own outer, class or super) is refused as a cycle, naming the table.
TEST_F(LinkerTest, ACycleInItsTablesIsRefusedNamingTheTable)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 5)}, "Good.u"));
    const std::vector<u8> Good = Files.Files["Good.u"];
    auto Word = [&](size_t At)
    { return u32(Good[At]) | u32(Good[At + 1]) << 8 | u32(Good[At + 2]) << 16 | u32(Good[At + 3]) << 24; };
    const size_t Exports = Word(24), Imports = Word(32);
    // An entry starts with two packed indices of one byte each here (class
    // and super, or class package and class name), then its outer's word.
    struct Case
    {
        const char* What;
        size_t At;
        std::vector<u8> Bytes;
        const char* Fault;
    } Cases[] = {
        {"export outer", Exports + 2, {1, 0, 0, 0}, "its export table holds a cycle of outers"},
        {"export class", Exports, {0x01}, "its export table holds a cycle of classes"},
        {"export super", Exports + 1, {0x01}, "its export table holds a cycle of supers"},
        {"import outer", Imports + 2, {0xFF, 0xFF, 0xFF, 0xFF}, "its import table holds a cycle of outers"},
    };
    ScopedThrowingHalt Halt;
    for (const Case& C : Cases)
    {
        std::vector<u8> Bytes = Good;
        std::copy(C.Bytes.begin(), C.Bytes.end(), Bytes.begin() + std::ptrdiff_t(C.At));
        Files.Files["Cycle.u"] = Bytes;
        appClearLoaderReport();
        EXPECT_NO_THROW(EXPECT_EQ(Load(UPkgThing::StaticClass(), "Cycle.A"), nullptr) << C.What);
        EXPECT_EQ(LoadersOf("Cycle"), 0) << C.What;
        EXPECT_NE(std::string(appLastLoaderReport()).find(std::string("Cycle.u: ") + C.Fault),
                  std::string::npos)
            << C.What << ": " << appLastLoaderReport();
    }
}

// A package the start cannot do without: found, read and its classes made,
// or a fault that says which of these failed.
TEST_F(LinkerTest, ARequiredPackageLoadsWholeOrSaysWhatFailed)
{
    UPkgThing* A = Thing("A", 5);
    ASSERT_TRUE(Write(Scratch, {A}, "Whole.u"));
    std::vector<u8> Damaged = Files.Files["Whole.u"];
    Damaged[0] ^= 0xFF;
    Files.Files["Alien.u"] = Damaged;
    const struct
    {
        const char* Package;
        bool Loads;
        const char* Fault;
    } Cases[] = {
        {"Whole", true, ""},
        {"Nowhere", false, "its file is missing (searched for \"Nowhere\" in the paths *.u of "},
        {"Alien", false, "Alien.u cannot be read as a package (Alien.u: it is not a package file"},
    };
    ScopedThrowingHalt Halt;
    for (const auto& C : Cases)
    {
        char Fault[512] = "unchanged";
        EXPECT_EQ(LoadRequiredPackage(C.Package, Fault, sizeof(Fault)), C.Loads) << C.Package;
        EXPECT_NE(std::string(Fault).find(C.Fault), std::string::npos) << C.Package << ": " << Fault;
    }
}

// Without package paths nothing is found: the fault says whether the game
// ini that should list them is missing or lists none.
TEST_F(LinkerTest, ARequiredPackageWithoutPathsNamesTheGameIniOrItsMissingKey)
{
    Files.Files["Here.ini"] = {'[', ']', '\n'};
    Paths.Empty();
    char SavedIni[sizeof(GGameIniName)];
    appStrncpy(SavedIni, GGameIniName, sizeof(SavedIni));
    const struct
    {
        const char* Ini;
        const char* Fault;
    } Cases[] = {
        {"Gone.ini", "its file is not found (searched for \"Core\"): the game ini Gone.ini is missing"},
        {"Here.ini", "its file is not found (searched for \"Core\"): Here.ini lists no package paths"},
    };
    for (const auto& C : Cases)
    {
        appStrncpy(GGameIniName, C.Ini, sizeof(GGameIniName));
        char Fault[512] = "unchanged";
        EXPECT_FALSE(LoadRequiredPackage("Core", Fault, sizeof(Fault))) << C.Ini;
        EXPECT_NE(std::string(Fault).find(C.Fault), std::string::npos) << C.Ini << ": " << Fault;
    }
    appStrncpy(GGameIniName, SavedIni, sizeof(GGameIniName));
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
    UObject* Memory = UObject::AllocateObject(ULinkerLoad::StaticClass(), GTransientPackage, FName(NAME_None),
                                              0, nullptr, &Errors, nullptr, 0);
    ULinkerLoad* Second = new (Memory) ULinkerLoad(First->LinkerRoot, "Test.u");
    EXPECT_EQ(Second->Success, LINKER_Succeeded);
    EXPECT_EQ(LoadersOf("Test"), 2);
    EXPECT_EQ(FindPackageLoader(First->LinkerRoot, nullptr, 0), First);
    UObject::DeleteObject(Second, 3);
    EXPECT_EQ(LoadersOf("Test"), 1);
}
// The tag alone tells a file that is no package, even when the rest of its
// summary does not read; a package older than version 60 loads only when the
// question is answered yes.
TEST_F(LinkerTest, WrongTagsAreShownAndOldVersionsAsked)
{
    UPkgThing* A = Thing("A", 5);
    ASSERT_TRUE(Write(Scratch, {A}, "Good.u"));
    FPackageWriteOptions Old;
    Old.FileVersion = 59 | (12u << 16);
    ASSERT_TRUE(Write(Scratch, {A}, "Old.u", Old));
    std::vector<u8> Cut = Files.Files["Good.u"];
    Cut.resize(40); // ends before the saver stamp's length
    std::vector<u8> CutWrongTag = Cut;
    CutWrongTag[0] ^= 0xFF;
    Files.Files["Cut.u"] = Cut;
    Files.Files["Alien.u"] = CutWrongTag;

    const struct
    {
        const char* Path;
        s32 Answer;
        size_t Printed;
        s32 Asked;
        bool Loads;
    } Cases[] = {
        {"Alien.A", 1, 1, 0, false},
        {"Cut.A", 1, 0, 0, false},
        {"Old.A", 0, 0, 1, false},
        {"Old.A", 1, 0, 1, true},
    };
    for (const auto& C : Cases)
    {
        FAnsweringFeedback Feedback;
        Feedback.Answer = C.Answer;
        ScopedFeedback Scoped(Feedback);
        UPkgThing* Loaded = static_cast<UPkgThing*>(Load(UPkgThing::StaticClass(), C.Path));
        EXPECT_EQ(Loaded != nullptr, C.Loads) << C.Path << " answered " << C.Answer;
        if (Loaded)
        {
            EXPECT_EQ(Loaded->I, 5);
        }
        EXPECT_EQ(Feedback.Printed.size(), C.Printed) << C.Path;
        EXPECT_EQ(Feedback.Asked, C.Asked) << C.Path;
    }
}

// While imports are quick-resolved, an import's outer word is the name of its
// outer, and imports are found among the objects in memory without opening
// the packages that hold them.
TEST_F(LinkerTest, QuickResolvedImportsAreFoundInMemoryByOuterName)
{
    UPackage* Other = UObject::FindOrCreatePackage(nullptr, N("Other"));
    UPkgThing* Target = Thing("Target", 42, Other);
    UPkgThing* User = Thing("User", 1);
    User->O = Target;
    FPackageWriteOptions Options;
    Options.OuterNamesInImports = true;
    ASSERT_TRUE(Write(Scratch, {User}, "Test.u", Options));

    GQuickResolveImports = 1;
    UPkgThing* Loaded = static_cast<UPkgThing*>(Load(UPkgThing::StaticClass(), "Test.User"));
    GQuickResolveImports = 0;
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->I, 1);
    EXPECT_EQ(Loaded->O, Target);
    EXPECT_EQ(Files.Opens.count("Other.u"), 0u);
    ULinkerLoad* Linker = Loaded->Linker;
    ASSERT_NE(Linker, nullptr);
    for (const FImportEntry& Import : Linker->ImportMap)
    {
        EXPECT_EQ(Import.SourceLinker, Linker) << *Import.ObjectName;
        EXPECT_EQ(Import.SourceIndex, -1) << *Import.ObjectName;
    }
}
// The saving linker writes a name as its name-map position and an object as
// its reference, both packed; none is 0.
TEST_F(LinkerTest, SavingLinkerWritesReferencesThroughItsTables)
{
    UObject* Memory = UObject::AllocateObject(ULinkerSave::StaticClass(), GTransientPackage, FName(NAME_None),
                                              0, nullptr, &Errors, nullptr, 0);
    ULinkerSave* Linker = new (Memory) ULinkerSave;
    TArray<u8> Bytes;
    Linker->Saver = new FArrayWriter(Bytes);
    Linker->Saving = 1;
    UObject* First = Thing("First");
    UObject* Wide = Thing("Wide");
    UObject* None = nullptr;
    FName Name = N("Named");
    for (s32 i = 0; i < GNames.Num(); i++)
        Linker->NameIndices.AddItem(0);
    for (s32 i = 0; i < GObjectTable.Num(); i++)
        Linker->ObjectIndices.AddItem(0);
    Linker->NameIndices[s32(Name.GetIndex())] = 5;
    Linker->ObjectIndices[First->Index] = -1;
    Linker->ObjectIndices[Wide->Index] = 100;

    FArchive& Ar = *Linker;
    Ar << Name << First << None << Wide;
    EXPECT_EQ(std::vector<u8>(Bytes.begin(), Bytes.end()), (std::vector<u8>{0x05, 0x81, 0x00, 0x64, 0x01}));
    EXPECT_EQ(Linker->Tell(), 5);
    EXPECT_EQ(Linker->NameIndexOf(&Name), 5);
    EXPECT_EQ(Linker->ObjectIndexOf(None), 0);
    UObject::DeleteObject(Linker, 3); // deletes the writer with it
    EXPECT_TRUE(Errors.Messages.empty());
}
TEST_F(LinkerTest, AMeshRequestFindsALodMeshExport)
{
    UObject* Mesh =
        UObject::CreateObject(ULodMesh::StaticClass(), Scratch, N("M"), OF_Public, nullptr, &Errors, 0);
    ASSERT_TRUE(Write(Scratch, {Mesh}, "Test.u"));
    UObject* Loaded = Load(UMesh::StaticClass(), "Test.M");
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->Class, ULodMesh::StaticClass());
    EXPECT_EQ(Load(UPkgThing::StaticClass(), "Test.M"), nullptr) << "only Mesh is retried";
}
// In link-list mode a package whose file does not open reads its tables from
// the link list, in reading order; offsets of the package file say nothing
// about the size of that compressed stream.
TEST_F(LinkerTest, APackageReadsFromTheLinkListWhateverItsOffsets)
{
    ASSERT_TRUE(Write(Scratch, {}, "Empty.u"));
    std::vector<u8> Package = Files.Files["Empty.u"]; // summary, then the name map
    const u32 FarOffset = 1000000;
    std::vector<u8> Stream = Package;
    for (s32 i = 0; i < 4; i++)
        Stream[16 + i] = u8(FarOffset >> (8 * i)); // NameOffset
    TArray<u8> Lin;
    {
        FLinkChunkWriter Writer(new FArrayWriter(Lin), &Errors);
        Writer.Serialize(Stream.data(), s32(Stream.size()));
        Writer.Close();
    }
    ASSERT_LT(Lin.Num(), s32(FarOffset));
    FLinkChunkReader Reader(new FArrayReader(Lin), &Errors);
    Files.Unopenable["Far.u"] = 1;
    GUseLinkList = 1;
    GLinkListReader = &Reader;

    UObject* Memory = UObject::AllocateObject(ULinkerLoad::StaticClass(), GTransientPackage, FName(NAME_None),
                                              0, nullptr, &Errors, nullptr, 0);
    ULinkerLoad* Linker = new (Memory) ULinkerLoad(UObject::FindOrCreatePackage(nullptr, N("Far")), "Far.u");
    EXPECT_EQ(Linker->Success, LINKER_Succeeded);
    EXPECT_EQ(Linker->Loader, &Reader);
    EXPECT_EQ(Linker->Summary.NameOffset, s32(FarOffset));
    EXPECT_EQ(Linker->NameMap.Num(), Linker->Summary.NameCount);
    UObject::DeleteObject(Linker, 3); // the link list's reader stays
    GLinkListReader = nullptr;
    GUseLinkList = 0;
    EXPECT_FALSE(Reader.Error);
    EXPECT_TRUE(Errors.Messages.empty());
}
} // namespace
