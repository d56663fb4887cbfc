// Actor ambient sounds, the delayed request queue and the sounds of destroyed
// actors.
#include "core/base/runtime_helpers.h"
#include "engine/actor/actor.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/gameplay/triggers.h"
#include "sound/zuna/audio/zuna_audio_subsystem.h"
#include "sound/zuna/events/snd_events.h"

// Owned snapshots of destroyed actors whose sounds still play. StopAllSoundsActor adds one per
// actor address, and ReleaseFrozenSoundSources deletes it once no deferred record carries that
// address.
TArray<FFrozenSoundSource*> GFrozenSoundSources;

namespace
{
constexpr float AmbientVoiceGap = 1.5f; // level seconds between serialised voices

APlayerController* AmbientController()
{
    return GZunaAudioViewport ? GZunaAudioViewport->Actor : nullptr;
}

// The listener position for ambient decisions.
bool AmbientListenerPosition(FVector& Out)
{
    // In the state named below the controller itself outranks both other candidates. Out is left
    // untouched when false is returned, so callers must test the result.
    APlayerController* Controller = AmbientController();
    if (!Controller) return false;
    AActor* At = Controller->ListenerActor ? Controller->ListenerActor : Controller->ViewTarget;
    if (Controller->StateFrame && Controller->StateFrame->StateNode &&
        Controller->StateFrame->StateNode->GetFName() == FName::FromText("s_TockControlledByPlayer"))
        At = Controller;
    if (!At) return false;
    Out = At->Location;
    return true;
}

bool HasAmbientPair(AActor* Actor)
{
    return Actor && Actor->AmbientStartEvent && Actor->AmbientStopEvent;
}

// Destroyed actors' records: the purge of a level clears the actor pointer of
// every record, request and snapshot whose actor is being deleted, so that a
// pooled actor reusing the address is never taken for the destroyed one.
void ClearDeletedSoundActors(ULevel* Level)
{
    (void)Level;
    if (!GZunaAudio) return;
    auto Deleted = [](AActor* Actor) { return Actor && Actor->IsBeingDeleted(); };
    // Only Actor is nulled. ActorKey keeps the old address as a plain number, because the snapshot
    // lookups and ReleaseFrozenSoundSources match on it.
    for (FActiveSound* Record : GZunaAudio->ActiveSounds)
        if (Deleted(Record->Actor)) Record->Actor = nullptr;
    for (FSoundRequest* Request : GZunaAudio->Requests)
        if (Deleted(Request->Actor)) Request->Actor = nullptr;
    for (FFrozenSoundSource* Source : GFrozenSoundSources)
        if (Deleted(Source->Actor)) Source->Actor = nullptr;
}
} // namespace

// Matches on the address alone and never dereferences Actor, so it may be called with the pointer
// of an actor already destroyed. Index is -1 on a miss.
bool FindFrozenSoundSource(const AActor* Actor, s32& Index)
{
    for (Index = 0; Index < GFrozenSoundSources.Num(); ++Index)
        if (GFrozenSoundSources[Index]->ActorKey == uintptr_t(Actor)) return true;
    Index = -1;
    return false;
}

// Index must come from a successful FindFrozenSoundSource with no removal in between. The list
// keeps ownership.
FFrozenSoundSource* GetFrozenSoundSource(s32 Index)
{
    return GFrozenSoundSources[Index];
}

// The zone restriction is tested before the list and wins over it: with the listener in zone 3, a
// restricted actor in zone 5 is refused even if its list names an actor in zone 3. Without a view
// target the listener counts as being in zone 0.
bool UZunaAudioSubsystem::IsAudibleFromListenerZone(AActor* Actor)
{
    if (!Actor) return true;
    APlayerController* Controller = AmbientController();
    AActor* Target = Controller ? Controller->ViewTarget : nullptr;
    const u8 ListenerZone = Target ? Target->ZoneNumber : 0;
    if ((Actor->SoundFlags & SNDF_ZoneRestricted) && Actor->ZoneNumber != ListenerZone) return false;
    if (Actor->AudibleZoneActors.Num() > 0)
    {
        for (AActor* Listed : Actor->AudibleZoneActors)
            if (Listed && Listed->ZoneNumber == ListenerZone) return true;
        return false;
    }
    return true;
}

