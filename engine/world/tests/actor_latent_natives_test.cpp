// The actor's latent waits and their polls, the clock readings, Error and
// ConsoleCommand, the URL's map and the map transition, and the group hooks
// as byte code calls them.
#include "engine/world/tests/support/actor_native_fixture.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "engine/gameplay/navigation.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/ai_support.h"
#include "platform/host/kernel/host_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

// A group that records its members and alerts and answers a fixed member test.
class AAlertedGroup : public TNeutralActorSlots<AGroupAI>
{
    DECLARE_CLASS(AAlertedGroup, AGroupAI, 0, Core)
public:
    AAlertedGroup() {}
    // Answers the flag given to Group, not the size of Members. A group with nothing recorded
    // still counts as having members while bEmpty is 0.
    s32 HasNoMembers() override { return bEmpty; }
    void AlertNearGrenadeLanding(AActor* Actor, u8 Kind) override { Alerts.push_back({Actor, Kind}); }
    void AddGroupMember(AActor* Member) override { Members.push_back(Member); }
    s32 bEmpty = 0;
    std::vector<std::pair<AActor*, u8>> Alerts;
    std::vector<AActor*> Members;
};

// An engine whose commands print what the test gives them.
class UPrintingEngine : public UFakeEngine
{
    DECLARE_CLASS(UPrintingEngine, UFakeEngine, 0, Core)
public:
    UPrintingEngine() {}
    s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode) override
    {
        // The base class records the command in Commands, which the test reads. The lines are then
        // written one by one with no separator between them.
        UFakeEngine::Exec(Command, Ar, CompiledActions, TriggerMode);
        for (const std::string& Line : Printed)
            Ar.LogText(Line.c_str());
        return 1;
    }
    std::vector<std::string> Printed;
};

class ActorLatentNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        // The waits store their action number in the state frame and the polls read it there, so
        // the actor needs a frame before any latent native is called.
        Self->CreateStateFrame();
        ASSERT_NE(Self->StateFrame, nullptr);
        // String operands come from the variable S0 (V8 and V9): the call
        // harness runs no function whose code a string constant is read from.
        AddProperty<UStrProperty>(AddFunction(MakeRecordingClass("LatentTexts", {}), "Texts"), "S0")->Offset =
            128;
    }
    void TearDown() override
    {
        // The string lives in the harness's variable storage, so its memory is released by hand
        // before the base class tears down.
        Var<FString>(8).Empty();
        ActorNativeTest::TearDown();
    }
    // Polls the wait the state frame names until it ends (at most Limit
    // polls); answers the number of polls.
    s32 PollUntilDone(float Delta, s32 Limit)
    {
        for (s32 Polls = 1; Polls <= Limit; Polls++)
        {
            // The poll receives the frame time through its result pointer. The value is set anew
            // each round, so a poll that writes there cannot alter the next delta.
            float Parm = Delta;
            const s32 Action = Self->StateFrame->LatentAction;
            // Action 384 is the sleep. Any other number is polled as the interpolation wait, so a
            // further kind of wait needs its own branch here.
            if (Action == 384)
                Self->execPollSleep(*Self->StateFrame, &Parm);
            else
                Self->execPollFinishInterpolation(*Self->StateFrame, &Parm);
            if (Self->StateFrame->LatentAction == 0) return Polls;
        }
        // The wait was still running after Limit polls.
        return -1;
    }
    // This is only a view of the result storage, so no destructor frees the string. A test calls
    // Empty on it when it is done.
    FString& StringResult() { return *reinterpret_cast<FString*>(Result); }
    bool Listed(AActor* Actor)
    {
        s32 Index;
        return Level->ActiveTickActors.Find(Actor, Index);
    }
    AAlertedGroup* Group(const char* Name, u32 Flags, s32 bEmpty)
    {
        AAlertedGroup* G = Builder->AddActor<AAlertedGroup>(Name);
        G->GroupFlags = Flags;
        G->bEmpty = bEmpty;
        // Makes the group available to ObjectConst operands under its name. The list
        // Level->GroupActors is left to the test that needs it.
        Symbols[Name] = G;
        return G;
    }
};

