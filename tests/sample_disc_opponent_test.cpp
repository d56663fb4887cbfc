// The opponent of the first campaign map and the player's weapon, run whole
// in the single-player program on the host's manual clock in child
// processes: the soldier patrols between its two points in turn; once it
// sees the player it shoots at him within the attack's firing pace and his
// health (and the HUD's) falls; the player's fire button shoots along his
// view, and his hits bring the soldier's health to 0, when it dies.

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "engine/actor/engine_helpers.h"
#include "core/tests/support/build_matrix.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/navigation_points.h"
#include "framework/ai/strategies.h"
#include "framework/gameplay/projectiles.h"
#include "framework/pawn/pawns.h"
#include "game/camera/player_cam.h"
#include "game/creatures.h"
#include "game/player/player_controller.h"
#include "game/hud_status.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "sound/zuna/events/snd_events.h"
#include "tests/support/fixed_view.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/lock_on.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/play_script.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/make_sample_disc/sound_content.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/ui_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

// What the level's frame hook calls each played frame (its number, from 1).
std::function<void(size_t)>* GOpponentScript = nullptr;
size_t GOpponentFrames = 0;

// The single-player program's frame lasts as long as its clock says: on the
// manual clock each of its frames is given a thirtieth of a second.
constexpr u64 kFrameMicroseconds = 33333;

void NoteOpponentFrame()
{
    host::SystemAllocationScope HostScope;
    ++GOpponentFrames;
    host::Clock().Delay(kFrameMicroseconds);
    if (GOpponentScript && *GOpponentScript) (*GOpponentScript)(GOpponentFrames);
}

// The pieces of the played level the checks look at.
struct FOpponentView
{
    ULevel* Level = nullptr;
    APawn* Player = nullptr;
    AKVTAIProfessional* Soldier = nullptr;
    AEAIController* Controller = nullptr;
    APatrolPoint* Points[2] = {}; // by Y, the first where it starts

    static FOpponentView Find()
    {
        FOpponentView View;
        View.Level = GGameEngine ? GGameEngine->Level : nullptr;
        if (!View.Level) return View;
        View.Player = GPlayerControllers[0] ? GPlayerControllers[0]->Pawn : nullptr;
        for (AActor* Actor : View.Level->Actors)
        {
            if (!Actor) continue;
            if (AKVTAIProfessional* Soldier = AKVTAIProfessional::CastObject(Actor)) View.Soldier = Soldier;
            if (APatrolPoint* Point = APatrolPoint::CastObject(Actor))
                View.Points[Point->Location.Y < 0.0f ? 0 : 1] = Point;
        }
        View.Controller = View.Soldier ? View.Soldier->AIController : nullptr;
        return View;
    }
    bool Complete() const { return Level && Player && Soldier && Controller && Points[0] && Points[1]; }
};

float FlatDistance(const FVector& A, const FVector& B)
{
    return std::hypot(A.X - B.X, A.Y - B.Y);
}

// The controller's current goal when it is one of the attacks (attacking
// in place or walking while firing).
UEGoalMain* CurrentAttack(const FOpponentView& View)
{
    UEGoal* Goal = View.Controller->GoalList ? View.Controller->GoalList->CurrentGoal : nullptr;
    UEGoalMain* Attack = UEGoalMain::CastObject(Goal);
    return Attack && (Attack->GoalType == GOAL_Attack || Attack->GoalType == GOAL_MoveToWhileAttacking)
               ? Attack
               : nullptr;
}
// Whom the current attack is aimed at; null when none.
AActor* AttackGoalAt(const FOpponentView& View)
{
    UEGoalMain* Attack = CurrentAttack(View);
    return Attack ? Attack->GoalTarget : nullptr;
}

// The cover point of the map (flagged as a cover destination).
ANavigationPoint* FindCoverPoint(ULevel* Level)
{
    for (AActor* Actor : Level->Actors)
        if (APathNode* Point = APathNode::CastObject(Actor);
            Point && (Point->NavFlags & NAVCOVER_Destination))
            return Point;
    return nullptr;
}

void HoldButtons(u32 Buttons)
{
    host::SetPadScript({host::PadState{0, Buttons, 128, 128}});
}

// The player's view cut behind his pawn at its next placement: his shots
// fly along the view's line through the pawn, so a test that turns the pawn
// puts the view behind it too.
void CutViewBehind(APawn* Pawn)
{
    if (AKVTPlayerController* Own = AKVTPlayerController::CastObject(Pawn->Controller))
        if (AKVTPlayerCam* Camera = AKVTPlayerCam::CastObject(Own->PlayerCamera))
            Camera->CamFlags |= KVTCAM_Cut;
}

// A shot seen for the first time: when, where and how fast, which way it
// is turned and whom it names as its instigator.
struct FShot
{
    float Time;
    FVector At;
    FVector Velocity;
    FVector Toward; // unit vector to the target then
    FRotator Rotation;
    AActor* Instigator;
};

// The shot is turned along its flight and names Shooter as its instigator.
void ExpectShotOf(const FShot& Shot, AActor* Shooter)
{
    const FRotator Along = Shot.Velocity.ToRotator();
    EXPECT_EQ(Shot.Rotation.Yaw & 0xffff, Along.Yaw & 0xffff) << "a shot not turned along its path";
    EXPECT_EQ(Shot.Rotation.Pitch & 0xffff, Along.Pitch & 0xffff) << "a shot not turned along its path";
    EXPECT_EQ(Shot.Instigator, Shooter) << "a shot that names no shooter";
}

// The projectiles of the level not seen before, each recorded with the unit
// vector from it to Target.
void NoteNewShots(ULevel* Level, AActor* Target, std::set<AActor*>& Seen, std::vector<FShot>& Shots)
{
    for (AActor* Actor : Level->Actors)
        if (Actor && Actor->IsA(AEProjectile::StaticClass()) && Seen.insert(Actor).second)
            Shots.push_back({Level->LevelTime, Actor->Location, Actor->Velocity,
                             (Target->Location - Actor->Location).NormalOrZero(), Actor->Rotation,
                             static_cast<AEProjectile*>(Actor)->GetInstigator()});
}

// The impact effect Actor is, when it is one out of its pool: its class's
// name; else null.
const char* LiveImpactKind(AActor* Actor)
{
    if (!Actor || (Actor->RuntimeFlags & RF_Dormant)) return nullptr;
    for (const char* Kind : {"EImpactBlasterBolt", "EImpactBlasterBoltWeak", "EImpactBlasterBoltStrong"})
        if (appClassNameIs(Actor->GetClass(), Kind)) return Kind;
    return nullptr;
}

class SampleDiscOpponent : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        GOpponentFrames = 0;
        GOpponentScript = &Script;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteOpponentFrame;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GOpponentScript = nullptr;
        RelaunchTest::TearDown();
    }
    // The single-player program on the first campaign map for Frames frames.
    int Run(s32 Frames)
    {
        const std::string Map = std::string(kSampleDiscCampaignMaps[0]) + "." + kSampleDiscMapExt;
        const std::string Limit = std::to_string(Frames);
        return RunEntry(&SampleDiscProgramEntry, {Map.c_str(), "-framelimit", Limit.c_str()});
    }

    std::function<void(size_t)> Script;
    FHostPipePoll SavedPoll = nullptr;
};

// Left alone (it sees nothing), the soldier walks to its second point,
// waits, walks back to the first and on to the second again: the points it
// stands at come in turn, and its controller's patrol point follows.
TEST_F(SampleDiscOpponent, ThePatrolVisitsBothPointsInTurn)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            std::vector<s32> Visits;
            bool bComplete = false;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                bComplete = true;
                if (Frame == 2) View.Controller->AIFlags |= AIF_NoPerception;
                for (s32 i = 0; i < 2; i++)
                    if (FlatDistance(View.Soldier->Location, View.Points[i]->Location) < 40.0f &&
                        (Visits.empty() || Visits.back() != i))
                        Visits.push_back(i);
            };
            // A leg and its wait take 200 frames: the fourth visit comes at frame 580.
            ASSERT_EQ(Run(620), 0);
            ASSERT_TRUE(bComplete) << "the map has no soldier with its controller and two patrol points";
            ASSERT_GE(Visits.size(), 4u) << "points visited: " << Visits.size();
            for (size_t i = 0; i < Visits.size(); i++)
                EXPECT_EQ(Visits[i], s32(i % 2)) << "visit " << i;
        });
}

