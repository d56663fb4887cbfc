// The engine's small typed helpers and out-of-line routines: casts and object
// look-ups typed by class, typed appends of dynamic arrays by element size,
// the hit-time comparator, support distances, a colour-byte blend, a few
// vector routines, the level's noise table and the scene paths' Bezier
// sampler. All are cheap and allocate only where an array grows; none
// reports an error.
//
// The checked down-cast of a class T is T::CastObject, and the typed find,
// load and create are Core's FindObject<T>, LoadObject<T> and CreateObject<T>
// (an outer of OUTER_Transient creates in the transient package); every
// engine class gets them from its class declaration.
#pragma once

#include "core/containers/array.h"
#include "core/math/engine_math.h"
#include "core/object/object.h"

// Builds T's class object and returns Object as a T whatever its class: for
// callers that know the class.
template <class T> T* CastUnchecked(UObject* Object)
{
    T::StaticClass();
    // No class check, by design: the object may be of another class.
    return reinterpret_cast<T*>(Object);
}

// FindObjectNamed with T's class (built first).
template <class T> T* FindObjectNamed(UObject* Outer, const char* Text, s32 ExactClass)
{
    return static_cast<T*>(UObject::FindObjectNamed(T::StaticClass(), Outer, Text, ExactClass));
}

// Whether Class's name is Text: the printed names compared exactly, or in
// hashed-name mode (where a class name prints as its hash) the name's hash
// against the hash of Text.
bool appClassNameIs(const UClass* Class, const char* Text);

// Appends one uninitialised element of Size bytes and returns its address;
// past the capacity the capacity becomes count + 8.
template <s32 Size> void* ArrayAddNewSized(FArray& Array)
{
    return ArrayAddNew(Array, Size);
}
inline void* ArrayAddNew12(FArray& Array)
{
    return ArrayAddNewSized<12>(Array);
}
inline void* ArrayAddNew28(FArray& Array)
{
    return ArrayAddNewSized<28>(Array);
}
// Frame arrays (FCoords, 64 bytes).
inline void* ArrayAddNew64c(FArray& Array)
{
    return ArrayAddNewSized<64>(Array);
}

// Sort callback over FTraceHit records: −1, 0 or 1 as the first hit's Time is
// smaller, equal or greater.
int CompareHitTimes(const void* A, const void* B);

// |dX·eX| + |dY·eY| + |dZ·eZ|: a box of half-sizes Extent along Dir.
float SupportDistanceBox(const FVector& Dir, const FVector& Extent);
// An upright cylinder along Dir: 0 for a direction shorter than √0.001, the
// half height for a nearly vertical one.
float SupportDistanceCylinder(const FVector& Dir, float Radius, float HalfHeight);

// A + T·(B − A) truncated toward zero, low 8 bits kept.
u8 BlendColorByte(u8 A, u8 B, float T);

// (X, Y, Z, 0)·M with all four result words.
FPlane TransformDirectionByMatrix(const FVector& Dir, const FMatrix& M);

// Each of the four components times Scale.
FPlane ScaleFourFloats(const FPlane& Value, float Scale);
FQuat ScaleFourFloats(const FQuat& Value, float Scale);

// The unit axis least aligned with Dir (sprite emitters).
FVector PickPerpendicularAxis(const FVector& Dir);

// Bounds of the box's eight corners put through FVector::TransformPoint with
// Frame; the result is valid.
FBox TransformBoxByCoords(const FBox& Box, const FCoords& Frame);

// (Max − Min) / 2 per axis, fourth word 0.
FVector GetBoxExtent(const FBox& Box);

// The level's gradient-noise tables: a shuffled permutation and unit
// gradients in one, two and three dimensions, the first 258 entries repeated
// after the 256th so lookups need no wrap.
constexpr s32 NOISE_TABLE_BASE = 256;
constexpr s32 NOISE_TABLE_SIZE = NOISE_TABLE_BASE * 2 + 2;
struct FNoiseTable
{
    s32 P[NOISE_TABLE_SIZE];
    float G3[NOISE_TABLE_SIZE][3];
    float G2[NOISE_TABLE_SIZE][2];
    float G1[NOISE_TABLE_SIZE];
};
// Fills the tables from appRand (the level constructor runs it).
void InitNoiseTable(FNoiseTable& Table);

// Appends Count points of the cubic Bezier curve through the control points
// (forward differences); P0 alone when Count is 1 or less.
void SampleBezierCurve(const FVector& P0, const FVector& P1, const FVector& P2, const FVector& P3, s32 Count,
                       TArray<FVector>& Points);
