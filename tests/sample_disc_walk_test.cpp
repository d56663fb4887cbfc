// The player in the disc's maps, run whole on the host's manual clock in
// child processes, in both programs (the single-player program on the first
// campaign map, the multiplayer program on the network map): the level's
// walls block a pawn, which passes the doorway between the two rooms; the
// login gives each player the game's character pawn at its player start,
// possessed by its controller; the pad's stick walks it and its cross button
// makes it jump; the player camera follows it behind, out of the walls, and
// orbits it or looks around by the shoulder and the d-pad; the character's
// steps, jump and landing and the level's theme play through the sound
// engine; the first campaign map gives the player its goals.

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "core/tests/support/build_matrix.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/model.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/gameplay/projectile_events.h"
#include "framework/player/player_info.h"
#include "game/camera/player_cam.h"
#include "game/hud_status.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "sound/zuna/events/snd_events.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/network_map.h"
#include "tools/make_sample_disc/play_script.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/make_sample_disc/sound_content.h"
#include "tools/room_model/room_model.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/base/ui_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// What the level's frame hook calls each played frame (its number, from 1).
std::function<void(size_t)>* GWalkScript = nullptr;
size_t GWalkFrames = 0;

// The single-player program's frame lasts as long as its clock says: on the
// manual clock each of its frames is given a thirtieth of a second (the
// multiplayer program steps 50 ms a frame whatever the clock does).
constexpr u64 kSinglePlayerFrameMicroseconds = 33333;

// With the audio sink holding its output, each played frame lets go the
// blocks of the frame's time (the sound keeps pace with the game), the last
// frame all of them, so that the program's end stops the output.
bool GWalkAudioInStep = false;
size_t GWalkAudioLastFrame = 0;
void StepWalkAudio()
{
    if (!GWalkAudioInStep || !host::AudioChannelReserved()) return;
    const u64 FrameMicroseconds = GBuildSinglePlayer ? kSinglePlayerFrameMicroseconds : 50000;
    const u64 Target = u64(GWalkFrames + 1) * host::kAudioRate * FrameMicroseconds / 1000000;
    while (host::AudioFramesOutput() < Target && host::AudioReleaseBlock())
    {
    }
    if (GWalkFrames + 1 >= GWalkAudioLastFrame) host::AudioStopHolding();
}

// What the hook calls after that, outside the host's allocation scope: a
// step that runs the engine's own code (raises script events, spawns).
std::function<void(size_t)>* GWalkEngineStep = nullptr;

void NoteWalkFrame()
{
    {
        host::SystemAllocationScope HostScope;
        ++GWalkFrames;
        if (GBuildSinglePlayer) host::Clock().Delay(kSinglePlayerFrameMicroseconds);
        StepWalkAudio();
        if (GWalkScript && *GWalkScript) (*GWalkScript)(GWalkFrames);
    }
    if (GWalkEngineStep && *GWalkEngineStep) (*GWalkEngineStep)(GWalkFrames);
}

// The sound engine's event log: the editor id of every event played, with
// the frame it played in.
struct FPlayedEvent
{
    u32 EventId;
    size_t Frame;
};
std::vector<FPlayedEvent>* GPlayedEvents = nullptr;
void NotePlayedEvent(const SND_tdstEvent* Event, u32, s32)
{
    host::SystemAllocationScope HostScope;
    if (GPlayedEvents && Event) GPlayedEvents->push_back({Event->ulId, GWalkFrames});
}

ULevel* PlayedLevel()
{
    return GGameEngine ? GGameEngine->Level : nullptr;
}

class SampleDiscWalk : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        GWalkFrames = 0;
        GWalkScript = &Script;
        GWalkEngineStep = &EngineStep;
        GWalkAudioInStep = false;
        GPlayedEvents = &PlayedEvents;
        SND_fn_vSetEventPlayedHook(&NotePlayedEvent);
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteWalkFrame;
        ASSERT_TRUE(ReadSampleDiscLayout(Layout));
        ASSERT_EQ(Layout.Rooms.size(), 2u);
        ASSERT_EQ(Layout.Doorways.size(), 1u);
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GWalkScript = nullptr;
        GWalkEngineStep = nullptr;
        SND_fn_vSetEventPlayedHook(nullptr);
        GPlayedEvents = nullptr;
        RelaunchTest::TearDown();
    }

    // The program's own map: the first campaign map for the single-player
    // program, the network map for the multiplayer one.
    static std::string Map()
    {
        return std::string(GBuildSinglePlayer ? kSampleDiscCampaignMaps[0] : kSampleDiscNetworkMap) + "." +
               kSampleDiscMapExt;
    }
    // The program on its map for Frames frames; Hashed: with hashed names.
    int Run(s32 Frames, bool Hashed = false)
    {
        const std::string Name = Map(), Limit = std::to_string(Frames);
        std::vector<const char*> Args{Name.c_str(), "-framelimit", Limit.c_str()};
        if (Hashed) Args.push_back("-usecrc");
        return RunEntry(&SampleDiscProgramEntry, Args);
    }
    template <class F> void InChild(F Body) { RunInChild(Body); }

    // The sink holds the output, stepped by the frames up to Frames.
    static void HoldAudio(size_t Frames)
    {
        host::AudioSinkOptions Sink;
        Sink.Hold = true;
        host::ConfigureAudioSink(Sink);
        GWalkAudioInStep = true;
        GWalkAudioLastFrame = Frames;
    }
    // The frames of the log's plays of Path, in order.
    std::vector<size_t> PlayedFrames(const char* Path) const
    {
        std::vector<size_t> Frames;
        const u32 Id = SampleDiscSoundEventId(Path);
        for (const FPlayedEvent& Played : PlayedEvents)
            if (Played.EventId == Id) Frames.push_back(Played.Frame);
        return Frames;
    }

    // The single-player walk of the view's reference: the stick held forward
    // from frame 20, let go at 50; Shot the frame shown at 70. Each frame
    // then calls Also (when set).
    void ShortWalk(host::RgbaImage& Shot, std::function<void(size_t)> Also);

    FRoomLayout Layout;
    std::vector<FPlayedEvent> PlayedEvents;
    std::function<void(size_t)> Script;
    std::function<void(size_t)> EngineStep;
    FHostPipePoll SavedPoll = nullptr;
};

// The first player's pawn, moved by the level: into room A's far wall it
// stops its radius (and the move's skin) short of it, a hit on the level
// info; beside the doorway the wall between the rooms stops it; through the
// doorway (beside the second player's pawn, in the network map) it goes on
// into room B up to that room's far wall.
TEST_F(SampleDiscWalk, TheLevelsWallsBlockAPawnThatPassesTheDoorway)
{
    InChild(
        [&]
        {
            const FRoomBox A = Layout.Rooms[0], B = Layout.Rooms[1];
            const FBox Door = DoorwayBox(Layout, Layout.Doorways[0]);
            struct FMoveResult
            {
                float X = 0.0f;
                bool bHitLevel = false;
            };
            u32 InfoCollision = 0, InfoRuntime = 0;
            float Radius = 0.0f;
            std::vector<FMoveResult> Moves;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                if (Frame != 20 || !Level) return;
                AActor* Info = Level->LevelInfoActor();
                InfoCollision = Info->CollisionFlags;
                InfoRuntime = Info->RuntimeFlags;
                APawn* Pawn = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
                if (!Pawn) return;
                Radius = Pawn->CollisionRadius;
                auto Move = [&](const FVector& To)
                {
                    FTraceHit Hit;
                    Level->MoveActor(Pawn, To - Pawn->Location, Pawn->Rotation, Hit);
                    Moves.push_back({Pawn->Location.X, Hit.Actor == Info});
                };
                const FVector Start = Pawn->Location;
                // Beside the doorway, towards the wall between the rooms.
                Level->SetActorLocation(Pawn, {Start.X, Door.Max.Y + 100.0f, Start.Z, 0.0f});
                Move({B.Max.X, Door.Max.Y + 100.0f, Start.Z, 0.0f});
                // Into room A's far wall.
                Move({A.Min.X - 500.0f, Pawn->Location.Y, Start.Z, 0.0f});
                // Along the doorway's side and through it.
                const float DoorY = Door.Min.Y + Radius + 12.0f;
                Level->SetActorLocation(Pawn, {Start.X, DoorY, Start.Z, 0.0f});
                Move({B.Max.X + 500.0f, DoorY, Start.Z, 0.0f});
            };
            ASSERT_EQ(Run(22), 0);
            EXPECT_EQ(InfoCollision & (CF_BlockActors | CF_BlockPlayers),
                      u32(CF_BlockActors | CF_BlockPlayers));
            EXPECT_NE(InfoRuntime & RF_WorldGeometry, 0u);
            EXPECT_EQ(Radius, kPlayerPawnRadius);
            ASSERT_EQ(Moves.size(), 3u);
            // A move stops 1.8 units (its skin) short of a blocking hit.
            EXPECT_NEAR(Moves[0].X, A.Max.X - Radius, 2.5f) << "the wall beside the doorway";
            EXPECT_TRUE(Moves[0].bHitLevel);
            EXPECT_NEAR(Moves[1].X, A.Min.X + Radius, 2.5f) << "room A's far wall";
            EXPECT_TRUE(Moves[1].bHitLevel);
            EXPECT_NEAR(Moves[2].X, B.Max.X - Radius, 2.5f) << "through the doorway to room B's far wall";
            EXPECT_TRUE(Moves[2].bHitLevel);
        });
}

