// Name-file writer: builds the ".fna" files of the hashed-name mode, which map
// the hash of a name back to a text (a package's file name, an ini file's
// name). Nothing in the shipped program writes them; tests and the disc maker
// do. Records are kept in the order they are added; the loader finds a hash
// added twice by its later record.
// Costs: the file is built in memory, one record per added name.
#pragma once

#include "core/containers/array.h"
#include "core/base/core_types.h"

class FNameFileWriter
{
public:
    // WithFlags: records carry the flags byte of the package-name file
    // ("packages.fna"); without it they have the settings-file form
    // ("Settings.fna").
    explicit FNameFileWriter(bool InWithFlags) : WithFlags(InWithFlags) {}

    // A record resolving the hash of Name to Text. Flags is written only in
    // the package-name form (NAMEFILE_PackageMissing: the package does not
    // exist).
    void Add(const char* Name, const char* Text, u8 Flags = 0);
    void AddHash(u32 Hash, const char* Text, u8 Flags = 0);

    // The file's bytes so far.
    const TArray<u8>& GetBytes() const { return Bytes; }
    // Writes the bytes through the main file manager; false when it fails.
    bool SaveToFile(const char* FileName) const;

private:
    void PutWord(u32 Word);
    bool WithFlags;
    TArray<u8> Bytes;
};
