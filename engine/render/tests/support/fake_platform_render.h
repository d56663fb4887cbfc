// Test support: recording stand-ins for the console's transform state, glow
// palette and offline display-list manager, each installed in its global for
// the life of the object (the display-list one only when asked: the engine
// must cope with its absence).
#pragma once

#include "engine/render/platform_render.h"

#include <functional>
#include <string>
#include <vector>

class FFakeTransformState : public FTransformStateHost
{
public:
    FFakeTransformState() : Saved(GTransformState) { GTransformState = this; }
    ~FFakeTransformState() override { GTransformState = Saved; }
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

private:
    FTransformStateHost* Saved;
};

class FFakeRenderPalette : public FRenderPaletteHost
{
public:
    FFakeRenderPalette() : Saved(GRenderPalette) { GRenderPalette = this; }
    ~FFakeRenderPalette() override { GRenderPalette = Saved; }
    // Hands out 255 downward; 0 once full.
    s32 AddColor(u8 B, u8 G, u8 R, u8 A) override
    {
        Colors.push_back(u32(B) | u32(G) << 8 | u32(R) << 16 | u32(A) << 24);
        return Next > 0 ? Next-- : 0;
    }
    std::vector<u32> Colors;
    s32 Next = 255;

private:
    FRenderPaletteHost* Saved;
};

class FFakeOfflineDisplayLists : public FOfflineDisplayListHost
{
public:
    FFakeOfflineDisplayLists() : Saved(GOfflineDisplayLists) { GOfflineDisplayLists = this; }
    ~FFakeOfflineDisplayLists() override { GOfflineDisplayLists = Saved; }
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

private:
    FOfflineDisplayListHost* Saved;
};

// Hands out records 0x1000, 0x1001, ... and remembers the textures.
class FFakeTextureSetUp : public FTextureSetUpHost
{
public:
    FFakeTextureSetUp() : Saved(GTextureSetUp) { GTextureSetUp = this; }
    ~FFakeTextureSetUp() override { GTextureSetUp = Saved; }
    u32* RecordTexture(UTexture* Texture) override
    {
        Recorded.push_back(Texture);
        return new u32(0x1000 + u32(Recorded.size() - 1));
    }
    std::vector<UTexture*> Recorded;

private:
    FTextureSetUpHost* Saved;
};
