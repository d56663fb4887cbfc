// The per-class native look-ups in both name modes, their launcher slots, the
// numbered registration of the actor natives, the interaction tick fan-out
// and the text copy of the canvas video natives.
#include "engine/runtime/native_lookup.h"

#include "engine/actor/actor.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/runtime/info.h"
#include "engine/runtime/input.h"
#include "engine/runtime/pawn.h"
#include "engine/runtime/static_mesh_actors.h"
#include "engine/runtime/volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

class ALookupProbe : public AActor
{
public:
    u32 execProbe(FScriptFrame& Stack, void* Result)
    {
        (void)Stack, (void)Result;
        return NR_NoValue;
    }
};
const Native kProbe = MakeNative(static_cast<FNativeFunction>(&ALookupProbe::execProbe));

// Puts a row at the head of the actor's name table for one test.
class ScopedActorRow
{
public:
    explicit ScopedActorRow(const char* Text) : Row{Text, kProbe, TNativeNameTable<AActor>::Head}
    {
        TNativeNameTable<AActor>::Head = &Row;
    }
    ~ScopedActorRow() { TNativeNameTable<AActor>::Head = Row.Next; }
    FNativeNameRow Row;
};

class ScopedHashedNames
{
public:
    ScopedHashedNames() : Saved(g_bNoFName) { g_bNoFName = 1; }
    ~ScopedHashedNames() { g_bNoFName = Saved; }

private:
    s32 Saved;
};

std::string Hashed(const char* Prefix, const char* ClassName, const char* Function)
{
    char Text[64];
    std::snprintf(Text, sizeof(Text), "%s%08xexec%08x", Prefix, FName::FromText(ClassName, 1).GetIndex(),
                  FName::FromText(Function, 1).GetIndex());
    return Text;
}

// The lookups of the engine slots that answer for Text.
std::vector<s32> SlotsAnswering(const char* Text)
{
    std::vector<s32> Slots;
    for (s32 i = 0; i < ENGINE_NATIVE_LOOKUP_COUNT; i++)
        if (GEngineNativeLookups[i] && GEngineNativeLookups[i](Text))
            Slots.push_back(ENGINE_NATIVE_LOOKUP_FIRST + i);
    return Slots;
}

TEST(NativeLookup, OnlyTheActorsLookupFindsAnActorNative)
{
    // The real row when its native exists, else a stand-in at the head.
    const bool Present = AActor::FindNative("intAActorexecSetCollisionSize") != nullptr;
    std::unique_ptr<ScopedActorRow> Row;
    if (!Present) Row = std::make_unique<ScopedActorRow>("intAActorexecSetCollisionSize");

    EXPECT_EQ(SlotsAnswering("intAActorexecSetCollisionSize"), (std::vector<s32>{2}));
    EXPECT_EQ(SlotsAnswering("intAActorexecSpawn"), (std::vector<s32>{2}));
    EXPECT_EQ(AActor::FindNative("intAActorexecSpawn")->Func,
              static_cast<FNativeFunction>(&AActor::execSpawn));
    EXPECT_TRUE(SlotsAnswering("intAActorexecNoSuchNative").empty());
    // The one-row zone table answers its row only.
    EXPECT_EQ(SlotsAnswering("intAZoneInfoexecZoneActors"), (std::vector<s32>{5}));
    EXPECT_EQ(AZoneInfo::FindNative("intAZoneInfoexecZoneActors")->Func,
              static_cast<FNativeFunction>(&AZoneInfo::execZoneActors));
    EXPECT_EQ(AZoneInfo::FindNative("intAZoneInfoexecSpawn"), nullptr);

    ScopedHashedNames Hashing;
    const std::string Name = Hashed("intA", "Actor", "SetCollisionSize");
    EXPECT_EQ(SlotsAnswering(Name.c_str()), (std::vector<s32>{2}));
    EXPECT_TRUE(SlotsAnswering("intAActorexecSetCollisionSize").empty());
}

TEST(NativeLookup, ARowWithoutExecNeverMatchesInHashedMode)
{
    ScopedActorRow Row("intAActorSetCollisionSize");
    ScopedHashedNames Hashing;
    for (const std::string& Text :
         {Hashed("intA", "Actor", "SetCollisionSize"), Hashed("intA", "ActorSetCollisionSize", ""),
          std::string("intAActorSetCollisionSize")})
        EXPECT_NE(AActor::FindNative(Text.c_str()), &Row.Row.Func) << Text;
}

