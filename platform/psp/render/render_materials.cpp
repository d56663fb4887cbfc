// The material applicators and the material-record rules they share.
#include "platform/psp/render/render_materials.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "engine/actor/actor.h"
#include "engine/render/material.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/texture.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_palette.h"

using namespace psp_render;

namespace
{
constexpr s32 kTexOffsetBytes = 8;
constexpr s32 kStencilBytes = 4;
constexpr u8 kDefaultAlphaReference = 8;
constexpr u8 kKeepCoordinates = 13;
constexpr u8 kKeepCoordinatesToo = 14;
constexpr float kSilhouetteFogStart = 300.0f;
constexpr float kSilhouetteFogEnd = 2500.0f;
constexpr s32 kMaxCombinerDepth = 32;
// Texture-coordinate sources of the environment modifier: the surface's
// normal seen from the camera, or in the world.
constexpr u8 kEnvironmentCameraSource = UTexEnvMap::kSourceEnvMap0;
constexpr u8 kEnvironmentWorldSource = UTexEnvMap::kSourceEnvMap1;
constexpr s32 kTexMapModeBytes = 8;
constexpr s32 kTexProjectionBytes = 4;
constexpr s32 kTextureMatrixBytes = 52;

bool IsEnvironmentSource(const PSPMaterialRecord& Record)
{
    return (Record.Flags & PSPMaterialRecord::kMatrixSet) &&
           (Record.TexCoordSource == kEnvironmentCameraSource ||
            Record.TexCoordSource == kEnvironmentWorldSource);
}

// Rows A x B of the row-vector matrices' rotation parts.
void MultiplyRotations(const PSPMatrix& A, const PSPMatrix& B, float Out[3][3])
{
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++)
            Out[r][c] = A.M[r][0] * B.M[0][c] + A.M[r][1] * B.M[1][c] + A.M[r][2] * B.M[2][c];
}

// The colour with red, green and blue multiplied by its alpha / 255.
u32 Premultiplied(FColor Color)
{
    const u32 A = Color.A;
    return (Color.R * A / 255) | (Color.G * A / 255) << 8 | (Color.B * A / 255) << 16 | A << 24;
}

void SendMaterialColor(u32 Color)
{
    Reserve(kColorBytes);
    sceGuColor(Color);
}

void SendStencilReference(s32 Reference)
{
    Reserve(kStencilBytes);
    sceGuStencilFunc(GU_ALWAYS, Reference, 0xFF);
}

class FStandardApplicator final : public PSPMaterialApplicator
{
public:
    using PSPMaterialApplicator::PSPMaterialApplicator;
    void Apply(UMaterial* Material) override { Owner.ApplyStandardMaterial(Material); }
};

class FGlowMaskApplicator final : public PSPMaterialApplicator
{
public:
    using PSPMaterialApplicator::PSPMaterialApplicator;
    void Apply(UMaterial* Material) override
    {
        Owner.SetLighting(0, 0, 0);
        Owner.MaterialApplied = 0;
        if (UEGlow* Glow = FindGlowModifier(Material))
        {
            if (Glow->GlowMaterial)
            {
                Owner.ApplyStandardMaterial(Glow->GlowMaterial);
                Owner.MaterialApplied = 1;
            }
            SendMaterialColor(Premultiplied(Glow->Color));
        }
        else if (Material && (Material->KindFlags & MK_BlendedBitmap))
        {
            Owner.ApplyBlendedBitmap(Material);
            SendMaterialColor(Premultiplied(static_cast<UParticleMaterial*>(Material)->DrawColor));
            Owner.MaterialApplied = 1;
        }
    }
};

class FSilhouetteApplicator final : public PSPMaterialApplicator
{
public:
    using PSPMaterialApplicator::PSPMaterialApplicator;
    void Apply(UMaterial*) override
    {
        SwitchState(GU_TEXTURE_2D, false);
        Owner.SetLighting(0, 0, 0);
        const FColor Black{GSilhouetteFogColor[0], GSilhouetteFogColor[1], GSilhouetteFogColor[2],
                           GSilhouetteFogColor[3]};
        Owner.SetDistanceFog(1, Black, kSilhouetteFogStart, kSilhouetteFogEnd);
    }
};

