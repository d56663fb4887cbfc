// Patterns: voice lines played at once or queued for quiet, the voice wait
// and its stop, speaker indices past the table, the look wait, the subject
// wait, the cinematic camera, the cue and fade sub-actions, transmissions
// (quiet, pause, paused game, inert speaker, exclusive lock, box and voice)
// and the speaker-result wait.
#include "framework/ai/patterns.h"
#include "framework/tests/support/epawn_fixture.h"

#include "engine/gameplay/scene_manager.h"

#include "platform/psp/base/travel_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Calls the script natives of a pattern with operand strings and checks what they leave behind in
// the pattern, its speaker, the recorded audio calls and the UI. A native that has to wait stores
// a code in the state frame's LatentAction; the tests then set the clock or the voice state by
// hand and call the matching poll, which either keeps that code or clears it to 0. The fixture
// sets up one pattern with the player in speaker slot 0 and an AI speaker in slot 1. Sub-actions
// are driven through Update with a scene fraction instead. Globals touched on the way are put
// back, so one test does not leak into the next.
class ATestEPattern : public TNeutralActorSlots<AEScriptedPattern>
{
    DECLARE_CLASS(ATestEPattern, AEScriptedPattern, 0, Core)
public:
    ATestEPattern() {}
};

// Placed in the world by the transmission tests and handed to the patterns as their
// CommunicationBox; the tests read its BoxFlags after a transmission.
class ATestECommunicationBox : public TNeutralActorSlots<AECommunicationBox>
{
    DECLARE_CLASS(ATestECommunicationBox, AECommunicationBox, 0, Core)
public:
    ATestECommunicationBox() {}
};

namespace
{

using FPatternNative = u32 (AEPattern::*)(FScriptFrame&, void*);
using FPollNative = u32 (AEScriptedPattern::*)(FScriptFrame&, void*);

// Shared base of all the tests here. Operands such as "IntConst 1" pick an entry of
// Pattern->Speakers, so slot 1 has to stay the AI speaker whose Pawn and flags the tests inspect.
class PatternTest : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PT"; }

    void SetUp() override
    {
        EPawnTest::SetUp();
        Speaker = World->AI;
        // Controller and pawn are linked in both directions, so code that starts from either one
        // finds the other.
        Speaker->Pawn = Pawn;
        Speaker->AIPawn = Pawn;
        Pawn->Controller = Speaker;
        Pattern = MakePattern("PTPattern");
        Pattern->Speakers[0] = World->Player;
        Pattern->Speakers[1] = Speaker;
        Voice = new (Pkg, N("PTVoice")) USound;
        Voice->Duration = 2.0f;
        // Operand strings name objects by text, so the sound must be in Symbols before
        // "ObjectConst PTVoice" can be resolved.
        Symbols["PTVoice"] = Voice;
        // The clock starts at 100, and the times in the tests are relative to it: a LastVoiceTime
        // of 98.5 is 1.5 s ago. Both values are exact in binary, so the checks on the very limit
        // are not blurred by rounding.
        World->Level->LevelTime = 100.0f;
        GTransmissionActive = 1;
        Text = &AddStringLocal(Locals, "PTLocals");
        *Text = "Hello";
    }
    void TearDown() override
    {
        // The string was added to the Locals storage rather than owned by a member object, so its
        // destructor is called by hand, before the base fixture is taken down.
        Text->~FString();
        GTransmissionActive = 1;
        EPawnTest::TearDown();
    }
    // Builds a pattern of its own runtime class, which records the End and StartCinCamera events
    // so that EventsOf can list them. Names must differ within a test, because the class name is
    // derived from the object name: "PTOther" gives "PTOtherClass".
    ATestEPattern* MakePattern(const char* Name)
    {
        UClass* Class = MakeRecordingClass((std::string(Name) + "Class").c_str(), {"End", "StartCinCamera"},
                                           ATestEPattern::StaticClass());
        Class->Defaults = ATestEPattern::StaticClass()->Defaults;
        auto* Made = World->Place<ATestEPattern>(
            UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        // Latent() and the tests go straight through StateFrame, so it has to exist before the
        // pattern is used.
        Made->CreateStateFrame();
        return Made;
    }
    // Calls one native on the given pattern, or on the fixture's Pattern when On is null. The cast
    // turns a pointer to an AEPattern member into the general native type, which is valid because
    // the object called really is an AEPattern.
    FNativeCallResult Run(FPatternNative Native, const char* Operands = "", ATestEPattern* On = nullptr)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        alignas(16) u8 Result[32] = {};
        return Harness.Call(On ? On : Pattern, static_cast<FNativeFunction>(Native), Operands, Result);
    }
    // Runs one step of a wait on the fixture's Pattern. Polls take no operands, and nothing here
    // calls them on its own: a wait moves on when a test calls Poll.
    void Poll(FPollNative Native)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        alignas(16) u8 Result[32] = {};
        EXPECT_TRUE(Harness.Call(Pattern, static_cast<FNativeFunction>(Native), "", Result).EndStepped);
    }
    // The code of the wait in progress; 0 means the pattern is not waiting.
    s32 Latent() const { return Pattern->StateFrame->LatentAction; }
    // A running total for the whole test, so later checks compare with the sum of the lines played
    // so far.
    s32 VoicesPlayed() const { return World->Audio->CountOf(40); }

    ATestEAIController* Speaker = nullptr;
    ATestEPattern* Pattern = nullptr;
    USound* Voice = nullptr;
    FString* Text = nullptr; // the string operand "LocalVariable S0"
};

