/*
 * Turns the game's play, stop and pause calls into sound engine events and keeps a record of the
 * instances it starts, so that they can be stopped, queried and saved. PlaySound is the gate: it
 * refuses, queues or starts a sound and files the record in ActiveSounds. After Init, Update has
 * to run regularly to serve the queue, move the fade, advance the sound engine and drop ended
 * records. CurrentVoice and CurrentMusic point into that list; RemoveRecord and StopAllSounds
 * clear them before a record is freed.
 */
#include "sound/zuna/audio/zuna_audio_subsystem.h"

#include "core/base/program_variant.h"

#include "core/base/runtime_helpers.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/actor/map_list.h"
#include "engine/mesh/lip_sync.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/ai/patterns.h"
#include "framework/game_info.h"
#include "platform/psp/net/adhoc_network.h"
#include "sound/zuna/base/interface.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/psp/snd_renderer.h"

#include <cstdio>
#include <cstring>

u32 GZunaAudioInitialized = 0;
UViewport* GZunaAudioViewport = nullptr;
UZunaAudioSubsystem* GZunaAudio = nullptr;
// Application clock time of the last movement sound; PlaySound zeroes it to let the next one
// through.
float GLastMoveSoundTime = 0.0f;

namespace
{
// Indices of VolumeLines and SoundTypes.
enum EVolumeLine
{
    LINE_Music,
    LINE_Voice,
    LINE_Effects,
    LINE_Ambient
};
// Not the order of EVolumeLine: effects are 0 here and 2 there, so an index of one must not be
// used on the other's array. GetSoundLevels uses these values as bare numbers.
enum ESoundType
{
    TYPE_Effects,
    TYPE_Music,
    TYPE_Voice,
    TYPE_Ambient
};
constexpr float ZunaVoiceGap = 1.5f;     // level seconds between serialised voices
constexpr float ZunaMoveSoundGap = 0.2f; // game seconds between movement sounds
constexpr float ZunaSilenceDb = -96.0f;
constexpr u32 ZunaMapNameSize = 50;

// SK_PositionalVoice is left out: it is neither serialised nor counted, and it never becomes
// CurrentVoice. Places that need it test for it separately.
bool IsVoiceKind(u8 Kind)
{
    return Kind == SK_Dialogue || Kind == SK_FinalDialogue;
}

bool IsMusicKind(u8 Kind)
{
    return Kind == SK_Music || Kind == SK_ExclusiveMusic;
}

FName ZunaName(const char* Text)
{
    return FName::FromText(Text);
}

// SoundEvent is declared as an object pointer but holds the sound engine's event, so it must be
// read through this cast and never used as an object.
SND_tdstEvent* CachedEvent(USound* Sound)
{
    return reinterpret_cast<SND_tdstEvent*>(Sound->SoundEvent);
}

// Event starts as null, so an id that finds nothing replaces a stale cached pointer with null.
void ResolveEvent(USound* Sound)
{
    SND_tdstEvent* Event = nullptr;
    SND_fn_lResolveEventByEditorId(&Event, u32(Sound->SoundId));
    Sound->SoundEvent = reinterpret_cast<UObject*>(Event);
}

bool IsNamed(USound* Sound, const char* Text)
{
    return Sound && Sound->GetFName() == ZunaName(Text);
}

APlayerController* ViewportController()
{
    return GZunaAudioViewport ? GZunaAudioViewport->Actor : nullptr;
}

ULevel* ListenerLevel()
{
    APlayerController* Controller = ViewportController();
    return Controller ? Controller->Level : nullptr;
}

ATarsisLevelInfo* ListenerLevelInfo()
{
    APlayerController* Controller = ViewportController();
    return Controller && Controller->LevelInfo ? ATarsisLevelInfo::CastObject(Controller->LevelInfo)
                                               : nullptr;
}

float LevelTimeOf(AActor* Actor)
{
    return Actor && Actor->Level ? Actor->Level->LevelTime : 0.0f;
}

void FreeRecord(FActiveSound* Record)
{
    delete Record;
}

// Init's failures are warned of (the sound engine reports nothing by itself
// to the game): a missing project leaves every play failing, and the player
// hears nothing.
void LogAudioFailure(const char* What)
{
    GLogDevice->CategoryPrintf(FName(NAME_Warning), "ZunaAudio: %s: the game plays without sound", What);
}
} // namespace

void RegisterZunaAudioClasses()
{
    UZunaAudioSubsystem::StaticClass();
}

UZunaAudioSubsystem::UZunaAudioSubsystem()
{
    GZunaAudioInitialized = 0;
}

bool UZunaAudioSubsystem::Exec(const char* Command, FOutputDevice& Ar)
{
    return ExecCommand(Command, Ar) != 0;
}

