// Test support: recording stand-ins for the console's render back end. Each
// is laid over the installed back end for the life of the object and answers
// for its own parts (transform state, effect drawing, static-mesh drawing,
// glow palette, offline display lists, texture set-up); the other parts go to
// the back end beneath, so stand-ins combine. The display-list one is only
// made when asked: the engine must cope with its absence.
#pragma once

#include "engine/render/platform_render.h"
#include "engine/world/vertex_sources.h"

#include <functional>
#include <string>
#include <vector>

// Installs itself over GRenderBackend and forwards every call to the back end
// beneath; Own names the parts it adds, Hidden the parts it takes away.
class FLayeredRenderBackend : public FRenderBackend
{
public:
    explicit FLayeredRenderBackend(u32 InOwn) : Own(InOwn), Below(GRenderBackend) { GRenderBackend = this; }
    ~FLayeredRenderBackend() override { GRenderBackend = Below; }
    FLayeredRenderBackend(const FLayeredRenderBackend&) = delete;
    FLayeredRenderBackend& operator=(const FLayeredRenderBackend&) = delete;

    u32 Parts() override { return (Own | (Below ? Below->Parts() : 0u)) & ~Hidden; }
    void SetTransform(s32 Slot, const FMatrix& Matrix) override { Below->SetTransform(Slot, Matrix); }
    void EnableDepthOverride() override { Below->EnableDepthOverride(); }
    void DisableDepthOverride() override { Below->DisableDepthOverride(); }
    void SetTextureFilter(s32 Nearest) override { Below->SetTextureFilter(Nearest); }
    void ResetTextureTransform() override { Below->ResetTextureTransform(); }
    s32 GetGeState(s32 State) override { return Below->GetGeState(State); }
    void SwitchGeState(s32 State, s32 On) override { Below->SwitchGeState(State, On); }
    void SetColorDoubling(s32 bEnabled) override { Below->SetColorDoubling(bEnabled); }
    void SetStencilAlways(s32 Reference, s32 Mask) override { Below->SetStencilAlways(Reference, Mask); }
    void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType) override
    {
        Below->DrawTriangles(Vertices, Count, VertexType);
    }
    bool IsDrawingStarted() override { return Below->IsDrawingStarted(); }
    void QueueCommand(u32 Word) override { Below->QueueCommand(Word); }
    void QueueCommands4(const u32 (&Words)[4]) override { Below->QueueCommands4(Words); }
    void SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags) override
    {
        Below->SetRenderState(BlendMode, SetFlags, ClearFlags);
    }
    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh) override
    {
        Below->DrawStaticMeshActor(Record, View, Lights, Mesh);
    }
    void ClearFrameToBlack() override { Below->ClearFrameToBlack(); }
    s32 AddColor(u8 B, u8 G, u8 R, u8 A) override { return Below->AddColor(B, G, R, A); }
    void ReleaseInstanceData(FArray& Data) override { Below->ReleaseInstanceData(Data); }
    void RegisterLinkListMesh(UStaticMesh* Mesh) override { Below->RegisterLinkListMesh(Mesh); }
    void RegisterRainMesh(UStaticMesh* Mesh) override { Below->RegisterRainMesh(Mesh); }
    void BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress) override
    {
        Below->BuildStaticMesh(Mesh, InverseScale, bCompress);
    }
    void FinishStaticMesh(UStaticMesh* Mesh) override { Below->FinishStaticMesh(Mesh); }
    void RegisterActorMesh(UStaticMesh* Mesh, UObject* Instance) override
    {
        Below->RegisterActorMesh(Mesh, Instance);
    }
    u32* RecordTexture(UTexture* Texture) override { return Below->RecordTexture(Texture); }

    u32 Own;
    u32 Hidden = 0;

protected:
    FRenderBackend* Below;
};

