// The framework AI's patterns: patterns and scripted patterns with their
// latent states, and the sub-actions that cue patterns and fade.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "framework/ai/group_ai.h"

class USound;

// Stand-in: the single-player kidnap reaction's candidate test fills it;
// AEGroupAI::HasKidnapCandidate answers false while it is null.
extern s32 (*GHasKidnapCandidate)(AEGroupAI* Group);

// The actor kind code of patterns (slot 109).
constexpr s32 KIND_Pattern = 13;

// The latent actions of a pattern's state code.
enum EPatternLatent : s32
{
    LATENT_PatternVoiceSlot = 331, // waits for quiet, then hands on the stored transmission or pauses
    LATENT_PatternPause = 332,     // half a second of pause before the stored transmission
    LATENT_PatternQueuedLine = 333,
    LATENT_PatternVoiceEnd = 334,
    LATENT_PatternSubject = 335,
    LATENT_PatternSpeakerResult = 336,
    LATENT_PatternCinematic = 337,
    LATENT_PatternLookAt = 340,
};
constexpr s32 PATTERN_SPEAKERS = 14;
// AEPattern::PatternFlags bits.
constexpr u32 PATTERNF_Busy = 0x1; // its group is not alerted meanwhile
constexpr u32 PATTERNF_QueuedLineWaits = 0x10;
constexpr u32 PATTERNF_Exclusive = 0x20; // the stored transmission is exclusive
// AEPattern::PauseFlags: the pattern holds the voice slot for its pause; the
// stored transmission is shown at once even while voices play.
constexpr u32 PATTERNPAUSE_HoldsSlot = 0x1;
// The value of the subject's state word (its class's first field) that ends
// the subject wait.
constexpr u32 PATTERN_SubjectDone = 4;

// A scripted sequence several characters take part in: its state code makes
// speakers say lines one after another, waits for them, leaves the audio a
// pause between lines, starts cinematic cameras and waits for the player to
// look at something; it also delivers radio transmissions and waits for a
// speaker's result.
class AEPattern : public AActor
{
    DECLARE_CLASS(AEPattern, AActor, 0, Tarsis)
public:
    // Every name None, both strings empty.
    AEPattern();
    void DestroyObject() override;                      // 9: HelperObject dies with the pattern
    s32 GetKindCode() override { return KIND_Pattern; } // 109

    // The word after PauseFlags, where the members' AI tick copies the
    // pattern's latent action number for script.
    u32* LatentActionCopy() { return &LatentCopy; }
    // The state code's latent action (nothing without a state frame).
    void SetLatentAction(s32 Action)
    {
        if (StateFrame) StateFrame->LatentAction = Action;
    }

    // The speaker of Index: DefaultSpeaker below 0, else Speakers[Index];
    // null past the last entry.
    AController* SpeakerAt(s32 Index) const;
    // The line said by the speaker of Index; with bWait the state code waits
    // for it (latent 334) for its duration plus ExtraTime.
    void PlayVoice(USound* Sound, s32 Index, bool bWait, float ExtraTime, float Value);
    // Delivers a transmission now: the text in the communication box, the
    // voice on the speaking pawn.
    void ShowTransmission(const FString& Text, USound* Sound, s32 SpeakerIndex, u8 Priority, u8 Kind,
                          bool bExclusive, float Duration);
    // Shows the stored transmission.
    void ShowStoredTransmission();
    // Lets go of the level's exclusive transmission lock when this pattern
    // holds it.
    void ReleaseTransmissionLock();

    DECLARE_NATIVE(LogText)               // by name only (1320 is the canvas's)
    DECLARE_NATIVE(ReportPlayerPlacement) // 1316
    DECLARE_NATIVE(EnablePlacementReport) // 1315
    DECLARE_NATIVE(IgnoreObject)          // 601
    DECLARE_NATIVE(SetPatternMark)        // 597
    DECLARE_NATIVE(StopAllVoices)         // 240
    DECLARE_NATIVE(StopCurrentVoice)      // 594
    DECLARE_NATIVE(RunStateCodeNow)       // 592
    DECLARE_NATIVE(StartCinematicCamera)  // 591
    DECLARE_NATIVE(WaitForSpeaker)        // 590
    DECLARE_NATIVE(Transmission)          // 589
    DECLARE_NATIVE(PlayLine)              // 587
    DECLARE_NATIVE(WaitSpeakerResult)     // 336

