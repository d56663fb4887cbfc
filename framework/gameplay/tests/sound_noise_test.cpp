// The noises of played sounds: the classing of the animation a pawn plays
// (quiet, carry, roll, special, walking, climbing), the noise each makes
// when a sound is played through the actor, and the hooks being installed.
#include "framework/gameplay/sound_noise.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/mesh/mesh.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A mesh instance that plays a chosen sequence on channel 0.
class UChannelSequenceInstance : public UMeshInstance
{
    DECLARE_CLASS(UChannelSequenceInstance, UMeshInstance, 0, Core)
public:
    UChannelSequenceInstance() {}
    // The noise code asks the mesh instance which sequence is playing, so setting Playing is
    // enough to imitate an animation without a real mesh.
    FName GetChannelSequence(s32 Channel) override { return Channel == 0 ? Playing : FName(NAME_None); }
    FName Playing;
};

// A framework pawn that records the noises it makes.
class ANoiseRecordingEPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(ANoiseRecordingEPawn, AEPawn, 0, Core)
public:
    ANoiseRecordingEPawn() {}
    struct FNoise
    {
        u8 Kind;
        FVector Location;
        float Loudness;
        float Radius;
    };
    // Replaces the pawn's own MakeNoise without calling it, so a noise ends here as a record and
    // reaches no listener.
    void MakeNoise(u8 Kind, const FVector& NoiseLocation, float Loudness, float Radius) override
    {
        Noises.push_back({Kind, NoiseLocation, Loudness, Radius});
    }
    std::vector<FNoise> Noises;
};

// Builds a world with known noise radii and a pawn whose animation, speed and controller the tests
// can choose. Playing a sound runs the installed hook, which classes the current animation and may
// call MakeNoise on the pawn.
class SoundNoise : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "SN");
        World->Game->NoiseRadii[0] = 100.0f; // walk min
        World->Game->NoiseRadii[1] = 500.0f; // walk max
        World->Game->NoiseRadii[2] = 700.0f; // special
        World->Game->NoiseRadii[3] = 900.0f; // roll
        Viewport = new (Pkg, N("SNViewport")) UTestViewport;
        Viewport->Actor = World->Player;
        Pawn = static_cast<ANoiseRecordingEPawn*>(UObject::CreateObject(
            ANoiseRecordingEPawn::StaticClass(), Pkg, N("SNPawn"), 0, nullptr, GErrorDevice, 0));
        Pawn->Level = World->Level;
        Pawn->LevelInfo = World->Info;
        Pawn->LevelIndex = World->Level->Actors.AddItem(Pawn);
        Pawn->Location = {10, 20, 30, 0};
        Pawn->CollisionRadius = 20.0f;
        // The radii are reached through the local player; a pawn without one gets zeros.
        Pawn->LocalPlayer = Viewport;
        Instance = new (Pkg, N("SNInstance")) UChannelSequenceInstance;
        Pawn->MeshInstance = Instance;
        Sound = new (Pkg, N("SNSound")) USound;
    }
    void TearDown() override
    {
        // Torn down in the reverse of the order in SetUp: the world was built in the base
        // fixture's package and has to go first.
        World.reset();
        EventRecorderTest::TearDown();
    }
    void ControlByPlayer() { Pawn->Controller = World->Player; }
    void ControlByAI() { Pawn->Controller = World->AI; }
    // Plays a sound on the pawn while it plays Anim.
    void PlayWhile(const char* Anim)
    {
        // Must be set before the sound plays, because the animation is classed while PlaySound
        // runs.
        Instance->Playing = N(Anim);
        Pawn->PlaySound(Sound, 0);
    }

    std::unique_ptr<FFrameworkWorld> World;
    UTestViewport* Viewport = nullptr;
    ANoiseRecordingEPawn* Pawn = nullptr;
    UChannelSequenceInstance* Instance = nullptr;
    USound* Sound = nullptr;
};

// The other tests rely on this: PlaySound only leads to a noise because the framework has put its
// functions into the engine's two hook pointers.
TEST_F(SoundNoise, TheHooksAreInstalledWithTheFramework)
{
    EXPECT_EQ(GActorSoundHook, &MakeSoundNoise);
    EXPECT_EQ(GSoundClassHook, &ClassifyMovementSound);
}

