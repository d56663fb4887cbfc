// The engine's audio subsystem over the sound engine (package "ZunaAudio"):
// the object behind the engine's Audio pointer. It turns the engine's USound
// objects into event plays of the public sound API, tracks the sounds it
// started per (actor, sound) so that they can be stopped and queried per
// actor, per kind and globally, serves delayed requests, starts and stops the
// actors' ambient sounds, keeps the sounds of destroyed actors playing from a
// frozen snapshot, and answers the sound engine's object and listener
// callbacks. Everything runs on the game thread; every tracked-sound look-up
// is linear in the records.
#pragma once

#include "core/containers/array.h"
#include "core/math/vector.h"
#include "engine/audio/audio_subsystem.h"
#include "sound/zuna/objects/object_types.h"

class AActor;
class ULevel;
struct SND_tdstEvent;

// A sound the subsystem tracks.
struct FActiveSound
{
    USound* Sound;
    AActor* Actor; // with Sound, the key; null once a destroyed actor's purge cleared it
    s32 Handle;    // the sound engine's instance handle, never -1 here
    u8 Kind;       // ESoundKind
    u32 Deferred;  // the actor was destroyed while the sound played
    // The actor's address as the sound engine's object key: kept when the
    // purge clears Actor, so a deferred record still finds its snapshot.
    uintptr_t ActorKey;
};

// A queued play: a timer (Delay not 0) or a serialised voice (Delay 0).
struct FSoundRequest
{
    USound* Sound;
    AActor* Actor;
    u8 Kind;
    float TimeStamp; // game clock when queued
    float Delay;
};

// What a destroyed actor's sounds go on playing from.
struct FFrozenSoundSource
{
    AActor* Actor; // never read through; cleared by the purge
    float Near;
    float Far;
    FVector Location;
    FVector Velocity;
    uintptr_t ActorKey; // the destroyed actor's address, compared only
};

class UZunaAudioSubsystem : public UAudioSubsystem
{
    DECLARE_CLASS(UZunaAudioSubsystem, UAudioSubsystem, CLASS_NoDefaults | CLASS_Config, ZunaAudio)
public:
    UZunaAudioSubsystem();

    void DestroyObject() override;
    bool Exec(const char* Command, FOutputDevice& Ar) override;

    s32 RegisterGlobalInstance() override;                                   // 30
    void Init(UViewport* Viewport) override;                                 // 31
    void SetViewport(UViewport* Viewport) override;                          // 32
    s32 ExecCommand(const char* Command, FOutputDevice& Ar) override;        // 33: no commands
    void Update() override;                                                  // 34
    void UpdateActorAmbient(AActor* Actor) override;                         // 35
    s32 StopSound(AActor* Actor, USound* Sound, float FadeSeconds) override; // 36
    UViewport* GetViewport() override;                                       // 37
    void EmptySlot38() override;                                             // 38: no effect
    void SetLanguage(s32 LanguageCode) override;                             // 39
    s32 PlaySound(AActor* Actor, USound* Sound, u8 Kind) override;           // 40
    s32 IsPlaying(AActor* Actor, USound* Sound) override;                    // 41
    s32 IsPlayingAnyActor(USound* Sound) override;                           // 42
    s32 IsActorVoicePlaying(AActor* Actor) override;                         // 43
    void StopAllSoundsActor(AActor* Actor, s32 ActorDestroyed, s32 KeepOwnAmbient) override; // 44
    s32 StopAllVoicesActor(AActor* Actor) override;                                          // 45
    void StopActorSoundsOfKind(AActor* Actor, u8 Kind) override;                             // 46
    void StopSoundsOfKind(u8 Kind) override;                                                 // 47
    void StopAllSounds() override;                                                           // 48
    void LoadSoundMap(const FString& MapName) override;                                      // 49
    float GetSoundDuration(s32 EventEditorId) override;                                      // 50
    float GetSoundPosition(AActor* Actor, USound* Sound) override;                           // 51
    void SetVolumeLineValue(u8 Kind, float Value) override;                                  // 52
    float GetVolumeLineValue(u8 Kind) override;                                              // 53
    void NotifyMapChange(const FString& MapName, ULevel* Level) override;                    // 54: no effect
    s32 GetActiveVoiceCount() override;                                                      // 55
    void SetActiveVoiceCount(s32 Count) override;                                            // 56
    void AddSoundRequest(AActor* Actor, USound* Sound, u8 Kind, float Delay) override;       // 57
    void GetSoundLevels(float* Left, float* Right, float* Music) override;                   // 58
    void FlushRequests(AActor* Actor) override;                                              // 59
    void SetReverbEffect(s32 Preset) override;                                               // 60
    void VerifyOcclusion() override;                                                         // 61
    FActiveSound* GetCurrentVoice() override;                                                // 62
    double GetLastVoiceTime() override;                                                      // 63
    void SetLastVoiceTime(double Time) override;                                             // 64
    void SaveSoundState() override;                                                          // 65
    void RestoreSoundState() override;                                                       // 66
    s32 CanPlayMusic() override;                                                             // 67
    void PauseSound() override;                                                              // 68
    void PauseAllSoundTypes() override;                                                      // 69
    void ResumeSound() override;                                                             // 70
    void ResumeAllSoundTypes() override;                                                     // 71
    void PauseAmbientType() override;                                                        // 72
    void ResumeAmbientType() override;                                                       // 73
    void SetLaserLocked(u32 A, u32 B) override;                                              // 74
    void StartFadeOut(float Seconds) override;                                               // 75
    void CancelFadeOut() override;                                                           // 76
    s32 IsGameOver() override;                                                               // 77
    void EmptySlot78() override;                                                             // 78: no effect
    s32 StopAllVoices() override;                                                            // 79
    void RecordWord(u32 Word) override; // 80: nothing reads it

