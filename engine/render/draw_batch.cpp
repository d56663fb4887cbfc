/*
 * Gathers coloured, textured tiles into runs that share a primitive type and a material, and hands
 * each run to the render interface. In list mode AddTileToList appends to a growing array that
 * FlushList draws. In direct mode, between BeginDrawing and EndDrawing, tiles are written into one
 * of two shared fixed buffers and Flush draws the part not yet sent. SetMode ends the current run
 * in either mode, so it must come before the new primitive is counted. A batch needs a render
 * interface, from its constructor or Attach, before it can draw. The small vertex, index and
 * colour streams and the one-colour textures at the end stand apart from this.
 */
#include "engine/render/draw_batch.h"

#include "core/core_startup.h"

#include "core/base/launcher_services.h"
#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "engine/render/material.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/ui_host.h"
#include "engine/runtime/viewport.h"
#include "platform/host/kernel/psp_kernel.h"

#include <cstring>

// Shared by all batches. BeginDrawing alternates between the two by frame, so a frame does not
// write over the vertices of the one before it.
FDirectBatchVertex* GDrawBatchBuffers[2] = {nullptr, nullptr};
// The buffers lie on the heap a soft restart rebuilds: the next pass makes them again.
static const bool GDrawBatchBuffersForgotten =
    (appForgetAtRestart([] { GDrawBatchBuffers[0] = GDrawBatchBuffers[1] = nullptr; }), true);

FSolidColorTexture GSolidWhiteTexture(FColor{255, 255, 255, 255});
FSolidColorTexture GSolidBlackTexture(FColor{0, 0, 0, 255});

namespace
{
// Two corners given in the 640 x 480 virtual resolution, onto the screen.
void ScaleToVirtual(float& XA, float& YA, float& XB, float& YB)
{
    XA *= FDrawBatch::kVirtualScaleX;
    XB *= FDrawBatch::kVirtualScaleX;
    YA *= FDrawBatch::kVirtualScaleY;
    YB *= FDrawBatch::kVirtualScaleY;
}

constexpr u32 kDirectBufferBytes = FDrawBatch::kDirectVertices * sizeof(FDirectBatchVertex);
static_assert(kDirectBufferBytes == 41280);

void MakeSharedBuffers()
{
    // The buffers are made and forgotten together, so testing the first is enough.
    if (GDrawBatchBuffers[0]) return;
    for (FDirectBatchVertex*& Buffer : GDrawBatchBuffers)
        Buffer = static_cast<FDirectBatchVertex*>(MallocAligned(64, kDirectBufferBytes));
    // Writes dirty cache lines out to memory, so none left over from earlier use of these
    // addresses can land on the buffers later.
    sceKernelDcacheWritebackAll();
}

// Texel coordinates are divided by the material's size (1 without one).
void MaterialSize(UMaterial* Material, float& USize, float& VSize)
{
    USize = Material ? float(Material->GetUSize()) : 1.0f;
    VSize = Material ? float(Material->GetVSize()) : 1.0f;
}
} // namespace

void FDrawBatch::InitFields(FRenderInterface* RI)
{
    PrimitiveType = 4;
    Material = nullptr;
    PrimitiveCount = 0;
    LightingParam = 1;
    // A size no viewport has: the first constructor sets the interface before it calls Attach,
    // which would return early on a matching size and leave the projection unbuilt.
    Width = -1;
    Height = -1;
    RenderInterface = RI;
    bVirtualResolution = 0;
    bDirectDrawing = 0;
    RemainingVertices = 0;
    MakeSharedBuffers();
    PendingStart = WritePointer = GDrawBatchBuffers[0];
}

FDrawBatch::FDrawBatch(UViewport* Viewport, FRenderInterface* RI)
{
    InitFields(RI);
    Attach(Viewport, RI);
    Width = Viewport->SizeX;
    Height = Viewport->SizeY;
}

FDrawBatch::FDrawBatch(UViewport* Viewport, FRenderInterface* RI, s32 InWidth, s32 InHeight)
{
    (void)Viewport, (void)RI;
    // No interface is kept, so the batch can collect tiles but must be attached before anything
    // flushes it. The first Attach then goes through whatever the size.
    InitFields(nullptr);
    Width = InWidth;
    Height = InHeight;
    BuildProjection();
}

