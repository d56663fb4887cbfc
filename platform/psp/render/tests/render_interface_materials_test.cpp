// The material applicators through SetMaterial, their selection, the
// draw-time stage binding and shader materials.
#include "core/memory/allocator.h"
#include "core/tests/support/capture_device.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/render/material.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/texture.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include <string>

using namespace host::ge;

namespace
{
// Builds small material graphs by hand and passes them to SetMaterial. Most tests then read the
// record that was committed to the render state, and use the decoded list where the commands
// themselves matter.
class Materials : public TRenderInterfaceFixture<ObjectSystemTest>
{
protected:
    template <class T> T* Make(u32 Kind)
    {
        // The objects share one package, and the running count gives each its own name: M0, M1 and
        // so on.
        T* Object = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("MaterialTests", 1)),
                         FName::FromText(("M" + std::to_string(Count++)).c_str(), 1)) T;
        // Set after construction, so it replaces any kind the constructor chose. Tests decide here
        // what the applicators take the object for.
        Object->KindFlags = Kind;
        return Object;
    }
    UTexture* Texture(u32 Flags = 0)
    {
        UTexture* T = Make<UTexture>(MK_Texture | MK_Bitmap);
        T->TextureFlags = Flags;
        return T;
    }
    // The depth test is on in each blend made here; only the blend mode and the flags vary between
    // tests.
    UFinalBlend* FinalBlend(UMaterial* Inner, u8 Mode, u32 Flags)
    {
        UFinalBlend* B = Make<UFinalBlend>(MK_Modifier | MK_FinalBlend);
        B->Material = Inner;
        B->BlendMode = Mode;
        B->FinalFlags = Flags;
        B->DepthTest = 1;
        return B;
    }
    // The record last committed to the render state. A SetMaterial call that applies nothing
    // leaves the previous material's values here.
    const PSPMaterialRecord& Cached() const { return RI->RenderState.Cached; }
    int Count = 0;
};

TEST_F(Materials, BitmapsAreAlphaTestedAt127WhenMaskedElseAt8)
{
    // An opaque or masked texture takes mode 0 and writes depth, while TF_Alpha takes mode 2 and
    // does not. The alpha test stays on in all three cases and only its reference changes.
    const struct
    {
        u32 TextureFlags;
        u8 AlphaRef;
        u8 BlendMode;
        bool DepthWrite;
    } Cases[] = {{TF_Masked, 127, 0, true}, {0, 8, 0, true}, {TF_Alpha, 8, 2, false}};
    for (const auto& C : Cases)
    {
        RI->SetMaterial(Texture(C.TextureFlags));
        EXPECT_NE(Cached().Flags & PSPMaterialRecord::kAlphaTest, 0u) << C.TextureFlags;
        EXPECT_EQ(Cached().AlphaRef, C.AlphaRef) << C.TextureFlags;
        EXPECT_EQ(Cached().BlendMode, C.BlendMode) << C.TextureFlags;
        EXPECT_EQ((Cached().Flags & PSPMaterialRecord::kDepthWrite) != 0, C.DepthWrite) << C.TextureFlags;
    }
    UTexture* T = Texture();
    RI->SetMaterial(T);
    EXPECT_EQ(RI->RenderState.StageTexture[0], T->GetRenderInterface());
}

TEST_F(Materials, FinalBlendTwoGivesModeTwoWithoutDepthWrites)
{
    // The flag asks for depth writes in both halves of the test, so the difference in the result
    // comes from the blend mode alone.
    RI->SetMaterial(FinalBlend(Texture(), 2, FBF_DepthWrite));
    EXPECT_EQ(Cached().BlendMode, 2);
    EXPECT_EQ(Cached().Flags & PSPMaterialRecord::kDepthWrite, 0u) << "whatever its depth-write bit says";
    RI->SetMaterial(FinalBlend(Texture(), 0, FBF_DepthWrite));
    EXPECT_EQ(Cached().BlendMode, 0);
    EXPECT_NE(Cached().Flags & PSPMaterialRecord::kDepthWrite, 0u);
    // The resolved flag on the first scratch record shows that the walk through the final blend
    // reached the bitmap beneath it.
    EXPECT_NE(RI->ScratchRecords[0].Flags & PSPMaterialRecord::kResolvedBitmap, 0u);

    // A chain that ends in nothing changes no state.
    RI->SetMaterial(FinalBlend(nullptr, 5, 0));
    // Mode 5 would show here if the final blend had been applied; 0 is what the material before it
    // left.
    EXPECT_EQ(Cached().BlendMode, 0);
}

