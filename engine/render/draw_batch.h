// The draw batch: collects 2D primitives (sprites, quads, glyphs) and hands
// runs that share a primitive type and a material to the render interface in
// one draw call. List mode (the canvas) appends 32-byte vertices to the
// batch's own array and draws it as a vertex stream; direct mode (the UI
// pass, between BeginDrawing and EndDrawing) writes 24-byte GE vertices
// straight into two shared buffers that alternate with the frame parity.
// Also the small vertex and index sources other engine code hands to the
// render interface: line lists, 16-bit index and colour streams, and the
// one-texel white and black textures.
//
// Costs: a tile is a few stores; list mode reuses its array capacity across
// flushes, direct mode never copies nor allocates per frame.
#pragma once

#include "core/containers/array.h"
#include "core/math/color.h"
#include "core/math/matrix.h"
#include "engine/render/render_resource.h"
#include "engine/render/texture.h"

class FRenderInterface;
class UMaterial;
class UViewport;

// List-mode vertex (stride 32).
struct FDrawBatchVertex
{
    FVector Position;
    FColor Color;
    float U, V;
};
static_assert(sizeof(FDrawBatchVertex) == 32);

// Direct-mode vertex in the GE's texture-colour-position order (24 bytes).
struct FDirectBatchVertex
{
    float U, V;
    u32 Color;
    float X, Y, Z;
};
static_assert(sizeof(FDirectBatchVertex) == 24);

// The argument of AddTile. Sprites use only the top-left and bottom-right
// corners; quads all four.
struct FDrawBatchTile
{
    float TopLeftX, TopLeftY;
    float BottomLeftX, BottomLeftY;
    float TopRightX, TopRightY;
    float BottomRightX, BottomRightY;
    float Z;
    FColor Color;
    float U1, V1, U2, V2; // texels, divided by the material size when used
    s32 bSprite;
    UMaterial* Material;
};

// Engine primitive types the batch selects.
enum EDrawBatchPrimitive : s32
{
    DBP_TriangleList = 0,
    DBP_SpriteList = 6,
};

class FDrawBatch final : public FVertexStreamInterface
{
public:
    static constexpr s32 kDirectVertices = 1720; // slots of one shared buffer
    static constexpr float kVirtualScaleX = 0.75f;
    static constexpr float kVirtualScaleY = 0.56666666f;

    // The temporary form: projection for the viewport's size, drawing through RI.
    FDrawBatch(UViewport* Viewport, FRenderInterface* RI);
    // The canvas form: projection for InWidth x InHeight; no render interface
    // until Attach (the viewport and interface are not read here).
    FDrawBatch(UViewport* Viewport, FRenderInterface* RI, s32 InWidth, s32 InHeight);
    // Draws what list mode holds.
    ~FDrawBatch();
    FDrawBatch(const FDrawBatch&) = delete;
    FDrawBatch& operator=(const FDrawBatch&) = delete;

    // The vertex-stream interface over the list-mode vertices.
    s32 GetStride() override { return sizeof(FDrawBatchVertex); }
    s32 GetSize() override { return Vertices.Num() * s32(sizeof(FDrawBatchVertex)); }
    s32 GetComponents(FVertexComponent* Components) override;
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    void GetVertexPointer(void** Out, s32 First) override;
    // 6: brings the projection and interface up to date with the viewport,
    // unless an interface is set and the size is unchanged or RI is null.
    virtual void Attach(UViewport* Viewport, FRenderInterface* RI);

    // A different type or material flushes what is pending first.
    void SetMode(s32 Type, UMaterial* InMaterial);
    // Draws the list-mode vertices (the flag is not read).
    void FlushList(s32 Flag = 0);
    // Corners null: a sprite from (X1,Y1) to (X2,Y2); else four floats, the
    // third and fourth corners of a quad.
    void AddTileToList(UMaterial* InMaterial, FColor Color, const float* Corners, float X1, float Y1,
                       float X2, float Y2, float U1, float V1, float U2, float V2, float Z);

