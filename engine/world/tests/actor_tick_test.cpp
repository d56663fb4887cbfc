// The actor's tick road: timers, life span, state code and latent waits,
// and the switch into the active tick list.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/tests/support/test_level.h"

#include "core/script/script.h"
#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

namespace
{

// Counts the events it is asked to raise and, when told, answers true to
// them (the life-span handler keeps the actor); runs test natives as state
// code: 4021 ends the code, 4022 changes state each time.
class AScriptedActor : public ATestActor
{
    DECLARE_CLASS(AScriptedActor, ATestActor, 0, Core)
public:
    AScriptedActor() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        (void)Function;
        Events++;
        if (AnswerTrue && Parms)
        {
            const u32 One = 1;
            std::memcpy(Parms, &One, 4);
        }
    }
    void PerformPhysics(float DeltaTime) override
    {
        (void)DeltaTime;
        PhysicsSteps++;
    }
    DECLARE_NATIVE(EndCode)
    DECLARE_NATIVE(ChangeState)
    s32 Events = 0;
    s32 PhysicsSteps = 0;
    s32 TokensRun = 0;
    bool AnswerTrue = false;
};

u32 AScriptedActor::execEndCode(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    TokensRun++;
    Stack.Code = nullptr;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AScriptedActor, EndCode, 4021)

u32 AScriptedActor::execChangeState(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    TokensRun++;
    FObjectStateFrame& Frame = static_cast<FObjectStateFrame&>(Stack);
    Frame.StateNode = reinterpret_cast<UState*>(uintptr_t(0x1000 + 0x10 * TokensRun));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AScriptedActor, ChangeState, 4022)

class ActorTick : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(
            UObject::FindOrCreatePackage(nullptr, FName::FromText("ActorTickTests", 1)), "AT");
        Actor = Builder->AddActor<AScriptedActor>("Scripted");
    }
    // Starts state code on Code with the latent action Latent pending.
    void StartStateCode(u8* Code, s32 Latent)
    {
        Actor->CreateStateFrame();
        ASSERT_NE(Actor->StateFrame, nullptr);
        Actor->StateFrame->Code = Code;
        Actor->StateFrame->LatentAction = Latent;
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    AScriptedActor* Actor = nullptr;
};

TEST_F(ActorTick, TimerRaisesOnceAndKeepsTheRemainder)
{
    struct
    {
        u32 Repeats;
        float ExpectedInterval;
    } Cases[] = {{0, 0.0f}, {RF_TimerRepeats, 0.5f}};
    for (const auto& Case : Cases)
    {
        Actor->Events = 0;
        Actor->RuntimeFlags = Case.Repeats;
        Actor->TimerInterval = 0.5f;
        Actor->TimerElapsed = 0.0f;
        Actor->UpdateTimers(1.3f);
        EXPECT_EQ(Actor->Events, 1);
        EXPECT_NEAR(Actor->TimerElapsed, 0.3f, 1e-5f);
        EXPECT_EQ(Actor->TimerInterval, Case.ExpectedInterval);
    }
}

TEST_F(ActorTick, LifeSpanExpiresWithoutPhysics)
{
    ULevel* Level = Builder->Level;
    Actor->PhysicsMode = PHYS_Falling;
    Actor->LifeRemaining = 0.0f; // unlimited
    Actor->TickScriptAndPhysics(1.0f);
    EXPECT_EQ(Level->PendingDestroy, nullptr);
    EXPECT_EQ(Actor->PhysicsSteps, 1);

    // A handler answering true keeps the actor; still no physics this frame.
    Actor->AnswerTrue = true;
    Actor->LifeRemaining = 0.00005f;
    Actor->TickScriptAndPhysics(0.0f);
    EXPECT_EQ(Level->PendingDestroy, nullptr);
    EXPECT_EQ(Actor->PhysicsSteps, 1);

    Actor->AnswerTrue = false;
    Actor->LifeRemaining = 0.00005f;
    Actor->TickScriptAndPhysics(0.0f);
    EXPECT_EQ(Level->PendingDestroy, Actor);
    EXPECT_TRUE(Actor->IsBeingDeleted());
    EXPECT_EQ(Actor->PhysicsSteps, 1);
}

