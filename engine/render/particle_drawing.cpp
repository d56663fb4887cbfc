// Sprite and spark drawing: each live sprite as a textured quad facing the
// camera or an axis (optionally spinning), each live spark as a short line
// strip tracing its ballistic path back in time, both with the owner's
// particle material filled from the emitter before the draw.
#include "core/math/math_constants.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/render/texture.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/vertex_sources.h"

#include <cmath>

namespace
{
constexpr s32 kParticleApplicatorStandard = 0;
constexpr s32 kParticleApplicatorGlowMask = 7;
constexpr s32 kParticleApplicatorMode12 = 12;
constexpr u8 kParticleAllPassesColorMode = 3;
constexpr s32 kControllerGlowlessRenderMode = 7;
constexpr s32 kParticleLocalToWorld = 0;
constexpr s32 kParticleLineList = 4;
constexpr u32 kSpriteVertexType = 415; // float texture coordinates, 32-bit colour, float position
constexpr s32 kNoGlowPaletteIndex = -1;
constexpr float kFacingNormalEpsilon = 1e-5f;

// Streams get cache identities from one counter: (count << 8) + 225.
u64 GParticleStreamCounter = 0;
u64 NextParticleStreamKey()
{
    // The count sits above a fixed low byte, so successive keys are 225, 481, 737. A fresh key per
    // draw keeps one frame's particles from being taken for another's.
    return (GParticleStreamCounter++ << 8) + 225;
}

// The particle's colour bytes third, second, first, fourth from the low byte.
u32 ParticleVertexColor(const FColor& C)
{
    // With R 1, G 2, B 3 and A 4 the result is 0x04010203.
    return u32(C.B) | u32(C.G) << 8 | u32(C.R) << 16 | u32(C.A) << 24;
}

// Normalised when the squared length is at least the threshold, else as it is.
FVector UnitIfLong(const FVector& V)
{
    // Very short vectors are returned unscaled, which avoids dividing by a length near zero.
    return V.SizeSquared() < kNormalThreshold ? V : V.NormalOrZero();
}

FVector PlaneToVector(const FPlane& P)
{
    return {P.X, P.Y, P.Z, 0.0f};
}

// Dead particles can sit among the active slots, so they have to be counted out. The bounds and
// the alive test must match those in USpriteEmitter::FillVertices, because this count sizes the
// stream that FillVertices fills.
s32 CountLive(const UParticleEmitter* E)
{
    s32 Live = 0;
    const s32 Slots = E->ActiveSlots < E->Particles.Num() ? E->ActiveSlots : E->Particles.Num();
    for (s32 i = 0; i < Slots; i++)
        Live += (E->Particles[i].ParticleFlags & PF_Alive) ? 1 : 0;
    return Live;
}

// The common set-up: the owner's frame as the object transform and the
// particle material filled from the emitter; null when nothing can be drawn.
UParticleMaterial* PrepareParticleDraw(UParticleEmitter* E, FRenderInterface* RI, FLevelRenderView* View,
                                       bool bSprite, bool& bStencilOff)
{
    // Set before any return, so the caller can always read it. It becomes true only when the
    // stencil test was switched off here and has to be switched on again after the draw.
    bStencilOff = false;
    AEmitter* Owner = E->Owner;
    UParticleMaterial* M = Owner ? Owner->ParticleMaterial : nullptr;
    if (!M) return nullptr;
    // In coordinate space 1 the particles are relative to the owner, so its rotation and location
    // become the transform at unit scale. In the others their positions are used as they stand.
    RI->SetTransform(kParticleLocalToWorld,
                     E->CoordinateSpace == 1
                         ? FMatrix::FromLocationRotationScale(Owner->Rotation, {1.0f, 1.0f, 1.0f, 0.0f},
                                                              Owner->Location, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f)
                         : GIdentityMatrix);

    // The material belongs to the owner, not to the emitter, so these fields are refilled before
    // every draw; one left out would keep the value of an earlier draw.
    M->BlendKind = E->ColorMode;
    APlayerController* Controller = View && View->Viewport ? View->Viewport->Actor : nullptr;
    UMaterial* Bitmap = nullptr;
    // In this view mode the draw gets no bitmap, and the stencil state is not touched either.
    if (Controller && Controller->ViewRenderMode == kControllerGlowlessRenderMode)
        Bitmap = nullptr;
    else if (!bSprite)
        Bitmap = E->Material && E->Material->IsA(UTexture::StaticClass()) ? E->Material : nullptr;
    else if (UEGlow* Glow = FindGlowModifier(E->Material))
    {
        Bitmap = Glow->Material && Glow->Material->IsA(UTexture::StaticClass()) ? Glow->Material : nullptr;
        // A palette index of -1 leaves the stencil setting as it was.
        if (Glow->PaletteIndex != kNoGlowPaletteIndex)
            GRenderBackend->SetStencilAlways(Glow->PaletteIndex, 0xFF);
    }
    else
    {
        // Material is read without a null test, so the caller must have refused a null one first,
        // as both Render methods do.
        Bitmap = E->Material->IsA(UBitmapMaterial::StaticClass()) ? E->Material : nullptr;
        GRenderBackend->SwitchGeState(kGeStencilTest, 0);
        bStencilOff = true;
    }
    M->BitmapMaterial = Bitmap;
    const u32 F = E->EmitterFlags;
    M->DrawOption1 = bSprite && (F & PEF_SpriteOption) && !(F & PEF_RandomSubImage) ? 1 : 0;
    M->DrawOption2 = 1;
    M->DrawOption3 = 0;
    M->DrawOption4 = (F >> 22) & 1;
    M->DrawStyle = E->RenderStyle;
    // Only bit 0 changes here, taken from bit 23 of the emitter flags; bit 1 follows below and the
    // rest of DrawFlags is kept.
    M->DrawFlags = (M->DrawFlags & ~1u) | ((F >> 23) & 1);
    M->DrawOption5 = (F >> 24) & 1;
    M->DrawOption6 = (F >> 25) & 1;
    M->bParallelView = UViewport::IsParallelProjection() ? 1 : 0;
    M->DrawFlags = (M->DrawFlags & ~2u) | ((F & PEF_UseRenderColor) ? 2u : 0u);
    // Without the flag the colour is cleared, so no earlier emitter's colour stays in the
    // material.
    M->DrawColor = (F & PEF_UseRenderColor) ? E->RenderColor : FColor{0, 0, 0, 0};
    return M;
}

// The sprite stream's owner: the emitter's FillVertices for the view.
class FSpriteQuadWriter final : public FPooledVertexOwner
{
public:
    // Holds plain pointers and owns neither object; it is meant to live on the stack for one
    // Render call.
    FSpriteQuadWriter(USpriteEmitter* InEmitter, FLevelRenderView* InView) : Emitter(InEmitter), View(InView)
    {
    }
    // The quad count is not needed, since FillVertices finds the live particles itself. Dest must
    // have room for six vertices for each of them.
    void WriteVertices(void* Dest, s32 QuadCount, s32 FillArgument) override
    {
        (void)QuadCount, (void)FillArgument;
        Emitter->FillVertices(Dest, View);
    }

private:
    USpriteEmitter* Emitter;
    FLevelRenderView* View;
};

// The spark stream's view of the emitter: each slot's particle with its
// spark record.
class FSparkTrailReader final : public FTrailEmitter
{
public:
    explicit FSparkTrailReader(USparkEmitter* InEmitter) : Emitter(InEmitter) {}
    s32 GetTrailSamples() override { return Emitter->SegmentCount; }
    s32 GetVerticesPerElement() override { return Emitter->SegmentVertices; }
    FVector GetAcceleration() override { return Emitter->Acceleration; }
    // GetParticle indexes both arrays without a check, so the smallest of the three counts is the
    // limit: 10 active slots, 12 particles and 8 sparks give 8.
    s32 GetParticleCount() override
    {
        s32 N = Emitter->ActiveSlots;
        if (Emitter->Particles.Num() < N) N = Emitter->Particles.Num();
        if (Emitter->Sparks.Num() < N) N = Emitter->Sparks.Num();
        return N;
    }
    // Returns the slot whether or not it is alive; the flags go along so that the reader of the
    // trail can tell.
    FTrailParticle GetParticle(s32 Index) override
    {
        const FParticle& P = Emitter->Particles[Index];
        const FSpark& S = Emitter->Sparks[Index];
        return {P.ParticleFlags, P.Age, P.Color, S.Step, S.Start, S.Velocity};
    }

private:
    USparkEmitter* Emitter;
};

// Two unit axes across D, perpendicular to each other.
void AxesAcross(const FVector& D, FVector& First, FVector& Second)
{
    // The helper axis is swapped when D is nearly vertical, since the cross product of two almost
    // parallel vectors would vanish. For D = (0, 0, 1) the X axis is used, giving First (0, -1, 0)
    // and Second (1, 0, 0). A zero D gives two zero axes.
    const FVector Up =
        std::fabs(D.Z) < 0.9f ? FVector{0.0f, 0.0f, 1.0f, 0.0f} : FVector{1.0f, 0.0f, 0.0f, 0.0f};
    First = Up.Cross(D).NormalOrZero();
    Second = D.Cross(First).NormalOrZero();
}

// Rounded half away from zero, kept to 16 bits.
s32 SpinUnits(float Angle)
{
    // A full turn is 65536 units, so the mask wraps the angle: 70000 becomes 4464 and -1 becomes
    // 65535.
    return s32(std::round(Angle)) & 0xFFFF;
}

} // namespace