TEST_F(ActorLatentNatives, SleepEndsWhenLessThanHalfAFrameIsLeft)
{
    Call(Self, &AActor::execSleep, "FloatConst 0");
    EXPECT_EQ(Self->StateFrame->LatentAction, 384);
    // Even a sleep of 0 is a wait: the action is set and it takes one poll to clear it.
    EXPECT_EQ(PollUntilDone(0.05f, 100), 1);

    Call(Self, &AActor::execSleep, "FloatConst 1");
    EXPECT_EQ(Self->LatentValue, 1.0f);
    // After 19 polls about 0.05 is left, more than half a frame (0.025). After 20 it is about 0
    // and the wait ends. The margin keeps a tiny rounding remainder from costing a 21st poll.
    EXPECT_EQ(PollUntilDone(0.05f, 100), 20);

    Call(Self, &AActor::execSleep, "FloatConst 3");
    Call(Self, &AActor::execFinishInterpolation, "");
    EXPECT_EQ(Self->StateFrame->LatentAction, 302) << "a new wait replaces the sleep";
    Self->MotionFlags |= MF_Interpolating;
    // While the flag is set no poll ends the wait, so all three are used up. Once it is cleared,
    // the next poll ends it.
    EXPECT_EQ(PollUntilDone(0.05f, 3), -1);
    Self->MotionFlags &= ~u32(MF_Interpolating);
    EXPECT_EQ(PollUntilDone(0.05f, 3), 1);
}

TEST_F(ActorLatentNatives, ClockReadingsFollowTheCycleCount)
{
    host::ScopedManualClock Clock(3000000);
    // The factor is a global shared with other tests, so it is saved here and put back at the end.
    const float SavedPerCycle = GSecondsPerCycle;
    GSecondsPerCycle = 0.001f / 333.0f;
    Call(Self, &AActor::execGetCpuCycles, "");
    // The manual clock stands still between the two readings, so they can be compared for
    // equality.
    EXPECT_EQ(ResultAs<u32>(), appCpuCycles());
    Call(Self, &AActor::execGetSystemTime, "");
    const float Before = ResultAs<float>();
    Clock->Advance(1000000);
    Call(Self, &AActor::execGetSystemTime, "");
    EXPECT_NEAR(ResultAs<float>() - Before, 1.0f, 0.01f);
    // The reading is the unsigned count: it falls back to near 0 on the wrap.
    Clock->Advance((u64(1) << 32) - Clock->NowMicroseconds() + 10);
    // The clock now stands at 2^32 + 10 microseconds. In 32 bits only 10 of them remain, hence a
    // reading below 0.001 seconds.
    Call(Self, &AActor::execGetSystemTime, "");
    EXPECT_LT(ResultAs<float>(), 0.001f);
    GSecondsPerCycle = SavedPerCycle;
}

TEST_F(ActorLatentNatives, ErrorWritesItsMessageAndDestroysTheActor)
{
    // A second actor is destroyed instead of Self, which the fixture goes on using.
    AActor* Doomed = Builder->AddActor<ANativeCaller>("Doomed");
    Var<FString>(8) = "bad state";
    const FNativeCallResult R = Call(Doomed, &AActor::execError, "LocalVariable S0");
    EXPECT_EQ(R.FrameLog, (std::vector<std::string>{"bad state"}));
    EXPECT_TRUE(IsDeleted(Doomed));
}

TEST_F(ActorLatentNatives, ConsoleCommandCollectsWhatTheEnginePrints)
{
    UPrintingEngine* Engine = new (Package(), Named("PrintingEngine")) UPrintingEngine;
    Level->Engine = Engine;
    Engine->Printed = {"first line", "second"};
    Var<FString>(8) = "stat fps";
    Call(Self, &AActor::execConsoleCommand, "LocalVariable S0");
    EXPECT_EQ(Engine->Commands, (std::vector<std::string>{"stat fps"}));
    // The lines are joined exactly as printed, with no line break or space added between them.
    EXPECT_STREQ(*StringResult(), "first linesecond");
    StringResult().Empty();

    Engine->Printed.clear();
    // S0 still holds the command. With nothing printed, the result is an empty string.
    Call(Self, &AActor::execConsoleCommand, "LocalVariable S0");
    EXPECT_EQ(StringResult().Len(), 0);
    StringResult().Empty();
    Level->Engine = nullptr;
}

