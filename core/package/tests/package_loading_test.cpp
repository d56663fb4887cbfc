#include "tools/package_writer/tests/package_test_fixture.h"

#include "core/text/config_cache.h"

#include <algorithm>

namespace
{
using PackageLoadingTest = PackageTest;

// Objects of this class stay with their loader when their package is reset.
class UKeptThing : public UObject
{
    DECLARE_CLASS(UKeptThing, UObject, CLASS_KeepOnLoaderReset, Core)
    UKeptThing() {}
};

// While one of these is read, it brings another object into the load (as an
// import looked up from code would) and begins and ends a load of its own;
// the probe notes whether that object was finished before the read ended.
struct FNestedLoadProbe
{
    UObject* Brought = nullptr;
    bool bRead = false;
    bool bFinishedDuringRead = false;
};
FNestedLoadProbe* GNestedLoadProbe = nullptr;

class UNestingThing : public UPkgThing
{
    DECLARE_CLASS(UNestingThing, UPkgThing, 0, Core)
    UNestingThing() {}
    void Serialize(FArchive& Ar) override
    {
        UPkgThing::Serialize(Ar);
        if (!Ar.IsLoading() || !GNestedLoadProbe || GNestedLoadProbe->bRead) return;
        GNestedLoadProbe->bRead = true;
        GLoadedObjects.AddItem(GNestedLoadProbe->Brought);
        EnterLoad();
        LeaveLoad();
        GNestedLoadProbe->bFinishedDuringRead =
            !(GNestedLoadProbe->Brought->ObjectFlags & OF_NeedsFinishLoad);
    }
};

// Holds references of a declared class: a thing, a class of things, a list
// of things.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class URefHolder : public UObject
{
    DECLARE_CLASS(URefHolder, UObject, 0, Core)
    URefHolder() {}
    void StaticConstructor()
    {
        UClass* C = GetClass();
        new (C, FName::FromText("Thing", 1))
            UObjectProperty(EC_CppProperty, offsetof(URefHolder, Thing), "", 0, UPkgThing::StaticClass());
        new (C, FName::FromText("Kind", 1))
            UClassProperty(EC_CppProperty, offsetof(URefHolder, Kind), "", 0, UPkgThing::StaticClass());
        UArrayProperty* List = new (C, FName::FromText("Things", 1))
            UArrayProperty(EC_CppProperty, offsetof(URefHolder, Things), "", 0);
        new (List, FName::FromText("ObjectProperty0", 1))
            UObjectProperty(EC_CppProperty, 0, "", 0, UPkgThing::StaticClass());
    }
    UPkgThing* Thing;
    UClass* Kind;
    TArray<UPkgThing*> Things;
};
#pragma GCC diagnostic pop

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

// A name that only the package's name map holds (renamed in the file after
// writing, so the name table never saw it) is found on the first load.
TEST_F(PackageLoadingTest, FirstLoadFindsANameKnownOnlyToThePackage)
{
    ASSERT_TRUE(Write(Scratch, {Thing("Qx7aa", 5)}, "Test.u"));
    std::vector<u8>& Bytes = Files.Files["Test.u"];
    const std::string Old = "Qx7aa", Fresh = "Qx7ab";
    auto At = std::search(Bytes.begin(), Bytes.end(), Old.begin(), Old.end());
    ASSERT_NE(At, Bytes.end());
    std::copy(Fresh.begin(), Fresh.end(), At);
    ASSERT_TRUE(FName::FromText(Fresh.c_str(), 0).IsNone());

    UPkgThing* Loaded = LoadThing("Test.Qx7ab");
    ASSERT_NE(Loaded, nullptr);
    EXPECT_STREQ(Loaded->GetName(), "Qx7ab");
    EXPECT_EQ(Loaded->I, 5);
}

TEST_F(PackageLoadingTest, AfterDeletingTheLoadersOnlyMemoryIsSearched)
{
    UPkgThing* OnlyInFile = Thing("B", 2);
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1), OnlyInFile}, "Test.u"));
    UObject::DeleteObject(OnlyInFile, 3);
    UPkgThing* A = LoadThing("Test.A");
    ASSERT_NE(A, nullptr);
    DeleteAllLoaders();
    EXPECT_EQ(GPackageLoaders.Num(), 0);
    EXPECT_EQ(GLoadersDeleted, 1);
    EXPECT_EQ(A->Linker, nullptr);
    const s32 Opens = Files.TotalOpens();
    // The object is found by class and name whatever the path's outer says;
    // an object not yet in memory stays unloaded.
    EXPECT_EQ(LoadThing("Elsewhere.A"), A);
    EXPECT_EQ(LoadThing("Test.B"), nullptr);
    EXPECT_EQ(Files.TotalOpens(), Opens);
    EXPECT_EQ(GPackageLoaders.Num(), 0);
}

