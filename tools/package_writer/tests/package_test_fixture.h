// Test support for package tests: native classes with properties, an
// in-memory disc with "*.u" as the search path and a count of file opens, and
// helpers that write packages with the package writer.
#pragma once

#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/object/properties.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "tools/package_writer/package_writer.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class UPkgThing : public UObject
{
    DECLARE_CLASS(UPkgThing, UObject, 0, Core)
    UPkgThing() {}
    // Registers each field as a property at its byte offset, which is how the tagged property list
    // finds the values to write and load. A new field needs a line here to take part.
    void StaticConstructor()
    {
        UClass* C = GetClass();
        new (C, FName::FromText("Nm", 1)) UNameProperty(EC_CppProperty, offsetof(UPkgThing, Nm), "", 0);
        new (C, FName::FromText("S", 1)) UStrProperty(EC_CppProperty, offsetof(UPkgThing, S), "", 0);
        // The property's class is UObject, so O may refer to an object of any class.
        new (C, FName::FromText("O", 1))
            UObjectProperty(EC_CppProperty, offsetof(UPkgThing, O), "", 0, UObject::StaticClass());
        new (C, FName::FromText("F", 1)) UFloatProperty(EC_CppProperty, offsetof(UPkgThing, F), "", 0);
        new (C, FName::FromText("I", 1)) UIntProperty(EC_CppProperty, offsetof(UPkgThing, I), "", 0);
    }
    s32 I;
    float F;
    UObject* O;
    FString S;
    FName Nm;
};
#pragma GCC diagnostic pop

// Adds no fields, and so gives tests a class with a super class and inherited properties.
class UPkgThingChild : public UPkgThing
{
    DECLARE_CLASS(UPkgThingChild, UPkgThing, 0, Core)
    UPkgThingChild() {}
};
// Classes whose exports the loader never creates, by their names.
class UCamera : public UObject
{
    DECLARE_CLASS(UCamera, UObject, 0, Core)
    UCamera() {}
};
class UPlayerInput : public UObject
{
    DECLARE_CLASS(UPlayerInput, UObject, 0, Core)
    UPlayerInput() {}
};

// Counts the readers opened per file; Unopenable files exist by size but do
// not open.
class FCountingFileManager : public FMemoryFileManager
{
public:
    FArchive* CreateFileReader(const char* Name, u32 Flags, FOutputDevice* Error) override
    {
        // Counted before the check, so attempts that fail are included. The key is the name as
        // passed; two spellings count apart.
        Opens[Name]++;
        if (Unopenable.count(Name)) return nullptr;
        return FMemoryFileManager::CreateFileReader(Name, Flags, Error);
    }
    s32 FileSize(const char* Name) override
    {
        // Reports size 0 without asking the base, so no stored file is needed behind the name.
        if (Unopenable.count(Name)) return 0;
        return FMemoryFileManager::FileSize(Name);
    }
    s32 TotalOpens() const
    {
        s32 Total = 0;
        for (const auto& Entry : Opens)
            Total += Entry.second;
        return Total;
    }
    std::map<std::string, s32> Opens;
    // Only the presence of a name matters; its value is never read here.
    std::map<std::string, s32> Unopenable;
};

// Points the package globals at members of the fixture for the length of one test. Tests build
// objects with Thing, store them with Write and then load them back from the in-memory disc.
class PackageTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        GPackageLoaders.Empty();
        GLoadedObjects.Empty();
        GLoadDepth = 0;
        GImportsResolved = 0;
        GLoadersDeleted = 0;
        GQuickResolveImports = 0;
        // The swap must come before the Write below, as SaveToFile goes through GFileManagerMain.
        SavedFiles = GFileManagerMain;
        GFileManagerMain = &Files;
        Paths.Empty();
        Paths.AddItem(FString("*.u"));
        GPackageSearchPaths = &Paths;
        Scratch = UObject::FindOrCreatePackage(nullptr, N("Scratch"));
        // Core's classes are native; its package file holds no exports.
        if (!g_bNoFName)
        {
            ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Core")), {}, "Core.u"));
        }
    }
    // Takes back the pointers to Paths and Files before the fixture's members are destroyed, and
    // before the base tears down the object system.
    void TearDown() override
    {
        GPackageSearchPaths = nullptr;
        GFileManagerMain = SavedFiles;
        GPackageLoaders.Empty();
        GLoadedObjects.Empty();
        GLoadersDeleted = 0;
        ObjectSystemTest::TearDown();
    }

    static FName N(const char* Text) { return FName::FromText(Text, 1); }

    // A null Outer means Scratch and a null Class means UPkgThing; a given Class must derive from
    // UPkgThing for the cast to hold. The public flag set here is the one the writer copies into
    // the export entry. A failed creation returns null.
    UPkgThing* Thing(const char* Name, s32 I = 0, UObject* Outer = nullptr, UClass* Class = nullptr)
    {
        UPkgThing* T = static_cast<UPkgThing*>(UObject::CreateObject(Class ? Class : UPkgThing::StaticClass(),
                                                                     Outer ? Outer : Scratch, N(Name),
                                                                     OF_Public, nullptr, GErrorDevice, 0));
        if (T) T->I = I;
        return T;
    }

    // Each call uses a new writer, so exports and flag overrides do not carry over between files.
    // An empty list writes a package without exports, as SetUp does for Core.
    bool Write(UObject* Root, std::vector<UObject*> Exports, const char* FileName,
               const FPackageWriteOptions& Options = FPackageWriteOptions())
    {
        FPackageWriter Writer(Root);
        Writer.Options = Options;
        for (UObject* O : Exports)
            Writer.AddExport(O);
        return Writer.SaveToFile(FileName);
    }

    s32 LoadersOf(const char* PackageName)
    {
        s32 Count = 0;
        // The comparison is exact, including case, and loaders without a root are skipped.
        for (ULinkerLoad* L : GPackageLoaders)
            if (L->LinkerRoot && std::string(L->LinkerRoot->GetName()) == PackageName) Count++;
        return Count;
    }

    FCountingFileManager Files;
    TArray<FString> Paths;
    UPackage* Scratch = nullptr;

private:
    FFileManager* SavedFiles = nullptr;
};
