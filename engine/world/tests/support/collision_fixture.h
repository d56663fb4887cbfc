// Test support for the collision structure and the traces: a primitive that
// is its owner's collision cylinder (point, line and bounds), an actor with
// the real trace filters whose primitive a test picks, and the brute-force
// oracle: a list structure with the collision structure's slots that tests
// every listed actor for every query, to compare the octree and the traces
// with on random scenes.
#pragma once

#include "core/memory/memory_stack.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/render/model.h"
#include "engine/world/collision/collision_octree.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

// The owner's upright collision cylinder: bounds Location ± (R + 1, R + 1,
// H + 1), point checks against the cylinder grown by the extent, line checks
// through UPrimitive::LineCheck.
class UCylinderPrimitive : public UPrimitive
{
    DECLARE_CLASS(UCylinderPrimitive, UPrimitive, 0, Core)
public:
    UCylinderPrimitive() {}
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent) override
    {
        if (!Owner) return 1;
        const FVector D = Location - Owner->Location;
        const float H = Owner->CollisionHeight + Extent.Z, R = Owner->CollisionRadius + Extent.X;
        if (D.Z * D.Z >= H * H || D.X * D.X + D.Y * D.Y >= R * R) return 1;
        Result.Actor = Owner;
        Result.Location = Location;
        Result.Normal = D.NormalOrZero();
        return 0;
    }
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override
    {
        (void)ExtraFlags;
        return UPrimitive::LineCheck(Result, Owner, End, Start, Extent, TraceFlags);
    }
    FBox GetDrawBox(AActor* Owner) override { return GetCollisionBox(Owner); }
    FSphere GetDrawSphere(AActor* Owner) override
    {
        (void)Owner;
        return BoundingSphere;
    }
    FBox GetCollisionBox(AActor* Owner) override
    {
        if (!Owner) return BoundingBox;
        const FVector Grow = {Owner->CollisionRadius + 1, Owner->CollisionRadius + 1,
                              Owner->CollisionHeight + 1, 0};
        FBox Box;
        Box.Min = Owner->Location - Grow;
        Box.Max = Owner->Location + Grow;
        Box.IsValid = bInvalidBox ? 0 : 1;
        return Box;
    }
    FVector GetCollisionExtent(AActor* Owner) override
    {
        return {Owner->CollisionRadius, Owner->CollisionRadius, Owner->CollisionHeight, 0};
    }
    FVector GetCollisionCentre(AActor* Owner) override { return Owner->Location; }
    s32 bInvalidBox = 0; // bounds that are not valid, for the encroachment query
};

// An actor with the actor's own trace filters. GetPrimitive answers Primitive,
// or PreferredPrimitive when asked to prefer (and that one is set).
class ACollisionActor : public ATestActor
{
    DECLARE_CLASS(ACollisionActor, ATestActor, 0, Core)
public:
    ACollisionActor() {}
    s32 GetCollisionResponseTo(AActor* Other) override { return AActor::GetCollisionResponseTo(Other); }
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override
    {
        return AActor::AcceptsTrace(Source, TraceFlags);
    }
    UPrimitive* IsBlockingFor(AActor* Source, u32 TraceFlags) override
    {
        return AActor::IsBlockingFor(Source, TraceFlags);
    }
    UPrimitive* PassesTraceQuery() override { return AActor::PassesTraceQuery(); }
    UPrimitive* PassesTraceQueryFlags() override { return AActor::PassesTraceQueryFlags(); }
    UPrimitive* GetPrimitive(s32 PreferDefault) override
    {
        return PreferDefault && PreferredPrimitive ? PreferredPrimitive : Primitive;
    }
    UPrimitive* Primitive = nullptr;
    UPrimitive* PreferredPrimitive = nullptr;
};

// The brute-force oracle. It keeps its own bounds per actor (the actor's
// primitive box widened by 4.2, like the octree's) and never writes the
// actor's collision fields, so it can run beside an octree on the same actors.
class FBruteForceCollision : public FCollisionStructure
{
public:
    struct FEntry
    {
        AActor* Actor;
        FBox Box;
    };
    std::vector<FEntry> Entries;

