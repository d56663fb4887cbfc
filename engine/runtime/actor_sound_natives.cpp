// Script sound, voice and music: each native reads its operands and calls one
// operation of the engine's audio subsystem, found afresh through the actor's
// level on every call. Without a subsystem the call is skipped and a native
// with a result answers 0, false or 0.0; handle 0 and a missing sound give
// the zero result without a call. Sound handles are the address words of the
// sounds (SoundHandle), so a stale one is only compared, never followed.
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/lip_sync.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

namespace
{
// An operation without operands and without a result.
u32 CallAudio(AActor* Self, FScriptFrame& Stack, void (UAudioSubsystem::*Operation)())
{
    // Runs before the subsystem is looked up, so the call's operands are finished with whether or
    // not there is audio. The natives below keep the same order.
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = Self->GetAudioSubsystem()) (Audio->*Operation)();
    return NR_NoValue;
}

// The pawn voice stop: a pawn's current voice is keyed by the local
// player's pawn, reached through the subsystem's viewport. The handle stays.
void StopPawnVoice(AActor* Self, UAudioSubsystem* Audio)
{
    // Accepts a null subsystem, so callers need not check first. The IsA test is what makes the
    // cast to APawn valid.
    if (!Audio || !Self->IsA(APawn::StaticClass())) return;
    const u32 Handle = static_cast<APawn*>(Self)->VoiceHandle;
    if (!Handle) return;
    UViewport* Viewport = Audio->GetViewport();
    APlayerController* Player = Viewport ? Viewport->Actor : nullptr;
    // With no viewport, player or pawn the speaker is null, and the stop is still requested with
    // the handle alone to go by.
    AActor* Speaker = Player ? Player->Pawn : nullptr;
    // A fade time of 0 is passed. VoiceHandle is not cleared, so a later call on the same pawn
    // asks for the same stop again.
    Audio->StopSound(Speaker, SoundFromHandle(s32(Handle)), 0.0f);
}
} // namespace

u32 AActor::execPlaySound(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Operands are taken from the script stream in sequence, so the reads must keep the order in
    // which the script passes them. The second argument of each read is the value used when the
    // script gives none.
    USound* Sound = ReadParamOr<USound*>(Stack, nullptr);
    const u8 Slot = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    // The level can mute script sounds; the engine keeps no second audio
    // object beside the subsystem, so that is the only gate.
    ALevelInfo* Info = static_cast<ALevelInfo*>(LevelInfo);
    // Tested only after the operands have been read, so a muted call still consumes them. An actor
    // without level info is not muted.
    if (Info && (Info->ModeFlags & LIF_SoundsMuted)) return NR_NoValue;
    PlaySound(Sound, Slot);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, PlaySound, 264)

u32 AActor::execStopSound(FScriptFrame& Stack, void* Result)
{
    const s32 Handle = ReadParamOr<s32>(Stack, 0);
    const float FadeTime = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    s32 Answer = 0;
    // Handle 0 stands for no sound and never reaches the subsystem, so the answer stays 0. The
    // stop is limited to this actor's use of the sound by passing the actor along.
    if (UAudioSubsystem* Audio = GetAudioSubsystem(); Audio && Handle)
        Answer = Audio->StopSound(this, SoundFromHandle(Handle), FadeTime);
    return WriteResult(Result, Answer);
}
IMPLEMENT_NATIVE(AActor, StopSound, 705)

u32 AActor::execSetReverbEffect(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Effect = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // The effect number is passed on without a range check here; an omitted operand selects effect
    // 0.
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->SetReverbEffect(Effect);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetReverbEffect, 704)

u32 AActor::execVerifyOcclusion(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return CallAudio(this, Stack, &UAudioSubsystem::VerifyOcclusion);
}
IMPLEMENT_NATIVE(AActor, VerifyOcclusion, 703)