namespace
{
// The ad hoc scan's waits keep the sound going.
void ZunaAdhocAudioUpdate()
{
    if (GZunaAudio) GZunaAudio->Update();
}
} // namespace

s32 UZunaAudioSubsystem::RegisterGlobalInstance()
{
    GZunaAudio = this;
    GAdhocAudioUpdate = ZunaAdhocAudioUpdate;
    return 1;
}

// Once initialised, a further call takes the viewport, clears GameOver and Suspended, and keeps
// the running sound engine. Failures are logged and the start carries on, so the initialised flag
// says that Init ran, not that sound is available.
void UZunaAudioSubsystem::Init(UViewport* Viewport)
{
    if (Viewport) GZunaAudioViewport = Viewport;
    Suspended = 0;
    if (GZunaAudioInitialized)
    {
        GameOver = 0;
        return;
    }
    static const SND_tdstRendererConfig DiscConfig = {
        1, 0, "disc0:/PSP_GAME/USRDIR/SYSTEM/PSP_MODULES/SC_SASCORE.PRX",
        "disc0:/PSP_GAME/USRDIR/SYSTEM/PSP_MODULES/AUDIOCODEC.PRX"};
    static const SND_tdstRendererConfig HostConfig = {0, 0, "host0:psp_modules/SC_SASCORE.PRX",
                                                      "host0:psp_modules/AUDIOCODEC.PRX"};
    // Mended: a failed start is logged instead of ignored.
    if (!SND_fn_bInitSnd(SND_fn_lGetLauncherMediaType() == 1 ? &DiscConfig : &HostConfig))
        LogAudioFailure("the sound engine did not start");
    if (GZunaAudioViewport) SetLanguage(GetLanguageCode(UObject::GetLanguageExt()));
    // Mended: a project that does not load is logged instead of ignored.
    if (!SND_fn_bLoadProjectSnd("Halvorn"))
    {
        // The files by their names on the disc: the project and the common sound map it starts with.
        char Digit = '5';
        SND_fn_bGetFormatDigit(&Digit);
        char What[96];
        std::snprintf(What, sizeof What,
                      "the sound project Halvorn.SP%c or its sound map MAPS.SM%c did not load", Digit, Digit);
        LogAudioFailure(What);
    }

    ListenerCallbacks = {ZunaListenerPosition, ZunaListenerVelocity, ZunaListenerAxis1, ZunaListenerAxis2};
    SND_fn_vRegisterListenerCallbacks(&ListenerCallbacks);
    SND_fn_lAddListener();

    const SND_tdstRollOffParams RollOff = {5.0f, -1.0f, -1.0f, -1.0f};
    SND_fn_vSet3DDefaultRollOff(&RollOff);

    // Created before the types below, each of which is bound to a line as it is registered.
    for (SND_tdstVolumeGroup*& Line : VolumeLines)
        Line = SND_fn_pCreateVolumeGroup();
    const SND_tdstObjectCallbacks& Callbacks = ZunaObjectCallbacks();
    SoundTypes[TYPE_Effects] = SND_fn_vRegisterObjectCallbacks(&Callbacks, VolumeLines[LINE_Effects]);
    SoundTypes[TYPE_Music] = SND_fn_vRegisterObjectCallbacks(&Callbacks, VolumeLines[LINE_Music]);
    SoundTypes[TYPE_Voice] = SND_fn_vRegisterObjectCallbacks(&Callbacks, VolumeLines[LINE_Voice]);
    SoundTypes[TYPE_Ambient] = SND_fn_vRegisterObjectCallbacks(&Callbacks, VolumeLines[LINE_Ambient]);
    SND_fn_vSetRetRollOffSoundObjectType(SoundTypes[TYPE_Effects], ZunaGetEffectRollOff);
    SND_fn_vSetRetRollOffSoundObjectType(SoundTypes[TYPE_Voice], ZunaGetVoiceRollOff);

    GZunaAudioInitialized = 1;
    ForcePlay = 0;
    SND_fn_vSetSoundSpeedFactor(1.0f);
    // 0 dB is full level. Music is absent here because the fade does not touch its group either.
    SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Effects], 0.0f);
    SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Voice], 0.0f);
    SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Ambient], 0.0f);
}

void UZunaAudioSubsystem::DestroyObject()
{
    UAudioSubsystem::DestroyObject();
    if (GZunaAudioInitialized)
    {
        // Sounds are stopped while the project is still loaded, and the sound engine shuts down
        // last.
        StopAllSounds();
        SND_fn_bUnloadProjectSnd();
        SND_fn_vDesInitSnd();
    }
    // StopAllSounds leaves the queue alone, so the waiting requests are freed here.
    for (FSoundRequest* Request : Requests)
        delete Request;
    Requests.Empty();
    ActiveSounds.Empty();
    GZunaAudio = nullptr;
    // The viewport goes with the engine (a map change within the program
    // makes both again).
    GZunaAudioViewport = nullptr;
    GAdhocAudioUpdate = nullptr;
    GZunaAudioInitialized = 0;
}

