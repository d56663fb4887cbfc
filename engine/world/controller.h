// Controllers: the actors that drive pawns. AController holds the latent
// moves, the route and the sight state; APlayerController plays through a
// player (the viewport on this console) and follows a view target; ACamera
// is a player controller of its own class; AAIController ticks on alternate
// frames and detours around walls.
//
// Costs: one actor each; the level ticks them like any actor (AI controllers
// in the alternate tick rows). A tick runs the script and physics, a sight
// check at most every 0.1 s and the pawn's turn; the latent moves steer the
// pawn once a tick.
#pragma once

#include "engine/actor/actor.h"

class AController;
class APawn;
class APlayerController;
class ANavigationPoint;
class UPlayer;
class AHUD;

// ControllerFlags bits used by native code.
enum EControllerFlags : u32
{
    CTRL_Player = 0x1, // other controllers see the pawn through SeePlayer; long sight; reach flag 0x200
    CTRL_LandsOnDestination = 0x10, // the destination move's next step ends on the point
    CTRL_SightToggle = 0x20,        // flipped by SeePawn of a pawn other than TrackedPawn; side sight checks
    CTRL_TacticalApproach = 0x40,   // MoveToward sidesteps toward its goal
    CTRL_SpecialHandling = 0x80,
    CTRL_Detouring = 0x100,         // MoveTo and MoveToward go to DetourPoint first
    CTRL_NoSidestep = 0x200,        // a tactical approach goes straight
    CTRL_SidestepPositive = 0x400,  // a tactical approach sidesteps to the positive side
    CTRL_Suspended = 0x800,         // MoveToward idles; the move timer stops
    CTRL_DestOptionA = 0x2000,      // destination step ignores height; arrival judged horizontally
    CTRL_DestOptionB = 0x4000,      // sets A too; no final turn of the destination move
    CTRL_DestOptionC = 0x8000,      // handed to the level move
    CTRL_DestOptionD = 0x10000,     // no turn, no wait for the yaw
    CTRL_PlayMoveToDest = 0x100000, // with CTRL_Player: the destination move plays its animation
};

// Bit of InputFlags handed to the player's input read.
constexpr u32 PLAYER_InputOption = 0x100;

// PlayerFlags bits of a player controller read by native code.
enum EPlayerControllerFlags : u32
{
    PLAYER_CheatButtonsOnly = 0x20, // a press applies only cheat buttons; set with 0x40 by a scene
    PLAYER_SceneHold = 0x40,
    PLAYER_InputLocked = 0x80, // interpreted binding commands are swallowed
};

// What native code reads of a player controller's script fields. The
// programs install the game's access (its controllers carry the companion,
// the lock countdown, the flag word and the command objects); the engine's
// default, which programs and tests without the game keep, knows only the
// pawn.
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
    // The word that keeps the controller alive when its player object is
    // destroyed (while it holds 20 or 21); null when there is none.
    virtual s32* GetKeepWord(APlayerController* Controller);
    // The save and load words the engine tick writes, each null when there is
    // none: the status word (0x4 the save failed, 0x8 the load failed, 0x10
    // the frame draw clears colour only), the request word (0x1 and 0x2
    // cleared once a save or load ran) and the save's request parameter.
    virtual u32* GetSaveLoadStatus(APlayerController* Controller);
    virtual u32* GetSaveLoadRequest(APlayerController* Controller);
    virtual s32* GetSaveLoadParameter(APlayerController* Controller);
};
extern FPlayerControllerAccess* GPlayerControllerAccess;

