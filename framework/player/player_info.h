// The framework's data classes: the player's per-map statistics that the
// travel records carry, the mission goal (note) of the player controller's
// goal list, training data and transmission records, and three actors whose
// behaviour lives in script (the fadeable actor, the player camera and the
// pickup). Natively they construct their names and strings and free their
// strings and arrays with the object; nothing else costs.
#pragma once

#include "framework/player/player_controller.h"

class AEPlayerInfo : public AActor
{
    DECLARE_CLASS(AEPlayerInfo, AActor, 0, Tarsis)
public:
    AEPlayerInfo();

    FString PlayerName;
    s32 BrightnessSetting; // the profile's brightness option value
    // The other profile values it mirrors (the save-game device copies them
    // to and from the profile record).
    s32 ControllerScheme; // the control-options word
    s32 iVoiceVol;
    s32 iAmbVol;
    s32 iMusicVol;
    s32 iSfxVol;
    s32 MapCompleted;
    s32 TeamSynergy;
    FString PlayerStringsA[3];
    FString PlayerStringsB[3];
    FString PlayerStringsC[13];
    FString PlayerText;
    s32 PlayerInfoValueA; // written by the player controller's two setters
    s32 PlayerInfoValueB;
    s32 PlayerParameter; // the network peer's player parameter word
    u32 PlayerInfoFlags; // bit 2 read by the multiplayer rules, bit 4 a brightness to apply
    s32 MapId;           // the map the statistics belong to
    // The statistics of the PINFO travel record.
    s32 FNA;
    s32 FNK;
    s32 NBKN;
    s32 NBKL;
    float NOISYN;
    float LUMIN;
    float PlayStartTime; // level time at which play on this map began
    FName MapLabel;
    s32 Difficulty;     // 0 easy, 1 normal, 2 hard (placed after the fields above)
    s32 GaugeLevelCopy; // the controller's gauge level as an integer
};

class AEFadeableActor : public AActor
{
    DECLARE_CLASS(AEFadeableActor, AActor, 0, Tarsis)
public:
    AEFadeableActor() {}
};

// The player camera's base: the view it moves and turns is its player
// controller (the game's camera computes the view).
class AEPlayerCam : public AActor
{
    DECLARE_CLASS(AEPlayerCam, AActor, CLASS_Config, Tarsis)
public:
    AEPlayerCam() {}

    AEPlayerController* PlayerController; // the view
    u32 HostPadding[2];                   // keeps subclasses from packing into the tail
};

// Adds no fields to those of AActor.
class AEPickup : public AActor
{
    DECLARE_CLASS(AEPickup, AActor, 0, Tarsis)
public:
    AEPickup() {}
};

class UETransmissionObj : public UObject
{
    DECLARE_CLASS(UETransmissionObj, UObject, 0, Tarsis)
public:
    UETransmissionObj() {}

    u32 TransmissionValue;
    FString TransmissionTextA;
    FString TransmissionTextB;
};

class UETrainingData : public UObject
{
    DECLARE_CLASS(UETrainingData, UObject, 0, Tarsis)
public:
    UETrainingData() {}

    FString TrainingText;
    u32 TrainingValue;
    TArray<s32> TrainingEntries;
};

// UENote::NoteFlags bit 0.
constexpr u32 NOTE_Completed = 0x1;

// One mission goal of the player controller's goal list, written and read
// as the GOAL travel record.
class UENote : public UObject
{
    DECLARE_CLASS(UENote, UObject, 0, Tarsis)
public:
    UENote() { NoteId = FName(NAME_None); }

    FString NoteTextA; // script data
    FString NoteTextB;
    u32 NoteFlags; // NOTE_*
    FName NoteId;
    s32 Priority;
    FString NoteSection;
    FString NoteKey;
    FString NotePackage;
    FString ShrinkSection;
    FString ShrinkKey;
    FString ShrinkPackage;
};