void UZunaAudioSubsystem::SetViewport(UViewport* Viewport)
{
    if (Viewport) GZunaAudioViewport = Viewport;
}

s32 UZunaAudioSubsystem::ExecCommand(const char* Command, FOutputDevice& Ar)
{
    (void)Command, (void)Ar;
    return 0;
}

// The order matters: queued sounds start first so that this update carries them, then the sound
// engine advances, then records whose instances have ended are dropped. Snapshots are released
// last, when dropped records no longer hold them.
void UZunaAudioSubsystem::Update()
{
    if (!GZunaAudioInitialized) return;
    ServeRequests();
    // The single-player program starts and stops no ambients by distance.
    if (!GBuildSinglePlayer) SweepAmbients();
    if (Fading)
    {
        const float T = appClockSeconds() - FadeStart;
        if (T < FadeDuration)
        {
            // Linear in decibels: 0.5 s into a 2 second fade, a quarter of the way, the level is
            // -24 dB. The music group is not faded.
            const float Level = (T / FadeDuration) * ZunaSilenceDb;
            SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Effects], Level);
            SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Voice], Level);
            SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Ambient], Level);
        }
        else
        {
            // Mended: the fade ends in silence, not at the last step's level.
            Fading = 0;
            SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Effects], ZunaSilenceDb);
            SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Voice], ZunaSilenceDb);
            SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Ambient], ZunaSilenceDb);
        }
    }
    SND_fn_vUpdateSnd();

    // Recounted from the records on each update, which replaces the provisional counts set by
    // PlaySound and ServeRequests.
    ActiveVoiceCount = 0;
    ULevel* Level = ListenerLevel();
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        if (IsVoiceKind(Record->Kind) || Record->Kind == SK_ExclusiveMusic) ++ActiveVoiceCount;
        // Moves along while a voice lives, so the 1.5 second gap is measured from the end of a
        // line, not its start.
        if (IsVoiceKind(Record->Kind)) LastVoiceTime = Level ? Level->LevelTime : 0.0f;
        if (!SND_fn_bIsSoundInstanceAlive(Record->Handle))
        {
            RemoveRecord(Record);
            continue;
        }
        ++i;
    }
    ReleaseFrozenSoundSources();
}

// Frees the record, so the caller must not touch it afterwards. True means it was the current
// music; the stop methods then restart the zone's music, once they have finished with the list.
bool UZunaAudioSubsystem::RemoveRecord(FActiveSound* Record)
{
    ActiveSounds.RemoveItem(Record);
    bool bWasMusic = false;
    if (Record == CurrentVoice)
    {
        CurrentVoice = nullptr;
        --ActiveVoiceCount;
    }
    else if (Record == CurrentMusic)
    {
        CurrentMusic = nullptr;
        bWasMusic = true;
    }
    FreeRecord(Record);
    return bWasMusic;
}

// Compares sound ids, so two USound objects with the same id count as one theme. The alive test is
// needed because a finished instance keeps its record until the next Update. Sound must not be
// null.
bool UZunaAudioSubsystem::IsMusicPlaying(const USound* Sound) const
{
    for (const FActiveSound* Record : ActiveSounds)
        if (IsMusicKind(Record->Kind) && Record->Sound && Record->Sound->SoundId == Sound->SoundId &&
            SND_fn_bIsSoundInstanceAlive(Record->Handle))
            return true;
    return false;
}

// Plays the music of the view target's zone through PlaySound, whose own checks can still refuse
// it. While suspended nothing is restarted.
void UZunaAudioSubsystem::RestartZoneMusic()
{
    if (Suspended) return;
    APlayerController* Controller = ViewportController();
    AActor* Target = Controller ? Controller->ViewTarget : nullptr;
    AZoneInfo* Zone = Target ? Target->Zone : nullptr;
    if (Zone && Zone->MusicSwitch) PlaySound(Zone, Zone->MusicSound, u8(Zone->MusicKind));
}

