/*
 * Answers size, blending and single-bitmap questions for materials, mostly by asking the materials
 * they wrap, and folds a chain of modifiers into one record of render settings. ResolveBitmap
 * hands its out parameters from the outermost wrapper inwards, so an inner material sees what the
 * outer ones have set. The chain walks pick their material by kind bits first and fold settings
 * only after that succeeds, so a failed search leaves the record untouched. These walks end only
 * on chains without loops, which BreakMaterialLoops ensures by emptying references that lead back
 * to a material still being visited.
 */
#include "engine/render/material.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/object/class.h"
#include "engine/render/link_list_values.h"
#include "engine/render/platform_render.h"
#include "engine/render/tex_modifier.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

void UMaterial::AppendReference(TArray<FMaterialReference>& List, UMaterial* Material)
{
    FMaterialReference& Reference = List[List.AddZeroed()];
    Reference.Class = UMaterial::StaticClass();
    Reference.Material = Material;
}

UBitmapMaterial* UBitmapMaterial::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest,
                                                u8& AlphaRef, s32& AlphaBlend)
{
    (void)Glow, (void)AlphaTest, (void)AlphaRef, (void)AlphaBlend;
    if (BitmapFlags & BF_Unlit) Unlit = 1;
    if (BitmapFlags & BF_TwoSided) TwoSided = 1;
    return this;
}

// Unlike the other overrides this one assigns all six values, so it also wipes what an outer
// modifier set. With BicolorFlags 0x1 the result is Unlit 1, AlphaBlend 1 and the rest 0.
UBitmapMaterial* UBicolorMaterial::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest,
                                                 u8& AlphaRef, s32& AlphaBlend)
{
    Glow = 0;
    Unlit = (BicolorFlags & BCF_Lit) ? 0 : 1;
    TwoSided = 0;
    AlphaTest = 0;
    AlphaRef = 0;
    AlphaBlend = (BicolorFlags & BCF_AlphaBlend) ? 1 : 0;
    return nullptr;
}

void UShader::CollectReferences(TArray<FMaterialReference>& List)
{
    AppendReference(List, Diffuse);
}

// Asking for a size can change the shader: a direct reference to itself is emptied for good, since
// GetUSize and GetVSize would otherwise call themselves without end. Longer loops are not noticed
// here.
UMaterial* UShader::SizeSource()
{
    if (Diffuse == this) Diffuse = nullptr;
    if (SelfIllumination == this) SelfIllumination = nullptr;
    return Diffuse ? Diffuse : SelfIllumination;
}

s32 UShader::GetUSize()
{
    UMaterial* Source = SizeSource();
    return Source ? Source->GetUSize() : 0;
}

s32 UShader::GetVSize()
{
    UMaterial* Source = SizeSource();
    return Source ? Source->GetVSize() : 0;
}

s32 UShader::NeedsBlending()
{
    // Normal output blends only when there is an Opacity material; masked output (1) does not
    // blend even with one.
    return (OutputBlending == 0 && Opacity) || OutputBlending == 2 || OutputBlending == 3;
}

UBitmapMaterial* UShader::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                        s32& AlphaBlend)
{
    (void)Glow;
    // All refusals come before the first write, so a shader that cannot stand as one bitmap leaves
    // the out parameters as they were.
    if (Layer3 || Layer4 || Layer6 || Layer7 || (ShaderFlags & SF_NotOneBitmap)) return nullptr;
    if (Diffuse && SelfIllumination) return nullptr;
    UMaterial* ColorSource = SelfIllumination ? SelfIllumination : Diffuse;
    // Opacity may only be the colour material itself, as one bitmap has to supply both colour and
    // alpha.
    if (Opacity && Opacity != ColorSource) return nullptr;
    // An alpha test set by an outer modifier wins. Under a final blend with reference 64 a masked
    // shader keeps 64; with no outer test it gets 127.
    if (OutputBlending == 1 && !AlphaTest)
    {
        AlphaTest = 1;
        AlphaRef = 127;
    }
    if (ShaderFlags2 & SF2_TwoSided) TwoSided = 1;
    if (Opacity && OutputBlending == 0)
    {
        if (!AlphaTest)
        {
            AlphaTest = 1;
            AlphaRef = 0;
        }
        // Blending is switched on even when an outer alpha test was kept; only the test and its
        // reference are left alone.
        AlphaBlend = 1;
    }
    if (SelfIllumination) Unlit = 1;
    // The source is cast, not asked through ResolveBitmap, so a bitmap's own BF_Unlit and
    // BF_TwoSided do not reach the out parameters on this path.
    return UBitmapMaterial::CastObject(ColorSource);
}

