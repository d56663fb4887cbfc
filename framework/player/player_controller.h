// The framework's player controller: stick queries, field-of-view requests,
// brightness, goal messages, the ledge test, and the travel options and
// records that carry the player's state across a level change or relaunch.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/canvas.h"
#include "engine/world/controller.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/pawn/pawns.h"

class AEPlayerCam;
class AEPlayerInfo;
class UESList;

// AEPlayerController::TurretFlags bit 0: the player mans UsedTurret.
constexpr u32 EPLAYERTURRET_Manned = 0x1;

// AEPlayerController::PlayerFlags bits.
enum EEPlayerFlags : u32
{
    EPLAYER_NewGoal = 0x4,                // the HUD's new-goal icon
    EPLAYER_ShieldReady = 0x400000,       // a blaster bolt hitting the pawn raises the shield
    EPLAYER_ReportedValueSet = 0x1000000, // ReportedValue holds a value
    EPLAYER_ReportedValueChanged = 0x2000000,
    EPLAYER_PerceptionHint = 0x4000000, // read by the AI perception pass
};

// AEPlayerController::StateFlags bits.
// Set by the game: the single-player view-distance test treats every pawn as
// near the view.
constexpr u32 EPLAYERSTATE_NoFarPawns = 0x80000000u;
// Set while an AI holds the player (stunned); the stun goal's release clears it.
constexpr u32 EPLAYERSTATE_HeldByAI = 0x40000000u;

// An actor's request to change the player's field of view.
struct FViewRequest
{
    AActor* Requester;
    s32 RequestClass; // 0 the controller itself, 1 a flagged actor, 2 any other actor
    float FOV;
    s32 Value;
};

