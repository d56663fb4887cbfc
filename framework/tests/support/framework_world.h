// Test support: the framework test world, for tests of the framework, its AI
// and the game above it. On the engine's level builder it lays out a level
// whose first actor is a framework level info, a framework game info, a
// player controller with its pawn, an AI group whose member list holds an AI
// controller with its pawn, and adds patrol points, check points, member
// lists and more members on request. While it lives the level's traces are
// scripted (Traces), the game engine is a recording one (Engine, with the
// audio fake Audio) and the menus are the recording UI host (Ui).
//
// The framework's classes are abstract where the engine's actor slots are;
// the test classes here answer those slots neutrally (pawns keep the pawn's
// own slots) and record what the framework hands them.
#pragma once

#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/navigation_points.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"

#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_path_node.h"

#include <utility>
#include <vector>

class ATestTarsisLevelInfo : public TNeutralActorSlots<ATarsisLevelInfo>
{
    DECLARE_CLASS(ATestTarsisLevelInfo, ATarsisLevelInfo, 0, Core)
public:
    ATestTarsisLevelInfo() {}
};

class ATestTarsisGameInfo : public TNeutralActorSlots<ATarsisGameInfo>
{
    DECLARE_CLASS(ATestTarsisGameInfo, ATarsisGameInfo, 0, Core)
public:
    ATestTarsisGameInfo() {}
};

class ATestEPlayerController : public TNeutralActorSlots<AEPlayerController>
{
    DECLARE_CLASS(ATestEPlayerController, AEPlayerController, 0, Core)
public:
    ATestEPlayerController() {}
};

// The framework pawn's own slots over the pawn's: what AEPawn (or TPawn)
// overrides of the neutral actor slots stays its own; the sight answer is
// the actor's visibility-modifier test unless TPawn has its own.
template <class TPawn> class TEPawnSlots : public TPawnSlots<TPawn>
{
public:
    void FinishLoad() override { TPawn::FinishLoad(); }
    u8 GetVisibilityModifier(AActor* Other, u8 Value, s32 bForce) override
    {
        return TPawn::GetVisibilityModifier(Other, Value, bForce);
    }
    void PlayAnim(s32 Channel, FName Sequence, s32 bLoop, s32 bReversed, s32 bKeepFrame, s32 bSyncToFrame,
                  float Rate, float TweenTime) override
    {
        TPawn::PlayAnim(Channel, Sequence, bLoop, bReversed, bKeepFrame, bSyncToFrame, Rate, TweenTime);
    }
    s32 CanSeeActor(u8 Kind, const FVector& ViewerLocation, AActor* Viewer) override
    {
        return TPawn::CanSeeActor(Kind, ViewerLocation, Viewer);
    }
    s32 CheckActorVisibility(AActor* Viewer) override { return TPawn::CheckActorVisibility(Viewer); }
    s32 TraceVisibleFrom(const FVector& Point, AActor* Target) override
    {
        return TPawn::TraceVisibleFrom(Point, Target);
    }
    void MakeNoise(u8 Kind, const FVector& Location, float Loudness, float Radius) override
    {
        TPawn::MakeNoise(Kind, Location, Loudness, Radius);
    }
};

class ATestEPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(ATestEPawn, AEPawn, 0, Core)
public:
    ATestEPawn() {}
};

class ATestEAIPawn : public TEPawnSlots<AEAIPawn>
{
    DECLARE_CLASS(ATestEAIPawn, AEAIPawn, 0, Core)
public:
    ATestEAIPawn() {}
};

class ATestEAIController : public TNeutralActorSlots<AEAIController>
{
    DECLARE_CLASS(ATestEAIController, AEAIController, 0, Core)
public:
    ATestEAIController() {}
};

class ATestEGroupAI : public TNeutralActorSlots<AEGroupAI>
{
    DECLARE_CLASS(ATestEGroupAI, AEGroupAI, 0, Core)
public:
    ATestEGroupAI() {}
};

// A weapon that records what its holder's controller hands it.
class ATestEWeapon : public TNeutralActorSlots<AEWeapon>
{
    DECLARE_CLASS(ATestEWeapon, AEWeapon, 0, Core)
public:
    ATestEWeapon() {}
    void OnGameplayHook(s32 Value, APawn* Holder) override { Hooks.push_back({Value, Holder}); }
    std::vector<std::pair<s32, APawn*>> Hooks;
};

class ATestPatrolPoint : public TNeutralNavigationSlots<APatrolPoint>
{
    DECLARE_CLASS(ATestPatrolPoint, APatrolPoint, 0, Core)
public:
    ATestPatrolPoint() {}
};

class ATestCheckPointVolume : public TNeutralVolumeSlots<AESaveCheckPointVolume>
{
    DECLARE_CLASS(ATestCheckPointVolume, AESaveCheckPointVolume, 0, Core)
public:
    ATestCheckPointVolume() {}
};

class FFrameworkWorld
{
public:
    FFrameworkWorld(UObject* Package, const char* Prefix);
    ~FFrameworkWorld();
    FFrameworkWorld(const FFrameworkWorld&) = delete;
    FFrameworkWorld& operator=(const FFrameworkWorld&) = delete;

    // An actor of class T in the level (see FTestLevelBuilder::AddActor).
    template <class T> T* AddActor(const char* ActorName, s32 Row = 2, AActor* Owner = nullptr)
    {
        return Builder.AddActor<T>(ActorName, Row, Owner);
    }
    // Actor (a new instance of a script actor class) placed in the level.
    template <class T> T* Place(UObject* Actor)
    {
        T* Placed = static_cast<T*>(Actor);
        Placed->Level = Level;
        Placed->LevelInfo = Info;
        Placed->LevelIndex = Level->Actors.AddItem(Placed);
        return Placed;
    }
    // An AI controller with its pawn (health 100, each linked to the other), on Group's member list
    // (the world's group when none is given).
    ATestEAIController* AddMember(const char* ControllerName, const char* PawnName,
                                  AGroupAI* InGroup = nullptr);
    // A weapon held by Pawn: its Weapon, or its second weapon with Second set.
    ATestEWeapon* GiveWeapon(AEPawn* Pawn, const char* WeaponName, bool Second = false);
    // A patrol point at Location, appended to the level's navigation list.
    ATestPatrolPoint* AddPatrolPoint(const char* PointName, const FVector& Location);
    ATestCheckPointVolume* AddCheckPoint(const char* VolumeName, const FVector& Location);
    // An empty member list (UESList) in the world's package.
    UESList* MakeList(const char* ListName);

    FScriptedTraces Traces;
    FFakeUiHost Ui;
    ATestTarsisLevelInfo* Info;
    FTestLevelBuilder Builder;
    UTestLevel* Level;
    UFakeEngine* Engine;
    UFakeAudioSubsystem* Audio;
    ATestTarsisGameInfo* Game;
    ATestEPlayerController* Player;
    ATestEPawn* PlayerPawn;
    ATestEGroupAI* Group;
    ATestEAIController* AI;
    ATestEAIPawn* AIPawn;

private:
    FName Name(const char* Text) const;
    UObject* Package;
    std::string NamePrefix;
    UGameEngine* SavedEngine;
};