// The actor's natives as the script packages call them: number (-1: by name
// only) and whether a name binds them too.
struct FActorNativeRow
{
    s32 Index;
    const char* Name;
    bool bByName;
};
const FActorNativeRow kActorNatives[] = {
    {200, "AddToAllLeaves", false},
    {202, "TracePawn", true},
    {233, "Error", true},
    {256, "Sleep", true},
    {259, "PlayAnim", true},
    {260, "LoopAnim", true},
    {261, "FinishAnim", true},
    {262, "SetCollision", true},
    {263, "HasAnim", true},
    {264, "PlaySound", true},
    {266, "Move", true},
    {267, "SetLocation", true},
    {268, "MoveNoCollision", false},
    {272, "SetOwner", true},
    {274, "TraceActorsExtended", false},
    {277, "Trace", true},
    {278, "Spawn", true},
    {279, "Destroy", true},
    {280, "SetTimer", true},
    {282, "IsAnimating", true},
    {283, "SetCollisionSize", true},
    {294, "TweenAnim", true},
    {298, "SetBase", true},
    {299, "SetRotation", true},
    {301, "FinishInterpolation", true},
    {302, "PollFinishInterpolation", true},
    {304, "AllActors", true},
    {305, "ChildActors", true},
    {306, "BasedActors", true},
    {307, "TouchingActors", true},
    {309, "TraceActors", true},
    {310, "RadiusActors", true},
    {311, "VisibleActors", true},
    {312, "VisibleCollidingActors", true},
    {313, "DynamicActors", false},
    {321, "CollidingRadiusActors", false},
    {384, "PollSleep", true},
    {385, "PollFinishAnim", true},
    {681, "MoveSmooth", true},
    {682, "AutonomousPhysics", true},
    {683, "FindBase", false},
    {684, "GetChannelPlayFlag", false},
    {686, "SetPhysics", true},
    {687, "GetURLMapName", false},
    {688, "TraceOwnPrimitive", false},
    {689, "FloorRotation", false},
    {690, "FastTrace", true},
    {691, "FastTraceLevelOnly", true},
    {692, "GetSoundDuration", true},
    {693, "GetSoundPosition", true},
    {694, "SetVolumeLineValue", true},
    {695, "GetVolumeLineValue", true},
    {696, "IsPlaying", true},
    {697, "IsPlayingAnyActor", true},
    {698, "StopAllVoicesActor", true},
    {699, "StopAllSoundsActor", true},
    {700, "CanPlayMusic", true},
    {701, "StopAllSounds", true},
    {702, "AddSoundRequest", true},
    {703, "VerifyOcclusion", true},
    {704, "SetReverbEffect", true},
    {705, "StopSound", true},
    {706, "LocalToWorld", false},
    {707, "LocalToWorldDirection", false},
    {708, "WorldToLocal", false},
    {709, "WorldToLocalDirection", false},
    {710, "SetGlowColour", false},
    {711, "DistancePointToLine", true},
    {712, "AddOneVoice", true},
    {713, "PauseSound", true},
    {714, "ResumeSound", true},
    {715, "ResumeSoundHUD", true},
    {716, "SetLaserLocked", true},
    {717, "FlushRequests", true},
    {718, "StartFadeOut", true},
    {720, "IsGameOver", true},
    {721, "PlayerCanSeeMe", true},
    {723, "UpdateAttached", true},
    {724, "StopSoundsOfKind", false},
    {725, "Subtract_ColorColor", true},
    {726, "Multiply_FloatColor", true},
    {727, "Add_ColorColor", true},
    {728, "Multiply_ColorFloat", true},
    {729, "InterpolateRotatorValue", true},
    {730, "InterpolateRotator", true},
    {731, "SetStaticMesh", false},
    {732, "SetCollisionStaticMesh", false},
    {733, "RandomConeDirection", false},
    {734, "QueryLevelValue", false},
    {735, "GetMeshBoundingBox", false},
    {736, "InterruptSleep", false},
    {737, "GetAnimDuration", false},
    {738, "LoopAnimSynced", false},
    {739, "FastTraceModel", false},
    {740, "TraceBone", true},
    {741, "TraceTarget", true},
    {742, "IsSpotFree", false},
    {743, "AddToChangedList", false},
    {744, "RemoveFromChangedList", false},
    {745, "MakeNoise", true},
    {770, "SpawnFromPool", true},
    {771, "DestroyInPool", true},
    {798, "AddInPool", true},
    {805, "GetRootLocationDelta", true},
    {837, "GetCpuCycles", false},
    {838, "GetSystemTime", true},
    {839, "SetDrawScale", true},
    {840, "SetDrawScale3D", true},
    {841, "SetDrawType", true},
    {842, "SetRelativeRotation", true},
    {843, "SetRelativeLocation", true},
    {844, "StopAnimating", true},
    {845, "IsTweening", true},
    {846, "EnableChannelNotify", true},
    {847, "GetNotifyChannel", true},
    {848, "LinkSkelAnim", true},
    {849, "AnimBlendParams", true},
    {850, "AnimBlendToAlpha", true},
    {851, "GetBoneCoords", true},
    {852, "SetIKFade", true},
    {853, "GetBoneRotation", true},
    {854, "GetRootLocation", true},
    {855, "GetRootRotation", true},
    {856, "GetRootRotationDelta", true},
    {857, "AttachToBone", true},
    {858, "DetachFromBone", true},
    {859, "LockRootMotion", true},
    {860, "SetBoneScale", true},
    {861, "SetBoneDirection", true},
    {862, "SetBoneLocation", true},
    {863, "SetBoneRotation", true},
    {864, "GetAnimParams", true},
    {865, "AnimIsInGroup", true},
    {866, "TraceNPCVision", true},
    {867, "GetVisibilityModifier", true},
    {1002, "TraceSniperBullet", true},
    {1003, "TraceLasers", true},
    {1205, "RotateNoCollision", true},
    {1208, "TargetableActors", true},
    {1220, "AddSpawnableLight", true},
    {1321, "SetMapTransition", false},
    {1322, "FindListedActorByTag", false},
    {1518, "AlertGroups", false},
    {2000, "TickAIActor", true},
    {2001, "EnableAITicking", true},
    {-1, "ConsoleCommand", true},
};

