// The per-class native look-ups in both name modes, their launcher slots, the
// numbered registration of the actor natives, the interaction tick fan-out
// and the text copy of the canvas video natives.
#include "engine/runtime/native_lookup.h"

#include "engine/actor/actor.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/runtime/info.h"
#include "engine/runtime/input.h"
#include "engine/runtime/volumes.h"

#include <gtest/gtest.h>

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

class ATickedInteraction : public UInteraction
{
    DECLARE_CLASS(ATickedInteraction, UInteraction, 0, Core)
public:
    ATickedInteraction() {}
    void ProjectToScreen(FVector&, const FVector&, const FVector*) override {}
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
