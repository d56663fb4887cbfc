// Test support: an engine vertex stream over a byte array with a given
// component list, and an index stream over 16-bit indices.
#pragma once

#include "platform/host/test_support/test_support.h"

#include "engine/render/render_resource.h"

#include <cstring>
#include <vector>

class FFakeVertexStream : public FVertexStreamInterface
{
public:
    FFakeVertexStream(std::vector<FVertexComponent> InComponents, s32 InStride, s32 Vertices)
        : Components(std::move(InComponents)), Stride(InStride), Bytes(size_t(InStride) * Vertices)
    {
    }
    virtual ~FFakeVertexStream() = default;

    s32 GetStride() override { return Stride; }
    s32 GetSize() override { return static_cast<s32>(Bytes.size()); }
    s32 GetComponents(FVertexComponent* Out) override
    {
        std::memcpy(Out, Components.data(), Components.size() * sizeof(FVertexComponent));
        return static_cast<s32>(Components.size());
    }
    void CopyVertices(void* Dest, s32 First, s32 Count) override
    {
        std::memcpy(Dest, Bytes.data() + size_t(First) * Stride, size_t(Count) * Stride);
    }
    void GetVertexPointer(void** Out, s32 First) override { *Out = Bytes.data() + size_t(First) * Stride; }

    // Writes Count bytes of Value at Offset of vertex Index.
    template <class T> void Put(s32 Index, s32 Offset, const T& Value)
    {
        std::memcpy(Bytes.data() + size_t(Index) * Stride + Offset, &Value, sizeof(T));
    }

    std::vector<FVertexComponent> Components;
    s32 Stride;
    // The GE reads the vertices: console memory.
    host::ConsoleTestVector<u8> Bytes;
};

class FFakeIndexStream : public FIndexStreamInterface
{
public:
    explicit FFakeIndexStream(std::vector<u16> InIndices) : Indices(std::move(InIndices)) {}
    virtual ~FFakeIndexStream() = default;
    s32 GetIndexSize() override { return static_cast<s32>(Indices.size() * 2); }
    void CopyIndices(void* Dest) override { std::memcpy(Dest, Indices.data(), Indices.size() * 2); }
    void GetIndexPointer(void** Out) override { *Out = Indices.data(); }
    s32 IndexQuery() override { return 0; }
    void IndexHook() override {}

    std::vector<u16> Indices;
};