// The player stands in the soldier's view: the soldier turns its patrol
// into the attack aimed at him (from its cover, where its strategy sends it
// first), and within the attack's firing pace (a
// burst window of 0.3 s; a second allowed) fires a shot that flies towards
// him; the shots that reach him take his health down, which the HUD shows,
// and each hit shows on him as a light hit's impact.
TEST_F(SampleDiscOpponent, SeeingThePlayerItShootsAtHimAndHisHealthFalls)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10;
            float SeenAt = -1.0f;
            std::set<AActor*> Seen;
            std::vector<FShot> Shots;
            s32 Health = 0;
            float HudHealth = -1.0f;
            AActor* Soldier = nullptr;
            std::set<std::pair<std::string, bool>> Impacts; // kind, on the player
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete() || Frame < kPlaceAt) return;
                Soldier = View.Soldier;
                if (Frame == kPlaceAt)
                {
                    // Ahead of the soldier, who faces along its patrol.
                    const FVector Ahead = View.Points[1]->Location + FVector{120.0f, 0.0f, 0.0f, 0.0f};
                    View.Level->SetActorLocation(View.Player, {Ahead.X, Ahead.Y, View.Player->Location.Z, 0});
                    return;
                }
                if (SeenAt < 0.0f && AttackGoalAt(View) == View.Player) SeenAt = View.Level->LevelTime;
                NoteNewShots(View.Level, View.Player, Seen, Shots);
                Health = View.Player->Health;
                HudHealth = g_HudStatus.Health;
                for (AActor* Actor : View.Level->Actors)
                    if (const char* Kind = LiveImpactKind(Actor))
                        Impacts.insert({Kind, Actor->Owner == View.Player});
            };
            ASSERT_EQ(Run(150), 0);
            ASSERT_GE(SeenAt, 0.0f) << "the soldier never attacked the player";
            ASSERT_FALSE(Shots.empty()) << "no shot";
            EXPECT_LE(Shots[0].Time - SeenAt, 1.0f);
            EXPECT_GE(Shots[0].Time, SeenAt);
            EXPECT_GT(Shots[0].Velocity.NormalOrZero().Dot(Shots[0].Toward), 0.9f)
                << "the shot flies elsewhere";
            EXPECT_NEAR(Shots[0].Velocity.Size(), kShotSpeed, 1.0f);
            for (const FShot& Shot : Shots)
                ExpectShotOf(Shot, Soldier);
            EXPECT_LT(Health, kPlayerPawnHealth);
            EXPECT_EQ(HudHealth, float(Health));
            EXPECT_TRUE(Impacts.count({"EImpactBlasterBoltWeak", true}))
                << "a hit on the player shows nothing";
            EXPECT_FALSE(Impacts.count({"EImpactBlasterBoltStrong", true})) << "the soldier's hits are light";
        });
}

// The soldier looks like an opponent: it wears a figure of its own (the
// character's shape in a uniform of the soldier's colours, none of them the
// player's), and seen past the player in the far room its red tunic and
// olive trousers stand out from his blue (tests/frames/soldier_in_sight.png).
TEST_F(SampleDiscOpponent, TheSoldierWearsAUniformOfItsOwn)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10, kShownAt = 30;
            host::RgbaImage Shown;
            UMesh* PlayerMesh = nullptr;
            UMesh* SoldierMesh = nullptr;
            Script = [&](size_t Frame)
            {
                GBrightnessFactor = 1.0f;
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                // The soldier stands at its first point, looking at nothing.
                View.Controller->AIFlags |= AIF_NoPerception;
                PlayerMesh = View.Player->Mesh;
                SoldierMesh = View.Soldier->Mesh;
                if (Frame == kPlaceAt)
                {
                    // In the far room, the soldier's first point a little
                    // to the right of his facing (so his own figure hides
                    // none of it).
                    const FVector To = View.Points[0]->Location;
                    const FVector At = To - FVector{220.0f, -90.0f, 0.0f, 0.0f};
                    View.Level->SetActorLocation(View.Player, {At.X, At.Y, View.Player->Location.Z, 0});
                    const FVector Look = To - At;
                    const float Yaw = std::atan2(Look.Y, Look.X) * 32768.0f / 3.14159265f;
                    View.Player->Rotation = {0, s32(Yaw - 2500.0f), 0};
                    if (AKVTPlayerController* Player =
                            AKVTPlayerController::CastObject(View.Player->Controller))
                    {
                        Player->Rotation = View.Player->Rotation;
                        if (AKVTPlayerCam* Camera = AKVTPlayerCam::CastObject(Player->PlayerCamera))
                            Camera->CamFlags |= KVTCAM_Cut;
                    }
                    View.Level->SetActorLocation(View.Soldier, {To.X, To.Y, View.Soldier->Location.Z, 0});
                }
                if (Frame == kShownAt) Shown = host::DisplayedFrame();
            };
            ASSERT_EQ(Run(s32(kShownAt) + 2), 0);
            // Its own mesh, none of whose materials the player's figure wears.
            ASSERT_TRUE(PlayerMesh && SoldierMesh);
            EXPECT_NE(SoldierMesh, PlayerMesh);
            EXPECT_STREQ(SoldierMesh->GetName(), kSampleDiscSoldierMesh);
            const USkeletalMesh* Own = static_cast<const USkeletalMesh*>(SoldierMesh);
            const USkeletalMesh* Players = static_cast<const USkeletalMesh*>(PlayerMesh);
            ASSERT_GT(Own->Materials.Num(), 0);
            for (s32 i = 0; i < Own->Materials.Num(); i++)
                for (s32 j = 0; j < Players->Materials.Num(); j++)
                    EXPECT_NE(Own->Materials[i], Players->Materials[j]);
            ASSERT_FALSE(Shown.Pixels.empty());
            ExpectFrameMatches(Shown, "soldier_in_sight", 12);
        });
}

// The HUD tells the player what he has and what to do: at the first map's
// start the first goal shows in the HUD's message box ("Goal: Reach the
// checkpoint"), and the health gauge at the bottom left, labelled, stands
// as high as his share of health (60 of 100 here); the multiplier in the
// top right corner says what it is. The frame matches its reference
// (tests/frames/hud_health_and_goal.png).
TEST_F(SampleDiscOpponent, TheHudShowsTheHealthAndTheGoal)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kHurtAt = 10, kShownAt = 40;
            host::RgbaImage Shown;
            Script = [&](size_t Frame)
            {
                GBrightnessFactor = 1.0f;
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                // The soldier keeps to its room and does not fire.
                View.Controller->AIFlags |= AIF_NoPerception;
                if (Frame == kHurtAt) View.Player->Health = kPlayerPawnHealth * 6 / 10;
                if (Frame == kShownAt) Shown = host::DisplayedFrame();
            };
            ASSERT_EQ(Run(s32(kShownAt) + 2), 0);
            ASSERT_FALSE(Shown.Pixels.empty());
            const auto Pixel = [&](s32 X, s32 Y)
            { return &Shown.Pixels[(size_t(Y) * size_t(Shown.Width) + size_t(X)) * 4]; };
            // The gauge: a column of its green (the HUD's 640 x 480 scaled to
            // the screen), from its frame's bottom up.
            const s32 Column = 40 * Shown.Width / 640;
            const s32 Top = 300 * Shown.Height / 480, Bottom = 420 * Shown.Height / 480;
            s32 Green = 0;
            for (s32 Y = Top; Y < Bottom; Y++)
                if (const u8* P = Pixel(Column, Y); P[1] > 150 && P[0] < 120) Green++;
            const float Filled = float(Green) / float(Bottom - Top);
            EXPECT_GT(Filled, 0.5f) << "the health gauge stands at " << Filled;
            EXPECT_LT(Filled, 0.7f) << "the health gauge stands at " << Filled;
            // The goal: white letters in the message box across the top.
            s32 Letters = 0;
            for (s32 Y = 40 * Shown.Height / 480; Y < 100 * Shown.Height / 480; Y++)
                for (s32 X = 100 * Shown.Width / 640; X < 540 * Shown.Width / 640; X++)
                    if (const u8* P = Pixel(X, Y); P[0] > 200 && P[1] > 200 && P[2] > 200) Letters++;
            EXPECT_GT(Letters, 60) << "no goal in the message box";
            ExpectFrameMatches(Shown, "hud_health_and_goal", 12);
        });
}

