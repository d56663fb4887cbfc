// The game's player controller's travel state: the capture into GTravelState
// and the restore by the kind of the map transition (single-player program).
#include "game/player/player_controller.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/text/output_device.h"
#include "engine/actor/engine_events.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"
#include "framework/tarsis.h"
#include "framework/player/travel_records.h"
#include "platform/psp/base/travel_state.h"

#include <algorithm>

namespace
{
// The level info's checkpoint I, or null.
AESaveCheckPointVolume* TravelCheckPoint(ATarsisLevelInfo* Info, s32 I)
{
    return Info && I >= 0 && I < Info->CheckPoints.Num() ? Info->CheckPoints[I] : nullptr;
}

// Clears the captured position, gauge, health ratio, ammunition and checkpoint flags.
// CaptureTravelState calls it in place of a capture when there is no pawn or the level is a menu.
void ResetTravelState()
{
    FTravelState& T = GTravelState;
    T.Location = FVector{};
    T.Rotation = FRotator{};
    T.GaugeLevel = 0.0f;
    T.ScriptValue = 0;
    T.HealthRatio = 0.0f;
    for (s32& Ammo : T.WeaponAmmo)
        Ammo = 0;
    // The -1 ends the flag list at its first slot, so a quick-load restore that follows a reset
    // leaves the level's checkpoint flags as they are.
    T.CheckpointReached[0] = -1;
    for (s32 i = 1; i < kTravelCheckpointCount; i++)
        T.CheckpointReached[i] = 0;
    // The restore counts goals by GTravelGoalIds, so emptying the tables also keeps it from
    // reading the priorities and completion values left in GTravelState.
    EmptyTravelGoalTables();
}

FString GoalText(const FString& Text)
{
    return Text.Len() ? Text : FString();
}
} // namespace

// Both pointers must be given for either to count; with one missing, the pawn supplies location
// and rotation together.
void AKVTPlayerController::CaptureTravelState(const FVector* InLocation, const FRotator* InRotation)
{
    if (!GBuildSinglePlayer) return;
    FTravelState& T = GTravelState;
    ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(LevelInfo);
    if (!Pawn || (LevelInfo && (LevelInfo->LevelFlags & LVF_MenuLevel)))
    {
        // Goals' priorities and completion, the checkpoint and Armed stay.
        ResetTravelState();
        return;
    }
    T.Location = InLocation && InRotation ? *InLocation : Pawn->Location;
    T.Rotation = InLocation && InRotation ? *InRotation : Pawn->Rotation;
    T.GaugeLevel = GaugeLevel;
    T.ScriptValue = TravelScriptValue;
    // Quick load compares this value with each volume's CheckPointId, so it is an ID and not an
    // index into CheckPoints.
    T.CurrentCheckpoint = Info ? Info->CurrentCheckPoint : 0;

    // At most 19 flags, then the terminator.
    s32 i = 0;
    for (; Info && i < Info->CheckPoints.Num() && i < kTravelCheckpointCount - 1; i++)
    {
        const AESaveCheckPointVolume* CheckPoint = TravelCheckPoint(Info, i);
        // A null entry still takes a slot, as 0, because the restore matches flags to checkpoints
        // by index alone. Flags 1, 0, 1 are stored as 1, 0, 1, -1, and the slots after the -1 keep
        // older values.
        T.CheckpointReached[i] = CheckPoint ? s32(CheckPoint->CheckPointFlags & 1) : 0;
    }
    // The loop stops at kTravelCheckpointCount - 1 at the latest, so the terminator has a slot.
    // Without a Tarsis level info it lands in slot 0.
    T.CheckpointReached[i] = -1;

    // The first 20 entries of the goal list; entries that are not notes are
    // skipped but counted.
    EmptyTravelGoalTables();
    // Entries counts the nodes walked, while Index below counts the notes stored. A list of note,
    // other object, note ends with Entries at 3 and the notes at 0 and 1.
    s32 Entries = 0;
    for (UEListNode* Node = NoteList ? NoteList->Head : nullptr; Node && Entries < kTravelGoalCount;
         Node = Node->Next, Entries++)
    {
        const UENote* Note = UENote::CastObject(Node->Value);
        if (!Note) continue;
        // Taken before the ID is added, so it is the new row's index in the tables and in the two
        // GTravelState arrays. It cannot pass Entries and so stays below kTravelGoalCount.
        const s32 Index = GTravelGoalIds.Num();
        GTravelGoalIds.AddItem(FString(*Note->NoteId));
        GTravelNoteSections.AddItem(GoalText(Note->NoteSection));
        GTravelNoteKeys.AddItem(GoalText(Note->NoteKey));
        GTravelNotePackages.AddItem(GoalText(Note->NotePackage));
        GTravelShrinkSections.AddItem(GoalText(Note->ShrinkSection));
        GTravelShrinkKeys.AddItem(GoalText(Note->ShrinkKey));
        GTravelShrinkPackages.AddItem(GoalText(Note->ShrinkPackage));
        T.GoalPriority[Index] = Note->Priority;
        T.GoalCompleted[Index] = s32(Note->NoteFlags & NOTE_Completed);
    }

    // A pawn without positive initial health is outside the capture's
    // contract: stopped here, the health and ammunition not captured.
    if (!appCheckOrReport(Pawn->HealthMax > 0, "Pawn->InitialHealth > 0")) return;
    // A ratio carries over to a pawn with another maximum: 75 of 100 gives 0.75, which the
    // next-map restore turns into 150 of 200.
    T.HealthRatio = float(Pawn->Health) / float(Pawn->HealthMax);
    // A slot without a weapon is not written, so WeaponAmmo keeps its earlier value there.
    if (EPawn)
        for (s32 Slot = 0; Slot < 4; Slot++)
            if (const AEWeapon* Weapon = EPawn->WeaponSlots[Slot]) T.WeaponAmmo[Slot] = Weapon->WeaponCountA;
}