// Two radii keep a listener near the edge from toggling the sound. With a start radius of 1000 and
// a stop radius of 1200, a listener at 1100 changes nothing: 1,210,000 is above 1,000,000 and
// below 1,440,000. Zone-bound actors skip the distance test; PlaySound checks their zone on the
// start, and VerifyOcclusion ends them.
void UZunaAudioSubsystem::UpdateActorAmbient(AActor* Actor)
{
    if (!HasAmbientPair(Actor)) return;
    const bool bDistanceManaged =
        !(Actor->SoundFlags & SNDF_ZoneRestricted) && Actor->AudibleZoneActors.Num() == 0;
    float DistSquared = 0.0f;
    if (bDistanceManaged)
    {
        FVector Listener;
        if (!AmbientListenerPosition(Listener)) return;
        DistSquared = (Actor->Location - Listener).SizeSquared();
    }
    const bool bPlaying = (Actor->SoundFlags & SNDF_AmbientPlaying) != 0;
    if ((!bDistanceManaged || DistSquared <= Actor->AmbientStartRadius * Actor->AmbientStartRadius) &&
        !bPlaying)
    {
        if ((Actor->SoundFlags2 & SNDF2_CounterGated) && Actor->AmbientCounter <= 0) return;
        if ((Actor->SoundFlags2 & SNDF2_SingleVoice) && Actor->AmbientCounter <= 0 &&
            (Actor->SoundFlags & SNDF_CounterBlocked))
            return;
        if (Actor->IsA(AESoundTrigger::StaticClass()) &&
            !(static_cast<AESoundTrigger*>(Actor)->TriggerFlags & 0x4))
            return;
        // The flag is set only if the play succeeded, so a refused start is tried again on the
        // next sweep.
        if (PlaySound(Actor, Actor->AmbientStartEvent, SK_Effect)) Actor->SoundFlags |= SNDF_AmbientPlaying;
        return;
    }
    if (bDistanceManaged && DistSquared > Actor->AmbientStopRadius * Actor->AmbientStopRadius && bPlaying)
    {
        PlaySound(Actor, Actor->AmbientStopEvent, SK_Effect);
        Actor->SoundFlags &= ~SNDF_AmbientPlaying;
    }
}

void UZunaAudioSubsystem::SweepAmbients()
{
    APlayerController* Controller = AmbientController();
    ULevel* Level = Controller ? Controller->Level : nullptr;
    if (!Level) return;
    for (s32 i = 0; i < Level->Actors.Num(); ++i)
        if (AActor* Actor = Level->Actors[i]) UpdateActorAmbient(Actor);
}

void UZunaAudioSubsystem::VerifyOcclusion()
{
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        AActor* Actor = Record->Actor;
        // Mended: a deferred record's actor is gone; it is never read.
        if (!Record->Deferred && Actor && (Actor->SoundFlags & SNDF_AmbientPlaying) &&
            !IsAudibleFromListenerZone(Actor))
        {
            // PlaySound would refuse the stop event for the same zone reason that led here;
            // ForcePlay lets it through.
            ForcePlay = 1;
            PlaySound(Actor, Actor->AmbientStopEvent, SK_Effect);
            Actor->SoundFlags &= ~SNDF_AmbientPlaying;
            if (!(Actor->SoundFlags2 & SNDF2_SingleVoice)) StopAllSoundsActor(Actor, 0, 1);
            // No advance: the stop may have removed records, so slot i can hold another one. The
            // cleared flag keeps the same record from matching twice.
            continue;
        }
        ++i;
    }
}

// Delay picks the rule ServeRequests applies: nonzero waits that many clock seconds, zero waits
// for the gap after the last voice. The queue owns the request.
void UZunaAudioSubsystem::AddSoundRequest(AActor* Actor, USound* Sound, u8 Kind, float Delay)
{
    Requests.AddItem(new FSoundRequest{Sound, Actor, Kind, appClockSeconds(), Delay});
}

