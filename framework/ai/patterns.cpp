// Patterns: the natives a pattern's state code is built from (voice lines one
// after another, the waits for them and for the pause between them, speaker
// waits, the cinematic camera, the look wait) and the two sub-actions that
// connect scenes to patterns and to the fade page.
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/patterns.h"
#include "framework/framework_classes.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"
#include "platform/psp/base/travel_state.h"

#include "engine/actor/actor_natives.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/ui_host.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "core/object/class.h"
#include "core/text/output_device.h"

#include <cmath>
#include <cstring>

namespace
{
// The queued line and the pause wait for this much quiet after the last voice.
constexpr double kPatternQuietSeconds = 1.5;
constexpr float kPatternPauseSeconds = 0.5f;
// The look wait: the view within this angle of the target for this long.
constexpr float kLookAtAngle = 0.4f;
constexpr float kLookAtSeconds = 1.0f;
// The player controller's flag bit that lets the cinematic camera start at
// once, and the bit of its second flag word that asks for it later.
constexpr u32 kPlayerCinematicFree = 0x40;
constexpr u32 kPlayerCinematicRequest = 0x20;
// AActor::RuntimeFlags bit the pattern mark native sets.
constexpr u32 kPatternMark = 0x800000;
constexpr u32 kCueSent = 0x1;
constexpr u32 kFadePageOpen = 0x1;

// The audio subsystem; without one the pattern's wait ends at once.
UAudioSubsystem* AudioOrEndWait(AEPattern* Pattern)
{
    UAudioSubsystem* Audio = Pattern->GetAudioSubsystem();
    if (!Audio) Pattern->SetLatentAction(0);
    return Audio;
}

// More than 1.5 s since the last voice (in double precision) and none speaking.
bool IsQuietForLine(AEPattern* Pattern, UAudioSubsystem* Audio)
{
    return double(Pattern->Level->LevelTime) - Audio->GetLastVoiceTime() > kPatternQuietSeconds &&
           Audio->GetActiveVoiceCount() == 0;
}

// The player's placement report of native 1316: the controller's view-point
// hook, which the game's controller fills with its travel capture (a
// checkpoint's record that a quick load returns to).
void ReportPlacement(AController* Player, const FVector& Location, const FRotator& Rotation)
{
    if (APlayerController* Controller = APlayerController::CastObject(Player))
        Controller->ViewPointHook(Location, Rotation);
}

// The subject's state word: the first field of its class.
u32 SubjectStateWord(UObject* Subject)
{
    if (!Subject || !Subject->Class || Subject->Class->PropertiesSize < s32(sizeof(UObject) + sizeof(u32)))
        return 0;
    u32 Word;
    std::memcpy(&Word, reinterpret_cast<const u8*>(Subject) + sizeof(UObject), sizeof(Word));
    return Word;
}

void ClearUpperBodyAim(AController* Speaker)
{
    if (AEAIController* AI = AEAIController::CastObject(Speaker)) AI->AIFlags &= ~u32(AIF_UpperBodyAim);
}

// A name as the sub-action's parameter lists print it.
FString PrintedName(FName Name)
{
    return FString::Printf("%s", *Name);
}
} // namespace

// ---------------------------------------------------------------------------
// The pattern.

AEPattern::AEPattern()
{
    appClearActorNames(this);
    for (FName* Name : {&WaitLabel, &WaitNames[0], &WaitNames[1], &PatternName, &CinCameraNames[0],
                        &CinCameraNames[1], &CinCameraTail[0], &CinCameraTail[1]})
        *Name = FName(NAME_None);
}

void AEPattern::DestroyObject()
{
    // The pattern's end lets go of the exclusive transmission lock it holds.
    ReleaseTransmissionLock();
    AActor::DestroyObject();
    if (HelperObject) UObject::DeleteObject(HelperObject, 3);
    HelperObject = nullptr;
}