TEST_F(Materials, TextureOffsetFollowsTheMatrixOnlyForSourceZero)
{
    UTexture* T = Texture();
    PSPMaterialRecord Record;
    // The offset is taken from M[2][0] only when a matrix is set and the source is 0. With a
    // matrix and source 3 no offset is sent at all; source 13, or no matrix, sends an offset of 0.
    const struct
    {
        u32 Flags;
        u8 Source;
        int Offsets;
        float U;
    } Cases[] = {{PSPMaterialRecord::kMatrixSet, 0, 1, 0.5f},
                 {PSPMaterialRecord::kMatrixSet, 3, 0, 0.0f},
                 {PSPMaterialRecord::kMatrixSet, 13, 1, 0.0f},
                 {0, 3, 1, 0.0f}};
    for (const auto& C : Cases)
    {
        // The flags are ORed in below, so without a fresh Init the matrix flag of an earlier case
        // would still be set in the last one.
        Record.Init();
        Record.Flags |= C.Flags;
        Record.TexCoordSource = C.Source;
        Record.TextureMatrix.M[2][0] = 0.5f;
        Mark();
        RI->SetStageZero(T, Record);
        const auto Offsets = Only(Since(), UOFFSET);
        // Asserted rather than expected, because Offsets[0] is read next.
        ASSERT_EQ(int(Offsets.size()), C.Offsets) << int(C.Source);
        if (C.Offsets)
        {
            EXPECT_EQ(ArgumentFloat(Offsets[0].Argument), C.U) << int(C.Source);
        }
    }
}

TEST_F(Materials, SelectionIsRangeCheckedAndEmptyEntriesApplyNothing)
{
    // Both entries treat a masked texture in the standard way, which the reference of 127 shows.
    for (s32 Index : {0, 2})
    {
        RI->SelectMaterialApplicator(Index);
        EXPECT_EQ(RI->GetMaterialApplicator(), Index);
        RI->SetMaterial(Texture(TF_Masked));
        EXPECT_EQ(Cached().AlphaRef, 127) << Index;
    }
    // Only 0, 2, 7 and 17 hold applicators.
    for (s32 Index = 0; Index < FPSPRenderInterface::kApplicatorEntries; ++Index)
        EXPECT_EQ(RI->ApplicatorTable[Index] != nullptr,
                  Index == 0 || Index == 2 || Index == 7 || Index == 17)
            << Index;
    // An empty entry is selected as a mode and applies nothing.
    for (s32 Index : {1, 6, 12})
    {
        RI->SelectMaterialApplicator(Index);
        EXPECT_EQ(RI->GetMaterialApplicator(), Index);
        Mark();
        RI->SetMaterial(Texture(TF_Masked));
        EXPECT_TRUE(Since().empty()) << Index;
    }
    // While this is in scope a fatal check throws FFatalCheckFailed, so the test can go on after
    // it.
    ScopedThrowingHalt Halt;
    // -1 is just below the table and 18 just past its last entry, 17. A refused index must leave
    // the selection alone, so the mode stays 12, the last one chosen in the loop above.
    for (s32 Index : {-1, 18, 1000})
    {
        EXPECT_THROW(RI->SelectMaterialApplicator(Index), FFatalCheckFailed) << Index;
        EXPECT_EQ(RI->GetMaterialApplicator(), 12);
    }
    // Entry 12 applies nothing, so a filled entry is selected before null is tried.
    RI->SelectMaterialApplicator(0);
    EXPECT_THROW(RI->SetMaterial(nullptr), FFatalCheckFailed) << "poMaterialToSet";
}

