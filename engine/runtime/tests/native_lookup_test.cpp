// The per-class native look-ups in both name modes, their launcher slots, the
// numbered registration of the actor natives, the interaction tick fan-out
// and the text copy of the canvas video natives.
#include "engine/runtime/native_lookup.h"

#include "engine/actor/actor.h"
#include "engine/actor/engine_events.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/render/canvas.h"
#include "engine/gameplay/volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace
{

// An actor subclass that exists for the address of its one native, which kProbe wraps. No test
// creates an instance or runs execProbe; the tests only compare which function or row a look-up
// hands back.
class ALookupProbe : public AActor
{
public:
    // Has the same shape as the real exec natives, so its member pointer can be cast to
    // FNativeFunction. Both arguments are cast to void because the body needs neither.
    u32 execProbe(FScriptFrame& Stack, void* Result)
    {
        (void)Stack, (void)Result;
        return NR_NoValue;
    }
};
// The cast is needed because a pointer to a member of a derived class does not convert to a
// base-class member pointer by itself. The same cast recurs wherever a native of a derived class
// is compared with a table entry.
const Native kProbe = MakeNative(static_cast<FNativeFunction>(&ALookupProbe::execProbe));

// Puts a row at the head of the actor's name table for one test.
class ScopedActorRow
{
public:
    // The old head is copied into the row's last field while Row is being initialised, before the
    // body replaces Head. In the other order the row would link to itself and a walk along Next
    // would never end.
    explicit ScopedActorRow(const char* Text) : Row{Text, kProbe, TNativeNameTable<AActor>::Head}
    {
        // The list now holds the address of a member of this object, so the object must stay where
        // it is until its destructor has run. Copying or moving it while linked would leave Head
        // pointing at the wrong row.
        TNativeNameTable<AActor>::Head = &Row;
    }
    // Puts back the head that was current at construction. Nested rows therefore have to go in
    // reverse order of their creation, which scoping gives for free; a row linked in front of this
    // one and still there would drop out of the list here.
    ~ScopedActorRow() { TNativeNameTable<AActor>::Head = Row.Next; }
    // Public so that a test can compare the address FindNative returns with this very row's Func.
    FNativeNameRow Row;
};

// Switches the name mode for one scope. Only the flag changes: an FName made earlier is not
// rebuilt, so code that keeps names has to make them again after the switch, as the event name
// test below does.
class ScopedHashedNames
{
public:
    ScopedHashedNames() : Saved(g_bNoFName) { g_bNoFName = 1; }
    ~ScopedHashedNames() { g_bNoFName = Saved; }

private:
    // The earlier value rather than a fixed 0, so a nested use returns to the mode of the scope
    // around it.
    s32 Saved;
};

// Builds the text a caller passes in hashed mode: the prefix, the class name's index as eight hex
// digits, "exec", then the function name's index as eight more. An index of 0x1a2b prints as
// 00001a2b. The tests create a ScopedHashedNames first, so the indices are taken in the mode in
// which the look-up will run.
std::string Hashed(const char* Prefix, const char* ClassName, const char* Function)
{
    // With the four-letter prefix used here the text takes 4 + 8 + 4 + 8 = 24 characters and a
    // terminator, well inside the buffer. A much longer prefix would be cut off by snprintf, not
    // written past the end.
    char Text[64];
    std::snprintf(Text, sizeof(Text), "%s%08xexec%08x", Prefix, FName::FromText(ClassName, 1).GetIndex(),
                  FName::FromText(Function, 1).GetIndex());
    return Text;
}

// The lookups of the engine slots that answer for Text.
std::vector<s32> SlotsAnswering(const char* Text)
{
    // Collects every slot that answers instead of stopping at the first. Comparing the result with
    // a one-element list then proves two things at once: the right look-up found the text and no
    // other one did.
    std::vector<s32> Slots;
    // The array may have null entries, which count as not answering. Its index starts at zero
    // while the reported number is the launcher slot, hence the added ENGINE_NATIVE_LOOKUP_FIRST;
    // callers that go back to the array subtract it again.
    for (s32 i = 0; i < ENGINE_NATIVE_LOOKUP_COUNT; i++)
        if (GEngineNativeLookups[i] && GEngineNativeLookups[i](Text))
            Slots.push_back(ENGINE_NATIVE_LOOKUP_FIRST + i);
    return Slots;
}

// Runs plain and hashed texts through every engine look-up. Slot 2 belongs to the actor and slot 5
// to the zone, the same numbers the launcher slot test checks in GNativeLookups.
TEST(NativeLookup, OnlyTheActorsLookupFindsAnActorNative)
{
    // The real row when its native exists, else a stand-in at the head.
    const bool Present = AActor::FindNative("intAActorexecSetCollisionSize") != nullptr;
    std::unique_ptr<ScopedActorRow> Row;
    if (!Present) Row = std::make_unique<ScopedActorRow>("intAActorexecSetCollisionSize");

    EXPECT_EQ(SlotsAnswering("intAActorexecSetCollisionSize"), (std::vector<s32>{2}));
    EXPECT_EQ(SlotsAnswering("intAActorexecSpawn"), (std::vector<s32>{2}));
    // Finding some row is not enough: the function behind it is compared too, so a row with the
    // right text bound to the wrong native fails here.
    EXPECT_EQ(AActor::FindNative("intAActorexecSpawn")->Func,
              static_cast<FNativeFunction>(&AActor::execSpawn));
    EXPECT_TRUE(SlotsAnswering("intAActorexecNoSuchNative").empty());
    // The one-row zone table answers its row only.
    EXPECT_EQ(SlotsAnswering("intAZoneInfoexecZoneActors"), (std::vector<s32>{5}));
    EXPECT_EQ(AZoneInfo::FindNative("intAZoneInfoexecZoneActors")->Func,
              static_cast<FNativeFunction>(&AZoneInfo::execZoneActors));
    // Spawn exists in the actor's table, yet the zone look-up must not fall through to it. Each
    // class answers for its own rows only.
    EXPECT_EQ(AZoneInfo::FindNative("intAZoneInfoexecSpawn"), nullptr);

    // The rows are not registered again after the switch. The same table has to answer hashed
    // texts as soon as the flag is set, so the mode is read at look-up time.
    ScopedHashedNames Hashing;
    const std::string Name = Hashed("intA", "Actor", "SetCollisionSize");
    // The two forms exclude each other: in hashed mode the hashed text is found and the plain
    // text, which worked a few lines earlier, no longer is.
    EXPECT_EQ(SlotsAnswering(Name.c_str()), (std::vector<s32>{2}));
    EXPECT_TRUE(SlotsAnswering("intAActorexecSetCollisionSize").empty());
}

// The hashed form needs the "exec" in the row's text to tell class from function. A row lacking it
// cannot be split that way, and must simply be passed over.
TEST(NativeLookup, ARowWithoutExecNeverMatchesInHashedMode)
{
    // Linked at the head, so the look-up meets this malformed row before all the others.
    ScopedActorRow Row("intAActorSetCollisionSize");
    ScopedHashedNames Hashing;
    // Tries three ways the row might wrongly match: split as a class and function, taken whole as
    // a class name with an empty function name, and compared as plain text. The check is that the
    // answer is not this row, rather than null, since a real SetCollisionSize row may rightly
    // answer the first text.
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
    // When false, no row in the actor's name table may carry this name, and the native is reached
    // through its number alone.
    bool bByName;
};
// Listed by rising number, with the name-only entry last. The tests search it linearly and take
// the first hit, so the order is for the reader, but each name and each number must stay unique.
// Adding or removing a row also means changing the count asserted in the test below.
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

// Checks the table from three sides. Every linked name row must be listed as bound by name, every
// listed native that has a name row must match its number, and the index-only natives must sit at
// their numbers without a name row.
TEST(NativeLookup, EveryBuiltActorNativeSitsAtItsNumberAndBinding)
{
    // Guards the expected table itself: a row lost or added by accident stops the test before
    // anything is compared against it.
    ASSERT_EQ(std::size(kActorNatives), 146u);
    const std::string Prefix = "intAActorexec";
    // Every name row belongs to a native the packages bind by name.
    for (FNativeNameRow* Row = TNativeNameTable<AActor>::Head; Row; Row = Row->Next)
    {
        // Drops the 13 characters of "intAActorexec", so "intAActorexecSpawn" becomes "Spawn".
        // Each row's text must be at least that long, or substr throws.
        const std::string Name = std::string(Row->Text).substr(Prefix.size());
        const auto* Found = std::find_if(std::begin(kActorNatives), std::end(kActorNatives),
                                         [&](const FActorNativeRow& N) { return Name == N.Name; });
        // ASSERT rather than EXPECT, because the next line dereferences Found and must not do so
        // with the end iterator.
        ASSERT_NE(Found, std::end(kActorNatives)) << Row->Text;
        EXPECT_TRUE(Found->bByName) << Row->Text;
    }
    // A native with both forms is one function at its number.
    for (const FActorNativeRow& N : kActorNatives)
    {
        // A listed native without a name row is skipped here, be it index-only or not present.
        // This pass therefore proves that name and number agree, not that every listed name
        // exists.
        const Native* ByName = AActor::FindNative((Prefix + N.Name).c_str());
        if (!ByName) continue;
        // An index of -1 cannot be used as a subscript. The whole numbered table is searched
        // instead, to show that the native sits at none of its entries.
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
    // Here the function is spelled out, so each number is tied to a definite native. The pass
    // above cannot do that for these, as they have no name row to compare with.
    for (const auto& [BoundIndex, Func] : IndexOnly)
    {
        const s32 Index = BoundIndex; // a plain local: lambdas capture it
        EXPECT_TRUE(GNativeTable[Index] == MakeNative(Func)) << Index;
        // Searches the expected table by number, which gives the script name that the name look-up
        // below needs.
        const auto* Row = std::find_if(std::begin(kActorNatives), std::end(kActorNatives),
                                       [&](const FActorNativeRow& N) { return N.Index == Index; });
        // Keeps the two lines below from dereferencing the end iterator when a number is listed
        // here but missing from kActorNatives.
        ASSERT_NE(Row, std::end(kActorNatives));
        EXPECT_FALSE(Row->bByName) << Index;
        // The other half of bByName being false: the script name is known, but asking for it must
        // give null.
        EXPECT_EQ(AActor::FindNative((Prefix + Row->Name).c_str()), nullptr) << Index;
    }
}

// Covers how natives are reached: through the launcher's look-up slots, through the numbered
// table, and by name alone when the registered index is -1.
TEST(NativeLookup, TheLauncherSlotsAndTheNumberedNatives)
{
    // GNativeLookups is shared by the whole process and the fill below overwrites it, so the
    // earlier contents are kept and put back. The checks in between are EXPECTs, which do not
    // leave the function on failure, so the restore is always reached.
    FNativeLookup Saved[NATIVE_LOOKUP_SLOTS];
    std::copy(std::begin(GNativeLookups), std::end(GNativeLookups), Saved);
    FillEngineNativeLookups();
    // These subscripts are absolute slot numbers, without the ENGINE_NATIVE_LOOKUP_FIRST offset
    // that GEngineNativeLookups needs. They agree with what SlotsAnswering reports: 2 for the
    // actor and 5 for the zone.
    EXPECT_EQ(GNativeLookups[2], &AActor::FindNative);
    EXPECT_EQ(GNativeLookups[5], &AZoneInfo::FindNative);
    // A slot may stay empty after the fill, so code that walks the slots has to test for null
    // before calling.
    EXPECT_EQ(GNativeLookups[14], nullptr);
    EXPECT_EQ(GNativeLookups[17], &AEmitter::FindNative);
    // Done before the checks that follow, which use only the numbered table and the class look-ups
    // and do not need the filled slots.
    std::copy(std::begin(Saved), std::end(Saved), GNativeLookups);

    // Numbered and named natives are the same function; index-only natives
    // have no name row.
    EXPECT_TRUE(GNativeTable[278] == MakeNative(static_cast<FNativeFunction>(&AActor::execSpawn)));
    EXPECT_TRUE(GNativeTable[304] == MakeNative(static_cast<FNativeFunction>(&AActor::execAllActors)));
    EXPECT_TRUE(GNativeTable[313] == MakeNative(static_cast<FNativeFunction>(&AActor::execDynamicActors)));
    // Number 313 is filled, as the line above shows, but the same native has no row to be found
    // by.
    EXPECT_EQ(AActor::FindNative("intAActorexecDynamicActors"), nullptr);
    EXPECT_EQ(AActor::FindNative("intAActorexecAllActors")->Func,
              static_cast<FNativeFunction>(&AActor::execAllActors));

    // Index -1 (by name only) never reaches the table.
    Native Before[NATIVE_TABLE_SIZE];
    // The whole table is copied so that a stray write to any entry would show, not only one near
    // the start.
    std::copy(std::begin(GNativeTable), std::end(GNativeTable), Before);
    // A return of 0 goes with leaving the table alone: the loop below compares every entry with
    // its copy from before the call.
    EXPECT_EQ(RegisterNativeFunction(-1, kProbe), 0);
    for (s32 i = 0; i < NATIVE_TABLE_SIZE; i++)
        ASSERT_TRUE(GNativeTable[i] == Before[i]) << i;
}

// Sets two kinds of registration side by side. The projector natives answer by name in slot 10 and
// hold the same function at their number; the two targetable natives are found by no engine slot
// and exist only by number.
TEST(NativeLookup, TheProjectorNativesByNameAndNumberAndTheTargetablesByNumberOnly)
{
    const std::pair<const char*, s32> Projector[] = {
        {"AttachProjector", 901}, {"AttachProjectorWithActor", 902},
        {"DetachProjector", 903}, {"AbandonProjector", 904},
        {"AttachActor", 905},     {"DetachActor", 906},
    };
    for (const auto& [Name, Index] : Projector)
    {
        // Gives, for example, "intAProjectorexecAttachActor", which must be answered by slot 10
        // alone and lead to the same native as number 905.
        const std::string Text = std::string("intAProjectorexec") + Name;
        EXPECT_EQ(SlotsAnswering(Text.c_str()), (std::vector<s32>{10})) << Name;
        const Native* ByName = AProjector::FindNative(Text.c_str());
        // Stops before the next line dereferences a null result.
        ASSERT_NE(ByName, nullptr) << Name;
        EXPECT_TRUE(GNativeTable[Index] == *ByName) << Name;
    }
    // The loop only shows that name and number agree with each other. This ties one of the pairs
    // to a definite function, so both being wrong in the same way would not go unnoticed.
    EXPECT_TRUE(GNativeTable[905] == MakeNative(static_cast<FNativeFunction>(&AProjector::execAttachActor)));
    EXPECT_TRUE(GNativeTable[1900] == MakeNative(static_cast<FNativeFunction>(&ATargetable::execFindWall)));
    EXPECT_TRUE(GNativeTable[1902] ==
                MakeNative(static_cast<FNativeFunction>(&ATargetable::execFindCeiling)));
    // These natives do have script names, but no look-up may answer them. The full engine table
    // further down still lists the names, and its test accepts that no slot finds them.
    for (const char* Name : {"intATargetableexecFindWall", "intATargetableexecFindCeiling"})
        EXPECT_TRUE(SlotsAnswering(Name).empty()) << Name;
}

// The engine package's registrations: class, number (-1: by name only) and
// the script name (null: bound by number only).
struct FEngineNativeRow
{
    // The class name with its leading letter, since it goes into the look-up text as it stands:
    // "int" + "AZoneInfo" + "exec" + "ZoneActors".
    const char* Class;
    s32 Index;
    const char* Name;
};
// Grouped by class, but all classes share one number space: the zone's 308 lies between the
// actor's 307 and 309. A new entry needs a number no other class uses, and the asserted count and
// the name-only count in the test must follow any change.
const FEngineNativeRow kEngineNatives[] = {
    {"UCanvas", -1, "WrapStringToArray"},
    {"UCanvas", 464, "StrLen"},
    {"UCanvas", 465, "DrawText"},
    {"UCanvas", 466, "DrawTile"},
    {"UCanvas", 467, "DrawActor"},
    {"UCanvas", 468, "DrawTileClipped"},
    {"UCanvas", 469, "DrawTextClipped"},
    {"UCanvas", 470, "TextSize"},
    {"UCanvas", 480, "DrawPortal"},
    {"UCanvas", 481, "VideoOpen"},
    {"UCanvas", 482, "VideoClose"},
    {"UCanvas", 483, "VideoPlay"},
    {"UCanvas", 484, "VideoStop"},
    {"UCanvas", 485, "VideoGotoFrame"},
    {"UCanvas", 747, nullptr},
    {"UCanvas", 748, nullptr},
    {"UCanvas", 749, nullptr},
    {"UCanvas", 750, "SetPos"},
    {"UCanvas", 751, "SetOrigin"},
    {"UCanvas", 752, "SetClip"},
    {"UCanvas", 753, "SetDrawColor"},
    {"UCanvas", 870, "DrawTileStretched"},
    {"UCanvas", 871, "DrawTileJustified"},
    {"UCanvas", 872, "DrawTileScaled"},
    {"UCanvas", 873, "DrawTextJustified"},
    {"UCanvas", 874, "DrawTileStretchedV"},
    {"AActor", -1, "ConsoleCommand"},
    {"AActor", 200, nullptr},
    {"AActor", 202, "TracePawn"},
    {"AActor", 233, "Error"},
    {"AActor", 256, "Sleep"},
    {"AActor", 259, "PlayAnim"},
    {"AActor", 260, "LoopAnim"},
    {"AActor", 261, "FinishAnim"},
    {"AActor", 262, "SetCollision"},
    {"AActor", 263, "HasAnim"},
    {"AActor", 264, "PlaySound"},
    {"AActor", 266, "Move"},
    {"AActor", 267, "SetLocation"},
    {"AActor", 268, nullptr},
    {"AActor", 272, "SetOwner"},
    {"AActor", 274, nullptr},
    {"AActor", 277, "Trace"},
    {"AActor", 278, "Spawn"},
    {"AActor", 279, "Destroy"},
    {"AActor", 280, "SetTimer"},
    {"AActor", 282, "IsAnimating"},
    {"AActor", 283, "SetCollisionSize"},
    {"AActor", 294, "TweenAnim"},
    {"AActor", 298, "SetBase"},
    {"AActor", 299, "SetRotation"},
    {"AActor", 301, "FinishInterpolation"},
    {"AActor", 302, "PollFinishInterpolation"},
    {"AActor", 304, "AllActors"},
    {"AActor", 305, "ChildActors"},
    {"AActor", 306, "BasedActors"},
    {"AActor", 307, "TouchingActors"},
    {"AActor", 309, "TraceActors"},
    {"AActor", 310, "RadiusActors"},
    {"AActor", 311, "VisibleActors"},
    {"AActor", 312, "VisibleCollidingActors"},
    {"AActor", 313, nullptr},
    {"AActor", 321, nullptr},
    {"AActor", 384, "PollSleep"},
    {"AActor", 385, "PollFinishAnim"},
    {"AActor", 681, "MoveSmooth"},
    {"AActor", 682, "AutonomousPhysics"},
    {"AActor", 683, nullptr},
    {"AActor", 684, nullptr},
    {"AActor", 686, "SetPhysics"},
    {"AActor", 687, nullptr},
    {"AActor", 688, nullptr},
    {"AActor", 689, nullptr},
    {"AActor", 690, "FastTrace"},
    {"AActor", 691, "FastTraceLevelOnly"},
    {"AActor", 692, "GetSoundDuration"},
    {"AActor", 693, "GetSoundPosition"},
    {"AActor", 694, "SetVolumeLineValue"},
    {"AActor", 695, "GetVolumeLineValue"},
    {"AActor", 696, "IsPlaying"},
    {"AActor", 697, "IsPlayingAnyActor"},
    {"AActor", 698, "StopAllVoicesActor"},
    {"AActor", 699, "StopAllSoundsActor"},
    {"AActor", 700, "CanPlayMusic"},
    {"AActor", 701, "StopAllSounds"},
    {"AActor", 702, "AddSoundRequest"},
    {"AActor", 703, "VerifyOcclusion"},
    {"AActor", 704, "SetReverbEffect"},
    {"AActor", 705, "StopSound"},
    {"AActor", 706, nullptr},
    {"AActor", 707, nullptr},
    {"AActor", 708, nullptr},
    {"AActor", 709, nullptr},
    {"AActor", 710, nullptr},
    {"AActor", 711, "DistancePointToLine"},
    {"AActor", 712, "AddOneVoice"},
    {"AActor", 713, "PauseSound"},
    {"AActor", 714, "ResumeSound"},
    {"AActor", 715, "ResumeSoundHUD"},
    {"AActor", 716, "SetLaserLocked"},
    {"AActor", 717, "FlushRequests"},
    {"AActor", 718, "StartFadeOut"},
    {"AActor", 720, "IsGameOver"},
    {"AActor", 721, "PlayerCanSeeMe"},
    {"AActor", 723, "UpdateAttached"},
    {"AActor", 724, nullptr},
    {"AActor", 725, "Subtract_ColorColor"},
    {"AActor", 726, "Multiply_FloatColor"},
    {"AActor", 727, "Add_ColorColor"},
    {"AActor", 728, "Multiply_ColorFloat"},
    {"AActor", 729, "InterpolateRotatorValue"},
    {"AActor", 730, "InterpolateRotator"},
    {"AActor", 731, nullptr},
    {"AActor", 732, nullptr},
    {"AActor", 733, nullptr},
    {"AActor", 734, nullptr},
    {"AActor", 735, nullptr},
    {"AActor", 736, nullptr},
    {"AActor", 737, nullptr},
    {"AActor", 738, nullptr},
    {"AActor", 739, nullptr},
    {"AActor", 740, "TraceBone"},
    {"AActor", 741, "TraceTarget"},
    {"AActor", 742, nullptr},
    {"AActor", 743, nullptr},
    {"AActor", 744, nullptr},
    {"AActor", 745, "MakeNoise"},
    {"AActor", 770, "SpawnFromPool"},
    {"AActor", 771, "DestroyInPool"},
    {"AActor", 798, "AddInPool"},
    {"AActor", 805, "GetRootLocationDelta"},
    {"AActor", 837, nullptr},
    {"AActor", 838, "GetSystemTime"},
    {"AActor", 839, "SetDrawScale"},
    {"AActor", 840, "SetDrawScale3D"},
    {"AActor", 841, "SetDrawType"},
    {"AActor", 842, "SetRelativeRotation"},
    {"AActor", 843, "SetRelativeLocation"},
    {"AActor", 844, "StopAnimating"},
    {"AActor", 845, "IsTweening"},
    {"AActor", 846, "EnableChannelNotify"},
    {"AActor", 847, "GetNotifyChannel"},
    {"AActor", 848, "LinkSkelAnim"},
    {"AActor", 849, "AnimBlendParams"},
    {"AActor", 850, "AnimBlendToAlpha"},
    {"AActor", 851, "GetBoneCoords"},
    {"AActor", 852, "SetIKFade"},
    {"AActor", 853, "GetBoneRotation"},
    {"AActor", 854, "GetRootLocation"},
    {"AActor", 855, "GetRootRotation"},
    {"AActor", 856, "GetRootRotationDelta"},
    {"AActor", 857, "AttachToBone"},
    {"AActor", 858, "DetachFromBone"},
    {"AActor", 859, "LockRootMotion"},
    {"AActor", 860, "SetBoneScale"},
    {"AActor", 861, "SetBoneDirection"},
    {"AActor", 862, "SetBoneLocation"},
    {"AActor", 863, "SetBoneRotation"},
    {"AActor", 864, "GetAnimParams"},
    {"AActor", 865, "AnimIsInGroup"},
    {"AActor", 866, "TraceNPCVision"},
    {"AActor", 867, "GetVisibilityModifier"},
    {"AActor", 1002, "TraceSniperBullet"},
    {"AActor", 1003, "TraceLasers"},
    {"AActor", 1205, "RotateNoCollision"},
    {"AActor", 1208, "TargetableActors"},
    {"AActor", 1220, "AddSpawnableLight"},
    {"AActor", 1321, nullptr},
    {"AActor", 1322, nullptr},
    {"AActor", 1518, nullptr},
    {"AActor", 2000, "TickAIActor"},
    {"AActor", 2001, "EnableAITicking"},
    {"AZoneInfo", 308, "ZoneActors"},
    {"AController", 341, "PollMoveToPoint"},
    {"AController", 342, nullptr},
    {"AController", 343, "PollMoveToward"},
    {"AController", 346, nullptr},
    {"AController", 347, nullptr},
    {"AController", 754, "MoveTo"},
    {"AController", 755, "MoveToward"},
    {"AController", 756, "FinishRotation"},
    {"AController", 757, "LineOfSightTo"},
    {"AController", 758, "CanSee"},
    {"AController", 759, "FindPathTo"},
    {"AController", 760, "FindPathToward"},
    {"AController", 761, "FindRandomDest"},
    {"AController", 762, "ClearPaths"},
    {"AController", 763, "EAdjustJump"},
    {"AController", 764, "pointReachable"},
    {"AController", 765, "actorReachable"},
    {"AController", 766, "PickWallAdjust"},
    {"AController", 767, "WaitForLanding"},
    {"AController", 768, "AddController"},
    {"AController", 769, "RemoveController"},
    {"AController", 772, nullptr},
    {"AController", 875, "FindPathTowardNearest"},
    {"AController", 876, "StopWaiting"},
    {"AController", 1501, nullptr},
    {"APlayerController", -1, "ConsoleCommand"},
    {"APlayerController", 802, "ResetKeyboard"},
    {"APlayerController", 803, "UpdateURL"},
    {"APlayerController", 894, "GetEntryLevel"},
    {"APlayerController", 895, "SetViewTarget"},
    {"APlayerController", 896, "ClientTravel"},
    {"APlayerController", 897, "GetDefaultURL"},
    {"APlayerController", 898, "CopyToClipboard"},
    {"APlayerController", 899, "PasteFromClipboard"},
    {"APlayerController", 900, "ConnectDialer"},
    {"APlayerController", 1213, nullptr},
    {"APlayerController", 1214, nullptr},
    {"APlayerController", 1313, nullptr},
    {"UInteraction", 793, nullptr},
    {"UInteraction", 794, nullptr},
    {"UInteraction", 883, "Initialize"},
    {"UInteraction", 884, "ConsoleCommand"},
    {"UInteraction", 885, "WorldToScreen"},
    {"UInteraction", 886, "ScreenToWorld"},
    {"UInteractionMaster", 887, "Travel"},
    {"UParticleEmitter", 799, "Initialize"},
    {"UParticleEmitter", 892, "SpawnParticle"},
    {"AEmitter", 877, "doKill"},
    {"AVolume", 804, "EncompassesPoint"},
    {"AVolume", 909, "Encompasses"},
    {"AGameInfo", 878, "AddLocalGameEvent"},
    {"AGameInfo", 879, "AddTravelGameEvent"},
    {"AGameInfo", 880, "RemoveGameEvent"},
    {"AGameInfo", 881, "GameEventRegistered"},
    {"AHUD", 882, "Draw3DLine"},
    {"ALevelInfo", 889, "GetLocalURL"},
    {"ALevelInfo", 890, "GetAddressURL"},
    {"ALevelInfo", 891, "Set2DFilterEffectMode"},
    {"ALevelInfo", 1250, "GetFrameDeltaTime"},
    {"ALevelInfo", 1532, "CallLevelHook"},
    {"ALevelInfo", 2004, "StartRotationEffect"},
    {"AProjector", 901, "AttachProjector"},
    {"AProjector", 902, "AttachProjectorWithActor"},
    {"AProjector", 903, "DetachProjector"},
    {"AProjector", 904, "AbandonProjector"},
    {"AProjector", 905, "AttachActor"},
    {"AProjector", 906, "DetachActor"},
    {"ASceneManager", 907, "GetTotalSceneTime"},
    {"ASceneManager", 908, "PostCheckpointLoadHook"},
    {"ASceneManager", 1608, "WillSceneEnd"},
    {"ASceneManager", 1903, "GetTotalSceneLength"},
    {"ASceneManager", 1907, "GetLocationAtTime"},
    {"ASceneManager", 1910, "AbortScene"},
    {"ATargetable", 1900, "FindWall"},
    {"ATargetable", 1902, "FindCeiling"},
    {"AGroupAI", 1511, nullptr},
    {"AResetAttachedActorsDelayed", 2201, nullptr},
    {"UESList", 773, nullptr},
    {"UESList", 774, nullptr},
    {"UESList", 775, nullptr},
    {"UESList", 776, nullptr},
    {"UESList", 777, nullptr},
    {"UESList", 778, nullptr},
    {"UIFactory", 789, nullptr},
    {"UIFactory", 790, nullptr},
    {"UIFactory", 791, nullptr},
    {"UIFactory", 792, nullptr},
    {"UTargetInfoNode", 1525, nullptr},
    {"UTargetInfoNode", 1526, nullptr},
    {"UTargetInfoManager", 1607, nullptr},
    {"URadialBlurManager", 1610, nullptr},
    {"URadialBlurManager", 1611, nullptr},
    {"URadialBlurManager", 1612, nullptr},
    {"URadialBlurManager", 1613, nullptr},
};

// Walks the whole list and checks that each number is used once and filled, and that wherever a
// look-up also knows the name, both routes lead to the same native. Name-only entries must be
// found by name and be absent from the numbered table.
TEST(NativeLookup, EveryEngineRegistrationHoldsItsNumber)
{
    ASSERT_EQ(std::size(kEngineNatives), 267u);
    EXPECT_EQ(GDuplicateNativeIndex[0], 0);
    // Stands for an entry nobody registered: a number that still holds execUnknownToken counts as
    // missing.
    const Native Unknown = MakeNative(&UObject::execUnknownToken);
    // Collects the numbers seen so far, so that one listed under two classes is caught here even
    // if the table entry itself looks filled.
    std::set<s32> Numbers;
    s32 ByNameOnly = 0;
    for (const FEngineNativeRow& Row : kEngineNatives)
    {
        // The null name is replaced by an empty text because a std::string cannot be built from a
        // null pointer. No look-up runs on that text: the next line leaves Slots empty for unnamed
        // rows.
        const std::string Text = std::string("int") + Row.Class + "exec" + (Row.Name ? Row.Name : "");
        const std::vector<s32> Slots = Row.Name ? SlotsAnswering(Text.c_str()) : std::vector<s32>{};
        // Asks the first slot that answered for the native itself. Slots holds launcher slot
        // numbers, so ENGINE_NATIVE_LOOKUP_FIRST is taken off again to index the array. ByName
        // stays null for rows without a name and for names no slot knows.
        const Native* ByName =
            Slots.empty() ? nullptr
                          : GEngineNativeLookups[Slots[0] - ENGINE_NATIVE_LOOKUP_FIRST](Text.c_str());
        if (Row.Index < 0)
        {
            ByNameOnly++;
            // For a name-only entry the look-up is the only way in, so here a missing name is a
            // failure, unlike for the numbered rows below.
            ASSERT_NE(ByName, nullptr) << Text;
            for (const Native& Entry : GNativeTable)
                ASSERT_FALSE(Entry == *ByName) << Text;
            // Must skip the rest, since the checks below use Row.Index as a subscript and it is
            // negative here.
            continue;
        }
        // insert reports false in second when the number was already in the set.
        EXPECT_TRUE(Numbers.insert(Row.Index).second) << Row.Index;
        EXPECT_FALSE(GNativeTable[Row.Index] == Unknown) << Row.Class << " " << Row.Index;
        // A null result is allowed: unnamed rows have nothing to compare, and the ATargetable rows
        // carry a name that no slot answers. For those the check above, that the number is filled,
        // is all that applies.
        if (ByName)
        {
            EXPECT_TRUE(GNativeTable[Row.Index] == *ByName) << Text;
        }
    }
    // The three are WrapStringToArray of UCanvas and the ConsoleCommand entries of AActor and
    // APlayerController. The ConsoleCommand of UInteraction is not among them, because it has
    // number 884. That leaves 264 rows with a number.
    EXPECT_EQ(ByNameOnly, 3);
    // Native 747 has no name and is reached by number only.
    EXPECT_TRUE(GNativeTable[747] ==
                MakeNative(static_cast<FNativeFunction>(&UCanvas::execSetVirtualResolution)));
}

// Gives the tick test a concrete class under UInteraction whose StaticClass can serve as the
// parent of the recording class.
class ATickedInteraction : public UInteraction
{
    DECLARE_CLASS(ATickedInteraction, UInteraction, 0, Core)
public:
    ATickedInteraction() {}
};

// Adds nothing to EventRecorderTest but a suite name. GoogleTest does not let one suite mix plain
// TEST cases with fixture ones, so these tests cannot share the name NativeLookup.
class NativeLookupHelpers : public EventRecorderTest
{
};

// GEngineEventTexts and GEngineEventNames run in parallel: entry i of the second points to the
// FName made from entry i of the first. The test registers the names in plain mode, in hashed mode
// and in plain mode again, and checks them each time.
TEST_F(NativeLookupHelpers, EveryEngineEventNameIsMadeFromItsTextInBothNameModes)
{
    ASSERT_EQ(std::size(GEngineEventTexts), 158u);
    // Together with the count, the first and last entries show that the list has kept its ends,
    // 157 being the last index of 158.
    EXPECT_STREQ(GEngineEventTexts[0], "PlayerInput");
    EXPECT_STREQ(GEngineEventTexts[157], "StartLevelMusicAndSfx");
    RegisterEngineEventNames();
    std::set<u32> Seen;
    for (s32 i = 0; i < ENGINE_EVENT_COUNT; i++)
    {
        EXPECT_EQ(*GEngineEventNames[i], FName::FromText(GEngineEventTexts[i])) << GEngineEventTexts[i];
        // Two events that shared an index could not be told apart when looked up by name, so each
        // index may turn up only once.
        EXPECT_TRUE(Seen.insert(GEngineEventNames[i]->GetIndex()).second) << GEngineEventTexts[i];
    }
    // Goes through the named variable instead of the array, to show that the pointers in
    // GEngineEventNames lead to the variables other code uses.
    EXPECT_EQ(ENGINE_ResetLocalAndMasterFlags, FName::FromText("ResetLocalAndMasterFlags"));
    {
        // The block limits the hashed mode to these checks. Registration has to run again inside
        // it, as the names made above belong to the plain mode.
        ScopedHashedNames Hashing;
        RegisterEngineEventNames();
        // Upper and mixed case must give the same name in hashed mode, so the spelling a caller
        // uses for an event does not matter there.
        EXPECT_EQ(ENGINE_SeeTock, FName::FromText("SEETOCK"));
        EXPECT_EQ(ENGINE_SeeTock, FName::FromText("SeeTock"));
        EXPECT_EQ(ENGINE_plog, FName::FromText("PLOG"));
    }
    // The flag is back to its old value here, but the event names are still the hashed ones.
    // Without this call they would stay that way for every test that runs later in the same
    // process.
    RegisterEngineEventNames();
    EXPECT_EQ(ENGINE_SeeTock, FName::FromText("SeeTock"));
}

// Shows that the copy ends with its own terminator and, for an empty string, writes nothing more
// than that.
TEST_F(NativeLookupHelpers, CopyStringTextCopiesTheTerminator)
{
    char Buffer[8];
    // Filling with 'x' makes sure a terminator found afterwards came from the call and was not
    // already in the buffer. "abc" needs four of the eight bytes.
    std::memset(Buffer, 'x', sizeof(Buffer));
    CopyStringText(FString("abc"), Buffer);
    EXPECT_STREQ(Buffer, "abc");
    std::memset(Buffer, 'x', sizeof(Buffer));
    CopyStringText(FString(), Buffer);
    EXPECT_EQ(Buffer[0], 0);
    // The second byte keeps its filler, so an empty string touches exactly one byte of the target.
    EXPECT_EQ(Buffer[1], 'x');
}

// Builds one interaction per flag combination, ticks the list once and reads back which of them
// recorded the event.
TEST_F(NativeLookupHelpers, OnlyTickingNonNativeInteractionsHearTick)
{
    // The class records its "Tick" events, so EventsOf can tell later whether each object was
    // called.
    UClass* Class = MakeRecordingClass("TickedInteraction", {"Tick"}, ATickedInteraction::StaticClass());
    TArray<UInteraction*> List;
    // Position in this array is position in List. Entries 0 and 4 want ticks and are not native,
    // so they must hear the event; entry 1 is ruled out by the native flag, and entries 2 and 3
    // never asked. INTERACT_Visible in entry 4 shows that an unrelated flag changes nothing.
    const u32 Flags[] = {INTERACT_WantsTick, INTERACT_WantsTick | INTERACT_Native, 0, INTERACT_Native,
                         INTERACT_WantsTick | INTERACT_Visible};
    for (u32 Flag : Flags)
    {
        // The name is taken from the list length before the object is added, which gives I0 to I4
        // and keeps the names distinct.
        UInteraction* Interaction =
            static_cast<UInteraction*>(Spawn(Class, ("I" + std::to_string(List.Num())).c_str()));
        Interaction->InteractionFlags = Flag;
        List.AddItem(Interaction);
    }
    // A null entry must be stepped over. No check names it: getting through the call below is the
    // proof.
    List.AddItem(nullptr);
    TickInteractionList(List, 0.25f);
    const std::vector<std::string> Ticked{"Tick"};
    // Compared with a one-element list, so the event must have arrived exactly once. The delta
    // time passed above is not checked.
    EXPECT_EQ(EventsOf(List[0]), Ticked);
    EXPECT_TRUE(EventsOf(List[1]).empty());
    EXPECT_TRUE(EventsOf(List[2]).empty());
    EXPECT_TRUE(EventsOf(List[3]).empty());
    EXPECT_EQ(EventsOf(List[4]), Ticked);
}

} // namespace
