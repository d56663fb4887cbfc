// The GE's transform and fragment state as the render interface keeps it.
// PSPTransformState holds the engine's three transforms and sends them,
// reworking the projection for the GE's 16-bit depth buffer (or only its
// depth range, under the depth override). PSPRenderState caches the blend,
// alpha-test and depth state and the texture stage, and sends only what
// changed. Both write straight into the frame's display list, each write
// under the command budget; a cached comparison costs a few compares.
#pragma once

#include "core/base/core_types.h"
#include "core/math/matrix.h"
#include "engine/render/material_record.h"

enum ETransformType : s32
{
    TT_LocalToWorld = 0,
    TT_WorldToCamera = 1,
    TT_CameraToScreen = 2,
};

class PSPTransformState
{
public:
    // The nearest distance the depth buffer covers.
    static constexpr float kMinNearPlane = 10.0f;

    PSPTransformState();

    // Stores and sends one transform; any other type fails the fatal check "0".
    void SetTransform(s32 Type, const FMatrix& Matrix);
    // Copies a stored transform out (types 0..2 only).
    void GetTransform(s32 Type, FMatrix& Matrix) const;
    // Sends model, view, the applied projection and the depth range again.
    void Reapply() const;
    // Re-apply the stored projection only when the flag changes.
    void EnableDepthOverride();
    void DisableDepthOverride();
    void ApplyProjection(const PSPMatrix& Matrix);

    PSPMatrix Matrices[3];
    PSPMatrix AppliedProjection;
    s32 DepthNear = 65535; // near value of the depth range sent last (far is 0)
    s32 DepthOverride = 1;
};
static_assert(sizeof(PSPTransformState) == 264);

class PSPRenderState
{
public:
    enum : u32
    {
        DirtyAny = 0x01,
        DirtyBlend = 0x02,
        DirtyDepthWrite = 0x04,
        DirtyDepthTest = 0x08,
        DirtyAlphaTest = 0x10,
    };

    // Loads a stage's texture into the GE and sets BoundStage; installed by
    // the texture binding code (nothing is bound while it is absent).
    using FBindStage = void (*)(PSPRenderState& State, s32 Stage);
    static FBindStage BindStage;

    // The cached record's initial values.
    void Init();
    // Marks dirty what differs from the cache (or is dirty already); adjusts
    // the record's depth-write and alpha-test flags by its blend mode.
    void SetFromMaterial(PSPMaterialRecord& Record);
    // Binds the requested stage when needed and sends the dirty state.
    void Apply();
    // Everything is sent again by the next Apply; no stage is bound.
    void Invalidate();

    void* StageTexture[2] = {nullptr, nullptr};
    s32 BoundStage = -1;
    s32 RequestedStage = -1;
    PSPMaterialRecord Cached;
    u32 Dirty = 0;
};