// --- Sprites.

s32 USpriteEmitter::Render(FRenderInterface* RI, void* SceneView, void* DrawContext)
{
    (void)DrawContext;
    // Cleared before the early returns, so the flag goes even when nothing is drawn.
    EmitterFlags &= ~u32(PEF_Started);
    const s32 Applicator = RI->GetMaterialApplicator();
    // Sprites draw under the standard, glow-mask and 12 applicators (entry
    // 12 of the table is empty: materials are then not applied).
    if (ColorMode != kParticleAllPassesColorMode && Applicator != kParticleApplicatorStandard &&
        Applicator != kParticleApplicatorGlowMask && Applicator != kParticleApplicatorMode12)
        return 0;
    if (!Material || ActiveSlots == 0) return 0;
    const s32 Live = CountLive(this);
    if (Live == 0) return 0;
    auto* View = static_cast<FLevelRenderView*>(SceneView);
    // Installed by the console's render device before anything draws.
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState | RBP_EffectDraw);
    check(Backend && View);
    if (!Backend || !View) return 0;

    // Writer and Stream are locals linked by pointers, so neither may be used after this call
    // returns.
    FSpriteQuadWriter Writer(this, View);
    FPooledVertexSource Stream;
    Stream.Owner = &Writer;
    Stream.QuadCount = Live;
    Stream.CacheKey = NextParticleStreamKey();
    bool bStencilOff = false;
    UParticleMaterial* M = PrepareParticleDraw(this, RI, View, true, bStencilOff);
    // Null comes back before any render state has been changed, so there is nothing to restore
    // here.
    if (!M) return 0;

    RI->SetVertexStream(&Stream);
    void* Vertices = nullptr;
    Stream.GetVertexPointer(&Vertices, 0);
    // A null buffer skips only the draw; the stencil state below is restored all the same.
    if (Vertices)
    {
        // Lighting is switched off just for this draw, and back on only if it was on before.
        const s32 bLit = Backend->GetGeState(kGeLighting);
        if (bLit) Backend->SwitchGeState(kGeLighting, 0);
        RI->SetMaterial(M);
        // Each quad is two triangles, matching the six vertices FillVertices writes: 5 live
        // sprites give 10 triangles from 30 vertices.
        Backend->DrawTriangles(Vertices, 2 * Live, kSpriteVertexType);
        if (bLit) Backend->SwitchGeState(kGeLighting, 1);
    }
    // Undoes what PrepareParticleDraw did to the stencil: the test comes back on if it was
    // switched off, and the reference value returns to 0.
    if (bStencilOff) Backend->SwitchGeState(kGeStencilTest, 1);
    Backend->SetStencilAlways(0, 0xFF);
    return Live;
}

