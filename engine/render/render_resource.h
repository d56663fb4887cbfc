// Render resources: the script-visible objects that carry raw geometry in
// packages (vertex buffers of several layouts, a skinned-vertex buffer and a
// 16-bit index buffer), loaded with their packages and never changed after.
// Also the two interfaces through which every drawer hands vertices and
// indices to the render interface; the draw batch, the BSP model and the
// mesh streams implement them and the render back end reads them.
//
// Costs: loading reserves each array exactly once; the stream operations are
// a pointer and a product.
#pragma once

#include "core/containers/array.h"
#include "core/object/object.h"
#include "engine/actor/serialisation.h"

// A vertex component: what it holds (EComponentType) and what it is for
// (EComponentFunction).
struct FVertexComponent
{
    s32 Type;
    s32 Function;
};

enum EComponentType : s32
{
    CT_Float3 = 1,         // an FVector, 16 bytes in the stream
    CT_Float2 = 2,         // two floats
    CT_Color = 4,          // an FColor
    CT_PackedTexCoord = 7, // two unsigned 16-bit texture coordinates in units of 1/4096
    CT_PackedNormal = 9,   // three signed bytes of a normal, 4 bytes in the stream
};

enum EComponentFunction : s32
{
    FVF_Position = 0,
    FVF_Normal = 1,
    FVF_Diffuse = 2,
    FVF_Specular = 3, // ignored by the console back end
    FVF_TexCoord0 = 4,
    FVF_TexCoord1 = 5,
};

// Implementations keep their own vertex array; further slots may follow.
class FVertexStreamInterface
{
public:
    virtual s32 GetStride() = 0;                                     // 0: bytes per vertex
    virtual s32 GetSize() = 0;                                       // 1: vertex count times stride
    virtual s32 GetCacheId() { return -1; }                          // 2: -1, no key
    virtual s32 GetComponents(FVertexComponent* Components) = 0;     // 3: number written
    virtual void CopyVertices(void* Dest, s32 First, s32 Count) = 0; // 4: Count x stride bytes
    virtual void GetVertexPointer(void** Out, s32 First) = 0;        // 5

protected:
    ~FVertexStreamInterface() = default;
};

// Implementations keep an array of unsigned 16-bit indices.
class FIndexStreamInterface
{
public:
    virtual s32 GetIndexSize() = 0;               // 0: index count times 2
    virtual void CopyIndices(void* Dest) = 0;     // 1: all indices
    virtual void GetIndexPointer(void** Out) = 0; // 2: the first index
    virtual s32 IndexQuery() = 0;                 // 3
    virtual void IndexHook() = 0;                 // 4

protected:
    ~FIndexStreamInterface() = default;
};

class URenderResource : public UObject
{
    DECLARE_CLASS(URenderResource, UObject, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    URenderResource() {}
    void Serialize(FArchive& Ar) override;

    u32 ResourceWord; // stored, not read
};

class UVertexStreamBase : public URenderResource
{
    DECLARE_CLASS(UVertexStreamBase, URenderResource, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 31;
    UVertexStreamBase() {}
    void Serialize(FArchive& Ar) override;

    virtual void* GetVertexData() = 0;   // 29: the first element
    virtual s32 GetVertexDataSize() = 0; // 30: element count times the element size in memory

    u32 StreamWord1; // stored, not read
    u32 StreamWord2;
    u32 StreamWord3;
};

static_assert(sizeof(FBufferVertex) == 64 && sizeof(FPosNormTexVertex) == 48 && sizeof(FSkinVertex) == 80 &&
              sizeof(FTexCoord) == 8);

// The stored form of a stream's elements: a packed count, then each element.
// Colours store their first three bytes reversed.
template <class TElement> FArchive& SerializeStreamElements(FArchive& Ar, TArray<TElement>& Vertices)
{
    return Ar << Vertices;
}
FArchive& SerializeStreamElements(FArchive& Ar, TArray<FColor>& Vertices);
FArchive& SerializeStreamElements(FArchive& Ar, TArray<FTexCoord>& Vertices);

// The five vertex streams differ only in their element and its file form.
template <class TElement> class TVertexStream : public UVertexStreamBase
{
public:
    void Serialize(FArchive& Ar) override
    {
        UVertexStreamBase::Serialize(Ar);
        SerializeStreamElements(Ar, Vertices);
    }
    void* GetVertexData() override { return Vertices.GetData(); }
    s32 GetVertexDataSize() override { return Vertices.Num() * s32(sizeof(TElement)); }

    TArray<TElement> Vertices;
};

#define DECLARE_VERTEX_STREAM(TClass, TElement)                                                              \
    class TClass : public TVertexStream<TElement>                                                            \
    {                                                                                                        \
        DECLARE_CLASS(TClass, UVertexStreamBase, 0, Engine)                                                  \
    public:                                                                                                  \
        static constexpr s32 VirtualSlotCount = 31;                                                          \
        TClass() {}                                                                                          \
    };

DECLARE_VERTEX_STREAM(UVertexBuffer, FBufferVertex)
DECLARE_VERTEX_STREAM(UVertexStreamVECTOR, FVector)
DECLARE_VERTEX_STREAM(UVertexStreamCOLOR, FColor)
DECLARE_VERTEX_STREAM(UVertexStreamUV, FTexCoord)
DECLARE_VERTEX_STREAM(UVertexStreamPosNormTex, FPosNormTexVertex)
#undef DECLARE_VERTEX_STREAM

class USkinVertexBuffer : public URenderResource
{
    DECLARE_CLASS(USkinVertexBuffer, URenderResource, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    USkinVertexBuffer() {}
    void Serialize(FArchive& Ar) override;

    TArray<FSkinVertex> Vertices;
};

class UIndexBuffer : public URenderResource
{
    DECLARE_CLASS(UIndexBuffer, URenderResource, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UIndexBuffer() {}
    void Serialize(FArchive& Ar) override;

    TArray<u16> Indices;
};
