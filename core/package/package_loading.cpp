// Package loading: the loader list, load brackets, LoadObject through the
// package files, and the reset and deletion of loaders.
#include "core/package/linker.h"

#include "core/core_startup.h"

#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/package/package_search.h"
#include "core/base/runtime_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The loaders and the load state that the functions here share. A load looks up or makes the
// linker of a package, creates exports through it between EnterLoad and LeaveLoad, and has the
// objects' data read when the outermost bracket closes.
TArray<ULinkerLoad*> GPackageLoaders;
// Number of open EnterLoad brackets. LeaveLoad does its work only when this returns to 0, so each
// EnterLoad needs its LeaveLoad on every way out.
s32 GLoadDepth = 0;
// Objects waiting for the outermost LeaveLoad, which reads their data and then finishes them.
TArray<UObject*> GLoadedObjects;
s32 GImportsResolved = 0;
// Set by DeleteAllLoaders; from then on LoadObjectFromPackages looks only among the objects in
// memory.
s32 GLoadersDeleted = 0;
s32 GQuickResolveImports = 0;
u32 GLinkerContextFlags = 0x30000;

namespace
{
// The linker classes take their places in the Core start-up order, and
// loading goes through the packages once this layer is linked in.
struct FPackageLoadingInstaller
{
    // Runs during static initialisation through the object defined with the struct, so no start-up
    // code has to call it.
    FPackageLoadingInstaller()
    {
        GCoreStartupGetters[CORESLOT_LinkerSave] = &ULinkerSave::StaticClass;
        GCoreStartupGetters[CORESLOT_Linker] = &ULinker::StaticClass;
        GCoreStartupGetters[CORESLOT_LinkerLoad] = &ULinkerLoad::StaticClass;
        GLoadObjectHook = &LoadObjectFromPackages;
    }
} GPackageLoadingInstaller;

// The name of an object path's last component: in the hashed-name mode eight
// hexadecimal digits are the hash itself. None when the text cannot be a name.
FName MakeObjectName(const char* Text)
{
    const size_t Length = std::strlen(Text);
    if (g_bNoFName && Length == 8)
    {
        bool Hex = true;
        // The cast matters because isxdigit is undefined for negative char values. "0012ABCD"
        // passes and becomes the hash 0x0012ABCD.
        for (size_t i = 0; i < 8; i++)
            Hex = Hex && std::isxdigit(static_cast<unsigned char>(Text[i]));
        if (Hex) return FName::FromHash(u32(std::strtoul(Text, nullptr, 16)));
    }
    // The longest name allowed is NAME_SIZE - 1 characters, which leaves room for the closing
    // zero.
    if (Length == 0 || Length >= size_t(NAME_SIZE)) return FName(NAME_None);
    return FName::FromText(Text, 0);
}

ULinkerLoad* FirstLoaderOf(UObject* Package)
{
    for (ULinkerLoad* Linker : GPackageLoaders)
        if (Linker->LinkerRoot == Package) return Linker;
    return nullptr;
}

// The package name a file name stands for: no directory, no extension.
bool PackageNameOfFile(const char* FileName, char* Out)
{
    // Start ends up behind the last '/' or ':', and the name stops at the first dot after it:
    // "Data/Core.v2.u" gives "Core". A file name that starts with a dot leaves no name and fails.
    const char* Start = FileName;
    for (const char* At = FileName; *At; At++)
        if (*At == '/' || *At == ':') Start = At + 1;
    size_t Length = std::strcspn(Start, ".");
    if (Length == 0 || Length >= size_t(NAME_SIZE)) return false;
    std::memcpy(Out, Start, Length);
    Out[Length] = 0;
    return true;
}
} // namespace