TEST_F(ActorTick, SleepEndsOnTheSecondPoll)
{
    // The state code's tokens here are single bytes: run the end token
    // through a table entry of its own.
    const Native Saved = GNativeTable[0xF0];
    GNativeTable[0xF0] = GNativeTable[4021];
    u8 EndCode[] = {0xF0};
    StartStateCode(EndCode, 384);
    Actor->LatentValue = 0.1f;
    Actor->RunStateCode(0.05f);
    EXPECT_EQ(Actor->StateFrame->LatentAction, 384);
    EXPECT_EQ(Actor->TokensRun, 0);
    Actor->RunStateCode(0.05f);
    EXPECT_EQ(Actor->StateFrame->LatentAction, 0);
    EXPECT_EQ(Actor->TokensRun, 1); // the code resumes in the same call
    GNativeTable[0xF0] = Saved;
}

TEST_F(ActorTick, FifthStateChangeStopsTheCall)
{
    const Native Saved = GNativeTable[0xF1];
    GNativeTable[0xF1] = GNativeTable[4022];
    u8 Code[16];
    std::memset(Code, 0xF1, sizeof(Code));
    StartStateCode(Code, 0);
    Actor->RunStateCode(0.05f);
    EXPECT_EQ(Actor->TokensRun, 5);
    EXPECT_EQ(Actor->StateFrame->Code, Code + 5);
    Actor->RunStateCode(0.05f); // the rest runs next frame
    EXPECT_EQ(Actor->TokensRun, 10);
    GNativeTable[0xF1] = Saved;
    Actor->StateFrame->Code = nullptr;
}

TEST_F(ActorTick, InterpolationWaitEndsWhenNotInterpolating)
{
    // Polled through the state-code road, like the sleep above.
    const Native Saved = GNativeTable[0xF0];
    GNativeTable[0xF0] = GNativeTable[4021];
    u8 EndCode[] = {0xF0};
    StartStateCode(EndCode, 302);
    Actor->MotionFlags = MF_Interpolating;
    Actor->RunStateCode(0.05f);
    EXPECT_EQ(Actor->StateFrame->LatentAction, 302);
    EXPECT_EQ(Actor->TokensRun, 0);
    Actor->MotionFlags = 0;
    Actor->RunStateCode(0.05f);
    EXPECT_EQ(Actor->StateFrame->LatentAction, 0);
    EXPECT_EQ(Actor->TokensRun, 1);
    GNativeTable[0xF0] = Saved;
}

TEST_F(ActorTick, ActiveSwitchCachesTheSlotAndKeepsTheStamp)
{
    const s32 SavedMode = GTickListMode;
    GTickListMode = 1;
    AActor* Other = Builder->AddActor<AScriptedActor>("Other");
    Other->SetAITickActive(1);
    Actor->TickSlot = 0xABCD0000u | 0x3Fu;
    Actor->SetAITickActive(1);
    EXPECT_EQ(Actor->TickSlot, 0xABCD0000u | (1u << 6));
    Actor->SetAITickActive(0);
    EXPECT_EQ(Builder->Level->ActiveTickActors.FreeCount, 1);
    GTickListMode = 0;
    Other->SetAITickActive(0); // group mode: nothing
    EXPECT_EQ(Builder->Level->ActiveTickActors.FreeCount, 1);
    GTickListMode = SavedMode;
}

// Script handlers on an actor class: the gate drops every event until the
// level info enables them; then Timer and Tick reach their handlers.
class ActorEvents : public EventRecorderTest
{
};

TEST_F(ActorEvents, PassOnlyWhileTheLevelInfoEnablesThem)
{
    UClass* Class = MakeRecordingClass("GatedActor", {"Tick", "Timer"}, ATestActor::StaticClass());
    AActor* Actor = static_cast<AActor*>(Spawn(Class, "Gated"));
    ALevelInfo* Info = static_cast<ALevelInfo*>(Spawn(ATestLevelInfo::StaticClass(), "Info"));
    Actor->LevelInfo = Info;
    Actor->TickScriptAndPhysics(0.05f);
    EXPECT_TRUE(EventsOf(Actor).empty());
    Info->ModeFlags |= LIF_EventsEnabled;
    Actor->TimerInterval = 0.5f;
    Actor->UpdateTimers(0.5f);
    Actor->TickScriptAndPhysics(0.05f);
    EXPECT_EQ(EventsOf(Actor), (std::vector<std::string>{"Timer", "Tick"}));
}

} // namespace