// Points a render-state stage at a texture; a different texture unbinds it.
void SetStage(PSPRenderState& State, s32 Stage, void* Texture)
{
    if (State.BoundStage == Stage && State.StageTexture[Stage] != Texture) State.BoundStage = -1;
    State.StageTexture[Stage] = Texture;
}
} // namespace

void InstallMaterialApplicators(FPSPRenderInterface& Owner)
{
    Owner.Applicators[0] = new FStandardApplicator(Owner);
    Owner.Applicators[1] = new FGlowMaskApplicator(Owner);
    Owner.Applicators[2] = new FSilhouetteApplicator(Owner);
}

void ReleaseMaterialApplicators(FPSPRenderInterface& Owner)
{
    for (PSPMaterialApplicator*& Applicator : Owner.Applicators)
    {
        delete Applicator;
        Applicator = nullptr;
    }
}

void FPSPRenderInterface::SetMaterial(UMaterial* Material)
{
    // An empty entry applies nothing: the draw keeps the state it had.
    if (CurrentApplicator) CurrentApplicator->Apply(Material);
}

void FPSPRenderInterface::SelectMaterialApplicator(s32 Index)
{
    // An index past the table would read beyond it: refused. An empty entry
    // is selected (the index is a mode the drawing code tests for);
    // SetMaterial then applies nothing.
    if (Index < 0 || Index >= kApplicatorEntries)
    {
        DebugPrint("SelectMaterialApplicator: no applicator %d\n", Index);
        check(Index >= 0 && Index < kApplicatorEntries);
        return;
    }
    CurrentApplicatorIndex = Index;
    CurrentApplicator = ApplicatorTable[Index];
}

void FPSPRenderInterface::ApplyStandardMaterial(UMaterial* poMaterialToSet)
{
    check(poMaterialToSet);
    if (!poMaterialToSet) return;
    PSPMaterialRecord& Record = ScratchRecords[0];
    Record.Init();
    UMaterial* Material = poMaterialToSet;
    if (Material->KindFlags & MK_Bitmap)
    {
        ApplyBitmap(Material, Record);
        return;
    }
    if (Material->KindFlags & MK_Modifier)
    {
        Material = ResolveModifierChain(Material, Record);
        if (!Material) return;
        if (Material->KindFlags & MK_Bitmap)
        {
            ApplyBitmap(Material, Record);
            return;
        }
    }
    if (Material->KindFlags & MK_BlendedBitmap)
        ApplyBlendedBitmap(Material);
    else if (Material->KindFlags & MK_Shader)
        SetShaderMaterial(static_cast<UShader*>(Material), Record);
    else if (Material->KindFlags & MK_Combiner)
        ApplyCombiner(Material, Record);
}

UMaterial* FPSPRenderInterface::ResolveModifierChain(UMaterial* Material, PSPMaterialRecord& Record)
{
    return GatherModifierChain(Material, Record);
}

void FPSPRenderInterface::ApplyBitmap(UMaterial* Material, PSPMaterialRecord& Record)
{
    if (StageOneTexture)
    {
        Record.Flags &= ~PSPMaterialRecord::kMatrixSet;
        SetStageZero(Material, Record);
        SetStage(RenderState, 1, appWordToPointer(u32(StageOneTexture)));
    }
    else
        SetStageZero(Material, Record);
    Commit(Record);
}