u32 AActor::execAddSoundRequest(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    USound* Sound = ReadParamOr<USound*>(Stack, nullptr);
    const u8 Kind = ReadParamOr<u8>(Stack, 0);
    const float Delay = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    // A request without a sound is dropped here. The actor is passed as its owner, the same key
    // execFlushRequests uses later.
    if (UAudioSubsystem* Audio = GetAudioSubsystem(); Audio && Sound)
        Audio->AddSoundRequest(this, Sound, Kind, Delay);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AddSoundRequest, 702)

u32 AActor::execStopAllSounds(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return CallAudio(this, Stack, &UAudioSubsystem::StopAllSounds);
}
IMPLEMENT_NATIVE(AActor, StopAllSounds, 701)

u32 AActor::execCanPlayMusic(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    // Both conditions fold into a plain 1 or 0, and the null test comes first so that CanPlayMusic
    // is not called without a subsystem.
    return WriteResult(Result, u32(Audio && Audio->CanPlayMusic() ? 1 : 0));
}
IMPLEMENT_NATIVE(AActor, CanPlayMusic, 700)

u32 AActor::execStopAllSoundsActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Mode = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    if (Audio) Audio->StopAllSoundsActor(this, 0, Mode);
    // Needed as well as the call above: that one names this actor, while a pawn's voice is filed
    // under the local player's pawn and would not be matched by it.
    StopPawnVoice(this, Audio);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, StopAllSoundsActor, 699)

u32 AActor::execStopAllVoicesActor(FScriptFrame& Stack, void* Result)
{
    const s32 bKeepPawnVoice = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    // The answer is taken before the pawn voice is stopped, so it reports only the subsystem's own
    // actor-wide stop.
    const s32 Answer = Audio ? Audio->StopAllVoicesActor(this) : 0;
    // An omitted operand is 0, so by default the pawn's voice stops too; a script must pass a
    // nonzero value to keep it.
    if (!bKeepPawnVoice) StopPawnVoice(this, Audio);
    return WriteResult(Result, Answer);
}
IMPLEMENT_NATIVE(AActor, StopAllVoicesActor, 698)

u32 AActor::execIsPlayingAnyActor(FScriptFrame& Stack, void* Result)
{
    // The operand is the sound: whether any actor plays it.
    UObject* Other = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    u32 Playing = 0;
    // The operand arrives as a plain object, and one that does not cast to a sound answers 0.
    // Unlike execIsPlaying, this takes the sound itself instead of a handle and names no actor.
    if (UAudioSubsystem* Audio = GetAudioSubsystem())
        if (USound* Sound = USound::CastObject(Other)) Playing = Audio->IsPlayingAnyActor(Sound) ? 1 : 0;
    return WriteResult(Result, Playing);
}
IMPLEMENT_NATIVE(AActor, IsPlayingAnyActor, 697)

u32 AActor::execIsPlaying(FScriptFrame& Stack, void* Result)
{
    const s32 Handle = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    u32 Playing = 0;
    // Asks about the pair of this actor and this sound, so the same sound played by another actor
    // is a different question, which execIsPlayingAnyActor answers.
    if (UAudioSubsystem* Audio = GetAudioSubsystem(); Audio && Handle)
        Playing = Audio->IsPlaying(this, SoundFromHandle(Handle)) ? 1 : 0;
    return WriteResult(Result, Playing);
}
IMPLEMENT_NATIVE(AActor, IsPlaying, 696)

u32 AActor::execGetVolumeLineValue(FScriptFrame& Stack, void* Result)
{
    const s32 Line = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    return WriteResult(Result, Audio ? Audio->GetVolumeLineValue(u8(Line)) : 0.0f);
}
IMPLEMENT_NATIVE(AActor, GetVolumeLineValue, 695)

u32 AActor::execSetVolumeLineValue(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Line = ReadParamOr<s32>(Stack, 0);
    const float Value = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    // The same narrowing as in the getter, so both natives reach the same line for the same
    // number. The value is passed on without clamping here.
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->SetVolumeLineValue(u8(Line), Value);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetVolumeLineValue, 694)

