// Object states: state changes with their events, auto states, labels and
// state code, probe masks, state queries and the saved state frame.
#include "core/tests/support/script_fixture.h"

namespace script_state_test
{
class ScriptStateTest : public ScriptTest
{
protected:
    // Class "Actorish": BeginState and EndState count; states Moving (label
    // Begin counts Steps and stops), Walking extends Moving (auto), Deaf
    // (masks Tick), Sticky (its EndState goes to Moving).
    void SetUp() override
    {
        ScriptTest::SetUp();
        Class = MakeClass("Actorish");
        Begins = AddProperty<UIntProperty>(Class, "Begins");
        Ends = AddProperty<UIntProperty>(Class, "Ends");
        Steps = AddProperty<UIntProperty>(Class, "Steps");
        Ticks = AddProperty<UIntProperty>(Class, "Ticks");
        FinishFunction(AddFunction(Class, "BeginState"),
                       "Native 4002 InstanceVariable Begins EndFunctionParms Return ReturnNothing");
        FinishFunction(AddFunction(Class, "EndState"),
                       "Native 4002 InstanceVariable Ends EndFunctionParms Return ReturnNothing");
        FinishFunction(AddFunction(Class, "Tick"),
                       "Native 4002 InstanceVariable Ticks EndFunctionParms Return ReturnNothing");

        Moving = AddState(Class, "Moving");
        VerifyScripts = false; // the label Broken lies outside the code on purpose
        FinishState(Moving, R"(
            begin: Native 4002 InstanceVariable Steps EndFunctionParms Stop
            far:   Native 4002 InstanceVariable Steps EndFunctionParms
                   Native 4002 InstanceVariable Steps EndFunctionParms Stop
            labels: LabelTable Begin @begin Far @far Broken 5000 None)");
        Walking = AddState(Class, "Walking", Moving, ~u64(0), ~u64(0), true);
        FinishState(Walking, "Stop");
        Deaf = AddState(Class, "Deaf", nullptr, ~(u64(1) << 36), ~u64(0));
        Sticky = AddState(Class, "Sticky");
        FinishFunction(AddFunction(Sticky, "EndState"), "Native 4004 NameConst Moving EndFunctionParms "
                                                        "Return ReturnNothing");
        FinishClass(Class);
        Object = Spawn(Class, "Obj");
        Object->CreateStateFrame();
    }
    s32 Var(UProperty* P) { return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(Object) + P->Offset); }
    // Runs state code until it stops, as the actor's state-code runner does.
    void RunStateCode()
    {
        FObjectStateFrame* Frame = Object->StateFrame;
        for (s32 Guard = 0; Frame->Code && Guard < 100; Guard++)
            Frame->Step(Object, GDiscardResult);
    }

    UClass* Class = nullptr;
    UIntProperty *Begins = nullptr, *Ends = nullptr, *Steps = nullptr, *Ticks = nullptr;
    UState *Moving = nullptr, *Walking = nullptr, *Deaf = nullptr, *Sticky = nullptr;
    UObject* Object = nullptr;
};
} // namespace script_state_test
using namespace script_state_test;

TEST_F(ScriptStateTest, StateChangesSendEndStateAndBeginState)
{
    EXPECT_EQ(Object->GetStateName(), Class->Name); // no state yet: the class
    struct Case
    {
        const char* Target;
        s32 Result;
        s32 Begins, Ends;
        const char* StateName;
    } Cases[] = {
        {"Moving", 1, 1, 0, "Moving"},   {"Moving", 1, 1, 0, "Moving"},    // the current state: no events
        {"Walking", 1, 2, 1, "Walking"}, {"Nowhere", 0, 2, 2, "Actorish"}, // unknown: no state, EndState sent
        {"None", 0, 2, 2, "Actorish"},                                     // from no state nothing is sent
        {"Auto", 1, 3, 2, "Walking"},                                      // the first auto state
    };
    for (const Case& C : Cases)
    {
        EXPECT_EQ(Object->GotoState(N(C.Target)), C.Result) << C.Target;
        EXPECT_EQ(Var(Begins), C.Begins) << C.Target;
        EXPECT_EQ(Var(Ends), C.Ends) << C.Target;
        EXPECT_EQ(Object->GetStateName(), N(C.StateName)) << C.Target;
        EXPECT_EQ(Object->StateFrame->Code, nullptr);
    }
    EXPECT_TRUE(Object->IsInState(N("Walking")));
    EXPECT_TRUE(Object->IsInState(N("Moving"))); // the state it extends
    EXPECT_FALSE(Object->IsCurrentState(N("Moving")));
    EXPECT_FALSE(Object->IsInState(N("Deaf")));

    UObject* Frameless = Spawn(Class, "Frameless");
    EXPECT_EQ(Frameless->GotoState(N("Moving")), 0);
    EXPECT_TRUE(Frameless->GetStateName().IsNone());
}

