// The level info's helpers: the path-node visibility scan, the physics
// volume choice, the view-rotation step, and the static-mesh actor's load.
#include "engine/gameplay/info.h"

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_path_node.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The player character's class, by its name.
class AKVTVessa : public ATickRoadRecorder
{
    DECLARE_CLASS(AKVTVessa, ATickRoadRecorder, 0, Core)
public:
    AKVTVessa() {}
};

// A concrete static-mesh actor that a test can create. The tests call AStaticMeshActor::FinishLoad
// on it by its qualified name, so the class's own version runs whatever an override would do.
class ATestStaticMeshActor : public TNeutralActorSlots<AStaticMeshActor>
{
    DECLARE_CLASS(ATestStaticMeshActor, AStaticMeshActor, 0, Core)
public:
    ATestStaticMeshActor() {}
};

class LevelInfoHelpers : public MoveFixture
{
protected:
    const char* Prefix() const override { return "LIH"; }
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below write through Info and Level.
        MoveFixture::SetUp();
        Game = new (Package(), Named("Game")) ATestGameInfo;
        Player = new (Package(), Named("Player")) ATestPlayerController;
        Pawn = new (Package(), Named("Pawn")) ATestPawn;
        // Height 40 and radius 20 feed the trace arithmetic checked later: a fifth of the height
        // is 8, and the radius plus 2 is 22.
        Pawn->CollisionHeight = 40.0f;
        Pawn->CollisionRadius = 20.0f;
        Player->Pawn = Pawn;
        Game->PlayerController = Player;
        Info->Game = Game;
        Info->Level = Level;
        // The level clock stands at 10, so a node seen during a scan is expected to carry 10 as
        // its LastSeenTime.
        Info->LevelTimeCopy = 10.0f;
    }
    void TearDown() override
    {
        // The hashed-name mode is a global that outlives the fixture, so it is put back to 0 here
        // before the base tears down.
        g_bNoFName = 0;
        MoveFixture::TearDown();
    }
    // Navigation points chained in the order given, as the level info's list.
    template <class T = ATestPathNode> T* Point(float X, float Y = 0.0f)
    {
        // The running counter gives each node its own object name: Nav0, Nav1 and so on.
        T* Node = new (Package(), Named("Nav" + std::to_string(Points++))) T;
        Node->Location = V(X, Y, 0);
        // The value -1 marks a node as not yet seen, which keeps it apart from the stamp of 10 a
        // scan writes.
        Node->LastSeenTime = -1.0f;
        if (Tail)
            Tail->NextNavPoint = Node;
        else
            Info->NavigationPointList = Node;
        // Tail is null until the first call, which is how that call knows to set the head of the
        // list instead of linking to a predecessor.
        Tail = Node;
        return Node;
    }
    static bool Holds(ANavigationPoint* const* Table, s32 Count, ANavigationPoint* Node)
    {
        for (s32 i = 0; i < Count; i++)
            if (Table[i] == Node) return true;
        return false;
    }
    // The counts 10 and 30 are the numbers of slots searched, and Holds has no other bound. They
    // must not exceed the lengths of the tables in the level info.
    bool Visible(ANavigationPoint* Node) const { return Holds(Info->VisiblePathNodes, 10, Node); }
    bool Linked(ANavigationPoint* Node) const { return Holds(Info->LinkedPathNodes, 30, Node); }
    ATestPhysicsVolume* Volume(const char* Name, s32 Priority)
    {
        auto* Result = new (Package(), Named(Name)) ATestPhysicsVolume;
        Result->VolumePriority = Priority;
        return Result;
    }
    FScriptedCollision* ScriptCollision()
    {
        // The level's present structure is deleted before its pointer is overwritten, since the
        // pointer would otherwise be lost. The returned pointer is the same object the level now
        // holds, so it dangles once a test deletes the level's structure.
        delete Level->CollisionStructure;
        FScriptedCollision* Scripted = FScriptedCollision::Place();
        Level->CollisionStructure = Scripted;
        return Scripted;
    }

    ATestGameInfo* Game = nullptr;
    ATestPlayerController* Player = nullptr;
    ATestPawn* Pawn = nullptr;
    ANavigationPoint* Tail = nullptr;
    // Counts the points made so far, for their names. Nodes created without Point do not raise it
    // and are not in the navigation list.
    s32 Points = 0;
};