AController* AEPattern::SpeakerAt(s32 Index) const
{
    // Script keeps indices within -1..13; one past the table names no one.
    if (Index < 0) return DefaultSpeaker;
    return Index < PATTERN_SPEAKERS ? Speakers[Index] : nullptr;
}

void AEPattern::PlayVoice(USound* Sound, s32 Index, bool bWait, float ExtraTime, float Value)
{
    AController* Speaker = SpeakerAt(Index);
    AEPawn* Pawn = Speaker ? AEPawn::CastObject(Speaker->Pawn) : nullptr;
    if (!Pawn || !Pawn->PlayVoice(Sound, 0)) return;
    float Timer = 0.0f;
    if (bWait)
    {
        SetLatentAction(LATENT_PatternVoiceEnd);
        if (!(Pawn->KindFlags & KF_PlayerKind))
            if (AEAIController* AI = AEAIController::CastObject(Speaker)) AI->AIFlags |= AIF_UpperBodyAim;
        Timer = Sound->GetDuration() + ExtraTime;
    }
    else
    {
        SetLatentAction(0);
    }
    LatentValue = Timer;
    CurrentSpeakerPawn = Pawn;
    CurrentSpeakerIndex = Index;
    CurrentSound = Sound;
    CurrentLineValue = Value;
    CurrentLineEnd = Timer;
}