// The framework's player controller: stick queries, the field-of-view
// request list, the profile's brightness, goal messages, the ledge test and
// the travel options and records that carry the player's state across a
// level change or a relaunch.
class AEPlayerController : public APlayerController
{
    DECLARE_CLASS(AEPlayerController, APlayerController, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 133;
    AEPlayerController();

    // The map's start: the multiplayer program applies the profile's
    // brightness once after a map load; the single-player one runs the
    // staged start (RunStartStage). Then the player controller's tick and,
    // with a pawn, bit 0 of the flag word cleared and a pawn whose lean did
    // not run eased back upright.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // One stage of the single-player map start per call, in order, each once
    // per controller: the black screen (from the first engine tick), the
    // travel records with the multi-map information and the difficulty
    // (tick 4), the start patterns (tick 20), the profile's brightness back
    // (tick 23).
    void RunStartStage();
    // Nothing without player information.
    void SetPlayerInfoValueA(s32 Value) override; // 127
    void SetPlayerInfoValueB(s32 Value) override; // 128
    // The game's controller processes the stick here.
    virtual void UpdateStickInput() {} // 131
    // The game's controller scales its pawn by difficulty here.
    virtual void ApplyDifficulty() {} // 132

    // --- Stick, view requests, brightness (player_controller.cpp).
    // A float of the tuning object by its script name; 0 when it has none.
    float MoveTuningValue(const char* Name) const;
    FVector StickVector() const { return {InputAxes[0], InputAxes[1], 0.0f, 0.0f}; }
    // Outside the dead zone, and the stick turned by the controller's yaw
    // points along Reference by more than Threshold (dot product).
    bool IsStickToward(const FVector& Reference, float Threshold) const;
    // GBrightnessFactor from the player information's brightness option.
    void ApplyBrightness();
    // The Requester's entry, added in the place of its class when new.
    FViewRequest& FindOrAddViewRequest(AActor* Requester);
    void SetFOVRequest(AActor* Requester, float FOV);
    void SetViewRequestValue(AActor* Requester, s32 Value);
    void RemoveViewRequest(AActor* Requester);
    // The climb-up test in front of a wall; writes LedgeRotation.
    bool FindLedge(float Reach, const FVector& Start, const FVector& WallNormal);

    DECLARE_NATIVE(UpdateStickInput)       // 649
    DECLARE_NATIVE(DiscardFloat)           // 648
    DECLARE_NATIVE(EmptyStringList)        // 647
    DECLARE_NATIVE(GetStickDirection)      // 646
    DECLARE_NATIVE(GetStickMagnitude)      // 645
    DECLARE_NATIVE(IsStickBackward)        // 644
    DECLARE_NATIVE(IsStickForward)         // 643
    DECLARE_NATIVE(IsStickToward)          // 642
    DECLARE_NATIVE(IsStickOutsideFullZone) // 641
    DECLARE_NATIVE(IsStickOutsideMidZone)  // 640
    DECLARE_NATIVE(IsStickOutsideDeadZone) // 639
    DECLARE_NATIVE(EstimateTravelTime)     // 638
    DECLARE_NATIVE(StopPawn)               // 637
    DECLARE_NATIVE(DiscardInt)             // 636
    DECLARE_NATIVE(DoNothing)              // 635
    DECLARE_NATIVE(ApplyBrightness)        // 1319
    DECLARE_NATIVE(SetFOVRequest)          // 1266
    DECLARE_NATIVE(SetGoalDisplayMode)     // 1854
    DECLARE_NATIVE(ShowGoalCompleted)      // 1852
    DECLARE_NATIVE(ShowMapGoal)            // 1851
    DECLARE_NATIVE(RemoveViewRequest)      // 634
    DECLARE_NATIVE(GetViewRequestValue)    // 633
    DECLARE_NATIVE(SetViewRequestValue)    // 632
    DECLARE_NATIVE(ReportValue)            // 631
    DECLARE_NATIVE(FindLedge)              // 630

    // --- Travel (player_travel.cpp).
    // Appends PLAYERNAME, MAPNAME and TRAVELDATA; with bTravelData also the
    // records, which go to the travel-data area too.
    void WriteTravelOptions(FString& TravelText, s32 bTravelData) override; // 118
    // Replays the travel records when the options announce them, else raises
    // "AddMultiMapInformation".
    void ReadTravelOptions(const char* Options) override;                         // 119
    void PassTravelBlock(TArray<u8>& Block) override { StoreTravelBlock(Block); } // 120
    void ResetTravelBlock() override;                                             // 121
    // Appends the HEALTH, GOAL, ICON and PINFO lines; the oldest completed
    // goals are left out while the block would not fit the travel-data area.
    void WriteTravelRecords(FString& Text);
    // Replays the record lines of a zero-terminated text.
    void ReadTravelRecords(const char* Text);
    void StoreTravelBlock(TArray<u8>& Block);
    // Fills the empty Block from the travel-data area and keeps a copy in
    // GLastTravelBlock.
    void LoadTravelBlock(TArray<u8>& Block);

    // --- Fields, in script declaration order.
    AEPawn* EPawn;
    UObject* MoveTuning; // its script floats ReferenceSpeed and the three stick zones are read by name
    u32 PlayerFlags;     // EEPlayerFlags
    float ReportedValue;
    UESList* NoteList;                 // the mission goals (UENote)
    TArray<FViewRequest> ViewRequests; // sorted by RequestClass
    FVector LastSeenLocation;
    AEPlayerInfo* PlayerInfo;
    FRotator LedgeRotation;
    FString StateText;
    FString PreviousStateText;
    AController* CompanionController;
    // Read and written by the game's controller (its HUD feed and walk/run
    // blend); placed after the fields above.
    u32 ControllerFlagsB; // bit 0: the HUD's gauges may show
    u32 ModeFlags;        // bits 0 to 3: the HUD's action modes
    AActor* HackTarget;   // the actor of the running interaction
    // That interaction's agent: an object with states whose script fields
    // HackFlags (bit 4: a hack runs) and HackProgressValue are read by name.
    UObject* HackAgent;
    AEGameplayObject* ZoomSource; // the object whose zoom the scoped views use
    TArray<AActor*> ViewActors;   // drawn in the sniper and turret views
    float RunBlend;               // 0 walk to 1 run
    float RunBlockTime;           // seconds; from RunBlockLimit on the pawn does not run
    float RunBlockLimit;
    float RunRampTime; // seconds into the run blend's ramp
    float RunRampDuration;
    float RunBlendRateMax; // blend steps per second at the ramp's start
    float RunBlendRateMin; // and at its end
    float WalkSpeed;
    float RunSpeed;
    // Placed after the fields above: what the travel state carries.
    float GaugeLevel;          // the HUD's level gauge, 0.0 to 2.0
    s32 TravelScriptValue;     // an integer only script reads and writes
    u32 ControllerFlags2;      // bit 13: mode-restricted targets may be locked
    s32 RespawnTime;           // seconds; set by the multiplayer rules
    AEPlayerCam* PlayerCamera; // the camera that moves this view (set by script)
    AActor* UsedTurret;        // the turret of state "s_PlayerUseTurret" (set by script)
    u32 TurretFlags;           // EPLAYERTURRET_*
    u32 StateFlags;            // EPLAYERSTATE_*
    u32 ControllerHostPadding; // keeps subclasses from packing into the tail
};
