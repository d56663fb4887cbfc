// Script spawning, pools, destruction and the timer, called the way byte code
// calls them: defaults of omitted operands, the spawn tag, the pool ring, the
// pool answer of Destroy and the timer word.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "core/base/address_word.h"
#include "engine/world/tests/support/test_level.h"

#include "core/object/class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Answers DestroyActorPool with KeepAnswer in its out bool.
class APoolAnswerActor : public ATestActor
{
    DECLARE_CLASS(APoolAnswerActor, ATestActor, 0, Core)
public:
    APoolAnswerActor() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        ATestActor::CallEvent(Function, Parms);
        if (Function && Function->GetName() == std::string("DestroyActorPool"))
            *static_cast<u32*>(Parms) = KeepAnswer;
    }
    static inline u32 KeepAnswer = 0;
};

class ActorSpawnNatives : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        APoolAnswerActor::KeepAnswer = 0;
        Vector = {0, 0, 0, 0};
        Builder = std::make_unique<FTestLevelBuilder>(Package(), "SN");
        Level = Builder->Level;
        Class = MakeRecordingClass("NativeSpawned", {"BeginPlay", "DestroyActorPool"},
                                   APoolAnswerActor::StaticClass());
        Class->Defaults = APoolAnswerActor::StaticClass()->Defaults;
        Symbols["SpawnedClass"] = Class;
        Caller = Builder->AddActor<ATestActor>("Caller");
        Symbols["Caller"] = Caller;
        Caller->Location = {5, 6, 7, 0};
        Caller->Rotation = {100, 200, 300};
        // A "vector variable" V: a property at offset 0 of the locals, which
        // the harness points at Vector.
        UFunction* Holder = AddFunction(Class, "Holder");
        AddProperty<UIntProperty>(Holder, "V")->Offset = 0;
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    UObject* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("SpawnNatives", 1)); }
    FNativeCallResult Call(AActor* Self, FNativeFunction Native, const char* Operands)
    {
        FNativeCallHarness Harness(Resolver(), reinterpret_cast<u8*>(&Vector));
        return Harness.Call(Self, Native, Operands, Result);
    }
    AActor* ResultActor() const { return *reinterpret_cast<AActor* const*>(Result); }
    u32 ResultWord() const { return *reinterpret_cast<const u32*>(Result); }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    UClass* Class = nullptr;
    AActor* Caller = nullptr;
    // Static, so that its address fits the byte code's 32-bit value-pointer
    // word even when the fixture itself was allocated high.
    alignas(16) static inline FVector Vector{0, 0, 0, 0};
    alignas(16) u8 Result[32] = {};
};

FNativeFunction AsNative(u32 (AActor::*Exec)(FScriptFrame&, void*))
{
    return static_cast<FNativeFunction>(Exec);
}

TEST_F(ActorSpawnNatives, SpawnTakesTheCallersPlaceAndTheGivenTag)
{
    // Only a class: the caller's location and rotation, no owner, Tag None.
    FNativeCallResult R = Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
    ASSERT_EQ(R.Code, u32(NR_Value));
    EXPECT_TRUE(R.EndStepped);
    AActor* New = ResultActor();
    ASSERT_NE(New, nullptr);
    EXPECT_EQ(New->GetClass(), Class);
    EXPECT_EQ(New->Location.X, 5.0f);
    EXPECT_EQ(New->Location.Z, 7.0f);
    EXPECT_EQ(New->Rotation.Yaw, 200);
    EXPECT_EQ(New->Owner, nullptr);
    EXPECT_EQ(New->Tag, FName(NAME_None));

    // A tag with the owner omitted.
    R = Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass NoObject NameConst Door");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->Tag, N("Door"));

    // An explicit zero vector stays zero; an omitted one (Nothing) is Location.
    R = Call(Caller, AsNative(&AActor::execSpawn),
             "ObjectConst SpawnedClass NoObject NameConst None VectorConst 0 0 0");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->Location.X, 0.0f);
    R = Call(Caller, AsNative(&AActor::execSpawn),
             "ObjectConst SpawnedClass NoObject NameConst None Nothing RotationConst 0 5 0");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->Location.X, 5.0f);
    EXPECT_EQ(ResultActor()->Rotation.Yaw, 5);
    EXPECT_TRUE(R.EndStepped);

    // A variable operand is read in place, the value-pointer form too.
    Vector = {-3, 4, 0, 0};
    Call(Caller, AsNative(&AActor::execSpawn),
         "ObjectConst SpawnedClass NoObject NameConst None LocalVariable V");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->Location.X, -3.0f);
    Vector = {8, 4, 0, 0};
    R = Call(Caller, AsNative(&AActor::execSpawn),
             "ObjectConst SpawnedClass NoObject NameConst None Native 4011 LocalVariable V EndFunctionParms");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->Location.X, 8.0f);
    EXPECT_TRUE(R.EndStepped);

    // No class: nothing spawns, the result is null.
    const s32 Count = Level->Actors.Num();
    std::memset(Result, 0xAB, sizeof(Result));
    R = Call(Caller, AsNative(&AActor::execSpawn), "NoObject");
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_EQ(ResultActor(), nullptr);
    EXPECT_EQ(Level->Actors.Num(), Count);
}

TEST_F(ActorSpawnNatives, SpawnPassesTheSpawnLinkOn)
{
    Caller->SpawnLink = 0x1234;
    Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->SpawnLink, 0x1234u);
}