TEST(NativeLookup, EveryBuiltActorNativeSitsAtItsNumberAndBinding)
{
    ASSERT_EQ(std::size(kActorNatives), 146u);
    const std::string Prefix = "intAActorexec";
    // Every name row belongs to a native the packages bind by name.
    for (FNativeNameRow* Row = TNativeNameTable<AActor>::Head; Row; Row = Row->Next)
    {
        const std::string Name = std::string(Row->Text).substr(Prefix.size());
        const auto* Found = std::find_if(std::begin(kActorNatives), std::end(kActorNatives),
                                         [&](const FActorNativeRow& N) { return Name == N.Name; });
        ASSERT_NE(Found, std::end(kActorNatives)) << Row->Text;
        EXPECT_TRUE(Found->bByName) << Row->Text;
    }
    // A native with both forms is one function at its number.
    for (const FActorNativeRow& N : kActorNatives)
    {
        const Native* ByName = AActor::FindNative((Prefix + N.Name).c_str());
        if (!ByName) continue;
        if (N.Index < 0)
            for (const Native& Entry : GNativeTable)
                EXPECT_FALSE(Entry == *ByName) << N.Name; // never callable by number
        else
            EXPECT_TRUE(GNativeTable[N.Index] == *ByName) << N.Name;
    }
    // The index-only natives built so far sit at their numbers.
    const std::pair<s32, FNativeFunction> IndexOnly[] = {
        {274, static_cast<FNativeFunction>(&AActor::execTraceActorsExtended)},
        {313, static_cast<FNativeFunction>(&AActor::execDynamicActors)},
        {321, static_cast<FNativeFunction>(&AActor::execCollidingRadiusActors)},
        {706, static_cast<FNativeFunction>(&AActor::execLocalToWorld)},
        {707, static_cast<FNativeFunction>(&AActor::execLocalToWorldDirection)},
        {708, static_cast<FNativeFunction>(&AActor::execWorldToLocal)},
        {709, static_cast<FNativeFunction>(&AActor::execWorldToLocalDirection)},
        {733, static_cast<FNativeFunction>(&AActor::execRandomConeDirection)},
        {200, static_cast<FNativeFunction>(&AActor::execAddToAllLeaves)},
        {268, static_cast<FNativeFunction>(&AActor::execMoveNoCollision)},
        {683, static_cast<FNativeFunction>(&AActor::execFindBase)},
        {684, static_cast<FNativeFunction>(&AActor::execGetChannelPlayFlag)},
        {688, static_cast<FNativeFunction>(&AActor::execTraceOwnPrimitive)},
        {689, static_cast<FNativeFunction>(&AActor::execFloorRotation)},
        {710, static_cast<FNativeFunction>(&AActor::execSetGlowColour)},
        {724, static_cast<FNativeFunction>(&AActor::execStopSoundsOfKind)},
        {731, static_cast<FNativeFunction>(&AActor::execSetStaticMesh)},
        {732, static_cast<FNativeFunction>(&AActor::execSetCollisionStaticMesh)},
        {734, static_cast<FNativeFunction>(&AActor::execQueryLevelValue)},
        {735, static_cast<FNativeFunction>(&AActor::execGetMeshBoundingBox)},
        {736, static_cast<FNativeFunction>(&AActor::execInterruptSleep)},
        {737, static_cast<FNativeFunction>(&AActor::execGetAnimDuration)},
        {738, static_cast<FNativeFunction>(&AActor::execLoopAnimSynced)},
        {739, static_cast<FNativeFunction>(&AActor::execFastTraceModel)},
        {742, static_cast<FNativeFunction>(&AActor::execIsSpotFree)},
        {743, static_cast<FNativeFunction>(&AActor::execAddToChangedList)},
        {744, static_cast<FNativeFunction>(&AActor::execRemoveFromChangedList)},
        {687, static_cast<FNativeFunction>(&AActor::execGetURLMapName)},
        {837, static_cast<FNativeFunction>(&AActor::execGetCpuCycles)},
        {1321, static_cast<FNativeFunction>(&AActor::execSetMapTransition)},
        {1322, static_cast<FNativeFunction>(&AActor::execFindListedActorByTag)},
        {1518, static_cast<FNativeFunction>(&AActor::execAlertGroups)},
    };
    for (const auto& [BoundIndex, Func] : IndexOnly)
    {
        const s32 Index = BoundIndex; // a plain local: lambdas capture it
        EXPECT_TRUE(GNativeTable[Index] == MakeNative(Func)) << Index;
        const auto* Row = std::find_if(std::begin(kActorNatives), std::end(kActorNatives),
                                       [&](const FActorNativeRow& N) { return N.Index == Index; });
        ASSERT_NE(Row, std::end(kActorNatives));
        EXPECT_FALSE(Row->bByName) << Index;
        EXPECT_EQ(AActor::FindNative((Prefix + Row->Name).c_str()), nullptr) << Index;
    }
}