// Returns the loader a package already has, or finds the file and builds a new linker for it. A
// null result means that no file was found, no package could be named, or the file could not be
// read.
ULinkerLoad* FindPackageLoader(UObject* Package, const char* FileName, u32 LoadFlags)
{
    // An existing loader wins even when FileName is given; the file is then not looked at.
    ULinkerLoad* Result = Package ? FirstLoaderOf(Package) : nullptr;
    if (Result) return Result;

    char Found[PACKAGE_PathSize];
    if (!FileName)
    {
        if (!Package)
        {
            ReportCoreError("PackageResolveFailed");
            return nullptr;
        }
        char PackageName[NAME_SIZE];
        appStrncpy(PackageName, *Package->Name, NAME_SIZE);
        if (!appLocatePackageFile(PackageName, Found, sizeof(Found)))
        {
            // The report is left out only when the flag is set and Package is a UPackage; any
            // other outer is reported regardless of the flag.
            if (!(LoadFlags & LOAD_NoFileReport) || !UPackage::CastObject(Package))
                ReportCoreError("PackageNotFound", PackageName);
            return nullptr;
        }
    }
    else
    {
        if (!appLocatePackageFile(FileName, Found, sizeof(Found)))
        {
            ReportCoreError("FileNotFound", FileName);
            return nullptr;
        }
        char PackageName[NAME_SIZE];
        UPackage* FilePackage = PackageNameOfFile(FileName, PackageName)
                                    ? UObject::FindOrCreatePackage(nullptr, FName::FromText(PackageName, 1))
                                    : nullptr;
        // A caller's own Package stays the linker's root, whatever the file is called. Only
        // without one does the file name decide the package.
        if (!Package)
        {
            if (!FilePackage)
            {
                ReportCoreError("FilenameToPackage", FileName);
                return nullptr;
            }
            Package = FilePackage;
            // The test at the top was skipped for a null Package, so the package just named from
            // the file may already have a loader; a second one must not be built for it.
            if ((Result = FirstLoaderOf(Package))) return Result;
        }
    }

    UObject* Memory = UObject::AllocateObject(ULinkerLoad::StaticClass(), GTransientPackage, FName(NAME_None),
                                              0, nullptr, GErrorDevice, nullptr, 0);
    if (!Memory) return nullptr;
    // AllocateObject provides the storage and the placement new constructs the linker in it. A
    // constructor has no return value, so the outcome is read from Success.
    ULinkerLoad* Linker = new (Memory) ULinkerLoad(Package, Found);
    if (Linker->Success != LINKER_Succeeded)
    {
        // A package that cannot be read loads nothing; its linker is not kept.
        UObject::DeleteObject(Linker, 3);
        return nullptr;
    }
    return Linker;
}

// Cuts the ties to a package's loader without deleting it: its own exports are detached, and the
// imports of other linkers forget it as their source. The loader stays in GPackageLoaders.
void ResetPackageLoaders(UObject* Package)
{
    for (s32 l = GPackageLoaders.Num() - 1; l >= 0; l--)
    {
        ULinkerLoad* Linker = GPackageLoaders[l];
        if (Linker->LinkerRoot == Package)
        {
            for (s32 i = 0; i < Linker->ExportMap.Num(); i++)
                if (UObject* Object = Linker->ExportMap[i].Object;
                    Object && !(Object->Class->ClassFlags & CLASS_KeepOnLoaderReset))
                    Linker->DetachExport(i);
        }
        else
            for (FImportEntry& Import : Linker->ImportMap)
                if (Import.SourceLinker && Import.SourceLinker->LinkerRoot == Package)
                {
                    // Linker and index are cleared together, since an index means nothing without
                    // its linker. Import.Object is left as it is.
                    Import.SourceLinker = nullptr;
                    Import.SourceIndex = -1;
                }
    }
}

void DeleteAllLoaders()
{
    // Takes the front entry each time instead of counting, because the deletion may itself change
    // the list. The test after it removes the entry if it is still there, so the loop always
    // advances; the deleted linker's pointer is only compared, not followed.
    while (GPackageLoaders.Num())
    {
        ULinkerLoad* Linker = GPackageLoaders[0];
        UObject::DeleteObject(Linker, 3);
        if (GPackageLoaders.Num() && GPackageLoaders[0] == Linker) GPackageLoaders.Remove(0);
    }
    GPackageLoaders.Empty();
    GLoadersDeleted = 1;
}

void EnterLoad()
{
    GLoadDepth++;
}

// Closes one bracket. The outermost one first reads the data of all waiting objects and only then
// finishes them, so that no object is finished while another of the same load is still unread.
void LeaveLoad()
{
    if (--GLoadDepth != 0) return;
    TArray<UObject*> Loaded(std::move(GLoadedObjects));
    GLoadedObjects.Empty();
    // The objects are read with the depth held: a load begun while one is
    // read (an import whose package is looked up) adds its objects to this
    // list instead of finishing, and verifying, objects still being read.
    GLoadDepth++;
    // Num() is asked again on every round because the list grows: if reading the first object adds
    // two more, they are read as the second and third. The pointer is copied out first, as adding
    // items may move the array's storage.
    for (s32 i = 0; i < Loaded.Num(); i++)
    {
        UObject* Object = Loaded[i];
        if ((Object->ObjectFlags & OF_NeedsLoad) && Object->Linker) Object->Linker->LoadObjectData(Object);
        for (UObject* Added : GLoadedObjects)
            Loaded.AddItem(Added);
        GLoadedObjects.Empty();
    }
    // A plain decrement, since calling LeaveLoad here would start the whole pass again. Finishing
    // then runs at depth 0, so a load begun by it is an outermost load of its own and completes
    // before it returns.
    GLoadDepth--;
    for (UObject* Object : Loaded)
        UObject::FinishLoadOnce(Object);
    if (GImportsResolved)
    {
        // Non-native imports are resolved again through their source linkers
        // on next use.
        for (ULinkerLoad* Linker : GPackageLoaders)
            for (FImportEntry& Import : Linker->ImportMap)
                if (Import.Object && !(Import.Object->ObjectFlags & OF_Native)) Import.Object = nullptr;
        GImportsResolved = 0;
    }
}