// Class 2 is the answer when there is nothing to class, either because the actor is not a
// framework pawn or because it has no mesh instance to ask for a sequence.
TEST_F(SoundNoise, ActorsThatAreNoFrameworkPawnsOrHaveNoMeshMakeNoNoise)
{
    World->Player->PlaySound(Sound, 0);
    EXPECT_EQ(ClassifyMovementSound(World->Player), 2);
    EXPECT_EQ(World->Player->MotionFlags & MF_SoundNoisePending, 0u);

    ControlByPlayer();
    Pawn->MeshInstance = nullptr;
    Pawn->PlaySound(Sound, 0);
    EXPECT_EQ(ClassifyMovementSound(Pawn), 2);
    EXPECT_TRUE(Pawn->Noises.empty());
}

// For a pawn that is not the player's, only the two carry animations are heard, as kind 10 with a
// radius of 400. The same carry animation is silent for the player's pawn, so the controller
// decides as much as the animation does.
TEST_F(SoundNoise, ANonPlayerPawnMakesNoiseOnlyWhileCarrying)
{
    ControlByAI();
    Pawn->SoundSpeedFactor = 1.0f;
    Pawn->MoveSpeedScale = 1.0f;
    for (const char* Carry : {"CaryStALQk0", "CaryCrALQk0"})
    {
        Pawn->Noises.clear();
        PlayWhile(Carry);
        ASSERT_EQ(Pawn->Noises.size(), 1u) << Carry;
        EXPECT_EQ(Pawn->Noises[0].Kind, 10);
        EXPECT_EQ(Pawn->Noises[0].Location, Pawn->Location);
        EXPECT_FLOAT_EQ(Pawn->Noises[0].Loudness, 400.0f);
        EXPECT_FLOAT_EQ(Pawn->Noises[0].Radius, 400.0f);
        EXPECT_EQ(ClassifyMovementSound(Pawn), 0);
    }
    // Walking, rolling: no noise, but the class of the movement.
    Pawn->Noises.clear();
    PlayWhile("WalkFd");
    PlayWhile("DodgeRollLt");
    EXPECT_TRUE(Pawn->Noises.empty());
    Instance->Playing = N("WalkFd");
    EXPECT_EQ(ClassifyMovementSound(Pawn), 3);
    // SoundSpeedFactor separates the two movement classes, and the bound belongs to the slow side:
    // exactly 0.65 already gives 4 instead of 3.
    Pawn->SoundSpeedFactor = 0.65f;
    EXPECT_EQ(ClassifyMovementSound(Pawn), 4);
}

TEST_F(SoundNoise, ThePlayersRollsSpecialsAndQuietAnimations)
{
    ControlByPlayer();
    Pawn->AnimName(PANIM_Special) = N("SNSpecial");
    // Rolls are recognized in two ways: by fixed sequence names such as DodgeRollLt and by the
    // name the pawn itself holds in its roll slot.
    Pawn->AnimName(PANIM_Roll) = N("SNOwnRoll");
    // The alert names fill several slots in a row, so an entry past the first must class as quiet
    // too.
    Pawn->AnimName(PANIM_AlertNear + 2) = N("SNAlertNear");
    struct FCase
    {
        const char* Anim;
        s32 Class;
        bool bNoise;
        u8 Kind;
        float Radius;
    };
    // Class 0 is quiet and makes no noise. Class 1 covers both rolls and specials, which differ in
    // the noise: kind 1 at the roll radius of 900, or kind 10 at the special radius of 700.
    // Loudness equals the radius in both cases.
    const FCase Cases[] = {
        {"DodgeRollLt", 1, true, 1, 900.0f}, {"DiveRollC", 1, true, 1, 900.0f},
        {"SNOwnRoll", 1, true, 1, 900.0f},   {"SNSpecial", 1, true, 10, 700.0f},
        {"CaryStALQk0", 0, false, 0, 0.0f},  {"FallAsNmRt0", 0, false, 0, 0.0f},
        {"SNAlertNear", 0, false, 0, 0.0f},
    };
    for (const FCase& Case : Cases)
    {
        Pawn->Noises.clear();
        PlayWhile(Case.Anim);
        EXPECT_EQ(ClassifyMovementSound(Pawn), Case.Class) << Case.Anim;
        ASSERT_EQ(Pawn->Noises.size(), Case.bNoise ? 1u : 0u) << Case.Anim;
        if (!Case.bNoise) continue;
        EXPECT_EQ(Pawn->Noises[0].Kind, Case.Kind) << Case.Anim;
        EXPECT_FLOAT_EQ(Pawn->Noises[0].Radius, Case.Radius) << Case.Anim;
        EXPECT_FLOAT_EQ(Pawn->Noises[0].Loudness, Case.Radius) << Case.Anim;
    }
}

