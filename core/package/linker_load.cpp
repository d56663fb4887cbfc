// The loading linker: tables, import verification, export creation and the
// archive through which exports read their data.
#include "core/package/linker.h"

#include "core/io/file_manager.h"
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"

#include <cstdio>
#include <cstring>

namespace
{
// Flags an export keeps from its stored flags; flags every created export gets.
constexpr u32 kKeptExportFlags = 0x067F00A5;
constexpr u32 kCreatedExportFlags = OF_NeedsLoad | OF_NeedsFinishLoad;
// Marks an object whose data is being read.
constexpr u32 kLoadingData = 0x8000;

s32 ExportHashOf(FName ObjectName, FName ClassName, FName ClassPackage)
{
    return s32((ObjectName.GetIndex() + 7 * ClassName.GetIndex() + 31 * ClassPackage.GetIndex()) & 255);
}

// Keeps an object's linker entry in step when the object leaves its linker.
void ForgetExportObject(ULinkerLoad* Linker, s32 ExportIndex)
{
    if (Linker && ExportIndex >= 0 && ExportIndex < Linker->ExportMap.Num())
        Linker->ExportMap[ExportIndex].Object = nullptr;
}

// True when following Next from every entry ends within Count steps; Next
// answers the following entry or -1 at the end of a chain.
template <class FNext> bool ChainsEnd(s32 Count, FNext Next)
{
    TArray<u8> State; // 0 unseen, 1 on the current walk, 2 known to end
    State.Empty(Count);
    for (s32 i = 0; i < Count; i++)
        State.AddItem(0);
    TArray<s32> Walk;
    for (s32 Start = 0; Start < Count; Start++)
    {
        Walk.Empty();
        s32 At = Start;
        while (At != -1 && State[At] == 0)
        {
            State[At] = 1;
            Walk.AddItem(At);
            At = Next(At);
        }
        if (At != -1 && State[At] == 1) return false;
        for (s32 Seen : Walk)
            State[Seen] = 2;
    }
    return true;
}

// Why ReadTables refused the file, for the loader's report.
const char* GTablesFault = "";

// The newest package version this loader reads (the archive's own).
constexpr u32 kNewestPackageVersion = 104;

// A name-map text as a package stores it: printable ASCII only. A damaged
// name (a control or high byte from a flipped bit) marks a damaged package
// rather than a name nothing will ever find.
bool IsValidNameText(const FString& Text)
{
    if (Text.Len() >= NAME_SIZE) return false;
    for (const char* At = *Text; *At; ++At)
        if (static_cast<unsigned char>(*At) < 0x20 || static_cast<unsigned char>(*At) > 0x7E) return false;
    return true;
}

// The report kept for a caller's message: a fault of a file (its tables or
// data, "<file>: <reason>") is kept over the general reports that follow it
// ("Aborted", "ObjectNotFound"), which say less, until the next clear.
char GLastLoaderReport[512] = "";
bool GLastReportIsFault = false;

void KeepLoaderReport(const char* Text, bool Fault)
{
    if (Fault || !GLastReportIsFault) appStrncpy(GLastLoaderReport, Text, sizeof(GLastLoaderReport));
    GLastReportIsFault = GLastReportIsFault || Fault;
    if (GLogDevice) GLogDevice->Serialize(Text, FName(NAME_Warning));
}

void ReportLoaderFault(const char* Text)
{
    KeepLoaderReport(Text, true);
}

// A damaged object: counted, and the halt a map's load asks for.
void NoteLoaderDataFault(const char* Fault)
{
    ReportLoaderFault(Fault);
    GLoaderDataFaults++;
    if (const char* Halt = GHaltOnLoaderDataFault)
    {
        GHaltOnLoaderDataFault = nullptr;
        appFatalError("%s: %s", Halt, Fault);
    }
}

struct FDetachHookInstaller
{
    FDetachHookInstaller() { GDetachExportHook = ForgetExportObject; }
} GDetachHookInstaller;
} // namespace