// The goals are a row of the pause menu away: start opens the menu, its
// last row (five downs) opens the goals page over it, and circle there goes
// back to the menu.
TEST_F(SampleDiscOpponent, ThePauseMenusGoalsRowOpensTheGoalsPageAndCircleComesBack)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr u32 kStart = 0x8, kDown = 0x40, kCross = 0x4000, kCircle = 0x2000;
            // Each press held two frames, the next four frames later.
            struct FPress
            {
                size_t Frame;
                u32 Button;
            };
            const FPress Presses[] = {{20, kStart}, {30, kDown}, {36, kDown},  {42, kDown},
                                      {48, kDown},  {54, kDown}, {62, kCross}, {80, kCircle}};
            std::vector<u32> Tops;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (View.Complete()) View.Controller->AIFlags |= AIF_NoPerception;
                for (const FPress& Press : Presses)
                {
                    if (Frame == Press.Frame) HoldButtons(Press.Button);
                    if (Frame == Press.Frame + 2) HoldButtons(0);
                }
                const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
                const u32 Id = Top ? Top->Id : 0;
                if (Frame >= 10 && (Tops.empty() || Tops.back() != Id)) Tops.push_back(Id);
            };
            ASSERT_EQ(Run(100), 0);
            ASSERT_GE(Tops.size(), 4u);
            const std::vector<u32> Last(Tops.end() - 3, Tops.end());
            EXPECT_EQ(Last, (std::vector<u32>{QuitToMenuPageHandler::kPageId, GoalPageHandler::kPageId,
                                              QuitToMenuPageHandler::kPageId}));
        });
}

// A fair first fight: on Normal (the pawn's health as the disc gives it) the
// player stands in the open in the soldier's view and does nothing. The
// soldier fires at its weapon's pace (its shots a refire time apart at
// least), each hit takes the weapon's damage, and the player lives ten
// seconds at least from the moment it attacks him.
TEST_F(SampleDiscOpponent, OnNormalAPlayerStandingInItsFireLivesTenSeconds)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10;
            constexpr float kLeastSurvival = 10.0f;
            float SeenAt = -1.0f, DiedAt = -1.0f, EndAt = 0.0f;
            s32 StartHealth = 0, LastHealth = 0;
            std::vector<std::pair<s32, s32>> Drops; // health before and after a hit
            std::set<AActor*> Seen;
            std::vector<FShot> Shots;
            AActor* Soldier = nullptr;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete() || Frame < kPlaceAt) return;
                const float Now = View.Level->LevelTime;
                if (Frame == kPlaceAt)
                {
                    const FVector Ahead = View.Points[1]->Location + FVector{120.0f, 0.0f, 0.0f, 0.0f};
                    View.Level->SetActorLocation(View.Player, {Ahead.X, Ahead.Y, View.Player->Location.Z, 0});
                    Soldier = View.Soldier;
                    StartHealth = LastHealth = View.Player->Health;
                    return;
                }
                if (SeenAt < 0.0f && AttackGoalAt(View) == View.Player) SeenAt = Now;
                for (AActor* Actor : View.Level->Actors)
                    if (Actor && Actor->IsA(AEProjectile::StaticClass()) &&
                        static_cast<AEProjectile*>(Actor)->GetInstigator() == Soldier &&
                        Seen.insert(Actor).second)
                        Shots.push_back(
                            {Now, Actor->Location, Actor->Velocity, {}, Actor->Rotation, Soldier});
                if (View.Player->Health != LastHealth)
                {
                    Drops.push_back({LastHealth, View.Player->Health});
                    LastHealth = View.Player->Health;
                }
                if (DiedAt < 0.0f && View.Player->Health <= 0) DiedAt = Now;
                EndAt = Now;
            };
            // 22 s of play.
            ASSERT_EQ(Run(660), 0);
            ASSERT_EQ(StartHealth, kPlayerPawnHealth) << "not the health of Normal";
            ASSERT_GE(SeenAt, 0.0f) << "the soldier never attacked the player";
            const float Lived = (DiedAt >= 0.0f ? DiedAt : EndAt) - SeenAt;
            EXPECT_GE(Lived, kLeastSurvival) << "the player fell " << Lived << " s after the attack began";
            ASSERT_GE(Shots.size(), 5u) << "the soldier hardly fired";
            for (size_t i = 1; i < Shots.size(); i++)
                EXPECT_GE(Shots[i].Time - Shots[i - 1].Time, kOpponentRefireTime - 0.001f) << "shot " << i;
            ASSERT_FALSE(Drops.empty()) << "no hit took health";
            // The last hit takes what is left.
            for (const auto& [Before, After] : Drops)
                EXPECT_EQ(After, std::max(Before - kOpponentShotDamage, 0)) << "from " << Before;
        });
}

// What the soldier's group and strategy decided, and what it did, over a run
// in which the player stands in its view from frame PlaceAt on.
struct FStrategyRun
{
    u8 StrategyType = 0xff;      // the group's strategy
    u8 SentAction = 0xff;        // the action last sent to the soldier
    std::vector<u8> Goals;       // the current goal's type at each change
    float SeenAt = -1.0f;        // level time of the first attack at the player
    float HoldFrom = -1.0f;      // level time the attack at the cover point began
    float HoldDistance = 0.0f;   // the soldier's largest distance from the cover point while holding
    float HoldSpeed = 0.0f;      // its largest flat speed while holding, from 0.5 s in
    float StartDistance = -1.0f; // from the player when he is placed
    float EndDistance = -1.0f;
    std::vector<FShot> Shots;

    void Note(const FOpponentView& View, ANavigationPoint* Cover)
    {
        if (AEGroupAI* Group = View.Soldier->AIGroup; Group && Group->CurrentStrategy)
        {
            StrategyType = Group->CurrentStrategy->StrategyType;
            if (UEStrategyGenericNPC* Generic = UEStrategyGenericNPC::CastObject(Group->CurrentStrategy);
                Generic && Generic->RowCount > 0)
                SentAction = Generic->SentAction.GetData()[0];
        }
        UEGoal* Goal = View.Controller->GoalList ? View.Controller->GoalList->CurrentGoal : nullptr;
        const u8 Type = Goal ? Goal->GoalType : 0xff;
        if (Goals.empty() || Goals.back() != Type) Goals.push_back(Type);
        const float Now = View.Level->LevelTime;
        if (SeenAt < 0.0f && AttackGoalAt(View) == View.Player) SeenAt = Now;
        const bool bHolding = SeenAt >= 0.0f && Type == GOAL_Attack && Cover &&
                              FlatDistance(View.Soldier->Location, Cover->Location) < 60.0f;
        if (bHolding && HoldFrom < 0.0f) HoldFrom = Now;
        if (HoldFrom >= 0.0f && Cover)
        {
            HoldDistance = std::max(HoldDistance, FlatDistance(View.Soldier->Location, Cover->Location));
            if (Now - HoldFrom >= 0.5f)
                HoldSpeed =
                    std::max(HoldSpeed, std::hypot(View.Soldier->Velocity.X, View.Soldier->Velocity.Y));
        }
        EndDistance = FlatDistance(View.Soldier->Location, View.Player->Location);
    }
    bool Saw(u8 Type) const { return std::find(Goals.begin(), Goals.end(), Type) != Goals.end(); }
};

