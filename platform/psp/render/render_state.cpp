/*
 * Keeps a copy of the GE's transform and fragment state so that it can be sent again or left out
 * when unchanged. Transforms go out as soon as they are set, with the projection reworked to fit
 * the depth range. Material state takes two steps: SetFromMaterial compares a record with the
 * cached one and marks the differences, and Apply sends the marked groups and binds the requested
 * texture stage. Reapply sends the stored transforms again, while Invalidate marks the fragment
 * state so that the next Apply sends it in full.
 */
#include "platform/psp/render/render_state.h"

#include "core/base/trace.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_ge_helpers.h"

using namespace psp_render;

namespace
{
constexpr s32 kDepthRangeBytes = 16;
constexpr s32 kBlendFuncBytes = 12;
constexpr s32 kCommandBytes = 4;
// The range runs backwards, from 65535 at the near plane to 0 at the far one, which is why Apply
// tests depth with GU_GEQUAL.
constexpr s32 kDepthFar = 0;
constexpr s32 kDepthRangeFull = 65535;

void SendMatrix(s32 GuType, const PSPMatrix& Matrix)
{
    Reserve(kMatrixBytes);
    sceGuSetMatrix(GuType, &Matrix.M[0][0]);
}

void SendDepthRange(s32 Near)
{
    Reserve(kDepthRangeBytes);
    sceGuDepthRange(Near, kDepthFar);
}

// With Budgeted false no Reserve is made, so room for the commands is the caller's concern.
void SendBlend(s32 Equation, s32 Source, s32 Destination, u32 SourceFix, u32 DestinationFix, bool Budgeted)
{
    if (Budgeted) Reserve(kBlendFuncBytes);
    sceGuBlendFunc(Equation, Source, Destination, SourceFix, DestinationFix);
}

void SwitchBlend(bool On, bool Budgeted)
{
    if (Budgeted)
        SwitchState(GU_BLEND, On);
    else if (On)
        sceGuEnable(GU_BLEND);
    else
        sceGuDisable(GU_BLEND);
}
} // namespace

PSPTransformState::PSPTransformState()
{
    for (PSPMatrix& Matrix : Matrices)
        Matrix = PSPMatrix::Identity();
    AppliedProjection = PSPMatrix::Identity();
}

void PSPTransformState::SetTransform(s32 Type, const FMatrix& Matrix)
{
    // An unknown type is refused before the store, which would land outside the three matrices.
    if (Type < TT_LocalToWorld || Type > TT_CameraToScreen) check(0);
    Matrices[Type] = PSPMatrix::From(Matrix);
    if (Type == TT_LocalToWorld)
        SendMatrix(GU_MODEL, Matrices[Type]);
    else if (Type == TT_WorldToCamera)
        SendMatrix(GU_VIEW, Matrices[Type]);
    else
        ApplyProjection(Matrices[Type]);
}

void PSPTransformState::GetTransform(s32 transformType, FMatrix& Matrix) const
{
    check((transformType == TT_LocalToWorld) || (transformType == TT_WorldToCamera) ||
          (transformType == TT_CameraToScreen));
    // Returns the matrix as the engine set it, not the reworked projection that was sent.
    Matrix = Matrices[transformType].ToFMatrix();
}

void PSPTransformState::Reapply() const
{
    SendMatrix(GU_MODEL, Matrices[TT_LocalToWorld]);
    SendMatrix(GU_VIEW, Matrices[TT_WorldToCamera]);
    // Matrices holds the engine's projection, which may differ from the one in use.
    // AppliedProjection and DepthNear are the pair last sent, so nothing has to be worked out
    // again.
    SendMatrix(GU_PROJECTION, AppliedProjection);
    SendDepthRange(DepthNear);
}

void PSPTransformState::EnableDepthOverride()
{
    if (DepthOverride) return;
    DepthOverride = 1;
    // The stored engine projection is the input both here and in DisableDepthOverride, so
    // switching back and forth never reworks an already reworked matrix.
    ApplyProjection(Matrices[TT_CameraToScreen]);
}

void PSPTransformState::DisableDepthOverride()
{
    if (!DepthOverride) return;
    DepthOverride = 0;
    ApplyProjection(Matrices[TT_CameraToScreen]);
}