// An export whose class has no constructor is refused with a loader fault
// that names the file, the export and its class; its neighbours still load.
TEST_F(PackageLoadingTest, AnExportWhoseClassHasNoConstructorIsRefusedByName)
{
    ASSERT_TRUE(Write(Scratch, {Thing("Unbuilt", 1, nullptr, UPkgThingChild::StaticClass()), Thing("B", 2)},
                      "Test.u"));
    UClass* Class = UPkgThingChild::StaticClass();
    const FClassConstructor Constructor = Class->ClassConstructor;
    Class->ClassConstructor = nullptr;
    appClearLoaderReport();
    UPkgThing* Unbuilt = LoadThing("Test.Unbuilt");
    const std::string Report = appLastLoaderReport();
    Class->ClassConstructor = Constructor;
    EXPECT_EQ(Unbuilt, nullptr);
    EXPECT_NE(Report.find("Test.u: Unbuilt cannot be made: its class PkgThingChild has no constructor"),
              std::string::npos)
        << Report;
    UPkgThing* B = LoadThing("Test.B");
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->I, 2);
}

// A stored reference to an object of another class than its property
// declares (a class reference to a class outside its meta class, or to no
// class at all; a list element) is left empty and reported with the file,
// the object and the property; references of the declared class or a
// subclass of it load.
TEST_F(PackageLoadingTest, AReferenceToAnObjectOfAnotherClassIsLeftEmptyAndNamed)
{
    UPkgThing* Fine = Thing("Fine", 1, nullptr, UPkgThingChild::StaticClass());
    UObject* Stranger = UObject::CreateObject(UKeptThing::StaticClass(), Scratch, N("Stranger"), OF_Public,
                                              nullptr, GErrorDevice, 0);
    struct FCase
    {
        const char* What;
        UObject* Thing;
        UClass* Kind;
        std::vector<UObject*> Things;
        const char* Report; // empty when every reference holds
        bool ThingKept, KindKept;
        std::vector<bool> ThingsKept;
    } Cases[] = {
        {"of the declared classes",
         Fine,
         UPkgThingChild::StaticClass(),
         {Fine, nullptr},
         "",
         true,
         true,
         {true, true}},
        {"a thing that is not one",
         Stranger,
         nullptr,
         {},
         "its Thing names Stranger (KeptThing), not an object of class PkgThing",
         false,
         true,
         {}},
        {"a class outside the meta class",
         nullptr,
         UKeptThing::StaticClass(),
         {},
         "its Kind names KeptThing (Class), not an object of class PkgThing",
         true,
         false,
         {}},
        {"a class that is no class",
         nullptr,
         reinterpret_cast<UClass*>(Fine),
         {},
         "its Kind names Fine (PkgThingChild), not an object of class PkgThing",
         true,
         false,
         {}},
        {"a list element",
         nullptr,
         nullptr,
         {Fine, Stranger, Fine},
         "its ObjectProperty0 names Stranger",
         true,
         true,
         {true, false, true}},
    };
    s32 Index = 0;
    for (const FCase& Case : Cases)
    {
        const std::string Name = "Holder" + std::to_string(Index);
        const std::string File = "Refs" + std::to_string(Index++) + ".u";
        URefHolder* Holder = static_cast<URefHolder*>(UObject::CreateObject(
            URefHolder::StaticClass(), Scratch, N(Name.c_str()), OF_Public, nullptr, GErrorDevice, 0));
        Holder->Thing = reinterpret_cast<UPkgThing*>(Case.Thing);
        Holder->Kind = Case.Kind;
        for (UObject* Each : Case.Things)
            Holder->Things.AddItem(reinterpret_cast<UPkgThing*>(Each));
        ASSERT_TRUE(Write(Scratch, {Holder, Fine, Stranger}, File.c_str())) << Case.What;
        appClearLoaderReport();
        const s32 Faults = GLoaderDataFaults;
        const std::string Path = File.substr(0, File.size() - 2) + "." + Name;
        URefHolder* Loaded = static_cast<URefHolder*>(
            UObject::LoadObject(URefHolder::StaticClass(), nullptr, Path.c_str(), nullptr, 0));
        ASSERT_NE(Loaded, nullptr) << Case.What;
        ASSERT_NE(Loaded, Holder) << Case.What;
        const std::string Report = appLastLoaderReport();
        if (Case.Report[0])
        {
            EXPECT_NE(Report.find(File + ": " + Name + " (RefHolder): " + Case.Report), std::string::npos)
                << Case.What << ": " << Report;
            EXPECT_NE(Report.find("left empty"), std::string::npos) << Case.What;
            EXPECT_EQ(GLoaderDataFaults, Faults + 1) << Case.What;
        }
        else
        {
            EXPECT_EQ(Report, "") << Case.What;
            EXPECT_EQ(GLoaderDataFaults, Faults) << Case.What;
        }
        EXPECT_EQ(Loaded->Thing != nullptr, Case.ThingKept && Case.Thing != nullptr) << Case.What;
        if (Loaded->Thing)
        {
            EXPECT_TRUE(Loaded->Thing->IsA(UPkgThing::StaticClass())) << Case.What;
        }
        EXPECT_EQ(Loaded->Kind != nullptr, Case.KindKept && Case.Kind != nullptr) << Case.What;
        if (Loaded->Kind)
        {
            EXPECT_EQ(Loaded->Kind, UPkgThingChild::StaticClass()) << Case.What;
        }
        ASSERT_EQ(Loaded->Things.Num(), s32(Case.Things.size())) << Case.What;
        for (s32 i = 0; i < Loaded->Things.Num(); i++)
            EXPECT_EQ(Loaded->Things[i] != nullptr, Case.ThingsKept[i] && Case.Things[i] != nullptr)
                << Case.What << " element " << i;
    }
}