// ---------------------------------------------------------------------------
// ULinker.

ULinker::ULinker(UObject* InRoot, const char* InFilename)
    : LinkerRoot(InRoot), Filename(InFilename), ContextFlags(GLinkerContextFlags)
{
}

void ULinker::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    s32 Count = NameMap.Num();
    SerializePackedIndex(Ar, Count);
    if (Ar.IsLoading())
    {
        NameMap.Empty(Count > 0 ? Count : 0);
        for (s32 i = 0; i < Count; i++)
            NameMap.AddItem(FName(NAME_None));
    }
    for (FName& Name : NameMap)
        Ar << Name;
    Ar << LinkerRoot;
    for (FExportEntry& Export : ExportMap)
        Ar << Export.ObjectName;
    for (FImportEntry& Import : ImportMap)
    {
        UObject* Source = Import.SourceLinker;
        Ar << Source;
        Import.SourceLinker = static_cast<ULinkerLoad*>(static_cast<ULinker*>(Source));
        Ar << Import.ClassPackage << Import.ClassName;
    }
}

// ---------------------------------------------------------------------------
// Construction.

ULinkerLoad::ULinkerLoad(UObject* InRoot, const char* InFilename) : ULinker(InRoot, InFilename)
{
    for (s32& Head : ExportHash)
        Head = -1;
    Loader = GFileManagerMain->CreateFileReader(InFilename, 0, GErrorDevice);
    if (!Loader)
    {
        ReportCoreError("OpenFailed", InFilename);
        // In link-list mode the common stream can stand in for the file.
        TakeLinkListReader();
        if (!Loader) return;
    }
    for (ULinkerLoad* Other : GPackageLoaders)
        if (Other->LinkerRoot == LinkerRoot)
            ReportCoreError("LinkerExists", LinkerRoot ? *LinkerRoot->Name : "None");
    if (GFeedback)
    {
        // Localised texts fill their placeholders; they are never a format.
        char Progress[512];
        const char* Name = *Filename;
        appFillPlaceholders(Progress, sizeof(Progress), LocalizeProgress("Loading", "Core"), &Name, 1);
        GFeedback->UpdateProgressf(0, 0, "%s", Progress);
    }

    Version = 104;
    SecondaryVersion = 35;
    Loading = 1;
    Persistent = 1;
    Flag7 = 0;
    Flag8 = 1;
    Flag9 = 1;
    GTablesFault = "its tables do not fit the file";
    FFailureContext Reading("reading the package", *Filename);
    if (!ReadTables())
    {
        ReportCoreError("Aborted", *Filename);
        char Fault[512];
        std::snprintf(Fault, sizeof(Fault), "%s: %s", *Filename, GTablesFault);
        ReportLoaderFault(Fault);
        return;
    }

    GPackageLoaders.AddItem(this);
    VerifyImports();
    Success = LINKER_Succeeded;
}

