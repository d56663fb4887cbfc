// The box room's effects as the programs play them: the first room's sparks
// (spawned at their rate, moving under their start velocities and gravity,
// fading and dying at the end of their lifetimes, drawn in every frame and
// seen close up), the decal the second room's projector casts on its floor
// (attached to the floor's node, clipped to the projector's frustum, and
// seen in the frame),
// the second room's fog, and the shining walls of the first room, whose
// environment stage the render device draws as a second pass over the wall
// sections (the frame's list generates texture coordinates for it and calls
// the section's list again). Frames are compared with the PNG references
// under tests/frames (support/frame_reference.h).
#include "tests/support/sample_disc_launcher.h"

#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/platform_render.h"
#include "engine/render/projector_render_info.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/fixed_view.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/level_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// A namespace of its own: the test programs compile their files in groups.
namespace sample_disc_effects
{
constexpr s32 kYawHalfTurn = 32768;

// One fixed view of the effects: where the eye stands, where it looks, and
// the frame whose picture and display list are taken.
struct FEffectView
{
    const char* Name;
    FVector Eye;
    FRotator Facing;
    size_t ShotFrame;
};

void PrintTo(const FEffectView& View, std::ostream* Out)
{
    *Out << View.Name;
}

// The sparks from the first room's middle, late enough for the sparks to
// have filled their pool and for the first of them to have died; the sparks
// close up, a little from above, in the last frame of the programs' fixed
// start-up steps (the single-player program's later steps follow the test's
// clock); the decal from above in the second room, fogged.
const FEffectView kSparksView = {"room_a_sparks", {-420.0f, -10.0f, 64.0f, 0.0f}, {0, 4840, 0}, 90};
const FEffectView kSparksCloseView = {
    "room_a_sparks_close", {-330.0f, 40.0f, 72.0f, 0.0f}, {-1200, 4500, 0}, 29};
const FEffectView kDecalView = {
    "room_b_decal", {760.0f, 100.0f, 150.0f, 0.0f}, {-5600, kYawHalfTurn + 1800, 0}, 6};
// The frame at which the view is set.
constexpr size_t kSetViewFrame = 2;

// One particle slot as a frame left it.
struct FSlotState
{
    bool bAlive;
    float Age, Lifetime;
    FVector Location, SpawnLocation, Velocity;
    u8 Alpha;
};
// The sparks as a frame left them.
struct FSparksState
{
    bool bFound = false;
    FVector EmitterAt;
    s32 SpawnCount = 0;
    std::vector<FSlotState> Slots;
};

// What a run saw.
struct FEffectsRun
{
    const FEffectView* View = nullptr;
    size_t Frames = 0;
    std::vector<FSparksState> Sparks; // one a frame
    // The vertex counts of the sprite-layout triangle draws in each frame's
    // display list.
    std::vector<std::vector<u32>> SpriteDraws;
    // The projector's record and the node entries it has on the model.
    bool bProjectorFound = false;
    bool bProjectorHasRecord = false;
    s32 RecordCount = 0;
    FVector ProjectorAt;
    struct FEntry
    {
        FVector Normal;
        s32 Zone;
        std::vector<FVector> Polygon;
    };
    std::vector<FEntry> Entries;
    // The second room's zone settings as loaded.
    u32 FogZoneFlags = 0;
    float FogNear = 0.0f, FogFar = 0.0f;
    // The shot frame's picture and its display list's commands.
    host::RgbaImage Shot;
    std::vector<host::ge::Decoded> Commands;
    // The first room's walls: their skins, whether their mesh keeps its
    // whole-mesh list, and the GE addresses of that list and of the
    // sections' lists.
    bool bWallsFound = false;
    s32 WallSkins = -1;
    u32 WallWholeMeshWord = 0;
    u32 WallWholeMeshList = 0;
    std::vector<u32> WallSectionLists;
};
FEffectsRun* GRun = nullptr;
host::GeRecorder* GRecorder = nullptr;

AActor* FindActor(ULevel* Level, const char* Name)
{
    for (AActor* Actor : Level->Actors)
        if (Actor && std::strcmp(Actor->GetName(), Name) == 0) return Actor;
    return nullptr;
}

void NoteSparks(FEffectsRun& Run, ULevel* Level)
{
    FSparksState State;
    AEmitter* Sparks = AEmitter::CastObject(FindActor(Level, kSampleDiscSparksName));
    if (Sparks && Sparks->ParticleSystems.Num() == 1 && Sparks->ParticleSystems[0])
    {
        const UParticleEmitter* E = Sparks->ParticleSystems[0];
        State.bFound = true;
        State.EmitterAt = Sparks->Location;
        State.SpawnCount = E->SpawnCount;
        for (s32 i = 0; i < E->Particles.Num(); i++)
        {
            const FParticle& P = E->Particles[i];
            State.Slots.push_back({i < E->ActiveSlots && (P.ParticleFlags & PF_Alive) != 0, P.Age, P.Lifetime,
                                   P.Location, P.SpawnLocation, P.Velocity, P.Color.A});
        }
    }
    Run.Sparks.push_back(std::move(State));
}

void NoteWalls(FEffectsRun& Run, ULevel* Level)
{
    const AActor* Walls = FindActor(Level, "Room1WallsActor");
    const UStaticMesh* Mesh = Walls ? Walls->StaticMesh : nullptr;
    Run.bWallsFound = Mesh && Mesh->m_displayList;
    if (!Run.bWallsFound) return;
    const auto Address = [](u32 Offset) { return host::GeAddress(GPSPOfflineBlockBase + Offset) & 0xFFFFFF; };
    Run.WallSkins = Walls->MaterialOverrides.Num();
    Run.WallWholeMeshWord = Mesh->m_displayList->m_MeshDisplayList;
    Run.WallWholeMeshList = Address(Mesh->m_displayList->ListOffset);
    for (const FStaticMeshSection& Section : Mesh->Sections.Array)
        if (Section.DisplayList) Run.WallSectionLists.push_back(Address(Section.DisplayList->ListOffset));
}

void NoteProjector(FEffectsRun& Run, ULevel* Level)
{
    AProjector* Decal = AProjector::CastObject(FindActor(Level, kSampleDiscDecalName));
    Run.bProjectorFound = Decal != nullptr;
    if (!Decal || !Level->Model) return;
    Run.ProjectorAt = Decal->Location;
    UProjectorRenderInfo* Info = Decal->ProjectorRenderInfo;
    Run.bProjectorHasRecord = Info != nullptr;
    Run.RecordCount = Info ? Info->RefCount : 0;
    Run.Entries.clear();
    const UModel* Model = Level->Model;
    for (const FModelNode& Node : Model->Nodes)
        for (const FNodeProjector& Entry : Node.Projectors)
        {
            if (Entry.RenderInfo != Info) continue;
            FEffectsRun::FEntry Out;
            Out.Normal = {Node.Plane.X, Node.Plane.Y, Node.Plane.Z, 0.0f};
            Out.Zone = Node.FrontZone;
            for (const FVector& P : Entry.Polygon)
                Out.Polygon.push_back(P);
            Run.Entries.push_back(std::move(Out));
        }
    if (Model->ZoneCount > 2)
        if (const AZoneInfo* Zone = Model->Zones[2].ZoneActor)
        {
            Run.FogZoneFlags = Zone->ZoneFlags;
            Run.FogNear = Zone->FogNear;
            Run.FogFar = Zone->FogFar;
        }
}

// The vertex counts of the last queued list's triangle draws whose vertices
// have the sprites' layout (float texture coordinates, a 32-bit colour, a
// float position).
std::vector<u32> SpriteTriangleDraws()
{
    constexpr u32 kSpriteVertexType = 415;
    constexpr u32 kTriangles = 3;
    std::vector<u32> Counts;
    if (GRecorder->Lists.empty()) return Counts;
    u32 VertexType = 0;
    for (const host::ge::Decoded& C : GRecorder->DecodeQueued(GRecorder->Lists.size() - 1).Commands)
        if (C.Op == host::ge::VTYPE)
            VertexType = C.Argument;
        else if (C.Op == host::ge::PRIM && (C.Argument >> 16 & 7) == kTriangles &&
                 VertexType == kSpriteVertexType)
            Counts.push_back(C.Argument & 0xFFFF);
    return Counts;
}

// At the end of each played frame.
void NoteEffectsFrame()
{
    host::SystemAllocationScope HostScope;
    FEffectsRun& Run = *GRun;
    Run.Frames++;
    if (Run.Frames >= kSetViewFrame)
        ViewFromFixedPoint(GPlayerControllers[0], Run.View->Eye, Run.View->Facing, 90.0f);
    GBrightnessFactor = 1.0f;
    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
    if (!Level) return;
    NoteSparks(Run, Level);
    Run.SpriteDraws.push_back(SpriteTriangleDraws());
    if (Run.Frames == Run.View->ShotFrame)
    {
        NoteProjector(Run, Level);
        NoteWalls(Run, Level);
        Run.Shot = host::DisplayedFrame();
        if (!GRecorder->Lists.empty())
            Run.Commands = GRecorder->DecodeQueued(GRecorder->Lists.size() - 1).Commands;
    }
}

class SampleDiscEffects : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteEffectsFrame;
        GRun = &Run;
        GRecorder = &Recorder;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GRun = nullptr;
        GRecorder = nullptr;
        RelaunchTest::TearDown();
    }
    // Plays the box room up to View's shot frame.
    void Play(const FEffectView& View)
    {
        Run.View = &View;
        const std::string Limit = std::to_string(View.ShotFrame + 1);
        ASSERT_EQ(RunEntry(&LauncherMain, {"BoxRoom.vnt", "-framelimit", Limit.c_str()}), 0);
        ASSERT_GE(Run.Frames, View.ShotFrame);
    }

    FEffectsRun Run;
    host::GeRecorder Recorder;
    FHostPipePoll SavedPoll = nullptr;
};