// The player ahead of the soldier's patrol (as in the test above), his
// health kept up so that he outlives the run.
void PlacePlayerInView(const FOpponentView& View, FStrategyRun& Strategy)
{
    const FVector Ahead = View.Points[1]->Location + FVector{120.0f, 0.0f, 0.0f, 0.0f};
    View.Level->SetActorLocation(View.Player, {Ahead.X, Ahead.Y, View.Player->Location.Z, 0});
    View.Player->Health = 100000;
    Strategy.StartDistance = FlatDistance(View.Soldier->Location, View.Player->Location);
}

// With its cover point near, the soldier's group strategy (cover attack)
// sends it to take cover: on seeing the player it walks to the cover point
// firing, then holds the point, standing, and fires at him from there.
TEST_F(SampleDiscOpponent, SeeingThePlayerWithCoverNearItTakesCoverAndFiresFromIt)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10;
            FStrategyRun Strategy;
            std::set<AActor*> Seen;
            ANavigationPoint* Cover = nullptr;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete() || Frame < kPlaceAt) return;
                if (!Cover) Cover = FindCoverPoint(View.Level);
                if (Frame == kPlaceAt) PlacePlayerInView(View, Strategy);
                Strategy.Note(View, Cover);
                NoteNewShots(View.Level, View.Player, Seen, Strategy.Shots);
            };
            ASSERT_EQ(Run(240), 0);
            ASSERT_NE(Cover, nullptr) << "the map has no cover point";
            EXPECT_EQ(Strategy.StrategyType, STRATEGY_CoverAttack);
            EXPECT_EQ(Strategy.SentAction, SACTION_TakeCoverAndAttack);
            ASSERT_GE(Strategy.SeenAt, 0.0f) << "the soldier never attacked the player";
            EXPECT_TRUE(Strategy.Saw(GOAL_MoveToWhileAttacking)) << "it never walked to its cover firing";
            ASSERT_GE(Strategy.HoldFrom, Strategy.SeenAt) << "it never held its cover point";
            EXPECT_LT(Strategy.HoldDistance, 60.0f) << "it left its cover";
            EXPECT_LT(Strategy.HoldSpeed, 1.0f) << "it did not stand at its cover";
            const bool bFiredFromCover =
                std::any_of(Strategy.Shots.begin(), Strategy.Shots.end(),
                            [&](const FShot& Shot) { return Shot.Time > Strategy.HoldFrom; });
            EXPECT_TRUE(bFiredFromCover) << "no shot from the cover point";
        });
}

// The soldier's cover is the point its cover-destination search chose when
// it joined its group (the map gives the soldier no cover location): the one
// cover point on the group's point list, which faces the player from within
// the soldier's sight; the soldier's cover location is its place.
TEST_F(SampleDiscOpponent, ItsCoverIsThePointItsSearchChoseFromItsGroupsList)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            bool bJoined = false;
            ANavigationPoint* Cover = nullptr;
            FVector CoverLocation = {};
            std::vector<UObject*> Listed;
            Script = [&](size_t)
            {
                const FOpponentView View = FOpponentView::Find();
                if (bJoined || !View.Complete()) return;
                bJoined = true;
                Cover = FindCoverPoint(View.Level);
                CoverLocation = View.Soldier->CoverLocation;
                UESList* Points = View.Soldier->GetGroupPointList();
                for (UEListNode* Node = Points ? Points->Head : nullptr; Node; Node = Node->Next)
                    Listed.push_back(Node->Value);
            };
            ASSERT_EQ(Run(5), 0);
            ASSERT_TRUE(bJoined) << "the soldier never joined its group";
            ASSERT_NE(Cover, nullptr) << "the map has no cover point";
            EXPECT_EQ(Listed, std::vector<UObject*>{Cover});
            EXPECT_EQ(CoverLocation, Cover->Location);
        });
}

// The same soldier without a cover location: its strategy scores closing in
// above taking cover, so on seeing the player it attacks closing in on him
// (it never walks to the cover point) and fires.
TEST_F(SampleDiscOpponent, WithoutCoverItsStrategyHasItCloseInInstead)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 40;
            FStrategyRun Strategy;
            std::set<AActor*> Seen;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                View.Soldier->CoverLocation = FVector{};
                if (Frame < kPlaceAt) return;
                if (Frame == kPlaceAt) PlacePlayerInView(View, Strategy);
                Strategy.Note(View, nullptr);
                NoteNewShots(View.Level, View.Player, Seen, Strategy.Shots);
            };
            ASSERT_EQ(Run(150), 0);
            EXPECT_EQ(Strategy.StrategyType, STRATEGY_CoverAttack);
            EXPECT_EQ(Strategy.SentAction, SACTION_MoveToOptimalDistance);
            ASSERT_GE(Strategy.SeenAt, 0.0f) << "the soldier never attacked the player";
            EXPECT_FALSE(Strategy.Saw(GOAL_MoveToWhileAttacking)) << "it went for cover";
            EXPECT_LT(Strategy.EndDistance, Strategy.StartDistance) << "it did not close in";
            EXPECT_FALSE(Strategy.Shots.empty()) << "no shot";
        });
}

// The player faces the soldier (standing still, seeing nothing) and presses
// the fire button three times: each press fires one shot from in front of
// him along his view, and each hit takes the shot's damage off the
// soldier's health; at 0 it dies: it stops, no longer collides and its
// goals end.
// The sound engine's played events by editor id (the shots' and hits').
std::vector<u32>* GOpponentSounds = nullptr;
void NoteOpponentSound(const SND_tdstEvent* Event, u32, s32)
{
    host::SystemAllocationScope HostScope;
    if (GOpponentSounds && Event) GOpponentSounds->push_back(Event->ulId);
}

TEST_F(SampleDiscOpponent, ThePlayersShotsHurtTheSoldierUntilItDies)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10;
            constexpr float kRange = 400.0f;
            std::set<AActor*> Seen;
            std::vector<FShot> Shots;
            std::vector<s32> Healths;
            bool bHasWeapon = false;
            u8 EndPhysics = 0xff;
            u32 EndCollision = 0xffffffffu;
            bool bGoalsEnded = false;
            FVector PlayerAt{};
            AActor* Player = nullptr;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete() || Frame < kPlaceAt) return;
                if (Frame == kPlaceAt)
                {
                    // The soldier stands still where it is; the player faces
                    // it along +X from kRange units, the view cut behind him.
                    View.Controller->AIFlags |= AIF_NoPerception;
                    View.Controller->GoalList->CurrentGoal = nullptr;
                    View.Soldier->Velocity = View.Soldier->Acceleration = FVector{};
                    const FVector At = View.Soldier->Location - FVector{kRange, 0.0f, 0.0f, 0.0f};
                    View.Level->SetActorLocation(View.Player, {At.X, At.Y, View.Player->Location.Z, 0});
                    View.Player->Rotation.Yaw = 0;
                    View.Player->Controller->Rotation.Yaw = 0;
                    CutViewBehind(View.Player);
                    Player = View.Player;
                    bHasWeapon = AEPawn::CastObject(View.Player) && static_cast<AEPawn*>(View.Player)->Weapon;
                    PlayerAt = View.Player->Location;
                    Healths.push_back(View.Soldier->Health);
                    return;
                }
                // Three presses, 20 frames apart.
                const size_t Step = Frame - kPlaceAt;
                if (Step < 60 && Step % 20 == 5) HoldButtons(PSP_CTRL_SQUARE);
                if (Step < 60 && Step % 20 == 7) HoldButtons(0);
                NoteNewShots(View.Level, View.Soldier, Seen, Shots);
                if (View.Soldier->Health != Healths.back()) Healths.push_back(View.Soldier->Health);
                EndPhysics = View.Soldier->PhysicsMode;
                EndCollision = View.Soldier->CollisionFlags;
                bGoalsEnded = View.Controller->GoalList && !View.Controller->GoalList->CurrentGoal;
            };
            std::vector<u32> Sounds;
            GOpponentSounds = &Sounds;
            SND_fn_vSetEventPlayedHook(&NoteOpponentSound);
            ASSERT_EQ(Run(100), 0);
            SND_fn_vSetEventPlayedHook(nullptr);
            GOpponentSounds = nullptr;
            EXPECT_TRUE(bHasWeapon) << "the player's pawn holds no weapon";
            ASSERT_EQ(Shots.size(), 3u);
            const auto Played = [&](const char* Path)
            { return std::count(Sounds.begin(), Sounds.end(), SampleDiscSoundEventId(Path)); };
            EXPECT_EQ(Played(kSampleDiscShotSound), 3) << "each shot sounds";
            EXPECT_EQ(Played(kSampleDiscHitSound), 2) << "each hit that takes health sounds";
            for (const FShot& Shot : Shots)
            {
                ExpectShotOf(Shot, Player);
                EXPECT_GT(Shot.Velocity.X, kShotSpeed - 1.0f) << "a shot off the player's view";
                EXPECT_GT(Shot.At.X, PlayerAt.X) << "a shot starting behind the player";
                EXPECT_NEAR(Shot.At.Y, PlayerAt.Y, 1.0f);
            }
            const std::vector<s32> Expected = {kOpponentHealth, kOpponentHealth - kShotDamage, 0};
            EXPECT_EQ(Healths, Expected);
            EXPECT_EQ(EndPhysics, PHYS_None);
            EXPECT_EQ(EndCollision, 0u);
            EXPECT_TRUE(bGoalsEnded);
        });
}

