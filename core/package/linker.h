// Linkers: the objects that stand for a package file. A loading linker
// (ULinkerLoad) reads a package's summary and tables when it is made, hashes
// its exports by name, resolves its imports against the linkers of other
// packages, creates export objects on demand and reads their data when they
// are first needed; while an object reads its data, the linker is its archive
// and turns stored name and object references back into names and objects. A
// saving linker (ULinkerSave) is the writing counterpart: an archive that turns
// names and objects into name-map positions and object references through two
// index tables.
//
// Package loading sits on top: one loading linker per package in
// GPackageLoaders, load brackets that serialise and finish everything created
// during one request, LoadObject through the packages, and the loader reset
// and deletion of a map change and of the end of engine start-up.
//
// Costs: a linker keeps its tables (a few words per entry) for its lifetime;
// finding an export walks one of 256 hash chains; export data is read only
// once per object. A package file that does not open, has a wrong tag, or
// holds counts, offsets, sizes or references that do not fit the file gives a
// failed linker that is deleted at once: its package loads nothing.
#pragma once

#include "core/io/archive.h"
#include "core/object/object.h"
#include "core/package/package_format.h"

class ULinker : public UObject
{
    DECLARE_CLASS(ULinker, UObject, 0, Core)
    ULinker() {}
    ULinker(UObject* InRoot, const char* InFilename);

    // Hands the tables to reference-walking archives: the name map, the root,
    // the export names and each import's source linker and class names.
    void Serialize(FArchive& Ar) override;

    UObject* LinkerRoot = nullptr;
    FPackageSummary Summary;
    TArray<FName> NameMap;
    TArray<FImportEntry> ImportMap;
    TArray<FExportEntry> ExportMap;
    s32 Success = 123456;
    FString Filename;
    u32 ContextFlags = 0;
};

// The value Success holds once a loading linker is complete.
constexpr s32 LINKER_Succeeded = 1;

class ULinkerLoad : public ULinker, public FArchive
{
    DECLARE_CLASS(ULinkerLoad, ULinker, 0, Core)
    ULinkerLoad() {}
    // Opens the file and reads the tables; Success is LINKER_Succeeded when
    // the package is usable (the linker is then in GPackageLoaders).
    ULinkerLoad(UObject* InRoot, const char* InFilename);

    void DestroyObject() override;
    void Serialize(FArchive& Ar) override { ULinker::Serialize(Ar); }

    // The export of that class and name, created if needed; none when absent.
    UObject* Create(UClass* ObjectClass, FName ObjectName);
    UObject* CreateExport(s32 Index);
    UObject* CreateImport(s32 Index);
    // r > 0: export r-1; r < 0: import -r-1; 0 (or out of range): none.
    UObject* IndexToObject(s32 Reference);
    // Export number or -1. OuterReference -1 accepts any outer. A request may
    // be answered by an export of a subclass of the named class, and a
    // "Mesh" request by a "LodMesh" export.
    s32 FindExportIndex(FName ClassName, FName ClassPackage, FName ObjectName, s32 OuterReference);
    void VerifyImports();
    void VerifyImport(s32 Index);
    void DetachExport(s32 Index);
    void DetachAllLazyArrays();
    // "ClassName Outer.Name" of an import.
    const char* GetImportFullName(s32 Index);
    FName GetExportClassName(s32 Index);
    FName GetExportClassPackage(s32 Index);

    // Archive operations while an object reads itself.
    void Serialize(void* Data, s32 Length) override;
    void LoadObjectData(UObject* Object) override;
    FArchive& SerializeName(FName& Name) override;
    FArchive& SerializeObjectRef(UObject*& Object) override;
    s32 Tell() override;
    s32 TotalSize() override;
    // Asks the reader; unknown (-1) while reading from a link list, whose
    // positions are those of the compressed stream, not of the package.
    s32 RemainingBytes() override;
    void Seek(s32 Position) override;
    void AttachLazyArray(FLazyArrayRecord* Record) override;
    void DetachLazyArray(FLazyArrayRecord* Record) override;
    // A loader fault naming the file, the object being read and the field.
    void ReportRefusedReference(const char* Field, UObject* Found, UClass* Expected) override;

    s32 Verified = 0;
    s32 ExportHash[256];
    TArray<FLazyArrayRecord*> LazyArrays;
    FArchive* Loader = nullptr;
    // The object whose data is being read, or none.
    UObject* Reading = nullptr;

private:
    bool ReadTables();
    bool TablesAreConsistent();
    // The package file's size, or -1 when the reader cannot tell it.
    s32 KnownFileSize();
    void QuickResolveImport(s32 Index);
    void TakeLinkListReader();
};