TEST(NativeLookup, TheLauncherSlotsAndTheNumberedNatives)
{
    FNativeLookup Saved[NATIVE_LOOKUP_SLOTS];
    std::copy(std::begin(GNativeLookups), std::end(GNativeLookups), Saved);
    FillEngineNativeLookups();
    EXPECT_EQ(GNativeLookups[2], &AActor::FindNative);
    EXPECT_EQ(GNativeLookups[5], &AZoneInfo::FindNative);
    EXPECT_EQ(GNativeLookups[14], nullptr);
    EXPECT_EQ(GNativeLookups[17], &AEmitter::FindNative);
    std::copy(std::begin(Saved), std::end(Saved), GNativeLookups);

    // Numbered and named natives are the same function; index-only natives
    // have no name row.
    EXPECT_TRUE(GNativeTable[278] == MakeNative(static_cast<FNativeFunction>(&AActor::execSpawn)));
    EXPECT_TRUE(GNativeTable[304] == MakeNative(static_cast<FNativeFunction>(&AActor::execAllActors)));
    EXPECT_TRUE(GNativeTable[313] == MakeNative(static_cast<FNativeFunction>(&AActor::execDynamicActors)));
    EXPECT_EQ(AActor::FindNative("intAActorexecDynamicActors"), nullptr);
    EXPECT_EQ(AActor::FindNative("intAActorexecAllActors")->Func,
              static_cast<FNativeFunction>(&AActor::execAllActors));

    // Index -1 (by name only) never reaches the table.
    Native Before[NATIVE_TABLE_SIZE];
    std::copy(std::begin(GNativeTable), std::end(GNativeTable), Before);
    EXPECT_EQ(RegisterNativeFunction(-1, kProbe), 0);
    for (s32 i = 0; i < NATIVE_TABLE_SIZE; i++)
        ASSERT_TRUE(GNativeTable[i] == Before[i]) << i;
}