// A shot in flight is drawn. The player, facing along +X, fires; the view
// is then held fixed beside the shot's path (looking across it at the
// first room's far wall), and the shot is stopped where it crosses the
// middle of the view. Drawn, it shows there as a small patch of its
// glowing colours. The frame with the
// shot matches its reference (tests/frames/shot_in_flight.png).
TEST_F(SampleDiscOpponent, AShotInFlightIsDrawn)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10, kFireAt = 12;
            const FVector From = {-900.0f, 0.0f, 0.0f, 0.0f};
            // The eye: 300 units along the path, 250 beside it, looking
            // across it and a little down.
            const FVector Eye = {From.X + 300.0f, 250.0f, 80.0f, 0.0f};
            const FRotator Facing = {-1000, 49152, 0};
            AActor* Shot = nullptr;
            size_t StoppedAt = 0;
            host::RgbaImage Shown;
            Script = [&](size_t Frame)
            {
                GBrightnessFactor = 1.0f;
                ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
                if (!Level || Frame < kPlaceAt) return;
                if (Frame == kPlaceAt)
                {
                    const FOpponentView View = FOpponentView::Find();
                    ASSERT_TRUE(View.Complete());
                    // The soldier keeps to its room and does not fire.
                    View.Controller->AIFlags |= AIF_NoPerception;
                    View.Level->SetActorLocation(View.Player, {From.X, From.Y, View.Player->Location.Z, 0});
                    View.Player->Rotation.Yaw = 0;
                    View.Player->Controller->Rotation.Yaw = 0;
                    CutViewBehind(View.Player);
                    return;
                }
                if (Frame == kFireAt) HoldButtons(PSP_CTRL_SQUARE);
                if (Frame == kFireAt + 2) HoldButtons(0);
                if (Frame <= kFireAt) return;
                ViewFromFixedPoint(GPlayerControllers[0], Eye, Facing, 85.0f);
                if (!Shot)
                    for (AActor* Actor : Level->Actors)
                        if (Actor && Actor->IsA(AEProjectile::StaticClass())) Shot = Actor;
                if (!Shot) return;
                if (!StoppedAt && Shot->Location.X >= Eye.X - 40.0f)
                {
                    Shot->Velocity = FVector{};
                    Shot->SetPhysics(PHYS_None, nullptr, FVector{}, 0);
                    StoppedAt = Frame;
                }
                if (!StoppedAt) return;
                if (Frame == StoppedAt + 3) Shown = host::DisplayedFrame();
            };
            ASSERT_EQ(Run(40), 0);
            ASSERT_NE(Shot, nullptr) << "no shot";
            ASSERT_GT(StoppedAt, 0u) << "the shot never crossed the view";
            ASSERT_FALSE(Shown.Pixels.empty());
            // The shot lies straight ahead, in the middle of the screen, in
            // front of the brick wall: its glowing colours there (bright
            // yellow to white, which neither the wall nor the floor has).
            s32 Glowing = 0, MinX = Shown.Width, MinY = Shown.Height, MaxX = -1, MaxY = -1;
            for (s32 Y = Shown.Height / 4; Y < Shown.Height * 3 / 4; Y++)
                for (s32 X = Shown.Width / 4; X < Shown.Width * 3 / 4; X++)
                {
                    const u8* Pixel = &Shown.Pixels[(size_t(Y) * size_t(Shown.Width) + size_t(X)) * 4];
                    if (Pixel[0] < 230 || Pixel[1] < 200 || Pixel[2] < 100) continue;
                    Glowing++;
                    MinX = std::min(MinX, X), MaxX = std::max(MaxX, X);
                    MinY = std::min(MinY, Y), MaxY = std::max(MaxY, Y);
                }
            EXPECT_GT(Glowing, 100) << "the shot is not drawn";
            EXPECT_LT(MaxX - MinX, 60) << "the glow is larger than the shot";
            EXPECT_LT(MaxY - MinY, 60) << "the glow is larger than the shot";
            ExpectFrameMatches(Shown, "shot_in_flight", 12);
        });
}

// The pixels of Image brighter than the rooms, the soldier and the shot
// ever are: the impact's white-hot burst (and the HUD's white text).
s32 WhiteHotPixels(const host::RgbaImage& Image)
{
    s32 Count = 0;
    for (size_t i = 0; i + 3 < Image.Pixels.size(); i += 4)
        if (Image.Pixels[i] >= 245 && Image.Pixels[i + 1] >= 235 && Image.Pixels[i + 2] >= 170) Count++;
    return Count;
}