// The developer tuning tool: ConnectDialer calls the launcher's host-pipe
// connection with 1 (it connects, or closes an open pipe). Programs and tests
// without the launcher leave it null; the native then does nothing.
extern void (*GConnectTuningTool)(s32 Argument);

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

    // TransitionState: the state being entered (before EndState) or left
    // (before BeginState).
    void NotifyStateChange(FName OldState, FName NewState, s32 BeforeEnd) override; // 13
    // The script and physics, the sight checks (full ticks) and the pawn's
    // turn toward FocusPoint; only the tick parity while dormant.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The actor's FinishAnim and its poll on the pawn's mesh instance, with
    // this controller's LatentValue as the channel.
    void FinishAnim() override;                            // 49
    s32 PollFinishAnim(s32 Channel) override;              // 50
    s32 GetKindCode() override { return KIND_Controller; } // 109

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

    // The offset to add to Target's location so that a shot from Start at
    // ShotSpeed meets it, at most MaxAngle degrees off the line of sight;
    // zero for no lead. CTRL_Player damps it by distance.
    FVector CompensateMovement(const FVector& Start, AActor* Target, float ShotSpeed, float MaxAngle);

    DECLARE_NATIVE(MoveTo)
    DECLARE_NATIVE(PollMoveTo)
    DECLARE_NATIVE(MoveToward)
    DECLARE_NATIVE(PollMoveToward)
    DECLARE_NATIVE(PollMoveToPoint)
    DECLARE_NATIVE(FinishRotation)
    DECLARE_NATIVE(PollFinishRotation)
    DECLARE_NATIVE(LineOfSightTo)
    DECLARE_NATIVE(CanSee)
    DECLARE_NATIVE(FindPathTo)
    DECLARE_NATIVE(FindPathToward)
    DECLARE_NATIVE(FindPathTowardNearest)
    DECLARE_NATIVE(FindRandomDest)
    DECLARE_NATIVE(ClearPaths)
    DECLARE_NATIVE(EAdjustJump)
    DECLARE_NATIVE(pointReachable)
    DECLARE_NATIVE(actorReachable)
    DECLARE_NATIVE(PickWallAdjust)
    DECLARE_NATIVE(WaitForLanding)
    DECLARE_NATIVE(PollWaitForLanding)
    DECLARE_NATIVE(AddController)
    DECLARE_NATIVE(RemoveController)
    DECLARE_NATIVE(StopWaiting)
    DECLARE_NATIVE(MovePawnToDestination)
    DECLARE_NATIVE(CompensateMovement)

    // Whether the pawn (or the controller without one) sees Target: the
    // enemy by its centre or eyes, others by their centre, head and the two
    // side corners of their box; Quick runs one of the last two checks.
    // Seeing CurrentEnemy records where from and where.
    bool LineOfSightTest(AActor* Target, s32 Quick);
    // Lets the controllers that may see this pawn (players see monsters and
    // monsters players) test it and raise SeePlayer or SeeMonster.
    void ShowSelf();
    // The sight check the controller tick runs while EnemyNotVisible is
    // probed; nothing in the engine's controller.
    void CheckEnemyVisible() {}
    // Whether this controller's pawn perceives Other: range by Other's
    // visibility, view direction, random early outs when MaySkip, then the
    // line of sight.
    bool SeePawn(APawn* Other, s32 MaySkip);
    // The first node of a route toward Goal (or GoalLocation); null when the
    // search finds none.
    AActor* FindPath(const FVector& GoalLocation, AActor* Goal, s32 Flag);
    // The path toward the last navigation point of exactly Class.
    AActor* FindPathTowardNearest(UClass* Class);
    // A random reachable navigation point, preferring search goals.
    ANavigationPoint* FindRandomDest(s32 bClearPaths);
    // The route the search ended at End: forward links and RoutePath.
    void SetRouteCache(ANavigationPoint* End, float StartDistance, float EndDistance);
    // The next node to go to, handing each node out once per chain of calls
    // and giving path nodes their special handling.
    AActor* SetPath(s32 bInitial);
    AActor* HandleSpecial(AActor* Node);
    // The controller list of the level info: a push at the head (refused
    // for a controller already listed) and an unlink.
    void AddToControllerList();
    void RemoveFromControllerList();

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
    AActor* LockedTarget;    // placed in the script block here: non-null while a target is locked
    FVector Destination;
    FVector FocusPoint;
    AActor* FocusActor;
    // Laid out here from the 48-byte script block that follows FocusActor.
    APawn* CurrentEnemy;
    FVector EnemySeenAt;    // where the enemy was when last seen
    FVector ViewerSeenFrom; // where the viewer stood then
    float LastTacticsTime;  // level time of the last UpdateTactics
    u8 ScriptBlockC[8];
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
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

// APlayerController::DisplayFlags bits.
enum EDisplayFlags : u32
{
    PDF_NoWorld = 0x10,    // bit 4: the camera views draw no level
    PDF_ViewItems = 0x100, // bit 8: may show view items
};
constexpr s32 RENDER_MODE_NORMAL = 5;
constexpr s32 RENDER_MODE_WIREFRAME = 1;

class APlayerController : public AController
{
    DECLARE_CLASS(APlayerController, AController, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 131;
    APlayerController() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);

    // The player's input (PlayerTick), the state code and timers, physics
    // and the sight timer.
    s32 Tick(float DeltaTime, s32 TickType) override;       // 32
    AActor* GetViewTarget() override { return ViewTarget; } // 114

