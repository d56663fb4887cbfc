// Test support for the actor's script natives: a level with a calling actor
// whose slots are the actor's own, ten 16-byte local variables V0..V9 for
// out and by-reference operands, a 96-byte result and a call that runs one
// native over an operand listing (see native_call.h).
#pragma once

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/actor/tests/support/own_slots_actor.h"
#include "engine/world/tests/support/test_level.h"

#include "core/object/properties.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The actor's own size setter and changed-list removal over the own-slots actor.
class ANativeCaller : public AOwnSlotsActor
{
    DECLARE_CLASS(ANativeCaller, AOwnSlotsActor, 0, Core)
public:
    ANativeCaller() {}
    s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height) override
    {
        return AActor::SetCollisionSize(SkipEncroachTest, Radius, Height);
    }
    void RemoveFromChangedList(s32 Flag) override { AActor::RemoveFromChangedList(Flag); }
};

// Records the arguments of the actor's PlayAnim (slot 74) and
// PlayAnimWithNotify (slot 78) as text, then runs the actor's own.
class AAnimRecorder : public ANativeCaller
{
    DECLARE_CLASS(AAnimRecorder, ANativeCaller, 0, Core)
public:
    AAnimRecorder() {}
    void PlayAnim(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC, float Rate,
                  float TweenTime) override
    {
        Calls.push_back("PlayAnim " + std::to_string(Channel) + " " + std::string(*Sequence) + " " +
                        std::to_string(Loop) + " " + std::to_string(OptionA) + " " + std::to_string(OptionB) +
                        " " + std::to_string(OptionC) + " " + F(Rate) + " " + F(TweenTime));
        AActor::PlayAnim(Channel, Sequence, Loop, OptionA, OptionB, OptionC, Rate, TweenTime);
    }
    void PlayAnimWithNotify(s32 Channel, FName Sequence, s32 SyncChannel, FName StartBone, float BlendAlpha,
                            float TweenTime, s32 Loop, s32 OptionA, s32 OptionC) override
    {
        Calls.push_back("PlayAnimWithNotify " + std::to_string(Channel) + " " + std::string(*Sequence) + " " +
                        std::to_string(SyncChannel) + " " + std::string(*StartBone) + " " + F(BlendAlpha) +
                        " " + F(TweenTime) + " " + std::to_string(Loop) + " " + std::to_string(OptionA) +
                        " " + std::to_string(OptionC));
    }
    std::vector<std::string> Calls;

private:
    static std::string F(float Value)
    {
        char Text[32];
        std::snprintf(Text, sizeof(Text), "%g", double(Value));
        return Text;
    }
};

class ActorNativeTest : public EventRecorderTest
{
protected:
    using FExec = u32 (AActor::*)(FScriptFrame&, void*);

    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Package(), "AN");
        Level = Builder->Level;
        Info = Builder->Info;
        UClass* Holder = MakeRecordingClass("NativeLocals", {});
        UFunction* Function = AddFunction(Holder, "Locals");
        for (s32 i = 0; i < 10; i++)
        {
            // Never laid out: each local is given its 16-byte slot by hand.
            UIntProperty* Local = AddProperty<UIntProperty>(Function, ("V" + std::to_string(i)).c_str());
            Local->Offset = 16 * i;
            Local->ElementSize = 16;
        }
        Self = Builder->AddActor<ANativeCaller>("Self");
        Self->DrawScale = 1.0f;
        Self->DrawScale3D = {1, 1, 1, 0};
        Self->AttachFlags |= AF_Movable;
        Symbols["Self"] = Self;
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    UObject* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("ActorNatives", 1)); }
    FName Named(const char* Text) { return FName::FromText(Text, 1); }

    // Runs Exec on Object (an actor, or any object with natives); the native
    // must step over the end token once.
    template <class TClass>
    FNativeCallResult Call(UObject* Object, u32 (TClass::*Exec)(FScriptFrame&, void*), const char* Operands)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        FNativeCallResult R = Harness.Call(Object, static_cast<FNativeFunction>(Exec), Operands, Result);
        EXPECT_TRUE(R.Error.empty()) << R.Error;
        EXPECT_TRUE(R.EndStepped) << Operands;
        return R;
    }
    // Fills the result with a marker, so a test sees whether a native wrote it.
    void MarkResult() { std::memset(Result, 0xAB, sizeof(Result)); }
    bool ResultUnwritten() const { return Result[0] == 0xAB && Result[3] == 0xAB; }

    template <class T> T& Var(s32 Index) { return *reinterpret_cast<T*>(Locals + 16 * Index); }
    template <class T> T ResultAs() const
    {
        T Value;
        std::memcpy(static_cast<void*>(&Value), Result, sizeof(T));
        return Value;
    }
    static FVector V(float X, float Y, float Z) { return {X, Y, Z, 0.0f}; }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    ALevelInfo* Info = nullptr;
    ANativeCaller* Self = nullptr;
    alignas(16) u8 Locals[160] = {};
    alignas(16) u8 Result[96] = {};
};