// Each player's controller possesses the game's character pawn, which the
// login spawned at the player start of the player's index: the pawn's
// controller is the controller, the framework's and the game's typed
// references name it, the controller faces as the pawn does, and the pawn
// has fallen onto the floor under its start and walks there.
TEST_F(SampleDiscWalk, TheLoginGivesEachPlayerTheCharacterPawnAtItsStart)
{
    InChild(
        [&]
        {
            struct FPlayer
            {
                bool bPossessed = false;
                bool bTyped = false;
                bool bFacing = false;
                FVector PawnAt{};
                FVector StartAt{};
                u8 Physics = 0;
            };
            std::vector<FPlayer> Players;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                if (Frame != 20 || !Level) return;
                std::vector<APlayerStart*> Starts;
                for (AActor* Actor : Level->Actors)
                    if (Actor && Actor->IsA(APlayerStart::StaticClass()))
                        Starts.push_back(static_cast<APlayerStart*>(Actor));
                for (s32 i = 0; i < EnginePlayerCount(); i++)
                {
                    FPlayer Player;
                    AKVTPlayerController* Controller =
                        AKVTPlayerController::CastObject(GPlayerControllers[i]);
                    APawn* Pawn = Controller ? Controller->Pawn : nullptr;
                    Player.bPossessed =
                        Pawn && Pawn->IsA(AKVTVessa::StaticClass()) && Pawn->Controller == Controller;
                    Player.bTyped = Pawn && Controller->EPawn == Pawn && Controller->Vessa == Pawn;
                    Player.bFacing = Pawn && Controller->Rotation.Yaw == Pawn->Rotation.Yaw;
                    if (Pawn) Player.PawnAt = Pawn->Location, Player.Physics = Pawn->PhysicsMode;
                    if (size_t(i) < Starts.size()) Player.StartAt = Starts[i]->Location;
                    Players.push_back(Player);
                }
            };
            ASSERT_EQ(Run(22), 0);
            ASSERT_EQ(Players.size(), GBuildSinglePlayer ? 1u : 2u);
            for (size_t i = 0; i < Players.size(); i++)
            {
                const FPlayer& P = Players[i];
                EXPECT_TRUE(P.bPossessed) << "player " << i;
                EXPECT_TRUE(P.bTyped) << "player " << i;
                EXPECT_TRUE(P.bFacing) << "player " << i;
                EXPECT_EQ(P.PawnAt.X, P.StartAt.X) << "player " << i;
                EXPECT_EQ(P.PawnAt.Y, P.StartAt.Y) << "player " << i;
                // Walking keeps a pawn 1.9 to 2.4 units over its floor.
                EXPECT_NEAR(P.PawnAt.Z, Layout.Rooms[0].Min.Z + kPlayerPawnHeight + 2.15f, 0.3f)
                    << "player " << i;
                EXPECT_EQ(P.Physics, PHYS_Walking) << "player " << i;
            }
            if (Players.size() == 2)
            {
                EXPECT_NE(Players[0].StartAt, Players[1].StartAt);
            }
        });
}

// The pad as a script holds it from now on: the stick's bytes (128 is the
// middle, 0 full up, 0 full left) and the buttons.
void HoldPad(u8 StickY, u32 Buttons = 0, u8 StickX = 128)
{
    host::SetPadScript({host::PadState{0, Buttons, StickX, StickY}});
}

void SampleDiscWalk::ShortWalk(host::RgbaImage& Shot, std::function<void(size_t)> Also)
{
    constexpr size_t kHoldFrom = 20, kReleaseAt = 50, kShotAt = 70;
    Script = [&, Also](size_t Frame)
    {
        // The screen at full brightness, whatever the profile says.
        GBrightnessFactor = 1.0f;
        if (Frame == kHoldFrom) HoldPad(0);
        if (Frame == kReleaseAt) HoldPad(128);
        if (Frame == kShotAt) Shot = host::DisplayedFrame();
        if (Also) Also(Frame);
    };
    ASSERT_EQ(Run(kShotAt), 0);
}

// Holding the stick forward for two seconds of game time walks the first
// player's pawn at least 300 units along its facing, never into a wall (its
// cylinder fits the rooms every frame); let go, the pawn stops within the
// distance its walking physics gives (its speed braked by the ground
// friction, v / 2f, and one frame's move).
// In both name modes (the stick's bindings are read under the key's name or
// its enumerator's).
class SampleDiscStick : public SampleDiscWalk, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SampleDiscStick, TheStickWalksThePawnAndReleasingItStopsIt)
{
    InChild(
        [&]
        {
            constexpr size_t kHoldFrom = 20;
            float HeldFrom = -1.0f, Forward = 0.0f, Coasted = -1.0f, FrameDelta = 0.0f, EndSpeed = -1.0f;
            FVector At{}, ReleasedAt{};
            s32 Yaw = 0;
            size_t ReleasedFrame = 0, InWall = 0, Frames = 0;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                APawn* Pawn = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
                if (!Level || !Pawn || Frame < kHoldFrom) return;
                FTraceHit Hit;
                if (Level->Model->CheckPoint(Hit, nullptr, Pawn->Location, Pawn->CylinderExtent()) != 1)
                    InWall++;
                if (Frame == kHoldFrom)
                {
                    HeldFrom = Level->LevelTime;
                    At = Pawn->Location;
                    Yaw = Pawn->Rotation.Yaw;
                    HoldPad(0);
                    return;
                }
                if (!ReleasedFrame)
                {
                    Frames++;
                    if (Level->LevelTime - HeldFrom < 2.0f) return;
                    const float Angle = float(Yaw) * (6.2831853f / 65536.0f);
                    const FVector D = Pawn->Location - At;
                    Forward = D.X * std::cos(Angle) + D.Y * std::sin(Angle);
                    FrameDelta = (Level->LevelTime - HeldFrom) / float(Frames);
                    ReleasedAt = Pawn->Location;
                    ReleasedFrame = Frame;
                    HoldPad(128);
                    return;
                }
                if (Frame == ReleasedFrame + 30)
                {
                    Coasted = (Pawn->Location - ReleasedAt).Size();
                    EndSpeed = Pawn->Velocity.Size();
                }
            };
            ASSERT_EQ(Run(GBuildSinglePlayer ? 140 : 120, GetParam()), 0);
            ASSERT_GT(ReleasedFrame, 0u) << "the stick was never let go";
            EXPECT_GE(Forward, 300.0f);
            EXPECT_EQ(InWall, 0u) << "frames with the pawn in a wall";
            ASSERT_GE(Coasted, 0.0f);
            const float Reach =
                kPlayerWalkSpeed / (2.0f * kWorldGroundFriction) + kPlayerWalkSpeed * FrameDelta;
            EXPECT_LE(Coasted, Reach);
            EXPECT_EQ(EndSpeed, 0.0f);
        });
}