    // Direct mode for one frame's UI pass.
    void BeginDrawing();
    void EndDrawing();
    // A tile that does not fit the remaining slots is dropped.
    void AddTile(const FDrawBatchTile& Tile);
    // Where a caller writes one primitive's vertices itself (2 for a sprite,
    // 6 for a quad), or null when they would not fit.
    FDirectBatchVertex* GetPrimitiveSlots(s32 bSprite) const;
    // Closes the vertices written at GetPrimitiveSlots as one primitive.
    void CommitPrimitive(s32 bSprite, UMaterial* InMaterial);
    // Draws the pending direct-mode run.
    void Flush();

    // Projection for w x h pixels: moves half a pixel before the centre to the
    // origin and scales to -1..1 with y up.
    void BuildProjection();

    s32 PrimitiveType;
    UMaterial* Material;
    s32 PrimitiveCount;
    s32 LightingParam;
    s32 Width, Height;
    FRenderInterface* RenderInterface;
    FMatrix InverseProjection;
    FMatrix Projection;
    TArray<FDrawBatchVertex> Vertices;
    s32 bVirtualResolution;
    FDirectBatchVertex* PendingStart;
    FDirectBatchVertex* WritePointer;
    u32 RemainingVertices; // only read in direct mode
    s32 bDirectDrawing;

private:
    void InitFields(FRenderInterface* RI);
};

// The two shared direct-mode buffers, made by the first batch and kept.
extern FDirectBatchVertex* GDrawBatchBuffers[2];

// A vertex of FLineList: position and colour (stride 32).
struct FLineVertex
{
    FVector Position;
    FColor Color;
};
static_assert(sizeof(FLineVertex) == 32);

// 3D line segments of the HUD. Drawing them does nothing on this platform:
// collected lines go with the list.
class FLineList : public FVertexStreamInterface
{
public:
    FLineList(FRenderInterface* RI, u32 InWord) : Word(InWord), RenderInterface(RI) {}
    virtual ~FLineList() = default;

    s32 GetStride() override { return sizeof(FLineVertex); }
    s32 GetSize() override { return Vertices.Num() * s32(sizeof(FLineVertex)); }
    s32 GetComponents(FVertexComponent* Components) override;
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    void GetVertexPointer(void** Out, s32 First) override;
    virtual void StreamHook() {} // 6

    void AddLine(const FVector& Start, const FVector& End, FColor Color);
    void Draw() {}

    TArray<FLineVertex> Vertices;
    u32 Word; // both callers pass 1; nothing reads it
    FRenderInterface* RenderInterface;
};

// 16-bit indices that meshes fill and hand to the render interface; the
// word after the array is stored with the mesh and not read here.
struct FIndexStream : public FIndexStreamInterface
{
    s32 GetIndexSize() override { return Indices.Num() * 2; }
    void CopyIndices(void* Dest) override;
    void GetIndexPointer(void** Out) override { *Out = Indices.GetData(); }
    s32 IndexQuery() override { return 0; }
    void IndexHook() override {}

    TArray<u16> Indices;
    u32 Placeholder = 0;
};

// Per-vertex colours (stride 4); the word after the array as above.
struct FColorStream : public FVertexStreamInterface
{
    s32 GetStride() override { return sizeof(FColor); }
    s32 GetSize() override { return Colors.Num() * s32(sizeof(FColor)); }
    s32 GetComponents(FVertexComponent* Components) override;
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    void GetVertexPointer(void** Out, s32 First) override { *Out = Colors.GetData() + First; }

    TArray<FColor> Colors;
    u32 Placeholder = 0;
};

// A one-texel texture of one colour (format code 5, clamp modes 0).
class FSolidColorTexture : public FTextureInterface
{
public:
    explicit FSolidColorTexture(FColor InColor) : FTextureInterface(nullptr), Color(InColor) {}
    s32 GetWidth() override { return 1; }
    s32 GetHeight() override { return 1; }
    s32 GetFirstMip() override { return 0; }
    s32 GetNumMips() override { return 1; }
    s32 GetFormat() override { return 5; }
    s32 GetUClamp() override { return 0; }
    s32 GetVClamp() override { return 0; }
    void* Slot11() override { return &Color; }
    void Slot12(void* Dest) override;

    FColor Color;
};

extern FSolidColorTexture GSolidWhiteTexture;
extern FSolidColorTexture GSolidBlackTexture;