TEST_F(LevelInfoHelpers, PathNodesAt4000UnitsLeaveBothTablesAndCloserOnesAreTraced)
{
    ATestPathNode* Edge = Point(4000.0f); // d² = 16,000,000 exactly
    ATestPathNode* Near = Point(0.0f, 3999.0f);
    // The far node is planted in both tables beforehand, so the checks below can tell removal from
    // never having been added.
    Info->VisiblePathNodes[3] = Edge;
    Info->LinkedPathNodes[7] = Edge;
    FScriptedTraces Traces;
    // One result is queued for two nodes. Near lies at a squared distance of 15,992,001, just
    // under the limit, and is the one that should use it.
    Traces.QueueTrace(FScriptedTraces::Clear());
    Info->UpdatePathNodeVisibility();

    EXPECT_FALSE(Visible(Edge));
    EXPECT_FALSE(Linked(Edge));
    // Being out of range must not count as a sighting, so the stamp stays at -1.
    EXPECT_EQ(Edge->LastSeenTime, -1.0f);
    ASSERT_EQ(Traces.Traces.size(), 1u);
    const FScriptedTraces::FTraceCall& Call = Traces.Traces[0];
    EXPECT_EQ(Call.Source, Info);
    EXPECT_EQ(Call.TraceFlags, 0xC10D7u);
    EXPECT_EQ(Call.Extent, V(0, 0, 0));
    // From the node raised by a fifth of the pawn's height on every axis...
    EXPECT_EQ(Call.Start, V(8, 4007, 8));
    // ...to the eye plus that offset scaled by the pawn's radius plus 2.
    const FVector Eye = V(0, 0, 38);
    // With the start at (8, 4007, 8), the offset from the eye is (8, 4007, -30). Times 22 that is
    // (176, 88154, -660), so the trace ends at (176, 88154, -622), far beyond the eye.
    EXPECT_EQ(Call.End, Eye + (Call.Start - Eye) * 22.0f);
    EXPECT_EQ(Near->LastSeenTime, 10.0f);
    EXPECT_TRUE(Visible(Near));
    EXPECT_EQ(Info->PathNodeCursor, Info->NavigationPointList); // the chain ended
}

TEST_F(LevelInfoHelpers, EachCallTracesOnePathNodeAndResumesAfterIt)
{
    Point(9000.0f);                     // out of range
    Point<ATestNavigationPoint>(10.0f); // not a path node
    ATestPathNode* A = Point(20.0f);
    ATestPathNode* B = Point(30.0f);
    FScriptedTraces Traces;
    // Unscripted traces come back clear, so the number of traces is limited by the scan itself and
    // not by a queue.
    Traces.bClearByDefault = true;

    // The first two points are passed over without a trace within this one call. A is then traced,
    // and the scan stops with the cursor on B.
    Info->UpdatePathNodeVisibility();
    ASSERT_EQ(Traces.Traces.size(), 1u);
    EXPECT_EQ(A->LastSeenTime, 10.0f);
    EXPECT_EQ(B->LastSeenTime, -1.0f);
    EXPECT_EQ(Info->PathNodeCursor, B);

    Info->UpdatePathNodeVisibility();
    EXPECT_EQ(Traces.Traces.size(), 2u);
    EXPECT_EQ(B->LastSeenTime, 10.0f);
    // B was the last of the chain, so the cursor goes back to the head and the next call would
    // start over.
    EXPECT_EQ(Info->PathNodeCursor, Info->NavigationPointList);

    // Without a pawn nothing happens.
    Player->Pawn = nullptr;
    // The cursor is at the head and A is in range, so a trace would happen here if a missing pawn
    // did not end the call early.
    Info->UpdatePathNodeVisibility();
    EXPECT_EQ(Traces.Traces.size(), 2u);
}

