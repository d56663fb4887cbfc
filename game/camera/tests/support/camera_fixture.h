// Test support for the player camera: a camera of a script class with the
// camera states the collision placement tests, its view (the game's player
// controller, of a script class with the player states) and that view's
// pawn (with "s_CollisionFix"), both answering the camera's vector events
// from a table, in the framework test world with scripted traces; natives
// run through the native-call harness. The frame's delta time is 0.1 s
// unless a test sets another.
#pragma once

#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"
#include "game/korvath.h"
#include "game/player/player_controller.h"

#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/world/level.h"

#include "core/object/properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ATestKVTPlayerCam : public TNeutralActorSlots<AKVTPlayerCam>
{
    DECLARE_CLASS(ATestKVTPlayerCam, AKVTPlayerCam, 0, Core)
public:
    ATestKVTPlayerCam() {}
};

class ATestKVTJumpAnchor : public TNeutralActorSlots<AKVTJumpAnchor>
{
    DECLARE_CLASS(ATestKVTJumpAnchor, AKVTJumpAnchor, 0, Core)
public:
    ATestKVTJumpAnchor() {}
};

// The vector events the camera raises: each event's name is noted, and
// the vector answered for it (if any) is written into its block.
struct FCameraEventAnswers
{
    void Answer(UFunction* Function, void* Parms)
    {
        if (!Function) return;
        Raised.push_back(*Function->GetFName());
        const auto Found = Vectors.find(Raised.back());
        if (Found != Vectors.end() && Parms) std::memcpy(Parms, &Found->second, 3 * sizeof(float));
    }
    std::vector<std::string> Raised;
    std::map<std::string, FVector> Vectors;
};

// The view's pawn, answering "GetCameraRefPosition" and "GetCameraAimPoint".
class ATestKVTCamPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(ATestKVTCamPawn, AEPawn, 0, Core)
public:
    ATestKVTCamPawn() {}
    void CallEvent(UFunction* Function, void* Parms) override { Events.Answer(Function, Parms); }
    FCameraEventAnswers Events;
};

// The view: the game's player controller, answering "GetLockedAimPoint".
class ATestKVTCamView : public TNeutralActorSlots<AKVTPlayerController>
{
    DECLARE_CLASS(ATestKVTCamView, AKVTPlayerController, 0, Core)
public:
    ATestKVTCamView() {}
    void CallEvent(UFunction* Function, void* Parms) override { Events.Answer(Function, Parms); }
    FCameraEventAnswers Events;
};

class KVTCameraTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterTarsisEventNames();
        RegisterKorvathEventNames();
        SavedDelta = GTickDeltaTime;
        GTickDeltaTime = 0.1f;
        World = std::make_unique<FFrameworkWorld>(Pkg, "KC");
        World->Traces.bClearByDefault = true;

        UClass* CamClass = MakeClass("KVTCamScript", ATestKVTPlayerCam::StaticClass());
        UState* Walking = AddState(CamClass, "s_WalkingCam");
        FinishState(Walking, kStopState);
        // The variants extend the walking state: they are tested first.
        for (const char* Variant :
             {"s_WalkRoofToWallSlideCam", "s_WallSlideToRoofCam", "s_AnchorPointAnticipation"})
            FinishState(AddState(CamClass, Variant, Walking), kStopState);
        FinishState(AddState(CamClass, "s_OrbitCam"), kStopState);
        FinishClass(CamClass);
        Cam = Place<ATestKVTPlayerCam>(CamClass, "KCCam");

        UClass* ViewClass = MakeClass("KVTViewScript", ATestKVTCamView::StaticClass());
        AddFunction(ViewClass, "GetLockedAimPoint");
        for (const char* State :
             {"s_PlayerDiveRoll", "s_PlayerWallSlide", "s_PlayerCeilingSlide", "s_PlayerFall", "s_PlayerRun"})
            FinishState(AddState(ViewClass, State), kStopState);
        FinishClass(ViewClass);
        View = Place<ATestKVTCamView>(ViewClass, "KCView");
        View->AttachFlags |= AF_Movable;
        View->FieldOfView = 85.0f;

        UClass* PawnClass = MakeClass("KVTViewPawnScript", ATestKVTCamPawn::StaticClass());
        for (const char* Event : {"GetCameraRefPosition", "GetCameraAimPoint"})
            AddFunction(PawnClass, Event);
        FinishState(AddState(PawnClass, "s_CollisionFix"), kStopState);
        FinishState(AddState(PawnClass, "s_Standing"), kStopState);
        FinishClass(PawnClass);
        Pawn = Place<ATestKVTCamPawn>(PawnClass, "KCPawn");
        Pawn->KindFlags |= KF_Pawn | KF_PlayerKind;
        Pawn->Controller = View;
        View->Pawn = Pawn;
        View->EPawn = Pawn;
        Cam->PlayerController = View;
        Cam->CollisionExtent = 16.0f;
        Cam->GotoState(N("s_WalkingCam"));
        Symbols["Cam"] = Cam;
    }
    void TearDown() override
    {
        World.reset();
        GTickDeltaTime = SavedDelta;
        EventRecorderTest::TearDown();
    }
    // An actor of a finished script class in the world's level, with its
    // state frame.
    template <class T> T* Place(UClass* Class, const char* Name)
    {
        T* Actor = static_cast<T*>(UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        Actor->Level = World->Level;
        Actor->LevelInfo = World->Info;
        Actor->LevelIndex = World->Level->Actors.AddItem(Actor);
        Actor->CreateStateFrame();
        return Actor;
    }
    // A mount: an actor of a script class that declares the vector
    // MountOffset, set to Offset.
    ATestActor* MakeMount(const char* ClassName, const char* Name, const FVector& Offset)
    {
        UStruct* Vector = CreateObject<UStruct>(UStruct::StaticClass(), Pkg, N("Vector"), 0);
        for (const char* Axis : {"X", "Y", "Z"})
            AddProperty<UFloatProperty>(Vector, Axis);
        Vector->LayoutProperties(Ar, 1);
        UClass* MountClass = MakeClass(ClassName, ATestActor::StaticClass());
        AddProperty<UStructProperty>(MountClass, "MountOffset")->Struct = Vector;
        FinishClass(MountClass);
        ATestActor* Mount = Place<ATestActor>(MountClass, Name);
        SetMountOffset(Mount, Offset);
        return Mount;
    }
    static void SetMountOffset(ATestActor* Mount, const FVector& Offset)
    {
        const UStructProperty* P =
            FindFieldOfClass<UStructProperty>(Mount->GetClass(), FName::FromText("MountOffset", 1));
        ASSERT_NE(P, nullptr);
        std::memcpy(reinterpret_cast<u8*>(Mount) + P->Offset, &Offset, 3 * sizeof(float));
    }
    // Runs a camera native over the operand listing; it answers no value and
    // steps over the end of its parameters.
    void RunNative(u32 (AKVTPlayerCam::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        alignas(16) u8 Result[32] = {};
        FNativeCallHarness Harness(Resolver(), Locals);
        const FNativeCallResult R = Harness.Call(Cam, static_cast<FNativeFunction>(Native), Operands, Result);
        EXPECT_TRUE(R.EndStepped) << Operands << R.Error;
        EXPECT_EQ(R.Code, u32(NR_NoValue)) << Operands;
    }
    // The view stands at Expected (within 0.05 units on each axis).
    void ExpectView(const FVector& Expected, const char* What)
    {
        EXPECT_NEAR(View->Location.X, Expected.X, 0.05f) << What;
        EXPECT_NEAR(View->Location.Y, Expected.Y, 0.05f) << What;
        EXPECT_NEAR(View->Location.Z, Expected.Z, 0.05f) << What;
    }
    void SetView(const FVector& Location, const FRotator& Rotation)
    {
        View->Location = Location;
        View->Rotation = Rotation;
    }

    static constexpr const char* kStopState = R"(
        begin: Stop
        labels: LabelTable Begin @begin None)";

    alignas(16) u8 Locals[64] = {};
    std::unique_ptr<FFrameworkWorld> World;
    ATestKVTPlayerCam* Cam = nullptr;
    ATestKVTCamView* View = nullptr;
    ATestKVTCamPawn* Pawn = nullptr;
    float SavedDelta = 0.0f;
};
