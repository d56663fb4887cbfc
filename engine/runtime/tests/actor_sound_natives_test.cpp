// Script sound, voice and music as byte code calls them: which audio slot each
// native reaches with which values, the handles (the sounds' address words),
// the zero answers of handle 0 and of no subsystem, the lip-sync pause and
// resume that run either way, the mute gate of PlaySound and the pawn voice.
#include "engine/mesh/lip_sync.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

// Global because the hook lambdas capture nothing and can reach only data with static storage;
// SetUp empties it for each test.
std::vector<AActor*> GSoundHookCalls;

// Puts a recording audio subsystem behind the level's engine, so a test runs a native on an actor
// and then reads which slot was called, with which values, from the record.
class ActorSoundNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        Engine = new (Package(), Named("SoundEngine")) UFakeEngine;
        Audio = new (Package(), Named("SoundAudio")) UFakeAudioSubsystem;
        Engine->Audio = Audio;
        Level->Engine = Engine;
        Sound = new (Package(), Named("Shot")) USound;
        Symbols["Shot"] = Sound;
        Handle = SoundHandle(Sound);
        // The lip-sync manager and the sound hook are globals that outlive a test, so they are
        // reset here and again in TearDown.
        GLipSynchManager.bPaused = 0;
        GSoundHookCalls.clear();
        GActorSoundHook = nullptr;
    }
    void TearDown() override
    {
        GActorSoundHook = nullptr;
        GLipSynchManager.bPaused = 0;
        ActorNativeTest::TearDown();
    }
    // The operand of a handle.
    std::string HandleOperand() const { return "IntConst " + std::to_string(Handle); }
    // Needs at least one recorded call, since back() on an empty vector is undefined; the tests
    // call it after a native that must have reached the subsystem.
    const UFakeAudioSubsystem::FCall& Last() const { return Audio->Calls.back(); }

    UFakeEngine* Engine = nullptr;
    UFakeAudioSubsystem* Audio = nullptr;
    USound* Sound = nullptr;
    s32 Handle = 0;
};

TEST_F(ActorSoundNatives, HandlesAreTheSoundsAndZeroCallsNothing)
{
    // With a zero handle the calls below would all take the path of handle 0, so the test ends
    // here in that case.
    ASSERT_NE(Handle, 0);
    EXPECT_EQ(SoundFromHandle(Handle), Sound);
    // Answers is indexed by slot. Values other than zero are set so that an answer passed through
    // can be told from the zero a native gives by itself.
    Audio->Answers[36] = 5;
    Audio->Answers[41] = 1;
    Audio->FloatAnswer = 0.75f;
    const std::string H = HandleOperand();

    Call(Self, &AActor::execStopSound, (H + " FloatConst 0.5").c_str());
    EXPECT_EQ(ResultAs<s32>(), 5) << "the subsystem's answer";
    EXPECT_EQ(Last().Slot, 36);
    EXPECT_EQ(Last().Actor, Self);
    EXPECT_EQ(Last().Sound, Sound);
    EXPECT_EQ(Last().Value, 0.5f);
    Call(Self, &AActor::execIsPlaying, H.c_str());
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_EQ(Last().Sound, Sound);
    Call(Self, &AActor::execGetSoundPosition, H.c_str());
    EXPECT_EQ(ResultAs<float>(), 0.75f);
    EXPECT_EQ(Last().Slot, 51);

    // Handle 0: the zero answers, no call, though the actor plays sounds.
    const size_t Calls = Audio->Calls.size();
    // The subsystem would still answer 5, 1 and 0.75 here, so a zero has to come from the native.
    // Reading the result as u32 serves the float native too, because 0.0f has no bits set.
    for (FExec Exec : {&AActor::execStopSound, &AActor::execIsPlaying, &AActor::execGetSoundPosition})
    {
        // Without the mark, a zero left by the round before could pass for an answer.
        MarkResult();
        Call(Self, Exec, "IntZero");
        EXPECT_EQ(ResultAs<u32>(), 0u);
    }
    EXPECT_EQ(Audio->Calls.size(), Calls);
}

TEST_F(ActorSoundNatives, IsPlayingAnyActorTakesTheSound)
{
    Audio->Answers[42] = 1;
    Call(Self, &AActor::execIsPlayingAnyActor, "ObjectConst Shot");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_EQ(Last().Slot, 42);
    EXPECT_EQ(Last().Sound, Sound);
    const size_t Calls = Audio->Calls.size();
    // Self is an object but an actor, so this covers the wrong kind of object as well as None. The
    // subsystem would have answered 1 for either.
    for (const char* Operands : {"NoObject", "ObjectConst Self"})
    {
        MarkResult();
        Call(Self, &AActor::execIsPlayingAnyActor, Operands);
        EXPECT_EQ(ResultAs<u32>(), 0u) << Operands;
    }
    EXPECT_EQ(Audio->Calls.size(), Calls) << "None and non-sounds are not asked about";
}