TEST_F(LevelInfoHelpers, AFullVisibleTableReplacesTheNodeSeenLongestAgo)
{
    // The sole node in the navigation list. The ten below are created directly and fill the table
    // without being scanned, so their stamps change only where the test sets them.
    ATestPathNode* Seen = Point(10.0f);
    std::vector<ATestPathNode*> Held;
    for (s32 i = 0; i < 10; i++)
    {
        ATestPathNode* Old = new (Package(), Named("Held" + std::to_string(i))) ATestPathNode;
        Old->LastSeenTime = i == 4 || i == 6 ? 1.0f : 5.0f; // 4 and 6 tie: the first wins
        Info->VisiblePathNodes[i] = Old;
        Held.push_back(Old);
    }
    FScriptedTraces Traces;
    Traces.bClearByDefault = true;
    Info->UpdatePathNodeVisibility();
    // Slots 4 and 6 both hold the oldest stamp, 1. Taking 4 shows that a later equal stamp does
    // not displace an earlier one.
    EXPECT_EQ(Info->VisiblePathNodes[4], Seen);
    EXPECT_EQ(Info->VisiblePathNodes[6], Held[6]);

    // With nothing seen before now, slot 0 goes.
    for (ATestPathNode* Old : Held)
        Old->LastSeenTime = 10.0f;
    // Slot 4 held Seen after the first scan. Putting the old node back makes the table full of
    // other nodes again, so Seen needs a slot once more.
    Info->VisiblePathNodes[4] = Held[4];
    Info->UpdatePathNodeVisibility();
    // The held stamps equal the level time of 10, so none is older than now and the choice stays
    // at its starting slot, 0.
    EXPECT_EQ(Info->VisiblePathNodes[0], Seen);
}

TEST_F(LevelInfoHelpers, AHiddenNodeIsLinkedOnlyThroughALinkedZone)
{
    AZoneInfo* PawnZone = new (Package(), Named("PawnZone")) ATestLevelInfo;
    AZoneInfo* NodeZone = new (Package(), Named("NodeZone")) ATestLevelInfo;
    UModel* Model = Level->Model;
    // An actor's ZoneNumber picks an entry of Zones, so entries 1 and 2 need a count of at least
    // 3.
    Model->ZoneCount = 3;
    Model->Zones[1].ZoneActor = PawnZone;
    Model->Zones[2].ZoneActor = NodeZone;
    Pawn->ZoneNumber = 1;
    ATestPathNode* Node = Point(100.0f);
    Node->ZoneNumber = 2;
    // The node starts out in the visible table, so a blocked trace has something to remove.
    Info->VisiblePathNodes[2] = Node;
    FScriptedTraces Traces;
    AActor* Wall = Builder->AddActor("Wall");

    // Not linked: out of both tables.
    Info->LinkedPathNodes[5] = Node;
    // The wall blocks the line halfway, and the pawn's zone has no AI links yet, so nothing can
    // keep the node in the linked table.
    Traces.QueueTrace(FScriptedTraces::Blocked(Wall, V(50, 0), V(-1, 0), 0.5f));
    Info->UpdatePathNodeVisibility();
    EXPECT_FALSE(Visible(Node));
    EXPECT_FALSE(Linked(Node));

    // An AI link of the pawn's zone toward the node's that lets sound through.
    UZoneInfoLink* Link = new (Package(), Named("Link")) UZoneInfoLink;
    Link->LinkZone = NodeZone;
    Link->AIAttenuation = 0.5f;
    PawnZone->AILinks.AddItem(Link);
    // The previous scan took the node out, so it is planted again to show that a linked node still
    // leaves the visible table.
    Info->VisiblePathNodes[2] = Node;
    // A queued result serves one trace, so each further scan in this test queues its own.
    Traces.QueueTrace(FScriptedTraces::Blocked(Wall, V(50, 0), V(-1, 0), 0.5f));
    Info->UpdatePathNodeVisibility();
    EXPECT_FALSE(Visible(Node));
    // The node was cleared from slot 5 earlier, so it comes back in the first free slot, 0.
    EXPECT_EQ(Info->LinkedPathNodes[0], Node);

    // Seen again: out of the linked table, into the visible one.
    Traces.QueueTrace(FScriptedTraces::Clear());
    Info->UpdatePathNodeVisibility();
    EXPECT_TRUE(Visible(Node));
    EXPECT_FALSE(Linked(Node));
}

