// Archive operators of the engine's value types and containers. One operator
// per type both loads and saves (it asks the archive which), field by field
// in the package files' order; vectors are 16 bytes in memory and 12 on file.
// Every stored count is a packed index, checked against the bytes the
// archive has left before anything is allocated: a count that cannot fit
// sets the archive's Error and leaves the container empty.
#pragma once

#include "core/containers/map.h"
#include "core/containers/string.h"
#include "core/io/archive.h"
#include "core/math/engine_math.h"
#include "core/object/object.h"

#include <concepts>
#include <type_traits>

// Smallest number of archive bytes one element can take; counts are checked
// against it. Anything variable (names, references, strings, nested arrays)
// takes at least one byte; large records state their least size as
// kArchiveMinBytes.
template <class T> constexpr s32 ArchiveMinBytes()
{
    if constexpr (requires { T::kArchiveMinBytes; })
        return T::kArchiveMinBytes;
    else if constexpr (std::is_arithmetic_v<T>)
        return s32(sizeof(T));
    else
        return 1;
}
template <> constexpr s32 ArchiveMinBytes<FVector>()
{
    return 12;
}

// False (and the archive's Error set) when Count elements of at least
// MinBytes each cannot come from what the archive has left.
bool CheckArchiveCount(FArchive& Ar, s32 Count, s32 MinBytes);

// Value types.
FArchive& operator<<(FArchive& Ar, FVector& V);
FArchive& operator<<(FArchive& Ar, FRotator& R);
FArchive& operator<<(FArchive& Ar, FCoords& C);
FArchive& operator<<(FArchive& Ar, FPlane& P);
FArchive& operator<<(FArchive& Ar, FQuat& Q);
FArchive& operator<<(FArchive& Ar, FMatrix& M);
FArchive& operator<<(FArchive& Ar, FBox& B);
// Colours of palettes and colour streams: the four bytes in memory order.
FArchive& operator<<(FArchive& Ar, FColor& C);
// Six bytes, one at a time in order; the same on every byte order.
FArchive& SerializeSixBytes(FArchive& Ar, u8* Bytes);
// A plane stored as its normal (a vector) then W.
void SerializePlaneAsVectorAndW(FArchive& Ar, FPlane& P);
// A quaternion packed as four signed 16-bit components (times 32767).
struct FPackedQuat
{
    s16 X, Y, Z, W;
};
FArchive& operator<<(FArchive& Ar, FPackedQuat& Q);
// Each component times 32767, truncated toward zero to 16 bits (saturating
// first, so a component read from a file never converts undefinedly).
FPackedQuat PackQuat(const FQuat& Q);

// Pointers to object classes go through the archive's object references.
// Every class pointer that reaches an archive is an object (single
// inheritance from UObject, so the address is the object's); the class may
// be only declared where its records are.
template <class T>
requires(std::is_class_v<T> && !std::same_as<T, UObject>) FArchive& operator<<(FArchive& Ar, T*& Object)
{
    return Ar.SerializeObjectRef(reinterpret_cast<UObject*&>(Object));
}

// The TArray form with a given element routine: packed count, then each
// element. Loading destroys what the array held, reserves exactly the count
// and reads each new default-constructed element.
template <class T, class F>
FArchive& SerializeArrayWith(FArchive& Ar, TArray<T>& A, F&& Element, s32 MinBytes)
{
    Ar.ReportArraySize(A.Num() * s32(sizeof(T)), A.Max() * s32(sizeof(T)));
    if (Ar.IsLoading())
    {
        FPackedIndex Count;
        Ar << Count;
        A.Empty();
        if (!CheckArchiveCount(Ar, Count.Value, MinBytes)) return Ar;
        if (Count.Value > 0) A.Empty(Count.Value);
        for (s32 i = 0; i < Count.Value; i++)
            Element(Ar, A[A.Add()]);
        return Ar;
    }
    FPackedIndex Count{A.Num()};
    Ar << Count;
    for (s32 i = 0; i < A.Num(); i++)
        Element(Ar, A[i]);
    return Ar;
}

// Raw byte arrays: the count, then every byte in one block.
template <class T>
requires(sizeof(T) == 1 && std::is_arithmetic_v<T>) FArchive& SerializeByteArray(FArchive& Ar, TArray<T>& A)
{
    Ar.ReportArraySize(A.Num(), A.Max());
    FPackedIndex Count{A.Num()};
    Ar << Count;
    if (Ar.IsLoading())
    {
        A.Empty();
        if (!CheckArchiveCount(Ar, Count.Value, 1)) return Ar;
        if (Count.Value > 0)
        {
            A.Empty(Count.Value); // exactly the count, no spare room
            A.AddZeroed(Count.Value);
        }
    }
    if (A.Num() > 0) Ar.Serialize(A.GetData(), A.Num());
    return Ar;
}