TEST_F(PatternTest, PlayLineSpeaksAtOnceOrQueuesForQuiet)
{
    UFakeAudioSubsystem* Audio = World->Audio;
    // Without wait the line plays at once even while another voice speaks.
    Audio->ActiveVoices = 1;
    // The operands are sound, speaker index, extra time, wait and line value. The wait operand is
    // False here, so no end time is stored, although the sound has a length and 0.5 s extra is
    // given.
    EXPECT_TRUE(
        Run(&AEPattern::execPlayLine, "ObjectConst PTVoice IntConst 1 FloatConst 0.5 False FloatConst 7")
            .EndStepped);
    EXPECT_EQ(VoicesPlayed(), 1);
    EXPECT_EQ(Latent(), 0);
    EXPECT_EQ(Pattern->CurrentSpeakerPawn, Pawn);
    EXPECT_EQ(Pattern->CurrentSound, Voice);
    EXPECT_EQ(Pattern->CurrentLineValue, 7.0f);
    EXPECT_EQ(Pattern->CurrentLineEnd, 0.0f);

    // With wait (the default) the line is queued while a voice speaks.
    Run(&AEPattern::execPlayLine, "ObjectConst PTVoice IntConst 1 FloatConst 0.5 Nothing FloatConst 3");
    // Still 1: the queued line is stored with its speaker index and has not been played yet.
    EXPECT_EQ(VoicesPlayed(), 1);
    EXPECT_EQ(Latent(), LATENT_PatternQueuedLine);
    EXPECT_EQ(Pattern->QueuedSound, Voice);
    EXPECT_EQ(Pattern->QueuedIndex, 1);
    EXPECT_NE(Pattern->PatternFlags & PATTERNF_QueuedLineWaits, 0u);

    // The queued line waits for more than 1.5 s since the last voice and no
    // voice speaking.
    Audio->ActiveVoices = 0;
    // The limit is strict: 100 - 98.5 = 1.5 keeps waiting. The next step moves the last voice to
    // 98.4, about 1.6 s ago, so that the voice still speaking is the one thing left to hold the
    // line back.
    Audio->LastVoiceTime = 98.5;
    Poll(&AEScriptedPattern::execPollQueuedLine);
    EXPECT_EQ(Latent(), LATENT_PatternQueuedLine) << "exactly 1.5 s is not quiet enough";
    Audio->LastVoiceTime = 98.4;
    Audio->ActiveVoices = 1;
    Poll(&AEScriptedPattern::execPollQueuedLine);
    EXPECT_EQ(Latent(), LATENT_PatternQueuedLine) << "a voice still speaks";
    Audio->ActiveVoices = 0;
    Poll(&AEScriptedPattern::execPollQueuedLine);
    // The poll plays the stored line and goes straight from the queue wait to the voice wait. The
    // end value is 2.0 s of sound plus the 0.5 s given when the line was queued.
    EXPECT_EQ(VoicesPlayed(), 2);
    EXPECT_EQ(Latent(), LATENT_PatternVoiceEnd);
    EXPECT_FLOAT_EQ(Pattern->CurrentLineEnd, 2.5f) << "duration plus extra time";
    EXPECT_FLOAT_EQ(Pattern->LatentValue, 2.5f);
    EXPECT_NE(Speaker->AIFlags & AIF_UpperBodyAim, 0u);

    // Without audio every voice wait ends at once.
    Pattern->StateFrame->LatentAction = LATENT_PatternQueuedLine;
    // Clears the engine's pointer alone; the fake stays alive in World->Audio and is put back at
    // the end of the test.
    World->Engine->Audio = nullptr;
    Poll(&AEScriptedPattern::execPollQueuedLine);
    EXPECT_EQ(Latent(), 0);
    // An arbitrary code other than 0, so that the check below shows the native cleared it and did
    // not merely leave it alone.
    Pattern->StateFrame->LatentAction = 5;
    Run(&AEPattern::execPlayLine, "ObjectConst PTVoice IntConst 1 FloatConst 0 True FloatConst 0");
    EXPECT_EQ(Latent(), 0);
    World->Engine->Audio = Audio;
}