TEST_F(LevelInfoHelpers, TouchingVolumesBeatTheDefaultByStrictPriorityInOrder)
{
    APhysicsVolume* Default = Volume("Default", 0);
    Info->PhysicsVolume = Default;
    APhysicsVolume* First = Volume("First", 5);
    APhysicsVolume* Second = Volume("Second", 5);
    // Away has the highest priority but is set below to hold points only up to X -10, so the
    // queried point at X 0 rules it out of the touching search.
    APhysicsVolume* Away = Volume("Away", 9);
    AActor* Actor = Builder->AddActor("Swimmer");
    Actor->Touching.AddItem(Away);
    // The level info is touched too, to show that an entry which is not one of the candidate
    // volumes does not disturb the search.
    Actor->Touching.AddItem(Info);
    Actor->Touching.AddItem(First);
    Actor->Touching.AddItem(Second);
    Builder->HoldPointsUpToX(First, 10.0f);
    Builder->HoldPointsUpToX(Second, 10.0f);
    Builder->HoldPointsUpToX(Away, -10.0f);
    FScriptedCollision* Scripted = ScriptCollision();
    Scripted->BoxHits = {FScriptedCollision::Record(Away, 0.0f)};

    // First and Second both hold the point at priority 5. The later one would have to be strictly
    // higher to win, so First stays. The structure would have answered Away, which shows the
    // touching list was used.
    EXPECT_EQ(Info->FindPhysicsVolume(V(0, 0), Actor, 1), First);
    // Without touching the collision structure answers: Away holds the point.
    EXPECT_EQ(Info->FindPhysicsVolume(V(0, 0), Actor, 0), Away);
    // No structure: the default.
    delete Level->CollisionStructure;
    // The pointer is cleared after the delete so that neither the next query nor the tear-down
    // uses a freed object.
    Level->CollisionStructure = nullptr;
    EXPECT_EQ(Info->FindPhysicsVolume(V(0, 0), Actor, 0), Default);
}

TEST_F(LevelInfoHelpers, ThePlayerCharacterAsksTheCollisionStructureEvenInHashedNameMode)
{
    APhysicsVolume* Default = Volume("Default", 0);
    Info->PhysicsVolume = Default;
    APhysicsVolume* Low = Volume("Low", 2);
    APhysicsVolume* High = Volume("High", 7);
    APhysicsVolume* Tie = Volume("Tie", 7);
    // This local hides the fixture's player controller of the same name; within this test Player
    // is the character actor.
    AActor* Player = Builder->AddActor<AKVTVessa>("Player");
    // Low is the one volume touched and it holds the point, so an answer of Low would mean the
    // touching list had been used for this class.
    Player->Touching.AddItem(Low);
    Builder->HoldPointsUpToX(Low, 10.0f);
    FScriptedCollision* Scripted = ScriptCollision();
    // The hits mix in a pawn, which is no volume and must be skipped. High beats Low by 7 to 2,
    // and Tie, also 7, comes later and does not replace it.
    Scripted->BoxHits = {FScriptedCollision::Record(Low, 0.0f), FScriptedCollision::Record(Pawn, 0.0f),
                         FScriptedCollision::Record(High, 0.0f), FScriptedCollision::Record(Tie, 0.0f)};
    u8* const Top = GEngineMemoryStack.Top;
    EXPECT_EQ(Info->FindPhysicsVolume(V(0, 0), Player, 1), High);
    // The query has to leave the shared memory stack where it found it, or every call would use up
    // a little more.
    EXPECT_EQ(GEngineMemoryStack.Top, Top);

    // Hashed names: the class's name is the hash of its text, and still matches.
    UClass* Class = Player->GetClass();
    // The class object is shared beyond this test, so its name is saved before being overwritten.
    const FName Saved = Class->Name;
    g_bNoFName = 1;
    Class->Name = FName::FromHash(appNameHash("KVTVessa"));
    APhysicsVolume* Found = Info->FindPhysicsVolume(V(0, 0), Player, 1);
    // The name and then the mode are restored before the result is checked, so the check and any
    // failure message run with ordinary names.
    Class->Name = Saved;
    g_bNoFName = 0;
    EXPECT_EQ(Found, High);
}