TEST_F(Materials, GlowMaskDrawsOnlyGlowingSurfacesInPremultipliedColour)
{
    RI->SelectMaterialApplicator(FPSPRenderInterface::kGlowMaskApplicator);
    RI->SetMaterial(Texture());
    EXPECT_EQ(RI->MaterialApplied, 0);
    Mark();
    // A list is set, so the silence that follows comes from MaterialApplied being 0 and not from
    // having nothing to call.
    RI->m_displayList = 64;
    RI->CallDisplayList();
    EXPECT_TRUE(Since().empty()) << "a material without glow draws nothing";

    UEGlow* Glow = Make<UEGlow>(MK_Modifier);
    Glow->Material = Texture();
    Glow->GlowMaterial = Texture(TF_Masked);
    Glow->Color = FColor{200, 100, 255, 128};
    Mark();
    RI->SetMaterial(Glow);
    EXPECT_EQ(RI->MaterialApplied, 1);
    // The glow's base texture is unmasked and would give 8; 127 can only come from GlowMaterial.
    EXPECT_EQ(Cached().AlphaRef, 127) << "the glow material went through the standard applicator";
    // Each channel is scaled by alpha / 255 in integers: 200 x 128 / 255 = 100, 100 x 128 / 255 =
    // 50 and 255 x 128 / 255 = 128. The first field goes to the low byte, so the word is 0x803264.
    const auto Diffuse = Only(Since(), DMC);
    ASSERT_FALSE(Diffuse.empty());
    EXPECT_EQ(Diffuse.back().Argument,
              u32(200 * 128 / 255) | u32(100 * 128 / 255) << 8 | u32(255 * 128 / 255) << 16);

    UParticleMaterial* Particles = Make<UParticleMaterial>(MK_BlendedBitmap);
    Particles->BitmapMaterial = Texture();
    Particles->BlendKind = 3;
    Particles->DrawColor = FColor{255, 255, 255, 255};
    RI->SetMaterial(Particles);
    EXPECT_EQ(RI->MaterialApplied, 1);
    // Blend kind 3 becomes mode 4, as in the table of the next test, so this particle counts as
    // glowing without any UEGlow around it.
    EXPECT_EQ(Cached().BlendMode, 4);
    EXPECT_EQ(RI->FogBlackOnce, 1);
}

TEST_F(Materials, BlendedBitmapKindsMapToBlendModes)
{
    // Indexed by BlendKind. The numbers are not the same on both sides: kind 1 is mode 2, and
    // kinds 3 and 4 change places. Kind 7 gives mode 0.
    const u8 Modes[] = {0, 2, 1, 4, 3, 5, 6, 0};
    UParticleMaterial* Particles = Make<UParticleMaterial>(MK_BlendedBitmap);
    Particles->BitmapMaterial = Texture();
    for (s32 Kind = 0; Kind < 8; ++Kind)
    {
        // The same object is changed in place, so SetMaterial has to read the kind anew on each
        // call.
        Particles->BlendKind = Kind;
        RI->SetMaterial(Particles);
        EXPECT_EQ(Cached().BlendMode, Modes[Kind]) << Kind;
        // Depth writes stay off even for kinds 0 and 7, whose mode 0 does write depth for a plain
        // texture.
        EXPECT_EQ(Cached().Flags & PSPMaterialRecord::kDepthWrite, 0u) << Kind;
    }
    EXPECT_EQ(RI->RenderState.StageTexture[0],
              static_cast<UTexture*>(Particles->BitmapMaterial)->GetRenderInterface());
}

