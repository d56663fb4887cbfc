// The box room as the single-player program draws it from fixed view points
// the test sets (the player controller's place and facing, with no pawn to
// follow): which rooms' geometry each view draws (through the doorway's
// portal, or not when the doorway is out of view), and the frames the GE
// draws against the PNG references under tests/frames (see
// support/frame_reference.h).
#include "tests/support/sample_disc_launcher.h"

#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"
#include "engine/mesh/static_mesh.h"
#include "game/player/player_controller.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/fixed_view.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// One fixed view: where the eye stands and where it looks.
struct FLookView
{
    const char* Name;
    FVector Eye;
    FRotator Facing;
};

// Cases name their view.
void PrintTo(const FLookView& View, std::ostream* Out)
{
    *Out << View.Name;
}

constexpr s32 kYawHalfTurn = 32768;
// The two player starts' height above the floor.
constexpr float kEyeHeight = 64.0f;

const FLookView kLookViews[] = {
    {"room_a_to_doorway", {-768.0f, 0.0f, kEyeHeight, 0.0f}, {0, 0, 0}},
    {"room_a_away", {-512.0f, 0.0f, kEyeHeight, 0.0f}, {0, kYawHalfTurn, 0}},
    {"room_b_to_doorway", {768.0f, 0.0f, kEyeHeight, 0.0f}, {0, kYawHalfTurn, 0}},
    {"room_b_away", {512.0f, 0.0f, kEyeHeight, 0.0f}, {0, 0, 0}},
};

// The frame at which the view is set, and the frame whose picture is taken
// (the view's own frame has been drawn and shown by then).
constexpr size_t kSetViewFrame = 2;
constexpr size_t kShotFrame = 5;

// What a run of one view saw.
struct FLookRun
{
    const FLookView* View = nullptr;
    size_t Frames = 0;
    // Static-mesh draws by actor name in the shot frame.
    std::map<std::string, s32> MeshDraws;
    host::RgbaImage Shot;
};
FLookRun* GLook = nullptr;

// Counts the static-mesh draws, then hands them to the back end beneath; it
// adds no part of its own.
class FCountingMeshDraws : public FLayeredRenderBackend
{
public:
    FCountingMeshDraws() : FLayeredRenderBackend(0) {}
    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh) override
    {
        if (bCounting && Record && Record->Actor)
        {
            host::SystemAllocationScope HostScope;
            GLook->MeshDraws[Record->Actor->GetName()]++;
        }
        Below->DrawStaticMeshActor(Record, View, Lights, Mesh);
    }
    bool bCounting = false;
};
// Laid over the console's back end once it can draw, and left there.
FCountingMeshDraws* GCountingDraws = nullptr;

void PlaceView(const FLookView& View)
{
    ViewFromFixedPoint(GPlayerControllers[0], View.Eye, View.Facing, 90.0f); // the disc's default view
    // The rooms alone: the aim overlay, which follows the player's pawn (far
    // from these views), is not drawn.
    if (AKVTPlayerController* Player = AKVTPlayerController::CastObject(GPlayerControllers[0]))
        Player->ControlFlags &= ~KVTCTRL_DrawAimOverlay;
}

// At the end of each played frame.
void NoteLookFrame()
{
    FLookRun& Run = *GLook;
    Run.Frames++;
    if (!GCountingDraws && RenderBackendFor(RBP_StaticMeshDraw))
    {
        host::SystemAllocationScope HostScope;
        GCountingDraws = new FCountingMeshDraws;
    }
    if (Run.Frames >= kSetViewFrame) PlaceView(*Run.View);
    // The screen at full brightness, whatever the profile says.
    GBrightnessFactor = 1.0f;
    // The next frame's draws are the shot frame's.
    if (GCountingDraws) GCountingDraws->bCounting = Run.Frames + 1 == kShotFrame;
    if (Run.Frames == kShotFrame)
    {
        host::SystemAllocationScope HostScope;
        Run.Shot = host::DisplayedFrame();
    }
}

class SampleDiscLook : public RelaunchTest, public ::testing::WithParamInterface<FLookView>
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteLookFrame;
        Run.View = &GetParam();
        GLook = &Run;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GLook = nullptr;
        RelaunchTest::TearDown();
    }

    FLookRun Run;
    FHostPipePoll SavedPoll = nullptr;
};

TEST_P(SampleDiscLook, TheViewDrawsItsRoomsAndMatchesItsReference)
{
    // The multiplayer program shows its network error page over a map it
    // was not sent to by a session.
    if (!GBuildSinglePlayer) GTEST_SKIP() << "the single-player program's frames";
    const FLookView& View = GetParam();
    RunInChild(
        [&]
        {
            ASSERT_EQ(RunEntry(&LauncherMain, {"BoxRoom.vnt", "-framelimit", "6"}), 0);
            ASSERT_GE(Run.Frames, kShotFrame);

            // Visibility: the eye's room is drawn; the other room only when
            // the doorway is in view.
            const bool bInA = View.Eye.X < 0.0f;
            const bool bFacesDoorway = std::string(View.Name).find("to_doorway") != std::string::npos;
            const std::string Own = bInA ? "Room1" : "Room2";
            const std::string Other = bInA ? "Room2" : "Room1";
            for (const char* Surface : {"Floor", "Walls", "Ceiling"})
            {
                EXPECT_EQ(Run.MeshDraws[Own + Surface + "Actor"], 1) << View.Name << " " << Own << Surface;
                EXPECT_EQ(Run.MeshDraws[Other + Surface + "Actor"], bFacesDoorway ? 1 : 0)
                    << View.Name << " " << Other << Surface;
            }

            // The picture (level frames are exact up to a little rounding).
            ExpectFrameMatches(Run.Shot, View.Name, 12);
        });
}

INSTANTIATE_TEST_SUITE_P(Views, SampleDiscLook, ::testing::ValuesIn(kLookViews),
                         [](const ::testing::TestParamInfo<FLookView>& Info) { return Info.param.Name; });

} // namespace
