// Package files: the records of a package file's header and tables. A package
// is a summary at byte 0, a name map, an import map, an export map and the
// serialised data of every export; the three maps and each export's data sit
// at the offsets that the summary and the export entries give, so a reader
// seeks to each part and reads nothing sequentially across parts.
//
// The records move through any archive in both directions: loading reads what
// a saving archive wrote. Name fields go through the archive's SerializeName
// and reference fields through packed indices or raw words, so the same code
// serves the loading linker, the saving linker and the package writer.
// Costs: a few bytes per entry; the summary reads at most one guid list and
// one generation list.
#pragma once

#include "core/io/archive.h"
#include "core/containers/containers.h"
#include "core/base/core_types.h"
#include "core/text/names.h"

class UObject;
class ULinkerLoad;

// The tag in the first word of every package file.
constexpr u32 PACKAGE_FILE_TAG = 0x9E2A83C1;
// Package versions from which the summary holds a guid and stored
// generations, and from which a saver stamp follows the map fields.
constexpr u32 PACKAGE_VersionWithGenerations = 68;
constexpr u32 PACKAGE_SecondaryWithSaverStamp = 12;
// Versions below this one are old; the loader asks before loading them.
constexpr u32 PACKAGE_OldestQuietVersion = 60;

// The smallest stored size of a table entry, used to test a count against
// the bytes that can hold it.
constexpr s32 NAMEENTRY_MinSize = 5;    // empty text (1) + flags (4)
constexpr s32 IMPORTENTRY_MinSize = 7;  // three 1-byte names + outer word
constexpr s32 EXPORTENTRY_MinSize = 12; // class, super (1 each), outer word, name, flags, size

struct FPackageGeneration
{
    s32 ExportCount = 0;
    s32 NameCount = 0;
};
static_assert(sizeof(FPackageGeneration) == 8);

struct FPackageSummary
{
    u32 Tag = 0;
    u32 FileVersion = 0;
    u32 PackageFlags = 0;
    s32 NameCount = 0;
    s32 NameOffset = 0;
    s32 ExportCount = 0;
    s32 ExportOffset = 0;
    s32 ImportCount = 0;
    s32 ImportOffset = 0;
    FGuid Guid;
    TArray<FPackageGeneration> Generations;

    u32 GetPackageVersion() const { return FileVersion & 0xFFFF; }
    u32 GetSecondaryVersion() const { return (FileVersion >> 16) & 0xFFFF; }

    // True when every count is non-negative and each map, at its minimum
    // entry size, lies inside a file of FileSize bytes.
    bool FitsFile(s32 FileSize) const;
};

// Saver stamp written when saving with secondary version 12 or more: a marker
// word and a few bytes, both ours to choose.
constexpr u32 SAVERSTAMP_Marker = 0x48414C56;

// Reads or writes the summary. Loading checks every stored length (saver
// stamp, generation count, heritage list) against the bytes left and sets the
// archive's Error, reading no further, when one does not fit. Saving below
// version 68 writes one heritage guid (the summary's Guid) just behind the
// heritage words.
FArchive& operator<<(FArchive& Ar, FPackageSummary& Summary);

// Name map entry as stored: the text, then its flags.
struct FNameMapEntry
{
    FString Text;
    u32 Flags = 0;
};
FArchive& operator<<(FArchive& Ar, FNameMapEntry& Entry);

struct FImportEntry
{
    FName ClassPackage = NAME_None;
    FName ClassName = NAME_None;
    s32 OuterIndex = 0; // 0 top-level package, -k-1 import k (a name value while quick-resolving)
    FName ObjectName = NAME_None;
    // Not stored.
    UObject* Object = nullptr;
    ULinkerLoad* SourceLinker = nullptr;
    s32 SourceIndex = -1;
};
// Reading resets Object and SourceIndex (and leaves SourceLinker as it is,
// none on a fresh entry).
FArchive& operator<<(FArchive& Ar, FImportEntry& Entry);

struct FExportEntry
{
    s32 ClassIndex = 0; // object reference; 0: the export is a class
    s32 SuperIndex = 0;
    s32 OuterIndex = 0; // object reference; 0: the package itself
    FName ObjectName = NAME_None;
    u32 ObjectFlags = 0;
    s32 SerialSize = 0;
    s32 SerialOffset = 0; // stored only when SerialSize is not 0
    // Not stored.
    UObject* Object = nullptr;
    s32 HashNext = -1;
    bool Creating = false; // while CreateExport resolves its class and outer
};
FArchive& operator<<(FArchive& Ar, FExportEntry& Entry);
