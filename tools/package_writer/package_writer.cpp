// Package writer: reference collection, index tables and the file layout.
#include "tools/package_writer/package_writer.h"

#include "core/io/file_manager.h"
#include "core/text/names.h"
#include "core/object/tagged_properties.h"

#include <vector>

namespace
{
// Collects the names and objects an export writes; its bytes go nowhere.
class FReferenceCollector : public FArchive
{
public:
    // Sets the same state and version split as the saving linker in Save, so an object that tests
    // them while serialising takes the same path in both passes. The default version 69 | (12 <<
    // 16) gives Version 69 and SecondaryVersion 12.
    FReferenceCollector(u32 FileVersion)
    {
        Saving = 1;
        Persistent = 1;
        Version = s32(FileVersion & 0xFFFF);
        SecondaryVersion = s32(FileVersion >> 16);
    }
    // Position still advances as if the bytes were stored, so Tell grows during the collecting
    // pass. Zero and negative lengths add nothing.
    void Serialize(void*, s32 Length) override { Position += Length > 0 ? Length : 0; }
    s32 Tell() override { return Position; }
    FArchive& SerializeName(FName& Name) override
    {
        Names.push_back(Name);
        return *this;
    }
    FArchive& SerializeObjectRef(UObject*& Object) override
    {
        // Null references need no table entry, as index 0 stands for them. Duplicates are kept
        // here and dropped when FTables adds them.
        if (Object) Objects.push_back(Object);
        return *this;
    }
    std::vector<FName> Names;
    std::vector<UObject*> Objects;
    s32 Position = 0;
};

bool LiesIn(const UObject* Object, const UObject* Package)
{
    // The walk starts at the outer, so a package does not lie in itself.
    for (const UObject* O = Object->Outer; O; O = O->Outer)
        if (O == Package) return true;
    return false;
}

s32 Find(const std::vector<UObject*>& List, const UObject* Object)
{
    for (size_t i = 0; i < List.size(); i++)
        if (List[i] == Object) return s32(i);
    return -1;
}

struct FTables
{
    UObject* Root;
    std::vector<UObject*> Exports;
    std::vector<UObject*> Imports;
    std::vector<FName> Names;

    // Keeps the order of first appearance, because a name's position in this list becomes its
    // index in the file.
    void AddName(FName Name)
    {
        for (FName Known : Names)
            if (Known == Name) return;
        Names.push_back(Name);
    }
    void AddImport(UObject* Object)
    {
        if (!Object || Object == Root || Find(Imports, Object) != -1) return;
        // The outer and the class go in before the object itself. A native class in Core therefore
        // gives Core, then the class's own class, then the class.
        if (Object->Outer) AddImport(Object->Outer);
        // The last test ends the recursion at a class that is its own class. The class of packages
        // is not pulled in just because a package is imported.
        if (Object->Class && Object->Class != UPackage::StaticClass() && Object->Class != Object)
            AddImport(Object->Class);
        // Looked up again because the recursive calls above may have added this object already.
        if (Find(Imports, Object) == -1) Imports.push_back(Object);
    }
    // An object of the package becomes an export (with the objects it lies
    // in); anything else an import.
    void AddReference(UObject* Object)
    {
        if (!Object || Object == Root) return;
        if (LiesIn(Object, Root))
        {
            if (Find(Exports, Object) != -1) return;
            // An outer is placed before its contents: for A inside Group inside the root, Group is
            // added first, then A.
            if (Object->Outer != Root) AddReference(Object->Outer);
            Exports.push_back(Object);
        }
        else
            AddImport(Object);
    }
};
} // namespace

// Nothing is checked here. Save returns false if the object is null or lies outside the root.
void FPackageWriter::AddExport(UObject* Object)
{
    Requested.AddItem(Object);
}

// When an object is given twice, the later flags win, since Save applies the overrides in order.
// Overrides for objects that are not exported have no effect.
void FPackageWriter::SetExportFlags(UObject* Object, u32 Flags)
{
    FlagOverrides.AddItem(FFlagsOverride{Object, Flags});
}