TEST_F(Materials, SilhouetteDrawsUntexturedInBlackFog)
{
    RI->SelectMaterialApplicator(FPSPRenderInterface::kSilhouetteApplicator);
    Mark();
    RI->SetMaterial(Texture());
    const auto C = Since();
    ASSERT_FALSE(Only(C, TME).empty());
    // The last enable sent counts, so texturing is off when the section is drawn even though a
    // texture was passed in.
    EXPECT_EQ(Only(C, TME).back().Argument, 0u);
    EXPECT_EQ(RI->FogEnabled, 1);
    // With texturing and lighting both off, fog of colour 0 is what darkens the shape. These
    // settings are read from the interface's fields, not from the list.
    EXPECT_EQ(RI->FogColor, 0u);
    EXPECT_FLOAT_EQ(RI->FogEnd, -2500.0f);
    EXPECT_EQ(RI->LightingEnabled, 0);
}

TEST_F(Materials, ShadersSetStageAndBlendByOutputBlending)
{
    UShader* Shader = Make<UShader>(MK_Shader);
    // The three inputs are cleared by hand so that the first SetMaterial sees a shader with
    // nothing to draw from.
    Shader->Diffuse = Shader->Opacity = Shader->SelfIllumination = nullptr;
    Shader->OutputBlending = 0;
    RI->SetMaterial(Shader);
    EXPECT_EQ(RI->RenderState.StageTexture[0], nullptr) << "neither diffuse nor self-illumination";

    // Output 0 blends (mode 2) only if there is an opacity input. Output 1 stays opaque and raises
    // the alpha reference to 127, output 3 gives mode 4, and output 2 comes out like plain opaque.
    const struct
    {
        u8 Output;
        bool Opacity;
        u8 Mode;
        u8 AlphaRef;
    } Cases[] = {{0, true, 2, 8}, {0, false, 0, 8}, {1, false, 0, 127}, {3, false, 4, 8}, {2, false, 0, 8}};
    for (const auto& C : Cases)
    {
        Shader->Diffuse = Texture();
        Shader->Opacity = C.Opacity ? Shader->Diffuse : nullptr;
        Shader->OutputBlending = C.Output;
        RI->SetMaterial(Shader);
        EXPECT_EQ(Cached().BlendMode, C.Mode) << int(C.Output);
        EXPECT_EQ(Cached().AlphaRef, C.AlphaRef) << int(C.Output);
        // Each case makes a new diffuse texture, so a binding left from the case before would not
        // match.
        EXPECT_EQ(RI->RenderState.StageTexture[0],
                  static_cast<UTexture*>(Shader->Diffuse)->GetRenderInterface());
    }

    // Self-illumination without an alpha texture adds unlit and white.
    Shader->Diffuse = nullptr;
    Shader->SelfIllumination = Texture();
    Shader->Opacity = Shader->SelfIllumination;
    Shader->OutputBlending = 0;
    Mark();
    RI->SetMaterial(Shader);
    // The texture has no TF_Alpha yet, so the layer takes mode 4. Once the flag is set below, the
    // same shader takes mode 2: the flag is read at each SetMaterial.
    EXPECT_EQ(Cached().BlendMode, 4);
    EXPECT_EQ(RI->LightingParam, 1u);
    EXPECT_EQ(Only(Since(), DMC).back().Argument, 0xFFFFFFu);
    static_cast<UTexture*>(Shader->SelfIllumination)->TextureFlags = TF_Alpha;
    RI->SetMaterial(Shader);
    EXPECT_EQ(Cached().BlendMode, 2);

    ScopedThrowingHalt Halt;
    // A shader used as self-illumination leads to no bitmap and is fatal, unlike a diffuse input
    // without a texture, which the next test expects to be logged and left out.
    Shader->SelfIllumination = Make<UShader>(MK_Shader);
    EXPECT_THROW(RI->SetMaterial(Shader), FFatalCheckFailed) << "self-illumination without a bitmap";
}

