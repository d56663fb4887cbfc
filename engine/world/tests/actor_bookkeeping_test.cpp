// An actor's level bookkeeping: zone and volume changes with their events,
// volume registration, render leaves, the level lists, the changed-actor
// list and the after-load fix-ups.
#include "core/tests/support/fatal_check.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/tests/support/test_level.h"

#include "engine/mesh/lod_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/mesh/tests/support/fake_mesh_instance.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/ai_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Uses the actor's own changed-list removal.
class AChangedActor : public ATestActor
{
    DECLARE_CLASS(AChangedActor, ATestActor, 0, Core)
public:
    AChangedActor() {}
    void RemoveFromChangedList(s32 Flag) override { AActor::RemoveFromChangedList(Flag); }
};

// Gives each test a small level of its own, on top of the event recording of the base fixture.
// Actors come either from Builder->AddActor or, for classes made at run time, from Place.
class ActorBookkeeping : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Package(), "BK");
        Level = Builder->Level;
    }
    void TearDown() override
    {
        // The teardown runs in the reverse order of SetUp: the level goes before the base fixture
        // it was built on.
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    // The package is looked up by name and made on first use, so repeated calls within a test give
    // the same one.
    UObject* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("BookTests", 1)); }
    // An instance of a recording class made here, placed in the level.
    AActor* Place(UClass* Class, const char* Name)
    {
        AActor* Actor = static_cast<AActor*>(Spawn(Class, Name));
        Actor->Level = Level;
        Actor->LevelInfo = Builder->Info;
        // The zone starts out as the level info itself. A test about zone changes has to set Zone
        // and ZoneNumber to its own starting zone.
        Actor->Zone = Builder->Info;
        // LevelIndex must be the actor's slot in Level->Actors, which is what AddItem returns.
        Actor->LevelIndex = Level->Actors.AddItem(Actor);
        return Actor;
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
};

// Walks an actor across the plane between two zones and checks the order of the events, then
// repeats the crossing with events turned off.
TEST_F(ActorBookkeeping, CrossingZonesSendsLeavingChangeEnteredInOrder)
{
    UClass* ZoneClass =
        MakeRecordingClass("RecZone", {"ActorLeaving", "ActorEntered"}, ATestLevelInfo::StaticClass());
    UClass* ActorClass = MakeRecordingClass("RecMover", {"ZoneChange"}, ATestActor::StaticClass());
    AZoneInfo* ZoneA = static_cast<AZoneInfo*>(Place(ZoneClass, "ZoneA"));
    AZoneInfo* ZoneB = static_cast<AZoneInfo*>(Place(ZoneClass, "ZoneB"));
    ZoneA->LevelInfo = ZoneB->LevelInfo = Builder->Info;
    AActor* Mover = Place(ActorClass, "Mover");
    // The builder's model: zone 1 (leaf 4) below x = 100, zone 2 (leaf 9) from there on.
    UModel* Model = Builder->Model;
    // Zone 0 counts too, so zones 1 and 2 need a count of three.
    Model->ZoneCount = 3;
    Model->Nodes[0].BackZone = 1;
    Model->Nodes[0].FrontZone = 2;
    Model->Zones[1].ZoneActor = ZoneA;
    Model->Zones[2].ZoneActor = ZoneB;
    // The starting zone is set by hand to match the first location, so that the first update finds
    // no change to report.
    Mover->Zone = ZoneA;
    Mover->ZoneNumber = 1;

    // Inside one zone: silent, the leaf follows.
    Mover->Location = {50, 0, 0, 0};
    // The call names AActor explicitly, which bypasses any override in the actor's test class and
    // runs the engine's own code. The other tests here do the same.
    Mover->AActor::UpdateZoneAndVolume(0, 0);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Mover->ZoneLeaf, 4);

    Mover->Location = {150, 0, 0, 0};
    Mover->AActor::UpdateZoneAndVolume(0, 0);
    // The old zone is told first, then the actor, then the new zone. The Object checks below
    // confirm which zone got which event.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"ActorLeaving", "ZoneChange", "ActorEntered"}));
    EXPECT_EQ(Recorded[0].Object, ZoneA);
    EXPECT_EQ(Recorded[2].Object, ZoneB);
    EXPECT_EQ(Mover->Zone, ZoneB);
    EXPECT_EQ(Mover->ZoneNumber, 2);
    ASSERT_EQ(Level->ZoneChangedActors.Num(), 1);

    // Without events the region still moves, listed once.
    Recorded.clear();
    Mover->Location = {0, 0, 0, 0};
    // A first argument of 1 turns the events off, while the zone is still updated.
    Mover->AActor::UpdateZoneAndVolume(1, 0);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Mover->Zone, ZoneA);
    // The actor is already listed from the first crossing, so changing zone again must not add a
    // second entry.
    EXPECT_EQ(Level->ZoneChangedActors.Num(), 1);
}