bool ULinkerLoad::ReadTables()
{
    FArchive& Ar = *this;
    Seek(0);
    Ar << Summary;
    Version = s32(Summary.GetPackageVersion());
    SecondaryVersion = s32(Summary.GetSecondaryVersion());
    if (UPackage* Package = UPackage::CastObject(LinkerRoot)) Package->PackageFlags = Summary.PackageFlags;
    // A file that is no package is told apart by its tag alone, even when
    // the rest of its summary does not read.
    if (Summary.Tag != PACKAGE_FILE_TAG)
    {
        GTablesFault = "it is not a package file (its first word is not the package tag)";
        if (GFeedback)
        {
            char Text[1024];
            const char* Arguments[] = {*Filename};
            appFillPlaceholders(Text, sizeof(Text), LocalizeError("BinaryFormat", "Core"), Arguments, 1);
            GFeedback->Serialize(Text, FName(NAME_Warning));
        }
        return false;
    }
    GTablesFault = "its header is cut short";
    if (Error) return false;
    GTablesFault = "its package version is newer than this program reads";
    if (Summary.GetPackageVersion() > kNewestPackageVersion) return false;
    GTablesFault = "its tables do not fit the file";
    if (Summary.GetPackageVersion() < PACKAGE_OldestQuietVersion)
    {
        char Question[512];
        const char* Name = *Filename;
        appFillPlaceholders(Question, sizeof(Question), LocalizeQuery("OldVersion", "Core"), &Name, 1);
        if (!(GFeedback && GFeedback->YesNof("%s", Question))) return false;
    }
    // Counts and offsets must fit the file before anything is reserved.
    const s32 FileSize = KnownFileSize();
    if (FileSize >= 0 && !Summary.FitsFile(FileSize)) return false;
    if (FileSize < 0 && (Summary.NameCount < 0 || Summary.ImportCount < 0 || Summary.ExportCount < 0))
        return false;

    ImportMap.Empty(Summary.ImportCount);
    ExportMap.Empty(Summary.ExportCount);
    NameMap.Empty(Summary.NameCount);

    if (Summary.NameCount > 0)
    {
        Seek(Summary.NameOffset);
        for (s32 i = 0; i < Summary.NameCount; i++)
        {
            FNameMapEntry Entry;
            Ar << Entry;
            // A text the name table cannot hold marks a corrupt package.
            if (Error) return false;
            if (!IsValidNameText(Entry.Text))
            {
                GTablesFault = "a name in its name table is damaged";
                return false;
            }
            NameMap.AddItem((Entry.Flags & ContextFlags) ? FName::FromText(*Entry.Text, 1)
                                                         : FName(NAME_None));
        }
    }
    if (Summary.ImportCount > 0)
    {
        Seek(Summary.ImportOffset);
        ImportMap.Add(Summary.ImportCount);
        for (s32 i = 0; i < Summary.ImportCount && !Error; i++)
            Ar << ImportMap[i];
    }
    if (Summary.ExportCount > 0)
    {
        Seek(Summary.ExportOffset);
        ExportMap.Add(Summary.ExportCount);
        for (s32 i = 0; i < Summary.ExportCount && !Error; i++)
            Ar << ExportMap[i];
    }
    if (Error || !TablesAreConsistent()) return false;

    for (s32 j = 0; j < ExportMap.Num(); j++)
    {
        s32& Head = ExportHash[ExportHashOf(ExportMap[j].ObjectName, GetExportClassName(j),
                                            GetExportClassPackage(j))];
        ExportMap[j].HashNext = Head;
        Head = j;
    }
    return true;
}

// References inside the tables point at entries that exist, chains of outers,
// classes and supers end, and export data lies inside the file.
bool ULinkerLoad::TablesAreConsistent()
{
    const s32 Imports = ImportMap.Num(), Exports = ExportMap.Num();
    auto ValidReference = [&](s32 R) { return R >= -Imports && R <= Exports; };
    const s32 FileSize = KnownFileSize();
    if (!GQuickResolveImports)
    {
        for (const FImportEntry& Import : ImportMap)
            if (Import.OuterIndex > 0 || Import.OuterIndex < -Imports) return false;
        if (!ChainsEnd(Imports,
                       [&](s32 i) { return ImportMap[i].OuterIndex ? -ImportMap[i].OuterIndex - 1 : -1; }))
        {
            GTablesFault = "its import table holds a cycle of outers";
            return false;
        }
    }
    for (const FExportEntry& Export : ExportMap)
    {
        if (!ValidReference(Export.ClassIndex) || !ValidReference(Export.SuperIndex) ||
            !ValidReference(Export.OuterIndex))
            return false;
        if (Export.SerialSize < 0 || Export.SerialOffset < 0) return false;
        if (FileSize >= 0 && s64(Export.SerialOffset) + Export.SerialSize > FileSize) return false;
    }
    auto EndsVia = [&](s32 FExportEntry::*Field, const char* Fault)
    {
        const bool Ends = ChainsEnd(Exports,
                                    [&](s32 j)
                                    {
                                        const s32 R = ExportMap[j].*Field;
                                        return R > 0 ? R - 1 : -1;
                                    });
        if (!Ends) GTablesFault = Fault;
        return Ends;
    };
    return EndsVia(&FExportEntry::OuterIndex, "its export table holds a cycle of outers") &&
           EndsVia(&FExportEntry::ClassIndex, "its export table holds a cycle of classes") &&
           EndsVia(&FExportEntry::SuperIndex, "its export table holds a cycle of supers");
}