u32 AEPattern::execLogText(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Text(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
// Number 1320 belongs to UECanvas::execRecordCampaignProgress in both
// programs (in the multiplayer one its body is this one's: the text is read
// and dropped); this one is bound by name only.
IMPLEMENT_NATIVE(AEPattern, LogText, -1)

u32 AEPattern::execReportPlayerPlacement(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (GTravelState.Armed && Speakers[0] && Speakers[0]->Pawn)
        ReportPlacement(Speakers[0], Speakers[0]->Pawn->Location, Speakers[0]->Pawn->Rotation);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, ReportPlayerPlacement, 1316)

u32 AEPattern::execEnablePlacementReport(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // The placement switch is the travel state's: armed, a report records.
    GTravelState.Armed = 1;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, EnablePlacementReport, 1315)

u32 AEPattern::execIgnoreObject(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, IgnoreObject, 601)

u32 AEPattern::execSetPatternMark(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    RuntimeFlags |= kPatternMark;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, SetPatternMark, 597)

u32 AEPattern::execStopAllVoices(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->StopAllVoices();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, StopAllVoices, 240)

u32 AEPattern::execStopCurrentVoice(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = GetAudioSubsystem())
        Audio->StopSound(CurrentSpeakerPawn, CurrentSound, 0.0f);
    // A negative timer ends the voice wait at its next poll.
    if (StateFrame && StateFrame->LatentAction == LATENT_PatternVoiceEnd) LatentValue = -1.0f;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, StopCurrentVoice, 594)

u32 AEPattern::execRunStateCodeNow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    RunStateCode(0.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, RunStateCodeNow, 592)

u32 AEPattern::execStartCinematicCamera(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    struct
    {
        UObject* Object;
        FName Names[3];
    } Parms{};
    Parms.Object = ReadParam<UObject*>(Stack);
    for (FName& Name : Parms.Names)
        Name = ReadParam<FName>(Stack);
    FinishParms(Stack);
    CinCameraObject = Parms.Object;
    CinCameraNames[0] = Parms.Names[0];
    CinCameraNames[1] = Parms.Names[1];
    AEPlayerController* Player = AEPlayerController::CastObject(Speakers[0]);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    if (Player && Audio && Audio->IsActorVoicePlaying(Player->Pawn) &&
        !(Player->PlayerFlags & kPlayerCinematicFree))
    {
        // The camera is asked for once the player's line ends. No poll ever
        // ends this wait, so it ends here at once instead of holding the
        // pattern for good.
        Player->ControllerFlagsB |= kPlayerCinematicRequest;
        GLogDevice->Printf("%s: cinematic camera deferred while the player speaks; the pattern goes on",
                           *GetFName());
        SetLatentAction(0);
        return NR_NoValue;
    }
    RaiseTarsisEvent(this, TARSIS_StartCinCamera, &Parms);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, StartCinematicCamera, 591)

u32 AEPattern::execWaitForSpeaker(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Index = ReadParam<s32>(Stack);
    const u32 bFlag = ReadParam<u32>(Stack);
    const FName Label = ReadParam<FName>(Stack);
    FinishParms(Stack);
    CurrentSpeakerIndex = Index;
    WaitLabel = Label;
    WaitFlag = bFlag ? 1 : 0;
    AController* Speaker = SpeakerAt(Index);
    const bool bAlive = Speaker && Speaker->Pawn && Speaker->Pawn->Health > 0;
    SetLatentAction(bAlive ? LATENT_PatternSpeakerResult : 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, WaitForSpeaker, 590)

u32 AEPattern::execPlayLine(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    USound* Sound = USound::CastObject(ReadParam<UObject*>(Stack));
    const s32 Index = ReadParam<s32>(Stack);
    const float ExtraTime = ReadParam<float>(Stack);
    const bool bWait = ReadParamOr<u32>(Stack, 1) != 0;
    const float Value = ReadParam<float>(Stack);
    FinishParms(Stack);
    UAudioSubsystem* Audio = GetAudioSubsystem();
    if (!Audio || !SpeakerAt(Index))
    {
        if (bWait) SetLatentAction(0);
        return NR_NoValue;
    }
    if (Audio->GetActiveVoiceCount() == 0 || !bWait)
    {
        PlayVoice(Sound, Index, bWait, ExtraTime, Value);
        return NR_NoValue;
    }
    QueuedSound = Sound;
    QueuedIndex = Index;
    QueuedExtraTime = ExtraTime;
    QueuedValue = Value;
    PatternFlags |= PATTERNF_QueuedLineWaits;
    SetLatentAction(LATENT_PatternQueuedLine);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPattern, PlayLine, 587)

// ---------------------------------------------------------------------------
// The polls of the scripted pattern's waits.

u32 AEScriptedPattern::execPollVoiceEnd(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AController* Speaker = SpeakerAt(CurrentSpeakerIndex);
    AEAIController* AI = AEAIController::CastObject(Speaker);
    if (AI && AI->AIPawn && PawnIsInert(AI->AIPawn, 0, 0))
    {
        SetLatentAction(0);
        return NR_NoValue;
    }
    UAudioSubsystem* Audio = GetAudioSubsystem();
    // A stopped line (native 594) ends the wait too.
    if (!Audio || Audio->GetActiveVoiceCount() == 0 || LatentValue < 0.0f)
    {
        SetLatentAction(0);
        ClearUpperBodyAim(Speaker);
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, PollVoiceEnd, 334)

u32 AEScriptedPattern::execPollSubject(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (SubjectStateWord(PatternSubject) == PATTERN_SubjectDone) SetLatentAction(0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, PollSubject, 335)

u32 AEScriptedPattern::execPollVoiceSlot(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UAudioSubsystem* Audio = AudioOrEndWait(this);
    if (!Audio || !IsQuietForLine(this, Audio)) return NR_NoValue;
    if (RequestKind == 2 || RequestKind == 3)
    {
        PauseStart = Level->LevelTime;
        Audio->SetLastVoiceTime(Level->LevelTime);
        PauseFlags |= PATTERNPAUSE_HoldsSlot;
        if (RequestKind == 3) GTransmissionActive = 0;
        SetLatentAction(LATENT_PatternPause);
        return NR_NoValue;
    }
    ShowStoredTransmission();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, PollVoiceSlot, 331)

u32 AEScriptedPattern::execPollQueuedLine(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UAudioSubsystem* Audio = AudioOrEndWait(this);
    if (Audio && IsQuietForLine(this, Audio))
        PlayVoice(QueuedSound, QueuedIndex, (PatternFlags & PATTERNF_QueuedLineWaits) != 0, QueuedExtraTime,
                  QueuedValue);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, PollQueuedLine, 333)

u32 AEScriptedPattern::execPollPause(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->SetLastVoiceTime(Level->LevelTime);
    if (Level->LevelTime - PauseStart > kPatternPauseSeconds)
    {
        PauseFlags &= ~PATTERNPAUSE_HoldsSlot;
        ShowStoredTransmission();
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, PollPause, 332)

u32 AEScriptedPattern::execDoNothing(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, DoNothing, 339)

u32 AEScriptedPattern::execPollLookAt(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AController* Player = Speakers[0];
    if (!Player || !LookTarget) return NR_NoValue;
    const FVector ToTarget = (LookTarget->Location - Player->Location).NormalOrZero();
    const FVector View = GMathConstants.IdentityCoords.DivideByRotator(Player->Rotation).XAxis;
    const float Dot = std::fmax(-1.0f, std::fmin(1.0f, ToTarget.Dot(View)));
    if (std::acos(Dot) > kLookAtAngle)
        LatentValue = -1.0f;
    else if (LatentValue == -1.0f)
        LatentValue = Level->LevelTime;
    else if (Level->LevelTime - LatentValue > kLookAtSeconds)
        SetLatentAction(0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEScriptedPattern, PollLookAt, 340)

// ---------------------------------------------------------------------------
// The sub-actions.

s32 UESubActionPatternCue::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    if (!IsRunning())
    {
        CueFlags &= ~kCueSent;
        return 1;
    }
    if (!(CueFlags & kCueSent))
    {
        struct
        {
            ASceneManager* Scene;
        } Parms{Scene};
        RaiseTarsisEvent(this, TARSIS_SendPatternCue, &Parms);
        CueFlags |= kCueSent;
    }
    // The next running period cues again.
    if (Status == SASTATUS_Ending) CueFlags &= ~kCueSent;
    return 0;
}

FString UESubActionPatternCue::GetDebugString()
{
    if (!PatternClass)
        return UMatSubAction::GetDebugString() +
               FString::Printf(", Pattern : (None), Label : %s\n", *JumpLabel);
    return UMatSubAction::GetDebugString() +
           FString::Printf(", Pattern : %s, Label : %s\n", *PatternClass->GetFName(), *JumpLabel);
}

FString UESubActionPatternCue::GetParamLabel(s32 Index)
{
    if (Index == 0) return FString("Pattern Class: ");
    if (Index == 1) return FString("Jump Label: ");
    return FString("");
}

FString UESubActionPatternCue::GetParamValue(s32 Index)
{
    if (Index == 0) return PatternClass ? PrintedName(PatternClass->GetFName()) : FString("");
    if (Index == 1) return PrintedName(JumpLabel);
    return FString("");
}

s32 UESubActionFade::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    // The fade is also meant to be skipped under the collision-hash switch;
    // that switch is never set, so the fade always runs.
    if (!IsRunning() || GUseCollisionHash)
    {
        FadePageFlags &= ~kFadePageOpen;
        return 1;
    }
    if (!(FadePageFlags & kFadePageOpen))
    {
        FadePageFlags |= kFadePageOpen;
        if (GUiHost) GUiHost->OpenPageByName("P_Fade");
    }
    const float Amount = GetAlpha(Fraction);
    if (Status == SASTATUS_Ending)
    {
        FadePageFlags &= ~kFadePageOpen;
        GFadeState.bCloseFadePage = 1;
    }
    FadeAmount = Amount;
    GFadeState.Alpha = Amount;
    GFadeState.bFadeOut = (FadeFlags & 0x1) ? 1 : 0;
    GFadeState.Color = FadeColor;
    return 0;
}