// Checks that a silent update leaves the physics volume alone, and that an update with events
// picks the volume holding the actor, or the level's default outside it.
TEST_F(ActorBookkeeping, VolumesChangeOnlyWithEventsAndByPriority)
{
    UClass* VolumeClass = MakeRecordingClass("RecVolume", {"ActorEnteredVolume", "ActorLeavingVolume"},
                                             ATestPhysicsVolume::StaticClass());
    // The class made at run time takes over the defaults of ATestPhysicsVolume.
    VolumeClass->Defaults = ATestPhysicsVolume::StaticClass()->Defaults;
    auto* Low = static_cast<APhysicsVolume*>(Place(VolumeClass, "Low"));
    auto* High = static_cast<APhysicsVolume*>(Place(VolumeClass, "High"));
    Low->VolumePriority = 1;
    High->VolumePriority = 5;
    AActor* Actor = Builder->AddActor<ATickRoadRecorder>("Walker");
    // High is put in the actor's touching list by hand. Low is not in that list and can be reached
    // only as the level's default volume.
    Actor->Touching.AddItem(High);
    Builder->Info->PhysicsVolume = Low; // the level's default volume
    // High holds points up to x = 10, so the actor is inside it at x = 0 and outside at x = 20.
    Builder->HoldPointsUpToX(High, 10.0f);

    Actor->Location = {0, 0, 0, 0};
    Actor->AActor::UpdateZoneAndVolume(1, 0); // no events: volume unchanged
    EXPECT_EQ(Actor->PhysicsVolume, nullptr);
    Actor->AActor::UpdateZoneAndVolume(0, 0);
    EXPECT_EQ(Actor->PhysicsVolume, High);
    // Entering High has been recorded by now. Clearing it leaves just the events of the way out
    // for the check below.
    Recorded.clear();
    Actor->Location = {20, 0, 0, 0}; // outside High: back to the level's volume
    Actor->AActor::UpdateZoneAndVolume(0, 0);
    EXPECT_EQ(Actor->PhysicsVolume, Low);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"ActorLeavingVolume", "ActorEnteredVolume"}));
}

TEST_F(ActorBookkeeping, RegisteringInVolumesTwiceTouchesOnce)
{
    auto* Volume = Builder->AddActor<ATestPhysicsVolume>("Water");
    Volume->CollisionFlags |= CF_CollideActors;
    Volume->VolumePriority = 3;
    AActor* Actor = Builder->AddActor<ATickRoadRecorder>("Swimmer");
    Actor->CollisionFlags |= CF_CollideActors;
    Builder->HoldPointsUpToX(Volume, 10.0f);
    Actor->AActor::RegisterInVolumes();
    // The repeated call must find the existing contact and add nothing, so both touching lists
    // stay at one entry.
    Actor->AActor::RegisterInVolumes();
    EXPECT_EQ(Actor->Touching.Num(), 1);
    EXPECT_EQ(Volume->Touching.Num(), 1);
    EXPECT_EQ(Actor->PhysicsVolume, Volume);
}