// Finds an object in memory by its name and the name of its direct outer, without needing the
// outer itself. A null ObjectClass accepts the first match; otherwise ExactClass decides whether
// subclasses count.
UObject* FindObjectInPackageNamed(UClass* ObjectClass, FName OuterName, FName ObjectName, s32 ExactClass)
{
    // The mask picks a bucket only if OBJECT_HASH_BUCKETS is a power of two. Different names can
    // share a bucket, so the full name is still compared.
    for (UObject* O = GObjectNameHash[ObjectName.GetIndex() & (OBJECT_HASH_BUCKETS - 1)]; O; O = O->HashNext)
    {
        if (O->Name != ObjectName || !O->Outer || O->Outer->Name != OuterName) continue;
        if (!ObjectClass) return O;
        if (ExactClass ? O->Class == ObjectClass : O->Class && O->Class->IsChildOf(ObjectClass)) return O;
    }
    return nullptr;
}

// Looks for an object through its package's loader first and among the objects in memory second.
// LOAD_MemoryOnly leaves out the first step, and so do deleted loaders.
UObject* LoadObjectFromPackages(UClass* ObjectClass, UObject* Outer, const char* Path, const char* FileName,
                                u32 LoadFlags)
{
    EnterLoad();
    UObject* Result = nullptr;
    const char* Last = Path;
    if (Path && UObject::ResolveDottedName(Outer, Last, 1, 1))
    {
        if (GLoadersDeleted)
        {
            const FName ObjectName = MakeObjectName(Last);
            // With no loaders left, the object is accepted under any outer, not just the one the
            // path names.
            Result =
                ObjectName.IsNone() ? nullptr : UObject::FindObject(ObjectClass, ANY_OUTER, ObjectName, 0);
        }
        else
        {
            if (!(LoadFlags & LOAD_MemoryOnly))
            {
                UObject* Top = Outer;
                // Loaders are kept by outermost package, so the chain is climbed to its end. A
                // null Outer leaves Top null, and the package must then come from FileName.
                while (Top && Top->Outer)
                    Top = Top->Outer;
                ULinkerLoad* Linker = FindPackageLoader(Top, FileName, LoadFlags | LOAD_FindLoaderFlags);
                // The name is made only now: on a first load it exists only
                // once the loader has read the package's name map.
                const FName ObjectName = Linker ? MakeObjectName(Last) : FName(NAME_None);
                // Create is called only with a class; without one, the search in memory below has
                // to supply the result.
                if (Linker && ObjectClass && !ObjectName.IsNone())
                    Result = Linker->Create(ObjectClass, ObjectName);
            }
            const FName ObjectName = MakeObjectName(Last);
            if (!Result && !ObjectName.IsNone())
                Result = UObject::FindObject(ObjectClass, Outer, ObjectName, 0);
        }
    }
    if (!Result && (LoadFlags & LOAD_ReportMissing))
        ReportCoreError("ObjectNotFound", ObjectClass ? *ObjectClass->Name : "None",
                        UObject::GetObjectPath(Outer, nullptr), Last ? Last : "");
    // If this is the outermost bracket, the result's data is read here before the caller gets it.
    // Inside another load it may still be waiting for that load's end.
    LeaveLoad();
    return Result;
}

ULinkerLoad* UObject::FindPackageLoader(UObject* Package, const char* FileName, u32 LoadFlags)
{
    // The leading :: selects the global function; without it the member would call itself without
    // end.
    return ::FindPackageLoader(Package, FileName, LoadFlags);
}

void UObject::EnterLoad()
{
    ::EnterLoad();
}

void UObject::LeaveLoad()
{
    ::LeaveLoad();
}

