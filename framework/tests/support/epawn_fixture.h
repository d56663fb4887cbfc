// Test support for the framework pawn: a test pawn (an AI pawn with the
// framework pawn's own slots) whose events are noted with the first bytes of
// their parameter block and answered from a table, and a fixture that puts
// one of a script class with those events into the framework test world,
// with a skeletal mesh and animation set on request.
#pragma once

#include "framework/tests/support/framework_world.h"
#include "framework/tarsis.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AEventEPawn : public TEPawnSlots<AEAIPawn>
{
    DECLARE_CLASS(AEventEPawn, AEAIPawn, 0, Core)
public:
    AEventEPawn() {}

    // The framework pawn's own answers of the slots the AI pawn overrides,
    // or, with bAISlots, the AI pawn's.
    bool bAISlots = false;
    s32 GotoStateAndLabel(FName State, FName Label) override
    {
        return bAISlots ? AEAIPawn::GotoStateAndLabel(State, Label) : AEPawn::GotoStateAndLabel(State, Label);
    }
    s32 CanSeeActor(u8 Mode, const FVector& Point, AActor* Other) override
    {
        return bAISlots ? AEAIPawn::CanSeeActor(Mode, Point, Other) : AEPawn::CanSeeActor(Mode, Point, Other);
    }
    void SetEnabled(s32 bEnable) override
    {
        bAISlots ? AEAIPawn::SetEnabled(bEnable) : AEPawn::SetEnabled(bEnable);
    }
    UESList* GetCandidateList() override
    {
        return bAISlots ? AEAIPawn::GetCandidateList() : AEPawn::GetCandidateList();
    }
    void GetEyePoint(FVector& Point, FVector& Direction) override
    {
        bAISlots ? AEAIPawn::GetEyePoint(Point, Direction) : AEPawn::GetEyePoint(Point, Direction);
    }
    s32 CanUseWeaponNow() override
    {
        return bAISlots ? AEAIPawn::CanUseWeaponNow() : AEPawn::CanUseWeaponNow();
    }
    void GetVisibilityBonePoints(TArray<FVector>& Points) override
    {
        bAISlots ? AEAIPawn::GetVisibilityBonePoints(Points) : AEPawn::GetVisibilityBonePoints(Points);
    }
    FName ChooseAlertAnim(UObject* Other, const FVector& Direction) override
    {
        return bAISlots ? AEAIPawn::ChooseAlertAnim(Other, Direction)
                        : AEPawn::ChooseAlertAnim(Other, Direction);
    }
    s32 CanStartMoving() override { return bAISlots ? AEAIPawn::CanStartMoving() : AEPawn::CanStartMoving(); }
    // Whether the pawn keeps its own rotation (slot 133); the framework pawn's
    // answer (no) unless a test sets it.
    bool bWantsOwnRotation = false;
    s32 WantsOwnRotation() override { return bWantsOwnRotation ? 1 : 0; }
    // Reachability (slot 112): 0x101 for the points whose X a test lists,
    // else the pawn's own answer.
    std::vector<float> ReachableX;
    s32 CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest) override
    {
        for (const float X : ReachableX)
            if (X == Dest.X) return 0x101;
        return AEAIPawn::CheckReachability(Dest, Goal, ReachFlags, FlyTest);
    }

    struct FEvent
    {
        std::string Name;
        u8 Parms[16];
    };
    // An answer: Bytes written at Offset of the parameter block.
    struct FAnswer
    {
        size_t Offset;
        std::vector<u8> Bytes;
    };
    std::vector<FEvent> Events;
    std::map<std::string, FAnswer> Answers;
    struct FPhysicsCall
    {
        u8 Mode;
        FVector FloorNormal;
    };
    std::vector<FPhysicsCall> PhysicsCalls;

    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function) return;
        FEvent Event{Function->GetName(), {}};
        if (Parms) std::memcpy(Event.Parms, Parms, ParmsSizeOf(Event.Name));
        Events.push_back(Event);
        const auto Found = Answers.find(Event.Name);
        if (Found != Answers.end() && Parms)
            std::memcpy(static_cast<u8*>(Parms) + Found->second.Offset, Found->second.Bytes.data(),
                        Found->second.Bytes.size());
    }
    void SetPhysics(u8 NewMode, AActor* NewBase, const FVector& FloorNormal, s32 SkipFloorCheck) override
    {
        (void)NewBase, (void)SkipFloorCheck;
        PhysicsCalls.push_back({NewMode, FloorNormal});
        PhysicsMode = NewMode;
    }
    // The size of the parameter block the pawn's code lays out for an event.
    static size_t ParmsSizeOf(const std::string& Event)
    {
        static const std::map<std::string, size_t> Sizes = {{"CheckForTransitionAndSwitchAnims", 1},
                                                            {"IsInert", 12},
                                                            {"GetActorVisibility", 1},
                                                            {"CallDisableBehavior", 4},
                                                            {"SetDisableAI", 4},
                                                            {"GetFireStart", 16},
                                                            {"DisableAI", 4},
                                                            {"Tick", 4},
                                                            {"SpecialTick", 4},
                                                            {"RotateTowardsRotator", 16},
                                                            {"GetMoveSpeed", 8},
                                                            {"LoopAnimOnly", 16},
                                                            {"PlayAnimOnly", 16},
                                                            {"PlayAnimNoMovement", 16},
                                                            {"BlendAnimOverCurrent", 16},
                                                            {"RotateTowardsPosition", 16},
                                                            {"Detonate", sizeof(AActor*)},
                                                            {"GetRandomWaitAnim", sizeof(FName)}};
        const auto Found = Sizes.find(Event);
        return Found == Sizes.end() ? 0 : Found->second;
    }
    std::vector<std::string> EventNamesSeen() const
    {
        std::vector<std::string> Names;
        for (const FEvent& E : Events)
            Names.push_back(E.Name);
        return Names;
    }
};

class EPawnTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterTarsisEventNames();
        World = std::make_unique<FFrameworkWorld>(Pkg, Prefix());
        UClass* Class = MakeClass((std::string(Prefix()) + "EventPawn").c_str(), PawnClass());
        std::vector<const char*> Events = {"CheckForTransitionAndSwitchAnims",
                                           "IsInert",
                                           "GetActorVisibility",
                                           "CallDisableBehavior",
                                           "SetDisableAI",
                                           "GetFireStart",
                                           "DisableAI"};
        for (const char* Extra : ExtraEvents())
            Events.push_back(Extra);
        for (const char* Event : Events)
            AddRecordingHandler(Class, Event);
        for (const char* State : {"s_Transition", "s_Carried", "s_Grabbed"})
            AddState(Class, State);
        FinishClass(Class);
        Class->Defaults = PawnClass()->Defaults;
        Pawn = MakeEventPawn(Class, (std::string(Prefix()) + "Pawn").c_str());
    }
    // A pawn of the script class Class in the world: living, 20 by 50 units,
    // drawn at scale 1, with sight parameters.
    AEventEPawn* MakeEventPawn(UClass* Class, const char* Name)
    {
        AEventEPawn* Made = static_cast<AEventEPawn*>(
            UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        Made->Level = World->Level;
        Made->LevelInfo = World->Info;
        Made->LevelIndex = World->Level->Actors.AddItem(Made);
        Made->KindFlags |= KF_Pawn;
        Made->Health = 100;
        Made->DefaultAnimRate = 1.0f;
        Made->DrawScale = 1.0f;
        Made->DrawScale3D = {1, 1, 1, 0};
        Made->CollisionHeight = 50.0f;
        Made->CollisionRadius = 20.0f;
        Made->SightRadius = 1000.0f;
        Made->PeripheralAngle = 60.0f;
        Made->SightSteepLimit = 90.0f;
        Made->SightShallowLimit = 90.0f;
        return Made;
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    virtual const char* Prefix() const { return "EP"; }
    // The native class below the pawn's script class (AEventEPawn or one of
    // its subclasses) and the further events its script class handles.
    virtual UClass* PawnClass() const { return AEventEPawn::StaticClass(); }
    virtual std::vector<const char*> ExtraEvents() const { return {}; }

    // A skeletal mesh with the bones (a chain), an animation set that
    // holds the sequences, and the pawn's instance of it bound to the pawn.
    USkeletalMeshInstance* GiveSkeleton(const std::vector<const char*>& Bones)
    {
        Mesh = new (Pkg, N((std::string(Prefix()) + "Mesh").c_str())) UTestSkeletalMesh;
        BuildTestSkeleton(*Mesh, Bones);
        Anim = new (Pkg, N((std::string(Prefix()) + "Anim").c_str())) UMeshAnimation;
        Mesh->DefaultAnimation = Anim;
        Pawn->Mesh = Mesh;
        Pawn->DrawType = DT_Mesh;
        Pawn->MeshInstance = nullptr;
        UMeshInstance* Made = Mesh->GetInstanceForActor(Pawn);
        return static_cast<USkeletalMeshInstance*>(Made);
    }
    // A sequence of the animation set: Frames frames at Rate, its flag byte.
    void AddSequence(const char* Name, s32 Frames, float Rate, u8 Flag = 0)
    {
        FMeshAnimSequence& S = Anim->Sequences[Anim->Sequences.Add()];
        S.Name = N(Name);
        S.NumFrames = Frames;
        S.Rate = Rate;
        S.SequenceFlag = Flag;
    }
    USkeletalMeshInstance* Skeletal() { return static_cast<USkeletalMeshInstance*>(Pawn->MeshInstance); }
    void Answer(const char* Event, size_t Offset, std::vector<u8> Bytes)
    {
        Pawn->Answers[Event] = {Offset, std::move(Bytes)};
    }
    FNativeCallResult Call(UObject* Object, u32 (AEPawn::*Native)(FScriptFrame&, void*), const char* Operands,
                           void* Result)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Object, static_cast<FNativeFunction>(Native), Operands, Result);
    }

    alignas(16) u8 Locals[64] = {};
    std::unique_ptr<FFrameworkWorld> World;
    AEventEPawn* Pawn = nullptr;
    UTestSkeletalMesh* Mesh = nullptr;
    UMeshAnimation* Anim = nullptr;
};
