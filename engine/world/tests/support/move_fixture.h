// Test support for moves, traces and touching: box-shaped walls (an upright
// box around the owner, exact line times), a collision structure whose line
// and box answers a test programs record by record, and a fixture with a
// level, an octree, and colliding actors of recording script classes so the
// tests see the events the level raises.
#pragma once

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/tests/support/test_level.h"

#include "core/object/properties.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// An upright box of half size HalfSize around its owner. Line checks give
// the exact entry time (no back-off) with the face normal; a segment that
// starts inside never hits. Point checks overlap strictly.
class UBoxPrimitive : public UPrimitive
{
    DECLARE_CLASS(UBoxPrimitive, UPrimitive, 0, Core)
public:
    UBoxPrimitive() {}
    // Grows the box by Extent, which reduces the overlap test to a point against one larger box.
    // With HalfSize.X 10 and Extent.X 5, a centre 14 away overlaps and one 15 away does not,
    // because touching faces count as apart. 0 means overlap, 1 means none or no owner. Time and
    // Normal are left as they were.
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent) override
    {
        if (!Owner) return 1;
        const FVector D = Location - Owner->Location;
        if (std::fabs(D.X) >= HalfSize.X + Extent.X || std::fabs(D.Y) >= HalfSize.Y + Extent.Y ||
            std::fabs(D.Z) >= HalfSize.Z + Extent.Z)
            return 1;
        Result.Actor = Owner;
        Result.Location = Location;
        return 0;
    }
    // Slab test: the box grows by Extent and the segment becomes Start + D * t. Each axis gives
    // the span of t inside its two faces, and a hit needs one span common to all three. With the
    // owner at X 0, HalfSize.X 10 and Extent.X 5, a move along X from -115 to 85 has D 200, enters
    // at 100 / 200 = 0.5 and leaves at 130 / 200 = 0.65, so the hit is at X -15 with normal -1.
    // Returns 0 on a hit, 1 otherwise, and writes Result only on a hit.
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override
    {
        (void)TraceFlags, (void)ExtraFlags;
        if (!Owner) return 1;
        const float S[3] = {Start.X, Start.Y, Start.Z}, E[3] = {End.X, End.Y, End.Z};
        const float C[3] = {Owner->Location.X, Owner->Location.Y, Owner->Location.Z};
        const float H[3] = {HalfSize.X + Extent.X, HalfSize.Y + Extent.Y, HalfSize.Z + Extent.Z};
        // These starting values clip the span to the segment itself, so a box behind Start or
        // beyond End is a miss.
        float Enter = 0.0f, Leave = 1.0f;
        s32 Axis = -1;
        for (s32 i = 0; i < 3; i++)
        {
            const float D = E[i] - S[i], Lo = C[i] - H[i], Hi = C[i] + H[i];
            // No movement on this axis, so dividing by D is impossible. The segment either stays
            // between the two faces for its whole length or can never hit. Lying exactly on a face
            // counts as outside, matching the strict overlap in CheckPoint.
            if (D == 0.0f)
            {
                if (S[i] <= Lo || S[i] >= Hi) return 1;
                continue;
            }
            float T0 = (Lo - S[i]) / D, T1 = (Hi - S[i]) / D;
            // Travel in the negative direction reaches the Hi face first, so the times are swapped
            // to keep T0 the entry.
            if (T0 > T1) std::swap(T0, T1);
            // The latest entry decides which face is hit. The comparison is strict, so when two
            // axes enter at the same time the earlier one in X, Y, Z order supplies the normal. A
            // T0 of 0 or less never sets Axis.
            if (T0 > Enter) Enter = T0, Axis = i;
            Leave = std::min(Leave, T1);
        }
        // Axis is still -1 when no face was crossed after Start, which covers a start inside the
        // box. Enter reaching Leave means one axis was left before another was entered, as when
        // passing a corner, or that the face is only reached at time 1.
        if (Axis < 0 || Enter >= Leave) return 1;
        FVector Normal{0, 0, 0, 0};
        // The normal points against the travel on the hit axis: moving toward positive X gives -1.
        const float Sign = (E[Axis] - S[Axis]) > 0 ? -1.0f : 1.0f;
        (Axis == 0 ? Normal.X : Axis == 1 ? Normal.Y : Normal.Z) = Sign;
        Result.Time = Enter;
        Result.Location = Start + (End - Start) * Enter;
        Result.Normal = Normal;
        Result.Actor = Owner;
        Result.Primitive = nullptr;
        return 0;
    }
    // Exact bounds, without the extra unit UCylinderPrimitive adds. Owner is read unchecked, so it
    // must not be null.
    FBox GetCollisionBox(AActor* Owner) override
    {
        FBox Box;
        Box.Min = Owner->Location - HalfSize;
        Box.Max = Owner->Location + HalfSize;
        Box.IsValid = 1;
        return Box;
    }
    FBox GetDrawBox(AActor* Owner) override { return GetCollisionBox(Owner); }
    FVector GetCollisionExtent(AActor* Owner) override
    {
        (void)Owner;
        return HalfSize;
    }
    FVector GetCollisionCentre(AActor* Owner) override { return Owner->Location; }
    FVector HalfSize{1, 1, 1, 0};
};