INSTANTIATE_TEST_SUITE_P(NameModes, SampleDiscStick, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "Hashed" : "Classic"; });

// The first campaign map gives the player its goals at its start, open, in
// both name modes: the controller's goal list holds them by identifier, and
// the goals page shows their texts from the disc's localisation.
class SampleDiscGoals : public SampleDiscWalk, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SampleDiscGoals, TheFirstCampaignMapGivesItsGoalsWithTheirTexts)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            std::vector<FName> Ids;
            std::vector<std::pair<std::string, bool>> Page;
            Script = [&](size_t Frame)
            {
                const AEPlayerController* Player = AEPlayerController::CastObject(GPlayerControllers[0]);
                if (Frame != 30 || !Player) return;
                for (UEListNode* Node = Player->NoteList ? Player->NoteList->Head : nullptr; Node;
                     Node = Node->Next)
                    if (const UENote* Goal = UENote::CastObject(Node->Value))
                        if (!(Goal->NoteFlags & NOTE_Completed)) Ids.push_back(Goal->NoteId);
                for (const GoalEntry& Entry : g_GoalList)
                    if (Entry.HasText) Page.emplace_back(Entry.Text, Entry.Completed);
            };
            ASSERT_EQ(Run(30, GetParam()), 0);
            EXPECT_EQ(Ids, (std::vector<FName>{FName::FromText(kCampaignGoalIds[0]),
                                               FName::FromText(kCampaignGoalIds[1])}));
            EXPECT_EQ(Page, (std::vector<std::pair<std::string, bool>>{{kCampaignGoalTexts[0], false},
                                                                       {kCampaignGoalTexts[1], false}}));
        });
}

INSTANTIATE_TEST_SUITE_P(NameModes, SampleDiscGoals, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "Hashed" : "Classic"; });

// The cross button jumps: the pawn leaves the floor at its take-off speed,
// falls and lands on the floor again, walking. (The multiplayer program plays
// a map only in a session; started on one without, it shows the network
// error page, which the cross button confirms.)
TEST_F(SampleDiscWalk, TheCrossButtonJumpsAndThePawnLandsOnTheFloorAgain)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            constexpr size_t kJumpAt = 20;
            float Floor = 0.0f, Highest = 0.0f, EndZ = 0.0f;
            bool bLeft = false;
            u8 EndPhysics = 0;
            Script = [&](size_t Frame)
            {
                APawn* Pawn = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
                if (!Pawn || Frame < kJumpAt) return;
                if (Frame == kJumpAt)
                {
                    Floor = Highest = Pawn->Location.Z;
                    HoldPad(128, 0x4000); // cross
                    return;
                }
                if (Frame == kJumpAt + 2) HoldPad(128);
                Highest = std::max(Highest, Pawn->Location.Z);
                bLeft = bLeft || Pawn->PhysicsMode == PHYS_Falling;
                EndZ = Pawn->Location.Z;
                EndPhysics = Pawn->PhysicsMode;
            };
            ASSERT_EQ(Run(80), 0);
            EXPECT_TRUE(bLeft);
            // v^2 / 2g, less what the frames' steps lose.
            const float Apex = kPlayerJumpSpeed * kPlayerJumpSpeed / (2.0f * -kWorldGravityZ);
            EXPECT_GT(Highest - Floor, Apex * 0.8f);
            EXPECT_LT(Highest - Floor, Apex * 1.1f);
            EXPECT_EQ(EndPhysics, PHYS_Walking);
            EXPECT_NEAR(EndZ, Floor, 0.5f);
        });
}

// The player camera (the view is the controller) cuts behind the pawn, which
// the test puts with its back close to room A's far wall: the view, pulled in
// by its collision trace, stays in the room; then the stick walks the pawn
// away and the view follows behind it. Every frame the view is in the open,
// behind the pawn (against its facing) and no farther from the pawn's pivot
// than the follow distance and the pawn's moves in that frame and the one
// before (the view is placed before the pawn moves, at a limited speed).
TEST_F(SampleDiscWalk, TheCameraFollowsBehindThePawnAndStaysOutOfTheWalls)
{
    InChild(
        [&]
        {
            const FRoomBox A = Layout.Rooms[0];
            constexpr size_t kBackToTheWall = 20, kWalkFrom = 40, kEnd = 90;
            size_t Frames = 0, InWall = 0, InFront = 0, TooFar = 0;
            bool bHasCamera = false;
            float Nearest = 1e9f, Farthest = 0.0f, LastGap = 0.0f, PawnX = 0.0f, Step = 0.0f, Lag = 0.0f;
            FVector LastPawnAt{};
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                AKVTPlayerController* Controller = AKVTPlayerController::CastObject(GPlayerControllers[0]);
                APawn* Pawn = Controller ? Controller->Pawn : nullptr;
                if (!Level || !Pawn || Frame < kBackToTheWall) return;
                AKVTPlayerCam* Camera = AKVTPlayerCam::CastObject(Controller->PlayerCamera);
                if (Frame == kBackToTheWall)
                {
                    bHasCamera = Camera && Camera->PlayerController == Controller;
                    if (!Camera) return;
                    Level->SetActorLocation(Pawn, {A.Min.X + 80.0f, 0.0f, Pawn->Location.Z, 0.0f});
                    Camera->CamFlags |= KVTCAM_Cut;
                    return;
                }
                if (Frame == kWalkFrom) HoldPad(0);
                if (Frame >= kEnd) return;
                Frames++;
                const FVector View = Controller->Location;
                FTraceHit Hit;
                if (Level->Model->CheckPoint(Hit, nullptr, View, {4, 4, 4, 0}) != 1) InWall++;
                const FVector Pivot = Pawn->Location + FVector{0, 0, kCameraPivotHeight, 0};
                const FVector Gap = FVector{Pivot.X - View.X, Pivot.Y - View.Y, 0, 0};
                const float Angle = float(Pawn->Rotation.Yaw) * (6.2831853f / 65536.0f);
                if (Gap.X * std::cos(Angle) + Gap.Y * std::sin(Angle) < 0.0f) InFront++;
                // The pawn's moves in this frame (after the view was placed)
                // and the one before: the single-player program's frames
                // last as long as its clock says, so a short frame's speed
                // limit may leave the view a move behind.
                const FVector Moved = Pawn->Location - (Frames == 1 ? Pawn->Location : LastPawnAt);
                const float PreviousStep = Step;
                Step = FVector{Moved.X, Moved.Y, 0, 0}.Size();
                Lag = Step + PreviousStep;
                if (Gap.Size() > kCameraFollowDistance + Lag + 1.0f) TooFar++;
                Nearest = std::min(Nearest, Gap.Size());
                Farthest = std::max(Farthest, Gap.Size());
                LastGap = Gap.Size();
                LastPawnAt = Pawn->Location;
                PawnX = Pawn->Location.X;
            };
            ASSERT_EQ(Run(int(kEnd) + 2), 0);
            ASSERT_TRUE(bHasCamera) << "the controller has no camera viewing through it";
            EXPECT_GT(Frames, 0u);
            EXPECT_EQ(InWall, 0u) << "frames with the view in a wall";
            EXPECT_EQ(InFront, 0u) << "frames with the view in front of the pawn";
            EXPECT_EQ(TooFar, 0u) << "frames with the view beyond its follow distance (farthest " << Farthest
                                  << ")";
            // Against the wall the view is pulled in; walked away, it follows
            // at its distance.
            EXPECT_LT(Nearest, 100.0f);
            EXPECT_NEAR(LastGap, kCameraFollowDistance, Lag + 1.0f);
            EXPECT_GT(PawnX, A.Min.X + 300.0f) << "the pawn did not walk away";
        });
}