TEST_F(ScriptStateTest, AStateChangeInsideEndStatePreemptsTheOuterOne)
{
    ASSERT_EQ(Object->GotoState(N("Sticky")), 1);
    EXPECT_EQ(Object->GotoState(N("Deaf")), 2);
    EXPECT_EQ(Object->GetStateName(), N("Moving"));
    EXPECT_EQ(Object->ObjectFlags & OF_InEndState, 0u);
}

TEST_F(ScriptStateTest, GotoStateAndLabelRunsStateCodeFromTheLabel)
{
    ASSERT_EQ(Object->GotoState(N("Moving")), 1);
    Object->StateFrame->LatentAction = 321;
    // The current state with no label: straight to Begin, no events.
    EXPECT_EQ(Object->GotoStateAndLabel(N("Moving"), N("None")), 1);
    EXPECT_EQ(Object->StateFrame->LatentAction, 0);
    EXPECT_EQ(Var(Begins), 1);
    EXPECT_EQ(Var(Ends), 0);
    RunStateCode();
    EXPECT_EQ(Var(Steps), 1);

    // A label of the state it extends, found from Walking.
    EXPECT_EQ(Object->GotoStateAndLabel(N("Walking"), N("Far")), 1);
    EXPECT_EQ(Object->StateFrame->Node, Moving);
    RunStateCode();
    EXPECT_EQ(Var(Steps), 3);

    // A missing label or one pointing outside the code stops the state code.
    struct Case
    {
        const char* Label;
    } Cases[] = {{"Nowhere"}, {"Broken"}, {"None"}};
    for (const Case& C : Cases)
    {
        Object->GotoLabel(N("Begin"));
        ASSERT_NE(Object->StateFrame->Code, nullptr);
        EXPECT_FALSE(Object->GotoLabel(N(C.Label))) << C.Label;
        EXPECT_EQ(Object->StateFrame->Code, nullptr) << C.Label;
    }
}

TEST_F(ScriptStateTest, TheStateMaskDecidesWhichProbeEventsArrive)
{
    UFunction* Tick = Object->FindEventFunction(N("Tick"), 0);
    ASSERT_NE(Tick, nullptr);
    Object->CallEvent(Tick, nullptr);
    EXPECT_EQ(Var(Ticks), 1);
    ASSERT_EQ(Object->GotoState(N("Deaf")), 1);
    EXPECT_EQ(Object->StateFrame->ProbeMask, ~(u64(1) << 36));
    Object->CallEvent(Tick, nullptr);
    EXPECT_EQ(Var(Ticks), 1);
    // A state's own function wins over the class's unless looked up globally.
    EXPECT_EQ(Object->GotoState(N("Sticky")), 1);
    UFunction* StateEnd = Object->FindEventFunction(N("EndState"), 0);
    ASSERT_NE(StateEnd, nullptr);
    EXPECT_EQ(StateEnd->Outer, Sticky);
    EXPECT_EQ(Object->FindEventFunction(N("EndState"), 1)->Outer, Class);
    ReadyForScripts = 0;
    EXPECT_EQ(Object->FindEventFunction(N("EndState"), 0), nullptr);
}

TEST_F(ScriptStateTest, TheStateFrameSurvivesARoundTrip)
{
    ASSERT_EQ(Object->GotoStateAndLabel(N("Moving"), N("Far")), 1);
    Object->StateFrame->ProbeMask = 0x0123456789abcdefull;
    Object->StateFrame->LatentAction = 77;
    u8* Code = Object->StateFrame->Code;
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    appSerializeStateFrame(Object, Writer);

    UObject* Copy = Spawn(Class, "Copy");
    Copy->ObjectFlags |= OF_HasStateFrameData;
    FObjectReader Reader(Bytes);
    appSerializeStateFrame(Copy, Reader);
    ASSERT_NE(Copy->StateFrame, nullptr);
    EXPECT_EQ(Copy->StateFrame->Node, Moving);
    EXPECT_EQ(Copy->StateFrame->StateNode, Moving);
    EXPECT_EQ(Copy->StateFrame->ProbeMask, 0x0123456789abcdefull);
    EXPECT_EQ(Copy->StateFrame->LatentAction, 77);
    EXPECT_EQ(Copy->StateFrame->Code - Moving->Script.GetData(), Code - Moving->Script.GetData());

    // Without the flag an existing frame is dropped.
    Copy->ObjectFlags &= ~OF_HasStateFrameData;
    FObjectReader Again(Bytes);
    appSerializeStateFrame(Copy, Again);
    EXPECT_EQ(Copy->StateFrame, nullptr);
}