// A collision structure that answers line and box queries with the records
// a test sets (copied onto the query's stack, in order) and counts the
// actors filed and taken out.
class FScriptedCollision : public FCollisionStructure
{
public:
    // Every line query gets this whole list whatever its segment, flags or source, and the records
    // stay until the test changes them.
    std::vector<FTraceHit> LineHits;
    // Shared by QueryBox and QueryBoxForActor.
    std::vector<FTraceHit> BoxHits;
    std::vector<FTraceHit> EncroachHits;
    std::vector<FTraceHit> RadiusHits; // every radius query's answer
    float LastRadius = 0.0f;           // and the radius the last one asked for
    // Counts calls, not distinct actors: filing the same actor twice adds two, and no actor is
    // stored.
    s32 Adds = 0;
    s32 Removes = 0;

    void Tick() override {}
    void AddActor(AActor*) override { Adds++; }
    void RemoveActor(AActor*) override { Removes++; }
    FTraceHit* QueryLine(FMemoryStack& Stack, const FVector&, const FVector&, const FVector&, u32, AActor*,
                         s32) override
    {
        return Push(Stack, LineHits);
    }
    FTraceHit* QueryBox(FMemoryStack& Stack, const FVector&, const FVector&, u32, s32) override
    {
        return Push(Stack, BoxHits);
    }
    FTraceHit* QueryBoxForActor(FMemoryStack& Stack, const FVector&, const FVector&, u32, AActor*) override
    {
        return Push(Stack, BoxHits);
    }
    FTraceHit* QueryPrimitiveBounds(FMemoryStack&, const FVector&, const FVector&) override
    {
        return nullptr;
    }
    FTraceHit* QueryRadiusByClass(FMemoryStack&, const FVector&, s32, UClass*, const FRotator*, float,
                                  float) override
    {
        // A radius query by class finds nothing here; RadiusHits is served by QueryRadiusAll
        // alone, which is also what sets LastRadius.
        return nullptr;
    }
    FTraceHit* QueryEncroachment(FMemoryStack& Stack, AActor*, const FVector&, const FRotator&, u32) override
    {
        return Push(Stack, EncroachHits);
    }
    FTraceHit* QueryRadiusAll(FMemoryStack& Stack, const FVector&, s32, const FRotator*, float Radius,
                              float) override
    {
        LastRadius = Radius;
        return Push(Stack, RadiusHits);
    }
    FTraceHit* QueryBoundsOverlap(FMemoryStack&, AActor*, const FBox&, s32) override { return nullptr; }

    static FTraceHit Record(AActor* Actor, float Time, const FVector& Location = {0, 0, 0, 0},
                            s32 PassThrough = 0)
    {
        FTraceHit Hit;
        Hit.Actor = Actor;
        Hit.Time = Time;
        Hit.Location = Location;
        Hit.PassThrough = PassThrough;
        return Hit;
    }
    // The lambda constructs the object in the memory it is handed, so the cast back to
    // FScriptedCollision holds. SetUp has already given the level a structure, and TearDown
    // deletes only the one the level holds at the end, so a test that swaps this in must delete
    // the earlier one itself.
    static FScriptedCollision* Place()
    {
        return static_cast<FScriptedCollision*>(PlaceCollisionStructure(
            sizeof(FScriptedCollision), "FScriptedCollision",
            [](void* Memory) -> FCollisionStructure* { return new (Memory) FScriptedCollision; }));
    }

private:
    static FTraceHit* Push(FMemoryStack& Stack, const std::vector<FTraceHit>& Records)
    {
        FTraceHit* List = nullptr;
        // PushTraceHit puts each record at the head of the list, so walking backwards restores the
        // test's order: for A, B, C it pushes C, B, A and the query returns A, B, C. No records
        // give null.
        for (auto It = Records.rbegin(); It != Records.rend(); ++It)
            List = PushTraceHit(Stack, List, *It);
        return List;
    }
};