// Where the follow view is pulled in close to the pawn (the pawn turned out
// of each of room A's corners, with its back to a wall, in the doorway and
// beside it, the view cut behind it each time), it looks down no steeper
// than 45 degrees and keeps the pawn in sight: the pawn's middle and its
// head lie inside the view's field every frame; the single-player
// program's frame of the first corner is kept (camera_in_corner.png). With
// the pawn's back against a wall (the view behind it pulled in to within
// it), the view swings along the wall within half a second and shows the
// pawn from there (camera_back_to_wall.png, the side wall's).
TEST_F(SampleDiscWalk, InCornersAndTheDoorwayTheViewKeepsThePawnInSight)
{
    struct FSpot
    {
        const char* Name;
        float X, Y;
        float FacingDegrees;
        bool bAgainstWall = false; // the view swings clear first
    };
    static std::vector<FSpot> Spots;
    const FRoomBox A = Layout.Rooms[0];
    Spots = {
        {"room A's near left corner", A.Min.X + 60.0f, A.Min.Y + 60.0f, 45.0f},
        {"room A's far right corner", A.Max.X - 60.0f, A.Max.Y - 60.0f, -135.0f},
        {"room A's near right corner", A.Min.X + 60.0f, A.Max.Y - 60.0f, -45.0f},
        {"the back to room A's end wall", A.Min.X + 60.0f, 200.0f, 0.0f},
        {"the doorway, turned along the wall", 0.0f, 0.0f, 75.0f},
        {"beside the doorway, in room A", A.Max.X - 60.0f, 160.0f, 170.0f},
        // The pawn's back against a wall, a unit off it: the wall pulls the
        // view in to within the pawn, and it swings clear along the wall.
        {"the back against room A's side wall", -500.0f, A.Min.Y + kPlayerPawnRadius + 1.0f, 90.0f, true},
        {"the back against room A's end wall", A.Min.X + kPlayerPawnRadius + 1.0f, -200.0f, 0.0f, true},
    };
    constexpr size_t kFirst = 20, kEach = 24, kSwing = 16;
    static host::RgbaImage Corner, BackToWall;
    const size_t kBackToWall = Spots.size() - 2;
    InChild(
        [&]
        {
            size_t Frames = 0, Steep = 0, OutOfSight = 0;
            std::string Worst;
            float Steepest = 0.0f;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                AKVTPlayerController* Controller = AKVTPlayerController::CastObject(GPlayerControllers[0]);
                APawn* Pawn = Controller ? Controller->Pawn : nullptr;
                AKVTPlayerCam* Camera =
                    Controller ? AKVTPlayerCam::CastObject(Controller->PlayerCamera) : nullptr;
                if (!Level || !Pawn || !Camera || Frame < kFirst) return;
                const size_t Index = (Frame - kFirst) / kEach, Step = (Frame - kFirst) % kEach;
                if (Index >= Spots.size()) return;
                const FSpot& Spot = Spots[Index];
                if (Step == 0)
                {
                    Level->SetActorLocation(Pawn, {Spot.X, Spot.Y, Pawn->Location.Z, 0.0f});
                    Pawn->Rotation = {0, s32(Spot.FacingDegrees * 65536.0f / 360.0f), 0};
                    Controller->Rotation = Pawn->Rotation;
                    Camera->CamFlags |= KVTCAM_Cut;
                    return;
                }
                // The view settles; swinging clear of a wall behind the
                // pawn takes it half a second.
                if (Step < (Spot.bAgainstWall ? kSwing : 4)) return;
                if ((Index == 0 || Index == kBackToWall) && Step == kEach - 1)
                {
                    host::SystemAllocationScope HostScope;
                    (Index == 0 ? Corner : BackToWall) = host::DisplayedFrame();
                }
                Frames++;
                // The view's axes from its rotation (yaw, pitch in rotation units).
                const float Yaw = float(Controller->Rotation.Yaw) * (6.2831853f / 65536.0f);
                const float Pitch = float(s16(Controller->Rotation.Pitch)) * (6.2831853f / 65536.0f);
                const FVector Forward{std::cos(Pitch) * std::cos(Yaw), std::cos(Pitch) * std::sin(Yaw),
                                      std::sin(Pitch), 0};
                const FVector Right{-std::sin(Yaw), std::cos(Yaw), 0, 0};
                const FVector Up{-std::sin(Pitch) * std::cos(Yaw), -std::sin(Pitch) * std::sin(Yaw),
                                 std::cos(Pitch), 0};
                const float HalfWide = std::tan(Controller->FieldOfView * 0.5f * 3.14159265f / 180.0f);
                const float HalfHigh = HalfWide * 272.0f / 480.0f;
                auto InSight = [&](const FVector& Point)
                {
                    const FVector D = Point - Controller->Location;
                    const float Ahead = D.Dot(Forward);
                    return Ahead > 0.0f && std::fabs(D.Dot(Right)) < HalfWide * Ahead &&
                           std::fabs(D.Dot(Up)) < HalfHigh * Ahead;
                };
                const float Down = -Pitch * 180.0f / 3.14159265f;
                if (Down > Steepest)
                {
                    Steepest = Down;
                    Worst = Spot.Name;
                }
                if (Down > 45.0f) Steep++;
                const FVector Head = Pawn->Location + FVector{0, 0, Pawn->CollisionHeight, 0};
                if (!InSight(Pawn->Location) || !InSight(Head))
                {
                    OutOfSight++;
                    Worst = Spot.Name;
                }
            };
            ASSERT_EQ(Run(int(kFirst + kEach * Spots.size()) + 2), 0);
            EXPECT_GT(Frames, 100u);
            EXPECT_EQ(Steep, 0u) << "frames looking down steeper than 45 degrees (" << Steepest << " at "
                                 << Worst << ")";
            EXPECT_EQ(OutOfSight, 0u) << "frames without the pawn in sight (" << Worst << ")";
            // The frame of the single-player program (the multiplayer one
            // shows its network error page over the view without a session).
            ASSERT_FALSE(Corner.Pixels.empty());
            if (GBuildSinglePlayer) ExpectFrameMatches(Corner, "camera_in_corner", 12);
            ASSERT_FALSE(BackToWall.Pixels.empty());
            if (GBuildSinglePlayer) ExpectFrameMatches(BackToWall, "camera_back_to_wall", 12);
        });
}

// The HUD's values follow the player's pawn: its health and maximum health
// every frame (the multiplayer program's two controllers are both local
// viewers, so the test hurts both pawns alike).
TEST_F(SampleDiscWalk, TheHudShowsThePawnsHealth)
{
    InChild(
        [&]
        {
            float Before = 0.0f, After = 0.0f, Max = 0.0f;
            Script = [&](size_t Frame)
            {
                if (Frame == 20)
                {
                    Before = g_HudStatus.Health;
                    for (s32 i = 0; i < EnginePlayerCount(); i++)
                        if (GPlayerControllers[i] && GPlayerControllers[i]->Pawn)
                            GPlayerControllers[i]->Pawn->Health = 63;
                }
                if (Frame == 22) After = g_HudStatus.Health, Max = g_HudStatus.MaxHealth;
            };
            ASSERT_EQ(Run(24), 0);
            EXPECT_EQ(Before, float(kPlayerPawnHealth));
            EXPECT_EQ(After, 63.0f);
            EXPECT_EQ(Max, float(kPlayerPawnHealth));
        });
}

// The pawn wears the disc's character, and its animation (channel 0)
// follows it: on the floor the loop its speed along the floor at the end of
// one of the two frames before picks (idle below kCharacterWalkSpeed, run from
// kCharacterRunSpeed, walk between), so a walk from standing to full speed
// and back plays idle, run and walk; a jump plays "Jump" while the pawn is
// in the air and "Land" when it comes down.
struct FPawnAnimationFrame
{
    std::string Sequence;
    float Speed2 = 0.0f; // the square of its speed along the floor
    u8 Physics = 0;
};