    // Appends the controller's travel records to the travel text before a
    // relaunch; the framework's player controller writes them.
    virtual void WriteTravelOptions(FString& TravelText, s32 Parameter) // 118
    {
        (void)TravelText, (void)Parameter;
    }
    // Reads the options of the URL the level was loaded with and replays the
    // travel records they announce (the framework's player controller).
    virtual void ReadTravelOptions(const char* Options) { (void)Options; } // 119
    // Hands a travel block to the communication structure (the framework's
    // player controller).
    virtual void PassTravelBlock(TArray<u8>& Block) { (void)Block; } // 120
    // Drops the copy of the last travel block loaded.
    virtual void ResetTravelBlock() {} // 121
    // The hook value (HookValue), read and set by the game's controller.
    virtual s32 GetHookValue() { return HookValue; }            // 122
    virtual void SetHookValue(s32 Value) { HookValue = Value; } // 123
    // The world point on the player's screen (all four components) seen
    // from the camera with FieldOfView.
    virtual void ProjectWorldPoint(FVector& ScreenPoint, const FVector& WorldPoint,
                                   const FVector& CameraLocation,
                                   const FRotator& CameraRotation); // 124
    // The actors the player's scoped views draw (the game's controller keeps
    // them); none here.
    virtual void GetViewActors(TArray<AActor*>& Actors) { Actors.Empty(); }       // 125
    virtual void ViewPointHook(const FVector& Location, const FRotator& Rotation) // 126
    {
        (void)Location, (void)Rotation;
    }
    // Store Value into one of two words of the player's information (the
    // framework's player controller).
    virtual void SetPlayerInfoValueA(s32 Value) { (void)Value; } // 127
    virtual void SetPlayerInfoValueB(s32 Value) { (void)Value; } // 128
    virtual void PlayerHookF() {}                                // 129
    virtual void PlayerHookG() {}                                // 130

    DECLARE_NATIVE(ConsoleCommand)
    DECLARE_NATIVE(GetEntryLevel)
    DECLARE_NATIVE(ResetKeyboard)
    DECLARE_NATIVE(SetViewTarget)
    DECLARE_NATIVE(ClientTravel)
    DECLARE_NATIVE(UpdateURL)
    DECLARE_NATIVE(GetDefaultURL)
    DECLARE_NATIVE(CopyToClipboard)
    DECLARE_NATIVE(PasteFromClipboard)
    DECLARE_NATIVE(ConnectDialer)
    DECLARE_NATIVE(NotifyViewPoint)
    DECLARE_NATIVE(ScreenPointToWorld)
    DECLARE_NATIVE(WorldPointToScreen)

    // Binds this controller to InPlayer, unbinding the player's former
    // controller; a viewport player then gets InitInputSystem.
    void SetPlayer(UPlayer* InPlayer);

    UPlayer* Player;
    // Laid out here from the 184-byte script block that follows Player.
    UObject* InputObject; // made by the script's InitInputSystem
    float InputAxes[2];   // cleared after every PlayerTick
    u32 InputFlags;       // bit 0x100 goes to the player's input read
    u8 InputState;        // with InputButtons, cleared by every paused input read
    u8 InputButtons[10];
    u8 StepWhilePaused; // set: the next paused frame ticks fully
    // Placed in the script block that follows: the two auxiliary objects the
    // command chain asks for exec functions, the countdown of frames sent
    // before the lockstep releases a scene's input lock, the trigger bytes.
    UObject* CommandObjects[2];
    s32 LockCountdown;
    u8 bRightTriggerHeld; // the input bindings' trigger buttons
    u8 bLeftTriggerHeld;
    u8 TriggerScriptBytes[2];
    u32 ScriptBlockP[27];
    u32 RenderOptions; // bit 19: distance fog allowed; the level's player login sets it
    u32 DisplayFlags;  // EDisplayFlags
    u32 ScriptBlockP2;
    s32 ViewRenderMode;   // 5 normal, 1 wire frame; the level's player login sets 5
    s32 ViewRequestValue; // the winning view request's value (the framework's controller)
    s32 HookValue;
    AActor* ViewTarget;
    AHUD* MyHUD; // the HUD the camera view's overlay step draws
    u8 ScriptBlockQ[44];
    AActor* ListenerActor; // where the sounds are heard from, when set (not after game over)
    u32 ControlFlags;      // bit 24: the listener stands at the controller
    u32 HostPadding[7];    // keeps subclasses from packing into the tail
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