// Returns 1 if the sound was started or queued and 0 if it was refused or left no record. The
// checks run in order: suspension, movement sounds, event lookup, game over, the current voice or
// music, then the zone. Some change shared state before a later one refuses, so moving a check
// changes more than its own result.
s32 UZunaAudioSubsystem::PlaySound(AActor* Actor, USound* Sound, u8 Kind)
{
    if (Suspended && Kind == SK_Effect) return 0;
    if (!Sound)
    {
        // The caller has already counted the line, as ServeRequests does, so it is taken off
        // again.
        if (Kind == SK_Dialogue) --ActiveVoiceCount;
        return 0;
    }
    ATarsisLevelInfo* Info = ListenerLevelInfo();
    USound* MovementSound = Info ? Info->MovementSound : nullptr;
    AEMusic* MusicActor = Info ? Info->MusicActor : nullptr;
    if (MusicActor)
    {
        // Mode bit 0x10 records that the ambient group is running. It is cleared on pausing and
        // set on resuming, so a change of bit 0x8 sends the sound engine one pause or resume, not
        // one per play.
        if (MusicActor->SoundMode & 0x8)
        {
            if (Kind == SK_Effect)
            {
                const s32 Class = GSoundClassHook ? GSoundClassHook(Actor) : 0;
                if (Sound == MovementSound && (Class == 3 || Class == 4)) return 0;
                if (IsNamed(Sound, "Play_Switch_STMove")) return 0;
            }
            if (MusicActor->SoundMode & 0x10)
            {
                PauseAmbientType();
                MusicActor->SoundMode &= ~0x10u;
            }
        }
        else if (!(MusicActor->SoundMode & 0x10))
        {
            ResumeAmbientType();
            MusicActor->SoundMode |= 0x10;
        }
    }
    if (Kind == SK_Effect &&
        ((MovementSound && Sound == MovementSound) || IsNamed(Sound, "Play_Switch_STMove") ||
         IsNamed(Sound, "Play_Switch_VessaMove4A_Must")))
    {
        // A movement sound at 10.00 plays, one at 10.10 is refused and zeroes the time, and one at
        // 10.15 therefore plays again.
        if (appClockSeconds() - GLastMoveSoundTime < ZunaMoveSoundGap)
        {
            GLastMoveSoundTime = 0.0f;
            return 0;
        }
        GLastMoveSoundTime = appClockSeconds();
    }
    // LoadSoundMap resolves the sounds that exist when a map loads. Others are resolved here on
    // their first play, and a failed lookup is tried again each time.
    if (!CachedEvent(Sound)) ResolveEvent(Sound);
    SND_tdstEvent* Event = CachedEvent(Sound);
    const bool bSingleVoice = Actor && (Actor->SoundFlags2 & SNDF2_SingleVoice);
    if (!Event)
    {
        if (bSingleVoice && IsVoiceKind(Kind)) --ActiveVoiceCount;
        return 0;
    }
    // Cuts the actor's earlier voices, whatever kind is being played. Standing ahead of the
    // CurrentVoice checks, it lets the actor's new line start without queueing behind its own old
    // one.
    if (bSingleVoice && !(Actor->SoundFlags2 & SNDF2_VoiceExempt)) StopAllVoicesActor(Actor);
    if (GameOver)
    {
        // Once the game is over ordinary dialogue is refused, and a final line passes only within
        // the gap: with the last voice at 30.0, one at 31.0 goes on and one at 32.0 is dropped.
        if (Kind == SK_Dialogue ||
            (Kind == SK_FinalDialogue && LevelTimeOf(Actor) - LastVoiceTime > ZunaVoiceGap))
        {
            ActiveVoiceCount = 0;
            return 0;
        }
    }
    // Set even if the line itself ends up queued, so ordinary dialogue is shut out from here on.
    if (Kind == SK_FinalDialogue) GameOver = 1;
    if (CurrentVoice)
    {
        // One serialised voice at a time: ordinary dialogue is dropped while a final line plays,
        // equals wait in the queue, and a final line cuts ordinary dialogue short.
        if (Kind == SK_Dialogue && CurrentVoice->Kind == SK_FinalDialogue)
        {
            ActiveVoiceCount = 1;
            return 0;
        }
        if (Kind == SK_Dialogue || (Kind == SK_FinalDialogue && CurrentVoice->Kind == SK_FinalDialogue))
        {
            AddSoundRequest(Actor, Sound, Kind, 0.0f);
            ActiveVoiceCount = 1;
            return 1;
        }
        if (Kind == SK_FinalDialogue && CurrentVoice->Kind == SK_Dialogue)
        {
            StopSound(CurrentVoice->Actor, CurrentVoice->Sound, 0.0f);
            ActiveVoiceCount = 1;
        }
    }
    else if (CurrentMusic && IsMusicKind(Kind))
    {
        if (Kind == SK_ExclusiveMusic && CurrentMusic->Kind == SK_Music)
        {
            // The old theme fades for 0.1 s and the new one waits 0.4 s, so the two do not
            // overlap. CurrentMusic is cleared now, so that removing the old record later does not
            // restart the zone music.
            SND_fn_vStopSoundInstanceWithFade(CurrentMusic->Handle, 0, 0.1f);
            CurrentMusic = nullptr;
            AddSoundRequest(Actor, Sound, SK_ExclusiveMusic, 0.4f);
            if (MusicActor) MusicActor->GotoState(ZunaName("Idle"));
            return 1;
        }
        if (Kind == SK_Music && CurrentMusic->Kind == SK_ExclusiveMusic)
        {
            if (MusicActor) MusicActor->GotoState(ZunaName("Idle"));
            return 0;
        }
        if (CurrentMusic->Sound && CurrentMusic->Sound->SoundId == Sound->SoundId) return 0;
    }
    // One copy of a theme: the current music is not the only record that
    // may play one (a play while suspended is not made current, a second
    // theme takes the current slot from the first, which plays on), and a
    // menu asks for its theme every tick.
    if (IsMusicKind(Kind) && IsMusicPlaying(Sound)) return 0;
    if (Kind == SK_Effect && !ForcePlay && !IsAudibleFromListenerZone(Actor)) return 0;

    u32 Type;
    bool bPositioned;
    void* EndCallback = reinterpret_cast<void*>(&ZunaGetUnitVolume);
    switch (Kind)
    {
    case SK_Effect:
        Type = SoundTypes[TYPE_Effects], bPositioned = true;
        // The zone volume goes with the play as its end callback; the event
        // engine carries it without calling it, so zone-to-zone attenuation
        // is not applied (decided: kept as it stands, see ZunaGetZoneVolume).
        EndCallback = reinterpret_cast<void*>(&ZunaGetZoneVolume);
        break;
    case SK_PositionalVoice:
        Type = SoundTypes[TYPE_Voice], bPositioned = true;
        EndCallback = reinterpret_cast<void*>(&ZunaGetZoneVolume);
        break;
    case SK_Dialogue:
    case SK_FinalDialogue:
        Type = SoundTypes[TYPE_Voice], bPositioned = true;
        break;
    case SK_Ambience:
    case SK_AmbientLoop:
        Type = SoundTypes[TYPE_Ambient], bPositioned = false;
        break;
    case SK_Music:
        Type = SoundTypes[TYPE_Music], bPositioned = false;
        break;
    case SK_ExclusiveMusic:
        // Other music is stopped by kind, and the group is resumed so that the exclusive track is
        // heard even if the groups were paused.
        StopSoundsOfKind(SK_Music);
        SND_fn_vResumeSoundGroup(SoundTypes[TYPE_Music]);
        Type = SoundTypes[TYPE_Music], bPositioned = false;
        break;
    default:
        return 0;
    }
    // The actor's address is the object id; the position and roll-off callbacks turn it back into
    // an actor or find its snapshot by it.
    const SND_tdObjectId Object = bPositioned ? SND_tdObjectId(Actor) : SND_C_NoObject;
    const s32 Handle = SND_fn_lPlaySoundEvent(Object, Type, Event, EndCallback, 0, 4095, 0.0f);
    if (IsVoiceKind(Kind) && Actor && (!(Actor->KindFlags & 0x10) || GTransmissionActive))
        GLipSynchManager.AddEntry(Actor, Sound->SoundId, appClockSeconds());
    if (Handle == -1 || ForcePlay)
    {
        // ForcePlay serves a single play. It is cleared here and the sound runs without a record,
        // so a later stop by actor or sound does not find it.
        ForcePlay = 0;
        return 0;
    }
    FActiveSound* Record = new FActiveSound{Sound, Actor, Handle, Kind, 0, uintptr_t(Actor)};
    ActiveSounds.AddItem(Record);
    if (IsMusicKind(Kind) && !Suspended) CurrentMusic = Record;
    if (IsVoiceKind(Kind)) CurrentVoice = Record;
    return 1;
}

