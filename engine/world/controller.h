// Controllers: the actors that drive pawns. AController holds the latent
// moves, the route and the sight state; APlayerController plays through a
// player (the viewport on this console) and follows a view target; ACamera
// is a player controller of its own class; AAIController ticks on alternate
// frames and detours around walls.
//
// Costs: one actor each; the level ticks them like any actor (AI controllers
// in the alternate tick rows). Slots declared pure belong to the controller
// tick, movement and perception code and are defined there.
#pragma once

#include "engine/actor/actor.h"

class APawn;
class APlayerController;
class ANavigationPoint;
class UPlayer;

// ControllerFlags bits used by native code.
enum EControllerFlags : u32
{
    CTRL_Player = 0x1,       // other controllers see the pawn through SeePlayer
    CTRL_SightToggle = 0x20, // flipped by SeePawn of a pawn other than TrackedPawn
    CTRL_MoveTowardWrite = 0x40,
    CTRL_SpecialHandling = 0x80,
    CTRL_Detouring = 0x100, // MoveTo goes to DetourPoint first
    CTRL_MoveTowardRead = 0x800,
    CTRL_DestOptionA = 0x2000,  // destination step ignores height
    CTRL_DestOptionB = 0x4000,  // read by the destination-move poll; sets A too
    CTRL_DestOptionC = 0x8000,  // handed to the level move
    CTRL_DestOptionD = 0x10000, // no turn, no wait for the yaw
    CTRL_PlayMoveToDest = 0x100000,
};

// PlayerFlags bits of a player controller read by native code.
enum EPlayerControllerFlags : u32
{
    PLAYER_CheatButtonsOnly = 0x20, // a press applies only cheat buttons; set with 0x40 by a scene
    PLAYER_SceneHold = 0x40,
    PLAYER_InputLocked = 0x80, // interpreted binding commands are swallowed
};

// What native code reads of a player controller's script fields. The game
// installs its own access (its controllers carry the companion, the lock
// countdown, the flag word and the command objects); the engine's default
// knows only the pawn.
class FPlayerControllerAccess
{
public:
    virtual ~FPlayerControllerAccess() = default;
    virtual AActor* GetPawn(APlayerController* Controller);
    // Null when the player has no companion.
    virtual AActor* GetCompanion(APlayerController* Controller);
    // The countdown that releases the input lock; null when there is none.
    virtual s32* GetLockCountdown(APlayerController* Controller);
    // The PlayerFlags word; null when there is none.
    virtual u32* GetFlagWord(APlayerController* Controller);
    // Whether the PlayerFlags word holds Bit; false when there is no word.
    bool HasFlag(APlayerController* Controller, u32 Bit)
    {
        const u32* Flags = GetFlagWord(Controller);
        return Flags && (*Flags & Bit);
    }
    // The first (0) or second (1) auxiliary command object the command chain
    // asks for exec functions; null when absent.
    virtual UObject* GetCommandObject(APlayerController* Controller, s32 Index);
    // The fields the viewport reads, each null when there is none: the
    // render-map value ("STAT RENDER" sets it; a lock tests it for 2 and 4),
    // the render-request word (the post-scene step consumes bit 0x1) and the
    // overlay amount.
    virtual s32* GetRenderMap(APlayerController* Controller);
    virtual u32* GetRenderRequest(APlayerController* Controller);
    virtual float* GetOverlayAmount(APlayerController* Controller);
};
extern FPlayerControllerAccess* GPlayerControllerAccess;

// Kind code of controllers.
constexpr s32 KIND_Controller = 12;

// Latent native numbers of the controller's waits.
enum EControllerLatent : s32
{
    LATENT_MoveToDestination = 341,
    LATENT_MoveTo = 342,
    LATENT_MoveToward = 343,
    LATENT_FinishRotation = 346,
    LATENT_WaitForLanding = 347,
};

class AController : public AActor
{
    DECLARE_CLASS(AController, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 118;
    AController() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);

    void NotifyStateChange(FName OldState, FName NewState, s32 BeforeEnd) override = 0; // 13
    s32 Tick(float DeltaTime, s32 TickType) override = 0;                               // 32
    void FinishAnim() override = 0;                                                     // 49
    s32 PollFinishAnim(s32 Channel) override = 0;                                       // 50
    s32 GetKindCode() override { return KIND_Controller; }                              // 109