TEST_F(LevelInfoHelpers, ABoneAttachedActorTakesItsSkeletalBasesVolume)
{
    APhysicsVolume* Default = Volume("Default", 0);
    Info->PhysicsVolume = Default;
    // The priority of -5 is below the default's 0, so a comparison of priorities would never
    // choose this volume.
    APhysicsVolume* Carried = Volume("Carried", -5);
    AActor* Base = Builder->AddActor("Base");
    AActor* Held = Builder->AddActor("Held");
    Held->Base = Base;
    // The attachment needs the base, a bone name and a skeletal mesh on the base; the test sets up
    // all three.
    Held->AttachBone = Named("Hand");
    Base->Mesh = new (Package(), Named("Skeleton")) USkeletalMesh;
    Base->PhysicsVolume = Carried;
    EXPECT_EQ(Info->FindPhysicsVolume(V(0, 0), Held, 1), Carried); // even of lower priority
    // A base without a volume of its own gives the held actor the default instead of null.
    Base->PhysicsVolume = nullptr;
    EXPECT_EQ(Info->FindPhysicsVolume(V(0, 0), Held, 1), Default);
}

// One row of the view-rotation table: the state put into the level info before a step, and the
// state expected after it.
struct FRotationStepCase
{
    s32 Mode;
    u32 Flags;
    // A step moves by Rate times the whole milliseconds. On a ramp, Progress counts what has been
    // covered and the step is cut so that it never passes Limit; the spin rows leave both at 0.
    s32 Rate, Limit, Progress;
    FRotator Start;
    FRotator Expected;
    // ModeAfter is 0 where the ramp reached its limit and otherwise repeats Mode.
    s32 ModeAfter, ProgressAfter;
};