FDrawBatch::~FDrawBatch()
{
    // Draws what is still in the list, so the render interface must outlive a batch with pending
    // tiles. An empty batch returns at once and needs none.
    FlushList();
}

s32 FDrawBatch::GetComponents(FVertexComponent* Components)
{
    Components[0] = {CT_Float3, FVF_Position};
    Components[1] = {CT_Color, FVF_Diffuse};
    Components[2] = {CT_Float2, FVF_TexCoord0};
    return 3;
}

void FDrawBatch::CopyVertices(void* Dest, s32 First, s32 Count)
{
    std::memcpy(Dest, Vertices.GetData() + First, size_t(Count) * sizeof(FDrawBatchVertex));
}

// The pointer leads into the array itself, so an append that reallocates it makes the pointer
// stale.
void FDrawBatch::GetVertexPointer(void** Out, s32 First)
{
    *Out = Vertices.GetData() + First;
}

void FDrawBatch::Attach(UViewport* Viewport, FRenderInterface* RI)
{
    // Once attached, the batch is set up again only when the size has changed and an interface is
    // given.
    if (RenderInterface && ((Viewport->SizeX == Width && Viewport->SizeY == Height) || !RI)) return;
    Width = Viewport->SizeX;
    Height = Viewport->SizeY;
    BuildProjection();
    RenderInterface = RI;
}

void FDrawBatch::BuildProjection()
{
    // Translation(-w/2 - 0.5, -h/2 - 0.5, 0) followed by Scale(2/w, -2/h, 1).
    const float SX = 2.0f / float(Width);
    // Negative because screen Y runs down and clip Y up. For 480 x 272, x 0.5 maps to (0.5 -
    // 240.5) / 240 = -1 and x 480.5 to 1, while y 0.5 maps to 1 and y 272.5 to -1.
    const float SY = -2.0f / float(Height);
    const float TX = -float(Width) / 2.0f - 0.5f;
    const float TY = -float(Height) / 2.0f - 0.5f;
    Projection = GIdentityMatrix;
    Projection.M[0][0] = SX;
    Projection.M[1][1] = SY;
    // The translation is applied before the scale, so it is stored already multiplied by it.
    Projection.M[3][0] = TX * SX;
    Projection.M[3][1] = TY * SY;
    InverseProjection = Projection.InverseRigidScaled();
}

void FDrawBatch::SetMode(s32 Type, UMaterial* InMaterial)
{
    if (Type == PrimitiveType && InMaterial == Material) return;
    // The pending run is drawn with the old type and material, so this must happen before the
    // fields change.
    if (bDirectDrawing)
        Flush();
    else
        FlushList();
    PrimitiveType = Type;
    Material = InMaterial;
}

void FDrawBatch::FlushList(s32 Flag)
{
    (void)Flag;
    if (PrimitiveCount <= 0) return;
    FRenderInterface* RI = RenderInterface;
    RI->PushState();
    // The vertices are already in screen pixels, so the first two transforms are identity and the
    // projection alone acts on them.
    RI->SetTransform(0, GIdentityMatrix);
    RI->SetTransform(1, GIdentityMatrix);
    RI->SetTransform(2, Projection);
    // The interface reads the vertices through the stream from vertex 0.
    RI->SetVertexStream(static_cast<FVertexStreamInterface*>(this));
    const s32 BaseVertex = 0;
    RI->SetLighting(0, u32(LightingParam), 0);
    RI->SetMaterial(Material);
    RI->SetIndexData(nullptr, 0);
    RI->DrawPrimitive(PrimitiveType, BaseVertex, PrimitiveCount, 0, Vertices.Num() - 1);
    RI->PopState();
    // Emptied with its present capacity as slack, so the next list does not have to grow the array
    // again.
    Vertices.Empty(Vertices.Max());
    PrimitiveCount = 0;
}