// Stops the first matching record only. Returning right after the removal is needed, because the
// list has changed under the loop. With a fade the record goes at once, so IsPlaying may answer 0
// while the tail is still heard.
s32 UZunaAudioSubsystem::StopSound(AActor* Actor, USound* Sound, float FadeSeconds)
{
    for (FActiveSound* Record : ActiveSounds)
    {
        if (Record->Actor != Actor || Record->Sound != Sound) continue;
        if (FadeSeconds > 0.0f)
            SND_fn_vStopSoundInstanceWithFade(Record->Handle, 0, FadeSeconds);
        else
            SND_fn_vStopSoundInstance(Record->Handle);
        if (RemoveRecord(Record)) RestartZoneMusic();
        return 1;
    }
    return 0;
}

UViewport* UZunaAudioSubsystem::GetViewport()
{
    return GZunaAudioViewport;
}

void UZunaAudioSubsystem::EmptySlot38() {}
void UZunaAudioSubsystem::NotifyMapChange(const FString& MapName, ULevel* Level)
{
    (void)MapName, (void)Level;
}
void UZunaAudioSubsystem::EmptySlot78() {}

void UZunaAudioSubsystem::RecordWord(u32 Word)
{
    RecordedWord = Word;
}

void UZunaAudioSubsystem::SetLanguage(s32 LanguageCode)
{
    const char* Text = LanguageCode == 3   ? "German"
                       : LanguageCode == 4 ? "French"
                       : LanguageCode == 5 ? "Spanish"
                       : LanguageCode == 6 ? "Italian"
                                           : "English";
    SND_fn_bSetLanguageSnd(Text);
}