void FPSPRenderInterface::SetStageZero(UMaterial* Material, PSPMaterialRecord& Record)
{
    if (Material->KindFlags & MK_Texture)
    {
        const u32 TextureFlags = static_cast<UTexture*>(Material)->TextureFlags;
        if (TextureFlags & TF_Alpha)
        {
            if (Record.BlendMode == 0) Record.BlendMode = 2;
        }
        else if (TextureFlags & TF_Masked)
            Record.Flags |= PSPMaterialRecord::kAlphaTest;
    }
    const u32 At = u32(Time * 65536.0f);
    UBitmapMaterial* Frame = static_cast<UBitmapMaterial*>(Material)->Get(At, nullptr);
    SetStage(RenderState, 0, Frame ? Frame->GetRenderInterface() : nullptr);

    // The environment sources make the GE generate the coordinates from
    // the vertices' normals; every other source takes the vertices' own.
    if (IsEnvironmentSource(Record))
        SendEnvironmentMapping(Record.TexCoordSource);
    else if (EnvironmentMapping)
        EndEnvironmentMapping();

    // The offset follows the texture matrix only for coordinate source 0;
    // generated coordinates (1..12, above 14) take none.
    const u8 Source = Record.TexCoordSource;
    if ((Record.Flags & PSPMaterialRecord::kMatrixSet) && Source == 0)
    {
        Reserve(kTexOffsetBytes);
        sceGuTexOffset(Record.TextureMatrix.M[2][0], Record.TextureMatrix.M[2][1]);
    }
    else if ((Record.Flags & PSPMaterialRecord::kMatrixSet) && Source != kKeepCoordinates &&
             Source != kKeepCoordinatesToo)
        return;
    else
    {
        Reserve(kTexOffsetBytes);
        sceGuTexOffset(0.0f, 0.0f);
    }
}

void FPSPRenderInterface::Commit(PSPMaterialRecord& Record)
{
    if ((Record.Flags & PSPMaterialRecord::kAlphaTest) &&
        !(Record.Flags & PSPMaterialRecord::kColorAlphaBlend))
        Record.AlphaRef = kMaskedAlphaReference;
    else
    {
        // Every other material drops nearly transparent pixels.
        Record.Flags |= PSPMaterialRecord::kAlphaTest;
        Record.AlphaRef = kDefaultAlphaReference;
    }
    RenderState.SetFromMaterial(Record);
}

void FPSPRenderInterface::ApplyBlendedBitmap(UMaterial* Material)
{
    FogBlackOnce = 1;
    auto* Particles = static_cast<UParticleMaterial*>(Material);
    void* Texture = nullptr;
    if (UMaterial* Bitmap = Particles->BitmapMaterial; Bitmap && (Bitmap->KindFlags & MK_Bitmap))
    {
        UBitmapMaterial* Frame = static_cast<UBitmapMaterial*>(Bitmap)->Get(u32(Time * 65536.0f), nullptr);
        Texture = Frame ? Frame->GetRenderInterface() : nullptr;
    }
    SetStage(RenderState, 0, Texture);

    PSPMaterialRecord& Record = ScratchRecords[1];
    Record.Init();
    static constexpr u8 kBlendModes[7] = {0, 2, 1, 4, 3, 5, 6};
    if (Particles->BlendKind >= 1 && Particles->BlendKind <= 6)
        Record.BlendMode = kBlendModes[Particles->BlendKind];
    Record.Flags &= ~PSPMaterialRecord::kDepthWrite;
    RenderState.SetFromMaterial(Record);
}

UMaterial* PSPFirstCombinerBitmap(UMaterial* Combiner, PSPMaterialRecord& Record)
{
    UMaterial* Current = Combiner;
    // A chain of combiners that leads back to itself would never end: bounded.
    for (s32 Depth = 0; Depth < kMaxCombinerDepth; ++Depth)
    {
        UMaterial* First = static_cast<UCombiner*>(Current)->Material1;
        if (UMaterial* Bitmap = FindMaterialThroughModifiers3(First, &Record)) return Bitmap;
        UMaterial* newCombiner = FindMaterialThroughModifiers5(First, &Record);
        check(newCombiner);
        if (!newCombiner) return nullptr;
        Current = newCombiner;
    }
    appFailedCheck("newCombiner");
}

void FPSPRenderInterface::ApplyCombiner(UMaterial* Combiner, PSPMaterialRecord& Record)
{
    PSPMaterialRecord Copy = Record;
    UMaterial* Bitmap = PSPFirstCombinerBitmap(Combiner, Copy);
    if (!Bitmap) return;
    SetStageZero(Bitmap, Copy);
    Commit(Record);
}