// The sparks in both programs: every live spark keeps to its settings, the
// pool fills at the spawn rate, sparks fade before they die, die at the end
// of their lifetimes and their slots take new sparks.
TEST_F(SampleDiscEffects, TheSparksSpawnMoveFadeAndDieAsTheirSettingsSay)
{
    RunInChild(
        [&]
        {
            Play(kSparksView);
            const FSparkSettings& S = kSampleDiscSparks;
            ASSERT_FALSE(Run.Sparks.empty());
            ASSERT_TRUE(Run.Sparks.back().bFound) << "the map's emitter actor with its one sprite emitter";
            ASSERT_EQ(Run.Sparks.back().Slots.size(), size_t(S.MaxParticles));

            constexpr float kSlack = 0.5f;
            s32 Checked = 0, Fading = 0;
            for (size_t f = 0; f < Run.Sparks.size(); f++)
                for (size_t i = 0; i < Run.Sparks[f].Slots.size(); i++)
                {
                    const FSlotState& P = Run.Sparks[f].Slots[i];
                    if (!P.bAlive) continue;
                    const std::string Where = "frame " + std::to_string(f + 1) + " slot " + std::to_string(i);
                    Checked++;
                    EXPECT_GE(P.Lifetime, S.LifetimeMin - 1e-4f) << Where;
                    EXPECT_LE(P.Lifetime, S.LifetimeMax + 1e-4f) << Where;
                    EXPECT_GE(P.Age, 0.0f) << Where;
                    EXPECT_LE(P.Age, P.Lifetime) << Where << ": alive past its lifetime";
                    // Born at the emitter, then carried by its velocity,
                    // which gravity alone changes.
                    EXPECT_LT((P.SpawnLocation - Run.Sparks[f].EmitterAt).Size(), kSlack) << Where;
                    EXPECT_LE(std::fabs(P.Velocity.X), S.SpeedAcross + kSlack) << Where;
                    EXPECT_LE(std::fabs(P.Velocity.Y), S.SpeedAcross + kSlack) << Where;
                    const float Fall = S.Gravity * P.Age;
                    EXPECT_GE(P.Velocity.Z, S.SpeedUpMin + Fall - 2.0f) << Where;
                    EXPECT_LE(P.Velocity.Z, S.SpeedUpMax + Fall + 2.0f) << Where;
                    const FVector Moved = P.Location - P.SpawnLocation;
                    EXPECT_LE(std::fabs(Moved.X), S.SpeedAcross * P.Age + kSlack) << Where;
                    EXPECT_LE(std::fabs(Moved.Y), S.SpeedAcross * P.Age + kSlack) << Where;
                    // Opaque until the fade starts, fading after.
                    if (P.Age < S.FadeOutStart - 0.01f)
                    {
                        EXPECT_EQ(P.Alpha, 255) << Where;
                    }
                    if (P.Age > S.FadeOutStart + 0.05f)
                    {
                        EXPECT_LT(P.Alpha, 255) << Where;
                        Fading++;
                    }
                }
            EXPECT_GT(Checked, 100);
            EXPECT_GT(Fading, 0);

            // Deaths: a slot whose spark was near its end holds, a frame
            // later, nothing or a younger spark.
            s32 Deaths = 0;
            for (size_t f = 1; f < Run.Sparks.size(); f++)
                for (size_t i = 0; i < Run.Sparks[f].Slots.size() && i < Run.Sparks[f - 1].Slots.size(); i++)
                {
                    const FSlotState& Was = Run.Sparks[f - 1].Slots[i];
                    const FSlotState& Now = Run.Sparks[f].Slots[i];
                    if (Was.bAlive && (!Now.bAlive || Now.Age < Was.Age)) Deaths++;
                }
            float Oldest = 0.0f;
            for (const FSparksState& Frame : Run.Sparks)
                for (const FSlotState& P : Frame.Slots)
                    if (P.bAlive) Oldest = std::fmax(Oldest, P.Age);
            EXPECT_GT(Deaths, 0) << "no spark ever died; the oldest was " << Oldest << " s old";

            // The rate: between two frames, the spawns counted match the
            // time that passed (the age gained by a spark alive in both).
            const FSparksState& Last = Run.Sparks.back();
            bool bMeasured = false;
            for (size_t f = Run.Sparks.size() / 2; f + 1 < Run.Sparks.size() && !bMeasured; f++)
            {
                const FSparksState& Then = Run.Sparks[f];
                for (size_t i = 0; i < Last.Slots.size() && !bMeasured; i++)
                {
                    // The same spark in both frames: alive, with its lifetime
                    // and birthplace.
                    const FSlotState& A = Then.Slots[i];
                    const FSlotState& B = Last.Slots[i];
                    if (!A.bAlive || !B.bAlive || A.Lifetime != B.Lifetime ||
                        (A.SpawnLocation - B.SpawnLocation).SizeSquared() != 0.0f || B.Age < A.Age)
                        continue;
                    const float Elapsed = B.Age - A.Age;
                    if (Elapsed < 0.2f) continue;
                    const float Spawned = float(Last.SpawnCount - Then.SpawnCount);
                    EXPECT_NEAR(Spawned, S.Rate * Elapsed, 2.0f) << "over " << Elapsed << " s";
                    bMeasured = true;
                }
            }
            EXPECT_TRUE(bMeasured);
            s32 Alive = 0;
            for (const FSlotState& P : Last.Slots)
                Alive += P.bAlive ? 1 : 0;
            // About rate x mean lifetime once the first have died.
            const float Expected = S.Rate * 0.5f * (S.LifetimeMin + S.LifetimeMax);
            EXPECT_NEAR(float(Alive), Expected, 0.25f * Expected);

            // Every frame seen from the fixed view draws every live spark:
            // one triangle list of six vertices a spark. (Their vertices come
            // from the per-frame pool, which must not run dry as the frames
            // go by.) The list last queued when a frame ends is the one the
            // frame before drew, whose sparks that frame noted.
            ASSERT_EQ(Run.SpriteDraws.size(), Run.Sparks.size());
            for (size_t f = kSetViewFrame + 1; f < Run.Sparks.size(); f++)
            {
                s32 Live = 0;
                for (const FSlotState& P : Run.Sparks[f - 1].Slots)
                    Live += P.bAlive ? 1 : 0;
                if (Live == 0) continue;
                const std::vector<u32>& Draws = Run.SpriteDraws[f];
                EXPECT_NE(std::find(Draws.begin(), Draws.end(), u32(6 * Live)), Draws.end())
                    << "frame " << f << ": no draw of its " << Live << " sparks";
            }
        });
}

