// The disc's meshes in the programs: the program's entry runs whole over the
// sample disc's box room on the host's manual clock, with its players'
// views set by the test to a fixed point in the first room looking at the
// character. The character is there with its skeletal mesh, idling from the
// start of play in both programs (its channel 0 loops "Idle" and moves on
// each frame, and so does its pose), its bones posed where it stands. The
// single-player program's frames of the character and of a turning piece of
// the network map, seen from fixed points, match the PNG references under
// tests/frames (see support/frame_reference.h).

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/fixed_view.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/network_map.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// What each played frame leaves of the character.
struct FCharacterFrame
{
    bool bFound = false;
    bool bSkeletal = false;
    std::string Sequence;
    float Frame = -1.0f;
    bool bLooping = false;
    FVector Head = {};
    FVector Hand = {};   // the right hand, which the idle swings
    bool bPosed = false; // drawn (or asked for a bone) before the frame's end
};

// One fixed view of a run: the map, where the eye stands and where it looks.
struct FMeshView
{
    const char* Name;
    const char* Map;
    FVector Eye;
    FRotator Facing;
};

// Cases name their view.
void PrintTo(const FMeshView& View, std::ostream* Out)
{
    *Out << View.Name;
}

// The character stands at the box room's start - (300, 300), turned to
// yaw 8192; the network map's north piece at (-384, 384, 96).
const FMeshView kCharacterView = {
    "mesh_character", "BoxRoom.vnt", {-812.0f, -150.0f, 60.0f, 0.0f}, {-1200, 49152, 0}};
const FMeshView kMeshViews[] = {
    kCharacterView,
    {"mesh_piece", "LvM01A_Voidhold.vnt", {-384.0f, 230.0f, 200.0f, 0.0f}, {-6000, 16384, 0}},
};

// The frame from which the view is set, and the frame whose picture is
// taken (the view's own frame has been drawn and shown by then).
constexpr size_t kMeshViewFrame = 2;
constexpr size_t kMeshShotFrame = 6;

struct FMeshRun
{
    const FMeshView* View = nullptr;
    std::vector<FCharacterFrame> Frames;
    host::RgbaImage Shot;
};
FMeshRun* GRun = nullptr;

FCharacterFrame NoteCharacter(ULevel* Level)
{
    FCharacterFrame Frame;
    for (s32 i = 0; Level && i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (!Actor || std::string(Actor->GetName()) != "Character0") continue;
        Frame.bFound = true;
        USkeletalMeshInstance* Instance = Actor->GetSkeletalInstance();
        Frame.bSkeletal = Instance != nullptr;
        if (!Instance) continue;
        Frame.Sequence = *Instance->GetChannelSequence(0);
        Frame.Frame = Instance->GetChannelFrame(0);
        Frame.bLooping = Instance->IsChannelLooping(0) != 0;
        USkeletalMesh* Mesh = USkeletalMesh::CastObject(Actor->Mesh);
        Frame.bPosed = Instance->FinalBoneCoords.Num() > 0;
        if (!Mesh) continue;
        // The head and the hand as the frame's draw posed them.
        auto BonePlace = [&](s32 Bone)
        {
            return Bone >= 0 && Bone < Instance->FinalBoneCoords.Num()
                       ? BoneFrameToWorld(Instance->FinalBoneCoords[Bone], Instance->MeshToWorld).Origin
                       : FVector{};
        };
        Frame.Head = BonePlace(Mesh->AimHeadBone);
        for (s32 Bone = 0; Bone < Mesh->RefSkeleton.Num(); Bone++)
            if (std::string(*Mesh->RefSkeleton[Bone].Name) == "B R Hand") Frame.Hand = BonePlace(Bone);
    }
    return Frame;
}

// At the end of each played frame.
void NoteMeshFrame()
{
    host::SystemAllocationScope HostScope;
    FMeshRun& Run = *GRun;
    Run.Frames.push_back(NoteCharacter(GGameEngine ? GGameEngine->Level : nullptr));
    const size_t Played = Run.Frames.size();
    if (Played >= kMeshViewFrame)
        for (s32 i = 0; i < EnginePlayerCount(); i++)
            ViewFromFixedPoint(GPlayerControllers[i], Run.View->Eye, Run.View->Facing, 85.0f);
    // The screen at full brightness, whatever the profile says.
    GBrightnessFactor = 1.0f;
    if (Played == kMeshShotFrame) Run.Shot = host::DisplayedFrame();
}

class SampleDiscMeshFrame : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        GRun = &Run;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteMeshFrame;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GRun = nullptr;
        RelaunchTest::TearDown();
    }

    FMeshRun Run;
    FHostPipePoll SavedPoll = nullptr;
};

TEST_F(SampleDiscMeshFrame, TheCharacterIdlesInTheBoxRoomAndIsPosed)
{
    Run.View = &kCharacterView;
    RunInChild(
        [&]
        {
            ASSERT_EQ(RunEntry(&LauncherMain, {"BoxRoom.vnt", "-framelimit", "12"}), 0);
            ASSERT_EQ(Run.Frames.size(), 12u);
            for (size_t i = 0; i < Run.Frames.size(); i++)
            {
                EXPECT_TRUE(Run.Frames[i].bFound) << "frame " << i + 1;
                EXPECT_TRUE(Run.Frames[i].bSkeletal) << "frame " << i + 1;
                EXPECT_EQ(Run.Frames[i].Sequence, "Idle") << "frame " << i + 1;
                EXPECT_TRUE(Run.Frames[i].bLooping) << "frame " << i + 1;
            }
            // The idle moves on from frame to frame in both programs, and so
            // does the pose (the hand swings with it).
            for (size_t i = 2; i < Run.Frames.size(); i++)
                EXPECT_GT(Run.Frames[i].Frame, Run.Frames[i - 1].Frame) << "frame " << i + 1;
            const FVector Swing = Run.Frames[11].Hand - Run.Frames[3].Hand;
            EXPECT_GT(Swing.Size(), 0.01f);
            // The head stands over the feet at the figure's height.
            EXPECT_TRUE(Run.Frames[11].bPosed);
            EXPECT_NEAR(Run.Frames[11].Head.X, -812.0f, 10.0f);
            EXPECT_NEAR(Run.Frames[11].Head.Y, -300.0f, 10.0f);
            EXPECT_GT(Run.Frames[11].Head.Z, 60.0f);
        });
}

class SampleDiscMeshLook : public SampleDiscMeshFrame, public ::testing::WithParamInterface<FMeshView>
{
};

TEST_P(SampleDiscMeshLook, TheMeshIsDrawnAsItsReferenceShows)
{
    // The multiplayer program shows its network error page over a map it
    // was not sent to by a session.
    if (!GBuildSinglePlayer) GTEST_SKIP() << "the single-player program's frames";
    Run.View = &GetParam();
    RunInChild(
        [&]
        {
            ASSERT_EQ(RunEntry(&LauncherMain, {Run.View->Map, "-framelimit", "6"}), 0);
            ASSERT_GE(Run.Frames.size(), kMeshShotFrame);
            ExpectFrameMatches(Run.Shot, Run.View->Name, 12);
        });
}

INSTANTIATE_TEST_SUITE_P(Views, SampleDiscMeshLook, ::testing::ValuesIn(kMeshViews),
                         [](const ::testing::TestParamInfo<FMeshView>& Info) { return Info.param.Name; });

} // namespace