TEST_F(PackageLoadingTest, MemoryOnlyFlagNeverOpensAFile)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1)}, "Test.u"));
    EXPECT_EQ(LoadThing("Test.A", LOAD_MemoryOnly), nullptr);
    EXPECT_EQ(Files.TotalOpens(), 0);
}

TEST_F(PackageLoadingTest, DataIsReadWhenTheOutermostBracketEnds)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 9)}, "Test.u"));
    EnterLoad();
    UPkgThing* A = LoadThing("Test.A");
    ASSERT_NE(A, nullptr);
    EXPECT_TRUE(A->ObjectFlags & OF_NeedsLoad);
    EXPECT_TRUE(A->ObjectFlags & OF_NeedsFinishLoad);
    EXPECT_EQ(A->I, 0);
    LeaveLoad();
    EXPECT_FALSE(A->ObjectFlags & (OF_NeedsLoad | OF_NeedsFinishLoad));
    EXPECT_EQ(A->I, 9);
    EXPECT_EQ(GLoadDepth, 0);
    EXPECT_EQ(GLoadedObjects.Num(), 0);
}

// A load begun and ended while an object is read (an import looked up from a
// function's code) leaves the objects of the outer load to the outer load:
// finishing them then would verify code that is still half read.
TEST_F(PackageLoadingTest, ALoadInsideAReadFinishesNothingOfTheOuterLoad)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 3, nullptr, UNestingThing::StaticClass())}, "Test.u"));
    FNestedLoadProbe Probe;
    Probe.Brought = Thing("Brought", 0, UObject::FindOrCreatePackage(nullptr, N("Elsewhere")));
    Probe.Brought->ObjectFlags |= OF_NeedsFinishLoad;
    GNestedLoadProbe = &Probe;
    UPkgThing* A = LoadThing("Test.A");
    GNestedLoadProbe = nullptr;
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->I, 3);
    EXPECT_TRUE(Probe.bRead);
    EXPECT_FALSE(Probe.bFinishedDuringRead) << "the inner load finished an object of the outer one";
    EXPECT_FALSE(Probe.Brought->ObjectFlags & OF_NeedsFinishLoad) << "the outer load never finished it";
    EXPECT_EQ(GLoadDepth, 0);
}

