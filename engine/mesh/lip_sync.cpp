/*
 * Moves the jaw and lips of speaking actors from timed mouth keys. ParseLipData fills LipData,
 * AddEntry ties an actor to the record of its sound by index, and ApplyLipSync then advances that
 * entry by at most one key per call and sets the bone overrides. LipData must keep its order while
 * entries exist; Reset empties both tables together. The two refresh counters belong to the
 * manager, so all speaking actors advance the same pair.
 */
#include "engine/mesh/lip_sync.h"

#include "core/base/runtime_helpers.h"
#include "core/core_startup.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "engine/actor/actor.h"
#include "engine/mesh/skeletal_mesh.h"

#include <cstdio>
#include <cstring>

FLipSynchManager GLipSynchManager;

namespace
{

// Assembles the word low byte first, so P needs no alignment.
u32 ReadWord(const u8* P)
{
    return u32(P[0]) | u32(P[1]) << 8 | u32(P[2]) << 16 | u32(P[3]) << 24;
}

// The name is made on the first call rather than during static initialisation, when the global
// manager is constructed.
FName JawBone()
{
    static const FName Name = FName::FromText("BJaw", 1);
    return Name;
}

FName LipsBone()
{
    static const FName Name = FName::FromText("Blips", 1);
    return Name;
}

// The scale slot the lips use.
constexpr s32 LipsScaleSlot = 0;

} // namespace

FLipSynchManager::FLipSynchManager()
{
    // The manager lives for the program; a restart within the process resets
    // the heap under its tables, so Core forgets them then.
    appForgetArrayAtRestart(&Entries);
    appForgetArrayAtRestart(&LipData);
}

FLipSynchManager::~FLipSynchManager()
{
    // The tables are emptied first, then the constructor's registrations are undone, so Core does
    // not keep the addresses of destroyed members.
    Reset();
    appStopForgettingArrayAtRestart(&Entries);
    appStopForgettingArrayAtRestart(&LipData);
}

void FLipSynchManager::Reset()
{
    Entries.Empty();
    LipData.Empty();
}

void FormLipFileName(const char* MapName, const char* LanguageExt, char* Out, s32 OutSize)
{
    const size_t Length = std::strlen(MapName);
    // "ABCDEFG_1" keeps "ABCDEFG", while "ABCDEFGH" keeps "ABCDE". The length test guards the read
    // of the eighth character, and a name shorter than the cut is used whole.
    const int Keep = Length > 7 && MapName[7] == '_' ? 7 : 5;
    std::snprintf(Out, size_t(OutSize), "..\\DataPS2\\Sounds\\%s%.*s.lip", appLanguageFolder(LanguageExt),
                  Keep, MapName);
}

void FLipSynchManager::LoadSettings(const char* MapName)
{
    // Without a config cache the settings keep their current values, and the file name is still
    // formed.
    if (GConfigCache)
    {
        const char* Section = "Engine.LipSynch";
        GConfigCache->GetInt(Section, "MinRot", MinRot, nullptr);
        GConfigCache->GetInt(Section, "AlmostMaxRot", AlmostMaxRot, nullptr);
        GConfigCache->GetInt(Section, "RefreshRotationInFrames", RefreshRotationInFrames, nullptr);
        GConfigCache->GetInt(Section, "RefreshScaleInFrames", RefreshScaleInFrames, nullptr);
        GConfigCache->GetInt(Section, "Delay", Delay, nullptr);
        GConfigCache->GetFloat(Section, "MinScale", MinScale, nullptr);
        GConfigCache->GetFloat(Section, "AlmostMaxScale", AlmostMaxScale, nullptr);
        GConfigCache->GetFloat(Section, "OpenSpeed", OpenSpeed, nullptr);
        GConfigCache->GetFloat(Section, "CloseSpeed", CloseSpeed, nullptr);
        GConfigCache->GetFloat(Section, "AngleStep", AngleStep, nullptr);
    }
    FormLipFileName(MapName ? MapName : "", GLanguageExt, LipFileName, s32(sizeof(LipFileName)));
    // Nothing reads the named file: the parser gets an empty buffer.
    ParseLipData(nullptr, 0);
}

void FLipSynchManager::ParseLipData(const u8* Data, s32 Size)
{
    s64 At = 0;
    while (Size - At >= 5)
    {
        // Mended: a record is taken only when its header and all N + 1 pairs lie in the buffer.
        if (Size - At < 8) return;
        const u32 SoundKey = ReadWord(Data + At);
        const u32 Count = ReadWord(Data + At + 4);
        At += 8;
        // Widened to 64 bits so that adding one cannot wrap. A Count of 2 needs 3 pairs, 24 bytes
        // after the 8-byte header; a record that claims more than is left ends the parse and keeps
        // the earlier ones.
        const u64 Pairs = u64(Count) + 1;
        if (Count > 0x7FFFFFFEu || Pairs * 8 > u64(Size - At)) return;
        FLipData& Record = LipData[LipData.Add()];
        Record.SoundKey = s32(SoundKey);
        Record.LipKeyCount = s32(Count);
        Record.KeyStates.Empty(s32(Pairs));
        Record.KeyTimes.Empty(s32(Pairs));
        for (u64 i = 0; i < Pairs; i++, At += 8)
        {
            Record.KeyStates.AddItem(s32(ReadWord(Data + At)));
            Record.KeyTimes.AddItem(ReadWord(Data + At + 4));
        }
    }
}