// A shader whose diffuse material is neither a texture nor a combiner under
// its modifiers (the shader itself, or a modifier over nothing, as a damaged
// package has it) is drawn without it, and the log names it once.
TEST_F(Materials, AShaderWhoseDiffuseIsNoTextureIsDrawnWithoutItAndNamed)
{
    FCaptureDevice Log;
    FOutputDevice* Saved = GLogDevice;
    GLogDevice = &Log;
    // A fatal check would throw here, which gives EXPECT_NO_THROW below something to catch.
    ScopedThrowingHalt Halt;
    for (const char* Diffuse : {"itself", "a modifier over nothing"})
    {
        SCOPED_TRACE(Diffuse);
        Log.Lines.clear();
        // A new shader for each round, because a shader is named in the log once and a reused one
        // could stay silent the second time.
        UShader* Shader = Make<UShader>(MK_Shader);
        Shader->Opacity = Shader->SelfIllumination = nullptr;
        Shader->Diffuse =
            std::string(Diffuse) == "itself" ? static_cast<UMaterial*>(Shader) : FinalBlend(nullptr, 2, 0);
        RI->SetMaterial(Texture());
        // The second pass stands for the next frame: the shader is still drawn, but the log must
        // hold one line, not two.
        for (s32 Frame = 0; Frame < 2; Frame++)
            EXPECT_NO_THROW(RI->SetMaterial(Shader));
        ASSERT_EQ(Log.Lines.size(), 1u);
        EXPECT_NE(Log.Lines[0].Text.find(std::string("The shader ") + *Shader->Name + "'s diffuse material " +
                                         *Shader->Diffuse->Name),
                  std::string::npos)
            << Log.Lines[0].Text;
    }
    GLogDevice = Saved;
}

TEST_F(Materials, CombinersTakeTheirFirstBitmap)
{
    // The chain is Outer, Inner, texture, so the search has to go through two combiners before it
    // finds a bitmap.
    UCombiner* Inner = Make<UCombiner>(MK_Combiner);
    UTexture* T = Texture(TF_Masked);
    Inner->Material1 = T;
    UCombiner* Outer = Make<UCombiner>(MK_Combiner);
    Outer->Material1 = Inner;
    RI->SetMaterial(Outer);
    EXPECT_EQ(RI->RenderState.StageTexture[0], T->GetRenderInterface());
    // The texture is masked and would give 127 on its own. Only its image is taken, not its alpha
    // settings.
    EXPECT_EQ(Cached().AlphaRef, 8) << "committed with the combiner's own record";

    ScopedThrowingHalt Halt;
    Inner->Material1 = nullptr;
    EXPECT_THROW(RI->SetMaterial(Outer), FFatalCheckFailed) << "newCombiner";
    // Outer now leads to Inner and Inner back to Outer. The walk must stop with a fatal check and
    // not run for ever.
    Inner->Material1 = Outer;
    EXPECT_THROW(RI->SetMaterial(Outer), FFatalCheckFailed) << "a combiner loop ends";
}