void UZunaAudioSubsystem::FlushRequests(AActor* Actor)
{
    for (s32 i = 0; i < Requests.Num();)
    {
        FSoundRequest* Request = Requests[i];
        if (Request->Actor == Actor)
        {
            Requests.RemoveItem(Request);
            delete Request;
            continue;
        }
        ++i;
    }
}

// Delays run on the application clock, the voice gap on level time. A request made at 10.0 with
// delay 0.4 plays on the first pass after 10.4; a zero-delay one, with the last voice at 20.0,
// plays once level time passes 21.5.
void UZunaAudioSubsystem::ServeRequests()
{
    const float Now = appClockSeconds();
    for (s32 i = 0; i < Requests.Num();)
    {
        FSoundRequest* Request = Requests[i];
        if (Request->Delay != 0.0f)
        {
            if (Now - Request->TimeStamp > Request->Delay)
            {
                PlaySound(Request->Actor, Request->Sound, Request->Kind);
                Requests.RemoveItem(Request);
                delete Request;
                continue;
            }
        }
        else
        {
            AActor* Actor = Request->Actor;
            const float LevelTime = Actor && Actor->Level ? Actor->Level->LevelTime : 0.0f;
            if (LevelTime - LastVoiceTime > AmbientVoiceGap)
            {
                // Set before the call because PlaySound takes one off again when a dialogue has no
                // sound.
                if (Request->Kind == SK_Dialogue) ActiveVoiceCount = 1;
                PlaySound(Actor, Request->Sound, Request->Kind);
                Requests.RemoveItem(Request);
                delete Request;
                // One gap request per pass: LastVoiceTime is not refreshed until Update walks the
                // records, so the next request would pass the same test.
                return;
            }
        }
        ++i;
    }
}

// Each record of the actor meets one of three ends: it plays on from a snapshot, it is kept as the
// actor's own ambient, or it is stopped and freed.
void UZunaAudioSubsystem::StopAllSoundsActor(AActor* Actor, s32 ActorDestroyed, s32 KeepOwnAmbient)
{
    RegisterPurgeClearHook(ClearDeletedSoundActors);
    bool bMusicCleared = false;
    for (s32 i = 0; i < ActiveSounds.Num();)
    {
        FActiveSound* Record = ActiveSounds[i];
        if (Record->Actor != Actor)
        {
            ++i;
            continue;
        }
        if (ActorDestroyed && Actor && !(Actor->SoundFlags & SNDF_StopAtDestroy))
        {
            Record->Deferred = 1;
            // Several records of one actor share one snapshot; the first to get here takes it
            // while the actor can still be read.
            s32 Index;
            if (!FindFrozenSoundSource(Actor, Index))
                GFrozenSoundSources.AddItem(new FFrozenSoundSource{Actor, Actor->SoundRollOffNear,
                                                                   Actor->SoundRollOffFar, Actor->Location,
                                                                   Actor->Velocity, uintptr_t(Actor)});
            ++i;
            continue;
        }
        if (KeepOwnAmbient && Actor &&
            (Record->Sound == Actor->AmbientStartEvent || Record->Sound == Actor->AmbientStopEvent))
        {
            ++i;
            continue;
        }
        SND_fn_vStopSoundInstance(Record->Handle);
        bMusicCleared |= RemoveRecord(Record);
    }
    // Left until the walk is over, since RestartZoneMusic can add a record to the list being
    // walked.
    if (bMusicCleared) RestartZoneMusic();
}

void UZunaAudioSubsystem::ReleaseFrozenSoundSources()
{
    for (s32 i = 0; i < GFrozenSoundSources.Num();)
    {
        FFrozenSoundSource* Source = GFrozenSoundSources[i];
        bool bUsed = false;
        for (FActiveSound* Record : ActiveSounds)
            if (Record->Deferred && Record->ActorKey == Source->ActorKey) bUsed = true;
        if (!bUsed)
        {
            GFrozenSoundSources.RemoveItem(Source);
            delete Source;
            continue;
        }
        ++i;
    }
}