FPawnAnimationFrame NotePawnAnimation(APawn* Pawn)
{
    FPawnAnimationFrame Out;
    Out.Speed2 = Pawn->Velocity.X * Pawn->Velocity.X + Pawn->Velocity.Y * Pawn->Velocity.Y;
    Out.Physics = Pawn->PhysicsMode;
    if (USkeletalMeshInstance* Instance = Pawn->GetSkeletalInstance())
        Out.Sequence = *Instance->GetChannelSequence(0);
    return Out;
}

std::string LoopForSpeed(float Speed2)
{
    if (Speed2 < kCharacterWalkSpeed * kCharacterWalkSpeed) return "Idle";
    return Speed2 < kCharacterRunSpeed * kCharacterRunSpeed ? "Walk" : "Run";
}

TEST_F(SampleDiscWalk, ThePawnWearsTheCharacterAndItsLoopFollowsItsSpeed)
{
    InChild(
        [&]
        {
            constexpr size_t kNoteFrom = 15, kHoldFrom = 20, kReleaseAt = 50;
            std::vector<FPawnAnimationFrame> Frames;
            bool bWearsFigure = false;
            Script = [&](size_t Frame)
            {
                APawn* Pawn = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
                if (!Pawn || Frame < kNoteFrom) return;
                if (Frame == kNoteFrom)
                {
                    USkeletalMesh* Mesh = USkeletalMesh::CastObject(Pawn->Mesh);
                    bWearsFigure = Pawn->DrawType == DT_Mesh && Mesh &&
                                   std::string(Mesh->GetName()) == kSampleDiscCharacterMesh;
                }
                if (Frame == kHoldFrom) HoldPad(0);
                if (Frame == kReleaseAt) HoldPad(128);
                Frames.push_back(NotePawnAnimation(Pawn));
            };
            ASSERT_EQ(Run(90), 0);
            EXPECT_TRUE(bWearsFigure);
            ASSERT_GT(Frames.size(), kReleaseAt - kNoteFrom + 20);
            const char* const Loops[] = {"Idle", "Walk", "Run"};
            bool bSeen[3] = {};
            for (size_t i = 2; i < Frames.size(); i++)
            {
                if (Frames[i].Physics != PHYS_Walking || Frames[i - 1].Physics != PHYS_Walking) continue;
                // The pawn's own tick may come before or after the move that
                // ends the frame before it.
                const std::string Wanted = LoopForSpeed(Frames[i - 1].Speed2);
                const std::string Earlier = LoopForSpeed(Frames[i - 2].Speed2);
                EXPECT_TRUE(Frames[i].Sequence == Wanted || Frames[i].Sequence == Earlier)
                    << "frame " << kNoteFrom + i << " plays " << Frames[i].Sequence << " at speed "
                    << std::sqrt(Frames[i - 1].Speed2) << " (" << std::sqrt(Frames[i - 2].Speed2)
                    << " before)";
                for (s32 k = 0; k < 3; k++)
                    bSeen[k] |= Frames[i].Sequence == Loops[k];
            }
            EXPECT_TRUE(bSeen[0] && bSeen[1] && bSeen[2]) << "idle, walk and run each played";
        });
}

TEST_F(SampleDiscWalk, AJumpPlaysJumpInTheAirAndLandOnTheFloor)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            constexpr size_t kJumpAt = 20;
            std::vector<FPawnAnimationFrame> Frames;
            Script = [&](size_t Frame)
            {
                APawn* Pawn = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
                if (!Pawn || Frame < kJumpAt) return;
                if (Frame == kJumpAt) HoldPad(128, 0x4000); // cross
                if (Frame == kJumpAt + 2) HoldPad(128);
                Frames.push_back(NotePawnAnimation(Pawn));
            };
            ASSERT_EQ(Run(90), 0);
            size_t Airborne = 0, Landed = 0;
            for (size_t i = 1; i < Frames.size(); i++)
            {
                // The frame after the pawn left the floor plays the jump.
                if (Frames[i - 1].Physics == PHYS_Falling && Frames[i].Physics == PHYS_Falling)
                {
                    EXPECT_EQ(Frames[i].Sequence, "Jump") << "frame " << kJumpAt + i;
                    Airborne++;
                }
                // The frame it came down plays the landing.
                if (Frames[i - 1].Physics == PHYS_Falling && Frames[i].Physics == PHYS_Walking)
                {
                    EXPECT_EQ(Frames[i].Sequence, "Land") << "frame " << kJumpAt + i;
                    Landed++;
                }
            }
            EXPECT_GT(Airborne, 5u);
            EXPECT_EQ(Landed, 1u);
            // Once the landing has played, the pawn idles again.
            EXPECT_EQ(Frames.back().Sequence, "Idle");
        });
}

// The player's view after a short walk: the camera behind the pawn, which
// has walked forward for a second, let go of the stick and come to rest,
// blending back into its idle. Compared with its reference (support/
// frame_reference.h).
TEST_F(SampleDiscWalk, ThePlayersViewAfterAShortWalkMatchesItsReference)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            host::RgbaImage Shot;
            ShortWalk(Shot, nullptr);
            ExpectFrameMatches(Shot, "pawn_after_walk", 12);
        });
}

// The player's view of the pawn in motion: the stick held forward, then
// pushed aside while the pawn runs, so that it turns in mid-stride; the
// frame shows it striding and turning, every limb on its body. Compared
// with its reference.
TEST_F(SampleDiscWalk, ThePlayersViewMidStrideAndMidTurnMatchesItsReference)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            constexpr size_t kHoldFrom = 20, kTurnFrom = 40, kShotAt = 46;
            host::RgbaImage Shot;
            Script = [&](size_t Frame)
            {
                GBrightnessFactor = 1.0f;
                if (Frame == kHoldFrom) HoldPad(0);
                if (Frame == kTurnFrom) HoldPad(0, 0, 255);
                if (Frame == kShotAt) Shot = host::DisplayedFrame();
            };
            ASSERT_EQ(Run(kShotAt), 0);
            ExpectFrameMatches(Shot, "pawn_mid_turn", 12);
        });
}

// The single-player program's frames last as long as its clock says, and the
// program's audio thread waits for the sink as the clock moves on: the same
// walk, once with the main thread giving the other threads time at every
// frame until the audio thread has output a block, sees the same time at
// every frame and draws the same last frame.
TEST_F(SampleDiscWalk, TheSameWalkSeesTheSameTimesAndFramesWhateverThePaceOfItsThreads)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FWalkRun
    {
        std::vector<u64> Times;
        std::vector<u8> Pixels;
    };
    const std::string Paths[2] = {Files->Path() + "/walk_plain.bin", Files->Path() + "/walk_paced.bin"};
    for (int Paced = 0; Paced < 2; Paced++)
        InChild(
            [&]
            {
                host::RgbaImage Shot;
                std::vector<u64> Times;
                ShortWalk(Shot,
                          [&](size_t)
                          {
                              Times.push_back(host::Clock().NowMicroseconds());
                              if (!Paced) return;
                              // Turns for the other threads until the audio
                              // thread has output one more block (at most a
                              // bounded number of them).
                              const u32 Blocks = host::AudioBlocksOutput();
                              for (int Turn = 0; Turn < 2000 && host::AudioBlocksOutput() == Blocks; Turn++)
                                  std::this_thread::yield();
                          });
                ASSERT_FALSE(Shot.Pixels.empty());
                std::FILE* Out = std::fopen(Paths[Paced].c_str(), "wb");
                ASSERT_NE(Out, nullptr);
                const u64 Count = Times.size();
                std::fwrite(&Count, sizeof(Count), 1, Out);
                std::fwrite(Times.data(), sizeof(u64), Times.size(), Out);
                std::fwrite(Shot.Pixels.data(), 1, Shot.Pixels.size(), Out);
                std::fclose(Out);
            });
    FWalkRun Runs[2];
    for (int i = 0; i < 2; i++)
    {
        std::FILE* In = std::fopen(Paths[i].c_str(), "rb");
        ASSERT_NE(In, nullptr) << Paths[i];
        u64 Count = 0;
        ASSERT_EQ(std::fread(&Count, sizeof(Count), 1, In), 1u);
        ASSERT_LT(Count, 1000u);
        Runs[i].Times.resize(size_t(Count));
        ASSERT_EQ(std::fread(Runs[i].Times.data(), sizeof(u64), size_t(Count), In), size_t(Count));
        u8 Chunk[4096];
        for (size_t Got; (Got = std::fread(Chunk, 1, sizeof(Chunk), In)) > 0;)
            Runs[i].Pixels.insert(Runs[i].Pixels.end(), Chunk, Chunk + Got);
        std::fclose(In);
    }
    ASSERT_EQ(Runs[0].Times.size(), Runs[1].Times.size());
    for (size_t Frame = 0; Frame < Runs[0].Times.size(); Frame++)
        ASSERT_EQ(Runs[0].Times[Frame], Runs[1].Times[Frame]) << "the time at frame " << Frame + 1;
    EXPECT_TRUE(Runs[0].Pixels == Runs[1].Pixels) << "the last frames differ";
}