TEST(NativeLookup, TheProjectorNativesByNameAndNumberAndTheTargetablesByNumberOnly)
{
    const std::pair<const char*, s32> Projector[] = {
        {"AttachProjector", 901}, {"AttachProjectorWithActor", 902},
        {"DetachProjector", 903}, {"AbandonProjector", 904},
        {"AttachActor", 905},     {"DetachActor", 906},
    };
    for (const auto& [Name, Index] : Projector)
    {
        const std::string Text = std::string("intAProjectorexec") + Name;
        EXPECT_EQ(SlotsAnswering(Text.c_str()), (std::vector<s32>{10})) << Name;
        const Native* ByName = AProjector::FindNative(Text.c_str());
        ASSERT_NE(ByName, nullptr) << Name;
        EXPECT_TRUE(GNativeTable[Index] == *ByName) << Name;
    }
    EXPECT_TRUE(GNativeTable[905] == MakeNative(static_cast<FNativeFunction>(&AProjector::execAttachActor)));
    EXPECT_TRUE(GNativeTable[1900] == MakeNative(static_cast<FNativeFunction>(&ATargetable::execFindWall)));
    EXPECT_TRUE(GNativeTable[1902] ==
                MakeNative(static_cast<FNativeFunction>(&ATargetable::execFindCeiling)));
    for (const char* Name : {"intATargetableexecFindWall", "intATargetableexecFindCeiling"})
        EXPECT_TRUE(SlotsAnswering(Name).empty()) << Name;
}

class ATickedInteraction : public UInteraction
{
    DECLARE_CLASS(ATickedInteraction, UInteraction, 0, Core)
public:
    ATickedInteraction() {}
};

class NativeLookupHelpers : public EventRecorderTest
{
};

TEST_F(NativeLookupHelpers, CopyStringTextCopiesTheTerminator)
{
    char Buffer[8];
    std::memset(Buffer, 'x', sizeof(Buffer));
    CopyStringText(FString("abc"), Buffer);
    EXPECT_STREQ(Buffer, "abc");
    std::memset(Buffer, 'x', sizeof(Buffer));
    CopyStringText(FString(), Buffer);
    EXPECT_EQ(Buffer[0], 0);
    EXPECT_EQ(Buffer[1], 'x');
}

TEST_F(NativeLookupHelpers, OnlyTickingNonNativeInteractionsHearTick)
{
    UClass* Class = MakeRecordingClass("TickedInteraction", {"Tick"}, ATickedInteraction::StaticClass());
    TArray<UInteraction*> List;
    const u32 Flags[] = {INTERACT_WantsTick, INTERACT_WantsTick | INTERACT_Native, 0, INTERACT_Native,
                         INTERACT_WantsTick | INTERACT_Visible};
    for (u32 Flag : Flags)
    {
        UInteraction* Interaction =
            static_cast<UInteraction*>(Spawn(Class, ("I" + std::to_string(List.Num())).c_str()));
        Interaction->InteractionFlags = Flag;
        List.AddItem(Interaction);
    }
    List.AddItem(nullptr);
    TickInteractionList(List, 0.25f);
    const std::vector<std::string> Ticked{"Tick"};
    EXPECT_EQ(EventsOf(List[0]), Ticked);
    EXPECT_TRUE(EventsOf(List[1]).empty());
    EXPECT_TRUE(EventsOf(List[2]).empty());
    EXPECT_TRUE(EventsOf(List[3]).empty());
    EXPECT_EQ(EventsOf(List[4]), Ticked);
}

} // namespace