// Goes by the records, not the sound engine, so a sound that has ended still counts until the next
// Update.
s32 UZunaAudioSubsystem::IsPlaying(AActor* Actor, USound* Sound)
{
    for (FActiveSound* Record : ActiveSounds)
        if (Record->Actor == Actor && Record->Sound == Sound) return 1;
    return 0;
}

s32 UZunaAudioSubsystem::IsPlayingAnyActor(USound* Sound)
{
    for (FActiveSound* Record : ActiveSounds)
        if (Record->Sound == Sound) return 1;
    return 0;
}

s32 UZunaAudioSubsystem::IsActorVoicePlaying(AActor* Actor)
{
    for (FActiveSound* Record : ActiveSounds)
        if (Record->Actor == Actor && IsVoiceKind(Record->Kind)) return 1;
    return 0;
}

s32 UZunaAudioSubsystem::StopAllVoicesActor(AActor* Actor)
{
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        if (Record->Actor == Actor && (Record->Kind == SK_PositionalVoice || IsVoiceKind(Record->Kind)))
        {
            SND_fn_vStopSoundInstance(Record->Handle);
            // The result is ignored because a voice record is never CurrentMusic.
            RemoveRecord(Record);
            continue;
        }
        ++i;
    }
    return 1;
}

void UZunaAudioSubsystem::StopActorSoundsOfKind(AActor* Actor, u8 Kind)
{
    bool bMusicCleared = false;
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        if (Record->Actor == Actor && Record->Kind == Kind)
        {
            SND_fn_vStopSoundInstance(Record->Handle);
            bMusicCleared |= RemoveRecord(Record);
            continue;
        }
        ++i;
    }
    if (bMusicCleared) RestartZoneMusic();
}

// If the current music is among them, the zone's own music is asked to take its place.
void UZunaAudioSubsystem::StopSoundsOfKind(u8 Kind)
{
    bool bMusicCleared = false;
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        if (Record->Kind == Kind)
        {
            SND_fn_vStopSoundInstance(Record->Handle);
            bMusicCleared |= RemoveRecord(Record);
            continue;
        }
        ++i;
    }
    if (bMusicCleared) RestartZoneMusic();
}

// Stops by group, which also reaches sounds without a record. The current pointers are cleared
// before the records they point to are freed. Neither the request queue nor the zone music is
// touched.
void UZunaAudioSubsystem::StopAllSounds()
{
    for (u32 Type : SoundTypes)
        SND_fn_vStopSoundGroup(Type);
    ActiveVoiceCount = 0;
    CurrentVoice = nullptr;
    CurrentMusic = nullptr;
    // A record may be listed more than once: free each once.
    while (ActiveSounds.Num() > 0)
    {
        FActiveSound* Record = ActiveSounds[0];
        ActiveSounds.RemoveItem(Record);
        FreeRecord(Record);
    }
    ActiveSounds.Empty();
}

// Stops the serialised voices, then ends those patterns whose script is held in one of three
// latent actions. Positional voices are left alone.
s32 UZunaAudioSubsystem::StopAllVoices()
{
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        if (IsVoiceKind(Record->Kind))
        {
            SND_fn_vStopSoundInstance(Record->Handle);
            RemoveRecord(Record);
            continue;
        }
        ++i;
    }
    if (ULevel* Level = ListenerLevel())
    {
        const FName Skipped = ZunaName("EAlarmComments0");
        for (s32 i = 0; i < Level->Actors.Num(); ++i)
        {
            AActor* Actor = Level->Actors[i];
            if (!Actor || !Actor->IsA(AEPattern::StaticClass()) || Actor->GetFName() == Skipped) continue;
            FObjectStateFrame* Frame = Actor->StateFrame;
            if (!Frame) continue;
            const s32 Latent = Frame->LatentAction;
            if (Latent != 1428 && Latent != 1612 && Latent != 1620) continue;
            // The wait is cleared before End is called, so the pattern is no longer held in it
            // when the event runs.
            Frame->LatentAction = 0;
            Actor->CallEvent(Actor->FindEventFunction(ZunaName("End"), 0), nullptr);
        }
    }
    // RemoveRecord takes off only the current voice, so the count is set to zero outright.
    SetActiveVoiceCount(0);
    return 1;
}

namespace
{
bool PreOpenStreamFile(const char* Name, void* User)
{
    (void)User;
    return StreamingCache_OpenFile(Name, 0) >= 0;
}
} // namespace