TEST_F(ActorBookkeeping, HiddenActorsHaveNoRenderLeaves)
{
    AActor* Actor = Builder->AddActor<ATickRoadRecorder>("Leafy");
    // A plain block of memory plays the part of a leftover proxy. The update is expected to drop
    // it and leave the pointer null.
    Actor->RenderProxy = ::operator new(8);
    Actor->Location = {150, 0, 0, 0}; // in front of the model's plane
    Actor->UpdateRenderLeaves();
    ASSERT_EQ(Actor->RenderLeaves.Num(), 1);
    // Leaf 9 is the one on the far side of the plane at x = 100, where x = 150 lies.
    EXPECT_EQ(Actor->RenderLeaves[0], 9);
    EXPECT_EQ(Actor->RenderProxy, nullptr);
    Actor->MotionFlags |= MF_Hidden;
    Actor->UpdateRenderLeaves();
    // The list still held leaf 9 from the update before, so this shows that hiding empties it and
    // does not merely stop it from growing.
    EXPECT_EQ(Actor->RenderLeaves.Num(), 0);
    // Without a model an actor has no leaves.
    Actor->MotionFlags &= ~MF_Hidden;
    Level->Model = nullptr;
    Actor->UpdateRenderLeaves();
    EXPECT_EQ(Actor->RenderLeaves.Num(), 0);
}

TEST_F(ActorBookkeeping, ChangedListKeepsPriorityOrderLaterFirstAmongEquals)
{
    UClass* Class = MakeClass("Changed", AChangedActor::StaticClass());
    // The handler's answer decides what happens when a listed actor is added again; non-zero makes
    // the second call for Nine do nothing.
    AddRecordingHandler(Class, "CheckForDuplicateChangedActor", 1); // answers non-zero
    FinishClass(Class);
    AActor* Early5 = Place(Class, "Early5");
    AActor* Nine = Place(Class, "Nine");
    AActor* Late5 = Place(Class, "Late5");
    Early5->ChangedPriority = Late5->ChangedPriority = 5;
    Nine->ChangedPriority = 9;
    // The list grows from Early5 to Nine, Early5 and then to Nine, Late5, Early5: a new entry goes
    // behind higher priorities but ahead of its equals.
    for (AActor* Actor : {Early5, Nine, Late5})
        Actor->AddToChangedList();
    Nine->AddToChangedList(); // already listed, answer non-zero: nothing
    std::vector<AActor*> Order;
    // The list has no container of its own. It starts at the level info and runs through the
    // actors' NextChanged pointers.
    for (AActor* A = Builder->Info->ChangedActors; A; A = A->NextChanged)
        Order.push_back(A);
    EXPECT_EQ(Order, (std::vector<AActor*>{Nine, Late5, Early5}));
    EXPECT_TRUE(Late5->IsInChangedList());

    // Late5 and Early5 get the same owner, so the call on Late5 should remove Early5 and spare the
    // caller.
    Late5->Owner = Nine;
    Early5->Owner = Nine;
    Late5->AActor::RemoveOthersFromChangedList(Nine, 0);
    EXPECT_FALSE(Early5->IsInChangedList());
    EXPECT_TRUE(Late5->IsInChangedList());
    // Nine is still at the head, as the previous call did not touch it. Its removal must move the
    // head on to Late5.
    Nine->RemoveFromChangedList(0);
    EXPECT_EQ(Builder->Info->ChangedActors, Late5);
}