// A level with an octree (or a scripted structure), the cylinder and box
// primitives, and colliding actors whose classes record the named events.
class MoveFixture : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Package(), Prefix());
        Level = Builder->Level;
        Info = Builder->Info;
        Cylinder = new (Package(), Named("Cylinder")) UCylinderPrimitive;
        Level->CollisionStructure = CreateCollisionStructure();
    }
    void TearDown() override
    {
        // Level comes from Builder, so the structure is deleted and the level's pointer cleared
        // before Builder goes.
        delete Level->CollisionStructure;
        Level->CollisionStructure = nullptr;
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    // Starts every object and class name the fixture makes. The package name is the same for all
    // fixtures built on this one, so the prefix is what keeps their names apart.
    virtual const char* Prefix() const = 0;
    static FVector V(float X, float Y, float Z = 0.0f) { return {X, Y, Z, 0.0f}; }
    UObject* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("MoveTests", 1)); }
    FName Named(const std::string& Text) { return FName::FromText((Prefix() + Text).c_str(), 1); }

    // A recording class below ACollisionActor with handlers for Events; one
    // per distinct list, made on first use.
    UClass* RecordingClass(std::initializer_list<const char*> Events)
    {
        // The key joins the names in the order given, so {"A", "B"} becomes "A,B," and the same
        // events in another order make a second class.
        std::string Key;
        for (const char* E : Events)
            Key += std::string(E) + ",";
        for (auto& [Known, Class] : Classes)
            if (Known == Key) return Class;
        // The count before the new entry is added numbers the class, so the first is Rec0 and the
        // next Rec1.
        const std::string Name = Prefix() + std::string("Rec") + std::to_string(Classes.size());
        UClass* Class = MakeRecordingClass(Name.c_str(), Events, ACollisionActor::StaticClass());
        Class->Defaults = ACollisionActor::StaticClass()->Defaults;
        Classes.push_back({Key, Class});
        return Class;
    }
    // A class whose "EncroachingOn"(Other) answers Answer and records it.
    UClass* EncroacherClass(bool Answer, std::initializer_list<const char*> Events = {})
    {
        // The name depends on Answer alone and nothing is cached as in RecordingClass, so each
        // call builds a class again, whatever Events holds.
        const std::string Name = Prefix() + std::string("Encroacher") + (Answer ? "Yes" : "No");
        UClass* Class = MakeClass(Name.c_str(), ACollisionActor::StaticClass());
        for (const char* Event : Events)
            AddRecordingHandler(Class, Event);
        UFunction* Handler = AddFunction(Class, "EncroachingOn");
        AddProperty<UObjectProperty>(Handler, "Other", CPF_Parm);
        AddProperty<UBoolProperty>(Handler, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        // The script logs the event name and then returns the constant; it does not read Other.
        FinishFunction(Handler, Answer ? "Native 4010 NameConst EncroachingOn EndFunctionParms Return True"
                                       : "Native 4010 NameConst EncroachingOn EndFunctionParms Return False");
        FinishClass(Class);
        Class->Defaults = ACollisionActor::StaticClass()->Defaults;
        return Class;
    }

    // A movable colliding cylinder actor in the level and the structure.
    ACollisionActor* Cyl(const FVector& Location, float Radius = 10.0f, float Height = 10.0f,
                         UClass* Class = nullptr)
    {
        ACollisionActor* Actor = Place(Class);
        Actor->Location = Location;
        Actor->CollisionRadius = Radius;
        Actor->CollisionHeight = Height;
        Actor->Primitive = Cylinder;
        // No blocking flags are added here, unlike in Wall, so a test that needs this actor to
        // block sets them itself.
        Actor->CollisionFlags |= CF_CollideActors;
        Actor->AttachFlags |= AF_Movable;
        // Filed last, so the structure meets the actor with its final place, size, primitive and
        // flags.
        File(Actor);
        return Actor;
    }
    // A static blocking box.
    ACollisionActor* Wall(const FVector& Location, const FVector& HalfSize, UClass* Class = nullptr)
    {
        ACollisionActor* Actor = Place(Class);
        // Each wall needs its own primitive because the size is stored in it, while cylinders
        // share one and keep their size on the actor. Place has already advanced NextName, so the
        // first wall is A0 with Box1.
        UBoxPrimitive* Box = new (Package(), Named("Box" + std::to_string(NextName))) UBoxPrimitive;
        Box->HalfSize = HalfSize;
        Actor->Location = Location;
        Actor->Primitive = Box;
        Actor->CollisionFlags |= CF_CollideActors | CF_BlockActors | CF_BlockPlayers;
        File(Actor);
        return Actor;
    }
    void File(AActor* Actor)
    {
        // The level may have no structure; the actor then stays in the level's list only.
        if (Level->CollisionStructure) Level->CollisionStructure->AddActor(Actor);
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    ALevelInfo* Info = nullptr;
    UCylinderPrimitive* Cylinder = nullptr;

private:
    ACollisionActor* Place(UClass* Class)
    {
        const std::string Name = "A" + std::to_string(NextName++);
        ACollisionActor* Actor;
        // Class must derive from ACollisionActor, as the classes from RecordingClass and
        // EncroacherClass do, because the cast is unchecked.
        if (Class)
            Actor = static_cast<ACollisionActor*>(
                UObject::CreateObject(Class, Package(), Named(Name), 0, nullptr, GErrorDevice, 0));
        else
            Actor = new (Package(), Named(Name)) ACollisionActor;
        Actor->Level = Level;
        Actor->LevelInfo = Info;
        // LevelIndex has to name the actor's own slot in Level->Actors, so it takes the index
        // AddItem returns.
        Actor->LevelIndex = Level->Actors.AddItem(Actor);
        Actor->TickSlot = 3;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = {1, 1, 1, 0};
        return Actor;
    }
    std::vector<std::pair<std::string, UClass*>> Classes;
    s32 NextName = 0;
};
