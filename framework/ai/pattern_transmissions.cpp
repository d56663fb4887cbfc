// Pattern transmissions: a line of text in the pattern's communication box
// with the speaker's voice, held back while the mission screen shows, while
// another pattern holds the exclusive lock, while voices still speak or
// within 1.5 s of the last one; and the wait for a speaker's result.
#include "framework/ai/ai_controller.h"
#include "framework/ai/patterns.h"
#include "framework/framework_classes.h"
#include "framework/game_info.h"
#include "framework/gameplay/triggers.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include "engine/actor/actor_natives.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include "core/natives/natives_operands.h"

namespace
{
// Takes a transmission request from script and either drops it, shows it at once or stores it in
// the pattern's fields under a latent action. The voice-slot and pause polls of AEScriptedPattern
// later release a stored one through ShowStoredTransmission. Patterns coordinate through shared
// state: the audio subsystem's active voice count and last voice time, and the level info's lock
// flag and owner. A separate native polls the current speaker's controller for the result it
// reports to this pattern.
constexpr double kTransmissionQuietSeconds = 1.5;
constexpr u8 kSpeakerSlotNone = 0xFF;
constexpr s32 kSpeakerResultNone = -1;
constexpr s32 kSpeakerSucceeded = 1;
constexpr s32 kSpeakerFailed = 2;

// These kinds set CBF_Hold on the box, and ShowTransmission plays their voice itself; for any
// other kind it stops once the box has the message.
bool KeepsBoxOpen(u8 Kind)
{
    return Kind == 3 || Kind == 4 || Kind == 7;
}

// The actor a controller designates for its voice: its pawn when it has one.
AActor* VoiceActorOf(AController* Controller)
{
    if (!Controller) return nullptr;
    return Controller->Pawn ? static_cast<AActor*>(Controller->Pawn) : Controller;
}

// The cast can yield null, so callers test the result before touching the lock.
ATarsisLevelInfo* TransmissionInfo(AActor* Actor)
{
    return ATarsisLevelInfo::CastObject(Actor->LevelInfo);
}

// The mission screen shows while the HUD of the viewport's player controller
// is in "s_Mission".
bool MissionScreenShows(UAudioSubsystem* Audio)
{
    static const FName Mission = FName::FromText("s_Mission", 2);
    UViewport* Viewport = Audio->GetViewport();
    APlayerController* Player = Viewport ? Viewport->Actor : nullptr;
    return Player && Player->MyHUD && Player->MyHUD->IsCurrentState(Mission);
}

} // namespace

void AEPattern::ReleaseTransmissionLock()
{
    ATarsisLevelInfo* Info = TransmissionInfo(this);
    // Only the owner may clear the lock; a call from any other pattern leaves flag and owner as
    // they are.
    if (!Info || Info->TransmissionOwner != this) return;
    Info->LevelFlags &= ~LVF_TransmissionLock;
    Info->TransmissionOwner = nullptr;
}

void AEPattern::ShowStoredTransmission()
{
    // The wait that held the transmission is over; showing it may start the
    // voice wait. Left standing, the held wait would show it again each poll.
    SetLatentAction(0);
    ShowTransmission(RequestText, QueuedSound, QueuedIndex, RequestByte, RequestKind,
                     (PatternFlags & PATTERNF_Exclusive) != 0, QueuedValue);
}