TEST_F(Materials, StageBindingCallsARecordedTextureSetUp)
{
    // A recorded block whose set-up list at 0x40 only returns.
    u32* Block = static_cast<u32*>(GAllocator->Malloc(256, "Block"));
    // Word 16 is byte 16 x 4 = 0x40, the offset used as the handle below.
    Block[16] = Word(RET, 0);
    u8* SavedBase = GPSPOfflineBlockBase;
    // Handles are offsets from this base. Pointing it at the block makes 0x40 resolve to Block +
    // 16.
    GPSPOfflineBlockBase = reinterpret_cast<u8*>(Block);
    UTexture* T = Texture();
    T->UWrapMode = 1;
    u32 Handle = 0x40;
    // The texture keeps a pointer to the local Handle, not its value, so Handle has to live as
    // long as the pointer is in use.
    T->PSPHandle = &Handle;
    T->Format = 5;
    RI->RenderState.StageTexture[0] = T->GetRenderInterface();
    RI->RenderState.RequestedStage = 0;
    Mark();
    RI->RenderState.BindStageTexture(0);
    EXPECT_EQ(RI->RenderState.BoundStage, 0);
    const auto Bound = Since();
    ASSERT_GE(Bound.size(), 3u);
    EXPECT_EQ(Bound[0].Op, TWRAP);
    EXPECT_EQ(Bound[0].Argument, 1u) << "U clamped";
    EXPECT_EQ(Bound[2].Op, CALL);
    // A call carries the low 24 bits of its target; the higher address bits travel in a BASE
    // command.
    EXPECT_EQ(Bound[2].Argument, host::GeAddress(Block + 16) & 0xFFFFFF);
    EXPECT_TRUE(Only(Bound, TPSM).empty()) << "wrap and a call only";

    // Without a recorded set-up the texture is sent from its levels.
    T->PSPHandle = nullptr;
    // 256 zero bytes cover an 8 x 8 level at up to 4 bytes a texel.
    T->USize = T->VSize = 8;
    FMipLevel& Mip = T->Mips[T->Mips.Add()];
    Mip.DataArray.Array.AddZeroed(256);
    Mark();
    // Stage 0 is already bound, yet the bind sends everything again; it does not compare with what
    // it sent last.
    RI->RenderState.BindStageTexture(0);
    std::vector<uint8_t> Sent = Ops(Since());
    std::erase(Sent, uint8_t(RET)); // the earlier call's return, in the block
    EXPECT_EQ(Sent, (std::vector<uint8_t>{TWRAP, TBP0, TBW0, TSIZE0, TFLUSH, TPSM, TMODE}));
    // The base is put back before the block is freed, so it does not point at released memory.
    GPSPOfflineBlockBase = SavedBase;
    GAllocator->Free(Block);

    ScopedThrowingHalt Halt;
    EXPECT_THROW(RI->RenderState.BindStageTexture(2), FFatalCheckFailed);
}
} // namespace

namespace
{
TEST_F(Materials, GlowStencilWritesTheGlowIndexAroundTheSectionsList)
{
    u32* Block = static_cast<u32*>(GAllocator->Malloc(256, "Block"));
    Block[16] = Word(RET, 0);
    u8* SavedBase = GPSPOfflineBlockBase;
    GPSPOfflineBlockBase = reinterpret_cast<u8*>(Block);
    // An offset from the block base, as with texture handles: the section's list is the lone
    // return at word 16.
    RI->m_displayList = 0x40;
    UEGlow* Glow = Make<UEGlow>(MK_Modifier);
    Glow->Material = Texture();
    for (s32 Index : {200, UEGlow::kNoPaletteSlot})
    {
        Glow->PaletteIndex = Index;
        Mark();
        RI->DrawWithGlowStencil(Glow);
        // Stencil references are recorded as they are and a call as 0x1000, a value an 8-bit
        // reference cannot take, so one vector shows the order of both.
        std::vector<uint32_t> Seen;
        for (const Decoded& C : Since())
            if (C.Op == STST)
                Seen.push_back(C.Argument >> 8 & 0xFF);
            else if (C.Op == CALL)
                Seen.push_back(0x1000);
        // The index is set, the section is drawn and the reference goes back to 0, so that what is
        // drawn next is not marked as glowing. Without a palette slot the reference is 0
        // throughout, but the same steps are taken.
        EXPECT_EQ(Seen, (std::vector<uint32_t>{Index > 0 ? u32(Index) : 0u, 0x1000, 0})) << Index;
    }
    GPSPOfflineBlockBase = SavedBase;
    GAllocator->Free(Block);
}
} // namespace