    UObject* PatternSubject; // the wait of 335 ends when its state word holds PATTERN_SubjectDone
    AController* Speakers[PATTERN_SPEAKERS]; // 0: the player's controller
    s32 CurrentSpeakerIndex;                 // -1: DefaultSpeaker
    USound* CurrentSound;
    APawn* CurrentSpeakerPawn;
    float CurrentLineValue;
    float CurrentLineEnd; // the line's duration plus its extra time, or 0
    FName WaitLabel;      // native 590's label; the failure label of the speaker-result wait
    FName WaitNames[2];
    u8 WaitFlag;
    u8 PatternId;                // a speaker's PatternSlot names the pattern it reports to
    UObject* HelperObject;       // owned; destroyed with the pattern
    AController* DefaultSpeaker; // the speaker of index -1
    u32 PatternWord;
    u32 PatternFlags; // PATTERNF_*
    FName PatternName;
    AActor* CommunicationBox; // shows the transmissions' text
    USound* TransmissionSound;
    AActor* TransmissionPawn;
    float TransmissionDuration;
    float TransmissionSoundLength;
    float TransmissionLength; // the last voice's length, kept for text-only transmissions
    AActor* LookTarget;       // the target of the look wait (340)
    // The stored transmission (or request): text, sound, speaker, priority,
    // kind; exclusive is PATTERNF_Exclusive.
    FString RequestText;
    USound* QueuedSound;
    s32 QueuedIndex;
    u8 RequestByte;    // the stored transmission's priority
    u8 RequestKind;    // 2 and 3 need a pause first
    float QueuedValue; // the line's value; the stored transmission's duration
    float QueuedExtraTime;
    float PauseStart; // level seconds when the voice slot was taken for a pause
    u32 PauseFlags;   // PATTERNPAUSE_*
    u32 LatentCopy;   // the latent action, copied by the members' AI tick
    UObject* CinCameraObject;
    FName CinCameraNames[2];
    FString CinCameraText;
    FName CinCameraTail[2];
    AController* EventInstigator; // of the last pattern event
    UObject* EventRecord;         // the pattern-event record the group's events are copied into
    u32 PatternHostPadding;       // keeps subclasses from packing into the tail
};

class AEScriptedPattern : public AEPattern
{
    DECLARE_CLASS(AEScriptedPattern, AEPattern, 0, Tarsis)
public:
    AEScriptedPattern() {}

    DECLARE_NATIVE(PollVoiceEnd)   // 334
    DECLARE_NATIVE(PollSubject)    // 335
    DECLARE_NATIVE(PollVoiceSlot)  // 331
    DECLARE_NATIVE(PollQueuedLine) // 333
    DECLARE_NATIVE(PollPause)      // 332
    DECLARE_NATIVE(DoNothing)      // 339
    DECLARE_NATIVE(PollLookAt)     // 340
};

// Sends its pattern cue ("SendPatternCue") once per running period.
class UESubActionPatternCue : public USubActionPatternCue
{
    DECLARE_CLASS(UESubActionPatternCue, USubActionPatternCue, 0, Tarsis)
public:
    UESubActionPatternCue() {}

    s32 Update(float Fraction, ASceneManager* Scene) override; // 29
    FString GetDebugString() override;                         // 30
    s32 GetParamCount() override { return 2; }                 // 32
    FString GetParamLabel(s32 Index) override;                 // 33
    FString GetParamValue(s32 Index) override;                 // 34

    UClass* PatternClass;
    FName JumpLabel;
    u32 CueFlags; // 0x1: the cue has been sent
    u32 CueWord;
    u32 HostPadding; // keeps subclasses from packing into the tail
};

// Drives the full-screen fade: opens "P_Fade" once per running period and
// writes GFadeState every frame.
class UESubActionFade : public USubActionFade
{
    DECLARE_CLASS(UESubActionFade, USubActionFade, 0, Tarsis)
public:
    UESubActionFade() {}

    s32 Update(float Fraction, ASceneManager* Scene) override; // 29

    float FadeAmount;
    u32 FadeWord;
    u32 FadePageFlags; // 0x1: the fade page has been opened
    u32 HostPadding;   // keeps subclasses from packing into the tail
};