void AEPattern::ShowTransmission(const FString& Text, USound* Sound, s32 SpeakerIndex, u8 Priority, u8 Kind,
                                 bool bExclusive, float Duration)
{
    GTransmissionActive = 1;
    UAudioSubsystem* Audio = GetAudioSubsystem();
    // A negative index speaks through DefaultSpeaker but leaves CurrentSpeakerIndex, which the
    // later waits read, unchanged.
    if (SpeakerIndex >= 0) CurrentSpeakerIndex = SpeakerIndex;
    AController* Speaker = SpeakerAt(SpeakerIndex);
    AEAIController* AI = AEAIController::CastObject(Speaker);
    if (AI && AI->Pawn && PawnIsInert(AI->Pawn, 0, 0))
    {
        // The count may still be 1 from the pause that reserved the slot. Left there, it would
        // keep other patterns' lines queued behind a voice that never starts.
        if (Audio) Audio->SetActiveVoiceCount(0);
        return;
    }
    APawn* SpeakerPawn = Speaker ? Speaker->Pawn : nullptr;
    if (AECommunicationBox* Box = AECommunicationBox::CastObject(CommunicationBox))
    {
        if (KeepsBoxOpen(Kind))
        {
            Box->BoxFlags |= CBF_Hold;
        }
        else
        {
            Box->BoxFlags &= ~u32(CBF_Hold);
            // Kind 2 plays no sound here: the sound goes to the box and the speaker's pawn, while
            // the pattern waits for the voice to end.
            if (Kind == 2)
            {
                if (Audio) Audio->SetActiveVoiceCount(1);
                SetLatentAction(LATENT_PatternVoiceEnd);
                if (AI)
                {
                    AI->AIFlags |= AIF_UpperBodyAim;
                    if (AEPawn* Pawn = AEPawn::CastObject(SpeakerPawn)) Pawn->TransmissionSound = Sound;
                }
            }
        }
        Box->ShowMessage(this, Kind, *Text, 0.0f, SoundHandle(Sound), Priority);
    }
    if (!KeepsBoxOpen(Kind)) return;
    if (Sound && Speaker && SpeakerPawn)
    {
        SetLatentAction(LATENT_PatternVoiceEnd);
        if (AI) AI->AIFlags |= AIF_UpperBodyAim;
        TransmissionSound = Sound;
        // PollVoiceEnd ends the wait as soon as it finds the count at 0, so the count is raised
        // along with the wait.
        if (Audio) Audio->SetActiveVoiceCount(1);
        AActor* VoiceActor;
        // Kind 4 sounds from the speaker's own pawn if an AI controls it; kinds 3 and 7 sound from
        // the player, Speakers[0], whoever is speaking.
        if (Kind == 4)
        {
            TransmissionPawn = SpeakerPawn;
            VoiceActor = AI && AI->Pawn ? AI->Pawn : VoiceActorOf(Speakers[0]);
        }
        else
        {
            TransmissionPawn = Speakers[0] ? Speakers[0]->Pawn : nullptr;
            if (Kind == 3 && !AEPlayerController::CastObject(SpeakerAt(CurrentSpeakerIndex)))
                GTransmissionActive = 0;
            VoiceActor = VoiceActorOf(Speakers[0]);
        }
        if (VoiceActor) VoiceActor->PlaySound(Sound, bExclusive ? SK_FinalDialogue : SK_Dialogue);
        TransmissionSoundLength = Sound->GetDuration();
        TransmissionLength = TransmissionSoundLength;
    }
    else
    {
        SetLatentAction(0);
        // Without a playable voice the previous voice's length stands in: after a 4 s voice, a
        // text-only transmission also gets 4 s.
        TransmissionSoundLength = TransmissionLength;
    }
    TransmissionDuration = Duration;
}