// The sparks close up: a fountain of small glowing sprites rising from the
// floor and falling back, added to the wall behind them.
TEST_F(SampleDiscEffects, TheSparksCloseUp)
{
    if (!GBuildSinglePlayer) GTEST_SKIP() << "the single-player program's frames";
    RunInChild(
        [&]
        {
            Play(kSparksCloseView);
            ASSERT_TRUE(Run.Sparks.back().bFound);
            // Bright, warm pixels where the sparks are, near the picture's
            // middle.
            s32 Bright = 0;
            const s32 W = s32(Run.Shot.Width), H = s32(Run.Shot.Height);
            for (s32 y = H / 8; y < H; y++)
                for (s32 x = W / 4; x < 3 * W / 4; x++)
                {
                    const u8* Px = &Run.Shot.Pixels[4 * size_t(y * W + x)];
                    if (Px[0] > 230 && Px[1] > 150 && Px[2] < Px[1]) Bright++;
                }
            EXPECT_GT(Bright, 150) << "the sparks' bright pixels";
            ExpectFrameMatches(Run.Shot, kSparksCloseView.Name, 12);
        });
}

// The projector casts its decal on the second room's floor when the map
// begins play, and the frame shows it through the fog of that room.
TEST_F(SampleDiscEffects, TheProjectorsDecalLiesOnTheSecondRoomsFloorAndIsDrawn)
{
    if (!GBuildSinglePlayer) GTEST_SKIP() << "the single-player program's frames";
    RunInChild(
        [&]
        {
            Play(kDecalView);
            ASSERT_TRUE(Run.bProjectorFound);
            ASSERT_TRUE(Run.bProjectorHasRecord) << "attached when the map began play";
            ASSERT_FALSE(Run.Entries.empty()) << "no node of the model took the projection";
            EXPECT_EQ(Run.RecordCount, 1 + s32(Run.Entries.size()))
                << "one count a node entry, one the projector's";
            for (const FEffectsRun::FEntry& Entry : Run.Entries)
            {
                EXPECT_GT(Entry.Normal.Z, 0.99f) << "a floor node";
                EXPECT_EQ(Entry.Zone, 2) << "the second room's floor";
                // Clipped to the frustum (the floor is larger than the
                // decal), lifted half a unit off the floor. The parallel
                // frustum's sides stand across the picture's diagonals: a
                // square turned by 45 degrees whose corners lie the
                // picture's width (160 units) from its middle.
                ASSERT_GE(Entry.Polygon.size(), 3u);
                float Reach = 0.0f;
                for (const FVector& P : Entry.Polygon)
                {
                    EXPECT_NEAR(P.Z, 0.5f, 1e-3f);
                    const float Manhattan =
                        std::fabs(P.X - Run.ProjectorAt.X) + std::fabs(P.Y - Run.ProjectorAt.Y);
                    EXPECT_LE(Manhattan, 160.0f + 1e-2f);
                    Reach = std::fmax(Reach, Manhattan);
                }
                EXPECT_NEAR(Reach, 160.0f, 1e-2f) << "the whole frustum lies on the floor";
            }
            EXPECT_TRUE(Run.FogZoneFlags & 0x4) << "the second room's zone is fogged";
            EXPECT_LT(Run.FogNear, Run.FogFar);

            // The decal's yellow ring shows on the floor.
            s32 Yellow = 0;
            for (size_t i = 0; i + 3 < Run.Shot.Pixels.size(); i += 4)
            {
                const u8 R = Run.Shot.Pixels[i], G = Run.Shot.Pixels[i + 1], B = Run.Shot.Pixels[i + 2];
                if (R > 120 && G > 100 && B < R / 2) Yellow++;
            }
            EXPECT_GT(Yellow, 200) << "the decal's yellow pixels";
            ExpectFrameMatches(Run.Shot, kDecalView.Name, 12);
        });
}