void UModifier::CollectReferences(TArray<FMaterialReference>& List)
{
    AppendReference(List, Material);
}

UBitmapMaterial* UModifier::ForwardResolve(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                           s32& AlphaBlend)
{
    return Material ? Material->ResolveBitmap(Glow, Unlit, TwoSided, AlphaTest, AlphaRef, AlphaBlend)
                    : nullptr;
}

UBitmapMaterial* UModifier::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                          s32& AlphaBlend)
{
    // Animated coordinates cannot stand as one bitmap.
    if (IsA(UTexOscillator::StaticClass()) || IsA(UTexRotator::StaticClass()) ||
        IsA(UTexScaler::StaticClass()) || IsA(UTexPanner::StaticClass()))
        return nullptr;
    return ForwardResolve(Glow, Unlit, TwoSided, AlphaTest, AlphaRef, AlphaBlend);
}

// In a recording run each glow writes one value and in a replay each reads one, so the two
// branches must stay paired: an extra or skipped value would shift all later ones in the stream.
// Replay takes precedence over recording and needs no palette back end.
void UEGlow::FinishLoad()
{
    Super::FinishLoad();
    if (!GUseLinkList)
    {
        FRenderBackend* Palette = RenderBackendFor(RBP_Palette);
        check(Palette);
        // The palette takes blue, green, red, alpha; a full palette answers 0, which the glow keeps.
        PaletteIndex = Palette->AddColor(Color.B, Color.G, Color.R, Color.A);
        if (GMakeLinkList) LinkListValues::Write(u32(PaletteIndex));
    }
    else
        PaletteIndex = s32(LinkListValues::Read());
}

UBitmapMaterial* UEGlow::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                       s32& AlphaBlend)
{
    // The glow's own flags are set before forwarding, so they stay set even if the inner material
    // yields no bitmap; callers must check the returned pointer.
    if (GlowFlags & kUnlit) Unlit = 1;
    Glow = 1;
    return ForwardResolve(Glow, Unlit, TwoSided, AlphaTest, AlphaRef, AlphaBlend);
}

UBitmapMaterial* UFinalBlend::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest,
                                            u8& AlphaRef, s32& AlphaBlend)
{
    if (FinalFlags & FBF_TwoSided) TwoSided = 1;
    if (FinalFlags & FBF_AlphaTest)
    {
        AlphaTest = 1;
        // The parameter hides the field of the same name, hence this->. It is written before
        // forwarding so that an inner shader finds the test already set and keeps this reference.
        AlphaRef = this->AlphaRef;
    }
    return ForwardResolve(Glow, Unlit, TwoSided, AlphaTest, AlphaRef, AlphaBlend);
}

void UCombiner::CollectReferences(TArray<FMaterialReference>& List)
{
    AppendReference(List, Material1);
    AppendReference(List, Material2);
    AppendReference(List, Mask);
}

// Width and height are compared separately, so the result may match neither material: 256x32
// combined with 64x128 gives 256x128.
s32 UCombiner::GetUSize()
{
    const s32 A = Material1 ? Material1->GetUSize() : 0;
    const s32 B = Material2 ? Material2->GetUSize() : 0;
    return A > B ? A : B;
}

s32 UCombiner::GetVSize()
{
    const s32 A = Material1 ? Material1->GetVSize() : 0;
    const s32 B = Material2 ? Material2->GetVSize() : 0;
    return A > B ? A : B;
}

