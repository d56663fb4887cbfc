// The engine's sound objects and its audio interface. USound is a sound
// asset: an identifier the sound engine knows and a lazily asked duration.
// UAudioSubsystem is the abstract subsystem through which the engine, the
// framework and the game play, stop and query sounds; the sound engine's
// subsystem class implements it, and the engine reaches it as its Audio
// pointer (null when sound is off). Every operation is safe with any actor
// or sound.
//
// The concrete subsystem also overrides UObject's DestroyObject and
// ReleaseOnFatalError (slot 16, releasing the audio output on a fatal error),
// keeps slot 38 and replaces the default of slot 79 (StopAllVoices).
#pragma once

#include "core/containers/string.h"
#include "core/object/utility_classes.h"

class AActor;
class ULevel;
class UViewport;
class USound;

// Sound kinds passed by every caller of PlaySound and AddSoundRequest.
enum ESoundKind : u8
{
    SK_Effect = 0,
    SK_PositionalVoice = 1,
    SK_Dialogue = 2,
    SK_Ambience = 3,
    SK_Music = 4,
    SK_AmbientLoop = 5,
    SK_ExclusiveMusic = 6,
    SK_FinalDialogue = 7,
};

// A sound the subsystem tracks (its own records; opaque to the engine).
struct FActiveSound;

class UAudioSubsystem : public USubsystem
{
    DECLARE_CLASS(UAudioSubsystem, USubsystem, CLASS_Abstract | CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 81;
    UAudioSubsystem() {}

    virtual s32 RegisterGlobalInstance() = 0;                            // 30
    virtual void Init(UViewport* Viewport) = 0;                          // 31
    virtual void SetViewport(UViewport* Viewport) = 0;                   // 32
    virtual s32 ExecCommand(const char* Command, FOutputDevice& Ar) = 0; // 33: answers no command
    virtual void Update() = 0;                                           // 34
    virtual void UpdateActorAmbient(AActor* Actor) = 0; // 35: per-actor update of the zone audio lists
    virtual s32 StopSound(AActor* Actor, USound* Sound, float FadeSeconds) = 0;                 // 36
    virtual UViewport* GetViewport() = 0;                                                       // 37
    virtual void EmptySlot38() {}                                                               // 38
    virtual void SetLanguage(s32 LanguageCode) = 0;                                             // 39
    virtual s32 PlaySound(AActor* Actor, USound* Sound, u8 Kind) = 0;                           // 40
    virtual s32 IsPlaying(AActor* Actor, USound* Sound) = 0;                                    // 41
    virtual s32 IsPlayingAnyActor(USound* Sound) = 0;                                           // 42
    virtual s32 IsActorVoicePlaying(AActor* Actor) = 0;                                         // 43
    virtual void StopAllSoundsActor(AActor* Actor, s32 ActorDestroyed, s32 KeepOwnAmbient) = 0; // 44
    virtual s32 StopAllVoicesActor(AActor* Actor) = 0;                                          // 45
    virtual void StopActorSoundsOfKind(AActor* Actor, u8 Kind) = 0;                             // 46
    virtual void StopSoundsOfKind(u8 Kind) = 0;                                                 // 47
    virtual void StopAllSounds() = 0;                                                           // 48
    virtual void LoadSoundMap(const FString& MapName) = 0;                                      // 49
    virtual float GetSoundDuration(s32 EventEditorId) = 0;                                      // 50
    virtual float GetSoundPosition(AActor* Actor, USound* Sound) = 0;                           // 51
    virtual void SetVolumeLineValue(u8 Kind, float Value) = 0;                                  // 52
    virtual float GetVolumeLineValue(u8 Kind) = 0;                                              // 53
    // A new map and its level; the console's subsystem does nothing with it.
    virtual void NotifyMapChange(const FString& MapName, ULevel* Level) = 0;              // 54
    virtual s32 GetActiveVoiceCount() = 0;                                                // 55
    virtual void SetActiveVoiceCount(s32 Count) = 0;                                      // 56
    virtual void AddSoundRequest(AActor* Actor, USound* Sound, u8 Kind, float Delay) = 0; // 57
    virtual void GetSoundLevels(float* Left, float* Right, float* Music) = 0;             // 58
    virtual void FlushRequests(AActor* Actor) = 0;                                        // 59
    virtual void SetReverbEffect(s32 Preset) = 0;                                         // 60
    virtual void VerifyOcclusion() = 0;                                                   // 61
    virtual FActiveSound* GetCurrentVoice() = 0;                                          // 62
    virtual double GetLastVoiceTime() = 0;                                                // 63
    virtual void SetLastVoiceTime(double Time) = 0;                                       // 64
    virtual void SaveSoundState() = 0;                                                    // 65
    virtual void RestoreSoundState() = 0;                                                 // 66
    virtual s32 CanPlayMusic() = 0;                                                       // 67
    virtual void PauseSound() = 0;                                                        // 68
    virtual void PauseAllSoundTypes() = 0;                                                // 69
    virtual void ResumeSound() = 0;                                                       // 70
    virtual void ResumeAllSoundTypes() = 0;                                               // 71
    virtual void PauseAmbientType() = 0;                                                  // 72
    virtual void ResumeAmbientType() = 0;                                                 // 73
    virtual void SetLaserLocked(u32 A, u32 B) = 0;                                        // 74
    virtual void StartFadeOut(float Seconds) = 0;                                         // 75
    virtual void CancelFadeOut() = 0;                                                     // 76
    virtual s32 IsGameOver() = 0;                                                         // 77
    virtual void EmptySlot78() = 0;                                                       // 78
    virtual s32 StopAllVoices() { return 1; }                                             // 79
    virtual void RecordWord(u32 Word) = 0;                                                // 80
};

// Set and cleared by the pattern transmissions (1 at start): while 0, a voice
// of a player character starts no lip synchronisation.
extern s32 GTransmissionActive;

// A script's sound handle: the 32-bit address word of the USound, 0 for
// none. The subsystem only compares the sound with its records, so a stale
// handle is never dereferenced.
s32 SoundHandle(USound* Sound);
USound* SoundFromHandle(s32 Handle);

class USound : public UObject
{
    DECLARE_CLASS(USound, UObject, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 30;
    USound();

    // SoundId, SoundFlags and SoundData; afterwards SoundFlags is 0 and
    // SoundData empty, so a sound never keeps its bytes.
    void Serialize(FArchive& Ar) override; // 10
    // The duration in seconds, asked of the engine's audio subsystem while
    // unknown and kept from then on; -1 while there is no audio subsystem.
    virtual float GetDuration(); // 29

    float Duration; // -1: not yet known
    s32 SoundId;
    UObject* SoundEvent; // the sound engine's event, resolved with the sound map; not saved
    s32 SoundFlags;
    FString SoundData;
};