void UZunaAudioSubsystem::LoadSoundMap(const FString& MapName)
{
    // Mended: a name longer than the buffer is cut to 49 characters.
    char Buffer[ZunaMapNameSize] = {};
    const char* Text = MapName.Len() > 0 ? *MapName : "";
    // The zeroed buffer and the size less one keep the text terminated, since strncpy adds no
    // terminator when it cuts.
    std::strncpy(Buffer, Text, ZunaMapNameSize - 1);
    if (!SND_fn_bLoadSoundMapByName(Buffer))
    {
        // The map's sounds come from the project's sound map files.
        char Digit = '5';
        SND_fn_bGetFormatDigit(&Digit);
        char What[128];
        std::snprintf(What, sizeof What, "the sound map \"%s\" did not load from MAPS.SM%c", Buffer, Digit);
        LogAudioFailure(What);
    }
    // Runs after the map is loaded and resolves each USound again, cached or not, because a
    // pointer from an earlier map may no longer hold. Table slots can be empty, hence the null
    // check.
    for (s32 i = 0; i < GObjectTable.Num(); ++i)
    {
        UObject* Object = UObject::GetIndexedObject(i);
        if (Object && Object->IsA(USound::StaticClass())) ResolveEvent(static_cast<USound*>(Object));
    }
    SND_fn_bForEachMapStreamFile(PreOpenStreamFile, nullptr);
}

// Looks the event up by id without touching the cache in any USound. An unknown id gives 0.0.
float UZunaAudioSubsystem::GetSoundDuration(s32 EventEditorId)
{
    SND_tdstEvent* Event = nullptr;
    SND_fn_lResolveEventByEditorId(&Event, u32(EventEditorId));
    return Event ? SND_fn_fGetEventDuration(Event) : 0.0f;
}

float UZunaAudioSubsystem::GetSoundPosition(AActor* Actor, USound* Sound)
{
    for (FActiveSound* Record : ActiveSounds)
        if (Record->Actor == Actor && Record->Sound == Sound)
            return SND_fn_fGetSoundInstancePosition(Record->Handle);
    return 0.0f;
}

void UZunaAudioSubsystem::SetVolumeLineValue(u8 Kind, float Value)
{
    if (Kind == SK_Effect)
        SND_fn_vSetVolumeGroupValue(VolumeLines[LINE_Effects], Value);
    else if (Kind == SK_PositionalVoice || IsVoiceKind(Kind))
        SND_fn_vSetVolumeGroupValue(VolumeLines[LINE_Voice], Value);
    else if (IsMusicKind(Kind))
        SND_fn_vSetVolumeGroupValue(VolumeLines[LINE_Music], Value);
    else
    {
        // The remaining kinds set two lines: 0.5 for SK_Ambience changes the effects line too,
        // while GetVolumeLineValue reads back only the ambient one.
        SND_fn_vSetVolumeGroupValue(VolumeLines[LINE_Effects], Value);
        SND_fn_vSetVolumeGroupValue(VolumeLines[LINE_Ambient], Value);
    }
}

float UZunaAudioSubsystem::GetVolumeLineValue(u8 Kind)
{
    if (Kind == SK_Effect) return SND_fn_fGetVolumeGroupValue(VolumeLines[LINE_Effects]);
    if (Kind == SK_PositionalVoice || IsVoiceKind(Kind))
        return SND_fn_fGetVolumeGroupValue(VolumeLines[LINE_Voice]);
    if (IsMusicKind(Kind)) return SND_fn_fGetVolumeGroupValue(VolumeLines[LINE_Music]);
    return SND_fn_fGetVolumeGroupValue(VolumeLines[LINE_Ambient]);
}

s32 UZunaAudioSubsystem::GetActiveVoiceCount()
{
    return ActiveVoiceCount;
}

void UZunaAudioSubsystem::SetActiveVoiceCount(s32 Count)
{
    ActiveVoiceCount = Count;
}

// Kept as well as sent, so that SaveSoundState can store it.
void UZunaAudioSubsystem::SetReverbEffect(s32 Preset)
{
    ReverbPreset = Preset;
    SND_fn_vSetReverbPreset(Preset);
}

FActiveSound* UZunaAudioSubsystem::GetCurrentVoice()
{
    return CurrentVoice;
}

double UZunaAudioSubsystem::GetLastVoiceTime()
{
    return double(LastVoiceTime);
}

void UZunaAudioSubsystem::SetLastVoiceTime(double Time)
{
    LastVoiceTime = float(Time);
}