// Takes the voice wait through three separate endings. Each part starts the line anew with wait
// set to True, since the ending before it has cleared LatentAction.
TEST_F(PatternTest, TheVoiceWaitEndsWithTheVoiceTheStopOrAnInertSpeaker)
{
    UFakeAudioSubsystem* Audio = World->Audio;
    Run(&AEPattern::execPlayLine, "ObjectConst PTVoice IntConst 1 FloatConst 0 True FloatConst 0");
    // Getting the voice wait and not the queue wait shows that the line was played at once, even
    // with wait set, because it was quiet.
    ASSERT_EQ(Latent(), LATENT_PatternVoiceEnd);
    Audio->ActiveVoices = 1;
    Poll(&AEScriptedPattern::execPollVoiceEnd);
    EXPECT_EQ(Latent(), LATENT_PatternVoiceEnd);
    Audio->ActiveVoices = 0;
    Poll(&AEScriptedPattern::execPollVoiceEnd);
    EXPECT_EQ(Latent(), 0);
    EXPECT_EQ(Speaker->AIFlags & AIF_UpperBodyAim, 0u) << "cleared when the voice ends";

    // Native 594 stops the line and ends the wait at the next poll.
    Run(&AEPattern::execPlayLine, "ObjectConst PTVoice IntConst 1 FloatConst 0 True FloatConst 0");
    Audio->ActiveVoices = 1;
    Run(&AEPattern::execStopCurrentVoice);
    ASSERT_EQ(Audio->CountOf(36), 1);
    // The stop must name the same pawn and sound the line was played with, and these come from
    // what the pattern remembered, as the native takes no operands.
    EXPECT_EQ(Audio->Calls.back().Actor, Pawn);
    EXPECT_EQ(Audio->Calls.back().Sound, Voice);
    Poll(&AEScriptedPattern::execPollVoiceEnd);
    EXPECT_EQ(Latent(), 0);

    // An inert speaker ends it too.
    Audio->ActiveVoices = 0;
    Run(&AEPattern::execPlayLine, "ObjectConst PTVoice IntConst 1 FloatConst 0 True FloatConst 0");
    ASSERT_EQ(Latent(), LATENT_PatternVoiceEnd);
    // From here on the scripted IsInert event answers true.
    Answer("IsInert", 8, {1, 0, 0, 0});
    Poll(&AEScriptedPattern::execPollVoiceEnd);
    EXPECT_EQ(Latent(), 0);
}

TEST_F(PatternTest, SpeakerIndicesPastTheTableNameNoOne)
{
    // A valid default speaker is set on purpose: if an index past the table fell back to it, a
    // voice would be played and the count of 0 at the end would fail.
    Pattern->DefaultSpeaker = Speaker;
    // Starts from a code other than 0, so that the 0 after the first call proves the line was
    // dropped and its wait cleared.
    Pattern->StateFrame->LatentAction = 9;
    for (const char* Index : {"IntConst 14", "IntConst 200"})
    {
        Run(&AEPattern::execPlayLine,
            (std::string("ObjectConst PTVoice ") + Index + " FloatConst 0 True FloatConst 0").c_str());
        EXPECT_EQ(Latent(), 0) << Index;
        Run(&AEPattern::execWaitForSpeaker, (std::string(Index) + " True NameConst Fail").c_str());
        EXPECT_EQ(Latent(), 0) << Index;
        // Put in by hand, because the WaitForSpeaker call before it refused the index and left no
        // wait for the result native to end.
        Pattern->StateFrame->LatentAction = LATENT_PatternSpeakerResult;
        Run(&AEPattern::execWaitSpeakerResult);
        EXPECT_EQ(Latent(), 0) << Index << ": no speaker ends the result wait";
    }
    EXPECT_EQ(VoicesPlayed(), 0);
    // -1 is the default speaker.
    Run(&AEPattern::execWaitForSpeaker, "IntConst -1 True NameConst Fail");
    EXPECT_EQ(Latent(), LATENT_PatternSpeakerResult);
    EXPECT_EQ(Pattern->WaitLabel, N("Fail"));
    EXPECT_EQ(Pattern->WaitFlag, 1);
    // The wait for the default speaker is still set at this point, so the 0 below shows that a
    // dead speaker clears it.
    Pawn->Health = 0;
    Run(&AEPattern::execWaitForSpeaker, "IntConst 1 False NameConst None");
    EXPECT_EQ(Latent(), 0) << "a dead speaker";
}