// A shot that hits shows it: the player fires once, at the soldier standing
// 400 units ahead or at the first room's side wall. Where the shot lands an
// impact effect is taken from its pool (a heavy hit's on the soldier, a
// wall's on the wall), owned by what it hit; it grows over the frames that
// follow and goes back to its pool within a third of a second. Seen from
// beside the hit, it shows as a white-hot burst that was not there before
// and is gone after; the frame with it matches its reference
// (tests/frames/impact_on_soldier.png, impact_on_wall.png).
TEST_F(SampleDiscOpponent, AShotThatHitsShowsAnImpactWhereItLands)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FCase
    {
        bool bAtSoldier;
        const char* Kind;
        const char* Reference;
    };
    for (const FCase& Case : {FCase{true, "EImpactBlasterBoltStrong", "impact_on_soldier"},
                              FCase{false, "EImpactBlasterBolt", "impact_on_wall"}})
    {
        SCOPED_TRACE(Case.Reference);
        RunInChild(
            [&]
            {
                constexpr size_t kPlaceAt = 10, kFireAt = 12;
                constexpr float kRange = 400.0f;
                constexpr float kWallY = -512.0f; // the first room's near side wall
                AActor* Target = nullptr;
                FVector Aim{}; // where the shot should land
                FVector Eye{};
                FRotator Facing{};
                struct FSeen
                {
                    size_t Frame;
                    const char* Kind;
                    FVector At;
                    float Scale;
                    AActor* Owner;
                };
                std::vector<FSeen> Seen;
                size_t ShownAt = 0;
                host::RgbaImage Before, With, After;
                Script = [&](size_t Frame)
                {
                    GBrightnessFactor = 1.0f;
                    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
                    if (!Level || Frame < kPlaceAt) return;
                    if (Frame == kPlaceAt)
                    {
                        const FOpponentView View = FOpponentView::Find();
                        ASSERT_TRUE(View.Complete());
                        View.Controller->AIFlags |= AIF_NoPerception;
                        View.Controller->GoalList->CurrentGoal = nullptr;
                        View.Soldier->Velocity = View.Soldier->Acceleration = FVector{};
                        FVector At;
                        s32 Yaw;
                        if (Case.bAtSoldier)
                        {
                            At = View.Soldier->Location - FVector{kRange, 0.0f, 0.0f, 0.0f};
                            Yaw = 0;
                            Target = View.Soldier;
                            Aim = View.Soldier->Location - FVector{View.Soldier->CollisionRadius, 0, 0, 0};
                        }
                        else
                        {
                            At = {-600.0f, 0.0f, 0.0f, 0.0f};
                            Yaw = 49152; // toward -Y
                            Aim = {At.X, kWallY, 0.0f, 0.0f};
                        }
                        View.Level->SetActorLocation(View.Player, {At.X, At.Y, View.Player->Location.Z, 0});
                        View.Player->Rotation.Yaw = Yaw;
                        View.Player->Controller->Rotation.Yaw = Yaw;
                        CutViewBehind(View.Player);
                        Aim.Z = View.Player->Location.Z + kShotHeight;
                        // Beside the hit, back along the shot's path and off
                        // it, a little above, looking at it.
                        const FVector Back = Case.bAtSoldier ? FVector{-180.0f, 140.0f, 50.0f, 0.0f}
                                                             : FVector{180.0f, 180.0f, 50.0f, 0.0f};
                        Eye = Aim + Back;
                        Facing = (Aim - Eye).ToRotator();
                        return;
                    }
                    if (Frame == kFireAt) HoldButtons(PSP_CTRL_SQUARE);
                    if (Frame == kFireAt + 2) HoldButtons(0);
                    if (Frame <= kFireAt) return;
                    ViewFromFixedPoint(GPlayerControllers[0], Eye, Facing, 85.0f);
                    for (AActor* Actor : Level->Actors)
                        if (const char* Kind = LiveImpactKind(Actor))
                            Seen.push_back({Frame, Kind, Actor->Location, Actor->DrawScale, Actor->Owner});
                    if (Frame == kFireAt + 4) Before = host::DisplayedFrame();
                    if (!ShownAt && !Seen.empty()) ShownAt = Frame;
                    if (ShownAt && Frame == ShownAt + 4) With = host::DisplayedFrame();
                    if (ShownAt && Frame == ShownAt + 16) After = host::DisplayedFrame();
                };
                ASSERT_EQ(Run(60), 0);
                ASSERT_FALSE(Seen.empty()) << "the hit shows no impact";
                const FSeen& First = Seen.front();
                EXPECT_STREQ(First.Kind, Case.Kind);
                if (Case.bAtSoldier)
                    EXPECT_EQ(First.Owner, Target) << "the impact is not the soldier's";
                else
                    EXPECT_TRUE(First.Owner && First.Owner->StaticMesh) << "the impact is not the wall's";
                EXPECT_LT((First.At - Aim).Size(), 24.0f) << "the impact is not where the shot landed";
                // One effect, growing frame by frame, gone within 0.3 s.
                size_t Last = First.Frame;
                float Scale = 0.0f;
                for (const FSeen& Each : Seen)
                {
                    EXPECT_STREQ(Each.Kind, First.Kind);
                    EXPECT_GT(Each.Scale, Scale) << "the impact does not grow";
                    Scale = Each.Scale;
                    Last = Each.Frame;
                }
                EXPECT_GE(Last - First.Frame, 3u) << "the impact shows for too short a time to be seen";
                EXPECT_LE(Last - First.Frame, 10u) << "the impact stays";
                ASSERT_FALSE(Before.Pixels.empty());
                ASSERT_FALSE(With.Pixels.empty());
                ASSERT_FALSE(After.Pixels.empty());
                // (The HUD's white text is there in all three.)
                const s32 Base = WhiteHotPixels(Before);
                EXPECT_GT(WhiteHotPixels(With), Base + 150) << "the impact is not seen";
                EXPECT_LT(std::abs(WhiteHotPixels(After) - Base), 20) << "the impact is still seen";
                ExpectFrameMatches(With, Case.Reference, 12);
            });
    }
}

} // namespace

namespace
{
// The pixels of a window of two frames that differ by more than a few counts
// in a channel.
s32 ChangedPixels(const host::RgbaImage& A, const host::RgbaImage& B, s32 X0, s32 Y0, s32 X1, s32 Y1)
{
    s32 Count = 0;
    for (s32 Y = Y0; Y < Y1; Y++)
        for (s32 X = X0; X < X1; X++)
        {
            const size_t At = (size_t(Y) * size_t(A.Width) + size_t(X)) * 4;
            for (size_t c = 0; c < 3; c++)
                if (std::abs(s32(A.Pixels[At + c]) - s32(B.Pixels[At + c])) > 24)
                {
                    Count++;
                    break;
                }
        }
    return Count;
}

// The pixels of the box (X0, Y0)-(X1, Y1) that Matches takes.
template <class F> s32 CountPixels(const host::RgbaImage& Image, s32 X0, s32 Y0, s32 X1, s32 Y1, F Matches)
{
    s32 Count = 0;
    for (s32 Y = Y0; Y < Y1; Y++)
        for (s32 X = X0; X < X1; X++)
            if (Matches(&Image.Pixels[(size_t(Y) * size_t(Image.Width) + size_t(X)) * 4])) Count++;
    return Count;
}

// The white pixels of a window of a frame.
s32 WhitePixels(const host::RgbaImage& Image, s32 X0, s32 Y0, s32 X1, s32 Y1)
{
    return CountPixels(Image, X0, Y0, X1, Y1,
                       [](const u8* Pixel) { return Pixel[0] >= 200 && Pixel[1] >= 200 && Pixel[2] >= 200; });
}

// The player sees where his shots go: from the start of play his controller
// draws the aim overlay, its ring and mark (the disc's pictures, which the
// map holds) on the line his shots fly, which runs far ahead of him at his
// height, so the mark stands above his head in the screen's middle. Drawn,
// then not (its switch turned off), the frames differ there, white where
// there was none; the drawn frame matches its reference
// (tests/frames/aim_mark.png).
TEST_F(SampleDiscOpponent, TheAimMarkShowsWhereTheShotsGo)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10, kShownAt = 30, kHiddenAt = 33;
            host::RgbaImage Shown, Hidden;
            bool bSwitchOn = false;
            UMaterial* Ring = nullptr;
            UMaterial* Mark = nullptr;
            Script = [&](size_t Frame)
            {
                GBrightnessFactor = 1.0f;
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                View.Controller->AIFlags |= AIF_NoPerception;
                AKVTPlayerController* Player = AKVTPlayerController::CastObject(View.Player->Controller);
                if (!Player) return;
                if (Frame == kPlaceAt)
                {
                    // In the far room, facing along it, the soldier away to
                    // the side.
                    const FVector To = View.Points[0]->Location;
                    const FVector At = To - FVector{220.0f, -90.0f, 0.0f, 0.0f};
                    View.Level->SetActorLocation(View.Player, {At.X, At.Y, View.Player->Location.Z, 0});
                    View.Player->Rotation = {0, 0, 0};
                    Player->Rotation = View.Player->Rotation;
                    if (AKVTPlayerCam* Camera = AKVTPlayerCam::CastObject(Player->PlayerCamera))
                        Camera->CamFlags |= KVTCAM_Cut;
                }
                if (Frame == kShownAt)
                {
                    bSwitchOn = (Player->ControlFlags & KVTCTRL_DrawAimOverlay) != 0;
                    Ring = Player->OverlayMaterials[0];
                    Mark = Player->OverlayMaterials[2];
                    Shown = host::DisplayedFrame();
                    Player->ControlFlags &= ~KVTCTRL_DrawAimOverlay;
                }
                if (Frame == kHiddenAt) Hidden = host::DisplayedFrame();
            };
            ASSERT_EQ(Run(s32(kHiddenAt) + 1), 0);
            EXPECT_TRUE(bSwitchOn) << "the overlay is off from the start";
            ASSERT_TRUE(Ring && Mark) << "the overlay's pictures are not taken";
            EXPECT_STREQ(Ring->GetName(), kSampleDiscAimRing);
            EXPECT_STREQ(Mark->GetName(), kSampleDiscAimMarker);
            ASSERT_FALSE(Shown.Pixels.empty());
            ASSERT_FALSE(Hidden.Pixels.empty());
            ASSERT_EQ(Shown.Width, Hidden.Width);
            // The mark, white: above the player's head, about the screen's
            // middle across, where the frame has no white without it.
            const s32 W = Shown.Width, H = Shown.Height;
            const s32 X0 = W / 2 - 40, X1 = W / 2 + 40, Y0 = H / 5, Y1 = H / 2;
            EXPECT_GT(ChangedPixels(Shown, Hidden, X0, Y0, X1, Y1), 150) << "no aim mark is drawn";
            EXPECT_GT(WhitePixels(Shown, X0, Y0, X1, Y1), 60) << "no white mark";
            EXPECT_LT(WhitePixels(Hidden, X0, Y0, X1, Y1), 5) << "white there without the mark";
            ExpectFrameMatches(Shown, "aim_mark", 12);
        });
}