TEST_F(ActorBookkeeping, LoadingRemapsRenderModesAndDropsInstanceData)
{
    AActor* Actor = Builder->AddActor<ATickRoadRecorder>("Loaded");
    const struct
    {
        // Each pair gives the render mode before and after loading. 25 and 38 map to themselves,
        // which shows that the modes in between are not simply shifted as a block.
        u8 From, To;
    } Cases[] = {{21, 22}, {23, 27}, {24, 27}, {25, 25}, {26, 27}, {29, 30}, {32, 33}, {36, 37}, {38, 38}};
    for (const auto& Case : Cases)
    {
        Actor->RenderMode = Case.From;
        Actor->AActor::FinishLoad();
        // The cast makes a failure print the mode as a number, since a u8 would be printed as a
        // character.
        EXPECT_EQ(Actor->RenderMode, Case.To) << int(Case.From);
    }
    auto* Instance = new (Package(), FName::FromText("Inst", 1)) UStaticMeshInstance;
    Actor->StaticMesh = reinterpret_cast<UStaticMesh*>(Instance); // only tested for being set
    Actor->StaticMeshInstance = Instance;
    // The fake counts released display lists and has to exist before the FinishLoad calls it is
    // meant to observe.
    FFakeOfflineDisplayLists Lists;
    Actor->AActor::FinishLoad();
    EXPECT_EQ(Lists.Released, 0); // nothing to drop
    // One entry is enough to give the next FinishLoad something to drop; the release count and the
    // emptied array confirm it.
    Instance->InstanceData.AddItem(1);
    Actor->AActor::FinishLoad();
    EXPECT_EQ(Lists.Released, 1);
    EXPECT_EQ(Instance->InstanceData.Num(), 0);
    // The pointer does not lead to a real static mesh, so it is cleared before teardown can use it
    // as one.
    Actor->StaticMesh = nullptr;
}

// Covers adding to and removing from the flagged and the pooled tick lists, including removal with
// a wrong slot number and removal of an actor that is no longer listed.
TEST_F(ActorBookkeeping, LevelListsTakeAndReleaseTheActor)
{
    AActor* Flagged = Builder->AddActor<ATickRoadRecorder>("Flagged", 3);
    Flagged->ListFlags = LF_FlaggedTick;
    Flagged->TickSlot = 0xABCD0000u;
    // The null entry takes slot 0, so the actor lands in slot 1. A slot of 0 would leave TickSlot
    // unchanged and prove nothing.
    Level->FlaggedTickActors.AddItem(nullptr);
    Flagged->AActor::AddToLevelLists(0);
    // The slot number is stored from bit 6 upwards and the high bits are kept: slot 1 adds 0x40,
    // which gives 0xABCD0040.
    EXPECT_EQ(Flagged->TickSlot, 0xABCD0000u | (1u << 6));
    EXPECT_EQ(Level->FlaggedTickActors[1], Flagged);

    AActor* Pooled = Builder->AddActor<ATickRoadRecorder>("Pooled", 3);
    Pooled->ListFlags = LF_PooledTick;
    Pooled->TickSlot = 0;
    Pooled->AActor::AddToLevelLists(0);
    EXPECT_EQ(Level->PooledTickActors.Slots[0], Pooled);
    Pooled->AActor::RemoveFromLevelLists();
    // The pooled slot is handed back for reuse, which shows as one free slot.
    EXPECT_EQ(Level->PooledTickActors.FreeCount, 1);

    Flagged->TickSlot = 0; // a stale slot: found by search
    Flagged->AActor::RemoveFromLevelLists();
    // The entry is set to null and not cut out, so the slots of the other actors stay valid.
    EXPECT_EQ(Level->FlaggedTickActors[1], nullptr);
    // No longer listed: a fatal check.
    ScopedThrowingHalt Halt;
    // With Halt in scope a failed fatal check throws, which lets the test catch it and go on.
    EXPECT_THROW(Flagged->AActor::RemoveFromLevelLists(), FFatalCheckFailed);
}