// The radius runs from the walk minimum to the walk maximum with MoveSpeedScale: 100 + (500 - 100)
// × 0.5 = 300, and 500 at full speed.
TEST_F(SoundNoise, ThePlayersStepsCarryWithTheirSpeed)
{
    ControlByPlayer();
    Pawn->SoundSpeedFactor = 0.5f;
    // Radius 100 + 400 × speed; type 1 at a speed of at most 0.65.
    Pawn->MoveSpeedScale = 0.5f;
    PlayWhile("WalkFd");
    ASSERT_EQ(Pawn->Noises.size(), 1u);
    EXPECT_EQ(Pawn->Noises[0].Kind, 1);
    EXPECT_FLOAT_EQ(Pawn->Noises[0].Radius, 300.0f);
    EXPECT_EQ(ClassifyMovementSound(Pawn), 4);

    Pawn->MoveSpeedScale = 1.0f;
    Pawn->SoundSpeedFactor = 1.0f;
    PlayWhile("RunFd");
    ASSERT_EQ(Pawn->Noises.size(), 2u);
    EXPECT_EQ(Pawn->Noises[1].Kind, 10);
    EXPECT_FLOAT_EQ(Pawn->Noises[1].Radius, 500.0f);
    EXPECT_EQ(ClassifyMovementSound(Pawn), 3);

    // Climbing makes no noise at any speed.
    PlayWhile("laddstaleu0");
    EXPECT_EQ(Pawn->Noises.size(), 2u);

    // Too slow to be heard past twice the radius: no noise, the radius kept.
    Pawn->CollisionRadius = 60.0f;
    // 100 + 400 × 0.05 = 120, which does not exceed twice the collision radius of 60. The noise is
    // skipped, but SoundNoiseRadius has already been written.
    Pawn->MoveSpeedScale = 0.05f;
    PlayWhile("WalkFd");
    EXPECT_EQ(Pawn->Noises.size(), 2u);
    EXPECT_FLOAT_EQ(Pawn->SoundNoiseRadius, 120.0f);
}

// Classing a sound has a side effect: it copies the name of the controller's current script state
// into StateText and moves the former text to PreviousStateText. This happens before the mesh is
// looked at, so it also runs for sounds that end up as class 2.
TEST_F(SoundNoise, EverySoundOfThePlayersPawnRefreshesTheControllersStateTexts)
{
    UClass* Class = MakeClass("SNPlayerScript", ATestEPlayerController::StaticClass());
    FinishState(AddState(Class, "s_Walking"), "Stop");
    FinishState(AddState(Class, "s_Climbing"), "Stop");
    FinishClass(Class);
    // The script class made here starts without the defaults of its native parent, so they are
    // copied before an object is spawned from it.
    Class->Defaults = ATestEPlayerController::StaticClass()->Defaults;
    auto* Player = static_cast<ATestEPlayerController*>(Spawn(Class, "SNPlayer"));
    Player->Level = World->Level;
    Player->LevelInfo = World->Info;
    // GotoState needs a state frame to work on, so the frame is created before the first state
    // change.
    Player->CreateStateFrame();
    Pawn->Controller = Player;

    // Even a sound that classes as no noise (no mesh) moves the texts on.
    Pawn->MeshInstance = nullptr;
    Player->GotoState(N("s_Walking"));
    EXPECT_EQ(ClassifyMovementSound(Pawn), 2);
    EXPECT_STREQ(*Player->StateText, "s_Walking");
    Pawn->MeshInstance = Instance;
    Player->GotoState(N("s_Climbing"));
    PlayWhile("laddstaleu0");
    EXPECT_STREQ(*Player->PreviousStateText, "s_Walking");
    EXPECT_STREQ(*Player->StateText, "s_Climbing");
    // Outside every state the object's state is its class.
    Player->GotoState(FName(NAME_None));
    ClassifyMovementSound(Pawn);
    EXPECT_STREQ(*Player->PreviousStateText, "s_Climbing");
    EXPECT_STREQ(*Player->StateText, "SNPlayerScript");
}

// Without a local player no game info is found and all radii used are 0. The step's radius then is
// 0 + 0 × 1 = 0, which cannot exceed twice the collision radius, so even a run at full speed is
// silent.
TEST_F(SoundNoise, APawnWithoutAGameInfoHasNoRadii)
{
    ControlByPlayer();
    Pawn->LocalPlayer = nullptr;
    const FNoiseRadii Radii = GetNoiseRadii(Pawn);
    EXPECT_EQ(Radii.RollNoise, 0.0f);
    Pawn->MoveSpeedScale = 1.0f;
    PlayWhile("RunFd");
    EXPECT_TRUE(Pawn->Noises.empty());
    Pawn->LocalPlayer = Viewport;
    EXPECT_EQ(GetNoiseRadii(Pawn).SpecialNoise, 700.0f);
}

} // namespace
