// Test support for pawn physics: a controller that answers its bool events
// as a test says, and a fixture that places it with a pawn of the doubles in
// a level with a physics volume.
#pragma once

#include "engine/world/controller.h"
#include "engine/world/tests/support/pawn_doubles.h"
#include "engine/world/tests/support/move_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A controller whose script class declares the events a test needs; the
// bool events named in Answers return that answer. Wall adjustments are
// recorded.
class APawnTestController : public TNeutralActorSlots<AAIController>
{
    DECLARE_CLASS(APawnTestController, AAIController, 0, Core)
public:
    APawnTestController() {}
    s32 Tick(float, s32) override { return 1; }
    void CallEvent(UFunction* Function, void* Parms) override
    {
        UObject::CallEvent(Function, Parms);
        if (!Function || !Parms) return;
        const auto Found = Answers.find(Function->GetName());
        if (Found == Answers.end()) return;
        // The bool result follows the parameters: (vector, actor) or (actor, name).
        const std::string Name = Function->GetName();
        const size_t Offset = Name == "NotifyBump" ? 12 : 24;
        *reinterpret_cast<u32*>(static_cast<u8*>(Parms) + Offset) = Found->second ? 1u : 0u;
    }
    void AdjustAroundWall(const FVector& HitNormal, AActor* Wall) override
    {
        Adjustments.push_back({HitNormal, Wall});
    }
    std::map<std::string, bool> Answers;
    std::vector<std::pair<FVector, AActor*>> Adjustments;
};

// A level with an octree, a physics volume (gravity -1000, no friction
// unless set) and a controlled pawn of radius 20 and half height 40 in
// walking mode, recording its events.
class PawnFixture : public MoveFixture
{
protected:
    void SetUp() override
    {
        MoveFixture::SetUp();
        Volume = new (Package(), Named("Volume")) ATestPhysicsVolume;
        Volume->Level = Level;
        Volume->LevelInfo = Info;
        Volume->Gravity = V(0, 0, -1000);
        Volume->TerminalSpeed = 5000.0f;
        UClass* ControllerClass =
            MakeRecordingClass((std::string(Prefix()) + "Ctrl").c_str(),
                               {"NotifyLanded", "MayFall", "NotifyHitWall", "NotifyBump", "AnimEnd"},
                               APawnTestController::StaticClass());
        ControllerClass->Defaults = APawnTestController::StaticClass()->Defaults;
        Controller = static_cast<APawnTestController*>(UObject::CreateObject(
            ControllerClass, Package(), Named("Controller"), 0, nullptr, GErrorDevice, 0));
        Controller->Level = Level;
        Controller->LevelInfo = Info;
        UClass* PawnClass = MakeRecordingClass(
            (std::string(Prefix()) + "Pawn").c_str(),
            {"Landed", "Falling", "HitWall", "Bump", "AnimEnd", "FellOutOfWorld", "UpdateEyeHeight"},
            APhysicsPawn::StaticClass());
        PawnClass->Defaults = APhysicsPawn::StaticClass()->Defaults;
        Pawn = static_cast<APhysicsPawn*>(
            UObject::CreateObject(PawnClass, Package(), Named("Pawn"), 0, nullptr, GErrorDevice, 0));
        Pawn->Level = Level;
        Pawn->LevelInfo = Info;
        Pawn->LevelIndex = Level->Actors.AddItem(Pawn);
        Pawn->TickSlot = 2;
        Pawn->SetUpWalker(Volume);
        Pawn->Controller = Controller;
        Controller->Pawn = Pawn;
    }

    // A static plane through Origin with unit normal Normal, solid below.
    ACollisionActor* Plane(const FVector& Origin, const FVector& Normal)
    {
        ACollisionActor* Actor = Wall(Origin, V(1, 1, 1));
        Level->CollisionStructure->RemoveActor(Actor);
        UPlanePrimitive* Primitive =
            new (Package(), Named("Plane" + std::to_string(Planes++))) UPlanePrimitive;
        Primitive->Normal = Normal;
        Actor->Primitive = Primitive;
        File(Actor);
        return Actor;
    }
    UPlanePrimitive* PlaneOf(ACollisionActor* Actor)
    {
        return static_cast<UPlanePrimitive*>(Actor->Primitive);
    }
    // The pawn standing Gap units (measured straight down) above Floor's
    // plane at horizontal spot (X, Y), with Floor as its base.
    void StandOn(ACollisionActor* Floor, float X, float Y, float Gap)
    {
        const FVector N = PlaneOf(Floor)->Normal;
        const float Reach = std::fabs(N.X) * 20.0f + std::fabs(N.Y) * 20.0f + std::fabs(N.Z) * 40.0f;
        // On the plane: N·(P - O) = Reach + Gap·N.Z at (X, Y).
        const FVector O = Floor->Location;
        const float Z = O.Z + (Reach + Gap * N.Z - N.X * (X - O.X) - N.Y * (Y - O.Y)) / N.Z;
        Pawn->Location = V(X, Y, Z);
        Pawn->Base = Floor;
    }
    s32 Count(const UObject* Object, const char* Event) const
    {
        const std::vector<std::string> Names = EventsOf(Object);
        return s32(std::count(Names.begin(), Names.end(), Event));
    }

    ATestPhysicsVolume* Volume = nullptr;
    APawnTestController* Controller = nullptr;
    APhysicsPawn* Pawn = nullptr;
    s32 Planes = 0;
};