// Without Corners, (X1, Y1) and (X2, Y2) are opposite corners of an upright tile. With Corners
// they are the first two corners in order round the quad, and the array holds the third and fourth
// as x, y, x, y.
void FDrawBatch::AddTileToList(UMaterial* InMaterial, FColor Color, const float* Corners, float X1, float Y1,
                               float X2, float Y2, float U1, float V1, float U2, float V2, float Z)
{
    if (bVirtualResolution) ScaleToVirtual(X1, Y1, X2, Y2);
    // Comes before any append: a change of mode flushes the list, and vertices added earlier would
    // be drawn with the previous material.
    SetMode(Corners ? DBP_TriangleList : DBP_SpriteList, InMaterial);
    float USize, VSize;
    MaterialSize(InMaterial, USize, VSize);
    // Texels become fractions of the material: U2 64 on a 128 texel wide material gives 0.5.
    U1 /= USize;
    U2 /= USize;
    V1 /= VSize;
    V2 /= VSize;
    const auto Append = [&](float X, float Y, float U, float V) {
        Vertices.AddItem(FDrawBatchVertex{FVector{X, Y, Z, 0.0f}, Color, U, V});
    };
    if (!Corners)
    {
        Append(X1, Y1, U1, V1);
        Append(X2, Y2, U2, V2);
        PrimitiveCount += 1;
        return;
    }
    float X3 = Corners[0], Y3 = Corners[1], X4 = Corners[2], Y4 = Corners[3];
    if (bVirtualResolution) ScaleToVirtual(X3, Y3, X4, Y4);
    // Two triangles, corners 1-2-3 and 1-3-4, sharing the diagonal from the first corner to the
    // third.
    Append(X1, Y1, U1, V1);
    Append(X2, Y2, U2, V1);
    Append(X3, Y3, U2, V2);
    Append(X1, Y1, U1, V1);
    Append(X3, Y3, U2, V2);
    Append(X4, Y4, U1, V2);
    PrimitiveCount += 2;
}

void FDrawBatch::BeginDrawing()
{
    // Both modes count in PrimitiveCount, so list tiles are drawn before direct drawing starts
    // using it.
    if (PrimitiveCount > 0) FlushList();
    FRenderInterface* RI = RenderInterface;
    // This state stays pushed for the whole pass and is popped by EndDrawing, so the two calls
    // must pair.
    RI->PushState();
    RI->SetTransform(0, GIdentityMatrix);
    RI->SetTransform(1, GIdentityMatrix);
    RI->SetTransform(2, Projection);
    RI->SetVertexData(static_cast<FVertexStreamInterface*>(this));
    RI->SetLighting(0, u32(LightingParam), 0);
    RI->SetIndexData(nullptr, 0);
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState);
    if (GUiHost && (GUiHost->GetHudCacheMode() & 0xFF) && Backend) Backend->SetTextureFilter(1);
    bDirectDrawing = 1;
    RemainingVertices = kDirectVertices;
    // Odd frames use buffer 0 and even frames buffer 1.
    PendingStart = WritePointer = GDrawBatchBuffers[(GFrameCounter & 1) ? 0 : 1];
}

void FDrawBatch::AddTile(const FDrawBatchTile& Tile)
{
    float X1 = Tile.TopLeftX, Y1 = Tile.TopLeftY, X2 = Tile.BottomRightX, Y2 = Tile.BottomRightY;
    float X3 = Tile.TopRightX, Y3 = Tile.TopRightY, X4 = Tile.BottomLeftX, Y4 = Tile.BottomLeftY;
    if (bVirtualResolution) ScaleToVirtual(X1, Y1, X2, Y2);
    float USize, VSize;
    MaterialSize(Tile.Material, USize, VSize);
    const float U1 = Tile.U1 / USize, U2 = Tile.U2 / USize;
    const float V1 = Tile.V1 / VSize, V2 = Tile.V2 / VSize;
    const u32 Color = Tile.Color.DWord();
    const auto Write = [&](float U, float V, float X, float Y)
    { *WritePointer++ = FDirectBatchVertex{U, V, Color, X, Y, Tile.Z}; };
    if (Tile.bSprite)
    {
        // A tile that does not fit is dropped. The test comes before SetMode, so a dropped tile
        // does not end the current run either.
        if (RemainingVertices < 2) return;
        // SetMode may flush, which starts the next run at WritePointer, so it has to precede the
        // writes.
        SetMode(DBP_SpriteList, Tile.Material);
        Write(U1, V1, X1, Y1);
        Write(U2, V2, X2, Y2);
        PrimitiveCount += 1;
        RemainingVertices -= 2;
        return;
    }
    if (RemainingVertices < 6) return;
    SetMode(DBP_TriangleList, Tile.Material);
    if (bVirtualResolution) ScaleToVirtual(X3, Y3, X4, Y4);
    // Top left, top right, bottom right, then top left, bottom right, bottom left. Here the second
    // point is the corner opposite the first, unlike in AddTileToList with Corners.
    Write(U1, V1, X1, Y1);
    Write(U2, V1, X3, Y3);
    Write(U2, V2, X2, Y2);
    Write(U1, V1, X1, Y1);
    Write(U2, V2, X2, Y2);
    Write(U1, V2, X4, Y4);
    PrimitiveCount += 2;
    RemainingVertices -= 6;
}