class FFakeTransformState : public FLayeredRenderBackend
{
public:
    FFakeTransformState() : FLayeredRenderBackend(RBP_TransformState) {}
    void SetTransform(s32 Slot, const FMatrix& Matrix) override
    {
        Slots.push_back(Slot);
        Matrices.push_back(Matrix);
    }
    void EnableDepthOverride() override { DepthOverride = true; }
    void DisableDepthOverride() override { DepthOverride = false; }
    void SetTextureFilter(s32 Nearest) override { Filters.push_back(Nearest); }
    void ResetTextureTransform() override { Calls.push_back("ResetTextureTransform"); }
    s32 GetGeState(s32 State) override { return (GeStates >> State) & 1; }
    void SwitchGeState(s32 State, s32 On) override
    {
        GeStates = On ? GeStates | (1u << State) : GeStates & ~(1u << State);
        Calls.push_back(std::string(On ? "Enable " : "Disable ") + std::to_string(State));
    }
    void SetColorDoubling(s32 bEnabled) override { ColorDoubling.push_back(bEnabled); }

    std::vector<s32> Slots;
    std::vector<FMatrix> Matrices;
    bool DepthOverride = false;
    std::vector<s32> Filters;       // SetTextureFilter's arguments in order
    u32 GeStates = 0;               // bit N: GE state N on
    std::vector<std::string> Calls; // the emitter pass's calls in order
    std::vector<s32> ColorDoubling; // SetColorDoubling's arguments in order
};

// The stencil references and masks in order, and each triangle draw with its
// vertices.
class FFakeEffectDraw : public FLayeredRenderBackend
{
public:
    FFakeEffectDraw() : FLayeredRenderBackend(RBP_EffectDraw) {}
    void SetStencilAlways(s32 Reference, s32 Mask) override
    {
        Stencils.push_back(Reference);
        Masks.push_back(Mask);
    }
    // The vertices are taken as the sprites' 24-byte layout.
    void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType) override
    {
        Triangles.push_back(Count);
        Types.push_back(VertexType);
        const auto* V = static_cast<const FCompactVertex*>(Vertices);
        Drawn.assign(V, V + 3 * Count);
    }

    std::vector<s32> Stencils, Masks, Triangles;
    std::vector<u32> Types;
    std::vector<FCompactVertex> Drawn; // the last draw's
};

class FFakeRenderPalette : public FLayeredRenderBackend
{
public:
    FFakeRenderPalette() : FLayeredRenderBackend(RBP_Palette) {}
    // Hands out 255 downward; 0 once full.
    s32 AddColor(u8 B, u8 G, u8 R, u8 A) override
    {
        Colors.push_back(u32(B) | u32(G) << 8 | u32(R) << 16 | u32(A) << 24);
        return Next > 0 ? Next-- : 0;
    }
    std::vector<u32> Colors;
    s32 Next = 255;
};

class FFakeOfflineDisplayLists : public FLayeredRenderBackend
{
public:
    FFakeOfflineDisplayLists() : FLayeredRenderBackend(RBP_OfflineLists) {}
    void ReleaseInstanceData(FArray& Data) override
    {
        Released++;
        Data.Num = 0;
        Data.Max = 0;
        Data.Realloc(1);
    }
    void RegisterLinkListMesh(UStaticMesh* Mesh) override { LinkListMeshes.push_back(Mesh); }
    void RegisterRainMesh(UStaticMesh* Mesh) override { RainMeshes.push_back(Mesh); }
    // Records the build and hands the mesh the render buffers it set up.
    void BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress) override
    {
        Built.push_back({Mesh, InverseScale, bCompress});
        if (OnBuild) OnBuild(Mesh);
    }
    void FinishStaticMesh(UStaticMesh* Mesh) override { Finished.push_back(Mesh); }
    void RegisterActorMesh(UStaticMesh* Mesh, UObject* Instance) override { (void)Mesh, (void)Instance; }
    s32 Released = 0;
    struct FBuild
    {
        UStaticMesh* Mesh;
        float InverseScale;
        bool bCompress;
    };
    std::vector<UStaticMesh*> LinkListMeshes;
    std::vector<UStaticMesh*> RainMeshes;
    std::vector<FBuild> Built;
    std::vector<UStaticMesh*> Finished;
    std::function<void(UStaticMesh*)> OnBuild;
};

// Hands out records 0x1000, 0x1001, ... and remembers the textures.
class FFakeTextureSetUp : public FLayeredRenderBackend
{
public:
    FFakeTextureSetUp() : FLayeredRenderBackend(RBP_TextureSetUp) {}
    u32* RecordTexture(UTexture* Texture) override
    {
        Recorded.push_back(Texture);
        return new u32(0x1000 + u32(Recorded.size() - 1));
    }
    std::vector<UTexture*> Recorded;
};