void FPSPRenderInterface::DrawWithGlowStencil(UMaterial* Material)
{
    // A combiner of operation 7 would be drawn as its first material; the
    // engine's combiner record does not carry its operation yet, so every
    // combiner goes through its own applicator path.
    SetMaterial(Material);
    UEGlow* Glow = FindGlowModifier(Material);
    SendStencilReference(Glow && Glow->PaletteIndex != UEGlow::kNoPaletteSlot ? Glow->PaletteIndex : 0);
    if (CurrentActor && (CurrentActor->AttachFlags & AF_Fading)) ApplyFadingState();
    CallDisplayList();
    DrawShinePass(Material);
    if (EnvironmentMapping) EndEnvironmentMapping();
    SendStencilReference(0);
}

bool FPSPRenderInterface::DrawShinePass(UMaterial* Material)
{
    // The GE has one texture stage: a shader's shine layer is a second pass
    // over the same list, blended over the first as its own modifiers say.
    UMaterial* Shine = ShaderShineStage(Material);
    if (!Shine || CurrentApplicator != ApplicatorTable[0]) return false;
    SetMaterial(Shine);
    // Added over the fogged first pass, it fogs to black (the fog would
    // otherwise count twice); the next draw sends the fog's colour again.
    if (FogEnabled)
    {
        SendFog(0, FogEnd, 1.0f / (FogEnd - FogStart));
        FogPending = 0;
    }
    CallDisplayList();
    if (FogEnabled) FogPending = 1;
    return true;
}

UMaterial* FPSPRenderInterface::ShaderShineStage(UMaterial* Material)
{
    if (!Material || !(Material->KindFlags & MK_Shader)) return nullptr;
    return static_cast<UShader*>(Material)->Layer3;
}

void FPSPRenderInterface::SendEnvironmentMapping(u8 Source)
{
    // U and V from the unit normal: 0.5 + 0.5 x its x and 0.5 - 0.5 x its y
    // after the object's rotation (and the camera's, for the camera source);
    // the third row gives the divisor 1.
    float R[3][3];
    const PSPMatrix& Local = Transform.Matrices[TT_LocalToWorld];
    if (Source == kEnvironmentCameraSource)
        MultiplyRotations(Local, Transform.Matrices[TT_WorldToCamera], R);
    else
        for (s32 r = 0; r < 3; r++)
            for (s32 c = 0; c < 3; c++)
                R[r][c] = Local.M[r][c];
    float M[16] = {};
    for (s32 r = 0; r < 3; r++)
    {
        M[4 * r + 0] = 0.5f * R[r][0];
        M[4 * r + 1] = -0.5f * R[r][1];
    }
    M[12] = 0.5f;
    M[13] = 0.5f;
    M[14] = 1.0f;
    M[15] = 1.0f;
    Reserve(kTextureMatrixBytes);
    sceGuSetMatrix(GU_TEXTURE, M);
    Reserve(kTexProjectionBytes);
    sceGuTexProjMapMode(GU_NORMALIZED_NORMAL);
    Reserve(kTexMapModeBytes);
    sceGuTexMapMode(GU_TEXTURE_MATRIX, 0, 1);
    EnvironmentMapping = 1;
}

void FPSPRenderInterface::EndEnvironmentMapping()
{
    Reserve(kTexMapModeBytes);
    sceGuTexMapMode(GU_TEXTURE_COORDS, 0, 1);
    EnvironmentMapping = 0;
}

void FPSPRenderInterface::ApplyFadingState()
{
    PSPMaterialRecord& Record = ScratchRecords[1];
    Record.Init();
    Record.Flags |= PSPMaterialRecord::kAlphaTest;
    Record.BlendMode = 2;
    Record.Flags &= ~PSPMaterialRecord::kDepthWrite;
    RenderState.SetFromMaterial(Record);
    RenderState.Apply();
}