// Applies GTravelState by the kind of transition: the gauge alone, the gauge with health and
// ammunition, or the full quick-load restore. Each path returns by itself, so a value needed by
// two kinds has to be applied in both.
void AKVTPlayerController::RestoreTravelGoals()
{
    if (!GBuildSinglePlayer || !LevelInfo) return;
    FTravelState& T = GTravelState;
    const s32 Kind = GMapTransitionParameter;
    const bool Restoring = Kind == MAPTRANS_ScriptRestore || Kind == MAPTRANS_NextMapWithState ||
                           Kind == MAPTRANS_NextMap || Kind == MAPTRANS_QuickLoad ||
                           Kind >= MAPTRANS_FirstScriptKind;
    if (!Restoring && !(Kind == MAPTRANS_ContinueCampaign && GRestoreGaugeOnly)) return;
    AEPlayerInfo* Info = PlayerInfo;

    // This one-shot request goes before the kind, so even a quick load restores nothing but the
    // gauge while it is set. It is cleared even when there is no player info to read from.
    if (GRestoreGaugeOnly)
    {
        if (Info) GaugeLevel = float(Info->GaugeLevelCopy);
        GRestoreGaugeOnly = 0;
        return;
    }
    if (Kind == MAPTRANS_ScriptRestore || Kind == MAPTRANS_NextMapWithState || Kind == MAPTRANS_NextMap)
    {
        // The fraction is dropped for the player info's copy and the controller alike: 37.8
        // becomes 37 in both. The quick-load path keeps the fraction.
        const s32 Gauge = s32(T.GaugeLevel);
        if (Info) Info->GaugeLevelCopy = Gauge;
        GaugeLevel = float(Gauge);
        // An unarmed next-map transition carries the gauge only. The other two kinds here go on
        // without looking at Armed.
        if (Kind == MAPTRANS_NextMap && !T.Armed) return;
        if (Pawn) Pawn->Health = s32(T.HealthRatio * float(Pawn->HealthMax));
        if (EPawn)
            for (s32 Slot = 0; Slot < 4; Slot++)
                if (AEWeapon* Weapon = EPawn->WeaponSlots[Slot]) Weapon->WeaponCountA = T.WeaponAmmo[Slot];
        // Used up by this restore, so a later plain next-map transition carries health and
        // ammunition only if Armed is set again.
        T.Armed = 0;
        return;
    }
    if (Kind != MAPTRANS_QuickLoad) return;

    // The reload of the last save.
    ATarsisLevelInfo* Checkpoints = ATarsisLevelInfo::CastObject(LevelInfo);
    AESaveCheckPointVolume* Found = nullptr;
    for (s32 i = 0; Checkpoints && i < Checkpoints->CheckPoints.Num() && !Found; i++)
    {
        AESaveCheckPointVolume* CheckPoint = TravelCheckPoint(Checkpoints, i);
        // The first volume with the captured ID wins. With no match Found stays null, and only the
        // music step at the end is skipped.
        if (CheckPoint && CheckPoint->CheckPointId == T.CurrentCheckpoint) Found = CheckPoint;
    }
    GaugeLevel = T.GaugeLevel;
    TravelScriptValue = T.ScriptValue;
    if (Checkpoints)
    {
        Checkpoints->CurrentCheckPoint = T.CurrentCheckpoint;
        // Stops at the terminator or at the end of the level's list, whichever comes first. Only
        // bit 0 of each volume's flags is replaced.
        for (s32 i = 0; i < kTravelCheckpointCount - 1 && T.CheckpointReached[i] != -1 &&
                        i < Checkpoints->CheckPoints.Num();
             i++)
            if (AESaveCheckPointVolume* CheckPoint = TravelCheckPoint(Checkpoints, i))
                CheckPoint->CheckPointFlags =
                    (CheckPoint->CheckPointFlags & ~1u) | u32(T.CheckpointReached[i] & 1);
    }
    // Quick load grants at least half of WeaponCountB: with 30 there, a captured 3 becomes 15 and
    // a captured 20 stays 20.
    if (EPawn)
        for (s32 Slot = 0; Slot < 4; Slot++)
            if (AEWeapon* Weapon = EPawn->WeaponSlots[Slot])
                Weapon->WeaponCountA = std::max(T.WeaponAmmo[Slot], Weapon->WeaponCountB / 2);

    // The goals again, from the last captured to the first.
    if (NoteList) NoteList->Head = nullptr;
    // The capture adds one entry to each table per note, so one index serves them all.
    for (s32 i = GTravelGoalIds.Num() - 1; i >= 0; i--)
    {
        FAddGoalParms Goal;
        // The ID's text as the capture wrote it (its hash's digits in the
        // hashed-name mode); an empty text gives None.
        Goal.NoteId = TravelNameFromText(*GTravelGoalIds[i]);
        Goal.NoteSection = GTravelNoteSections[i];
        Goal.NoteKey = GTravelNoteKeys[i];
        Goal.NotePackage = GTravelNotePackages[i];
        Goal.Priority = T.GoalPriority[i];
        Goal.ShrinkSection = GTravelShrinkSections[i];
        Goal.ShrinkKey = GTravelShrinkKeys[i];
        Goal.ShrinkPackage = GTravelShrinkPackages[i];
        Goal.Completed = T.GoalCompleted[i];
        RaiseTarsisEvent(this, TARSIS_AddGoal, &Goal);
    }

    // With checkpoints linked A to B to C and A found, C gets the level music event and its
    // reached bit, then B gets the checkpoint music event. This comes after the flag loop, which
    // could otherwise clear C's bit again.
    if (Found && Found->LinkedCheckPoint)
    {
        if (AESaveCheckPointVolume* Further = Found->LinkedCheckPoint->LinkedCheckPoint)
        {
            RaiseTarsisEvent(Further, ENGINE_StartLevelMusicAndSfx);
            Further->CheckPointFlags |= 1;
        }
        RaiseTarsisEvent(Found->LinkedCheckPoint, ENGINE_StartCheckPointMusic);
    }
    if (Pawn && Level)
    {
        Level->SetActorLocation(Pawn, T.Location, 0, 1);
        Pawn->Rotation = T.Rotation;
    }
}

// Finds the player through the level's first actor, its game info and that game's controller, and
// does nothing if a link is missing. The restore has to run before the capture, which overwrites
// the GTravelState it reads.
void RestoreKorvathTravelState(UGameEngine* Engine)
{
    ULevel* Current = Engine ? Engine->Level : nullptr;
    ALevelInfo* Info =
        Current && Current->Actors.Num() ? ALevelInfo::CastObject(Current->Actors[0]) : nullptr;
    AKVTPlayerController* Player =
        Info && Info->Game ? AKVTPlayerController::CastObject(Info->Game->PlayerController) : nullptr;
    if (!Player) return;
    Player->RestoreTravelGoals();
    // Captures again so that the state describes the level just entered. Without a pawn the call
    // takes the reset path instead.
    if (Player->Pawn)
        Player->CaptureTravelState(&Player->Pawn->Location, &Player->Pawn->Rotation);
    else
        Player->CaptureTravelState(nullptr, nullptr);
}