template <class T> FArchive& operator<<(FArchive& Ar, TArray<T>& A)
{
    if constexpr (sizeof(T) == 1 && std::is_arithmetic_v<T>)
        return SerializeByteArray(Ar, A);
    else
        return SerializeArrayWith(
            Ar, A, [](FArchive& In, T& E) { In << E; }, ArchiveMinBytes<T>());
}

// The SArray form: the same count and elements, the array reallocated exactly.
template <class T, class F>
FArchive& SerializeSArrayWith(FArchive& Ar, SArray<T>& A, F&& Element, s32 MinBytes)
{
    Ar.ReportArraySize(A.Num() * s32(sizeof(T)), A.Num() * s32(sizeof(T)));
    FPackedIndex Count{A.Num()};
    Ar << Count;
    if (Ar.IsLoading())
    {
        A.Empty();
        if (!CheckArchiveCount(Ar, Count.Value, MinBytes)) return Ar;
        for (s32 i = 0; i < Count.Value; i++)
        {
            s32 Index = A.Num();
            new (SArrayAddNew(A, sizeof(T))) T();
            Element(Ar, A[Index]);
        }
        return Ar;
    }
    for (s32 i = 0; i < A.Num(); i++)
        Element(Ar, A[i]);
    return Ar;
}

template <class T> FArchive& operator<<(FArchive& Ar, SArray<T>& A)
{
    if constexpr (sizeof(T) == 1 && std::is_arithmetic_v<T>)
    {
        Ar.ReportArraySize(A.Num(), A.Num());
        FPackedIndex Count{A.Num()};
        Ar << Count;
        if (Ar.IsLoading())
        {
            A.Empty();
            if (!CheckArchiveCount(Ar, Count.Value, 1)) return Ar;
            A.FSArray::Num = Count.Value;
            A.Realloc(1);
        }
        if (A.Num() > 0) Ar.Serialize(A.GetData(), A.Num());
        return Ar;
    }
    else
        return SerializeSArrayWith(
            Ar, A, [](FArchive& In, T& E) { In << E; }, ArchiveMinBytes<T>());
}

// The map form: the pair array, each pair as key then value (the chain link
// is not stored). After loading the hash is rebuilt at the map's own slot
// count, which loading leaves as it was.
template <class K, class V> FArchive& operator<<(FArchive& Ar, TMap<K, V>& Map)
{
    using FPair = typename TMap<K, V>::TPair;
    SerializeArrayWith(
        Ar, Map.Pairs, [](FArchive& In, FPair& P) { In << P.Key << P.Value; },
        ArchiveMinBytes<K>() + ArchiveMinBytes<V>());
    if (Ar.IsLoading())
    {
        TMap<K, V> Relinked(Map); // copying relinks every pair at the same slot count
        Map = std::move(Relinked);
    }
    return Ar;
}

// The loader part of a lazy array: Load reads the data from the archive it
// was attached to at the saved position (positive: not in memory; negative:
// loaded), Unload drops them again.
//
// An archive keeps the address of every lazy array it attached and clears
// them when it goes (the package loader's DetachAllLazyArrays), so a lazy
// array that goes first detaches itself: a texture's levels are freed once
// its texels move to the texture pool, long before their package loader
// goes. A copy is attached to the same archive at the same position.
struct FLazyLoader : FLazyArrayRecord
{
    FLazyLoader() = default;
    FLazyLoader(const FLazyLoader& Other) : FLazyArrayRecord() { AttachLike(Other); }
    FLazyLoader& operator=(const FLazyLoader& Other)
    {
        if (this != &Other)
        {
            Detach();
            AttachLike(Other);
        }
        return *this;
    }
    virtual ~FLazyLoader() { Detach(); }
    virtual void Load() = 0;
    virtual void Unload() = 0;

private:
    void Detach()
    {
        if (SavedArchive) SavedArchive->DetachLazyArray(this);
        SavedArchive = nullptr;
        SavedPosition = 0;
    }
    void AttachLike(const FLazyLoader& Other)
    {
        if (Other.SavedArchive) Other.SavedArchive->AttachLazyArray(this);
        SavedPosition = Other.SavedPosition;
    }
};

// Whether Position lies within the stream (an unknown size bounds nothing).
bool LazyPositionInFile(FArchive& Ar, s32 Position);
// Whether a stored skip position may follow the array that starts at
// DataStart: not before it, not past the end of the stream.
bool LazySkipInFile(FArchive& Ar, s32 DataStart, s32 Skip);