bool FLipSynchManager::HasEntry(AActor* Actor) const
{
    for (const FLipSynchEntry& Entry : Entries)
        if (Entry.Actor == Actor) return true;
    return false;
}

// The first record with the sound's key wins, and a sound without one adds nothing. An existing
// entry for the actor is not looked for; HasEntry answers that.
void FLipSynchManager::AddEntry(AActor* Actor, s32 SoundKey, float Time)
{
    for (s32 i = 0; i < LipData.Num(); i++)
    {
        if (LipData[i].SoundKey != SoundKey) continue;
        FLipSynchEntry Entry;
        Entry.Actor = Actor;
        Entry.SoundKey = SoundKey;
        // The division is between integers: the default 100 adds nothing, and 2500 adds 2 seconds.
        Entry.StartTime = Time + float(Delay / 1000);
        Entry.DataIndex = i;
        Entry.LipKeyCount = LipData[i].LipKeyCount;
        Entries.AddItem(Entry);
        return;
    }
}

void FLipSynchManager::ApplyLipSync(AActor* Actor, TArray<FCoords>& BoneCoords,
                                    TArray<FVector>& BonePositions, TArray<FQuat>& BoneRotations, float Time)
{
    (void)BoneCoords, (void)BonePositions, (void)BoneRotations;
    if (bPaused) return;
    s32 Index = 0;
    while (Index < Entries.Num() && Entries[Index].Actor != Actor)
        Index++;
    if (Index == Entries.Num()) return;
    FLipSynchEntry& Entry = Entries[Index];

    // Each counter runs from 0 to its limit and triggers on reaching it, so a limit of 8 refreshes
    // once in 9 steps.
    if (++RotationCounter > RefreshRotationInFrames) RotationCounter = 0;
    if (++ScaleCounter > RefreshScaleInFrames) ScaleCounter = 0;

    const FLipData& Data = LipData[Entry.DataIndex];
    // A new entry has KeyIndex -1, which must not index KeyTimes; its threshold of 0 makes the
    // first key due at once. Key times are cut to whole seconds, so 2500 ms counts as 2.
    const float NextKeyTime =
        Entry.KeyIndex < 0 ? 0.0f : Entry.StartTime + float(Data.KeyTimes[Entry.KeyIndex] / 1000u);
    // Event stays 0 when no key is due as well as for a key of state 0, and both lead to random
    // motion.
    s32 Event = 0;
    bool bFinished = false;
    if (Time >= NextKeyTime)
    {
        Entry.KeyIndex++;
        // With LipKeyCount 2 the index goes 0, 1, and reaching 2 ends the entry with the mouth
        // closed.
        if (Entry.KeyIndex < Entry.LipKeyCount)
        {
            Entry.MouthState = Data.KeyStates[Entry.KeyIndex];
            Event = Entry.MouthState;
        }
        else
        {
            bFinished = true;
            Event = 1;
        }
        // A key updates the mouth now, through the counter with the shorter period.
        if (RefreshScaleInFrames < RefreshRotationInFrames)
            ScaleCounter = RefreshScaleInFrames;
        else
            RotationCounter = RefreshRotationInFrames;
    }

    const bool bRotate = RotationCounter == RefreshRotationInFrames;
    const bool bScale = ScaleCounter == RefreshScaleInFrames;
    USkeletalMesh* Skeletal = Actor ? USkeletalMesh::CastObject(Actor->Mesh) : nullptr;
    USkeletalMeshInstance* Instance =
        Skeletal ? USkeletalMeshInstance::CastObject(Skeletal->GetInstanceForActor(Actor)) : nullptr;
    if ((bRotate || bScale) && Instance)
    {
        if (Event == 0)
        {
            // A draw of 0.5 with the default settings gives a roll of -(200 + 1000) = -1200 and a
            // lip scale of 0.35 + 0.3 = 0.65.
            const s32 Roll = -s32(appFrand() * float(AlmostMaxRot) + float(MinRot));
            const FVector Lips = {appFrand() * AlmostMaxScale + MinScale, 1.0f, 1.0f, 0.0f};
            if (bScale) Instance->SetBoneScale3D(LipsScaleSlot, Lips, LipsBone());
            if (bRotate)
                Instance->SetBoneRotation(JawBone(), FRotator{0, 0, Roll}, 0, OpenSpeed, CloseSpeed,
                                          AngleStep);
        }
        else
        {
            // Closing resets both bones even if only one counter triggered.
            Instance->SetBoneScale(LipsScaleSlot, 1.0f, LipsBone());
            Instance->SetBoneRotation(JawBone(), FRotator{0, 0, 0}, 0, 0.0f, 0.0f, AngleStep);
        }
    }
    // Comes last because Entry refers into the array. It runs without a mesh instance too, so such
    // entries still expire.
    if (bFinished) Entries.Remove(Index);
}

void FLipSynchManager::Pause()
{
    bPaused = 1;
    PauseTime = appClockSeconds();
}

void FLipSynchManager::Resume()
{
    bPaused = 0;
    const float Paused = appClockSeconds() - PauseTime;
    // Key times are relative to StartTime, so shifting it moves all the keys left. Paused at 12
    // and resumed at 15, a start of 10 becomes 13.
    for (FLipSynchEntry& Entry : Entries)
        Entry.StartTime += Paused;
}
