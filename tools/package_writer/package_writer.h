// Package writer: writes objects in memory into a package file that the
// loading linker reads back. Nothing in the shipped program writes packages;
// tests, benchmarks and the sample-disc maker use this to make theirs.
//
// A package holds the objects given (and the objects inside the package that
// they reference or lie in) as exports, and everything else they reference,
// with the classes of all of them, as imports. Each export's data is what the
// object writes through a saving linker: its tagged properties for a plain
// object. Names are written as texts, so a package is written with classic
// names only.
// Costs: every export is serialised twice (once to find its references, once
// to write it); the file is built in memory.
#pragma once

#include "core/package/linker.h"

struct FPackageWriteOptions
{
    // Low 16 bits the package version, high 16 bits the secondary version.
    u32 FileVersion = 69 | (12u << 16);
    u32 PackageFlags = 0;
    FGuid Guid;
    // Flags stored with every name, and the context bits stored with every
    // export (the loader ignores names and exports without its bits).
    u32 NameFlags = 0x00070010;
    u32 ExportContextFlags = 0x00030000;
    // Stores each import's outer as the outer's name value (0 at top level),
    // the form a package has when it is loaded with quick-resolved imports.
    bool OuterNamesInImports = false;
};

class FPackageWriter
{
public:
    explicit FPackageWriter(UObject* InRoot) : Root(InRoot) {}

    // Adds an object of the package (its outer chain reaches the root).
    void AddExport(UObject* Object);
    // Stores Flags for that export instead of its public bit and the context
    // bits.
    void SetExportFlags(UObject* Object, u32 Flags);

    // Builds the package; false in the hashed-name mode or when an export
    // does not lie in the package.
    bool Save(TArray<u8>& Bytes);
    // Save, then write the bytes through the main file manager.
    bool SaveToFile(const char* FileName);

    FPackageWriteOptions Options;
    // The exports of the last Save, in order: the objects given and those of
    // the package they reference or lie in.
    TArray<UObject*> Written;

private:
    struct FFlagsOverride
    {
        UObject* Object;
        u32 Flags;
    };
    UObject* Root;
    TArray<UObject*> Requested;
    TArray<FFlagsOverride> FlagOverrides;
};
