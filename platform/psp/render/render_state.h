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

    // Sends the blend function and switch of a blend mode (0 off, 1..7 on,
    // 8 and above left as they are); Budgeted writes count against the
    // frame's list, recorded ones do not.
    static void SendBlendMode(u8 Mode, bool Budgeted);

    // The cached record's initial values.
    void Init();
    // Marks dirty what differs from the cache (or is dirty already); adjusts
    // the record's depth-write and alpha-test flags by its blend mode.
    void SetFromMaterial(PSPMaterialRecord& Record);
    // Binds the requested stage when needed and sends the dirty state.
    void Apply();
    // Everything is sent again by the next Apply; no stage is bound.
    void Invalidate();
    // Loads stage 0 or 1's texture into the GE (its wrap mode and recorded
    // set-up) and makes it the bound stage.
    void BindStageTexture(s32 Stage);

    void* StageTexture[2] = {nullptr, nullptr};
    s32 BoundStage = -1;
    s32 RequestedStage = -1;
    PSPMaterialRecord Cached;
    u32 Dirty = 0;
};