// LatentValue holds the time at which the player began to look at the target, or -1 while no count
// runs. The player stands at the origin facing along X with the target 500 units ahead, so the
// first poll finds it in view.
TEST_F(PatternTest, TheLookWaitCountsOneSecondOfLookingAtTheTarget)
{
    ATestEPawn* Target = World->AddActor<ATestEPawn>("PTLookTarget");
    Target->Location = {500, 0, 0, 0};
    Pattern->LookTarget = Target;
    World->Player->Location = {0, 0, 0, 0};
    World->Player->Rotation = {0, 0, 0};
    Pattern->StateFrame->LatentAction = LATENT_PatternLookAt;
    Pattern->LatentValue = -1.0f;

    Poll(&AEScriptedPattern::execPollLookAt);
    EXPECT_EQ(Pattern->LatentValue, 100.0f) << "the count starts";
    World->Level->LevelTime = 100.8f;
    // Only 0.8 s of looking have passed, so the wait stays and the start time is kept.
    Poll(&AEScriptedPattern::execPollLookAt);
    EXPECT_EQ(Latent(), LATENT_PatternLookAt);
    // Looking away (about 0.46 rad) restarts the count.
    World->Player->Rotation = {0, 4800, 0};
    // A full turn is 65536 rotation units, so a yaw of 4800 is 4800 / 65536 * 6.283, about 0.46
    // rad, and 3500 is about 0.34. The two values enclose the limit: the first loses the target,
    // the second still counts as looking.
    Poll(&AEScriptedPattern::execPollLookAt);
    EXPECT_EQ(Pattern->LatentValue, -1.0f);
    World->Player->Rotation = {0, 3500, 0}; // about 0.34 rad
    World->Level->LevelTime = 101.0f;
    Poll(&AEScriptedPattern::execPollLookAt);
    // The count starts from 101 and not from the earlier 100. Without the restart, the poll at 102
    // would already see two seconds and end the wait.
    EXPECT_EQ(Pattern->LatentValue, 101.0f);
    World->Level->LevelTime = 102.0f;
    Poll(&AEScriptedPattern::execPollLookAt);
    EXPECT_EQ(Latent(), LATENT_PatternLookAt) << "exactly one second is not more";
    World->Level->LevelTime = 102.1f;
    Poll(&AEScriptedPattern::execPollLookAt);
    EXPECT_EQ(Latent(), 0);
}

TEST_F(PatternTest, TheSubjectWaitEndsOnStateFour)
{
    UClass* SubjectClass = MakeClass("PTSubjectClass", UObject::StaticClass());
    AddProperty<UIntProperty>(SubjectClass, "StateWord");
    FinishClass(SubjectClass);
    UObject* Subject = Spawn(SubjectClass, "PTSubject");
    // StateWord is the one property the class adds to UObject, so it is taken to lie directly
    // behind the UObject part. A property added before it, or another base class, would move it
    // and this pointer would miss it.
    u32* Word = reinterpret_cast<u32*>(reinterpret_cast<u8*>(Subject) + sizeof(UObject));
    Pattern->PatternSubject = Subject;
    Pattern->StateFrame->LatentAction = LATENT_PatternSubject;
    *Word = 3;
    Poll(&AEScriptedPattern::execPollSubject);
    EXPECT_EQ(Latent(), LATENT_PatternSubject);
    *Word = PATTERN_SubjectDone;
    Poll(&AEScriptedPattern::execPollSubject);
    EXPECT_EQ(Latent(), 0);
}

// The native stores the camera and its three names and then either raises StartCinCamera at once
// or leaves a request in the player's flags. In neither case does it leave a wait behind.
TEST_F(PatternTest, TheCinematicCameraWaitsForNoOne)
{
    UObject* Camera = Spawn(UEventRecorderBase::StaticClass(), "PTCamera");
    Symbols["PTCamera"] = Camera;
    const char* Operands = "ObjectConst PTCamera NameConst CamA NameConst CamB NameConst CamC";
    Run(&AEPattern::execStartCinematicCamera, Operands);
    EXPECT_EQ(Pattern->CinCameraObject, Camera);
    EXPECT_EQ(Pattern->CinCameraNames[1], N("CamB"));
    EXPECT_EQ(EventsOf(Pattern), std::vector<std::string>{"StartCinCamera"});

    // While the player speaks the camera is asked for later; the pattern
    // does not wait for it.
    World->Audio->Voices.push_back(World->PlayerPawn);
    Pattern->StateFrame->LatentAction = 9;
    Run(&AEPattern::execStartCinematicCamera, Operands);
    // The event count stays at 1 from the first call; bit 0x20 on the player's controller carries
    // the request instead.
    EXPECT_EQ(EventsOf(Pattern).size(), 1u);
    EXPECT_NE(World->Player->ControllerFlagsB & 0x20, 0u);
    EXPECT_EQ(Latent(), 0);
    // Bit 0x40 of the player's flags starts it at once.
    World->Player->PlayerFlags |= 0x40;
    // The player's voice is still in the list, so the flag is what lets the second event through.
    Run(&AEPattern::execStartCinematicCamera, Operands);
    EXPECT_EQ(EventsOf(Pattern).size(), 2u);
}

TEST_F(PatternTest, TheSmallNatives)
{
    Run(&AEPattern::execSetPatternMark);
    EXPECT_NE(Pattern->RuntimeFlags & 0x800000, 0u);
    Run(&AEPattern::execStopAllVoices);
    EXPECT_EQ(World->Audio->CountOf(79), 1);
    EXPECT_TRUE(Run(&AEPattern::execLogText, "LocalVariable S0").EndStepped);
    EXPECT_TRUE(Run(&AEPattern::execIgnoreObject, "NoObject").EndStepped);
    // GTravelState is global, so Armed is cleared before the call, to show that the native sets
    // it, and again afterwards, for the tests that follow.
    GTravelState.Armed = 0;
    Run(&AEPattern::execEnablePlacementReport);
    EXPECT_EQ(GTravelState.Armed, 1);
    EXPECT_TRUE(Run(&AEPattern::execReportPlayerPlacement).EndStepped);
    GTravelState.Armed = 0;
    EXPECT_EQ(Pattern->GetKindCode(), KIND_Pattern);
    Pattern->StateFrame->LatentAction = 332;
    ASSERT_NE(Pattern->LatentActionCopy(), nullptr);
    // The pointer has to lead to the pattern's own LatentCopy field, not to the state frame's
    // LatentAction.
    EXPECT_EQ(Pattern->LatentActionCopy(), &Pattern->LatentCopy);
}