void ULinkerLoad::TakeLinkListReader()
{
    if (GUseLinkList && Loader != GLinkListReader && Loader == GCommonLinkListReader)
        Loader = GLinkListReader;
}

// ---------------------------------------------------------------------------
// Names of exports and imports.

FName ULinkerLoad::GetExportClassName(s32 Index)
{
    const s32 R = ExportMap[Index].ClassIndex;
    if (R < 0) return ImportMap[-R - 1].ObjectName;
    if (R > 0) return ExportMap[R - 1].ObjectName;
    return FName(NAME_Class);
}

FName ULinkerLoad::GetExportClassPackage(s32 Index)
{
    const s32 R = ExportMap[Index].ClassIndex;
    if (R < 0)
    {
        const FImportEntry& ClassImport = ImportMap[-R - 1];
        if (GQuickResolveImports) return FName::FromNumber(ClassImport.OuterIndex);
        if (ClassImport.OuterIndex >= 0) return FName(NAME_None);
        return ImportMap[-ClassImport.OuterIndex - 1].ObjectName;
    }
    if (R > 0) return LinkerRoot ? LinkerRoot->Name : FName(NAME_None);
    return FName(NAME_Core);
}

const char* ULinkerLoad::GetImportFullName(s32 Index)
{
    char* Out = appStaticString();
    char Path[1024] = "";
    // Outer chain from the import up to its package, then printed top down.
    s32 Chain[64];
    s32 Depth = 0;
    for (s32 i = Index; Depth < 64;)
    {
        Chain[Depth++] = i;
        const s32 Outer = ImportMap[i].OuterIndex;
        if (GQuickResolveImports || Outer >= 0 || -Outer - 1 >= ImportMap.Num()) break;
        i = -Outer - 1;
    }
    for (s32 d = Depth - 1; d >= 0; d--)
    {
        const size_t Used = std::strlen(Path);
        std::snprintf(Path + Used, sizeof(Path) - Used, "%s%s", d == Depth - 1 ? "" : ".",
                      *ImportMap[Chain[d]].ObjectName);
    }
    std::snprintf(Out, 1024, "%s %s", *ImportMap[Index].ClassName, Path);
    return Out;
}

// ---------------------------------------------------------------------------
// Look-up and creation.

s32 ULinkerLoad::FindExportIndex(FName ClassName, FName ClassPackage, FName ObjectName, s32 OuterReference)
{
    for (;;)
    {
        for (s32 j = ExportHash[ExportHashOf(ObjectName, ClassName, ClassPackage)]; j != -1;
             j = ExportMap[j].HashNext)
        {
            const FExportEntry& E = ExportMap[j];
            if (E.ObjectName == ObjectName && (OuterReference == -1 || E.OuterIndex == OuterReference) &&
                GetExportClassPackage(j) == ClassPackage && GetExportClassName(j) == ClassName)
                return j;
        }
        // An export of a subclass of the requested class also answers.
        for (s32 j = 0; j < ExportMap.Num(); j++)
        {
            const FExportEntry& E = ExportMap[j];
            if (E.ObjectName != ObjectName || (OuterReference != -1 && E.OuterIndex != OuterReference))
                continue;
            for (UClass* C = UClass::CastObject(IndexToObject(ExportMap[j].ClassIndex)); C;
                 C = C->GetSuperClass())
                if (C->Name == ClassName) return j;
        }
        if (appStricmp(*ClassName, "Mesh") != 0) return -1;
        ClassName = FName::FromText("LodMesh", 1);
    }
}