    void Tick() override {}
    void AddActor(AActor* Actor) override
    {
        if (!Actor || (Actor->RuntimeFlags & RF_Deleted) || (Actor->AttachFlags & AF_NoCollisionStructure))
            return;
        RemoveActor(Actor);
        UPrimitive* P = Actor->CollisionPrimitive ? Actor->CollisionPrimitive : Actor->GetPrimitive(0);
        if (!P) return;
        FBox Box = P->GetCollisionBox(Actor);
        const FVector M = {4.2f, 4.2f, 4.2f, 0};
        Box.Min = Box.Min - M;
        Box.Max = Box.Max + M;
        const float W = 262144.0f;
        if (Box.Max.X < -W || Box.Min.X > W || Box.Max.Y < -W || Box.Min.Y > W || Box.Max.Z < -W ||
            Box.Min.Z > W)
            return;
        Entries.push_back({Actor, Box});
    }
    void RemoveActor(AActor* Actor) override
    {
        Entries.erase(
            std::remove_if(Entries.begin(), Entries.end(), [&](const FEntry& E) { return E.Actor == Actor; }),
            Entries.end());
    }
    // Every hit, unsorted; with bit 0x100 on a ray only the nearest.
    FTraceHit* QueryLine(FMemoryStack& Stack, const FVector& End, const FVector& Start, const FVector& Extent,
                         u32 TraceFlags, AActor* Source, s32 ExtraFlag) override
    {
        (void)ExtraFlag;
        const bool bRay = Extent.X == 0 && Extent.Y == 0 && Extent.Z == 0;
        FTraceHit* List = nullptr;
        FTraceHit* Nearest = nullptr;
        for (const FEntry& E : Entries)
        {
            bool bOwner = false;
            for (AActor* Each = Source; Each; Each = Each->Owner)
                bOwner = bOwner || Each == E.Actor;
            if (bOwner) continue;
            UPrimitive* P = E.Actor->AcceptsTrace(Source, TraceFlags | (bRay ? 0u : 0x2000u));
            if (!P) continue;
            FTraceHit Hit;
            if (P->CheckLine(Hit, E.Actor, End, Start, Extent, TraceFlags, 0) != 0) continue;
            List = PushTraceHit(Stack, List, Hit);
            if (!Nearest || List->Time < Nearest->Time) Nearest = List;
        }
        if (bRay && (TraceFlags & 0x100) && Nearest)
        {
            Nearest->Next = nullptr;
            return Nearest;
        }
        return List;
    }
    FTraceHit* QueryBox(FMemoryStack& Stack, const FVector& Location, const FVector& Extent, u32 TraceFlags,
                        s32 bSingleResult) override
    {
        (void)bSingleResult;
        return BoxQuery(Stack, Location, Extent, TraceFlags, nullptr);
    }
    FTraceHit* QueryBoxForActor(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                u32 TraceFlags, AActor* Querier) override
    {
        return BoxQuery(Stack, Location, Extent, TraceFlags | 0x2000, Querier);
    }
    FTraceHit* QueryPrimitiveBounds(FMemoryStack& Stack, const FVector& Location,
                                    const FVector& Extent) override
    {
        const FBox Query = Around(Location, Extent);
        return Collect(Stack, [&](const FEntry& E)
                       { return E.Actor->GetPrimitive(0)->GetCollisionBox(E.Actor).Intersects(Query); });
    }
    FTraceHit* QueryRadiusByClass(FMemoryStack& Stack, const FVector& Location, s32 Ignored, UClass* Class,
                                  const FRotator* ViewRotation, float Radius, float ConeCosine) override
    {
        (void)Ignored;
        if (!Class) return nullptr;
        return Collect(
            Stack, [&](const FEntry& E)
            { return E.Actor->IsA(Class) && InRadius(E, Location, ViewRotation, Radius, ConeCosine); });
    }
    FTraceHit* QueryEncroachment(FMemoryStack& Stack, AActor* Actor, const FVector& TestLocation,
                                 const FRotator& TestRotation, u32 TraceFlags) override
    {
        const FVector SavedLocation = Actor->Location;
        const FRotator SavedRotation = Actor->Rotation;
        Actor->Location = TestLocation;
        Actor->Rotation = TestRotation;
        const FBox Query = Actor->GetPrimitive(0)->GetCollisionBox(Actor);
        FTraceHit* List = nullptr;
        if (Query.IsValid)
            for (const FEntry& E : Entries)
            {
                FTraceHit Hit;
                if (E.Actor->AcceptsTrace(Actor, TraceFlags) && E.Box.Intersects(Query) &&
                    AActor::OverlapTest(Actor, E.Actor, &Hit))
                {
                    Hit.Actor = E.Actor;
                    Hit.Primitive = nullptr;
                    List = PushTraceHit(Stack, List, Hit);
                }
            }
        Actor->Location = SavedLocation;
        Actor->Rotation = SavedRotation;
        return List;
    }
    FTraceHit* QueryRadiusAll(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                              const FRotator* ViewRotation, float Radius, float ConeCosine) override
    {
        (void)Ignored;
        return Collect(Stack,
                       [&](const FEntry& E)
                       {
                           return (E.Actor->ListFlags & LF_RadiusQueryAll) &&
                                  InRadius(E, Location, ViewRotation, Radius, ConeCosine);
                       });
    }
    FTraceHit* QueryBoundsOverlap(FMemoryStack& Stack, AActor* Excluded, const FBox& Box,
                                  s32 Ignored) override
    {
        (void)Ignored;
        if (!Box.IsValid) return nullptr;
        return Collect(Stack, [&](const FEntry& E) { return E.Actor != Excluded && E.Box.Intersects(Box); });
    }

private:
    static FBox Around(const FVector& Location, const FVector& Extent)
    {
        FBox Box;
        Box.Min = Location - Extent;
        Box.Max = Location + Extent;
        Box.IsValid = 1;
        return Box;
    }
    template <class TTest> FTraceHit* Collect(FMemoryStack& Stack, TTest&& Test)
    {
        FTraceHit* List = nullptr;
        for (const FEntry& E : Entries)
            if (Test(E))
            {
                List = PushTraceHit(Stack, List);
                List->Actor = E.Actor;
            }
        return List;
    }
    FTraceHit* BoxQuery(FMemoryStack& Stack, const FVector& Location, const FVector& Extent, u32 TraceFlags,
                        AActor* Querier)
    {
        const FBox Query = Around(Location, Extent);
        FTraceHit* List = nullptr;
        for (const FEntry& E : Entries)
        {
            UPrimitive* P = E.Actor->AcceptsTrace(Querier, TraceFlags);
            FTraceHit Hit;
            if (P && E.Box.Intersects(Query) && P->CheckPoint(Hit, E.Actor, Location, Extent) == 0)
                List = PushTraceHit(Stack, List, Hit);
        }
        return List;
    }
    static bool InRadius(const FEntry& E, const FVector& Location, const FRotator* ViewRotation, float Radius,
                         float ConeCosine)
    {
        if (ConeCosine != 0.0f && ViewRotation)
        {
            const FVector Dir = GMathConstants.IdentityCoords.DivideByRotator(*ViewRotation).XAxis;
            FVector D = E.Actor->Location - Location;
            if (D.SizeSquared() >= kNormalThreshold) D = D.NormalOrZero();
            if (ConeCosine > Dir.Dot(D)) return false;
        }
        const FVector Centre = (E.Box.Min + E.Box.Max) * 0.5f;
        return Radius * Radius > (Centre - Location).SizeSquared();
    }
};