    virtual void ControllerHookA() {}                        // 111
    virtual void ControllerHookB(s32 Value) { (void)Value; } // 112
    virtual s32 ControllerQuery() { return 1; }              // 113
    virtual AActor* GetViewTarget();                         // 114: the pawn, else this
    virtual s32 GoalIsPawn(AActor* Goal)                     // 115
    {
        (void)Goal;
        return 0;
    }
    // The wall adjustment after a pawn's wall hit; AI controllers detour.
    virtual void AdjustAroundWall(const FVector& HitNormal, AActor* Wall) // 116
    {
        (void)HitNormal, (void)Wall;
    }
    virtual void SetDetourPoint(const FVector& Point) { (void)Point; } // 117

    APawn* Pawn;
    u32 ScriptWordA;
    float SightTimer; // others see the pawn only while below 0
    float FieldOfView;
    u32 ScriptWordB;
    u32 ControllerFlags;
    u8 ScriptBlockA[8];
    FVector DetourPoint;
    u32 ScriptWordC;
    AController* NextController;
    float SightStimulus;
    u32 ScriptWordD;
    float MoveTimer;
    AActor* MoveTargetActor; // null during MoveTo
    u8 ScriptBlockB[8];
    FVector Destination;
    FVector FocusPoint;
    AActor* FocusActor;
    u8 ScriptBlockC[48];
    APawn* TrackedPawn;
    u8 ScriptBlockD[8];
    AActor* PendingGoals[4];
    u8 ScriptBlockE[8];
    AActor* RoutePath[16]; // nearest first, null after the last
    u8 ScriptBlockF[64];
    ANavigationPoint* RouteEnd;
    float RouteLength;
    float MinHitWall; // the pawn's HitWall is raised only for hits with Dir·Normal at most this
    u8 ScriptBlockG[8];
    FName TransitionState;
    u32 HostPadding; // keeps subclasses from packing into the tail
};

class APlayerController : public AController
{
    DECLARE_CLASS(APlayerController, AController, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 131;
    APlayerController() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);

    s32 Tick(float DeltaTime, s32 TickType) override = 0;   // 32
    AActor* GetViewTarget() override { return ViewTarget; } // 114

    virtual void WriteTravelOptions() {}    // 118
    virtual void ReadTravelOptions() {}     // 119
    virtual void PlayerHookA() {}           // 120
    virtual void PlayerHookB() {}           // 121
    virtual s32 PlayerQuery() { return 0; } // 122
    virtual void PlayerHookC() {}           // 123
    virtual void ProjectWorldPoint(FVector& ScreenPoint, const FVector& WorldPoint,
                                   const FVector& CameraLocation,
                                   const FRotator& CameraRotation) = 0;           // 124
    virtual void GetEmptyList(TArray<u32>& List) { List.Empty(); }                // 125
    virtual void ViewPointHook(const FVector& Location, const FRotator& Rotation) // 126
    {
        (void)Location, (void)Rotation;
    }
    virtual void PlayerHookD() {} // 127
    virtual void PlayerHookE() {} // 128
    virtual void PlayerHookF() {} // 129
    virtual void PlayerHookG() {} // 130

    UPlayer* Player;
    // Script block; the level's player login writes words 40 and 43.
    u32 ScriptBlockP[46];
    AActor* ViewTarget;
    u8 ScriptBlockQ[48];
    u32 HostPadding[2]; // keeps subclasses from packing into the tail
};

class ACamera : public APlayerController
{
    DECLARE_CLASS(ACamera, APlayerController, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 131;
    ACamera() {}
};

class AAIController : public AController
{
    DECLARE_CLASS(AAIController, AController, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 118;
    AAIController() {}

    s32 GetTickWeight() override { return 1; } // 29: balances the alternate tick rows
    s32 GoalIsPawn(AActor* Goal) override { return Goal && (Goal->KindFlags & KF_Pawn) != 0; } // 115
    void AdjustAroundWall(const FVector& HitNormal, AActor* Wall) override                     // 116
    {
        (void)HitNormal, (void)Wall;
    }
    void SetDetourPoint(const FVector& Point) override // 117
    {
        DetourPoint = Point;
        ControllerFlags |= CTRL_Detouring;
    }
};