// Writes to the level info what RestoreSoundState plays again: looping ambients, one theme and the
// actors whose start event is playing. Voices, exclusive music and other effects are not kept.
void UZunaAudioSubsystem::SaveSoundState()
{
    ATarsisLevelInfo* Info = ListenerLevelInfo();
    if (!Info) return;
    Info->SavedAmbientSounds.Empty();
    Info->SavedAmbientActors.Empty();
    Info->SavedMusic = nullptr;
    for (FActiveSound* Record : ActiveSounds)
    {
        s32 Index;
        // A destroyed actor cannot be played on again, so its sounds are left out.
        if (Record->Deferred || FindFrozenSoundSource(Record->Actor, Index)) continue;
        if (Record->Kind == SK_AmbientLoop)
            Info->SavedAmbientSounds.AddItem(Record->Sound);
        else if (Record->Kind == SK_Music)
            Info->SavedMusic = Record->Sound;
        else if (Record->Kind == SK_Effect && Record->Actor &&
                 Record->Sound == Record->Actor->AmbientStartEvent)
            Info->SavedAmbientActors.AddItem(Record->Actor);
    }
    for (s32 i = 0; i < 3; ++i)
        Info->SavedOutputVolumes[i] = SND_fn_fGetOutputVolume(i, 0);
    Info->SavedReverbPreset = ReverbPreset;
}

void UZunaAudioSubsystem::RestoreSoundState()
{
    StreamingCache_CloseAll();
    // The flags go first: while Suspended, PlaySound would refuse the effects below and the theme
    // would not become current.
    GameOver = 0;
    Suspended = 0;
    CancelFadeOut();
    ATarsisLevelInfo* Info = ListenerLevelInfo();
    if (!Info) return;
    APlayerController* Controller = ViewportController();
    AActor* Pawn = Controller ? Controller->Pawn : nullptr;
    for (USound* Sound : Info->SavedAmbientSounds)
        PlaySound(Pawn, Sound, SK_AmbientLoop);
    if (Info->MusicActor) PlaySound(Info->MusicActor, Info->SavedMusic, SK_Music);
    for (AActor* Actor : Info->SavedAmbientActors)
        if (Actor) PlaySound(Actor, Actor->AmbientStartEvent, SK_Effect);
    for (s32 i = 0; i < 3; ++i)
        SND_fn_vSetOutputVolume(0, u32(i), 0, Info->SavedOutputVolumes[i], 0.0f);
    SND_fn_vSetReverbPreset(Info->SavedReverbPreset);
}

s32 UZunaAudioSubsystem::CanPlayMusic()
{
    return !(CurrentMusic && CurrentMusic->Kind == SK_ExclusiveMusic);
}

// A second call does nothing. While Suspended is set PlaySound refuses effects; other kinds still
// get through.
void UZunaAudioSubsystem::PauseSound()
{
    if (Paused) return;
    Paused = 1;
    Suspended = 1;
    PauseAllSoundTypes();
}

// Leaves Paused and Suspended alone, so effects are still accepted, and ResumeSound does not undo
// it unless PauseSound was called too.
void UZunaAudioSubsystem::PauseAllSoundTypes()
{
    for (u32 Type : SoundTypes)
        SND_fn_vPauseSoundGroup(Type);
}

void UZunaAudioSubsystem::ResumeSound()
{
    if (!Paused) return;
    SND_fn_vResumeSoundGroup(SoundTypes[TYPE_Ambient]);
    SND_fn_vResumeSoundGroup(SoundTypes[TYPE_Effects]);
    SND_fn_vResumeSoundGroup(SoundTypes[TYPE_Music]);
    SND_fn_vResumeSoundGroup(SoundTypes[TYPE_Voice]);
    Paused = 0;
    Suspended = 0;
}

void UZunaAudioSubsystem::ResumeAllSoundTypes()
{
    for (u32 Type : SoundTypes)
        SND_fn_vResumeSoundGroup(Type);
}

void UZunaAudioSubsystem::PauseAmbientType()
{
    SND_fn_vPauseSoundGroup(SoundTypes[TYPE_Ambient]);
}

void UZunaAudioSubsystem::ResumeAmbientType()
{
    SND_fn_vResumeSoundGroup(SoundTypes[TYPE_Ambient]);
}

void UZunaAudioSubsystem::SetLaserLocked(u32 A, u32 B)
{
    LaserLocked[0] = A;
    LaserLocked[1] = B;
}

// Only records the fade; Update carries it out. A call during a fade is ignored, so the fade does
// not start over. With zero seconds the next Update goes straight to silence without dividing by
// the duration.
void UZunaAudioSubsystem::StartFadeOut(float Seconds)
{
    if (Fading) return;
    GameOver = 1;
    Fading = 1;
    FadeDuration = Seconds;
    FadeStart = appClockSeconds();
}

// Returns the three faded groups to 0 dB at once. GameOver stays as it is; RestoreSoundState
// clears it separately.
void UZunaAudioSubsystem::CancelFadeOut()
{
    Fading = 0;
    SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Effects], 0.0f);
    SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Voice], 0.0f);
    SND_fn_vSetSoundGroupVolume(SoundTypes[TYPE_Ambient], 0.0f);
}

// Set by a final line or a fade-out, and cleared by a repeated Init or by RestoreSoundState.
s32 UZunaAudioSubsystem::IsGameOver()
{
    return GameOver;
}