// Creates every export of a package and returns the linker's root, or null when there is no
// loader. The exports' data is read in LeaveLoad, so the package is complete on return only if no
// outer load is open.
UObject* LoadPackage(UObject* Outer, const char* FileName, u32 LoadFlags)
{
    EnterLoad();
    UObject* Top = Outer;
    while (Top && Top->Outer)
        Top = Top->Outer;
    UObject* Result = nullptr;
    if (ULinkerLoad* Linker = FindPackageLoader(Top, FileName, LoadFlags))
    {
        for (s32 i = 0; i < Linker->ExportMap.Num(); i++)
            Linker->CreateExport(i);
        Result = Linker->LinkerRoot;
    }
    LeaveLoad();
    return Result;
}

// Loads a package's classes and says in Fault why it failed. It looks for the file itself before
// asking for a loader, so that a missing ini, an empty path list, a missing file and an unreadable
// one each get their own message.
bool LoadRequiredPackage(const char* PackageName, char* Fault, s32 Size)
{
    if (Size > 0) Fault[0] = 0;
    // Clears earlier reports, so that the reason quoted in Fault comes from this load.
    appClearLoaderReport();
    UPackage* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(PackageName, 1));
    // The loader looks for the package under its name's text (the hash's text
    // in the hashed-name mode).
    char SearchName[NAME_SIZE];
    appStrncpy(SearchName, *Package->Name, NAME_SIZE);
    char Found[PACKAGE_PathSize];
    if (!appLocatePackageFile(SearchName, Found, sizeof(Found)))
    {
        // The file may be missing, or the game ini's paths damaged: both are named.
        const char* Ini = GGameIniName[0] ? GGameIniName : "the game ini";
        if ((!GPackageSearchPaths || GPackageSearchPaths->Num() == 0) && GGameIniName[0] &&
            GFileManagerMain && GFileManagerMain->FileSize(GGameIniName) < 0)
        {
            std::snprintf(Fault, size_t(Size),
                          "its file is not found (searched for \"%s\"): the game ini %s is missing",
                          SearchName, Ini);
            return false;
        }
        if (!GPackageSearchPaths || GPackageSearchPaths->Num() == 0)
        {
            std::snprintf(Fault, size_t(Size),
                          "its file is not found (searched for \"%s\"): %s lists no package paths "
                          "([Core.System] Paths)",
                          SearchName, Ini);
            return false;
        }
        char Paths[256] = "";
        for (s32 i = 0; i < GPackageSearchPaths->Num(); i++)
        {
            // Each path is appended behind the text so far, as in "A, B". A list longer than the
            // buffer is cut short but stays terminated, because at least one byte is always left.
            const size_t Used = std::strlen(Paths);
            std::snprintf(Paths + Used, sizeof(Paths) - Used, "%s%s", i ? ", " : "",
                          *(*GPackageSearchPaths)[i]);
        }
        std::snprintf(Fault, size_t(Size), "its file is missing (searched for \"%s\" in the paths %s of %s)",
                      SearchName, Paths, Ini);
        return false;
    }
    // The count is remembered so that only faults raised during this load are held against the
    // package.
    const s32 DataFaults = GLoaderDataFaults;
    EnterLoad();
    ULinkerLoad* Linker = FindPackageLoader(Package, nullptr, LOAD_ReportMissing);
    bool Made = Linker != nullptr;
    if (!Linker)
        std::snprintf(Fault, size_t(Size), "%s cannot be read as a package (%s)", Found,
                      appLastLoaderReport()[0] ? appLastLoaderReport() : "no reason given");
    // Made guards the null Linker as well, and ends the loop at the first class that cannot be
    // made.
    for (s32 i = 0; Made && i < Linker->ExportMap.Num(); i++)
    {
        // Class exports only: what the classes hold loads as it is needed.
        if (Linker->ExportMap[i].ClassIndex != 0) continue;
        // Skips exports whose flags share no bit with the linker's context.
        if (!(Linker->ExportMap[i].ObjectFlags & Linker->ContextFlags)) continue;
        if (!UClass::CastObject(Linker->CreateExport(i)))
        {
            std::snprintf(Fault, size_t(Size), "%s: its class %s cannot be made (%s)", Found,
                          *Linker->ExportMap[i].ObjectName,
                          appLastLoaderReport()[0] ? appLastLoaderReport() : "no reason given");
            Made = false;
        }
    }
    // Reached after a failure too, which keeps the brackets balanced. The fault count is compared
    // only after it, since reading the objects' data here can still raise faults.
    LeaveLoad();
    if (Made && GLoaderDataFaults != DataFaults)
    {
        std::snprintf(Fault, size_t(Size), "it is damaged (%s)", appLastLoaderReport());
        Made = false;
    }
    return Made;
}