UObject* ULinkerLoad::Create(UClass* ObjectClass, FName ObjectName)
{
    const FName ClassPackage = ObjectClass->Outer ? ObjectClass->Outer->Name : FName(NAME_None);
    const s32 Index = FindExportIndex(ObjectClass->Name, ClassPackage, ObjectName, -1);
    return Index != -1 ? CreateExport(Index) : nullptr;
}

UObject* ULinkerLoad::CreateExport(s32 Index)
{
    if (Index < 0 || Index >= ExportMap.Num()) return nullptr;
    if (ExportMap[Index].Object) return ExportMap[Index].Object;
    if (!(ExportMap[Index].ObjectFlags & ContextFlags)) return nullptr;
    // Each chain of outers, classes and supers ends, but one export's class
    // may lie inside the export itself: such a cycle makes nothing.
    if (ExportMap[Index].Creating) return nullptr;
    ExportMap[Index].Creating = true;

    // Class 0 is the class "Class". A class reference that does not resolve
    // (its package is missing or damaged) makes nothing: taken as "Class",
    // a map's actor would become a class in the level's actor list.
    const s32 ClassIndex = ExportMap[Index].ClassIndex;
    UObject* ClassObject = IndexToObject(ClassIndex);
    UClass* ObjectClass = ClassObject       ? UClass::CastObject(ClassObject)
                          : ClassIndex == 0 ? UClass::StaticClass()
                                            : nullptr;
    if (ObjectClass && ObjectClass->Name != FName(NAME_Camera) &&
        ObjectClass->Name != FName(NAME_PlayerInput))
        LoadObjectData(ObjectClass);
    else
        ObjectClass = nullptr; // not a class, or a class whose exports are never made
    const s32 OuterIndex = ExportMap[Index].OuterIndex;
    UObject* Outer = ObjectClass ? (OuterIndex ? IndexToObject(OuterIndex) : LinkerRoot) : nullptr;
    ExportMap[Index].Creating = false;
    if (!ObjectClass) return nullptr;
    if (ExportMap[Index].Object) return ExportMap[Index].Object;
    if (!Outer) return nullptr; // an outer that does not resolve cannot hold the object

    FExportEntry& Export = ExportMap[Index];
    // A second export of one name in one outer would be built over the
    // object the first made, even while that object's data is being read:
    // it makes nothing.
    if (UObject* Existing = UObject::FindObject(ObjectClass, Outer, Export.ObjectName, 0);
        Existing && ((Existing->Linker == this && Existing->LinkerIndex != Index) ||
                     (Existing->ObjectFlags & kLoadingData)))
        return nullptr;
    if (!ObjectClass->ClassConstructor)
    {
        // A class whose code binding found no constructor (a script class
        // over a native class this program lacks): its objects cannot be built.
        char ClassText[NAME_SIZE];
        appStrncpy(ClassText, *ObjectClass->Name, NAME_SIZE);
        char Fault[512];
        std::snprintf(Fault, sizeof(Fault), "%s: %s cannot be made: its class %s has no constructor",
                      *Filename, *Export.ObjectName, ClassText);
        ReportLoaderFault(Fault);
        return nullptr;
    }
    UObject* Object = UObject::CreateObject(ObjectClass, Outer, Export.ObjectName,
                                            (Export.ObjectFlags & kKeptExportFlags) | kCreatedExportFlags,
                                            nullptr, GErrorDevice, 0);
    if (!Object) return nullptr;
    Export.Object = Object;
    UObject::AttachToLinker(Object, this, Index);
    GLoadedObjects.AddItem(Object);

    if (UStruct* Struct = UStruct::CastObject(Object); Struct && Export.SuperIndex)
    {
        // A super of another kind (a class over a function, say) or one that
        // leads back here would be read as a class when the code is bound.
        UField* Super = UField::CastObject(IndexToObject(Export.SuperIndex));
        Struct->SuperField = Super && Struct->AcceptsSuper(Super) ? Super : nullptr;
    }
    if (UClass* LoadedClass = UClass::CastObject(Object)) LoadedClass->BindCode();
    return Object;
}