// Checks the blending flag for both sources of materials: a static mesh's sections with the
// actor's overrides, and a mesh instance's slots.
TEST_F(ActorBookkeeping, MaterialsThatBlendMarkTheActorAndItsGroup)
{
    auto* Masked = new (Package(), FName::FromText("Masked", 1)) UShader;
    auto* Opaque = new (Package(), FName::FromText("Opaque", 1)) UShader;
    // By the results below, an output blending of 1 counts as blending and 2 does not.
    Masked->OutputBlending = 1;
    Opaque->OutputBlending = 2;
    auto* Mesh = new (Package(), FName::FromText("ShinyMesh", 1)) UStaticMesh;
    Mesh->Sections.Array.AddZeroed(2);
    Mesh->Sections.Array[0].Material = Opaque;
    Mesh->Sections.Array[1].Material = Opaque;
    AActor* Actor = Builder->AddActor<ATickRoadRecorder>("Shiny");
    Actor->DrawType = DT_StaticMesh;
    Actor->StaticMesh = Mesh;
    // The flag is set beforehand to show that the update also clears it when no material blends.
    Actor->ListFlags = LF_NeedsBlending;
    Actor->AActor::UpdateMaterialFlags();
    EXPECT_EQ(Actor->ListFlags & LF_NeedsBlending, 0u);
    // Override 0 stays null, so section 0 keeps its own material and the change comes from slot 1
    // alone.
    Actor->MaterialOverrides.AddZeroed(2);
    Actor->MaterialOverrides[1] = Masked; // an override wins over the section's own
    Actor->AActor::UpdateMaterialFlags();
    EXPECT_NE(Actor->ListFlags & LF_NeedsBlending, 0u);
    // The static mesh and the overrides are removed so that the second half depends on the mesh
    // instance alone.
    Actor->StaticMesh = nullptr;
    Actor->MaterialOverrides.Empty();

    // A mesh: the actor's instance answers for each of the mesh's material slots.
    auto* Body = new (Package(), FName::FromText("Body", 1)) ULodMesh;
    Body->Materials.AddZeroed(2);
    auto* Instance = new (Package(), FName::FromText("BodyInstance", 1)) UFakeMeshInstance;
    Instance->BoundActor = Actor;
    Instance->BoundMesh = Body;
    Actor->DrawType = DT_Mesh;
    Actor->Mesh = Body;
    Actor->MeshInstance = Instance;
    // The last case gives one answer for two slots: a slot without a material must be tolerated
    // and does not blend.
    for (const auto& [Answers, Blends] : std::vector<std::pair<std::vector<UObject*>, bool>>{
             {{Opaque, Masked}, true}, {{Opaque, Opaque}, false}, {{Opaque}, false}})
    {
        Instance->SlotMaterials = Answers;
        Instance->Calls.clear();
        // The flags and the recorded calls start afresh in each round, so one case cannot pass on
        // the result of another.
        Actor->ListFlags = 0;
        Actor->AActor::UpdateMaterialFlags();
        EXPECT_EQ((Actor->ListFlags & LF_NeedsBlending) != 0, Blends) << Answers.size();
        EXPECT_EQ(Instance->CountOf(69), 2) << "one question per slot";
        EXPECT_EQ(Actor->MeshInstance, Instance);
    }
    // The actor lets go of the mesh and its instance before the level is torn down.
    Actor->Mesh = nullptr;
    Actor->MeshInstance = nullptr;
}

TEST_F(ActorBookkeeping, FindsTheFirstActorByTag)
{
    AActor* A = Builder->AddActor<ATickRoadRecorder>("TagA");
    AActor* B = Builder->AddActor<ATickRoadRecorder>("TagB");
    // Both actors carry the tag, so the answer shows the search order: A was added first and is
    // the one found.
    A->Tag = B->Tag = FName::FromText("Door", 1);
    // The search for "Door" stops at A and does not get this far. The search for "Window" runs to
    // the end and has to step over the null entry.
    Level->Actors.AddItem(nullptr);
    EXPECT_EQ(B->FindLevelActorByTag(FName::FromText("Door", 1)), A);
    EXPECT_EQ(B->FindLevelActorByTag(FName::FromText("Window", 1)), nullptr);
    EXPECT_EQ(A->PlaySound(nullptr, 0), 0); // no audio subsystem
}