// Expects Structure's line query from Start to End to find what the oracle
// finds (every hit as actor and time; on a ray also the nearest alone, with
// bit 0x100); answers the number of hits. Query names the case in messages.
inline size_t ExpectSameLineHits(FCollisionStructure& Structure, FBruteForceCollision& Oracle,
                                 FMemoryStack& Stack, const FVector& End, const FVector& Start,
                                 const FVector& Extent, s32 Query)
{
    std::set<std::pair<AActor*, float>> Got, Want;
    for (const FTraceHit* H = Structure.QueryLine(Stack, End, Start, Extent, 0x10, nullptr, 0); H;
         H = H->Next)
        Got.insert({H->Actor, H->Time});
    for (const FTraceHit* H = Oracle.QueryLine(Stack, End, Start, Extent, 0x10, nullptr, 0); H; H = H->Next)
        Want.insert({H->Actor, H->Time});
    EXPECT_EQ(Got, Want) << "query " << Query;
    if (Extent.X == 0)
    {
        const FTraceHit* Near = Structure.QueryLine(Stack, End, Start, Extent, 0x110, nullptr, 0);
        const FTraceHit* Expected = Oracle.QueryLine(Stack, End, Start, Extent, 0x110, nullptr, 0);
        EXPECT_EQ(Near == nullptr, Expected == nullptr) << "query " << Query;
        if (Near && Expected)
        {
            EXPECT_EQ(Near->Time, Expected->Time) << "query " << Query;
            EXPECT_EQ(Near->Next, nullptr);
        }
    }
    return Got.size();
}

