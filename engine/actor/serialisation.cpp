// Archive operators of the engine's value types and simple records.
#include "engine/actor/serialisation.h"

#include "core/base/runtime_math.h"

u32 GDeferLazyLoads = 0;
u32 GLazyLoadFlags = 0;

namespace
{
// The stream's size when the archive can tell it, else -1.
s32 KnownStreamSize(FArchive& Ar)
{
    // A negative RemainingBytes means the archive cannot tell its size; callers then drop their
    // upper limit.
    return Ar.RemainingBytes() < 0 ? -1 : Ar.TotalSize();
}
} // namespace

// A position must point at an existing byte, so the end itself is refused: in a stream of 100
// bytes, 99 passes and 100 fails. When the size is unknown, only negative positions fail.
bool LazyPositionInFile(FArchive& Ar, s32 Position)
{
    const s32 Size = KnownStreamSize(Ar);
    return Position >= 0 && (Size < 0 || Position < Size);
}

// Skip marks where the data ends, so unlike a position it may equal the size. With 100 bytes and
// DataStart 40, 40 to 100 pass while 39 and 101 fail. A negative DataStart removes the lower
// limit.
bool LazySkipInFile(FArchive& Ar, s32 DataStart, s32 Skip)
{
    const s32 Size = KnownStreamSize(Ar);
    return (DataStart < 0 || Skip >= DataStart) && (Size < 0 || Skip <= Size);
}

// MinBytes is the least one element can occupy, so this rejects impossible counts but does not
// prove that the data is complete. Passing 0 leaves just the sign and Error tests. A zero count
// passes even after an earlier error.
bool CheckArchiveCount(FArchive& Ar, s32 Count, s32 MinBytes)
{
    if (Count == 0) return true;
    if (Ar.Error) return false;
    // Stored counts come from outside: check them against the bytes left before allocating.
    s32 Left = Ar.RemainingBytes();
    // The product is taken in 64 bits, since 100,000,000 elements of 28 bytes would overflow s32.
    // With 20,000 bytes left, 1,000 such elements need 28,000 and are refused.
    if (Count < 0 || (Left >= 0 && s64(Count) * s64(MinBytes) > s64(Left)))
    {
        Ar.Error = 1;
        return false;
    }
    return true;
}

FArchive& operator<<(FArchive& Ar, FVector& V)
{
    return Ar << V.X << V.Y << V.Z;
}

FArchive& operator<<(FArchive& Ar, FRotator& R)
{
    return Ar << R.Pitch << R.Yaw << R.Roll;
}

FArchive& operator<<(FArchive& Ar, FCoords& C)
{
    return Ar << C.Origin << C.XAxis << C.YAxis << C.ZAxis;
}

FArchive& operator<<(FArchive& Ar, FPlane& P)
{
    return Ar << P.X << P.Y << P.Z << P.W;
}

FArchive& operator<<(FArchive& Ar, FQuat& Q)
{
    return Ar << Q.X << Q.Y << Q.Z << Q.W;
}

FArchive& operator<<(FArchive& Ar, FMatrix& M)
{
    for (auto& Row : M.M)
        for (float& F : Row)
            Ar << F;
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FBox& B)
{
    return Ar << B.Min << B.Max << B.IsValid;
}

FArchive& operator<<(FArchive& Ar, FColor& C)
{
    return Ar << C.R << C.G << C.B << C.A;
}

// Bytes must point to at least six bytes. They go one at a time, so no byte swapping can reorder
// them.
FArchive& SerializeSixBytes(FArchive& Ar, u8* Bytes)
{
    for (s32 i = 0; i < 6; i++)
        Ar.Serialize(&Bytes[i], 1);
    return Ar;
}

void SerializePlaneAsVectorAndW(FArchive& Ar, FPlane& P)
{
    Ar << P.X << P.Y << P.Z << P.W;
}

FArchive& operator<<(FArchive& Ar, FPackedQuat& Q)
{
    return Ar << Q.X << Q.Y << Q.Z << Q.W;
}

// Scaling by 32767 maps 1.0 to 32767, and truncation turns 0.5 (16383.5) into 16383. Components
// should lie within -1 to 1, because larger results do not fit in s16.
FPackedQuat PackQuat(const FQuat& Q)
{
    return {s16(appTruncToInt(Q.X * 32767.0f)), s16(appTruncToInt(Q.Y * 32767.0f)),
            s16(appTruncToInt(Q.Z * 32767.0f)), s16(appTruncToInt(Q.W * 32767.0f))};
}

// Stream colours are stored blue first, unlike the red-first FColor operator, so the two cannot be
// exchanged for the same data.
FArchive& SerializeStreamColor(FArchive& Ar, FColor& C)
{
    return Ar << C.B << C.G << C.R << C.A;
}

FArchive& SerializeStreamColors(FArchive& Ar, TArray<FColor>& Colors)
{
    return SerializeArrayWith(Ar, Colors, SerializeStreamColor, 4);
}

namespace
{
// The vertex-buffer elements: two vectors, then their 4-byte values.
template <class TVertex> FArchive& SerializeBufferVertex(FArchive& Ar, TVertex& V)
{
    // The loop below takes its length from the vertex type's own Values array, which lets the
    // three vertex operators share this body.
    Ar << V.Position << V.Normal;
    for (u32& W : V.Values)
        Ar << W;
    return Ar;
}
} // namespace

FArchive& operator<<(FArchive& Ar, FBufferVertex& V)
{
    return SerializeBufferVertex(Ar, V);
}

FArchive& operator<<(FArchive& Ar, FPosNormTexVertex& V)
{
    return SerializeBufferVertex(Ar, V);
}

FArchive& operator<<(FArchive& Ar, FSkinVertex& V)
{
    return SerializeBufferVertex(Ar, V);
}

FArchive& operator<<(FArchive& Ar, FTexCoord& T)
{
    return Ar << T.U << T.V;
}

FArchive& operator<<(FArchive& Ar, FConvexFace& F)
{
    SerializePlaneAsVectorAndW(Ar, F.Plane);
    return Ar << F.Vertices;
}

FArchive& operator<<(FArchive& Ar, FGlyph& G)
{
    return Ar << G.PosU << G.PosV << G.USize << G.VSize;
}

FArchive& operator<<(FArchive& Ar, FGlyphPage& P)
{
    return Ar << P.Texture << P.Characters;
}

// The corners precede the values, each element passing separately at its own width.
FArchive& operator<<(FArchive& Ar, FLodTriangle& R)
{
    for (u16& S : R.Corners)
        Ar << S;
    for (u32& W : R.Values)
        Ar << W;
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FLodFace& R)
{
    return Ar << R.Wedge0 << R.Wedge1 << R.Wedge2 << R.Value;
}

FArchive& operator<<(FArchive& Ar, FLodWedge& R)
{
    return Ar << R.PointIndex << R.U << R.V;
}

FArchive& operator<<(FArchive& Ar, FLodPair& R)
{
    return Ar << R.Values[0] << R.Values[1];
}