TEST_F(ActorBookkeeping, PlaySoundAnswersTheStartedSoundsHandle)
{
    AActor* A = Builder->AddActor<ATickRoadRecorder>("Player");
    UFakeEngine* Engine = new (Package(), FName::FromText("BKEngine", 1)) UFakeEngine;
    UFakeAudioSubsystem* Audio = new (Package(), FName::FromText("BKAudio", 1)) UFakeAudioSubsystem;
    Engine->Audio = Audio;
    // The actor reaches the audio subsystem through its level's engine, so this link is what turns
    // sound on for the test.
    Level->Engine = Engine;
    USound* Sound = new (Package(), FName::FromText("BKSound", 1)) USound;
    EXPECT_EQ(A->PlaySound(Sound, 2), SoundHandle(Sound));
    // The second argument of PlaySound arrives at the subsystem as the call's kind.
    EXPECT_EQ(Audio->Calls.back().Kind, 2);
    // The fake now answers 0 for a sound that did not start, and PlaySound must pass that on.
    Audio->Answers[40] = 0;
    EXPECT_EQ(A->PlaySound(Sound, 2), 0) << "nothing started";
    Level->Engine = nullptr;
}

// A group: its member list follows the flag word and the event object.
class AListGroup : public TNeutralActorSlots<AGroupAI>
{
    DECLARE_CLASS(AListGroup, AGroupAI, 0, Core)
public:
    AListGroup() {}
};

// Not a group, though its first own field is a list reference.
class AListHolder : public ATestActor
{
    DECLARE_CLASS(AListHolder, ATestActor, 0, Core)
public:
    AListHolder() {}
    UESList* Members;
};

// Goes through the ways a search can come up empty, namely no group, a group without a list and an
// empty list, before it fills the list and checks which match is returned.
TEST_F(ActorBookkeeping, FindsTheFirstListedActorByTag)
{
    auto* Group = static_cast<AListGroup*>(Place(AListGroup::StaticClass(), "Group"));
    AActor* Finder = Builder->AddActor<ATickRoadRecorder>("Finder");
    const FName Door = FName::FromText("Door", 1);
    EXPECT_EQ(Finder->FindListedActorByTag(Door, nullptr), nullptr);
    Group->MemberList = nullptr;
    EXPECT_EQ(Finder->FindListedActorByTag(Door, Group), nullptr);
    auto* List = new (Package(), FName::FromText("Members", 1)) UESList;
    Group->MemberList = List;
    List->Head = nullptr;
    EXPECT_EQ(Finder->FindListedActorByTag(Door, Group), nullptr) << "an empty list";

    AActor* Window = Builder->AddActor<ATickRoadRecorder>("Window");
    AActor* DoorA = Builder->AddActor<ATickRoadRecorder>("DoorA");
    AActor* DoorB = Builder->AddActor<ATickRoadRecorder>("DoorB");
    Window->Tag = FName::FromText("Window", 1);
    DoorA->Tag = DoorB->Tag = Door;
    // Nodes in list order: a null value, a non-actor, Window, DoorA, DoorB.
    for (UObject* Value :
         {static_cast<UObject*>(nullptr), static_cast<UObject*>(List), static_cast<UObject*>(Window),
          static_cast<UObject*>(DoorA), static_cast<UObject*>(DoorB)})
        List->Append(Value);
    // To get here the search has to pass the null value, the non-actor and Window, and then stop
    // at the first of the two doors.
    EXPECT_EQ(Finder->FindListedActorByTag(Door, Group), DoorA);
    EXPECT_EQ(Finder->FindListedActorByTag(FName::FromText("Window", 1), Group), Window);
    // A tag nobody carries takes the search through the whole list and ends in null.
    EXPECT_EQ(Finder->FindListedActorByTag(FName::FromText("Roof", 1), Group), nullptr);

    // A holder of another class is not read, whatever its first field holds.
    auto* Holder = static_cast<AListHolder*>(Place(AListHolder::StaticClass(), "Holder"));
    Holder->Members = List;
    EXPECT_EQ(Finder->FindListedActorByTag(Door, Holder), nullptr);
}