// Writes six vertices per live particle without checking for space, so the buffer must be sized
// from CountLive with no change to the particles in between.
s32 USpriteEmitter::FillVertices(void* Vertices, void* SceneView)
{
    auto* View = static_cast<FLevelRenderView*>(SceneView);
    auto* Out = static_cast<FCompactVertex*>(Vertices);

    // 1. The view's axes from three deprojected screen points.
    auto At = [View](float X, float Y) {
        return PlaneToVector(View->DeprojectScreenPoint(FPlane{X, Y, 0.0f, 1.0f}));
    };
    const FVector Centre = At(0.0f, 0.0f);
    // R follows a step of 1000 along screen Y and U the same step along screen X; subtracting the
    // centre point turns the deprojected points into directions.
    FVector R = UnitIfLong(At(0.0f, 1000.0f) - Centre);
    FVector U = UnitIfLong(At(1000.0f, 0.0f) - Centre);
    FVector Forward = UnitIfLong(U.Cross(R));
    FVector Camera = View->Origin;
    // Particles in this space are stored relative to the owner, so the view must be brought to
    // them. The axes only rotate, while the camera position first loses the owner's location.
    if (CoordinateSpace == 1 && Owner)
    {
        const FCoords ToLocal = GMathConstants.IdentityCoords.DivideByRotator(Owner->Rotation);
        R = R.TransformDirection(ToLocal);
        U = U.TransformDirection(ToLocal);
        Forward = Forward.TransformDirection(ToLocal);
        Camera = (Camera - Owner->Location).TransformDirection(ToLocal);
    }

    // 2. The facing normal.
    FVector N = {0.0f, 0.0f, 0.0f, 0.0f};
    if (FacingMode == 4 || FacingMode == 8 || FacingMode == 9)
    {
        // The normal is worked out once from FacingAxis and kept in the member. A later change to
        // FacingAxis has no effect until FacingNormal is zeroed again.
        if (std::fabs(FacingNormal.X) < kFacingNormalEpsilon &&
            std::fabs(FacingNormal.Y) < kFacingNormalEpsilon &&
            std::fabs(FacingNormal.Z) < kFacingNormalEpsilon)
            FacingNormal = FacingAxis.NormalOrZero();
        N = FacingNormal;
        // Rotates the local copy, so the kept normal does not gather the owner's rotation frame
        // after frame.
        if (RotationSource == 1 && Owner)
            N = N.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(Owner->Rotation));
    }

    // 3. Two triangles a live particle.
    const FVector Zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const s32 Slots = ActiveSlots < Particles.Num() ? ActiveSlots : Particles.Num();
    for (s32 i = 0; i < Slots; i++)
    {
        const FParticle& P = Particles[i];
        if (!(P.ParticleFlags & PF_Alive)) continue;
        const float SX = P.Size.X, SY = P.Size.Y;
        const bool bMotion = FacingMode == 1 || FacingMode == 2 || FacingMode == 5 || FacingMode == 6;
        // D is the fixed normal or the direction of travel since OldLocation. A particle that has
        // not moved gets a zero D, and its quad then collapses to a point; its vertices are still
        // written, so the count stays right.
        FVector D = Zero;
        if (FacingMode == 4 || FacingMode == 8 || FacingMode == 9)
            D = N;
        else if (FacingMode == 3 || bMotion)
            D = (P.Location - P.OldLocation).NormalOrZero();
        FVector C = Zero;
        if (FacingMode == 5 || FacingMode == 6)
            C = D.Cross(FacingNormal);
        else if (FacingMode == 8 || FacingMode == 9)
            C = N.Cross(Forward).NormalOrZero();
        else if (bMotion)
            C = (P.Location - Camera).Cross(D).NormalOrZero();

        // A and B are half edges measured from the particle's centre, so a Size.X of 8 makes a
        // side of 16.
        FVector A = Zero, B = Zero, SpinAxis = Forward;
        switch (FacingMode)
        {
        case 0:
            // This facing uses Size.X both ways and so is square; facing 7 is the same with Size.Y
            // for one side.
            A = R * SX;
            B = U * SX;
            break;
        case 7:
            A = R * SY;
            B = U * SX;
            break;
        case 2:
        case 6:
        case 9:
            // The counterpart of facings 1, 5 and 8 with C and D exchanged, so the texture lies a
            // quarter turn round: here U runs along D, there V does.
            A = C * SY;
            B = D * SX;
            break;
        case 3:
        case 4:
        {
            FVector First, Second;
            AxesAcross(D, First, Second);
            A = First * SY;
            B = Second * SX;
            // The quad lies across D and need not face the camera, so it must spin about D to stay
            // in its own plane.
            SpinAxis = D;
            break;
        }
        case 1:
        case 5:
        case 8:
            A = D * SY;
            B = C * SX;
            break;
        default: // no such facing: an empty quad
            break;
        }

        if (EmitterFlags & PEF_Spin)
        {
            const float Rate = P.SpinRate.X;
            // A negative rate is mirrored: start 100, rate -50 and age 2 give 65535 - 200 = 65335,
            // where a rate of +50 gives 200.
            const s32 Angle = Rate >= 0.0f ? SpinUnits(P.StartSpin.X + P.Age * Rate)
                                           : 65535 - SpinUnits(P.StartSpin.X - P.Age * Rate);
            A = A.RotateAboutAxis(Angle, SpinAxis);
            B = B.RotateAboutAxis(Angle, SpinAxis);
        }

        const u32 Color = ParticleVertexColor(P.Color);
        // B runs along the texture's U and A against its V, so corner 0 at +A - B takes the
        // coordinate (0, 0).
        const FVector Corner[4] = {P.Location + A - B, P.Location + A + B, P.Location - A - B,
                                   P.Location - A + B};
        const float CornerU[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        const float CornerV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // Corners 1 and 2 form the shared diagonal, and this order gives both triangles the same
        // winding.
        for (s32 k : {0, 1, 2, 1, 3, 2})
            *Out++ = FCompactVertex{CornerU[k], CornerV[k], Color, Corner[k].X, Corner[k].Y, Corner[k].Z};
    }
    // The return value is not a count; Render reports the number of live sprites.
    return 0;
}

