// Axis-aligned boxes: two corner vectors and a validity byte (48 bytes with the
// quad alignment). A box becomes valid once it encloses at least one point.
// Single precision, no allocation, no errors.
#pragma once

#include "core/math/vector.h"

struct FMatrix;

struct alignas(16) FBox
{
    FVector Min;
    FVector Max;
    u8 IsValid;

    // Bounds of the points (all four words widened); no points give the zero,
    // invalid box.
    static FBox FromPoints(const FVector* Points, s32 Count);
    // Overlap on X, Y and Z, touching faces included; IsValid is not looked at.
    bool Intersects(const FBox& Other) const;
    // Bounds of the eight corners carried through M; IsValid is copied.
    FBox TransformByMatrix(const FMatrix& M) const;
    // B merged in: the union when both are valid, else a copy of B, its
    // validity included (an invalid B drops what was gathered so far).
    void MergeOrReplace(const FBox& B);
};
static_assert(sizeof(FBox) == 48 && offsetof(FBox, Max) == 16 && offsetof(FBox, IsValid) == 32);