// The gauge's pixels: the locked target's health colour, red through
// yellow (half health is orange to yellow on the screen), about the middle
// of the screen, where the view framing the target shows its mark.
s32 GaugePixels(const host::RgbaImage& Image)
{
    return CountPixels(Image, Image.Width / 2 - 60, Image.Height / 5, Image.Width / 2 + 60,
                       Image.Height * 2 / 3,
                       [](const u8* Pixel)
                       { return Pixel[0] >= 200 && Pixel[1] >= 120 && Pixel[1] <= 245 && Pixel[2] <= 80; });
}

// The first fight won by lock-on, as a player at the desk wins it: in the
// far room the soldier stands a quarter of a turn's third (30 degrees) off
// the way the player faces, in his view but off his shots' line (the mark
// stands on the pawn's line: a shot fired so misses it by far). He holds L
// (Q at the desk): the controller locks onto the soldier (its LockedTarget
// and bLockedOn), the view turns to frame it from behind the pawn (the
// soldier ahead in the view's middle), the pawn turns to face it, and the
// aim overlay shows its health as a gauge around the mark
// (lock_on_target_health.png, after the first hit). Square pressed every
// third of a second while L is held: every shot flies at the soldier, and
// they bring it down (two hits) well before its fire can bring the player
// down.
// Down, the lock lets go of it (no other hostile stands), the plain mark
// returns with its switch.
TEST_F(SampleDiscOpponent, LockedOnHisShotsGoWhereTheMarkShowsAndWinTheFight)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10, kHoldAt = 14, kEnd = 200;
            constexpr float kRange = 420.0f;
            constexpr s32 kOffYaw = 65536 / 12; // 30 degrees
            std::set<AActor*> Seen;
            std::vector<FShot> Shots;
            size_t LockedAt = 0, DownAt = 0, HalfAt = 0, HiddenFrames = 0;
            bool bFramed = false, bFacing = false, bLetGo = false;
            s32 PlayerHealth = 0;
            host::RgbaImage Gauge, Plain;
            AActor* Soldier = nullptr;
            Script = [&](size_t Frame)
            {
                GBrightnessFactor = 1.0f;
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                AKVTPlayerController* Player = AKVTPlayerController::CastObject(View.Player->Controller);
                if (!Player) return;
                Soldier = View.Soldier;
                if (Frame == kPlaceAt)
                {
                    const FVector At = View.Soldier->Location - FVector{kRange, 0.0f, 0.0f, 0.0f};
                    View.Level->SetActorLocation(View.Player, {At.X, At.Y, View.Player->Location.Z, 0});
                    View.Player->Rotation = {0, kOffYaw, 0};
                    Player->Rotation = View.Player->Rotation;
                    if (AKVTPlayerCam* Camera = AKVTPlayerCam::CastObject(Player->PlayerCamera))
                        Camera->CamFlags |= KVTCAM_Cut;
                    return;
                }
                if (Frame < kHoldAt) return;
                // L held from kHoldAt; square with it every tenth frame
                // while none of his shots is in flight (one hit at a time,
                // so that the half health shows).
                const size_t Step = Frame - kHoldAt;
                bool bInFlight = false;
                for (AActor* Actor : View.Level->Actors)
                    bInFlight =
                        bInFlight || (Actor && Actor->IsA(AEProjectile::StaticClass()) &&
                                      static_cast<AEProjectile*>(Actor)->GetInstigator() == View.Player);
                if (!DownAt)
                    HoldButtons(PSP_CTRL_LTRIGGER |
                                (Step % 10 < 2 && Step >= 4 && !bInFlight ? PSP_CTRL_SQUARE : 0u));
                else if (Frame == DownAt + 1)
                    HoldButtons(PSP_CTRL_LTRIGGER);
                NoteNewShots(View.Level, View.Soldier, Seen, Shots);
                const bool bLocked = Player->LockedTarget == View.Soldier &&
                                     (Player->HudModeFlags & KVTHUD_LockedOn) &&
                                     !(Player->ControlFlags & KVTCTRL_DrawAimOverlay);
                if (bLocked && !LockedAt) LockedAt = Frame;
                if (bLocked && Frame > LockedAt + 2)
                {
                    // The soldier ahead in the view's middle, the pawn
                    // between them, facing it.
                    const FVector ToSoldier = (View.Soldier->Location - Player->Location).NormalOrZero();
                    const float Yaw = float(Player->Rotation.Yaw) * (6.2831853f / 65536.0f);
                    const float Pitch = float(s16(Player->Rotation.Pitch)) * (6.2831853f / 65536.0f);
                    const FVector Ahead{std::cos(Pitch) * std::cos(Yaw), std::cos(Pitch) * std::sin(Yaw),
                                        std::sin(Pitch), 0.0f};
                    const FVector PawnToSoldier = View.Soldier->Location - View.Player->Location;
                    bFramed = ToSoldier.Dot(Ahead) > std::cos(15.0f * 3.14159265f / 180.0f) &&
                              (View.Player->Location - Player->Location).Size() < PawnToSoldier.Size();
                    bFacing = std::abs(s16(View.Player->Rotation.Yaw - PawnToSoldier.ToRotator().Yaw)) < 600;
                    // Beside the pawn, not behind it: seen from the view,
                    // the soldier (and the gauge drawn on it) stands off the
                    // pawn by more than the two of them cover across.
                    const FVector ToPawn = View.Player->Location - Player->Location;
                    const FVector ToTarget = View.Soldier->Location - Player->Location;
                    const float Apart = std::fabs(std::atan2(ToPawn.X * ToTarget.Y - ToPawn.Y * ToTarget.X,
                                                             ToPawn.X * ToTarget.X + ToPawn.Y * ToTarget.Y));
                    const float Covered =
                        std::atan2(View.Player->CollisionRadius, std::hypot(ToPawn.X, ToPawn.Y)) +
                        std::atan2(View.Soldier->CollisionRadius, std::hypot(ToTarget.X, ToTarget.Y));
                    if (Apart <= Covered) HiddenFrames++;
                }
                if (!HalfAt && View.Soldier->Health > 0 && View.Soldier->Health < kOpponentHealth)
                    HalfAt = Frame;
                if (HalfAt && Frame == HalfAt + 3)
                {
                    host::SystemAllocationScope HostScope;
                    Gauge = host::DisplayedFrame();
                }
                if (!DownAt && View.Soldier->Health <= 0)
                {
                    DownAt = Frame;
                    PlayerHealth = View.Player->Health;
                }
                if (DownAt && Frame == DownAt + 4)
                {
                    bLetGo = !Player->LockedTarget && !(Player->HudModeFlags & KVTHUD_LockedOn) &&
                             (Player->ControlFlags & KVTCTRL_DrawAimOverlay);
                    host::SystemAllocationScope HostScope;
                    Plain = host::DisplayedFrame();
                    HoldButtons(0);
                }
            };
            ASSERT_EQ(Run(s32(kEnd)), 0);
            ASSERT_GT(LockedAt, 0u) << "L held never locked onto the soldier";
            EXPECT_LT(LockedAt, kHoldAt + 3);
            EXPECT_TRUE(bFramed) << "the view does not frame the locked soldier";
            EXPECT_EQ(HiddenFrames, 0u) << "frames with the locked soldier behind the pawn";
            EXPECT_TRUE(bFacing) << "the pawn does not face the locked soldier";
            ASSERT_GT(DownAt, 0u) << "the soldier stands after " << Shots.size() << " shots";
            EXPECT_GT(PlayerHealth, 0);
            EXPECT_TRUE(bLetGo) << "the lock holds on to the fallen soldier";
            // Every shot of his flew at the soldier (within a degree of the
            // line to it as it left), the first hit or not as the soldier
            // walks to its cover; a few brought it down.
            size_t Fired = 0;
            for (const FShot& Shot : Shots)
                if (Shot.Instigator != Soldier)
                {
                    Fired++;
                    const FVector Flat{Shot.Toward.X, Shot.Toward.Y, 0.0f, 0.0f};
                    EXPECT_GT(Shot.Velocity.NormalOrZero().Dot(Flat.NormalOrZero()), 0.9998f)
                        << "a shot off the soldier";
                }
            EXPECT_GE(Fired, 2u);
            EXPECT_LE(Fired, 16u) << "the fight takes too many shots";
            // The gauge shows the half health left around the mark; gone
            // with the lock.
            ASSERT_FALSE(Gauge.Pixels.empty());
            ASSERT_FALSE(Plain.Pixels.empty());
            EXPECT_GT(GaugePixels(Gauge), 20) << "no health gauge drawn";
            EXPECT_LT(GaugePixels(Plain), 5) << "a gauge without a lock";
            ExpectFrameMatches(Gauge, "lock_on_target_health", 12);
        });
}