// Works in two passes. The first serialises the exports into collectors until the tables stop
// growing, the second writes through a linker whose index maps come from those tables. The tables
// must be final before the maps are built.
bool FPackageWriter::Save(TArray<u8>& Bytes)
{
    if (g_bNoFName || !Root) return false;
    // Export data is the tagged property list.
    InstallTaggedPropertyHooks();
    FTables T;
    T.Root = Root;
    for (UObject* Object : Requested)
    {
        // Returns before Bytes and Written are touched, so both keep their earlier contents.
        if (!Object || !LiesIn(Object, Root)) return false;
        T.AddReference(Object);
    }

    // Each export's references join the tables, which may add exports.
    for (size_t i = 0; i < T.Exports.size(); i++)
    {
        UObject* Object = T.Exports[i];
        FReferenceCollector Collector(Options.FileVersion);
        Object->Serialize(Collector);
        for (FName Name : Collector.Names)
            T.AddName(Name);
        for (UObject* Referenced : Collector.Objects)
            T.AddReference(Referenced);
        // A class needs no reference to UClass, as its export entry stores class index 0.
        if (Object->Class != UClass::StaticClass()) T.AddReference(Object->Class);
        if (UStruct* Struct = UStruct::CastObject(Object); Struct && Struct->SuperField)
            T.AddReference(Struct->SuperField);
    }
    // Added even when no export wrote it, so a package without exports still has a name table with
    // one entry.
    T.AddName(FName(NAME_None));
    for (UObject* Object : T.Exports)
        T.AddName(Object->Name);
    // The names in each import entry must have a table index before the linker writes them.
    for (UObject* Object : T.Imports)
    {
        T.AddName(Object->Class->Outer ? Object->Class->Outer->Name : FName(NAME_None));
        T.AddName(Object->Class->Name);
        T.AddName(Object->Name);
    }

    UObject* Memory = UObject::AllocateObject(ULinkerSave::StaticClass(), GTransientPackage, FName(NAME_None),
                                              0, nullptr, GErrorDevice, nullptr, 0);
    if (!Memory) return false;
    // AllocateObject supplies the memory; the placement new runs the constructor in it.
    ULinkerSave* Linker = new (Memory) ULinkerSave;
    Linker->LinkerRoot = Root;
    Bytes.Empty();
    // The saver writes directly into the caller's array, so Bytes grows as the linker is written
    // to.
    Linker->Saver = new FArrayWriter(Bytes);
    Linker->Saving = 1;
    Linker->Persistent = 1;
    Linker->Version = s32(Options.FileVersion & 0xFFFF);
    Linker->SecondaryVersion = s32(Options.FileVersion >> 16);
    // One slot per entry of the global object table, so an object's Index finds its file index
    // directly. Slots left at 0 mean no reference.
    for (s32 i = 0; i < GObjectTable.Num(); i++)
        Linker->ObjectIndices.AddItem(0);
    for (s32 i = 0; i < GNames.Num(); i++)
        Linker->NameIndices.AddItem(0);
    // Exports count up from 1 and imports down from -1, which leaves 0 free: the first export is
    // 1, the second import is -2.
    for (size_t i = 0; i < T.Exports.size(); i++)
        Linker->ObjectIndices[T.Exports[i]->Index] = s32(i) + 1;
    for (size_t i = 0; i < T.Imports.size(); i++)
        Linker->ObjectIndices[T.Imports[i]->Index] = -s32(i) - 1;
    // Name indices start at 0, unlike object indices.
    for (size_t i = 0; i < T.Names.size(); i++)
        Linker->NameIndices[s32(T.Names[i].GetIndex())] = s32(i);

    FArchive& Ar = *Linker;
    FPackageSummary& Summary = Linker->Summary;
    Summary.Tag = PACKAGE_FILE_TAG;
    Summary.FileVersion = Options.FileVersion;
    Summary.PackageFlags = Options.PackageFlags;
    Summary.Guid = Options.Guid;
    Summary.NameCount = s32(T.Names.size());
    Summary.ImportCount = s32(T.Imports.size());
    Summary.ExportCount = s32(T.Exports.size());
    Written.Empty();
    for (UObject* Object : T.Exports)
        Written.AddItem(Object);
    Summary.Generations.AddItem(FPackageGeneration{Summary.ExportCount, Summary.NameCount});
    // Reserves the summary's place while the offsets are unknown. Counts and generations must be
    // set by now, because the second write has to take up the same number of bytes.
    Ar << Summary;

    Summary.NameOffset = Ar.Tell();
    for (FName Name : T.Names)
    {
        FNameMapEntry Entry;
        Entry.Text = *Name;
        Entry.Flags = Options.NameFlags;
        Ar << Entry;
    }
    Summary.ImportOffset = Ar.Tell();
    for (UObject* Object : T.Imports)
    {
        FImportEntry Entry;
        Entry.ClassPackage = Object->Class->Outer ? Object->Class->Outer->Name : FName(NAME_None);
        Entry.ClassName = Object->Class->Name;
        // Index 0 marks a top-level import. Otherwise the outer is stored as its raw name value or
        // as its object index.
        if (!Object->Outer)
            Entry.OuterIndex = 0;
        else if (Options.OuterNamesInImports)
            Entry.OuterIndex = s32(Object->Outer->Name.GetIndex());
        else
            Entry.OuterIndex = Linker->ObjectIndexOf(Object->Outer);
        Entry.ObjectName = Object->Name;
        Ar << Entry;
    }
    // Entries are held back until all export data is written, since offsets and sizes are known
    // only then.
    std::vector<FExportEntry> Entries(T.Exports.size());
    for (size_t i = 0; i < T.Exports.size(); i++)
    {
        UObject* Object = T.Exports[i];
        FExportEntry& Entry = Entries[i];
        Entry.ClassIndex = Object->Class == UClass::StaticClass() ? 0 : Linker->ObjectIndexOf(Object->Class);
        UStruct* Struct = UStruct::CastObject(Object);
        Entry.SuperIndex = Struct && Struct->SuperField ? Linker->ObjectIndexOf(Struct->SuperField) : 0;
        // An outer index of 0 means the export lies directly in the package.
        Entry.OuterIndex = Object->Outer == Root ? 0 : Linker->ObjectIndexOf(Object->Outer);
        Entry.ObjectName = Object->Name;
        // Of the object's own flags only the public bit is stored; the rest come from the options.
        Entry.ObjectFlags = (Object->ObjectFlags & OF_Public) | Options.ExportContextFlags;
        for (const FFlagsOverride& Override : FlagOverrides)
            if (Override.Object == Object) Entry.ObjectFlags = Override.Flags;
        Entry.SerialOffset = Ar.Tell();
        Object->Serialize(Ar);
        // The size is the distance moved: data from 500 to 540 gives 40.
        Entry.SerialSize = Ar.Tell() - Entry.SerialOffset;
    }
    Summary.ExportOffset = Ar.Tell();
    for (FExportEntry& Entry : Entries)
        Ar << Entry;
    const s32 End = Ar.Tell();
    // Writes the summary again over the first one, now with the real offsets, then returns to the
    // end.
    Ar.Seek(0);
    Ar << Summary;
    Ar.Seek(End);

    UObject::DeleteObject(Linker, 3);
    return true;
}

// The package is built in memory first, so a failed Save opens no file.
bool FPackageWriter::SaveToFile(const char* FileName)
{
    TArray<u8> Bytes;
    if (!Save(Bytes)) return false;
    FArchive* Writer = GFileManagerMain->CreateFileWriter(FileName, 0, nullptr);
    if (!Writer) return false;
    Writer->Serialize(Bytes.GetData(), Bytes.Num());
    // Read before the delete, which ends the writer's life.
    const bool Ok = !Writer->Error;
    delete Writer;
    return Ok;
}