namespace
{
// The next link of a modifier chain: the inner material when it is a
// modifier itself, else the chain ends.
UModifier* NextModifier(UModifier* Modifier)
{
    UMaterial* Inner = Modifier->Material;
    return Inner && (Inner->KindFlags & MK_Modifier) ? static_cast<UModifier*>(Inner) : nullptr;
}

// The cast trusts the kind bit without a class test, so MK_Modifier may be set only on objects
// that derive from UModifier.
UModifier* FirstModifier(UMaterial* Material)
{
    return Material && (Material->KindFlags & MK_Modifier) ? static_cast<UModifier*>(Material) : nullptr;
}

void SetFlag(u32& Flags, u32 Bit, bool On)
{
    Flags = On ? (Flags | Bit) : (Flags & ~Bit);
}

void GatherTexModifier(UTexModifier* Modifier, PSPMaterialRecord& State, bool& FirstTexModifier)
{
    if (FMatrix* Matrix = Modifier->GetMatrix())
    {
        State.Flags |= PSPMaterialRecord::kMatrixSet;
        State.TextureMatrix = PSPMatrix::From(FMatrix::Multiply(State.TextureMatrix.ToFMatrix(), *Matrix));
    }
    // The outermost modifier that names a coordinate source decides it. One with kKeepSource
    // leaves FirstTexModifier set, so the next one inwards may still choose.
    if (FirstTexModifier && Modifier->TexCoordSource != UTexModifier::kKeepSource)
    {
        State.Flags |= PSPMaterialRecord::kMatrixSet;
        State.TexCoordSource = Modifier->TexCoordSource;
        State.TexCoordSecond = Modifier->TexCoordMode;
        SetFlag(State.Flags, PSPMaterialRecord::kProjected,
                Modifier->TexModifierFlags & UTexModifier::kProjected);
        FirstTexModifier = false;
    }
}

// Overwrites instead of accumulating, and SetFlag clears bits too, so the innermost final blend
// wins. It also clears a two-sided flag left by a colour modifier outside it, while a colour
// modifier further in can set the flag again.
void GatherFinalBlend(UFinalBlend* Blend, PSPMaterialRecord& State)
{
    State.Flags |= PSPMaterialRecord::kFinalBlend;
    State.BlendMode = Blend->BlendMode;
    SetFlag(State.Flags, PSPMaterialRecord::kDepthWrite, Blend->FinalFlags & FBF_DepthWrite);
    State.DepthTest = Blend->DepthTest;
    SetFlag(State.Flags, PSPMaterialRecord::kAlphaTest, Blend->FinalFlags & FBF_AlphaTest);
    SetFlag(State.Flags, PSPMaterialRecord::kTwoSided, Blend->FinalFlags & FBF_TwoSided);
    State.AlphaRef = Blend->AlphaRef;
}

// The flags are only ever added, but the colour word is replaced, so of several colour modifiers
// the innermost supplies the colour.
void GatherColorModifier(UColorModifier* Modifier, PSPMaterialRecord& State)
{
    State.Flags |= PSPMaterialRecord::kColorModifier;
    if (Modifier->ColorFlags & CMF_AlphaBlend) State.Flags |= PSPMaterialRecord::kColorAlphaBlend;
    if (Modifier->ColorFlags & CMF_TwoSided) State.Flags |= PSPMaterialRecord::kTwoSided;
    State.Word = Modifier->Color.DWord();
}
// The modifiers' settings, outermost first.
void FoldModifiers(UMaterial* Material, PSPMaterialRecord& State)
{
    bool FirstTexModifier = true;
    for (UModifier* Modifier = FirstModifier(Material); Modifier; Modifier = NextModifier(Modifier))
    {
        const u32 Flags = Modifier->KindFlags;
        // The first matching bit decides how the modifier is cast, and one with none of the three
        // bits adds nothing to the record.
        if (Flags & MK_TexModifier)
            GatherTexModifier(static_cast<UTexModifier*>(Modifier), State, FirstTexModifier);
        else if (Flags & MK_FinalBlend)
            GatherFinalBlend(static_cast<UFinalBlend*>(Modifier), State);
        else if (Flags & MK_ColorModifier)
            GatherColorModifier(static_cast<UColorModifier*>(Modifier), State);
    }
}
} // namespace

UMaterial* FindMaterialThroughModifiers(u32 Kind, UMaterial* Material, PSPMaterialRecord* State)
{
    if (!Material) return nullptr;
    // A material that has the kind itself is returned at once with State untouched, even when it
    // is also a modifier.
    if (Material->KindFlags & Kind) return Material;

    // The deepest material of the kind in the chain.
    UMaterial* Result = nullptr;
    for (UModifier* Modifier = FirstModifier(Material); Modifier; Modifier = NextModifier(Modifier))
        if (Modifier->Material && (Modifier->Material->KindFlags & Kind)) Result = Modifier->Material;
    if (!Result || !State) return Result;

    // Folds the whole chain from the outermost modifier, not just the part above Result.
    FoldModifiers(Material, *State);
    return Result;
}