// The way out waits for the fight: the player walking into the exit while
// the soldier stands ends nothing (no mission-end page, play goes on under
// the HUD); the soldier down, the player walking in again ends the mission.
TEST_F(SampleDiscOpponent, TheExitOpensOnlyOnceTheSoldierIsDown)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    RunInChild(
        [&]
        {
            constexpr size_t kPlaceAt = 10, kDownAt = 40, kOutAt = 44, kBackAt = 50, kEnd = 60;
            u32 TopWhileItStands = 0, TopAfter = 0;
            Script = [&](size_t Frame)
            {
                const FOpponentView View = FOpponentView::Find();
                if (!View.Complete()) return;
                View.Controller->AIFlags |= AIF_NoPerception;
                const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
                const FVector Exit = (kCampaignExitBox.Min + kCampaignExitBox.Max) * 0.5f;
                const auto Place = [&](float X, float Y) {
                    View.Level->SetActorLocation(View.Player, {X, Y, View.Player->Location.Z, 0});
                };
                if (Frame == kPlaceAt) Place(Exit.X, Exit.Y);
                if (Frame == kDownAt - 1) TopWhileItStands = Top ? Top->Id : 0;
                if (Frame == kDownAt) View.Soldier->Health = 0;
                if (Frame == kOutAt) Place(Exit.X - 200.0f, Exit.Y + 200.0f);
                if (Frame == kBackAt) Place(Exit.X, Exit.Y);
                if (Frame == kEnd - 1) TopAfter = Top ? Top->Id : 0;
            };
            ASSERT_EQ(Run(s32(kEnd)), 0);
            EXPECT_NE(TopWhileItStands, MissionEndPageHandler::kPageId) << "the exit opened past the soldier";
            EXPECT_EQ(TopAfter, MissionEndPageHandler::kPageId)
                << "the exit stays shut with the soldier down";
        });
}
} // namespace

// The lock and the shots reach alike: the soldier standing still at
// several ranges along the rooms' middle line, the player facing it from
// there (the view behind him) holds L and fires each time his last shot is
// gone: within the lock's range the lock takes the soldier and every range
// brings it down with two hits, one shot each (close, where a hit lies
// within the first tenth of a second of a shot's flight; at the end of its
// first stretch, about 640 units out, where each new stretch of its flight
// begins; and across the far room); beyond the lock's range (which the
// shots' flight outlasts) L held takes no lock.
TEST_F(SampleDiscOpponent, LockedOnTheShotsReachAndHurtWhereverTheLockIsTaken)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FCase
    {
        float Range;
        bool bLocks;
    };
    static_assert(kLockOnRange <= kShotSpeed * kShotLife, "a lock beyond the shots' flight");
    constexpr float kSoldierX = 800.0f;
    for (const FCase& Case : {FCase{120.0f, true}, FCase{300.0f, true}, FCase{640.0f, true},
                              FCase{660.0f, true}, FCase{900.0f, true}, FCase{kLockOnRange + 100.0f, false}})
    {
        SCOPED_TRACE(Case.Range);
        RunInChild(
            [&]
            {
                constexpr size_t kPlaceAt = 10, kHoldAt = 14, kEnd = 200;
                size_t LockedAt = 0, DownAt = 0, Fired = 0;
                std::vector<s32> Healths;
                std::set<AActor*> Seen;
                Script = [&](size_t Frame)
                {
                    const FOpponentView View = FOpponentView::Find();
                    if (!View.Complete() || Frame < kPlaceAt) return;
                    AKVTPlayerController* Player = AKVTPlayerController::CastObject(View.Player->Controller);
                    if (!Player) return;
                    if (Frame == kPlaceAt)
                    {
                        View.Controller->AIFlags |= AIF_NoPerception;
                        View.Controller->GoalList->CurrentGoal = nullptr;
                        View.Soldier->Velocity = View.Soldier->Acceleration = FVector{};
                        View.Level->SetActorLocation(View.Soldier,
                                                     {kSoldierX, 0.0f, View.Soldier->Location.Z, 0});
                        View.Level->SetActorLocation(
                            View.Player, {kSoldierX - Case.Range, 0.0f, View.Player->Location.Z, 0});
                        View.Player->Rotation.Yaw = 0;
                        Player->Rotation.Yaw = 0;
                        CutViewBehind(View.Player);
                        Healths.push_back(View.Soldier->Health);
                        return;
                    }
                    if (Frame < kHoldAt) return;
                    bool bInFlight = false;
                    for (AActor* Actor : View.Level->Actors)
                        if (Actor && Actor->IsA(AEProjectile::StaticClass()) &&
                            static_cast<AEProjectile*>(Actor)->GetInstigator() == View.Player)
                        {
                            bInFlight = true;
                            if (Seen.insert(Actor).second) Fired++;
                        }
                    const size_t Step = Frame - kHoldAt;
                    const bool bFire = Case.bLocks && !DownAt && Step % 10 < 2 && Step >= 4 && !bInFlight;
                    HoldButtons(PSP_CTRL_LTRIGGER | (bFire ? PSP_CTRL_SQUARE : 0u));
                    if (!LockedAt && Player->LockedTarget == View.Soldier) LockedAt = Frame;
                    if (View.Soldier->Health != Healths.back()) Healths.push_back(View.Soldier->Health);
                    if (!DownAt && View.Soldier->Health <= 0) DownAt = Frame;
                };
                ASSERT_EQ(Run(s32(kEnd)), 0);
                if (!Case.bLocks)
                {
                    EXPECT_EQ(LockedAt, 0u) << "a lock beyond the lock's range";
                    return;
                }
                EXPECT_GT(LockedAt, 0u) << "no lock within the lock's range";
                EXPECT_GT(DownAt, 0u) << "the soldier stands after " << Fired << " shots";
                const std::vector<s32> Expected = {kOpponentHealth, kOpponentHealth - kShotDamage, 0};
                EXPECT_EQ(Healths, Expected);
                EXPECT_EQ(Fired, 2u) << "shots that missed the still soldier";
            });
    }
}
