// Test support for the game's player controller: a controller whose events
// are noted with the first words of their parameter block (and answered
// from a table, without running script), its player character, and a
// fixture that puts one of a script class with the controller's events and
// states into the framework test world, with natives run through the
// native-call harness.
#pragma once

#include "game/korvath.h"
#include "game/player/player_controller.h"
#include "game/player/tests/support/recorded_events.h"

#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/engine_events.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/mesh/skeletal_mesh.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AEventKVTPlayerController : public TNeutralActorSlots<AKVTPlayerController>
{
    DECLARE_CLASS(AEventKVTPlayerController, AKVTPlayerController, 0, Core)
public:
    AEventKVTPlayerController() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    // A pinhole view of 90 degrees across the 480 x 272 screen (square
    // pixels); points behind the camera land off the screen.
    void ProjectWorldPoint(FVector& ScreenPoint, const FVector& WorldPoint, const FVector& CameraLocation,
                           const FRotator& CameraRotation) override
    {
        const FCoords View = GMathConstants.IdentityCoords.DivideByRotator(CameraRotation);
        const FVector D = WorldPoint - CameraLocation;
        const float Ahead = D.Dot(View.XAxis);
        if (!(Ahead > 0.0f))
        {
            ScreenPoint = {-1000.0f, -1000.0f, 0.0f, 0.0f};
            return;
        }
        ScreenPoint = {240.0f + 240.0f * D.Dot(View.YAxis) / Ahead,
                       136.0f - 240.0f * D.Dot(View.ZAxis) / Ahead, Ahead, 0.0f};
    }
    FRaisedEventLog Log;
};

// The player character with its own size change; its state changes and
// channel animations are noted instead of run.
class ATestKVTVessa : public TEPawnSlots<AKVTVessa>
{
    DECLARE_CLASS(ATestKVTVessa, AKVTVessa, 0, Core)
public:
    ATestKVTVessa() {}
    s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height) override
    {
        return AKVTVessa::SetCollisionSize(SkipEncroachTest, Radius, Height);
    }
    s32 GotoStateAndLabel(FName State, FName Label) override
    {
        StateChanges.push_back({State, Label});
        return 1;
    }
    void PlayAnimWithNotify(s32 Channel, FName Sequence, s32 SyncChannel, FName StartBone, float BlendAlpha,
                            float TweenTime, s32 Loop, s32 OptionA, s32 OptionC) override
    {
        Plays.push_back(
            {Channel, Sequence, SyncChannel, StartBone, BlendAlpha, TweenTime, Loop, OptionA, OptionC});
    }
    struct FPlay
    {
        s32 Channel;
        FName Sequence;
        s32 SyncChannel;
        FName StartBone;
        float BlendAlpha, TweenTime;
        s32 Loop, OptionA, OptionC;
    };
    std::vector<std::pair<FName, FName>> StateChanges;
    std::vector<FPlay> Plays;
};

// An actor, a framework pawn and an AI controller that note the events
// raised on them (and answer from their table) without running script.
class AEventTestActor : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(AEventTestActor, AActor, 0, Core)
public:
    AEventTestActor() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

class AEventTestEPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(AEventTestEPawn, AEPawn, 0, Core)
public:
    AEventTestEPawn() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