u32 AActor::execGetSoundPosition(FScriptFrame& Stack, void* Result)
{
    const s32 Handle = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Zero is also what a script sees for handle 0 or without audio, so a position of 0 does not
    // prove that the sound is playing; execIsPlaying tells that.
    float Position = 0.0f;
    if (UAudioSubsystem* Audio = GetAudioSubsystem(); Audio && Handle)
        Position = Audio->GetSoundPosition(this, SoundFromHandle(Handle));
    return WriteResult(Result, Position);
}
IMPLEMENT_NATIVE(AActor, GetSoundPosition, 693)

u32 AActor::execGetSoundDuration(FScriptFrame& Stack, void* Result)
{
    USound* Sound = ReadParamOr<USound*>(Stack, nullptr);
    FinishParms(Stack);
    // The sound asks the subsystem itself, once, and keeps the answer.
    return WriteResult(Result, Sound ? Sound->GetDuration() : 0.0f);
}
IMPLEMENT_NATIVE(AActor, GetSoundDuration, 692)

u32 AActor::execFlushRequests(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Passes only this actor, so the call concerns its own requests and not the whole queue.
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->FlushRequests(this);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, FlushRequests, 717)

u32 AActor::execSetLaserLocked(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 A = ReadParamOr<s32>(Stack, 0);
    const s32 B = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Both script integers are reinterpreted as unsigned words and handed on in the order they
    // were read; swapping the reads would swap their meaning.
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->SetLaserLocked(u32(A), u32(B));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetLaserLocked, 716)

u32 AActor::execResumeSoundHUD(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Resumes through the subsystem only. Lip sync is left alone, so after execPauseSound this
    // native does not restart it; execResumeSound does.
    return CallAudio(this, Stack, &UAudioSubsystem::ResumeSound);
}
IMPLEMENT_NATIVE(AActor, ResumeSoundHUD, 715)

u32 AActor::execResumeSound(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 bForce = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = GetAudioSubsystem())
    {
        // A nonzero operand widens the resume to all sound types; the default of 0 takes the
        // ordinary one, the same operation execResumeSoundHUD uses.
        if (bForce)
            Audio->ResumeAllSoundTypes();
        else
            Audio->ResumeSound();
    }
    // Outside the subsystem check, so lip sync resumes even when there is no audio. It mirrors the
    // unconditional pause in execPauseSound, and the two must stay paired or mouths would stay
    // frozen.
    GLipSynchManager.Resume();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, ResumeSound, 714)

u32 AActor::execPauseSound(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The read has to stay although its value is dropped: it moves the script stream past the
    // operand, and without it FinishParms would start in the wrong place.
    ReadParamOr<s32>(Stack, 0); // read, never used: the pause is always the guarded one
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->PauseSound();
    GLipSynchManager.Pause();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, PauseSound, 713)

u32 AActor::execAddOneVoice(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Reads the count and writes it back one higher, so 2 becomes 3. No upper limit is applied
    // here, and each call adds another.
    if (UAudioSubsystem* Audio = GetAudioSubsystem())
        Audio->SetActiveVoiceCount(Audio->GetActiveVoiceCount() + 1);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AddOneVoice, 712)

u32 AActor::execStartFadeOut(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // An omitted time gives a fade of 0.0, which is still passed on to the subsystem.
    const float Time = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->StartFadeOut(Time);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, StartFadeOut, 718)

u32 AActor::execIsGameOver(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    // The subsystem's own integer is returned unchanged instead of being reduced to 1 or 0 as in
    // execCanPlayMusic.
    return WriteResult(Result, Audio ? Audio->IsGameOver() : s32(0));
}
IMPLEMENT_NATIVE(AActor, IsGameOver, 720)

u32 AActor::execStopSoundsOfKind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 Kind = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    // Goes through the actor's own method, so no subsystem is looked up here. The kind is read as
    // a byte, and an omitted operand asks for kind 0, not for all kinds.
    StopSoundsOfKind(Kind);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, StopSoundsOfKind, 724)