TEST_F(ActorSoundNatives, EachNativeReachesItsSlot)
{
    Audio->ActiveVoices = 2;
    // Kind and Value are the byte and the float the subsystem must record; an operand that is
    // neither, such as the 3 of the reverb effect, leaves both at zero. The volume line is
    // expected as its low byte: 257 is recorded as 1 and 258 as 2.
    const struct
    {
        FExec Exec;
        const char* Operands;
        s32 Slot;
        u8 Kind;
        float Value;
    } Cases[] = {
        {&AActor::execSetReverbEffect, "IntConst 3", 60, 0, 0.0f},
        {&AActor::execVerifyOcclusion, "", 61, 0, 0.0f},
        {&AActor::execAddSoundRequest, "ObjectConst Shot ByteConst 2 FloatConst 1.5", 57, 2, 1.5f},
        {&AActor::execStopAllSounds, "", 48, 0, 0.0f},
        {&AActor::execCanPlayMusic, "", 67, 0, 0.0f},
        {&AActor::execGetVolumeLineValue, "IntConst 257", 53, 1, 0.0f},
        {&AActor::execSetVolumeLineValue, "IntConst 258 FloatConst 0.5", 52, 2, 0.5f},
        {&AActor::execFlushRequests, "", 59, 0, 0.0f},
        {&AActor::execSetLaserLocked, "IntConst 1 IntConst 2", 74, 0, 0.0f},
        {&AActor::execResumeSoundHUD, "", 70, 0, 0.0f},
        {&AActor::execAddOneVoice, "", 56, 0, 0.0f},
        {&AActor::execStartFadeOut, "FloatConst 2", 75, 0, 2.0f},
        {&AActor::execIsGameOver, "", 77, 0, 0.0f},
        {&AActor::execStopSoundsOfKind, "ByteConst 7", 46, 7, 0.0f},
        {&AActor::execStopAllSoundsActor, "IntConst 1", 44, 0, 0.0f},
        {&AActor::execStopAllVoicesActor, "", 45, 0, 0.0f},
        {&AActor::execPlaySound, "ObjectConst Shot ByteConst 2", 40, 2, 0.0f},
    };
    for (const auto& C : Cases)
    {
        // Emptied for each case, so that Last() cannot show the call of the case before; the
        // assertion below then stops the test before Last() reads an empty record.
        Audio->Calls.clear();
        Call(Self, C.Exec, C.Operands);
        ASSERT_FALSE(Audio->Calls.empty()) << C.Operands;
        EXPECT_EQ(Last().Slot, C.Slot) << C.Operands;
        EXPECT_EQ(Last().Kind, C.Kind) << C.Slot;
        EXPECT_EQ(Last().Value, C.Value) << C.Slot;
    }
    EXPECT_EQ(Audio->ActiveVoices, 3) << "one voice added";
    // A request without a sound is dropped.
    Audio->Calls.clear();
    // The trailing float operand is left out here as well, so the native also has to cope with the
    // shorter operand list.
    Call(Self, &AActor::execAddSoundRequest, "NoObject ByteConst 2");
    EXPECT_TRUE(Audio->Calls.empty());
}

TEST_F(ActorSoundNatives, PauseAndResumeReachTheSubsystemAndTheLipSync)
{
    // The operand makes no difference to a pause: both values reach slot 68. The second round
    // begins with the lip sync already paused and must leave it so.
    for (const char* Operands : {"True", "False"})
    {
        Audio->Calls.clear();
        Call(Self, &AActor::execPauseSound, Operands);
        // Always the guarded pause, which the subsystem does once.
        ASSERT_EQ(Audio->Calls.size(), 1u);
        EXPECT_EQ(Last().Slot, 68);
        EXPECT_EQ(GLipSynchManager.bPaused, 1);
    }
    Call(Self, &AActor::execResumeSound, "False");
    EXPECT_EQ(Last().Slot, 70);
    EXPECT_EQ(GLipSynchManager.bPaused, 0);
    // The resume above cleared the flag, so it is set again by hand to show that the forced resume
    // clears it too.
    GLipSynchManager.bPaused = 1;
    Call(Self, &AActor::execResumeSound, "True");
    EXPECT_EQ(Last().Slot, 71) << "forced: every group";
    EXPECT_EQ(GLipSynchManager.bPaused, 0);
}