// The first room's walls: after each wall section's list, the device
// switches the GE to coordinates generated from the normals through a
// texture matrix, calls the section's list again and switches back.
TEST_F(SampleDiscEffects, TheShiningWallsSecondStageIsASecondPassWithGeneratedCoordinates)
{
    RunInChild(
        [&]
        {
            Play(kSparksView);
            ASSERT_FALSE(Run.Commands.empty());
            constexpr u8 kTextureMap = 0xC0, kTextureMatrix = 0x40, kTextureMatrixData = 0x41;
            constexpr u32 kGeneratedFromNormals = 1 | 2 << 8, kVertexCoordinates = 2 << 8;
            s32 Passes = 0;
            const auto& C = Run.Commands;
            for (size_t i = 0; i < C.size(); i++)
            {
                if (C[i].Op != kTextureMap || C[i].Argument != kGeneratedFromNormals) continue;
                Passes++;
                // The matrix came just before: its start and twelve words.
                size_t Matrix = i;
                while (Matrix > 0 && C[Matrix].Op != kTextureMatrix)
                    Matrix--;
                ASSERT_EQ(C[Matrix].Op, kTextureMatrix);
                s32 Words = 0;
                for (size_t k = Matrix + 1; k < i; k++)
                    Words += C[k].Op == kTextureMatrixData ? 1 : 0;
                EXPECT_EQ(Words, 12);
                // Then the section's list once more, then the vertices'
                // own coordinates again.
                size_t k = i + 1;
                s32 Calls = 0;
                while (k < C.size() && !(C[k].Op == kTextureMap && (C[k].Argument & 3) == 0))
                    Calls += C[k++].Op == host::ge::CALL ? 1 : 0;
                ASSERT_LT(k, C.size()) << "generation never switched off";
                EXPECT_EQ(C[k].Argument, kVertexCoordinates);
                EXPECT_GE(Calls, 1);
            }
            EXPECT_GE(Passes, 1) << "no second pass for the shining walls";

            // The walls wear no skin: they are drawn by their mesh's
            // whole-mesh list, and their shine follows it as a second call
            // of their section's list.
            ASSERT_TRUE(Run.bWallsFound);
            EXPECT_EQ(Run.WallSkins, 0);
            EXPECT_NE(Run.WallWholeMeshWord, 0u);
            ASSERT_FALSE(Run.WallSectionLists.empty());
            bool bShineAfterWholeMesh = false;
            for (size_t i = 0; i < C.size(); i++)
            {
                if (C[i].Op != host::ge::CALL || (C[i].Argument & 0xFFFFFF) != Run.WallWholeMeshList)
                    continue;
                size_t k = i + 1;
                while (k < C.size() && !(C[k].Op == kTextureMap && C[k].Argument == kGeneratedFromNormals))
                    k++;
                for (; k < C.size() && !(C[k].Op == kTextureMap && (C[k].Argument & 3) == 0); k++)
                    if (C[k].Op == host::ge::CALL &&
                        std::count(Run.WallSectionLists.begin(), Run.WallSectionLists.end(),
                                   C[k].Argument & 0xFFFFFF))
                        bShineAfterWholeMesh = true;
            }
            EXPECT_TRUE(bShineAfterWholeMesh) << "the walls' whole-mesh list is not followed by their shine";
        });
}

} // namespace sample_disc_effects
