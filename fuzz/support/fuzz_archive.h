// A memory reader for fuzz targets that reads names and object references the
// way the loading linker does: a packed index into a small name list, and a
// packed reference into a small object list (0 none, r > 0 the object r - 1);
// anything out of range sets Error and gives None or null.
#pragma once

#include "core/io/archive.h"
#include "core/object/object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class FFuzzReader : public FArrayReader
{
public:
    FFuzzReader(TArray<u8>& Bytes, std::vector<FName> InNames, std::vector<UObject*> InObjects);
    FArchive& SerializeName(FName& Name) override;
    FArchive& SerializeObjectRef(UObject*& Object) override;

    std::vector<FName> Names;
    std::vector<UObject*> Objects;
};

// The writing side, for seeds: names and references as the reader takes them.
class FFuzzWriter : public FArrayWriter
{
public:
    FFuzzWriter(TArray<u8>& Bytes, std::vector<FName> InNames, std::vector<UObject*> InObjects);
    FArchive& SerializeName(FName& Name) override;
    FArchive& SerializeObjectRef(UObject*& Object) override;

    std::vector<FName> Names;
    std::vector<UObject*> Objects;
};

// Copies an input into a byte array of the engine heap.
void FuzzBytes(TArray<u8>& Out, const uint8_t* Data, size_t Size);