FDirectBatchVertex* FDrawBatch::GetPrimitiveSlots(s32 bSprite) const
{
    // Callers write here before CommitPrimitive, so room is checked first: a
    // full buffer would otherwise be written past its end.
    return RemainingVertices >= (bSprite ? 2u : 6u) ? WritePointer : nullptr;
}

void FDrawBatch::CommitPrimitive(s32 bSprite, UMaterial* InMaterial)
{
    // Repeats the room test, so a commit after a null from GetPrimitiveSlots changes nothing.
    if (!GetPrimitiveSlots(bSprite)) return;
    // The caller has already filled the slots at WritePointer. A flush here ends the old run just
    // before them, which holds only while the pointer has not yet been advanced.
    SetMode(bSprite ? DBP_SpriteList : DBP_TriangleList, InMaterial);
    WritePointer += bSprite ? 2 : 6;
    PrimitiveCount += bSprite ? 1 : 2;
    RemainingVertices -= bSprite ? 2 : 6;
}

void FDrawBatch::Flush()
{
    if (Material && PrimitiveCount > 0 && RenderInterface->SetBatchMaterial(Material))
        RenderInterface->DrawBatch(PendingStart, PrimitiveType == DBP_TriangleList ? 1 : 0, PrimitiveCount);
    // A null or refused material drops its run rather than leaving it to be
    // drawn later with whatever material is current then.
    PrimitiveCount = 0;
    // The pointer is not rewound: the runs of a pass follow one another in the buffer, and
    // RemainingVertices counts down over the whole pass.
    PendingStart = WritePointer;
}

void FDrawBatch::EndDrawing()
{
    // The last run needs the projection BeginDrawing set, so it goes out before the state is
    // popped.
    Flush();
    RenderInterface->PopState();
    if (FRenderBackend* Backend = RenderBackendFor(RBP_TransformState)) Backend->SetTextureFilter(0);
    bDirectDrawing = 0;
}

s32 FLineList::GetComponents(FVertexComponent* Components)
{
    Components[0] = {CT_Float3, FVF_Position};
    Components[1] = {CT_Color, FVF_Diffuse};
    return 2;
}

void FLineList::CopyVertices(void* Dest, s32 First, s32 Count)
{
    std::memcpy(Dest, Vertices.GetData() + First, size_t(Count) * sizeof(FLineVertex));
}

void FLineList::GetVertexPointer(void** Out, s32 First)
{
    *Out = Vertices.GetData() + First;
}

void FLineList::AddLine(const FVector& Start, const FVector& End, FColor Color)
{
    // Two vertices a line, unshared, so consecutive lines need not touch.
    Vertices.AddItem(FLineVertex{Start, Color});
    Vertices.AddItem(FLineVertex{End, Color});
}

void FIndexStream::CopyIndices(void* Dest)
{
    std::memcpy(Dest, Indices.GetData(), size_t(Indices.Num()) * sizeof(u16));
}

s32 FColorStream::GetComponents(FVertexComponent* Components)
{
    Components[0] = {CT_Color, FVF_Diffuse};
    return 1;
}

void FColorStream::CopyVertices(void* Dest, s32 First, s32 Count)
{
    std::memcpy(Dest, Colors.GetData() + First, size_t(Count) * sizeof(FColor));
}

void FSolidColorTexture::Slot12(void* Dest)
{
    // Writes a single FColor, so the texture's whole content is one texel.
    std::memcpy(Dest, &Color, sizeof(Color));
}
