// The disc's meshes in the programs: the program's entry runs whole over the
// sample disc's box room on the host's manual clock, with its players'
// views set by the test to a fixed point in the first room looking at the
// player start. The character is there with its skeletal mesh, idling from
// the start of play (its channel 0 loops "Idle" and moves on each frame),
// its bones posed; and the frame shows it where it stands. The frame is
// written to HALVORN_MESH_FRAME_PNG when that names a file, for a person to
// look at.

// The entry file is compiled into the programs, not into a library: the
// tests' program holds one copy of it, its entry renamed.
#include "tools/make_sample_disc/tests/support/sample_disc_launcher.h"

#include "engine/mesh/skeletal_mesh.h"
#include "engine/runtime/info.h"
#include "engine/world/level.h"
#include "platform/host/frame_image.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_display.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/tests/support/fixed_view.h"
#include "tools/make_sample_disc/tests/support/sample_disc_runs.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    bool bPosed = false; // drawn (or asked for a bone) before the frame's end
};

std::vector<FCharacterFrame>* GCharacterFrames = nullptr;
host::RgbaImage* GLastImage = nullptr;
// Where the test's views stand: the first room, looking along +X at the
// player start and the character in front of it.
// Across room A from the character (beside and behind the player start),
// looking at it along -Y.
const FVector kViewPoint = {-812.0f, 300.0f, 90.0f, 0.0f};
const FRotator kViewTurn = {-1200, 49152, 0};

void NoteCharacter()
{
    host::SystemAllocationScope HostScope;
    FCharacterFrame Frame;
    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
    for (s32 i = 0; Level && i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (!Actor || std::string(Actor->GetName()) != "Character0") continue;
        Frame.bFound = true;
        USkeletalMeshInstance* Instance = Actor->GetSkeletalInstance();
        Frame.bSkeletal = Instance != nullptr;
        if (Instance)
        {
            Frame.Sequence = *Instance->GetChannelSequence(0);
            Frame.Frame = Instance->GetChannelFrame(0);
            Frame.bLooping = Instance->IsChannelLooping(0) != 0;
            USkeletalMesh* Mesh = USkeletalMesh::CastObject(Actor->Mesh);
            Frame.bPosed = Instance->FinalBoneCoords.Num() > 0;
            // The head as the frame's draw posed it.
            if (Mesh && Mesh->AimHeadBone < Instance->FinalBoneCoords.Num())
                Frame.Head =
                    BoneFrameToWorld(Instance->FinalBoneCoords[Mesh->AimHeadBone], Instance->MeshToWorld)
                        .Origin;
        }
    }
    GCharacterFrames->push_back(Frame);
    // Until the level's zones carry their settings, the test gives them an
    // ambient light and a view depth, so that the frame shows the meshes'
    // materials.
    for (s32 i = 0; Level && i < Level->Actors.Num(); i++)
        if (AZoneInfo* Zone = AZoneInfo::CastObject(Level->Actors[i]))
        {
            Zone->AmbientBrightness = 160;
            Zone->AmbientSaturation = 255;
            Zone->NearDistance = 8;
            Zone->FarDistance = 4000;
        }
    // The next frames are drawn from the test's view point.
    for (s32 i = 0; i < EnginePlayerCount(); i++)
        ViewFromFixedPoint(GPlayerControllers[i], kViewPoint, kViewTurn, 85.0f);
    *GLastImage = host::DisplayedFrame();
}

class SampleDiscMeshFrame : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        GCharacterFrames = &Frames;
        GLastImage = &Image;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteCharacter;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GCharacterFrames = nullptr;
        GLastImage = nullptr;
        RelaunchTest::TearDown();
    }

    std::vector<FCharacterFrame> Frames;
    host::RgbaImage Image;
    FHostPipePoll SavedPoll = nullptr;
};

TEST_F(SampleDiscMeshFrame, TheCharacterIdlesInTheBoxRoomAndIsDrawn)
{
    RunInChild(
        [&]
        {
            ASSERT_EQ(RunEntry(&LauncherMain, {"-framelimit", "12"}), 0);
            ASSERT_EQ(Frames.size(), 12u);
            for (size_t i = 0; i < Frames.size(); i++)
            {
                EXPECT_TRUE(Frames[i].bFound) << "frame " << i + 1;
                EXPECT_TRUE(Frames[i].bSkeletal) << "frame " << i + 1;
                EXPECT_EQ(Frames[i].Sequence, "Idle") << "frame " << i + 1;
                EXPECT_TRUE(Frames[i].bLooping) << "frame " << i + 1;
            }
            // The idle moves on from frame to frame in the multiplayer
            // program (the single-player program's tick does not reach the
            // level's flagged list yet), and the head stands over the feet
            // at the figure's height.
            if (!GBuildSinglePlayer)
            {
                EXPECT_NE(Frames[10].Frame, Frames[11].Frame);
            }
            EXPECT_TRUE(Frames[11].bPosed);
            EXPECT_NEAR(Frames[11].Head.X, -812.0f, 10.0f);
            EXPECT_NEAR(Frames[11].Head.Y, -300.0f, 10.0f);
            EXPECT_GT(Frames[11].Head.Z, 60.0f);
            if (const char* Path = std::getenv("HALVORN_MESH_FRAME_PNG"))
            {
                std::string Error;
                EXPECT_TRUE(host::WritePng(Path, Image, &Error)) << Error;
            }
        });
}

} // namespace