// ---------------------------------------------------------------------------
// The sounds of play.

// The character steps while it walks: standing it makes no step; walked by
// the stick for two seconds its steps reach the sound engine at the step
// cadence and the mixed output sounds while they play; once it has stopped
// the steps stop.
TEST_F(SampleDiscWalk, TheCharactersStepsPlayWhileItWalks)
{
    InChild(
        [&]
        {
            constexpr size_t kWalkFrom = 30;
            const size_t End = GBuildSinglePlayer ? 160 : 110;
            HoldAudio(End);
            size_t ReleasedFrame = 0;
            float WalkFrom = 0.0f;
            u64 SoundingAtWalk = 0, SoundingAtRelease = 0;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                if (!Level) return;
                if (Frame == kWalkFrom)
                {
                    WalkFrom = Level->LevelTime;
                    SoundingAtWalk = host::AudioSoundingFramesOutput();
                    HoldPad(0);
                }
                if (Frame > kWalkFrom && !ReleasedFrame && Level->LevelTime - WalkFrom >= 2.0f)
                {
                    ReleasedFrame = Frame;
                    SoundingAtRelease = host::AudioSoundingFramesOutput();
                    HoldPad(128);
                }
            };
            ASSERT_EQ(Run(int(End)), 0);
            ASSERT_GT(ReleasedFrame, kWalkFrom);
            const std::vector<size_t> Steps = PlayedFrames(kSampleDiscFootstepSound);
            size_t Standing = 0, Walking = 0, Stopped = 0;
            for (size_t Frame : Steps)
            {
                if (Frame < kWalkFrom) Standing++;
                if (Frame > kWalkFrom && Frame <= ReleasedFrame) Walking++;
                if (Frame > ReleasedFrame + 15) Stopped++;
            }
            EXPECT_EQ(Standing, 0u) << "steps while standing";
            // Two seconds at a step every kFootstepPeriod, the first after
            // the pawn has picked up speed.
            EXPECT_GE(Walking, size_t(2.0f / kFootstepPeriod) - 1);
            EXPECT_LE(Walking, size_t(2.0f / kFootstepPeriod) + 1);
            EXPECT_EQ(Stopped, 0u) << "steps after the pawn stopped";
            EXPECT_GT(SoundingAtRelease, SoundingAtWalk) << "the walk's mixed output is silent";
        });
}

// The single-player map's start-up starts the level's theme (music, once);
// the cross button's jump and the landing after it sound.
TEST_F(SampleDiscWalk, TheLevelThemeAndTheJumpAndLandingSound)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            constexpr size_t kJumpAt = 40, kEnd = 90;
            HoldAudio(kEnd);
            u64 SoundingAtJump = 0, SoundingAtEnd = 0;
            Script = [&](size_t Frame)
            {
                if (Frame == kJumpAt)
                {
                    SoundingAtJump = host::AudioSoundingFramesOutput();
                    HoldPad(128, 0x4000); // cross
                }
                if (Frame == kJumpAt + 2) HoldPad(128);
                if (Frame == kEnd - 1) SoundingAtEnd = host::AudioSoundingFramesOutput();
            };
            ASSERT_EQ(Run(int(kEnd)), 0);
            const std::vector<size_t> Theme = PlayedFrames(kSampleDiscLevelTheme);
            ASSERT_EQ(Theme.size(), 1u) << "the level's theme plays once";
            EXPECT_LT(Theme[0], kJumpAt);
            const std::vector<size_t> Jumps = PlayedFrames(kSampleDiscJumpSound);
            ASSERT_EQ(Jumps.size(), 1u);
            EXPECT_GE(Jumps[0], kJumpAt);
            EXPECT_LE(Jumps[0], kJumpAt + 2);
            // The pawn landed once at its start and once after the jump.
            const std::vector<size_t> Landings = PlayedFrames(kSampleDiscLandSound);
            ASSERT_FALSE(Landings.empty());
            EXPECT_GT(Landings.back(), Jumps[0]);
            EXPECT_GT(SoundingAtEnd, SoundingAtJump);
        });
}

// The two-player map has its theme too: the engine's start-up hands the
// local player's controller its flag and that starts the theme (music, once,
// before the first frames of play); standing players make no other sound,
// so the mixed output sounds by the theme alone.
TEST_F(SampleDiscWalk, TheTwoPlayerMapStartsItsThemeForTheLocalPlayer)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    InChild(
        [&]
        {
            constexpr size_t kFrom = 20, kEnd = 60;
            HoldAudio(kEnd);
            u64 SoundingFrom = 0, SoundingEnd = 0;
            Script = [&](size_t Frame)
            {
                if (Frame == kFrom) SoundingFrom = host::AudioSoundingFramesOutput();
                if (Frame == kEnd - 1) SoundingEnd = host::AudioSoundingFramesOutput();
            };
            ASSERT_EQ(Run(int(kEnd)), 0);
            const std::vector<size_t> Theme = PlayedFrames(kSampleDiscLevelTheme);
            ASSERT_EQ(Theme.size(), 1u) << "the map's theme plays once, for the local player";
            EXPECT_LT(Theme[0], kFrom);
            EXPECT_TRUE(PlayedFrames(kSampleDiscFootstepSound).empty());
            EXPECT_GT(SoundingEnd, SoundingFrom) << "the theme's mixed output is silent";
        });
}