// Accepts a drawable material of whatever kind. A plain material with no modifiers is returned as
// it is, with only its kind bits added to State; a chain whose last modifier wraps nothing gives
// null and leaves State alone.
UMaterial* GatherModifierChain(UMaterial* Material, PSPMaterialRecord& State)
{
    UMaterial* Result = Material;
    for (UModifier* Modifier = FirstModifier(Material); Modifier; Modifier = NextModifier(Modifier))
        Result = Modifier->Material;
    if (!Result || (Result->KindFlags & MK_Modifier)) return nullptr;
    FoldModifiers(Material, State);
    const u32 Kind = Result->KindFlags;
    if (Kind & MK_Bitmap) State.Flags |= PSPMaterialRecord::kResolvedBitmap;
    if (Kind & MK_BlendedBitmap) State.Flags |= PSPMaterialRecord::kResolvedBlendedBitmap;
    if (Kind & MK_Shader) State.Flags |= PSPMaterialRecord::kResolvedShader;
    if (Kind & MK_Combiner) State.Flags |= PSPMaterialRecord::kResolvedCombiner;
    return Result;
}

UEGlow* FindGlowModifier(UMaterial* Material)
{
    // The class is compared exactly, so a class derived from UEGlow is passed over.
    for (UModifier* Modifier = FirstModifier(Material); Modifier; Modifier = NextModifier(Modifier))
        if (Modifier->GetClass() == UEGlow::StaticClass()) return static_cast<UEGlow*>(Modifier);
    return nullptr;
}

namespace
{
// Empties each of From's references to To.
void ForgetMaterialReference(UMaterial* From, UMaterial* To)
{
    auto Forget = [To](UMaterial*& Field)
    {
        if (Field == To) Field = nullptr;
    };
    if (From->IsA(UModifier::StaticClass())) Forget(static_cast<UModifier*>(From)->Material);
    if (From->IsA(UCombiner::StaticClass()))
    {
        UCombiner* Combiner = static_cast<UCombiner*>(From);
        Forget(Combiner->Material1);
        Forget(Combiner->Material2);
        Forget(Combiner->Mask);
    }
    if (From->IsA(UShader::StaticClass()))
    {
        UShader* Shader = static_cast<UShader*>(From);
        for (UMaterial** Field : {&Shader->Diffuse, &Shader->Opacity, &Shader->Layer3, &Shader->Layer4,
                                  &Shader->SelfIllumination, &Shader->Layer6, &Shader->Layer7})
            Forget(*Field);
    }
}
} // namespace

// For a modifier A around B whose inner material is A again, A and then B are entered, B's
// reference finds A on the path and is emptied, and 1 is returned. A material reached twice
// without a loop, such as both inputs of a combiner, is already done the second time and is kept.
s32 BreakMaterialLoops(char* Message, size_t MessageSize)
{
    // Depth-first over the references, without recursion (a chain may be as
    // long as the table): a reference to a material still on the path closes
    // a loop.
    enum : u8
    {
        kOnPath = 1,
        kDone = 2
    };
    // Shared by all roots, so no material is entered twice. Looking up an unseen material inserts
    // it with 0, which stands for not visited.
    std::unordered_map<UMaterial*, u8> State;
    s32 Cut = 0;
    struct FStep
    {
        UMaterial* Material;
        TArray<FMaterialReference> References;
        s32 Next;
    };
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* Object = GObjectTable[i];
        if (!Object || !Object->IsA(UMaterial::StaticClass())) continue;
        UMaterial* Root = static_cast<UMaterial*>(Object);
        if (State[Root]) continue;
        std::vector<FStep> Path;
        auto Enter = [&](UMaterial* Material)
        {
            State[Material] = kOnPath;
            Path.push_back({Material, {}, 0});
            // The references are copied into the step on entry, so emptying a field later does not
            // disturb the list being walked.
            Material->CollectReferences(Path.back().References);
        };
        Enter(Root);
        while (!Path.empty())
        {
            FStep& Step = Path.back();
            if (Step.Next >= Step.References.Num())
            {
                State[Step.Material] = kDone;
                Path.pop_back();
                continue;
            }
            // Next advances before Enter can run, because Enter may grow Path and leave Step
            // dangling; nothing after that call may use Step.
            UMaterial* Target = Step.References[Step.Next++].Material;
            if (!Target || !Target->IsA(UMaterial::StaticClass())) continue;
            const u8 TargetState = State[Target];
            if (TargetState == kOnPath)
            {
                // Only the first cut writes the message, as Cut is still 0 then; a null or
                // zero-sized buffer is skipped.
                if (!Cut && Message && MessageSize)
                    std::snprintf(Message, MessageSize,
                                  "the material %s (%s) refers back to %s (%s): a loop of materials",
                                  *Step.Material->Name, *Step.Material->Class->Name, *Target->Name,
                                  *Target->Class->Name);
                ForgetMaterialReference(Step.Material, Target);
                Cut++;
            }
            else if (TargetState == 0)
                Enter(Target);
        }
    }
    return Cut;
}
