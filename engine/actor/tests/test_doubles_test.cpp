// The shared test doubles of the engine tests: the script-event recorder,
// the native-call harness and the scripted random numbers.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/frand_script.h"
#include "engine/actor/tests/support/native_call.h"

#include "core/object/properties.h"
#include "core/math/vector.h"
#include "core/text/names.h"

#include <gtest/gtest.h>

namespace
{

using EventRecorder = EventRecorderTest;

TEST_F(EventRecorder, ProbeEventsFollowTheStateMaskOthersAlwaysArrive)
{
    // The masks below hard-code bit 10 for Falling, so the test stops here if its name index is no
    // longer 310.
    ASSERT_EQ(N("Falling").GetIndex(), 310);
    UClass* Class = MakeClass("Faller", UEventRecorderBase::StaticClass());
    AddRecordingHandler(Class, "Falling");
    AddRecordingHandler(Class, "ZoneChange");
    // Only bit 10 is set. ZoneChange still arrives in this state, which shows that the mask does
    // not gate it.
    AddState(Class, "Probing", nullptr, u64(1) << 10);
    // Every bit but 10 is set, so Falling is the one event of the two that this state drops.
    AddState(Class, "Deaf", nullptr, ~(u64(1) << 10));
    FinishClass(Class);
    UObject* Object = Spawn(Class, "F1");
    Object->CreateStateFrame();

    ASSERT_TRUE(Object->GotoState(N("Deaf")));
    RaiseEvent(Object, "Falling");
    RaiseEvent(Object, "ZoneChange");
    ASSERT_TRUE(Object->GotoState(N("Probing")));
    RaiseEvent(Object, "Falling");
    RaiseEvent(Object, "ZoneChange");
    // Deaf lets through ZoneChange alone, then Probing lets through Falling and ZoneChange, which
    // makes three records from four raised events.
    EXPECT_EQ(EventsOf(Object), (std::vector<std::string>{"ZoneChange", "Falling", "ZoneChange"}));
}

TEST_F(EventRecorder, BoolEventsReadTheirHandlersAnswerOrZero)
{
    UClass* Class = MakeClass("Asker", UEventRecorderBase::StaticClass());
    AddRecordingHandler(Class, "WantsYes", 1);
    AddRecordingHandler(Class, "WantsNo", 0);
    FinishClass(Class);
    UObject* Object = Spawn(Class, "A1");
    EXPECT_EQ(RaiseEvent(Object, "WantsYes"), 1u);
    EXPECT_EQ(RaiseEvent(Object, "WantsNo"), 0u);
    // The return value cannot tell a missing handler from one that answers 0; the recorded list
    // below can, as an unhandled event leaves no entry.
    EXPECT_EQ(RaiseEvent(Object, "NobodyHandlesThis"), 0u);
    EXPECT_EQ(EventsOf(Object), (std::vector<std::string>{"WantsYes", "WantsNo"}));
}

// A native in the engine's calling form: int Count, optional vector Where,
// optional vector Offset, out int Seen. Reports which vectors were given.
class UHarnessProbe : public UObject
{
    DECLARE_CLASS(UHarnessProbe, UObject, 0, Core)
    UHarnessProbe() {}
    // Operands are consumed from the frame one after another, so the reads must follow the
    // parameter order: Count, the two vectors, Seen, then the end token.
    u32 execProbe(FScriptFrame& Stack, void* Result)
    {
        const s32 Count = ReadParam<s32>(Stack);
        for (s32 i = 0; i < 2; i++)
        {
            alignas(16) u8 Temp[16] = {};
            // The returned code says where the operand's value lies: in Temp itself, at
            // GVarAddress for a variable, or behind a pointer stored in Temp.
            const u32 Code = Stack.Step(Stack.Object, Temp);
            const u8* Where = Temp;
            if (Code == NR_Variable)
                Where = GVarAddress;
            else if (Code == NR_ValuePointer)
                Where = TakeValuePointer(Temp);
            Given[i] = (Code & 0x103) == 0;
            // Copies the first three floats only; the fourth keeps its zero from the member
            // initialiser. An omitted vector leaves its entry untouched.
            if (Given[i]) std::memcpy(&Vectors[i], Where, 12);
        }
        u8* Seen = ReadOutParam(Stack);
        FinishParms(Stack);
        // The out address was taken before the end token was consumed, and a null one skips the
        // write.
        if (Seen) std::memcpy(Seen, &Count, 4);
        *static_cast<s32*>(Result) = Count + 1;
        return NR_Value;
    }
    // Kept on the object so that the test can inspect them after the call returns.
    bool Given[2] = {};
    FVector Vectors[2] = {};
};

class NativeHarness : public ScriptTest
{
};

TEST_F(NativeHarness, OmittedAndZeroOptionalsAndTheEndToken)
{
    UHarnessProbe* Probe = new (Pkg, N("Probe")) UHarnessProbe;
    ASSERT_NE(Probe, nullptr);
    // A function whose local block holds the out parameter the operands name.
    UClass* Host = MakeClass("HarnessHost");
    UFunction* Frame = AddFunction(Host, "Frame");
    // Seen is the only property, so it lies at the start of the local block, where the test reads
    // it back.
    AddProperty<UIntProperty>(Frame, "Seen", CPF_Parm | CPF_OutParm);
    FinishFunction(Frame, "Return ReturnNothing");
    FinishClass(Host);
    alignas(16) u8 Locals[64] = {};
    FNativeCallHarness Harness(Resolver(), Locals);
    alignas(16) u8 Result[32] = {};

    // Where omitted, Offset passed as a zero vector constant.
    FNativeCallResult R = Harness.Call(Probe, static_cast<FNativeFunction>(&UHarnessProbe::execProbe),
                                       "IntConst 41 Nothing VectorConst 0 0 0 LocalVariable Seen", Result);
    ASSERT_EQ(R.Error, "");
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_FALSE(Probe->Given[0]);
    // An omitted vector would leave zeros in Vectors[1] too, so this flag is what proves that an
    // explicit zero vector counts as given.
    EXPECT_TRUE(Probe->Given[1]);
    EXPECT_EQ(Probe->Vectors[1], (FVector{0, 0, 0, 0}));
    s32 Seen = 0;
    std::memcpy(&Seen, Locals, 4);
    EXPECT_EQ(Seen, 41);
    // Count 41 comes back as 41 + 1, found in the result buffer through the returned code.
    EXPECT_EQ(*reinterpret_cast<const s32*>(FNativeCallHarness::ValueOf(R.Code, Result)), 42);
}

TEST(FrandScript, ScriptedThenRealAndCounted)
{
    appRandInit(7);
    const float RealFirst = appFrand();
    // Seeding again with the same value rewinds the generator, so its next real draw must equal
    // RealFirst.
    appRandInit(7);
    {
        // The first list feeds appFrand and the second appSeededFrand; each is used up
        // independently of the other.
        ScopedFrandScript Script({0.25f, 0.5f}, {0.75f});
        EXPECT_EQ(appFrand(), 0.25f);
        EXPECT_EQ(appSeededFrand(), 0.75f);
        EXPECT_EQ(appFrand(), 0.5f);
        EXPECT_EQ(appFrand(), RealFirst); // queue empty: the generator, untouched so far
        // Draws past the end of the queue count as well: two scripted values and one real one.
        EXPECT_EQ(Script.Draws(0), 3);
        EXPECT_EQ(Script.Draws(1), 1);
    }
    // Leaving the scope removes the override, so later tests draw real numbers again.
    EXPECT_EQ(GFrandOverride, nullptr);
}

} // namespace