// Recovers the near and far planes from the matrix, then sends a projection and a depth range that
// belong together. A near plane of 10 and a far plane of 1000 give M22 = 1.0101 and M32 = -10.101,
// from which Near comes back as 10 and Far as 1000.
void PSPTransformState::ApplyProjection(const PSPMatrix& Matrix)
{
    const float M22 = Matrix.M[2][2];
    const float M32 = Matrix.M[3][2];
    // The near plane -M32 / M22, in the form the console computes it.
    float Near = -(M32 * ((1.0f - M22) / M22 + 1.0f));
    if (Near < kMinNearPlane) Near = kMinNearPlane;
    const float Far = M32 * Near / (Near + M32);

    if (DepthOverride)
    {
        // The engine's own near plane stays; only the depth range moves.
        DepthNear = static_cast<s32>((1.0f - Far * (Near - kMinNearPlane) / (Near * (Far - kMinNearPlane))) *
                                     float(kDepthRangeFull));
        SendDepthRange(DepthNear);
        SendMatrix(GU_PROJECTION, Matrix);
        AppliedProjection = Matrix;
        return;
    }
    // The whole depth range covers kMinNearPlane..Far.
    PSPMatrix Reworked = Matrix;
    // The same two terms as in any projection of this form, with kMinNearPlane in place of the
    // engine's near plane; the other elements, and so the picture's shape, stay.
    Reworked.M[2][2] = Far / (Far - kMinNearPlane);
    Reworked.M[3][2] = -kMinNearPlane * Far / (Far - kMinNearPlane);
    SendDepthRange(kDepthRangeFull);
    SendMatrix(GU_PROJECTION, Reworked);
    AppliedProjection = Reworked;
    DepthNear = kDepthRangeFull;
}

void PSPRenderState::SendBlendMode(u8 Mode, bool Budgeted)
{
    // As a fixed factor, white multiplies by one and 0 drops the term. Mode 3 therefore adds a
    // source already multiplied by its alpha, and mode 5 takes the source from the destination:
    // 200 less 50 leaves 150.
    constexpr u32 White = 0xFFFFFF;
    switch (Mode)
    {
    case 0:
        SwitchBlend(false, Budgeted);
        break;
    case 1:
        SendBlend(GU_ADD, GU_DST_COLOR, GU_FIX, 0, 0, Budgeted);
        break;
    case 2:
        SendBlend(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0, Budgeted);
        break;
    case 3:
        SendBlend(GU_ADD, GU_FIX, GU_ONE_MINUS_SRC_ALPHA, White, 0, Budgeted);
        break;
    case 4:
    case 6:
        SendBlend(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, White, Budgeted);
        break;
    case 5:
        SendBlend(GU_REVERSE_SUBTRACT, GU_FIX, GU_FIX, White, White, Budgeted);
        break;
    case 7:
        SendBlend(GU_ADD, GU_FIX, GU_FIX, 0, White, Budgeted);
        break;
    default:
        break; // 8 and above: blending left as it is
    }
    // Mode 0 has switched blending off above, and modes from 8 up leave both the factors and the
    // switch alone.
    if (Mode >= 1 && Mode <= 7) SwitchBlend(true, Budgeted);
}

// Only the cached record is reset: no dirty bit is set and nothing is sent. Invalidate is what
// forces a resend.
void PSPRenderState::Init()
{
    Cached.Init();
}