TEST_F(ActorLatentNatives, LevelAndLauncherValues)
{
    Level->URL.Map = "LvS03A";
    Call(Self, &AActor::execGetURLMapName, "");
    EXPECT_STREQ(*StringResult(), "LvS03A");
    StringResult().Empty();
    Level->URL.Map.Empty();

    const s32 Saved = GMapTransitionParameter;
    // Starts from a value that neither call produces, so both writes are visible. A sign-extended
    // 200 would come out as -56.
    GMapTransitionParameter = -1;
    Call(Self, &AActor::execSetMapTransition, "ByteConst 200");
    EXPECT_EQ(GMapTransitionParameter, 200) << "zero-extended";
    // Without an operand the parameter falls back to 0 and does not keep the 200.
    Call(Self, &AActor::execSetMapTransition, "");
    EXPECT_EQ(GMapTransitionParameter, 0);
    GMapTransitionParameter = Saved;
}

TEST_F(ActorLatentNatives, GroupMembershipAndAITicking)
{
    AAlertedGroup* G = Group("Squad", 0, 0);
    Call(Self, &AActor::execEnableAITicking, "ObjectConst Squad IntConst 7");
    // A call without a group adds nothing, so Self is recorded once and not twice.
    Call(Self, &AActor::execEnableAITicking, "NoObject IntConst 7");
    EXPECT_EQ(G->Members, (std::vector<AActor*>{Self}));

    GTickListMode = 1;
    Call(Self, &AActor::execTickAIActor, "IntConst 1");
    EXPECT_TRUE(Listed(Self));
    // A missing operand counts as 0, which takes the actor off the list again.
    Call(Self, &AActor::execTickAIActor, "");
    EXPECT_FALSE(Listed(Self));
    GTickListMode = 0;
}

TEST_F(ActorLatentNatives, AlertGroupsPicksGroupsByKind)
{
    AAlertedGroup* Alertable = Group("Alertable", GROUP_Alertable, 0);
    AAlertedGroup* Calm = Group("Calm", 0x10, 0);
    AAlertedGroup* Empty = Group("Empty", GROUP_Alertable, 1);
    // The alert has to step over an empty entry and still reach the groups behind it.
    Level->GroupActors.AddItem(nullptr);
    for (AGroupAI* G :
         {static_cast<AGroupAI*>(Alertable), static_cast<AGroupAI*>(Calm), static_cast<AGroupAI*>(Empty)})
        Level->GroupActors.AddItem(G);

    const struct
    {
        const char* Operands;
        // Expected number of alerts for each kind: 0 reaches no group, 1 only those flagged
        // GROUP_Alertable, 2 also those without the flag.
        size_t Alertable, Calm;
    } Cases[] = {{"ByteConst 0", 0, 0}, {"ByteConst 1", 1, 0}, {"ByteConst 2", 1, 1}};
    for (const auto& Case : Cases)
    {
        // Cleared for each case so that the counts do not add up. Empty is not cleared, as it must
        // stay without alerts throughout.
        Alertable->Alerts.clear();
        Calm->Alerts.clear();
        Call(Self, &AActor::execAlertGroups, Case.Operands);
        EXPECT_EQ(Alertable->Alerts.size(), Case.Alertable) << Case.Operands;
        EXPECT_EQ(Calm->Alerts.size(), Case.Calm) << Case.Operands;
        EXPECT_TRUE(Empty->Alerts.empty()) << "a group without members is skipped";
    }
    // Reads what the last case left behind, so the case with kind 2 has to stay last in the table.
    EXPECT_EQ(Calm->Alerts[0], (std::pair<AActor*, u8>{Self, 2}));
}

TEST_F(ActorLatentNatives, FindListedActorByTagReadsTheGroupsMemberList)
{
    AAlertedGroup* G = Group("Holder", 0, 0);
    // The search goes through MemberList, which is separate from the Members vector that
    // AddGroupMember fills. Members stays empty in this test.
    UESList* List = new (Package(), Named("HolderMembers")) UESList;
    // The list must start out empty before Append links the first member to it.
    List->Head = nullptr;
    G->MemberList = List;
    AActor* Member = Builder->AddActor<ANativeCaller>("Member");
    Member->Tag = Named("Guard");
    List->Append(Member);
    Call(Self, &AActor::execFindListedActorByTag, "NameConst Guard ObjectConst Holder");
    EXPECT_EQ(ResultAs<AActor*>(), Member);
    Call(Self, &AActor::execFindListedActorByTag, "NameConst Guard ObjectConst Self");
    EXPECT_EQ(ResultAs<AActor*>(), nullptr) << "not a group";
    Call(Self, &AActor::execFindListedActorByTag, "NameConst Guard NoObject");
    // With no holder given the answer is None, as it is for an actor that is not a group.
    EXPECT_EQ(ResultAs<AActor*>(), nullptr);
}

} // namespace
