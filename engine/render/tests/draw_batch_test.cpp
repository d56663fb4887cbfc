// The draw batch: runs batched by type and material in list and direct mode,
// the projection, virtual resolution, the direct buffers' capacity and
// parity, refused flushes, the HUD's nearest filtering, and the small
// streams and solid textures.
#include "engine/render/draw_batch.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/tests/support/test_player.h"

#include "core/io/block_file.h"
#include "core/tests/support/object_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Drives a draw batch against a fake render interface and checks the vertices, batches and calls
// that fake recorded. List tiles gather in the batch's own Vertices array until a change of type
// or material, FlushList or BeginDrawing sends them. Direct tiles go between BeginDrawing and
// EndDrawing into the global GDrawBatchBuffers, written by AddTile or by a caller through
// GetPrimitiveSlots followed by CommitPrimitive. The fixture supplies a 480 by 272 viewport,
// materials of a chosen size and ready-made tiles; the stream and solid texture tests at the end
// need none of it.
class DrawBatchTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Viewport = Make<UTestViewport>();
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
    }
    // Names come from Count, which starts at 0 again for every test because gtest builds a new
    // fixture, so they are unique only within one test.
    template <class T> T* Make()
    {
        FName Name = FName::FromText(("B" + std::to_string(Count++)).c_str(), 1);
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("BatchTests", 1)), Name) T;
    }
    UMaterial* Bitmap(s32 USize, s32 VSize)
    {
        auto* B = Make<UProxyBitmapMaterial>();
        // The clear starts after the UObject part, so what that base set up at construction
        // survives. It has to run before the sizes are stored, or it would wipe them.
        std::memset(reinterpret_cast<u8*>(B) + sizeof(UObject), 0,
                    sizeof(UProxyBitmapMaterial) - sizeof(UObject));
        B->USize = USize;
        B->VSize = VSize;
        return B;
    }
    // A sprite needs only its top-left and bottom-right corners; the other two stay zero from T{}.
    // The texture rectangle runs from 0,0 to 8,8 texels, so tests pick the bitmap size to get a
    // known fraction.
    static FDrawBatchTile Sprite(UMaterial* M, float X1, float Y1, float X2, float Y2)
    {
        FDrawBatchTile T{};
        T.TopLeftX = X1, T.TopLeftY = Y1, T.BottomRightX = X2, T.BottomRightY = Y2;
        T.Color = FColor{1, 2, 3, 4};
        T.U2 = 8, T.V2 = 8;
        T.bSprite = 1;
        T.Material = M;
        return T;
    }
    static FDrawBatchTile Quad(UMaterial* M)
    {
        FDrawBatchTile T = Sprite(M, 0, 0, 10, 10);
        T.bSprite = 0;
        // Only the non-zero parts of the two extra corners are set. TopRightY and BottomLeftX stay
        // 0 from the sprite, which gives (0,0), (10,0), (10,10) and (0,10).
        T.TopRightX = 10, T.BottomLeftY = 10;
        return T;
    }
    // The fake keeps the bytes of the latest list draw only, so check the size of DrawnBytes
    // before indexing, and read the vertices before another flush replaces them.
    const FDrawBatchVertex* Drawn() const
    {
        return reinterpret_cast<const FDrawBatchVertex*>(RI.DrawnBytes.data());
    }

    UTestViewport* Viewport = nullptr;
    FFakeRenderInterface RI;
    FFakeTransformState Transforms;
    s32 Count = 0;
};