    // Internal steps of Update and the ambient rules.
    void ServeRequests();
    void SweepAmbients();
    bool IsAudibleFromListenerZone(AActor* Actor);
    void ReleaseFrozenSoundSources();
    // Plays the listener zone's music when it has its switch on (not while
    // suspended).
    void RestartZoneMusic();
    // Removes every occurrence of the record, fixing the current voice (with
    // the count) and music; true when it was the current music. Frees it.
    bool RemoveRecord(FActiveSound* Record);
    // Whether a music record (kinds 4 and 6) of a sound with Sound's editor
    // identifier still plays, current music or not.
    bool IsMusicPlaying(const USound* Sound) const;

    TArray<FActiveSound*> ActiveSounds;
    TArray<FSoundRequest*> Requests;
    u32 ForcePlay = 0;
    u32 LaserLocked[2] = {0, 0};
    u32 GameOver = 0;
    u32 Suspended = 0;
    u32 Paused = 0;
    SND_tdstListenerCallbacks ListenerCallbacks = {};
    s32 ActiveVoiceCount = 0;
    SND_tdstVolumeGroup* VolumeLines[4] = {}; // music, voice, effects, ambient
    u32 SoundTypes[4] = {};                   // effects, music, voice, ambient
    float LastVoiceTime = 0.0f;
    s32 ReverbPreset = 0;
    float FadeDuration = 0.0f;
    float FadeStart = 0.0f;
    u32 Fading = 0;
    FActiveSound* CurrentVoice = nullptr;
    FActiveSound* CurrentMusic = nullptr;
    u32 RecordedWord = 0;
};

// Builds the class object (package "ZunaAudio"), so that a look-up of the
// engine's audio device class by name finds it.
void RegisterZunaAudioClasses();

// 1 between a successful Init and DestroyObject.
extern u32 GZunaAudioInitialized;
extern UViewport* GZunaAudioViewport;
extern UZunaAudioSubsystem* GZunaAudio;
extern float GLastMoveSoundTime;
// The last footstep surface answered (switch 0).
extern s32 GFootstepSurface;

// Snapshots of destroyed actors whose sounds still play.
extern TArray<FFrozenSoundSource*> GFrozenSoundSources;
// Looks the snapshot up by the actor's address (never reading the actor).
bool FindFrozenSoundSource(const AActor* Actor, s32& Index);
FFrozenSoundSource* GetFrozenSoundSource(s32 Index);

// The sound engine's callbacks (object type table, roll-offs, listener,
// instance volumes).
void ZunaGetObjectPosition(SND_tdObjectId Object, float* Out);
void ZunaGetObjectVelocity(SND_tdObjectId Object, float* Out);
s32 ZunaGetObjectSwitch(SND_tdObjectId Object, s32 Id);
s32 ZunaGetObjectParameter(SND_tdObjectId Object, s32 Id, s32 Kind);
s32 ZunaGetObjectAlwaysOne(SND_tdObjectId Object, const SND_tdstListener* Listener);
s32 ZunaGetEffectRollOff(SND_tdObjectId Object, SND_tdstRollOffParams* Out);
s32 ZunaGetVoiceRollOff(SND_tdObjectId Object, SND_tdstRollOffParams* Out);
float ZunaGetZoneVolume(AActor* Actor);
float ZunaGetUnitVolume(AActor* Actor);
void ZunaListenerPosition(void* Micro, float* Out);
void ZunaListenerVelocity(void* Micro, float* Out);
void ZunaListenerAxis1(void* Micro, float* Out);
void ZunaListenerAxis2(void* Micro, float* Out);
const SND_tdstObjectCallbacks& ZunaObjectCallbacks();
// The actor the sounds are heard at: the player controller's listener actor
// (not after game over), else its view target; null without one.
AActor* ZunaListenerActor();