TEST_F(LevelInfoHelpers, RampsStopAtTheirLimitAndSpinsWrapKeepingTheSign)
{
    // Rows with flags 0x4 add and rows with 0xC subtract. The roll ramp adds 3 * 10 to 7 and gets
    // 37. The spins move by 20: 65530 + 20 is 65550, which wraps by 65536 to 14, and the mirrored
    // row gives -14.
    const FRotationStepCase Cases[] = {
        // The pitch ramp with rate 2, limit 100, progress 95 and dt 10 adds 5 and ends.
        {8, 0x4, 2, 100, 95, {0, 0, 0}, {5, 0, 0}, 0, 100},
        {9, 0xC, 2, 100, 95, {0, 0, 0}, {-5, 0, 0}, 0, 100},
        {2, 0x4, 3, 100, 10, {0, 0, 7}, {0, 0, 37}, 2, 40},
        {11, 0xC, 1, 100, 0, {0, 50, 0}, {0, 40, 0}, 11, 10},
        {6, 0x4, 2, 0, 0, {0, 0, 65530}, {0, 0, 14}, 6, 0},
        {7, 0xC, 2, 0, 0, {0, 0, -65530}, {0, 0, -14}, 7, 0},
    };
    Info->FrameDeltaTime = 0.0105f; // 10 whole milliseconds
    for (const FRotationStepCase& C : Cases)
    {
        Info->RotationEffectType = C.Mode;
        Info->RotationEffectFlags = C.Flags;
        Info->RotationEffectStep = C.Rate;
        Info->RotationEffectAngle = C.Limit;
        Info->RotationEffectPhase = C.Progress;
        Info->RotationEffectRotation = C.Start;
        Info->RotationEffectTime = 100;
        // The starting value differs from every expected result, so a step that failed to write
        // the rotator would be caught.
        FRotator Out{1, 2, 3};
        Info->StepViewRotation(Out);
        EXPECT_EQ(Out, C.Expected) << C.Mode;
        EXPECT_EQ(Info->RotationEffectRotation, C.Expected) << C.Mode;
        EXPECT_EQ(Info->RotationEffectType, C.ModeAfter) << C.Mode;
        EXPECT_EQ(Info->RotationEffectPhase, C.ProgressAfter) << C.Mode;
        EXPECT_EQ(Info->RotationEffectTime, 110) << C.Mode;
    }

    // Mode 0 hands out the rotation and keeps its clock; other modes only count.
    Info->RotationEffectType = 0;
    Info->RotationEffectRotation = {1, 2, 3};
    FRotator Out{};
    Info->StepViewRotation(Out);
    EXPECT_EQ(Out, (FRotator{1, 2, 3}));
    // The clock still reads 110 from the last row, because mode 0 does not advance it.
    EXPECT_EQ(Info->RotationEffectTime, 110);
    Info->RotationEffectType = 1;
    Out = {9, 9, 9};
    Info->StepViewRotation(Out);
    EXPECT_EQ(Out, (FRotator{9, 9, 9}));
    EXPECT_EQ(Info->RotationEffectTime, 120);
}

TEST_F(LevelInfoHelpers, TheBlendRunsFromTheStartQuaternionAndItsEndLeavesTheRotator)
{
    // The start quaternion is a global, so it is saved here and put back at the end of the test.
    const FQuat SavedQuat = GRotationEffectQuat;
    // A full turn is 65536 units, so a yaw of 16384 is a quarter turn.
    const FQuat Turned = FQuat::FromRotator({0, 16384, 0});
    // Given with a negative W, the start is taken negated.
    GRotationEffectQuat = {-Turned.X, -Turned.Y, -Turned.Z, -Turned.W};
    Info->FrameDeltaTime = 0.0105f;
    Info->RotationEffectType = 4;
    Info->RotationEffectDuration = 1000;
    Info->RotationEffectTime = 0;
    Info->RotationEffectRotation = {0, 0, 0};
    FRotator Out{};
    Info->StepViewRotation(Out);
    // The blend reads the clock before advancing it. Had it used 10 of 1000, the yaw would be
    // about 164 units short, well outside the tolerance of 2.
    EXPECT_NEAR(Out.Yaw, 16384, 2);
    EXPECT_EQ(Info->RotationEffectTime, 10);
    Info->RotationEffectTime = 500;
    Info->StepViewRotation(Out);
    // At 500 of 1000 half of the turn is left, which is 8192.
    EXPECT_NEAR(Out.Yaw, 8192, 2);

    // At total - dt + 1 the blend ends: the rotation is zero and the
    // caller's rotator is left as it was.
    Info->RotationEffectTime = 1000 - 10 + 1;
    Info->RotationEffectRotation = {5, 5, 5};
    Out = {7, 7, 7};
    Info->StepViewRotation(Out);
    EXPECT_EQ(Info->RotationEffectType, 0);
    EXPECT_EQ(Info->RotationEffectRotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Out, (FRotator{7, 7, 7}));
    // The step that ends the blend does not advance the clock, so it stays at 991.
    EXPECT_EQ(Info->RotationEffectTime, 991);
    GRotationEffectQuat = SavedQuat;
}