class AEventTestEAIController : public TNeutralActorSlots<AEAIController>
{
    DECLARE_CLASS(AEventTestEAIController, AEAIController, 0, Core)
public:
    AEventTestEAIController() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

// The game's shadow, track follower and a scene with neutral actor slots.
class ATestKVTShadow : public TNeutralActorSlots<AKVTShadow>
{
    DECLARE_CLASS(ATestKVTShadow, AKVTShadow, 0, Core)
public:
    ATestKVTShadow() {}
};

class ATestKVTTrackFollower : public TNeutralActorSlots<AKVTTrackFollower>
{
    DECLARE_CLASS(ATestKVTTrackFollower, AKVTTrackFollower, 0, Core)
public:
    ATestKVTTrackFollower() {}
};

class ATestKVTScene : public TNeutralActorSlots<ASceneManager>
{
    DECLARE_CLASS(ATestKVTScene, ASceneManager, 0, Core)
public:
    ATestKVTScene() {}
};

class KVTPlayerTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterTarsisEventNames();
        RegisterKorvathEventNames();
        RegisterEngineEventNames();
        World = std::make_unique<FFrameworkWorld>(Pkg, "KP");
        UClass* Class = MakeClass("KVTPlayerScript", AEventKVTPlayerController::StaticClass());
        for (const char* Event :
             {"SetFreeLookOn", "SetFreeLookOff", "SetEnergyBankMaximum", "PressingCircle", "LandCCHit",
              "AddGoal", "AddMultiMapInformation", "InitSceneManagerPatterns", "InitEMoverPatterns",
              "StartInitialPattern", "LaunchStartPatternsFromCheckPoint", "SendActorToPyrel",
              "ChangeSniperZoom", "NotifyCutSceneEnded"})
            AddFunction(Class, Event);
        // A state with an ending to play, one without, and a third.
        FinishState(AddState(Class, "s_Ending"), R"(
            begin: Stop
            end:   Stop
            labels: LabelTable Begin @begin AutoEnd @end None)");
        FinishState(AddState(Class, "s_Plain"), R"(
            begin: Stop
            other: Stop
            labels: LabelTable Begin @begin Other @other None)");
        FinishState(AddState(Class, "s_Next"), R"(
            begin: Stop
            labels: LabelTable Begin @begin None)");
        FinishState(AddState(Class, "s_PlayerDiveRoll"), R"(
            begin: Stop
            labels: LabelTable Begin @begin None)");
        FinishClass(Class);
        Class->Defaults = AEventKVTPlayerController::StaticClass()->Defaults;
        Player = static_cast<AEventKVTPlayerController*>(
            UObject::CreateObject(Class, Pkg, N("KVTPlayer"), 0, nullptr, GErrorDevice, 0));
        Player->Level = World->Level;
        Player->LevelInfo = World->Info;
        Player->LevelIndex = World->Level->Actors.AddItem(Player);
        Player->CreateStateFrame();
        Pawn = World->PlayerPawn;
        Player->Pawn = Pawn;
        Player->EPawn = Pawn;
        Vessa = World->AddActor<ATestKVTVessa>("KPVessa");
        Player->Vessa = Vessa;
        Player->InputFlags |= PLAYER_LocalViewer;
        Symbols["Player"] = Player;
        Symbols["KPVessa"] = Vessa;
        // Four 16-byte locals V0..V3 for out operands.
        UFunction* LocalsHolder = AddFunction(MakeClass("KVTNativeLocals"), "Locals");
        for (s32 i = 0; i < 4; i++)
        {
            UIntProperty* Local = AddProperty<UIntProperty>(LocalsHolder, ("V" + std::to_string(i)).c_str());
            Local->Offset = 16 * i;
            Local->ElementSize = 16;
        }
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    // An actor of a script class below T with a function for each of
    // Events (so that the event call finds them) and a state with a Begin
    // label for each of States, in the level.
    template <class T>
    T* AddEventActor(const char* ActorName, std::initializer_list<const char*> Events,
                     std::initializer_list<const char*> States = {})
    {
        UClass* Class = MakeClass((std::string(ActorName) + "Script").c_str(), T::StaticClass());
        for (const char* Event : Events)
            AddFunction(Class, Event);
        for (const char* State : States)
            FinishState(AddState(Class, State), R"(
                begin: Stop
                labels: LabelTable Begin @begin None)");
        FinishClass(Class);
        Class->Defaults = T::StaticClass()->Defaults;
        T* Actor =
            static_cast<T*>(UObject::CreateObject(Class, Pkg, N(ActorName), 0, nullptr, GErrorDevice, 0));
        Actor->Level = World->Level;
        Actor->LevelInfo = World->Info;
        Actor->LevelIndex = World->Level->Actors.AddItem(Actor);
        if (States.size()) Actor->CreateStateFrame();
        Symbols[ActorName] = Actor;
        return Actor;
    }
    // A native of any class run on Object; its value, or T{} for none.
    template <class T, class TClass>
    T RunOn(UObject* Object, u32 (TClass::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        FNativeCallResult R;
        const T Value = Harness.CallForValue<T>(Object, static_cast<FNativeFunction>(Native), Operands, &R);
        EXPECT_TRUE(R.EndStepped) << Operands;
        return Value;
    }
    template <class TClass>
    void RunNoValueOn(UObject* Object, u32 (TClass::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        alignas(16) u8 Result[32] = {};
        FNativeCallHarness Harness(Resolver(), Locals);
        const FNativeCallResult R =
            Harness.Call(Object, static_cast<FNativeFunction>(Native), Operands, Result);
        EXPECT_TRUE(R.EndStepped) << Operands;
        EXPECT_EQ(R.Code, u32(NR_NoValue)) << Operands;
    }
    template <class T>
    T Run(u32 (AKVTPlayerController::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        return RunOn<T>(Player, Native, Operands);
    }
    void RunNoValue(u32 (AKVTPlayerController::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        RunNoValueOn(Player, Native, Operands);
    }
    std::vector<std::string> Raised() const { return Player->Log.Names(); }
    // Gives Vessa a skeleton of the named bones, posed for this frame with
    // every bone at the identity (the caller moves the ones it needs); the
    // test clears Vessa's mesh and instance when done.
    USkeletalMeshInstance* PoseVessaSkeleton(const char* Prefix, std::initializer_list<const char*> Bones)
    {
        auto* Skeleton = new (Pkg, N((std::string(Prefix) + "Mesh").c_str())) USkeletalMesh;
        auto* Instance = new (Pkg, N((std::string(Prefix) + "Pose").c_str())) USkeletalMeshInstance;
        for (const char* Bone : Bones)
        {
            FMeshBone Entry;
            Entry.Name = N(Bone);
            Skeleton->RefSkeleton.AddItem(Entry);
            Instance->FinalBoneCoords.AddItem(GMathConstants.IdentityCoords);
        }
        Instance->SetMesh(Skeleton);
        Instance->SetActor(Vessa);
        Instance->MeshToWorld = GMathConstants.IdentityCoords;
        Instance->PoseStamp = 1;
        Instance->EvaluatedFrame = GFrameCounter; // posed for this frame already
        Vessa->Mesh = Skeleton;
        Vessa->MeshInstance = Instance;
        return Instance;
    }

    alignas(16) u8 Locals[64] = {};
    std::unique_ptr<FFrameworkWorld> World;
    AEventKVTPlayerController* Player = nullptr;
    ATestEPawn* Pawn = nullptr;
    ATestKVTVessa* Vessa = nullptr;
};