// Sends nothing itself. Each difference sets the group's own bit and DirtyAny, without which Apply
// returns early. Record is changed too, so a caller that reads its flags afterwards sees the
// corrected ones.
void PSPRenderState::SetFromMaterial(PSPMaterialRecord& Record)
{
    if ((Dirty & DirtyBlend) || Cached.BlendMode != Record.BlendMode)
    {
        Dirty |= DirtyBlend | DirtyAny;
        Cached.BlendMode = Record.BlendMode;
    }
    // This has to come before the flag comparisons below, which use the corrected flags. A record
    // of mode 2 that arrives with kDepthWrite is cached without it, so the blended surface does
    // not hide what is drawn behind it later.
    if (Record.BlendMode == 2 || Record.BlendMode == 4 || Record.BlendMode == 6)
        Record.Flags &= ~PSPMaterialRecord::kDepthWrite;
    else if (Record.BlendMode == 8)
        Record.Flags |= PSPMaterialRecord::kAlphaTest;

    constexpr u32 Write = PSPMaterialRecord::kDepthWrite;
    // The exclusive or leaves a bit set where the two flag words differ, and the mask narrows that
    // to depth writes.
    if ((Dirty & DirtyDepthWrite) || ((Cached.Flags ^ Record.Flags) & Write))
    {
        Dirty |= DirtyDepthWrite | DirtyAny;
        Cached.Flags = (Cached.Flags & ~Write) | (Record.Flags & Write);
    }
    if ((Dirty & DirtyDepthTest) || Cached.DepthTest != Record.DepthTest)
    {
        Dirty |= DirtyDepthTest | DirtyAny;
        Cached.DepthTest = Record.DepthTest;
    }
    constexpr u32 Alpha = PSPMaterialRecord::kAlphaTest;
    if ((Dirty & DirtyAlphaTest) || ((Cached.Flags ^ Record.Flags) & Alpha) ||
        Cached.AlphaRef != Record.AlphaRef)
    {
        Dirty |= DirtyAlphaTest | DirtyAny;
        Cached.Flags = (Cached.Flags & ~Alpha) | (Record.Flags & Alpha);
        Cached.AlphaRef = Record.AlphaRef;
    }
}

void PSPRenderState::Apply()
{
    // A stage change sets no dirty bit, so the binding has to come before the early return. A
    // BoundStage of -1 makes any requested stage bind again.
    if (RequestedStage != -1 && RequestedStage != BoundStage) BindStageTexture(RequestedStage);
    if (!(Dirty & DirtyAny)) return;
    Dirty &= ~DirtyAny;

    if (Dirty & DirtyBlend)
    {
        Dirty &= ~DirtyBlend;
        SendBlendMode(Cached.BlendMode, true);
    }
    if (Dirty & DirtyAlphaTest)
    {
        Dirty &= ~DirtyAlphaTest;
        if (Cached.Flags & PSPMaterialRecord::kAlphaTest)
        {
            SwitchState(GU_ALPHA_TEST, true);
            Reserve(kCommandBytes);
            // A pixel passes only with an alpha above the reference: a reference of 8 drops 0 to 8
            // and keeps 9 and up.
            sceGuAlphaFunc(GU_GREATER, Cached.AlphaRef, 0xFF);
        }
        else
            SwitchState(GU_ALPHA_TEST, false);
    }
    if (Dirty & DirtyDepthTest)
    {
        Dirty &= ~DirtyDepthTest;
        // The depth range is inverted: nearer is larger.
        if (Cached.DepthTest || (Cached.Flags & PSPMaterialRecord::kDepthWrite))
        {
            // The GE writes depth only while its depth test is on. A material that writes without
            // testing therefore gets the test with GU_ALWAYS, which lets every pixel pass.
            SwitchState(GU_DEPTH_TEST, true);
            Reserve(kCommandBytes);
            sceGuDepthFunc(Cached.DepthTest ? GU_GEQUAL : GU_ALWAYS);
        }
        else
            SwitchState(GU_DEPTH_TEST, false);
    }
    if (Dirty & DirtyDepthWrite)
    {
        Dirty &= ~DirtyDepthWrite;
        Reserve(kCommandBytes);
        sceGuDepthMask((Cached.Flags & PSPMaterialRecord::kDepthWrite) ? 0 : 1);
    }
}

// For use when the GE's state is no longer known. Cached is kept, so the next Apply sends the last
// material's values again in full.
void PSPRenderState::Invalidate()
{
    Dirty |= DirtyAlphaTest | DirtyBlend | DirtyAny | DirtyDepthTest | DirtyDepthWrite;
    // With no stage requested Apply binds nothing; the draw calls set RequestedStage to 0 first.
    // The stage textures are forgotten as well, so a material has to be set before a textured
    // draw.
    BoundStage = RequestedStage = -1;
    StageTexture[0] = StageTexture[1] = nullptr;
}