u32 AEPattern::execTransmission(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Text(Stack);
    USound* Sound = USound::CastObject(ReadParam<UObject*>(Stack));
    const s32 SpeakerIndex = ReadParam<s32>(Stack);
    const u8 Priority = ReadParam<u8>(Stack);
    const u8 Kind = ReadParam<u8>(Stack);
    const float Duration = ReadParam<float>(Stack);
    const bool bExclusive = ReadParam<u32>(Stack) != 0;
    FinishParms(Stack);

    ATarsisLevelInfo* Info = TransmissionInfo(this);
    // Another pattern's lock drops the request: nothing is stored, and the End event is raised on
    // this pattern.
    if (Info && (Info->LevelFlags & LVF_TransmissionLock) && Info->TransmissionOwner != this)
    {
        RaiseTarsisEvent(this, TARSIS_End);
        return NR_NoValue;
    }
    UAudioSubsystem* Audio = GetAudioSubsystem();
    // This return comes before Store, so no poll will show the line later.
    if (!Audio || MissionScreenShows(Audio)) return NR_NoValue;

    const FString Line(Text.Text);
    // QueuedSound, QueuedIndex and QueuedValue also serve PlayLine's queued line, so a pattern can
    // keep only one of the two at a time.
    auto Store = [&]()
    {
        RequestText = Line;
        QueuedSound = Sound;
        QueuedIndex = SpeakerIndex;
        RequestByte = Priority;
        RequestKind = Kind;
        QueuedValue = Duration;
        PatternFlags =
            bExclusive ? (PatternFlags | PATTERNF_Exclusive) : (PatternFlags & ~PATTERNF_Exclusive);
    };
    // An exclusive transmission skips the voice count, quiet time and pause checks below and is
    // shown even over a speaking voice.
    if (bExclusive)
    {
        // The lock stays until this pattern lets go of it or is destroyed
        // (ReleaseTransmissionLock), so a script that forgets it cannot
        // silence every other pattern for good.
        if (Info)
        {
            Info->LevelFlags |= LVF_TransmissionLock;
            Info->TransmissionOwner = this;
        }
        ShowTransmission(Line, Sound, SpeakerIndex, Priority, Kind, bExclusive, Duration);
        return NR_NoValue;
    }
    if (Audio->GetActiveVoiceCount() != 0)
    {
        // The nonzero count may be this pattern's own reservation from a pause. It then gives up
        // the slot and shows the new line instead of waiting for itself.
        if (PauseFlags & PATTERNPAUSE_HoldsSlot)
        {
            PauseFlags &= ~PATTERNPAUSE_HoldsSlot;
            ShowTransmission(Line, Sound, SpeakerIndex, Priority, Kind, bExclusive, Duration);
            return NR_NoValue;
        }
        Store();
        SetLatentAction(LATENT_PatternVoiceSlot);
        return NR_NoValue;
    }
    const double Now = Level->LevelTime;
    // After a long silence kinds 2 and 3 get a short pause first. With the last voice at 10.0 s
    // and the time 11.6 s, 1.6 exceeds 1.5, so PauseStart is 11.6 and PollPause shows the line
    // once 12.1 s has passed. At 11.4 s this branch is skipped.
    if (Now - Audio->GetLastVoiceTime() > kTransmissionQuietSeconds && (Kind == 2 || Kind == 3))
    {
        if (Kind == 3) GTransmissionActive = 0;
        // Reserves the slot during the pause: other patterns' requests that are not exclusive see
        // a nonzero count and queue.
        Audio->SetActiveVoiceCount(1);
        PauseStart = Level->LevelTime;
        Store();
        PauseFlags |= PATTERNPAUSE_HoldsSlot;
        SetLatentAction(LATENT_PatternPause);
        return NR_NoValue;
    }
    if (Info && Info->PauseState)
    {
        Store();
        SetLatentAction(LATENT_PatternVoiceSlot);
        return NR_NoValue;
    }
    ShowTransmission(Line, Sound, SpeakerIndex, Priority, Kind, bExclusive, Duration);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, Transmission, 589)

u32 AEPattern::execWaitSpeakerResult(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AEAIController* Speaker = AEAIController::CastObject(SpeakerAt(CurrentSpeakerIndex));
    const bool bHasLabel = WaitLabel != FName(NAME_None);
    // A missing, pawnless or inert speaker can no longer report, so this counts as a failure and
    // takes the label.
    if (!Speaker || !Speaker->Pawn || PawnIsInert(Speaker->Pawn, 0, 0))
    {
        if (bHasLabel) GotoLabel(WaitLabel);
        SetLatentAction(0);
        return NR_NoValue;
    }
    // Returning without clearing the latent action keeps the wait going; here the speaker's slot
    // names a different pattern.
    if (Speaker->PatternSlot != PatternId) return NR_NoValue;
    if (Speaker->PatternResult != kSpeakerFailed && Speaker->PatternResult != kSpeakerSucceeded)
        return NR_NoValue;
    const bool bFailed = Speaker->PatternResult == kSpeakerFailed;
    // The result is consumed, so a later wait on this speaker cannot read it again.
    Speaker->PatternSlot = kSpeakerSlotNone;
    Speaker->PatternResult = kSpeakerResultNone;
    // Success, or failure without a label, simply lets the state code continue after the wait.
    if (bFailed && bHasLabel) GotoLabel(WaitLabel);
    SetLatentAction(0);
    return NR_NoValue;
}
// The index equals LATENT_PatternSpeakerResult, the action WaitForSpeaker sets; the two must stay
// the same.
IMPLEMENT_INDEX_NATIVE(AEPattern, WaitSpeakerResult, 336)