TEST_F(PackageLoadingTest, ResettingAPackageDetachesItsObjectsAndOtherImports)
{
    UPackage* Other = UObject::FindOrCreatePackage(nullptr, N("Other"));
    UPkgThing* Target = Thing("Target", 4, Other);
    UObject* Kept =
        UObject::CreateObject(UKeptThing::StaticClass(), Other, N("Kept"), OF_Public, nullptr, &Errors, 0);
    ASSERT_TRUE(Write(Other, {Target, Kept}, "Other.u"));
    UPkgThing* User = Thing("User", 1);
    User->O = Target;
    ASSERT_TRUE(Write(Scratch, {User}, "Test.u"));
    UPkgThing* Loaded = LoadThing("Test.User");
    ASSERT_NE(Loaded, nullptr);
    ASSERT_NE(Loaded->O, nullptr);
    ULinkerLoad* OtherLinker = Loaded->O->Linker;
    ASSERT_NE(OtherLinker, nullptr);
    ULinkerLoad* TestLinker = Loaded->Linker;

    UObject* LoadedKept = UObject::LoadObject(UKeptThing::StaticClass(), nullptr, "Other.Kept", nullptr, 0);
    ASSERT_NE(LoadedKept, nullptr);

    ResetPackageLoaders(OtherLinker->LinkerRoot);
    EXPECT_EQ(Loaded->O->Linker, nullptr);
    EXPECT_EQ(LoadedKept->Linker, OtherLinker) << "a class marked to keep stays attached";
    for (const FExportEntry& Export : OtherLinker->ExportMap)
        EXPECT_EQ(Export.Object, Export.Object == LoadedKept ? LoadedKept : nullptr);
    for (const FImportEntry& Import : TestLinker->ImportMap)
    {
        if (Import.SourceLinker)
        {
            EXPECT_NE(Import.SourceLinker, OtherLinker);
        }
    }
    EXPECT_EQ(Loaded->Linker, TestLinker); // other packages keep their objects
    EXPECT_EQ(LoadersOf("Other"), 1);      // and no loader goes
}

TEST_F(PackageLoadingTest, PathsWithoutAPackageOrWithLongNamesGiveNone)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1)}, "Test.u"));
    EXPECT_EQ(LoadThing("A", LOAD_ReportMissing), nullptr);
    std::string Long = "Test." + std::string(100, 'z');
    EXPECT_EQ(LoadThing(Long.c_str()), nullptr);
    EXPECT_TRUE(Errors.Messages.empty());
}

// A path starting with "ini:" or "usr:" (any case) is replaced by the value of
// the key after its last "." in the section before it, from the system or the
// user ini; a missing key gives none and opens nothing.
TEST_F(PackageLoadingTest, ConfiguredPathsAreReadFromTheIniFiles)
{
    ASSERT_TRUE(Write(Scratch, {Thing("A", 1), Thing("B", 2)}, "Test.u"));
    Files.SetText("Game.ini", "[Engine.Engine]\r\nGameEngine=Test.A\r\nMissing=Gone.A\r\n");
    Files.SetText("GameUser.ini", "[Engine.Engine]\r\nGameEngine=Test.B\r\n");
    FIniConfigCache Cache;
    Cache.Init("Game.ini", "GameUser.ini", 0);
    FConfigCache* SavedCache = GConfigCache;
    GConfigCache = &Cache;

    const struct
    {
        const char* Path;
        s32 Expected; // I of the loaded object, 0 for none
    } Cases[] = {
        {"ini:Engine.Engine.GameEngine", 1}, {"INI:Engine.Engine.GameEngine", 1},
        {"usr:Engine.Engine.GameEngine", 2}, {"usr:Engine.Engine.Missing", 0},
        {"ini:Engine.Engine.Absent", 0},     {"ini:NoDot", 0},
    };
    for (const auto& C : Cases)
    {
        UPkgThing* Loaded = LoadThing(C.Path);
        EXPECT_EQ(Loaded ? Loaded->I : 0, C.Expected) << C.Path;
    }
    EXPECT_EQ(Files.Opens["Test.u"], 1);
    EXPECT_EQ(Files.Opens.count("Gone.u"), 0u) << "a key of the other file is not seen";
    EXPECT_EQ(Files.Opens.count("Engine.u"), 0u) << "a missing key is not taken as a path";
    GConfigCache = SavedCache;
}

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
        GPackageLoaders.Empty();
    }
    TMap<u32, FNameFileRecord> Map;
    FNameFileRecord TestFile, CoreFile;
    TestFile.Text = "Test.u";
    CoreFile.Text = "Core.u";
    Map.Add(appNameHash("Test"), TestFile);
    Map.Add(appNameHash("Core"), CoreFile);
    FNameHashMaps Saved = GNameHashMaps;
    GNameHashMaps.Packages = &Map;

    char Path[32];
    std::snprintf(Path, sizeof(Path), "Test.%08x", appNameHash("Alpha"));
    UPkgThing* Loaded = LoadThing(Path);
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->Name, FName::FromHash(appNameHash("Alpha")));
    EXPECT_EQ(Loaded->I, 31);
    GNameHashMaps = Saved;
}
} // namespace