class ULinkerSave : public ULinker, public FArchive
{
    DECLARE_CLASS(ULinkerSave, ULinker, 0, Core)
    ULinkerSave() {}

    void DestroyObject() override;
    void Serialize(FArchive& Ar) override { ULinker::Serialize(Ar); }

    // Position in the name map of a name (by its index) and reference of an
    // object (by its table index); none is 0.
    s32 NameIndexOf(FName* Name) override;
    s32 ObjectIndexOf(UObject* Object) override;
    FArchive& SerializeName(FName& Name) override;
    FArchive& SerializeObjectRef(UObject*& Object) override;
    void Seek(s32 Position) override;
    void Hint(s32 Value) override;
    s32 Tell() override;
    void Serialize(void* Data, s32 Length) override;

    FArchive* Saver = nullptr; // deleted with the linker
    TArray<s32> ObjectIndices;
    TArray<s32> NameIndices;
};

// ---------------------------------------------------------------------------
// Package loading.

// Every loading linker, in creation order.
extern TArray<ULinkerLoad*> GPackageLoaders;
// Nesting depth of load brackets, and the objects created in the current
// outermost bracket.
extern s32 GLoadDepth;
extern TArray<UObject*> GLoadedObjects;
// Non-zero once an import was resolved through another linker in the current
// bracket; the bracket's end then forgets resolved non-native imports.
extern s32 GImportsResolved;
// 1 once DeleteAllLoaders ran: LoadObject then finds objects in memory only.
extern s32 GLoadersDeleted;
// Set by the game engine's tick around its loading: imports resolve against
// objects in memory, and loading is not passed on to other linkers.
extern s32 GQuickResolveImports;
// Name and export flags a linker accepts (the client and server bits).
extern u32 GLinkerContextFlags;

// Load flags this layer adds or reads beyond those of core/object/object.h.
constexpr u32 LOAD_FindLoaderFlags = 0x28;

// The loading linker of a package object or file, found or created; none when
// the package has no usable file (reported unless NoFileReport).
ULinkerLoad* FindPackageLoader(UObject* Package, const char* FileName, u32 LoadFlags);
// Detaches a package's objects from its loader (classes marked to keep stay)
// and the other loaders' imports from it; no loader is deleted.
void ResetPackageLoaders(UObject* Package);
// Deletes every loader and switches package loading off for good.
void DeleteAllLoaders();
void EnterLoad();
// Leaving the outermost bracket reads the data of everything created in it
// (and of what that creates), then finishes each object once.
void LeaveLoad();
// The first object of that name whose outer exists and has the outer name.
UObject* FindObjectInPackageNamed(UClass* ObjectClass, FName OuterName, FName ObjectName, s32 ExactClass);
// LoadObject through the package loaders (installed as the object system's
// load hook).
UObject* LoadObjectFromPackages(UClass* ObjectClass, UObject* Outer, const char* Path, const char* FileName,
                                u32 LoadFlags);
// Opens a package (by its package object or file name) and creates every
// export; returns the package object or none.
UObject* LoadPackage(UObject* Outer, const char* FileName, u32 LoadFlags);
// Reports the Core package's localised error text Key with up to three
// arguments (the loaders' reports): to the log as a warning (printed on
// request), and kept as the last loader report.
void ReportCoreError(const char* Key, const char* A = "", const char* B = "", const char* C = "");
// The last loader report, with its arguments filled: a caller that cannot go
// on without a package names it in its message. Empty until the first report
// and after a clear.
const char* appLastLoaderReport();
void appClearLoaderReport();
// Called for every object reference a loading linker reads from its file:
// where its bytes lie (offset and length) and the stored reference. Filled by
// the tests that retarget the references of the disc's maps; none otherwise.
extern void (*GObjectRefReadHook)(ULinkerLoad& Linker, s32 Offset, s32 Length, s32 Reference);
// Objects whose data could not be read (the archive failed within it) since
// the program started: a damaged package that its tables did not show.
extern s32 GLoaderDataFaults;
// While set, the first such fault halts the program at once (after the
// loader's report, with this text before the fault's) and clears it: a load
// that is refused as a whole on any fault (a map) must not go on to finish
// its other objects over the damaged one. Set around its load by the map
// load; null otherwise.
extern const char* GHaltOnLoaderDataFault;
// Opens the package of that name and creates every class it exports: true
// when all of it could be made. Otherwise Fault (Size bytes) says what
// failed: not found, not readable as a package (with the loader's reason),
// or the class that could not be made.
bool LoadRequiredPackage(const char* PackageName, char* Fault, s32 Size);