TEST_F(ActorBookkeeping, GlowColourGoesToEnabledGlowModifiersOnly)
{
    // Builds a glow modifier around Inner. A null GlowMaterial makes one that is not enabled, and
    // the starting colour 1, 2, 3, 4 makes an untouched glow easy to recognise.
    auto Glow = [&](const char* Name, UMaterial* GlowMaterial, UMaterial* Inner)
    {
        auto* G = new (Package(), FName::FromText(Name, 1)) UEGlow;
        G->KindFlags |= MK_Modifier;
        G->GlowMaterial = GlowMaterial;
        G->Material = Inner;
        G->Color = {1, 2, 3, 4};
        return G;
    };
    auto* Plain = new (Package(), FName::FromText("PlainShader", 1)) UShader;
    UEGlow* Lit = Glow("LitGlow", Plain, Plain);
    UEGlow* Off = Glow("OffGlow", nullptr, Plain);
    // A glow under another modifier is found through the chain.
    auto* Outer = new (Package(), FName::FromText("OuterMod", 1)) UModifier;
    Outer->KindFlags |= MK_Modifier;
    UEGlow* Deep = Glow("DeepGlow", Plain, Plain);
    // Deep is not a section material itself; it can be reached only through Outer.
    Outer->Material = Deep;

    auto* Mesh = new (Package(), FName::FromText("GlowingMesh", 1)) UStaticMesh;
    Mesh->Sections.Array.AddZeroed(4);
    // The sections cover an enabled glow, a disabled one, a nested one and a missing material,
    // which must be skipped.
    UMaterial* SectionMaterials[] = {Lit, Off, Outer, nullptr};
    for (s32 i = 0; i < 4; i++)
        Mesh->Sections.Array[i].Material = SectionMaterials[i];
    AActor* Actor = Builder->AddActor<ATickRoadRecorder>("Glowing");
    Actor->StaticMesh = Mesh;

    Actor->DrawType = DT_Brush;
    Actor->SetGlowColour(40, 10, 20, 30);
    // DWord packs the colour into one value, so a single comparison covers all four components.
    EXPECT_EQ(Lit->Color.DWord(), (FColor{1, 2, 3, 4}.DWord())) << "other draw types do nothing";

    Actor->DrawType = DT_StaticMesh;
    Actor->SetGlowColour(40, 10, 20, 30);
    // SetGlowColour takes the alpha value first, while the colour keeps it last: the arguments 40,
    // 10, 20, 30 become {10, 20, 30, 40}.
    EXPECT_EQ(Lit->Color.DWord(), (FColor{10, 20, 30, 40}.DWord()));
    EXPECT_EQ(Deep->Color.DWord(), (FColor{10, 20, 30, 40}.DWord()));
    EXPECT_EQ(Off->Color.DWord(), (FColor{1, 2, 3, 4}.DWord())) << "no glow material: not enabled";

    // A mesh: the materials its instance gives for the mesh's slots.
    auto* Body = new (Package(), FName::FromText("GlowingBody", 1)) ULodMesh;
    Body->Materials.AddZeroed(2);
    auto* Instance = new (Package(), FName::FromText("GlowingInstance", 1)) UFakeMeshInstance;
    Instance->BoundActor = Actor;
    Instance->BoundMesh = Body;
    // The slots hold Off and Lit but not Deep, so the two sources of materials can be told apart.
    Instance->SlotMaterials = {Off, Lit};
    Actor->DrawType = DT_Mesh;
    Actor->Mesh = Body;
    Actor->MeshInstance = Instance;
    Actor->SetGlowColour(0, 5, 6, 7);
    EXPECT_EQ(Lit->Color.DWord(), (FColor{5, 6, 7, 0}.DWord()));
    // The static mesh is still set and still leads to Deep. Its unchanged colour shows that the
    // draw type decides which materials are visited.
    EXPECT_EQ(Deep->Color.DWord(), (FColor{10, 20, 30, 40}.DWord()));
    EXPECT_EQ(Off->Color.DWord(), (FColor{1, 2, 3, 4}.DWord()));

    // The actor drops its meshes and the instance before teardown, as in the blending test.
    Actor->Mesh = nullptr;
    Actor->MeshInstance = nullptr;
    Actor->StaticMesh = nullptr;
}

} // namespace