// A test level whose collision structure is the one CreateCollisionStructure
// makes (the octree, or the hash while the switch is set) or the oracle, with
// one cylinder primitive for every actor it adds and a memory stack for the
// query results.
class FCollisionTestScene
{
public:
    FCollisionTestScene(UObject* Package, const char* Prefix, bool bBruteForce = false)
        : Builder(Package, Prefix), NamePrefix(Prefix)
    {
        Cylinder = new (Package, FName::FromText((NamePrefix + "Cylinder").c_str(), 1)) UCylinderPrimitive;
        Structure = bBruteForce
                        ? PlaceCollisionStructure(sizeof(FBruteForceCollision), "FBruteForceCollision",
                                                  [](void* Memory) -> FCollisionStructure*
                                                  { return new (Memory) FBruteForceCollision; })
                        : CreateCollisionStructure();
        Octree = dynamic_cast<FCollisionOctree*>(Structure); // null over the oracle or the hash
        Builder.Level->CollisionStructure = Structure;
        Stack.Init(65536);
    }
    ~FCollisionTestScene()
    {
        Builder.Level->CollisionStructure = nullptr;
        delete Structure;
        Stack.ReleaseChunksTo(nullptr);
    }
    // A colliding actor with the scene's cylinder, not yet in the structure.
    ACollisionActor* Make(const FVector& Location, float Radius = 10.0f, float Height = 10.0f)
    {
        const std::string Name = "A" + std::to_string(NextName++);
        ACollisionActor* Actor = Builder.AddActor<ACollisionActor>(Name.c_str(), 3);
        Actor->Location = Location;
        Actor->CollisionRadius = Radius;
        Actor->CollisionHeight = Height;
        Actor->Primitive = Cylinder;
        Actor->CollisionFlags |= CF_CollideActors;
        return Actor;
    }
    ACollisionActor* Add(const FVector& Location, float Radius = 10.0f, float Height = 10.0f)
    {
        ACollisionActor* Actor = Make(Location, Radius, Height);
        Structure->AddActor(Actor);
        return Actor;
    }
    // Actors added while the map loads are filed by the multi-node rule.
    void SetLoading(bool bLoading)
    {
        if (bLoading)
            Builder.Info->ModeFlags &= ~LIF_EventsEnabled;
        else
            Builder.Info->ModeFlags |= LIF_EventsEnabled;
    }

    FTestLevelBuilder Builder;
    UCylinderPrimitive* Cylinder = nullptr;
    FCollisionStructure* Structure = nullptr;
    FCollisionOctree* Octree = nullptr; // null over the oracle or the hash
    FMemoryStack Stack;

private:
    std::string NamePrefix;
    s32 NextName = 0;
};
