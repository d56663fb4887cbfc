// Test support: primitives with scripted collision answers. Point checks
// (slot 29), line checks (slot 30) and collision boxes (slot 33) answer what
// the test set and record who asked; the other primitive slots answer from
// the stored bounds. A fake level model does the same over a real model's
// fields, so its node arrays can be filled for the BSP queries.
#pragma once

#include "engine/render/model.h"
#include "engine/world/collision/trace_hit.h"

#include <vector>

// The scripted answers and the record shared by both fakes.
struct FScriptedPrimitive
{
    // The code goes back to the caller unchanged and only 0 fills the hit record, so a fresh fake
    // reports a miss until the test sets 0.
    s32 PointResult = 1;   // 0 hit
    s32 LineResult = 1;    // 0 hit
    FTraceHit HitTemplate; // copied into the caller's record on a hit
    FBox CollisionBox{};
    struct FCheck
    {
        // The slot number, 29, 30 or 33, tells which of the fields below carry data. A box query
        // fills in just the slot and the owner.
        s32 Slot;
        // Kept as the caller passed it and not owned. Once that actor is destroyed, the entry must
        // not be dereferenced.
        AActor* Owner;
        FVector Location; // point checks: the location; line checks: the end
        FVector Start;
        FVector Extent;
        // Real flags come from line checks alone; point and box entries store 0.
        u32 TraceFlags;
    };
    // One list for all three kinds of query, in call order, with misses recorded as well as hits.
    // Nothing here empties it, so a test that counts entries per step must clear it itself.
    std::vector<FCheck> Checks;

    s32 Point(UPrimitive* Self, FTraceHit& Result, AActor* Owner, const FVector& Location,
              const FVector& Extent)
    {
        // The values follow the field order of FCheck, and the empty braces stand for Start.
        // Location, Start and Extent share a type, so swapping those fields would still compile
        // but misfile the values.
        Checks.push_back({29, Owner, Location, {}, Extent, 0});
        return Answer(Self, Result, PointResult);
    }
    // End comes before Start, as in CheckLine. Both are vectors, so a swapped call would compile
    // and record the line reversed.
    s32 Line(UPrimitive* Self, FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
             const FVector& Extent, u32 TraceFlags)
    {
        Checks.push_back({30, Owner, End, Start, Extent, TraceFlags});
        return Answer(Self, Result, LineResult);
    }
    FBox Box(AActor* Owner)
    {
        Checks.push_back({33, Owner, {}, {}, {}, 0});
        return CollisionBox;
    }

private:
    // Shared by point and line checks. On a miss the caller's record is left untouched.
    s32 Answer(UPrimitive* Self, FTraceHit& Result, s32 Code)
    {
        if (Code == 0)
        {
            // Next belongs to the caller's record, and copying the template would overwrite it. It
            // is saved first and put back, so whatever the caller had linked stays linked.
            FTraceHit* Next = Result.Next;
            Result = HitTemplate;
            Result.Next = Next;
            // A template that names no primitive reports the fake that was asked; one the test did
            // set is kept.
            if (!Result.Primitive) Result.Primitive = Self;
        }
        return Code;
    }
};

// The class using this must derive from UPrimitive and have a member called Script. Extent and
// centre both go through GetCollisionBox, so each call adds its own slot 33 entry. A box from
// (-10, 0, 0) to (30, 20, 8) gives extent (20, 10, 4) and centre (10, 10, 4). ExtraFlags is
// dropped and never recorded.
#define FAKE_PRIMITIVE_SLOTS                                                                                 \
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent)         \
        override                                                                                             \
    {                                                                                                        \
        return Script.Point(this, Result, Owner, Location, Extent);                                          \
    }                                                                                                        \
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,                \
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override                            \
    {                                                                                                        \
        (void)ExtraFlags;                                                                                    \
        return Script.Line(this, Result, Owner, End, Start, Extent, TraceFlags);                             \
    }                                                                                                        \
    FBox GetDrawBox(AActor* Owner) override                                                                  \
    {                                                                                                        \
        (void)Owner;                                                                                         \
        return BoundingBox;                                                                                  \
    }                                                                                                        \
    FSphere GetDrawSphere(AActor* Owner) override                                                            \
    {                                                                                                        \
        (void)Owner;                                                                                         \
        return BoundingSphere;                                                                               \
    }                                                                                                        \
    FBox GetCollisionBox(AActor* Owner) override                                                             \
    {                                                                                                        \
        return Script.Box(Owner);                                                                            \
    }                                                                                                        \
    FVector GetCollisionExtent(AActor* Owner) override                                                       \
    {                                                                                                        \
        const FBox B = GetCollisionBox(Owner);                                                               \
        return (B.Max - B.Min) * 0.5f;                                                                       \
    }                                                                                                        \
    FVector GetCollisionCentre(AActor* Owner) override                                                       \
    {                                                                                                        \
        const FBox B = GetCollisionBox(Owner);                                                               \
        return (B.Min + B.Max) * 0.5f;                                                                       \
    }

class UFakePrimitive : public UPrimitive
{
    DECLARE_CLASS(UFakePrimitive, UPrimitive, 0, Core)
public:
    UFakePrimitive() {}
    // Script may be declared after its use here, because member function bodies are compiled once
    // the whole class is known.
    FAKE_PRIMITIVE_SLOTS
    FScriptedPrimitive Script;
};

class UFakeModel : public UModel
{
    DECLARE_CLASS(UFakeModel, UModel, 0, Core)
public:
    UFakeModel() {}
    // Load-time processing, projector release and the file form are the
    // model code's; the fake keeps the object system's own.
    void FinishLoad() override { UObject::FinishLoad(); }
    // The qualified call goes straight to UObject, passing over the UModel and UPrimitive levels.
    void DestroyObject() override { UObject::DestroyObject(); }
    void Serialize(FArchive& Ar) override { UObject::Serialize(Ar); }
    // These overrides replace the model's own answers, so nodes a test fills in have no effect on
    // point, line or box checks. Queries not overridden here still run the UModel code on those
    // nodes.
    FAKE_PRIMITIVE_SLOTS
    FScriptedPrimitive Script;
};