TEST_F(DrawBatchTest, ProjectionMapsTheScreenToClipSpace)
{
    FDrawBatch Batch(Viewport, &RI);
    EXPECT_EQ(Batch.Width, 480);
    EXPECT_EQ(Batch.Height, 272);
    EXPECT_EQ(Batch.RenderInterface, &RI);
    // The mapping is shifted by half a pixel: X becomes (X - 0.5) / 240 - 1, so 240.5 gives 0 and
    // 0.5 gives -1. Y is flipped, 1 - (Y - 0.5) / 136, so the top edge is +1.
    const FPlane Centre = Batch.Projection.TransformPoint(FVector{240.5f, 136.5f, 0, 0});
    EXPECT_FLOAT_EQ(Centre.X, 0.0f);
    EXPECT_FLOAT_EQ(Centre.Y, 0.0f);
    const FPlane Corner = Batch.Projection.TransformPoint(FVector{0.5f, 0.5f, 0, 0});
    EXPECT_FLOAT_EQ(Corner.X, -1.0f);
    EXPECT_FLOAT_EQ(Corner.Y, 1.0f);
    const FPlane Back = Batch.InverseProjection.TransformPoint(FVector{Corner.X, Corner.Y, 0, 0});
    EXPECT_NEAR(Back.X, 0.5f, 1e-4f);
    EXPECT_NEAR(Back.Y, 0.5f, 1e-4f);
}

// Attach acts when the batch has no render interface yet or when the viewport's size differs from
// the stored one, and in both cases only if it is given an interface.
TEST_F(DrawBatchTest, SizeFormWaitsForAttachWhichKeepsAnUnchangedSize)
{
    FDrawBatch Batch(Viewport, &RI, 480, 272);
    EXPECT_EQ(Batch.RenderInterface, nullptr);
    EXPECT_EQ(Batch.PrimitiveType, 4);
    Batch.Attach(Viewport, &RI);
    EXPECT_EQ(Batch.RenderInterface, &RI);
    FFakeRenderInterface Other;
    // The size still matches and an interface is set, so the new one is ignored and RI stays.
    Batch.Attach(Viewport, &Other);
    EXPECT_EQ(Batch.RenderInterface, &RI);
    Viewport->SizeX = 640;
    // The width now differs, but without an interface nothing is taken over: the batch keeps 480
    // until the next Attach brings both.
    Batch.Attach(Viewport, nullptr);
    EXPECT_EQ(Batch.Width, 480);
    Batch.Attach(Viewport, &Other);
    EXPECT_EQ(Batch.Width, 640);
    EXPECT_EQ(Batch.RenderInterface, &Other);
}