UObject* ULinkerLoad::CreateImport(s32 Index)
{
    if (Index < 0 || Index >= ImportMap.Num()) return nullptr;
    FImportEntry& Import = ImportMap[Index];
    if (!Import.Object)
    {
        if (!Import.SourceLinker)
        {
            EnterLoad();
            VerifyImport(Index);
            LeaveLoad();
        }
        if (Import.SourceLinker && Import.SourceIndex != -1)
        {
            Import.Object = Import.SourceLinker->CreateExport(Import.SourceIndex);
            GImportsResolved = 1;
        }
    }
    return Import.Object;
}

UObject* ULinkerLoad::IndexToObject(s32 Reference)
{
    if (Reference > 0) return CreateExport(Reference - 1);
    if (Reference < 0) return CreateImport(-Reference - 1);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Imports.

void ULinkerLoad::VerifyImports()
{
    if (Verified) return;
    if (UPackage* Package = UPackage::CastObject(LinkerRoot)) Package->PackageFlags &= ~0x8u;
    for (s32 i = 0; i < ImportMap.Num(); i++)
        if (GQuickResolveImports)
            QuickResolveImport(i);
        else
            VerifyImport(i);
    Verified = 1;
}

void ULinkerLoad::QuickResolveImport(s32 Index)
{
    FImportEntry& Import = ImportMap[Index];
    Import.SourceLinker = this;
    if (Import.ClassName == FName(NAME_Package)) return;
    UObject* ClassPackage = UObject::FindObject(UPackage::StaticClass(), nullptr, Import.ClassPackage, 0);
    if (!ClassPackage) return;
    UObject* ImportClass = UObject::FindObject(UClass::StaticClass(), ClassPackage, Import.ClassName, 0);
    if (!ImportClass) return;
    Import.Object = FindObjectInPackageNamed(static_cast<UClass*>(ImportClass),
                                             FName::FromNumber(Import.OuterIndex), Import.ObjectName, 0);
}

void ULinkerLoad::VerifyImport(s32 Index)
{
    FImportEntry& Import = ImportMap[Index];
    if ((Import.SourceLinker && Import.SourceIndex != -1) || Import.ClassPackage.IsNone() ||
        Import.ClassName.IsNone() || Import.ObjectName.IsNone())
        return;

    UObject* TopPackage = nullptr;
    const FImportEntry* OuterImport = nullptr;
    if (Import.OuterIndex == 0)
    {
        UPackage* Package = UObject::FindOrCreatePackage(nullptr, Import.ObjectName);
        Import.SourceLinker = FindPackageLoader(Package, nullptr, LOAD_ReportMissing);
    }
    else
    {
        const s32 OuterSlot = -Import.OuterIndex - 1;
        VerifyImport(OuterSlot);
        OuterImport = &ImportMap[OuterSlot];
        Import.SourceLinker = OuterImport->SourceLinker;
        if (!Import.SourceLinker) return;
        s32 Top = OuterSlot;
        while (ImportMap[Top].OuterIndex != 0)
            Top = -ImportMap[Top].OuterIndex - 1;
        TopPackage = UObject::FindOrCreatePackage(nullptr, ImportMap[Top].ObjectName);
    }

    if (ULinkerLoad* Source = Import.SourceLinker)
    {
        for (s32 Try = 0; Try < 2 && Import.SourceIndex == -1; Try++)
        {
            for (s32 j =
                     Source
                         ->ExportHash[ExportHashOf(Import.ObjectName, Import.ClassName, Import.ClassPackage)];
                 j != -1; j = Source->ExportMap[j].HashNext)
            {
                const FExportEntry& Export = Source->ExportMap[j];
                if (Export.ObjectName != Import.ObjectName ||
                    Source->GetExportClassName(j) != Import.ClassName ||
                    Source->GetExportClassPackage(j) != Import.ClassPackage)
                    continue;
                if (OuterImport && OuterImport->SourceLinker &&
                    Export.OuterIndex != (OuterImport->SourceIndex == -1 ? 0 : OuterImport->SourceIndex + 1))
                    continue;
                if (!(Export.ObjectFlags & OF_Public))
                    ReportCoreError("FailedImportPrivate", *Import.ClassName, GetImportFullName(Index));
                Import.SourceIndex = j;
                break;
            }
            if (Import.SourceIndex != -1 || appStricmp(*Import.ClassName, "Mesh") != 0) break;
            Import.ClassName = FName::FromText("LodMesh", 1);
        }
    }
    if (Import.SourceIndex != -1 || Import.OuterIndex == 0) return;

    // Objects that only exist natively are taken from memory.
    if (UObject* ClassPackage = UObject::FindObject(UPackage::StaticClass(), nullptr, Import.ClassPackage, 0))
        if (UObject* ImportClass =
                UObject::FindObject(UClass::StaticClass(), ClassPackage, Import.ClassName, 0))
            if (UObject* Found =
                    UObject::FindObject(static_cast<UClass*>(ImportClass), TopPackage, Import.ObjectName, 0))
            {
                const u32 Needed = OF_Public | OF_Transient | OF_Native;
                if ((Found->ObjectFlags & Needed) == Needed)
                {
                    Import.Object = Found;
                    GImportsResolved++;
                }
            }
    if (!Import.Object) ReportCoreError("FailedImport", *Import.ClassName, GetImportFullName(Index));
}

// ---------------------------------------------------------------------------
// Object data.

void ULinkerLoad::LoadObjectData(UObject* Object)
{
    if (!Object) return;
    if (GUseLinkList) TakeLinkListReader();
    if (Object->Linker != this)
    {
        if (Object->Linker && !GQuickResolveImports) Object->Linker->LoadObjectData(Object);
        return;
    }
    if (!(Object->ObjectFlags & OF_NeedsLoad)) return;
    if (UStruct* Struct = UStruct::CastObject(Object); Struct && Struct->SuperField)
        LoadObjectData(Struct->SuperField);
    if (!(Object->ObjectFlags & OF_NeedsLoad) || Object->LinkerIndex < 0 ||
        Object->LinkerIndex >= ExportMap.Num())
        return;
    const FExportEntry& Export = ExportMap[Object->LinkerIndex];
    const s32 Resume = Tell();
    Seek(Export.SerialOffset);
    if (Loader) Loader->PrepareRead(Export.SerialSize);
    Object->ObjectFlags = (Object->ObjectFlags & ~OF_NeedsLoad) | kLoadingData;
    UObject* const OuterReading = Reading;
    Reading = Object;
    {
        FFailureContext Context("reading an object of the package", *Filename);
        const s32 ErrorBefore = Error;
        Object->Serialize(*this);
        if (Error && !ErrorBefore)
        {
            char Fault[512];
            std::snprintf(Fault, sizeof(Fault), "%s: the data of %s cannot be read", *Filename,
                          *Object->Name);
            NoteLoaderDataFault(Fault);
        }
    }
    Reading = OuterReading;
    Object->ObjectFlags &= ~kLoadingData;
    Seek(Resume);
}

void ULinkerLoad::Serialize(void* Data, s32 Length)
{
    if (GUseLinkList) TakeLinkListReader();
    if (Length <= 0) return;
    if (!Loader)
    {
        std::memset(Data, 0, size_t(Length));
        Error = 1;
        return;
    }
    Loader->Serialize(Data, Length);
    if (Loader->Error) Error = 1;
}

FArchive& ULinkerLoad::SerializeName(FName& Name)
{
    s32 Index = 0;
    SerializePackedIndex(*this, Index);
    if (Index < 0 || Index >= NameMap.Num())
    {
        Error = 1;
        Name = FName(NAME_None);
    }
    else
        Name = NameMap[Index];
    return *this;
}

FArchive& ULinkerLoad::SerializeObjectRef(UObject*& Object)
{
    const s32 Start = GObjectRefReadHook ? Tell() : 0;
    s32 Reference = 0;
    SerializePackedIndex(*this, Reference);
    if (GObjectRefReadHook) GObjectRefReadHook(*this, Start, Tell() - Start, Reference);
    Object = IndexToObject(Reference);
    return *this;
}

void ULinkerLoad::ReportRefusedReference(const char* Field, UObject* Found, UClass* Expected)
{
    char Fault[512];
    std::snprintf(Fault, sizeof(Fault),
                  "%s: %s (%s): its %s names %s (%s), not an object of class %s; the reference is left empty",
                  *Filename, Reading ? *Reading->Name : "None", Reading ? *Reading->Class->Name : "None",
                  Field, *Found->Name, *Found->Class->Name, Expected ? *Expected->Name : "None");
    // A damaged object: a map holding one is refused as a whole, since what
    // its other objects make of the emptied reference is unknown.
    NoteLoaderDataFault(Fault);
}

void (*GObjectRefReadHook)(ULinkerLoad&, s32, s32, s32) = nullptr;

s32 ULinkerLoad::Tell()
{
    return Loader ? Loader->Tell() : -1;
}

s32 ULinkerLoad::TotalSize()
{
    return Loader ? Loader->TotalSize() : -1;
}

s32 ULinkerLoad::RemainingBytes()
{
    if (!Loader || dynamic_cast<FLinkChunkReader*>(Loader)) return -1;
    return Loader->RemainingBytes();
}

s32 ULinkerLoad::KnownFileSize()
{
    return RemainingBytes() < 0 ? -1 : TotalSize();
}

void ULinkerLoad::Seek(s32 Position)
{
    if (Loader) Loader->Seek(Position);
}

void ULinkerLoad::AttachLazyArray(FLazyArrayRecord* Record)
{
    LazyArrays.AddItem(Record);
    Record->SavedArchive = this;
    Record->SavedPosition = Tell();
}

void ULinkerLoad::DetachLazyArray(FLazyArrayRecord* Record)
{
    LazyArrays.RemoveItem(Record);
    Record->SavedArchive = nullptr;
    Record->SavedPosition = 0;
}

void ULinkerLoad::DetachAllLazyArrays()
{
    for (FLazyArrayRecord* Record : LazyArrays)
    {
        Record->SavedArchive = nullptr;
        Record->SavedPosition = 0;
    }
    LazyArrays.Empty();
}

void ULinkerLoad::DetachExport(s32 Index)
{
    if (Index < 0 || Index >= ExportMap.Num()) return;
    UObject* Object = ExportMap[Index].Object;
    ExportMap[Index].Object = nullptr;
    if (Object && Object->Linker == this && Object->LinkerIndex == Index)
        UObject::AttachToLinker(Object, nullptr, -1);
}

void ULinkerLoad::DestroyObject()
{
    DetachAllLazyArrays();
    for (s32 i = 0; i < ExportMap.Num(); i++)
        if (ExportMap[i].Object) DetachExport(i);
    GPackageLoaders.RemoveItem(this);
    if (Loader && (!GUseLinkList || Loader->DeleteWithLinker()) && Loader != GLinkListReader) delete Loader;
    Loader = nullptr;
    ULinker::DestroyObject();
}

void ReportCoreError(const char* Key, const char* A, const char* B, const char* C)
{
    // The localised text comes from the disc: only its "%s" places are filled.
    const char* Arguments[] = {A, B, C};
    char Text[512];
    appFillPlaceholders(Text, sizeof(Text), LocalizeError(Key, "Core"), Arguments, 3);
    KeepLoaderReport(Text, false);
}

s32 GLoaderDataFaults = 0;
const char* GHaltOnLoaderDataFault = nullptr;

const char* appLastLoaderReport()
{
    return GLastLoaderReport;
}

void appClearLoaderReport()
{
    GLastLoaderReport[0] = 0;
    GLastReportIsFault = false;
}