// --- Sparks.

s32 USparkEmitter::Render(FRenderInterface* RI, void* SceneView, void* DrawContext)
{
    (void)DrawContext;
    EmitterFlags &= ~u32(PEF_Started);
    if (!Material || ActiveSlots == 0) return 0;
    const s32 Live = CountLive(this);
    if (Live == 0) return 0;
    auto* View = static_cast<FLevelRenderView*>(SceneView);

    // Stream reads the particles through Reader, so Reader is declared first and outlives it.
    FSparkTrailReader Reader(this);
    FTrailVertexSource Stream(&Reader, Live);
    Stream.CacheKey = NextParticleStreamKey();
    bool bStencilOff = false;
    // For sparks the material set-up leaves the stencil alone and accepts only a plain texture, so
    // nothing needs restoring after the draw. It also copes with a null View.
    UParticleMaterial* M = PrepareParticleDraw(this, RI, View, false, bStencilOff);
    if (!M) return 0;

    // What SetLighting (off, parameter 1, no stage-one texture) stores.
    RI->SetLighting(0, 1, 0);
    RI->SetVertexStream(&Stream);
    RI->SetIndexData(nullptr, 0);
    RI->SetMaterial(M);
    // Each spark contributes SegmentCount separate lines: 10 live sparks of 4 segments draw 40. No
    // indices are set, so the vertices are used in stream order.
    RI->DrawPrimitive(kParticleLineList, 0, Live * SegmentCount, 0, 0);
    return Live;
}
