// Lip sync: speaking characters move their jaw ("BJaw") and lips ("Blips")
// while a voice plays. One manager holds the tuning from the ini section
// "Engine.LipSynch", the lip data of the current map (per voice sound a list
// of timed mouth states) and the actors that are speaking. The motion is
// stylised: between keys the jaw gets a random opening and the lips a random
// width every few frames; a key with a non-zero state closes the mouth.
//
// Costs: one entry per speaking actor; each pose evaluation of a speaking
// actor steps its entry (a linear search of the entries) and sets at most
// two bone overrides.
#pragma once

#include "core/containers/array.h"
#include "core/math/engine_math.h"

class AActor;

struct FLipSynchEntry
{
    AActor* Actor = nullptr;
    s32 SoundKey = 0;
    float StartTime = 0.0f; // clock seconds at which the lip data starts
    s32 DataIndex = 0;      // into LipData
    s32 KeyIndex = -1;      // last mouth-state key reached
    s32 MouthState = 1;     // state of that key
    s32 LipKeyCount = 0;
};

// The keys of one voice sound; KeyTimes (milliseconds from the sound's
// start) and KeyStates (0 talking, else closed) hold LipKeyCount + 1 values.
struct FLipData
{
    s32 SoundKey = 0;
    s32 LipKeyCount = 0;
    TArray<u32> KeyTimes;
    TArray<s32> KeyStates;
};

class FLipSynchManager
{
public:
    FLipSynchManager();
    ~FLipSynchManager();

    // The map load: Reset, then LoadSettings with the map's name.
    void Reset();
    // Reads the ini settings (a missing key keeps its value), forms the lip
    // file name of the map and language and parses the map's lip data. No
    // lip file is read: the parser gets an empty buffer, so no data loads.
    void LoadSettings(const char* MapName);
    // The ".lip" records in Data: per record the sound key, N and N + 1
    // pairs (state, time in ms), little-endian 32-bit words. Appends one
    // FLipData per complete record.
    void ParseLipData(const u8* Data, s32 Size);

    bool IsActive() const { return Entries.Num() > 0; }
    bool HasEntry(AActor* Actor) const;
    // Starts lip sync for a voice sound with lip data; Delay counts in whole seconds.
    void AddEntry(AActor* Actor, s32 SoundKey, float Time);
    // One step of the actor's entry at clock Time; the bone arrays come from
    // the pose evaluation and are not read.
    void ApplyLipSync(AActor* Actor, TArray<FCoords>& BoneCoords, TArray<FVector>& BonePositions,
                      TArray<FQuat>& BoneRotations, float Time);
    // Pausing shifts every start time by the paused span on resume.
    void Pause();
    void Resume();

    TArray<FLipSynchEntry> Entries;
    TArray<FLipData> LipData;
    s32 bPaused = 0;
    // Clock seconds when paused. Mended: starts at 0, so a resume without a pause reads a defined value.
    float PauseTime = 0.0f;
    s32 MinRot = 1000;
    s32 AlmostMaxRot = 400;
    float MinScale = 0.3f;
    float AlmostMaxScale = 0.7f;
    float OpenSpeed = 1.5f;
    float CloseSpeed = 0.8f;
    float AngleStep = 1.5f;
    s32 RefreshRotationInFrames = 8;
    s32 RefreshScaleInFrames = 8;
    s32 Delay = 100; // milliseconds, applied in whole seconds
    s32 RotationCounter = 0;
    s32 ScaleCounter = 0;
    char LipFileName[128] = {}; // the last one LoadSettings formed
};

extern FLipSynchManager GLipSynchManager;

// "..\DataPS2\Sounds\<language folder><map prefix>.lip": the map name cut to
// 7 characters when its eighth is '_', else to 5.
void FormLipFileName(const char* MapName, const char* LanguageExt, char* Out, s32 OutSize);