// ---------------------------------------------------------------------------
// Sub-actions.

class PatternSubActionTest : public PatternTest
{
protected:
    // Gives every sub-action the same window, from 0.2 to 0.6 of the scene with a span of 0.4. An
    // update at 0.1 is therefore before it, 0.4 is halfway and 0.7 is past it. The cast is
    // unchecked, so Class must be T or derived from it.
    template <class T> T* MakeSub(UClass* Class, const char* Name)
    {
        T* Sub = static_cast<T*>(UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        Sub->StartFraction = 0.2f;
        Sub->EndFraction = 0.6f;
        Sub->SpanFraction = 0.4f;
        return Sub;
    }
    void TearDown() override
    {
        // The fade sub-action writes this global, so it is reset for the next test.
        GFadeState = {};
        PatternTest::TearDown();
    }
};

// Update answers 1 before the window and 0 from its start on. The first update inside the window
// sends the cue, and bit 0 of CueFlags, cleared again on ending, keeps later updates of the same
// period from repeating it.
TEST_F(PatternSubActionTest, TheCueIsSentOncePerRunningPeriod)
{
    UClass* Class =
        MakeRecordingClass("PTCueClass", {"SendPatternCue"}, UESubActionPatternCue::StaticClass());
    // The recording class is made at run time and is given the real class's defaults, as in
    // MakePattern.
    Class->Defaults = UESubActionPatternCue::StaticClass()->Defaults;
    UESubActionPatternCue* Cue = MakeSub<UESubActionPatternCue>(Class, "PTCue");
    EXPECT_EQ(Cue->Update(0.1f, nullptr), 1) << "waiting: finished for now";
    EXPECT_TRUE(EventsOf(Cue).empty());
    EXPECT_EQ(Cue->Update(0.3f, nullptr), 0);
    EXPECT_EQ(Cue->Update(0.4f, nullptr), 0);
    EXPECT_EQ(EventsOf(Cue).size(), 1u) << "once while running";
    EXPECT_EQ(Cue->Update(0.7f, nullptr), 0); // ending
    EXPECT_EQ(Cue->CueFlags & 1u, 0u);
    Cue->Status = SASTATUS_Waiting; // the scene runs it again
    EXPECT_EQ(Cue->Update(0.3f, nullptr), 0);
    EXPECT_EQ(EventsOf(Cue).size(), 2u) << "Running -> Ending -> Running cues twice";
    // Leaving takes two updates: the first one past the window turns Running into Ending, the next
    // one turns Ending into Expired.
    Cue->Status = SASTATUS_Ending;
    EXPECT_EQ(Cue->Update(0.7f, nullptr), 0) << "the base update expires it";
    EXPECT_EQ(Cue->Status, SASTATUS_Expired);
}

// Indices past the two parameters give empty strings. A missing pattern class is also empty as a
// parameter value, but is written as "(None)" in the debug string.
TEST_F(PatternSubActionTest, TheCueListsItsClassAndLabel)
{
    UESubActionPatternCue* Cue =
        MakeSub<UESubActionPatternCue>(UESubActionPatternCue::StaticClass(), "PTCue2");
    Cue->TypeName = FString("PatternCue");
    Cue->JumpLabel = N("Go");
    EXPECT_EQ(Cue->GetParamCount(), 2);
    EXPECT_STREQ(*Cue->GetParamLabel(0), "Pattern Class: ");
    EXPECT_STREQ(*Cue->GetParamLabel(1), "Jump Label: ");
    EXPECT_STREQ(*Cue->GetParamLabel(2), "");
    EXPECT_STREQ(*Cue->GetParamValue(0), "");
    EXPECT_STREQ(*Cue->GetParamValue(1), "Go");
    EXPECT_STREQ(*Cue->GetParamValue(5), "");
    // The qualified call skips the override, so the test checks just the part the cue appends and
    // does not depend on the wording of the base text.
    const std::string Base = *Cue->UMatSubAction::GetDebugString();
    EXPECT_EQ(std::string(*Cue->GetDebugString()), Base + ", Pattern : (None), Label : Go\n");
    Cue->PatternClass = AEPattern::StaticClass();
    EXPECT_STREQ(*Cue->GetParamValue(0), "EPattern");
    EXPECT_EQ(std::string(*Cue->GetDebugString()), Base + ", Pattern : EPattern, Label : Go\n");
}

TEST_F(PatternSubActionTest, TheFadeOpensItsPageAndDrivesTheFadeState)
{
    UESubActionFade* Fade = MakeSub<UESubActionFade>(UESubActionFade::StaticClass(), "PTFade");
    Fade->FadeColor = FColor{1, 2, 3, 4};
    Fade->FadeFlags = 1;
    EXPECT_EQ(Fade->Update(0.1f, nullptr), 1);
    EXPECT_TRUE(World->Ui.OpenedPages.empty());
    // Just past the start the raw value is about 0.0000001 / 0.4 = 0.00000025, far below the lower
    // limit, so 0.0001 is stored.
    EXPECT_EQ(Fade->Update(0.2000001f, nullptr), 0);
    EXPECT_EQ(GFadeState.Alpha, 0.0001f) << "never below 0.0001";
    EXPECT_EQ(Fade->Update(0.4f, nullptr), 0);
    // Halfway through the window: (0.4 - 0.2) / 0.4 = 0.5.
    EXPECT_FLOAT_EQ(GFadeState.Alpha, 0.5f);
    EXPECT_EQ(Fade->FadeAmount, GFadeState.Alpha);
    EXPECT_EQ(GFadeState.bFadeOut, 1);
    EXPECT_EQ(GFadeState.Color, Fade->FadeColor);
    EXPECT_EQ(World->Ui.OpenedPages, std::vector<std::string>{"P_Fade"}) << "once per running period";
    EXPECT_EQ(GFadeState.bCloseFadePage, 0);
    // The same formula would give (0.9 - 0.2) / 0.4 = 1.75 here, but the ending step stores
    // exactly 1. It also asks for the page to be closed and clears FadePageFlags, which allows the
    // next period to open it again.
    EXPECT_EQ(Fade->Update(0.9f, nullptr), 0);
    EXPECT_EQ(GFadeState.Alpha, 1.0f) << "exactly 1 while ending";
    EXPECT_EQ(GFadeState.bCloseFadePage, 1);
    EXPECT_EQ(Fade->FadePageFlags, 0u);
    Fade->Status = SASTATUS_Waiting;
    Fade->Update(0.3f, nullptr);
    EXPECT_EQ(World->Ui.OpenedPages.size(), 2u) << "the next period opens it again";
}

// ---------------------------------------------------------------------------
// Transmissions.

class TransmissionTest : public PatternTest
{
protected:
    void SetUp() override
    {
        PatternTest::SetUp();
        Box = World->AddActor<ATestECommunicationBox>("PTBox");
        Pattern->CommunicationBox = Box;
        // Quiet needs more than 1.5 s, so by default these tests run without quiet even though no
        // voice is speaking. A test that wants quiet moves this time further back.
        World->Audio->LastVoiceTime = 98.5; // exactly 1.5 s ago
    }
    // Sends "Hello" with PTVoice; the operands after them are speaker index, a byte, the kind, the
    // duration and the exclusive switch. The Speaker parameter is operand text and hides the
    // fixture's Speaker member inside this function.
    void Transmit(const char* Kind, const char* Exclusive = "False", ATestEPattern* On = nullptr,
                  const char* Speaker = "IntConst 1")
    {
        const std::string Operands = std::string("LocalVariable S0 ObjectConst PTVoice ") + Speaker +
                                     " ByteConst 3 ByteConst " + Kind + " FloatConst 4 " + Exclusive;
        EXPECT_TRUE(Run(&AEPattern::execTransmission, Operands.c_str(), On).EndStepped);
    }
    ATestECommunicationBox* Box = nullptr;
};

TEST_F(TransmissionTest, WithoutQuietTheTextShowsAtOnceUnlessTheGameIsPaused)
{
    Transmit("1");
    EXPECT_EQ(World->Ui.HudMessages, std::vector<std::string>{"Hello"});
    EXPECT_EQ(Latent(), 0);
    EXPECT_EQ(VoicesPlayed(), 0) << "text only";

    World->Info->PauseState = 1;
    // While the game is paused the text is not shown. It is stored with its kind, byte and
    // duration, and the pattern waits for the voice slot.
    Transmit("1");
    EXPECT_EQ(World->Ui.HudMessages.size(), 1u);
    EXPECT_EQ(Latent(), LATENT_PatternVoiceSlot);
    EXPECT_EQ(std::string(*Pattern->RequestText), "Hello");
    EXPECT_EQ(Pattern->RequestKind, 1);
    EXPECT_EQ(Pattern->RequestByte, 3);
    EXPECT_EQ(Pattern->QueuedValue, 4.0f);
    World->Info->PauseState = 0;

    // The voice-slot poll shows the stored text once quiet, and the wait ends.
    World->Audio->LastVoiceTime = 90.0;
    // With the pause lifted and the last voice 10 s ago, the poll shows the text from the stored
    // request; the native is not called again.
    Poll(&AEScriptedPattern::execPollVoiceSlot);
    EXPECT_EQ(World->Ui.HudMessages.size(), 2u);
    EXPECT_EQ(Latent(), 0);
}

// In quiet the pattern first takes the voice slot and pauses, and shows the text when more than
// half a second has passed. ActiveVoices is 1 during the pause although nothing plays yet.
TEST_F(TransmissionTest, AKindTwoTransmissionInQuietWaitsHalfASecond)
{
    World->Audio->LastVoiceTime = 98.0;
    Transmit("2");
    EXPECT_EQ(Latent(), LATENT_PatternPause);
    EXPECT_EQ(World->Audio->ActiveVoices, 1);
    EXPECT_EQ(Pattern->PauseStart, 100.0f);
    EXPECT_NE(Pattern->PauseFlags & PATTERNPAUSE_HoldsSlot, 0u);
    EXPECT_TRUE(World->Ui.HudMessages.empty());

    World->Level->LevelTime = 100.5f;
    Poll(&AEScriptedPattern::execPollPause);
    // Exactly 0.5 s is not enough. Meanwhile each poll moves LastVoiceTime up to the present, so
    // lines queued elsewhere do not find it quiet and slip in between.
    EXPECT_EQ(World->Audio->LastVoiceTime, 100.5) << "the pause holds the slot";
    EXPECT_TRUE(World->Ui.HudMessages.empty());
    World->Level->LevelTime = 100.6f;
    Poll(&AEScriptedPattern::execPollPause);
    EXPECT_EQ(World->Ui.HudMessages, std::vector<std::string>{"Hello"});
    EXPECT_EQ(Pattern->PauseFlags & PATTERNPAUSE_HoldsSlot, 0u);
    EXPECT_EQ(Latent(), LATENT_PatternVoiceEnd) << "kind 2 waits for the box's voice";
    EXPECT_NE(Speaker->AIFlags & AIF_UpperBodyAim, 0u);
    EXPECT_EQ(Pawn->TransmissionSound, Voice);
    EXPECT_EQ(Box->BoxFlags & CBF_Hold, 0u);

    // Kind 3 in quiet clears the lip-sync switch.
    Pattern->StateFrame->LatentAction = 0;
    // The state left by the first transmission is cleared by hand, and the last voice is moved 10
    // s back, so that the new one starts in quiet again.
    World->Audio->ActiveVoices = 0;
    World->Audio->LastVoiceTime = 90.0;
    Transmit("3");
    EXPECT_EQ(GTransmissionActive, 0);
    EXPECT_EQ(Latent(), LATENT_PatternPause);
}

TEST_F(TransmissionTest, AVoiceTransmissionPlaysOnThePlayersVoiceActor)
{
    Transmit("7", "True");
    EXPECT_EQ(World->Ui.HudMessages, std::vector<std::string>{"Hello"});
    EXPECT_NE(Box->BoxFlags & CBF_Hold, 0u);
    EXPECT_EQ(Latent(), LATENT_PatternVoiceEnd);
    ASSERT_EQ(VoicesPlayed(), 1);
    EXPECT_EQ(World->Audio->Calls.back().Actor, World->PlayerPawn);
    EXPECT_EQ(World->Audio->Calls.back().Kind, SK_FinalDialogue);
    EXPECT_EQ(Pattern->TransmissionPawn, World->PlayerPawn);
    EXPECT_EQ(Pattern->TransmissionSound, Voice);
    EXPECT_EQ(Pattern->TransmissionSoundLength, 2.0f);
    // The two lengths come from the sound's own 2.0 s, while TransmissionDuration is the 4 passed
    // as an operand.
    EXPECT_EQ(Pattern->TransmissionLength, 2.0f);
    EXPECT_EQ(Pattern->TransmissionDuration, 4.0f);
    EXPECT_EQ(GTransmissionActive, 1);
    Pattern->ReleaseTransmissionLock();
    EXPECT_EQ(World->Info->TransmissionOwner, nullptr);

    // Kind 4 plays on the speaker's own pawn; kind 3 from an AI speaker
    // turns lip sync of the player's voice off.
    World->Audio->ActiveVoices = 0;
    // Active voices are reset before each transmission in this test, so the voice started by the
    // previous one does not count as still speaking.
    Transmit("4");
    EXPECT_EQ(World->Audio->Calls.back().Actor, Pawn);
    EXPECT_EQ(World->Audio->Calls.back().Kind, SK_Dialogue);
    EXPECT_EQ(Pattern->TransmissionPawn, Pawn);
    World->Audio->ActiveVoices = 0;
    Transmit("3");
    EXPECT_EQ(World->Audio->Calls.back().Actor, World->PlayerPawn);
    EXPECT_EQ(GTransmissionActive, 0);

    // A speaker without a pawn says nothing: the stored length stays.
    World->Audio->ActiveVoices = 0;
    Pattern->TransmissionLength = 1.25f;
    // Slot 13 was never filled. The sound length is then taken from the 1.25 left in
    // TransmissionLength, and the voice count stays at the three transmissions before it.
    Transmit("3", "False", nullptr, "IntConst 13");
    EXPECT_EQ(Pattern->TransmissionSoundLength, 1.25f);
    EXPECT_EQ(Latent(), 0);
    EXPECT_EQ(VoicesPlayed(), 3);
}

TEST_F(TransmissionTest, AnInertSpeakerShowsNothing)
{
    World->Audio->ActiveVoices = 1;
    Answer("IsInert", 8, {1, 0, 0, 0});
    // Together with the active voice this sets up a pattern that already holds the slot. The inert
    // speaker must still give it back, which the final count of 0 shows.
    Pattern->PauseFlags |= PATTERNPAUSE_HoldsSlot; // shown at once while voices speak
    Transmit("4");
    EXPECT_TRUE(World->Ui.HudMessages.empty());
    EXPECT_EQ(VoicesPlayed(), 0);
    EXPECT_EQ(World->Audio->ActiveVoices, 0);
}

// An exclusive transmission makes its pattern the owner of a lock kept in the level info. Another
// pattern that transmits meanwhile gets its End event and its text is lost, not queued.
TEST_F(TransmissionTest, TheExclusiveLockDropsOtherPatternsUntilItsOwnerLetsGo)
{
    ATestEPattern* Other = MakePattern("PTOther");
    Other->CommunicationBox = Box;
    Transmit("1", "True");
    EXPECT_NE(World->Info->LevelFlags & LVF_TransmissionLock, 0u);
    EXPECT_EQ(World->Info->TransmissionOwner, Pattern);
    Transmit("1", "False", Other);
    EXPECT_EQ(EventsOf(Other), std::vector<std::string>{"End"});
    EXPECT_EQ(World->Ui.HudMessages.size(), 1u) << "dropped";
    Transmit("1");
    EXPECT_EQ(World->Ui.HudMessages.size(), 2u) << "the owner goes on";

    // The owner's end lets go of the lock.
    Other->ReleaseTransmissionLock();
    // A release by a pattern that is not the owner changes nothing.
    EXPECT_EQ(World->Info->TransmissionOwner, Pattern);
    // Destroying the owner releases the lock without an explicit call. After this the test passes
    // Other to every call, because Run and Latent() would otherwise use the destroyed Pattern.
    UObject::DestroyOnce(Pattern);
    EXPECT_EQ(World->Info->LevelFlags & LVF_TransmissionLock, 0u);
    EXPECT_EQ(World->Info->TransmissionOwner, nullptr);
    Transmit("1", "False", Other);
    EXPECT_EQ(World->Ui.HudMessages.size(), 3u);
}

TEST_F(TransmissionTest, TheMissionScreenOrNoAudioDropsTheText)
{
    World->Engine->Audio = nullptr;
    // Kind 1 plays no voice, yet its text is dropped as well when the engine has no audio.
    Transmit("1");
    World->Engine->Audio = World->Audio;
    EXPECT_TRUE(World->Ui.HudMessages.empty());
}

// A speaker's result counts only while its PatternSlot equals the pattern's PatternId, here 5. A
// result of -1 means none yet, 1 is success and 2 is failure.
TEST_F(TransmissionTest, TheSpeakerResultWait)
{
    Pattern->CurrentSpeakerIndex = 1;
    Pattern->PatternId = 5;
    Pattern->StateFrame->LatentAction = LATENT_PatternSpeakerResult;
    Speaker->PatternSlot = 4;
    Speaker->PatternResult = 2;
    Run(&AEPattern::execWaitSpeakerResult);
    EXPECT_EQ(Latent(), LATENT_PatternSpeakerResult) << "reports to another pattern";
    Speaker->PatternSlot = 5;
    Speaker->PatternResult = -1;
    Run(&AEPattern::execWaitSpeakerResult);
    EXPECT_EQ(Latent(), LATENT_PatternSpeakerResult) << "no result yet";
    // Failure without a label ends without a jump.
    Speaker->PatternResult = 2;
    Run(&AEPattern::execWaitSpeakerResult);
    EXPECT_EQ(Latent(), 0);
    // Taking the result also frees the speaker: slot 0xFF and result -1 keep an old answer from
    // being read by a later wait.
    EXPECT_EQ(Speaker->PatternSlot, 0xFF);
    EXPECT_EQ(Speaker->PatternResult, -1);
    // Success.
    Pattern->StateFrame->LatentAction = LATENT_PatternSpeakerResult;
    Speaker->PatternSlot = 5;
    Speaker->PatternResult = 1;
    Run(&AEPattern::execWaitSpeakerResult);
    EXPECT_EQ(Latent(), 0);
    EXPECT_EQ(Speaker->PatternSlot, 0xFF);
    // An inert speaker fails the wait.
    Pattern->StateFrame->LatentAction = LATENT_PatternSpeakerResult;
    // The speaker's slot is 0xFF by now, and a slot that does not match would keep the wait going,
    // so it is the inert answer that ends it.
    Answer("IsInert", 8, {1, 0, 0, 0});
    Run(&AEPattern::execWaitSpeakerResult);
    EXPECT_EQ(Latent(), 0);
}

} // namespace