// The player's death in the campaign loses the mission: kFallenDelay after
// the fall the HUD opens the mission-end page (its name's checksum is the
// page's identifier) with the lost mission's parameter, and its confirm
// (cross) opens the retry menu (the run may end there, should the retry
// menu's first row reload the checkpoint).
TEST_F(SampleDiscWalk, ThePlayersDeathLosesTheMissionAndConfirmOpensTheRetryMenu)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    EXPECT_EQ(pyrel::NameToId(kMissionEndPageName), MissionEndPageHandler::kPageId);
    InChild(
        [&]
        {
            constexpr size_t kKillAt = 25, kEnd = 140;
            struct FTop
            {
                u32 Page = 0;
                s32 Parameter = 0;
                s32 Health = -1;
                float Time = 0.0f;
            };
            std::vector<FTop> Tops;
            size_t ConfirmAt = 0;
            EngineStep = [&](size_t Frame)
            {
                APawn* Pawn = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
                if (Frame == kKillAt && Pawn)
                    RaiseTakeDamage(Pawn, kPlayerPawnHealth, nullptr, Pawn->Location, {}, {}, 1, 0, false);
            };
            Script = [&](size_t Frame)
            {
                FTop Top;
                if (const pyrel::Page* Page = g_UiManager ? g_UiManager->TopPage() : nullptr)
                    Top.Page = Page->Id;
                Top.Parameter = g_UiManager ? g_UiManager->PageParameter : 0;
                if (GPlayerControllers[0] && GPlayerControllers[0]->Pawn)
                    Top.Health = GPlayerControllers[0]->Pawn->Health;
                if (ULevel* Level = PlayedLevel()) Top.Time = Level->LevelTime;
                Tops.push_back(Top);
                // Confirm (one press) a few frames after the page opened.
                if (!ConfirmAt && Top.Page == MissionEndPageHandler::kPageId) ConfirmAt = Frame + 5;
                if (Frame == ConfirmAt) HoldPad(128, 0x4000); // cross
                if (ConfirmAt && Frame == ConfirmAt + 1) HoldPad(128);
            };
            ASSERT_EQ(Run(int(kEnd)), 0);
            ASSERT_GT(Tops.size(), kKillAt + 2);
            EXPECT_GT(Tops[kKillAt - 2].Health, 0) << "alive before";
            EXPECT_EQ(Tops[kKillAt].Health, 0);
            // The fallen player lies a moment before the mission is lost.
            size_t Opened = 0;
            for (size_t i = 0; i < Tops.size() && !Opened; i++)
                if (Tops[i].Page == MissionEndPageHandler::kPageId) Opened = i + 1;
            ASSERT_GT(Opened, kKillAt) << "the mission-end page never opened";
            EXPECT_NEAR(Tops[Opened - 1].Time - Tops[kKillAt - 1].Time, kFallenDelay, 0.25f);
            EXPECT_EQ(Tops[Opened - 1].Parameter, 0) << "the lost mission's parameter";
            // Its confirm opens the retry menu.
            bool bRetry = false;
            for (size_t i = ConfirmAt; i < Tops.size(); i++)
                bRetry = bRetry || Tops[i].Page == RetryMenuPageHandler::kPageId;
            EXPECT_TRUE(bRetry) << "the retry menu never opened";
        });
}

// ---------------------------------------------------------------------------
// The camera's orbit and free look (single-player program: in the
// multiplayer program without a session the network error page takes the
// buttons).

// The pad from now on: the stick's bytes and the buttons.
void HoldPadXY(u8 StickX, u8 StickY, u32 Buttons)
{
    host::SetPadScript({host::PadState{0, Buttons, StickX, StickY}});
}
constexpr u32 kPadRight = 0x20, kPadLeft = 0x80, kPadRightTrigger = 0x200;

// The view's horizontal distance from the pawn's camera pivot, and its
// bearing from the pawn (rotation units).
float ViewGap(const AActor& View, const APawn& Pawn)
{
    const FVector Gap = View.Location - Pawn.Location;
    return std::sqrt(Gap.X * Gap.X + Gap.Y * Gap.Y);
}
float ViewBearing(const AActor& View, const APawn& Pawn)
{
    const FVector Gap = View.Location - Pawn.Location;
    return std::atan2(Gap.Y, Gap.X) * (32768.0f / 3.14159265f);
}

// Held, the d-pad's sides swing the view around the pawn: in the open (the
// pawn in the middle of room A) at the follow distance every frame, by more
// than a half turn in two seconds, one way for right and the other for left;
// then, the pawn in a corner of the room, the orbit's collision keeps the
// view out of the walls (and no farther than the follow distance).
TEST_F(SampleDiscWalk, TheDpadOrbitsTheViewAroundThePawnOutOfTheWalls)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            const FRoomBox A = Layout.Rooms[0];
            constexpr size_t kMiddle = 20, kRight = 30, kLeft = 90, kCorner = 150, kEnd = 210;
            size_t OrbitFrames = 0, OffCircle = 0, InWall = 0, TooFar = 0;
            float Turned = 0.0f, LastBearing = 0.0f, RightTurn = 0.0f, LeftTurn = 0.0f, WorstGap = 0.0f;
            bool bHasCamera = false;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                AKVTPlayerController* Controller = AKVTPlayerController::CastObject(GPlayerControllers[0]);
                APawn* Pawn = Controller ? Controller->Pawn : nullptr;
                if (!Level || !Pawn || Frame < kMiddle) return;
                if (Frame == kMiddle)
                {
                    bHasCamera = AKVTPlayerCam::CastObject(Controller->PlayerCamera) != nullptr;
                    Level->SetActorLocation(
                        Pawn, {(A.Min.X + A.Max.X) / 2, (A.Min.Y + A.Max.Y) / 2, Pawn->Location.Z, 0.0f});
                    return;
                }
                if (Frame == kRight) HoldPadXY(128, 128, kPadRight);
                if (Frame == kLeft)
                {
                    RightTurn = Turned;
                    Turned = 0.0f;
                    HoldPadXY(128, 128, kPadLeft);
                }
                if (Frame == kCorner)
                {
                    LeftTurn = Turned;
                    Level->SetActorLocation(Pawn, {A.Min.X + 60.0f, A.Min.Y + 60.0f, Pawn->Location.Z, 0.0f});
                }
                if (Frame >= kEnd) return;
                FTraceHit Hit;
                if (Level->Model->CheckPoint(Hit, nullptr, Controller->Location, {4, 4, 4, 0}) != 1) InWall++;
                const float Gap = ViewGap(*Controller, *Pawn), Bearing = ViewBearing(*Controller, *Pawn);
                if (Frame > kRight + 2 && Frame < kCorner)
                {
                    // Past the first frames, which swing the view in from
                    // the follow's place.
                    OrbitFrames++;
                    if (std::fabs(Gap - kCameraFollowDistance) > 2.0f) OffCircle++;
                    WorstGap = std::max(WorstGap, std::fabs(Gap - kCameraFollowDistance));
                    float Step = Bearing - LastBearing;
                    if (Step > 32768.0f) Step -= 65536.0f;
                    if (Step < -32768.0f) Step += 65536.0f;
                    Turned += Step;
                }
                if (Frame > kCorner && Gap > kCameraFollowDistance + 2.0f) TooFar++;
                LastBearing = Bearing;
            };
            ASSERT_EQ(Run(int(kEnd) + 2), 0);
            ASSERT_TRUE(bHasCamera);
            EXPECT_GT(OrbitFrames, 100u);
            EXPECT_EQ(OffCircle, 0u) << "frames off the orbit's circle (worst by " << WorstGap << ")";
            EXPECT_EQ(InWall, 0u) << "frames with the view in a wall";
            EXPECT_EQ(TooFar, 0u) << "frames with the view beyond the follow distance in the corner";
            // Right swings the view one way, left the other, each by more
            // than a half turn.
            EXPECT_GT(std::fabs(RightTurn), 32768.0f) << RightTurn;
            EXPECT_GT(std::fabs(LeftTurn), 32768.0f) << LeftTurn;
            EXPECT_LT(RightTurn * LeftTurn, 0.0f);
        });
}