// A pawn is its own instigator: what it spawns (its weapon) names it, and
// what that spawns (the weapon's shot) names it too, whatever the pawn's own
// word holds.
TEST_F(ActorSpawnNatives, APawnsSpawnsNameItAlongTheChain)
{
    Caller->KindFlags |= KF_Pawn;
    Caller->SpawnLink = 0x1234;
    Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
    AActor* Weapon = ResultActor();
    ASSERT_NE(Weapon, nullptr);
    EXPECT_EQ(Weapon->SpawnLink, appPointerToWord(Caller));
    Call(Weapon, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
    ASSERT_NE(ResultActor(), nullptr);
    EXPECT_EQ(ResultActor()->SpawnLink, appPointerToWord(Caller));
}

TEST_F(ActorSpawnNatives, PoolRingAndPooledDestroy)
{
    AActor* Pool[3];
    for (AActor*& Actor : Pool)
    {
        Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
        Actor = ResultActor();
        ASSERT_NE(Actor, nullptr);
        EXPECT_EQ(Call(Actor, AsNative(&AActor::execAddInPool), "").Code, u32(NR_NoValue));
        EXPECT_NE(Actor->RuntimeFlags & RF_Dormant, 0u);
    }
    const AActor* Expected[] = {Pool[0], Pool[1], Pool[2], Pool[0]};
    for (const AActor* Want : Expected)
    {
        FNativeCallResult R =
            Call(Caller, AsNative(&AActor::execSpawnFromPool),
                 "ObjectConst SpawnedClass NoObject VectorConst 1 2 3 Nothing ObjectConst Caller");
        EXPECT_TRUE(R.EndStepped);
        ASSERT_EQ(ResultActor(), Want);
        EXPECT_EQ(Want->Location.Y, 2.0f);
        EXPECT_EQ(Want->Rotation.Roll, 300); // omitted: the caller's rotation
        EXPECT_EQ(Want->Owner, Caller);
    }
    Call(Caller, AsNative(&AActor::execSpawnFromPool), "NoObject");
    EXPECT_EQ(ResultActor(), nullptr);
    Call(Caller, AsNative(&AActor::execSpawnFromPool), "ObjectConst Caller");
    EXPECT_EQ(ResultActor(), nullptr); // a class without a pool

    // DestroyInPool parks a pooled actor again and answers the level's bool.
    std::memset(Result, 0xAB, sizeof(Result));
    Call(Pool[1], AsNative(&AActor::execDestroyInPool), "");
    EXPECT_LE(ResultWord(), 1u);
    EXPECT_NE(Pool[1]->RuntimeFlags & RF_Dormant, 0u);
}

TEST_F(ActorSpawnNatives, DestroyAsksThePoolHandlerFirst)
{
    Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
    AActor* Kept = ResultActor();
    ASSERT_NE(Kept, nullptr);
    APoolAnswerActor::KeepAnswer = 1;
    std::memset(Result, 0xAB, sizeof(Result));
    FNativeCallResult R = Call(Kept, AsNative(&AActor::execDestroy), "");
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_EQ(ResultWord(), 0u); // kept: reported as not destroyed
    EXPECT_FALSE(Kept->IsBeingDeleted());
    EXPECT_EQ(Level->Actors[Kept->LevelIndex], Kept);
    EXPECT_EQ(EventsOf(Kept).back(), "DestroyActorPool");

    APoolAnswerActor::KeepAnswer = 0;
    Call(Kept, AsNative(&AActor::execDestroy), "");
    EXPECT_EQ(ResultWord(), 1u);
    EXPECT_TRUE(Kept->IsBeingDeleted());
    // A native actor without the event is destroyed at once.
    AActor* Plain = Builder->AddActor<ATestActor>("Plain");
    Call(Plain, AsNative(&AActor::execDestroy), "");
    EXPECT_EQ(ResultWord(), 1u);
    EXPECT_TRUE(Plain->IsBeingDeleted());
}

TEST_F(ActorSpawnNatives, SetTimerArmsAndDisarms)
{
    struct FCase
    {
        const char* Operands;
        float Interval;
        bool Repeats;
    };
    const FCase Cases[] = {
        {"FloatConst 0.0 True", 0.0f, true},
        {"FloatConst 2.0 False", 2.0f, false},
        {"FloatConst 1.5", 1.5f, false},
        {"", 0.0f, false},
    };
    for (const FCase& Case : Cases)
    {
        Caller->TimerElapsed = 9.0f;
        Caller->RuntimeFlags ^= RF_TimerRepeats;
        FNativeCallResult R = Call(Caller, AsNative(&AActor::execSetTimer), Case.Operands);
        EXPECT_EQ(R.Code, u32(NR_NoValue)) << Case.Operands;
        EXPECT_TRUE(R.EndStepped) << Case.Operands;
        EXPECT_EQ(Caller->TimerInterval, Case.Interval) << Case.Operands;
        EXPECT_EQ(Caller->TimerElapsed, 0.0f) << Case.Operands;
        EXPECT_EQ((Caller->RuntimeFlags & RF_TimerRepeats) != 0, Case.Repeats) << Case.Operands;
    }
}

TEST_F(ActorSpawnNatives, AnActorWithoutALevelGetsTheZeroResult)
{
    FCapturingLog Log;
    FOutputDevice* Saved = GLogDevice;
    GLogDevice = &Log;
    Caller->Level = nullptr;
    std::memset(Result, 0xAB, sizeof(Result));
    Call(Caller, AsNative(&AActor::execSpawn), "ObjectConst SpawnedClass");
    EXPECT_EQ(ResultActor(), nullptr);
    std::memset(Result, 0xAB, sizeof(Result));
    Call(Caller, AsNative(&AActor::execDestroy), "");
    EXPECT_EQ(ResultWord(), 0u);
    Call(Caller, AsNative(&AActor::execAddInPool), "");
    GLogDevice = Saved;
    EXPECT_EQ(Log.Lines.size(), 3u);
    Caller->Level = Level;
}

} // namespace
