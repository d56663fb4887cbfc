// The console's render back end as the engine reaches it (FRenderBackend):
// the drawing parts forward to the render interface and the display-list
// manager while the render device's interface exists; the glow palette, the
// offline display lists and the texture set-up forward to the offline
// display-list singleton while it exists. The render device installs the one
// object in GRenderBackend at start-up; its parts follow those objects'
// lives, so nothing installs or removes it later.
#pragma once

#include "engine/render/platform_render.h"

class FPSPRenderBackend final : public FRenderBackend
{
public:
    u32 Parts() override;

    void SetTransform(s32 Slot, const FMatrix& Matrix) override;
    void EnableDepthOverride() override;
    void DisableDepthOverride() override;
    void SetTextureFilter(s32 Nearest) override;
    void ResetTextureTransform() override;
    s32 GetGeState(s32 State) override;
    void SwitchGeState(s32 State, s32 On) override;
    void SetColorDoubling(s32 bEnabled) override;

    void SetStencilAlways(s32 Reference, s32 Mask) override;
    void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType) override;

    bool IsDrawingStarted() override;
    void QueueCommand(u32 Word) override;
    void QueueCommands4(const u32 (&Words)[4]) override;
    // Starts from the cached record, so only the blend mode and the named
    // flags change; nothing without a render interface.
    void SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags) override;

    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh) override;

    void ClearFrameToBlack() override;

    s32 AddColor(u8 B, u8 G, u8 R, u8 A) override;

    void ReleaseInstanceData(FArray& Data) override;
    void RegisterLinkListMesh(UStaticMesh* Mesh) override;
    void BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress) override;
    void FinishStaticMesh(UStaticMesh* Mesh) override;

    u32* RecordTexture(UTexture* Texture) override;
};

extern FPSPRenderBackend GPSPRenderBackend;