// Where a wall, a corner or the d-pad's swing has left the view beside or in
// front of the pawn (the pawn backed into room A's end wall, backed into a
// corner, or the view swung a quarter turn and more around it by the
// d-pad's right), the stick pushed up walks the pawn on and the view comes
// back behind it within about a second (within 20 degrees of the point
// behind the pawn's heading, and from then on within 30), and no frame
// moves the view by more than the pawn's own step and the view's follow
// speed allow (no jump).
TEST_F(SampleDiscWalk, WalkingOnBringsTheViewBackBehindThePawnWithoutAJump)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FCase
    {
        const char* Name;
        float X, Y; // from room A's near left corner
        float FacingDegrees;
        u8 StickY;   // held before walking on (255 backs the pawn)
        u32 Buttons; // held with it
    };
    static std::vector<FCase> Cases;
    const FRoomBox A = Layout.Rooms[0];
    Cases = {
        {"backed into room A's end wall", 300.0f, 500.0f, 0.0f, 255, 0},
        {"backed into room A's near left corner", 260.0f, 260.0f, 45.0f, 255, 0},
        {"swung by the d-pad", 480.0f, 500.0f, 0.0f, 128, kPadRight},
    };
    // Per case: placed, the view cut behind; settled; backed or swung; let
    // go; walked on.
    constexpr size_t kFirst = 20, kSettle = 6, kBefore = 40, kLetGo = 4, kWalk = 50,
                     kEach = kSettle + kBefore + kLetGo + kWalk;
    // About a second of the single-player program's frames; behind: within
    // 20 degrees of the point behind the pawn, and never again beyond 30.
    constexpr size_t kBehindWithin = 36;
    constexpr float kBehind = 20.0f, kStray = 30.0f;
    InChild(
        [&]
        {
            struct FSeen
            {
                size_t BehindAfter = 0;  // frames of walking on until behind (0: never)
                float StartAngle = 0.0f; // degrees off behind when walking on began
                size_t Strayed = 0;      // frames off behind again after that
                float WorstJump = 0.0f;  // the view's largest move beyond its allowance
            };
            std::vector<FSeen> Seen(Cases.size());
            FVector LastView{}, LastPawn{};
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                AKVTPlayerController* Controller = AKVTPlayerController::CastObject(GPlayerControllers[0]);
                APawn* Pawn = Controller ? Controller->Pawn : nullptr;
                AKVTPlayerCam* Camera =
                    Controller ? AKVTPlayerCam::CastObject(Controller->PlayerCamera) : nullptr;
                if (!Level || !Pawn || !Camera || Frame < kFirst) return;
                const size_t Index = (Frame - kFirst) / kEach, Step = (Frame - kFirst) % kEach;
                if (Index >= Cases.size())
                {
                    HoldPadXY(128, 128, 0);
                    return;
                }
                const FCase& Case = Cases[Index];
                FSeen& Out = Seen[Index];
                if (Step == 0)
                {
                    HoldPadXY(128, 128, 0);
                    Level->SetActorLocation(Pawn,
                                            {A.Min.X + Case.X, A.Min.Y + Case.Y, Pawn->Location.Z, 0.0f});
                    Pawn->Rotation = {0, s32(Case.FacingDegrees * 65536.0f / 360.0f), 0};
                    Controller->Rotation = Pawn->Rotation;
                    Camera->CamFlags |= KVTCAM_Cut;
                    return;
                }
                if (Step == kSettle) HoldPadXY(128, Case.StickY, Case.Buttons);
                if (Step == kSettle + kBefore) HoldPadXY(128, 128, 0);
                if (Step == kSettle + kBefore + kLetGo) HoldPadXY(128, 0, 0);
                // How far off the point behind the pawn's heading the view
                // stands, in degrees around the pawn.
                const FVector Gap = Controller->Location - Pawn->Location;
                const float Yaw = float(Pawn->Rotation.Yaw) * (6.2831853f / 65536.0f);
                const float Back = -(Gap.X * std::cos(Yaw) + Gap.Y * std::sin(Yaw));
                const float Across = -Gap.X * std::sin(Yaw) + Gap.Y * std::cos(Yaw);
                const float Off = std::fabs(std::atan2(Across, Back)) * 180.0f / 3.14159265f;
                if (Step > kSettle + kBefore + kLetGo)
                {
                    const size_t Walked = Step - (kSettle + kBefore + kLetGo);
                    if (Walked == 1) Out.StartAngle = Off;
                    if (!Out.BehindAfter && Off < 30.0f)
                        Out.BehindAfter = Walked;
                    else if (Out.BehindAfter && Off > 30.0f)
                        Out.Strayed++;
                    // No jump: a frame moves the view by at most the pawn's
                    // step and the follow speed's frame (with a margin for
                    // the frame's length).
                    const FVector PawnStep = Pawn->Location - LastPawn;
                    const float Allowed =
                        FVector{PawnStep.X, PawnStep.Y, 0, 0}.Size() + kCameraFollowSpeed * 0.034f + 2.0f;
                    const FVector ViewStep = Controller->Location - LastView;
                    Out.WorstJump =
                        std::max(Out.WorstJump, FVector{ViewStep.X, ViewStep.Y, 0, 0}.Size() - Allowed);
                }
                LastView = Controller->Location;
                LastPawn = Pawn->Location;
            };
            ASSERT_EQ(Run(int(kFirst + kEach * Cases.size()) + 2), 0);
            for (size_t i = 0; i < Cases.size(); i++)
            {
                const FSeen& Out = Seen[i];
                EXPECT_GT(Out.BehindAfter, 0u) << Cases[i].Name << ": the view never came behind the pawn ("
                                               << Out.StartAngle << " degrees off when walking on began)";
                EXPECT_LE(Out.BehindAfter, kBehindWithin)
                    << Cases[i].Name << ": behind only after " << Out.BehindAfter << " frames";
                EXPECT_EQ(Out.Strayed, 0u) << Cases[i].Name << ": frames off behind again";
                EXPECT_LE(Out.WorstJump, 0.0f)
                    << Cases[i].Name << ": a jump of " << Out.WorstJump << " beyond the follow";
            }
        });
}

// Holding the right shoulder, the stick turns the view around the pawn
// instead of walking it: the pawn stays, the view turns with the stick and
// keeps the free look's distance from the pawn's aim point, out of the
// walls; let go, the stick walks the pawn again.
TEST_F(SampleDiscWalk, TheRightShoulderLooksAroundWithTheStick)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            const FRoomBox A = Layout.Rooms[0];
            constexpr size_t kMiddle = 20, kLook = 30, kWalk = 90, kEnd = 120;
            size_t InWall = 0, OffDistance = 0;
            FVector PawnAtLook{}, PawnAtWalk{}, PawnAtEnd{};
            s32 LastYaw = 0, Turn = 0;
            float WorstGap = 0.0f;
            Script = [&](size_t Frame)
            {
                ULevel* Level = PlayedLevel();
                AKVTPlayerController* Controller = AKVTPlayerController::CastObject(GPlayerControllers[0]);
                APawn* Pawn = Controller ? Controller->Pawn : nullptr;
                if (!Level || !Pawn || Frame < kMiddle) return;
                if (Frame == kMiddle)
                    Level->SetActorLocation(
                        Pawn, {(A.Min.X + A.Max.X) / 2, (A.Min.Y + A.Max.Y) / 2, Pawn->Location.Z, 0.0f});
                if (Frame == kLook)
                {
                    PawnAtLook = Pawn->Location;
                    HoldPadXY(255, 128, kPadRightTrigger);
                }
                // The view's turn, frame by frame.
                if (Frame > kLook && Frame <= kWalk) Turn += s16(u16(Controller->Rotation.Yaw - LastYaw));
                LastYaw = Controller->Rotation.Yaw;
                if (Frame == kWalk)
                {
                    PawnAtWalk = Pawn->Location;
                    HoldPadXY(128, 0, 0);
                }
                if (Frame == kEnd - 1) PawnAtEnd = Pawn->Location;
                FTraceHit Hit;
                if (Level->Model->CheckPoint(Hit, nullptr, Controller->Location, {4, 4, 4, 0}) != 1) InWall++;
                if (Frame > kLook + 10 && Frame < kWalk)
                {
                    const FVector Aim = Pawn->Location + FVector{0, 0, kCameraPivotHeight, 0};
                    const float Gap = (Controller->Location - Aim).Size();
                    WorstGap = std::max(WorstGap, std::fabs(Gap - kFreeLookDistance));
                    if (std::fabs(Gap - kFreeLookDistance) > 40.0f) OffDistance++;
                }
            };
            ASSERT_EQ(Run(int(kEnd) + 1), 0);
            EXPECT_EQ(InWall, 0u) << "frames with the view in a wall";
            EXPECT_EQ(OffDistance, 0u) << "frames off the free look's distance (worst by " << WorstGap << ")";
            EXPECT_LT((PawnAtWalk - PawnAtLook).Size(), 5.0f) << "the stick walked the pawn in the free look";
            // Two seconds of a full stick to the right turn the view to the
            // right by more than a half turn.
            EXPECT_GT(Turn, 32768) << Turn;
            EXPECT_GT((PawnAtEnd - PawnAtWalk).Size(), 100.0f)
                << "let go, the stick no longer walks the pawn";
        });
}

} // namespace