TEST_F(ActorSoundNatives, WithoutAudioOnlyTheLipSyncHookAndDurationRemain)
{
    // The engine loses its subsystem but the fixture keeps its pointer, so the last check of this
    // test can still prove that the record stayed empty.
    Engine->Audio = nullptr;
    GActorSoundHook = [](AActor* Actor) { GSoundHookCalls.push_back(Actor); };
    // The table below stores pointers into this string, so it has to outlive the loop.
    const std::string H = HandleOperand();
    const std::pair<FExec, const char*> Queries[] = {
        {&AActor::execStopSound, H.c_str()},        {&AActor::execCanPlayMusic, ""},
        {&AActor::execStopAllVoicesActor, ""},      {&AActor::execIsPlayingAnyActor, "ObjectConst Shot"},
        {&AActor::execIsPlaying, H.c_str()},        {&AActor::execGetVolumeLineValue, "IntConst 1"},
        {&AActor::execGetSoundPosition, H.c_str()}, {&AActor::execIsGameOver, ""},
    };
    for (const auto& [Exec, Operands] : Queries)
    {
        MarkResult();
        Call(Self, Exec, Operands);
        EXPECT_EQ(ResultAs<u32>(), 0u) << Operands;
    }
    Call(Self, &AActor::execPauseSound, "False");
    EXPECT_EQ(GLipSynchManager.bPaused, 1);
    Call(Self, &AActor::execResumeSound, "False");
    EXPECT_EQ(GLipSynchManager.bPaused, 0);
    // The hook runs although there is nothing to play the sound on, so it does not depend on the
    // subsystem.
    Call(Self, &AActor::execPlaySound, "ObjectConst Shot");
    EXPECT_EQ(GSoundHookCalls, std::vector<AActor*>{Self});
    EXPECT_EQ(Self->PlaySound(Sound, 0), 0) << "nothing started";

    // The duration is read from the sound object itself, which is why it can be answered without
    // audio.
    Sound->Duration = 2.5f;
    Call(Self, &AActor::execGetSoundDuration, "ObjectConst Shot");
    EXPECT_EQ(ResultAs<float>(), 2.5f);
    MarkResult();
    Call(Self, &AActor::execGetSoundDuration, "NoObject");
    EXPECT_EQ(ResultAs<float>(), 0.0f);
    EXPECT_TRUE(Audio->Calls.empty());
}

TEST_F(ActorSoundNatives, PlaySoundAnswersTheHandleAndHonoursTheMute)
{
    GActorSoundHook = [](AActor* Actor) { GSoundHookCalls.push_back(Actor); };
    EXPECT_EQ(Self->PlaySound(Sound, 1), Handle);
    // A zero from slot 40 means that nothing started, and PlaySound then gives 0 in place of the
    // handle. The hook has run for both calls, so it does not wait for a successful start.
    Audio->Answers[40] = 0;
    EXPECT_EQ(Self->PlaySound(Sound, 1), 0) << "not started";
    EXPECT_EQ(GSoundHookCalls.size(), 2u);

    // The mute is tested ahead of both the hook and the subsystem: the record stays empty and the
    // hook count stays at 2.
    Info->ModeFlags |= LIF_SoundsMuted;
    Audio->Calls.clear();
    Call(Self, &AActor::execPlaySound, "ObjectConst Shot");
    EXPECT_TRUE(Audio->Calls.empty());
    EXPECT_EQ(GSoundHookCalls.size(), 2u);
}

TEST_F(ActorSoundNatives, APawnsVoiceStopsUnlessKept)
{
    ATestPawn* Pawn = Builder->AddActor<ATestPawn>("Speaker");
    Pawn->VoiceHandle = u32(Handle);
    ATestPawn* PlayerPawn = Builder->AddActor<ATestPawn>("PlayerPawn");
    ATestPlayerController* Player = Builder->AddActor<ATestPlayerController>("Player");
    // The stop of a voice is keyed through this chain: the subsystem's viewport, its player
    // controller, and that controller's pawn. The speaker and the player's pawn are separate
    // actors so that the test can tell which of them is passed.
    Player->Pawn = PlayerPawn;
    UTestViewport* Viewport = new (Package(), Named("SoundViewport")) UTestViewport;
    Viewport->Actor = Player;
    Audio->Viewport = Viewport;

    Call(Pawn, &AActor::execStopAllVoicesActor, "True");
    EXPECT_EQ(Audio->CountOf(36), 0) << "kept";
    EXPECT_EQ(ResultAs<s32>(), 1);
    // False lets the voice go: one call of slot 36 with the speaker's sound and a value of 0.
    Call(Pawn, &AActor::execStopAllVoicesActor, "False");
    ASSERT_EQ(Audio->CountOf(36), 1);
    EXPECT_EQ(Last().Actor, PlayerPawn) << "keyed by the player's pawn";
    EXPECT_EQ(Last().Sound, Sound);
    EXPECT_EQ(Last().Value, 0.0f);
    EXPECT_EQ(Pawn->VoiceHandle, u32(Handle)) << "the handle stays";

    // The 1 given here does not keep the voice as True did above. The handle was left in place, so
    // the same voice is stopped again and the count of slot 36 goes from 1 to 2.
    Call(Pawn, &AActor::execStopAllSoundsActor, "IntConst 1");
    EXPECT_EQ(Audio->CountOf(44), 1);
    EXPECT_EQ(Audio->CountOf(36), 2);
    // A plain actor or a pawn without a voice stops no voice.
    Pawn->VoiceHandle = 0;
    Call(Pawn, &AActor::execStopAllSoundsActor, "");
    Call(Self, &AActor::execStopAllSoundsActor, "");
    EXPECT_EQ(Audio->CountOf(36), 2);
}

} // namespace