namespace
{
// A shader's shine layer (an environment map under a final blend) is a
// second call of the section's list, with coordinates generated from the
// normals through the texture matrix the view gives, and the vertices' own
// coordinates again afterwards; without the layer there is one call.
TEST_F(Materials, AShadersShineLayerIsASecondPassWithCoordinatesFromTheNormals)
{
    u32* Block = static_cast<u32*>(GAllocator->Malloc(256, "Block"));
    Block[16] = Word(RET, 0);
    u8* SavedBase = GPSPOfflineBlockBase;
    GPSPOfflineBlockBase = reinterpret_cast<u8*>(Block);
    RI->m_displayList = 0x40;
    // The camera turned a quarter about Z: the world's X is the camera's Y.
    FMatrix View = GIdentityMatrix;
    // With row vectors, row 0 is where the world's X goes: (1, 0, 0) becomes (0, 1, 0).
    View.M[0][0] = 0.0f;
    View.M[0][1] = 1.0f;
    View.M[1][0] = -1.0f;
    View.M[1][1] = 0.0f;
    // Written straight into the transform cache, so no view matrix is sent and only the shine's
    // own commands appear later.
    RI->Transform.Matrices[TT_WorldToCamera] = PSPMatrix::From(View);

    const struct
    {
        u8 Kind;
        float FromX[2]; // the first row: where the normal's X goes in U and V
    } Cases[] = {{0, {0.0f, -0.5f}}, {1, {0.5f, 0.0f}}};
    // Kind 0 follows the view: the normal's X becomes the camera's Y and so reaches V, with factor
    // -0.5. Kind 1 gives X to U with 0.5, as if the camera had not been turned.
    for (const auto& C : Cases)
    {
        UTexEnvMap* Env = Make<UTexEnvMap>(MK_Modifier | MK_TexModifier);
        Env->Material = Texture();
        Env->EnvMapKind = C.Kind;
        Env->TexCoordSource = UTexModifier::kKeepSource;
        UShader* Shader = Make<UShader>(MK_Shader);
        Shader->Diffuse = Texture();
        Shader->Layer3 = FinalBlend(Env, 4, 0);
        Mark();
        RI->DrawWithGlowStencil(Shader);
        // The map mode each call draws with (0 before any was sent), then
        // the one left afterwards; the matrix words.
        std::vector<uint32_t> Seen;
        // 0xC0 sets the texture map mode and 0x41 carries one word of the texture matrix. In the
        // mode, a low part of 1 means coordinates made through the matrix, and 2 in bits 8-9 takes
        // the normal as their source.
        std::vector<float> Matrix;
        uint32_t Mode = 0;
        for (const Decoded& D : Since())
            if (D.Op == CALL)
                Seen.push_back(Mode);
            else if (D.Op == 0xC0)
                Mode = D.Argument;
            else if (D.Op == 0x41)
                Matrix.push_back(ArgumentFloat(D.Argument));
        Seen.push_back(Mode);
        // The base pass runs before any mode was sent, the shine pass runs with 0x201, and 0x200
        // afterwards returns to the vertices' own coordinates.
        EXPECT_EQ(Seen, (std::vector<uint32_t>{0, 0x201, 0x200})) << int(C.Kind);
        ASSERT_EQ(Matrix.size(), 12u) << int(C.Kind);
        EXPECT_FLOAT_EQ(Matrix[0], C.FromX[0]) << int(C.Kind);
        EXPECT_FLOAT_EQ(Matrix[1], C.FromX[1]) << int(C.Kind);
        // The twelve words are four rows of three, so 9 to 11 are the last row. A scale of 0.5
        // with an offset of 0.5 brings a normal's -1..1 into 0..1: -1 gives 0 and 1 gives 1.
        EXPECT_FLOAT_EQ(Matrix[9], 0.5f);
        EXPECT_FLOAT_EQ(Matrix[11], 1.0f) << "the divisor";
        EXPECT_EQ(RI->EnvironmentMapping, 0);
        // The shine is added over the wall without depth writes.
        EXPECT_EQ(Cached().BlendMode, 4);
        EXPECT_EQ(Cached().Flags & PSPMaterialRecord::kDepthWrite, 0u);

        Shader->Layer3 = nullptr;
        Mark();
        RI->DrawWithGlowStencil(Shader);
        // Without the layer the section is called once, and no map mode is needed because the
        // vertices' own coordinates are already in force.
        s32 Calls = 0, Modes = 0;
        for (const Decoded& D : Since())
        {
            Calls += D.Op == CALL ? 1 : 0;
            Modes += D.Op == 0xC0 ? 1 : 0;
        }
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(Modes, 0);
    }
    GPSPOfflineBlockBase = SavedBase;
    GAllocator->Free(Block);
}
} // namespace