template <class T> struct TLazyArray : FLazyLoader
{
    TArray<T> Array;

    void Load() override
    {
        if (SavedPosition <= 0 || !SavedArchive) return;
        FArchive& Ar = *SavedArchive;
        // A position past the end of a stream of known size reads nothing.
        if (!LazyPositionInFile(Ar, SavedPosition))
        {
            Ar.Error = 1;
            return;
        }
        s32 Here = Ar.Tell();
        Ar.Seek(SavedPosition);
        Ar << Array;
        SavedPosition = -SavedPosition;
        Ar.Seek(Here);
    }
    void Unload() override
    {
        if (SavedPosition >= 0) return;
        Array.Empty();
        SavedPosition = -SavedPosition;
    }
};

// While set, loading a lazy array leaves its data in the file (the array
// loads when asked for); while clear it loads at once.
extern u32 GDeferLazyLoads;
// Lazy-load switches: with LAZY_LoadAtOnce set, lazy arrays load at once
// without attaching to their archive (deferral is ignored) and the texture
// levels load whole.
enum ELazyLoadFlags : u32
{
    LAZY_LoadAtOnce = 0x8,
};
extern u32 GLazyLoadFlags;

// The lazy form: a 4-byte skip position (the stream position just after the
// array), then the array. Loading attaches the loader and loads at once
// unless loads are deferred; counting archives see the array alone.
template <class T> FArchive& operator<<(FArchive& Ar, TLazyArray<T>& L)
{
    if (Ar.IsLoading())
    {
        s32 Skip = 0;
        Ar << Skip;
        // The skip position comes from the file: one outside the stream, or
        // before the array, leaves the array empty and the archive in error.
        if (!LazySkipInFile(Ar, Ar.Tell(), Skip))
        {
            L.Array.Empty();
            Ar.Error = 1;
            return Ar;
        }
        if (GLazyLoadFlags & LAZY_LoadAtOnce)
            Ar << L.Array;
        else
        {
            Ar.AttachLazyArray(&L);
            if (!GDeferLazyLoads) L.Load();
        }
        Ar.Seek(Skip);
    }
    else if (Ar.IsSaving())
    {
        s32 Start = Ar.Tell();
        s32 Placeholder = 0;
        Ar << Placeholder;
        Ar << L.Array;
        s32 End = Ar.Tell();
        Ar.Seek(Start);
        Ar << End;
        Ar.Seek(End);
    }
    else
        Ar << L.Array;
    return Ar;
}

// Vertex colours of the colour vertex stream: bytes 2, 1, 0, 3.
FArchive& SerializeStreamColor(FArchive& Ar, FColor& C);
FArchive& SerializeStreamColors(FArchive& Ar, TArray<FColor>& Colors);

// Vertex-buffer elements.
struct FBufferVertex
{
    static constexpr s32 kArchiveMinBytes = 44;
    FVector Position;
    FVector Normal;
    u32 Values[5];
};
struct FPosNormTexVertex
{
    static constexpr s32 kArchiveMinBytes = 40;
    FVector Position;
    FVector Normal;
    u32 Values[4];
};
struct FSkinVertex
{
    static constexpr s32 kArchiveMinBytes = 64;
    FVector Position;
    FVector Normal;
    u32 Values[10];
};
struct FTexCoord
{
    float U;
    float V;
};
FArchive& operator<<(FArchive& Ar, FBufferVertex& V);
FArchive& operator<<(FArchive& Ar, FPosNormTexVertex& V);
FArchive& operator<<(FArchive& Ar, FSkinVertex& V);
FArchive& operator<<(FArchive& Ar, FTexCoord& T);

// A face of a convex volume: its plane and its corner points.
struct FConvexFace
{
    FPlane Plane;
    TArray<FVector> Vertices;
};
FArchive& operator<<(FArchive& Ar, FConvexFace& F);

// Fonts: pages of character rectangles (in texels) on a texture.
class UTexture;
struct FGlyph
{
    s32 PosU;
    s32 PosV;
    s32 USize;
    s32 VSize;
};
struct FGlyphPage
{
    static constexpr s32 kArchiveMinBytes = 2; // reference and count
    UTexture* Texture = nullptr;
    TArray<FGlyph> Characters;
};
FArchive& operator<<(FArchive& Ar, FGlyph& G);
FArchive& operator<<(FArchive& Ar, FGlyphPage& P);

// LOD mesh records.
struct FLodTriangle
{
    u16 Corners[3];
    u32 Values[8];
};
// A triangle over three wedges, and one further value.
struct FLodFace
{
    u16 Wedge0;
    u16 Wedge1;
    u16 Wedge2;
    u16 Value;
};
// A point of the mesh with texture coordinates.
struct FLodWedge
{
    u16 PointIndex;
    float U;
    float V;
};
struct FLodPair
{
    u32 Values[2];
};
FArchive& operator<<(FArchive& Ar, FLodTriangle& R);
FArchive& operator<<(FArchive& Ar, FLodFace& R);
FArchive& operator<<(FArchive& Ar, FLodWedge& R);
FArchive& operator<<(FArchive& Ar, FLodPair& R);