TEST_F(LevelInfoHelpers, AStaticMeshActorCachesItsWorldBoundsAtLoad)
{
    UStaticMesh* Mesh = new (Package(), Named("Mesh")) UStaticMesh;
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // while FromPoints reads the two points.
    Mesh->BoundingBox = FBox::FromPoints(std::vector<FVector>{V(-1, -2, -3), V(1, 2, 3)}.data(), 2);
    Mesh->BoundingSphere = {0, 0, 0, 4};
    ATestStaticMeshActor* Actor = Builder->AddActor<ATestStaticMeshActor>("Rock");
    Actor->StaticMesh = Mesh;
    Actor->Location = V(100, 0, 0);
    Actor->DrawScale = 2.0f;
    Actor->DrawScale3D = V(1, 1, 1);
    Actor->LoadKindFlag = 1;
    // The collision reference matches the alternative the selector picks.
    Mesh->ClearedWords[0] = 0x1234;
    Mesh->ClearedWords[1] = 0x1234;
    Mesh->MeshFlags = 1;
    Actor->AStaticMeshActor::FinishLoad();
    // Each corner is scaled by 2 and then moved by the location: -1 * 2 + 100 is 98 and 1 * 2 +
    // 100 is 102.
    EXPECT_EQ(Actor->WorldBounds.Min, V(98, -4, -6));
    EXPECT_EQ(Actor->WorldBounds.Max, V(102, 4, 6));
    EXPECT_EQ(Actor->WorldSphere.X, 100.0f);
    // The radius follows the draw scale: 4 * 2 is 8.
    EXPECT_EQ(Actor->WorldSphere.W, 8.0f);
    EXPECT_TRUE(Actor->KindFlags & 0x80000000u);
    EXPECT_TRUE(Actor->MotionFlags & 0x40);

    // The other alternative: no match.
    Actor->MotionFlags = 0;
    Mesh->MeshFlags = 0;
    Actor->AStaticMeshActor::FinishLoad();
    EXPECT_FALSE(Actor->MotionFlags & 0x40);
}

TEST_F(LevelInfoHelpers, AStaticMeshActorWithoutAMeshIsDestroyedUnlessRestoringOrInTheHashMode)
{
    ATestStaticMeshActor* Bare = Builder->AddActor<ATestStaticMeshActor>("Bare");
    // The restoring flag is global and is raised just for this one load, so it cannot affect the
    // loads after it.
    GIsRestoringSavedGame = 1;
    Bare->AStaticMeshActor::FinishLoad();
    GIsRestoringSavedGame = 0;
    EXPECT_FALSE(Bare->RuntimeFlags & RF_Deleted);

    GUseCollisionHash = 1;
    // The bounds, the sphere and the cached flag get non-zero values first, so the checks show
    // that the load really reset them.
    Bare->WorldBounds = FBox::FromPoints(std::vector<FVector>{V(1, 1, 1)}.data(), 1);
    Bare->WorldSphere = {1, 1, 1, 1};
    Bare->bLocalToWorldCached = 1;
    Bare->AStaticMeshActor::FinishLoad();
    GUseCollisionHash = 0;
    EXPECT_FALSE(Bare->RuntimeFlags & RF_Deleted);
    EXPECT_EQ(Bare->WorldBounds.IsValid, 0);
    EXPECT_EQ(Bare->WorldBounds.Max, V(0, 0, 0));
    EXPECT_EQ(Bare->WorldSphere.W, 0.0f);
    EXPECT_EQ(Bare->bLocalToWorldCached, 0);

    // With both globals back at 0 the same actor is now marked deleted. This load comes last
    // because the earlier checks need the mark to be absent.
    Bare->AStaticMeshActor::FinishLoad();
    EXPECT_TRUE(Bare->RuntimeFlags & RF_Deleted);
}

} // namespace