TEST_F(DrawBatchTest, ListModeBatchesByTypeAndMaterial)
{
    UMaterial* A = Bitmap(16, 32);
    UMaterial* B = Bitmap(8, 8);
    FDrawBatch Batch(Viewport, &RI);
    Batch.FlushList();
    EXPECT_TRUE(RI.Calls.empty()) << "nothing pending draws nothing";
    Batch.AddTileToList(A, FColor{9, 8, 7, 6}, nullptr, 1, 2, 3, 4, 8, 16, 16, 32, 0.5f);
    Batch.AddTileToList(A, FColor{9, 8, 7, 6}, nullptr, 5, 6, 7, 8, 0, 0, 4, 4, 0.5f);
    EXPECT_TRUE(RI.Primitives.empty());
    // Another material ends the run. The two sprites of A are drawn before B's is added, which is
    // why the last material set is A and not B.
    Batch.AddTileToList(B, FColor{}, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    ASSERT_EQ(RI.Primitives.size(), 1u);
    EXPECT_EQ(RI.Primitives[0].Type, DBP_SpriteList);
    EXPECT_EQ(RI.Primitives[0].Count, 2);
    EXPECT_EQ(RI.Materials.back(), A);
    // The batch is its own vertex stream. The cast picks that base explicitly, since a base
    // pointer may differ from the address of the whole object.
    EXPECT_EQ(RI.VertexStream, static_cast<FVertexStreamInterface*>(&Batch));
    // Pins the full order of interface calls for one flush, so adding, dropping or swapping a call
    // in the flush fails here.
    EXPECT_EQ((std::vector<s32>(RI.Calls.begin(), RI.Calls.end())),
              (std::vector<s32>{5, 23, 23, 23, 33, 16, 25, 34, 36, 6}));
    // Two sprites at two vertices each make four.
    ASSERT_EQ(RI.DrawnBytes.size(), 4 * sizeof(FDrawBatchVertex));
    EXPECT_EQ(Drawn()[0].Position, (FVector{1, 2, 0.5f, 0}));
    // Texels are divided by the size of the material, 16 by 32: U is 8 / 16 and V is 16 / 32, both
    // 0.5. The second pair is an end position and not an extent, so the next vertex has U 16 / 16
    // = 1.
    EXPECT_FLOAT_EQ(Drawn()[0].U, 0.5f);
    EXPECT_FLOAT_EQ(Drawn()[0].V, 0.5f);
    EXPECT_FLOAT_EQ(Drawn()[1].U, 1.0f);
    EXPECT_EQ(Drawn()[1].Color.R, 9);
    // The array keeps its capacity, the pending run only B's sprite.
    EXPECT_EQ(Batch.Vertices.Num(), 2);
    EXPECT_EQ(Batch.PrimitiveCount, 1);
    EXPECT_EQ(RI.Transforms[2].M[0][0], Batch.Projection.M[0][0]);
}

TEST_F(DrawBatchTest, ListQuadIsTwoTrianglesInCornerOrder)
{
    FDrawBatch Batch(Viewport, &RI);
    Batch.AddTileToList(nullptr, FColor{}, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    // These replace the bottom corners: (30,40) is bottom-right and (50,60) bottom-left. The plain
    // coordinates then give top-left (10,20) and top-right (20,20).
    const float Corners[4] = {30, 40, 50, 60};
    Batch.AddTileToList(nullptr, FColor{}, Corners, 10, 20, 20, 20, 1, 2, 3, 4, 0);
    EXPECT_EQ(RI.Primitives.size(), 1u) << "the type change flushes the sprite";
    EXPECT_EQ(Batch.PrimitiveType, DBP_TriangleList);
    // The count is in triangles, so one quad counts as 2.
    EXPECT_EQ(Batch.PrimitiveCount, 2);
    Batch.FlushList();
    ASSERT_EQ(RI.DrawnBytes.size(), 6 * sizeof(FDrawBatchVertex));
    // Both triangles share the diagonal from top-left to bottom-right. Without a material there is
    // no size to divide by, so the texture coordinates come through as passed.
    const float Expected[6][4] = {{10, 20, 1, 2}, {20, 20, 3, 2}, {30, 40, 3, 4},
                                  {10, 20, 1, 2}, {30, 40, 3, 4}, {50, 60, 1, 4}};
    for (s32 I = 0; I < 6; ++I)
    {
        SCOPED_TRACE(I);
        EXPECT_EQ(Drawn()[I].Position.X, Expected[I][0]);
        EXPECT_EQ(Drawn()[I].Position.Y, Expected[I][1]);
        EXPECT_EQ(Drawn()[I].U, Expected[I][2]);
        EXPECT_EQ(Drawn()[I].V, Expected[I][3]);
    }
    EXPECT_EQ(RI.Primitives.back().Type, DBP_TriangleList);
    EXPECT_EQ(RI.Primitives.back().Count, 2);
}

TEST_F(DrawBatchTest, VirtualResolutionScalesTo480By272)
{
    FDrawBatch Batch(Viewport, &RI);
    Batch.bVirtualResolution = 1;
    Batch.AddTileToList(nullptr, FColor{}, nullptr, 0, 0, 640, 480, 0, 0, 1, 1, 0);
    EXPECT_EQ(Batch.Vertices[1].Position.X, 480.0f);
    // X scales by 480 / 640 = 0.75 and Y by 0.56666666, so 480 lands a rounding error away from
    // 272. The exact check therefore repeats the factor, and the near check ties it to the screen
    // height.
    EXPECT_EQ(Batch.Vertices[1].Position.Y, 480.0f * 0.56666666f);
    EXPECT_NEAR(Batch.Vertices[1].Position.Y, 272.0f, 1e-3f);
    Batch.FlushList();

    Batch.BeginDrawing();
    Batch.AddTile(Sprite(nullptr, 0, 0, 640, 480));
    EXPECT_EQ(Batch.PendingStart[1].X, 480.0f);
    EXPECT_EQ(Batch.PendingStart[1].Y, 480.0f * 0.56666666f);
    Batch.EndDrawing();
}

TEST_F(DrawBatchTest, DirectModeHolds860SpritesAndDropsWhatDoesNotFit)
{
    UMaterial* M = Bitmap(8, 8);
    FDrawBatch Batch(Viewport, &RI);
    ScopedFrameCounter Frame(7);
    Batch.BeginDrawing();
    EXPECT_EQ(Batch.WritePointer, GDrawBatchBuffers[0]) << "odd frames write the first buffer";
    // 858 sprites take 1716 of the 1720 vertices and leave 4: too few for a quad, enough for two
    // more sprites.
    for (s32 I = 0; I < 858; ++I)
        Batch.AddTile(Sprite(M, 0, 0, 1, 1));
    EXPECT_EQ(Batch.RemainingVertices, 4u);
    // A quad would normally end the sprite run, but the room check comes first: the refused quad
    // flushes nothing, and the sprites stay pending as one run.
    Batch.AddTile(Quad(M));
    EXPECT_EQ(Batch.PrimitiveCount, 858) << "a quad needs six slots";
    // The argument picks the shape: 1 asks for a sprite's two vertices, 0 for a quad's six. Asking
    // uses up nothing, as both sprites added next still fit.
    EXPECT_NE(Batch.GetPrimitiveSlots(1), nullptr);
    EXPECT_EQ(Batch.GetPrimitiveSlots(0), nullptr);
    Batch.AddTile(Sprite(M, 0, 0, 1, 1));
    Batch.AddTile(Sprite(M, 0, 0, 1, 1));
    EXPECT_EQ(Batch.PrimitiveCount, 860);
    Batch.AddTile(Sprite(M, 0, 0, 1, 1));
    EXPECT_EQ(Batch.PrimitiveCount, 860) << "the 861st sprite is dropped";
    EXPECT_EQ(Batch.GetPrimitiveSlots(1), nullptr);
    // With the buffer full, a commit is ignored as well, so the count and the write pointer stay
    // put.
    Batch.CommitPrimitive(1, M);
    EXPECT_EQ(Batch.PrimitiveCount, 860);
    // 860 sprites of two vertices end exactly at 1720.
    EXPECT_EQ(Batch.WritePointer, GDrawBatchBuffers[0] + 1720);
    Batch.EndDrawing();
    ASSERT_EQ(RI.Batches.size(), 1u);
    EXPECT_EQ(RI.Batches[0].Vertices, GDrawBatchBuffers[0]);
    EXPECT_EQ(RI.Batches[0].Triangles, 0);
    EXPECT_EQ(RI.Batches[0].Count, 860);
    EXPECT_EQ(Batch.bDirectDrawing, 0);

    // The frame goes from 7 to 8, so the parity, and with it the buffer, changes.
    Frame.Advance();
    Batch.BeginDrawing();
    EXPECT_EQ(Batch.WritePointer, GDrawBatchBuffers[1]) << "even frames write the second buffer";
    Batch.EndDrawing();
}

TEST_F(DrawBatchTest, DirectModeWritesGeVerticesAndFlushesOnChange)
{
    UMaterial* A = Bitmap(16, 16);
    UMaterial* B = Bitmap(16, 16);
    FDrawBatch Batch(Viewport, &RI);
    Batch.BeginDrawing();
    Batch.AddTile(Sprite(A, 1, 2, 3, 4));
    Batch.AddTile(Sprite(A, 1, 2, 3, 4));
    EXPECT_TRUE(RI.Batches.empty());
    const FDirectBatchVertex First = Batch.PendingStart[0];
    EXPECT_EQ(First.X, 1.0f);
    EXPECT_EQ(First.Y, 2.0f);
    EXPECT_EQ(First.Color, (FColor{1, 2, 3, 4}.DWord()));
    // The sprite's right edge is texel 8 of a 16 wide bitmap, hence 0.5.
    EXPECT_EQ(Batch.PendingStart[1].U, 0.5f);
    // Both the type and the material change here, so the two sprites go out with A and
    // PendingStart moves on to the quad.
    Batch.AddTile(Quad(B));
    ASSERT_EQ(RI.Batches.size(), 1u);
    EXPECT_EQ(RI.Batches[0].Count, 2);
    EXPECT_EQ(RI.Materials.back(), A);
    // The quad: top-left, top-right, bottom-right, top-left, bottom-right, bottom-left.
    const float Corners[6][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 10}};
    for (s32 I = 0; I < 6; ++I)
    {
        EXPECT_EQ(Batch.PendingStart[I].X, Corners[I][0]) << I;
        EXPECT_EQ(Batch.PendingStart[I].Y, Corners[I][1]) << I;
    }
    // A caller-written sprite joins a run only through its reserved slots.
    FDirectBatchVertex* Slots = Batch.GetPrimitiveSlots(1);
    ASSERT_NE(Slots, nullptr);
    Slots[0] = Slots[1] = FDirectBatchVertex{};
    // The commit flushes the quad, two triangles, then starts a sprite run at the slots
    // themselves: the caller's vertices are used in place, not copied.
    Batch.CommitPrimitive(1, B);
    EXPECT_EQ(RI.Batches.size(), 2u);
    EXPECT_EQ(RI.Batches[1].Triangles, 1);
    EXPECT_EQ(RI.Batches[1].Count, 2);
    EXPECT_EQ(Batch.PendingStart, Slots);
    Batch.EndDrawing();
    EXPECT_EQ(RI.Batches.size(), 3u);
    EXPECT_EQ(RI.Batches[2].Count, 1);
}

TEST_F(DrawBatchTest, RefusedOrMateriallessRunsAreDropped)
{
    UMaterial* A = Bitmap(8, 8);
    UMaterial* B = Bitmap(8, 8);
    FDrawBatch Batch(Viewport, &RI);
    Batch.BeginDrawing();
    Batch.AddTile(Sprite(nullptr, 0, 0, 1, 1));
    // The change from no material to A ends the first run, which is dropped without reaching the
    // interface.
    Batch.AddTile(Sprite(A, 0, 0, 1, 1));
    EXPECT_TRUE(RI.Batches.empty());
    EXPECT_EQ(Batch.PrimitiveCount, 1) << "the material-less sprite is not carried over";
    RI.BatchMaterialAnswer = 0;
    // A's run ends while the fake refuses its material, so it is lost too and not tried again
    // later.
    Batch.AddTile(Sprite(B, 0, 0, 1, 1));
    EXPECT_TRUE(RI.Batches.empty());
    RI.BatchMaterialAnswer = 1;
    Batch.EndDrawing();
    ASSERT_EQ(RI.Batches.size(), 1u);
    EXPECT_EQ(RI.Batches[0].Count, 1);
    // Dropped runs still use up their space: two lost sprites of two vertices put B's at offset 4.
    // The buffer is chosen by parity because this test does not fix the frame counter.
    EXPECT_EQ(RI.Batches[0].Vertices, GDrawBatchBuffers[GFrameCounter & 1 ? 0 : 1] + 4);
}

TEST_F(DrawBatchTest, HudPagesDrawWithNearestFiltering)
{
    FFakeUiHost Ui;
    FDrawBatch Batch(Viewport, &RI);
    Batch.AddTileToList(nullptr, FColor{}, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    Batch.BeginDrawing();
    EXPECT_EQ(RI.Primitives.size(), 1u) << "pending list tiles are drawn first";
    EXPECT_TRUE(Transforms.Filters.empty());
    EXPECT_EQ(RI.CountOf(48), 1);
    Batch.EndDrawing();
    // The low byte is 1 here. The later 0x100 has a low byte of 0, so its upper bit alone must not
    // bring a filter change.
    Ui.SetHudCacheMode(0x101);
    Batch.BeginDrawing();
    Batch.EndDrawing();
    EXPECT_EQ(Transforms.Filters, (std::vector<s32>{0, 1, 0}));
    Ui.SetHudCacheMode(0x100);
    Batch.BeginDrawing();
    EXPECT_EQ(Transforms.Filters.size(), 3u) << "only the low byte counts";
    Batch.EndDrawing();
}

TEST(DrawStreams, ReportTheirLayoutAndContents)
{
    FVertexComponent C[4];
    FLineList Lines(nullptr, 1);
    Lines.AddLine(FVector{1, 2, 3, 0}, FVector{4, 5, 6, 0}, FColor{1, 1, 1, 1});
    EXPECT_EQ(Lines.GetStride(), 32);
    // Two end points at 32 bytes each.
    EXPECT_EQ(Lines.GetSize(), 64);
    EXPECT_EQ(Lines.GetCacheId(), -1);
    ASSERT_EQ(Lines.GetComponents(C), 2);
    EXPECT_EQ(C[1].Type, CT_Color);
    void* P = nullptr;
    // The second argument is the vertex to start from, so 1 yields the end of the line, whose Z is
    // 6.
    Lines.GetVertexPointer(&P, 1);
    EXPECT_EQ(static_cast<FLineVertex*>(P)->Position.Z, 6.0f);

    FColorStream Colors;
    Colors.Colors.AddItem(FColor{1, 2, 3, 4});
    Colors.Colors.AddItem(FColor{5, 6, 7, 8});
    EXPECT_EQ(Colors.GetSize(), 8);
    ASSERT_EQ(Colors.GetComponents(C), 1);
    EXPECT_EQ(C[0].Function, FVF_Diffuse);
    FColor Copy{};
    Colors.CopyVertices(&Copy, 1, 1);
    EXPECT_EQ(Copy.B, 7);

    FIndexStream Indices;
    Indices.Indices.AddItem(3);
    Indices.Indices.AddItem(9);
    // This is the size of the whole stream, two 16-bit indices, and not of one index.
    EXPECT_EQ(Indices.GetIndexSize(), 4);
    u16 Out[2] = {};
    Indices.CopyIndices(Out);
    EXPECT_EQ(Out[1], 9);
    Indices.GetIndexPointer(&P);
    // The pointer leads to the array's own storage, so adding indices later may leave it stale.
    EXPECT_EQ(P, Indices.Indices.GetData());
}

TEST(SolidColorTextures, AreOneTexelOfTheirColour)
{
    for (FSolidColorTexture* T : {&GSolidWhiteTexture, &GSolidBlackTexture})
    {
        EXPECT_EQ(T->GetRenderResource(), T);
        EXPECT_EQ(T->GetTextureInterface(), T);
        EXPECT_EQ(T->GetCubemapInterface(), nullptr);
        // One product covers three values: with positive sizes it is 1 only if width, height and
        // mip count are each 1.
        EXPECT_EQ(T->GetWidth() * T->GetHeight() * T->GetNumMips(), 1);
        EXPECT_EQ(T->GetFormat(), 5);
        EXPECT_EQ(T->GetTexture(), nullptr);
        // Slot11 hands out the address of the stored colour, while Slot12 below writes a four-byte
        // copy into the caller's memory.
        EXPECT_EQ(T->Slot11(), &T->Color);
        u32 Texel = 0;
        T->Slot12(&Texel);
        EXPECT_EQ(Texel, T->Color.DWord());
    }
    EXPECT_EQ(GSolidWhiteTexture.Color.DWord(), 0xFFFFFFFFu);
    EXPECT_EQ(GSolidBlackTexture.Color.DWord(), 0xFF000000u);
}
} // namespace
