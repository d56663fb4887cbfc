// Materials: the modifier-chain walks (the drawable material of a kind and
// the render settings gathered on the way), resolution to one bitmap, sizes,
// blending, references, and the glow's palette slot with its link-list replay.
#include "engine/render/link_list_values.h"
#include "engine/render/material.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/memory_link_list.h"

#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/math/math_constants.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Builds small material graphs by hand. Make creates a zeroed material with chosen kind bits,
// Bitmap makes the usual end of a chain, and Wrap puts a modifier around an inner material, so
// nested Wrap calls read from the outside in. The walks go by KindFlags rather than by C++ class,
// which lets a test give a material bits its class would not normally carry.
class Materials : public ObjectSystemTest
{
protected:
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("MaterialTests")); }
    // A zeroed material of class T with the kind bits the script defaults would give.
    template <class T> T* Make(u32 Kind)
    {
        T* M = new (Outer(), N(("M" + std::to_string(Count++)).c_str())) T;
        // Wipes everything after the UObject part, including what the constructor set. Fields a
        // test does not assign are therefore 0, and a material type used here must be valid in
        // that state.
        std::memset(reinterpret_cast<u8*>(M) + sizeof(UObject), 0, sizeof(T) - sizeof(UObject));
        // Has to follow the memset, which would erase it.
        M->KindFlags = Kind;
        return M;
    }
    UProxyBitmapMaterial* Bitmap(s32 USize = 0, s32 VSize = 0)
    {
        UProxyBitmapMaterial* B = Make<UProxyBitmapMaterial>(MK_Bitmap);
        B->USize = USize;
        B->VSize = VSize;
        return B;
    }
    // Always adds the modifier bit; Kind carries only the extra bits. Inner may be null, which
    // gives a chain with no end material.
    template <class T> T* Wrap(UMaterial* Inner, u32 Kind = 0)
    {
        T* M = Make<T>(MK_Modifier | Kind);
        M->Material = Inner;
        return M;
    }
    static PSPMaterialRecord FreshRecord()
    {
        PSPMaterialRecord R;
        R.Init();
        return R;
    }
    s32 Count = 0;
};

// Holds the six values ResolveBitmap passes by reference, together with its result, so a test can
// compare them after one call.
struct FResolved
{
    s32 Glow = 0, Unlit = 0, TwoSided = 0, AlphaTest = 0, AlphaBlend = 0;
    u8 AlphaRef = 0;
    UBitmapMaterial* Result = nullptr;
};
// The values go in as well as out: Start stands for what an outer material has already asked for,
// and R is a copy, so the same Start can be used again.
FResolved Resolve(UMaterial* M, FResolved Start = {})
{
    FResolved R = Start;
    R.Result = M->ResolveBitmap(R.Glow, R.Unlit, R.TwoSided, R.AlphaTest, R.AlphaRef, R.AlphaBlend);
    return R;
}

TEST_F(Materials, MaterialOfTheKindItselfIsReturnedWithTheRecordUntouched)
{
    // Carries the shader bit although it is a texture matrix, so version 4 of the search accepts
    // the starting material itself. The matrix below is not the identity, so gathering its
    // settings would show up in the record.
    UTexMatrix* Shader = Make<UTexMatrix>(MK_Modifier | MK_TexModifier | MK_Shader);
    Shader->Matrix = GIdentityMatrix;
    Shader->Matrix.M[2][0] = 5.0f;
    PSPMaterialRecord Record = FreshRecord();
    // An unusual value, so that a reset of the record would be noticed as well as a write.
    Record.Word = 0x1234;
    const PSPMaterialRecord Before = Record;
    EXPECT_EQ(FindMaterialThroughModifiers4(Shader, &Record), Shader);
    EXPECT_EQ(std::memcmp(&Record, &Before, sizeof(Record)), 0);

    // No material of the kind anywhere: null, and nothing gathered.
    UFinalBlend* Blend = Wrap<UFinalBlend>(Bitmap(), MK_FinalBlend);
    // A blend mode that would reach the record if settings were written before the search had
    // succeeded.
    Blend->BlendMode = 3;
    EXPECT_EQ(FindMaterialThroughModifiers5(Blend, &Record), nullptr);
    EXPECT_EQ(std::memcmp(&Record, &Before, sizeof(Record)), 0);
    EXPECT_EQ(FindMaterialThroughModifiers6(nullptr, &Record), nullptr);
}

TEST_F(Materials, ChainWalkFindsTheDeepestMatchAndStopsAtANonModifier)
{
    UProxyBitmapMaterial* Inner = Bitmap();
    UModifier* Middle = Wrap<UModifier>(Inner);
    UModifier* Outer = Wrap<UModifier>(Middle);
    // The record is optional: with null the search only returns the material.
    EXPECT_EQ(FindMaterialThroughModifiers3(Outer, nullptr), Inner);

    // A deeper bitmap replaces a shallower one.
    UProxyBitmapMaterial* Deep = Bitmap();
    UModifier* BitmapModifier = Wrap<UModifier>(Deep, MK_Bitmap); // a modifier that is also of the kind
    UModifier* Top = Wrap<UModifier>(BitmapModifier);
    // Past the starting material the last match wins: BitmapModifier already has the bitmap bit,
    // yet the walk goes on through it to Deep.
    EXPECT_EQ(FindMaterialThroughModifiers3(Top, nullptr), Deep);

    // The walk does not pass an inner material without the modifier bit.
    UModifier* Stop = Wrap<UModifier>(Wrap<UModifier>(Bitmap()));
    Stop->Material->KindFlags = 0;
    EXPECT_EQ(FindMaterialThroughModifiers3(Stop, nullptr), nullptr);
    EXPECT_EQ(FindMaterialThroughModifiers3(Wrap<UModifier>(nullptr), nullptr), nullptr);
}

TEST_F(Materials, FirstTextureModifierThatChangesTheSourceSetsIt)
{
    // Sources 13 (keep) then 10: the second one's source and mode are copied.
    UProxyBitmapMaterial* Inner = Bitmap();
    UTexModifier* Second = Wrap<UTexModifier>(Inner, MK_TexModifier);
    Second->TexCoordSource = 10;
    Second->TexCoordMode = 4;
    Second->TexModifierFlags = UTexModifier::kProjected;
    UTexModifier* First = Wrap<UTexModifier>(Second, MK_TexModifier);
    // Keeping the source means this modifier leaves the coordinates alone, so the choice passes to
    // the next texture modifier inwards.
    First->TexCoordSource = UTexModifier::kKeepSource;
    PSPMaterialRecord Record = FreshRecord();
    EXPECT_EQ(FindMaterialThroughModifiers3(First, &Record), Inner);
    EXPECT_EQ(Record.TexCoordSource, 10);
    EXPECT_EQ(Record.TexCoordSecond, 4);
    // Masked to the two bits under test, so other defaults of a fresh record do not matter here.
    EXPECT_EQ(Record.Flags & (PSPMaterialRecord::kMatrixSet | PSPMaterialRecord::kProjected),
              PSPMaterialRecord::kMatrixSet | PSPMaterialRecord::kProjected);

    // Only the first one counts: a later source is not copied.
    UTexModifier* Deeper = Wrap<UTexModifier>(Bitmap(), MK_TexModifier);
    Deeper->TexCoordSource = 11;
    UTexModifier* Outermost = Wrap<UTexModifier>(Deeper, MK_TexModifier);
    // Source 3 is a real choice, not the keep value, so it settles the matter and the deeper
    // source 11 is ignored.
    Outermost->TexCoordSource = 3;
    Outermost->TexCoordMode = 1;
    Record = FreshRecord();
    // Set beforehand to show that the modifier's own flag, clear here, overwrites what the record
    // held.
    Record.Flags |= PSPMaterialRecord::kProjected;
    FindMaterialThroughModifiers3(Outermost, &Record);
    EXPECT_EQ(Record.TexCoordSource, 3);
    EXPECT_EQ(Record.TexCoordSecond, 1);
    EXPECT_EQ(Record.Flags & PSPMaterialRecord::kProjected, 0u); // replaced, not or-ed
}

TEST_F(Materials, FinalBlendReplacesItsBitsAndColourModifierOrsItsIn)
{
    UProxyBitmapMaterial* Inner = Bitmap();
    UColorModifier* Colour = Wrap<UColorModifier>(Inner, MK_ColorModifier);
    Colour->Color = FColor{1, 2, 3, 4};
    Colour->ColorFlags = CMF_AlphaBlend | CMF_TwoSided;
    // The blend is the outer material, so its settings are gathered first and the colour
    // modifier's come after. The expected flags depend on that order.
    UFinalBlend* Blend = Wrap<UFinalBlend>(Colour, MK_FinalBlend);
    Blend->BlendMode = 5;
    Blend->DepthTest = 0;
    Blend->AlphaRef = 99;
    Blend->FinalFlags = FBF_AlphaTest; // no depth write, not two-sided

    PSPMaterialRecord Record = FreshRecord();
    EXPECT_EQ(FindMaterialThroughModifiers3(Blend, &Record), Inner);
    EXPECT_EQ(Record.BlendMode, 5);
    EXPECT_EQ(Record.DepthTest, 0);
    EXPECT_EQ(Record.AlphaRef, 99);
    // The colour bytes are packed with the first one lowest: {1, 2, 3, 4} becomes 0x04030201.
    EXPECT_EQ(Record.Word, 0x04030201u);
    // Depth write cleared by the blend; two-sided cleared by the blend, then set by the colour modifier.
    EXPECT_EQ(Record.Flags, PSPMaterialRecord::kFinalBlend | PSPMaterialRecord::kColorModifier |
                                PSPMaterialRecord::kAlphaTest | PSPMaterialRecord::kColorAlphaBlend |
                                PSPMaterialRecord::kTwoSided);

    // A colour modifier with its flags clear leaves bits set before it.
    Colour->ColorFlags = 0;
    Blend->FinalFlags = FBF_TwoSided | FBF_DepthWrite;
    Record = FreshRecord();
    FindMaterialThroughModifiers3(Blend, &Record);
    EXPECT_EQ(Record.Flags, PSPMaterialRecord::kFinalBlend | PSPMaterialRecord::kColorModifier |
                                PSPMaterialRecord::kDepthWrite | PSPMaterialRecord::kTwoSided);
}

TEST_F(Materials, FinalBlendNeedsBlendingForModesOneToSix)
{
    // There is no inner material, so the answer can come only from the blend mode.
    UFinalBlend* Blend = Wrap<UFinalBlend>(nullptr, MK_FinalBlend);
    // Covers both edges of the range, 0 against 1 and 6 against 7, and the largest byte value.
    for (s32 Mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 255})
    {
        Blend->BlendMode = u8(Mode);
        EXPECT_EQ(Blend->NeedsBlending(), Mode >= 1 && Mode <= 6 ? 1 : 0) << Mode;
    }
    // Other modifiers forward to the inner material (0 without one).
    UBicolorMaterial* Bicolor = Make<UBicolorMaterial>(0);
    Bicolor->BicolorFlags = BCF_AlphaBlend;
    // The colour modifier's own flags are zero, so the 1 comes from the material inside it.
    EXPECT_EQ(Wrap<UColorModifier>(Bicolor)->NeedsBlending(), 1);
    EXPECT_EQ(Wrap<UModifier>(nullptr)->NeedsBlending(), 0);
}

TEST_F(Materials, ShaderResolvesToItsColourSourceWhenItIsOneBitmap)
{
    UProxyBitmapMaterial* Diffuse = Bitmap();
    UShader* Shader = Make<UShader>(MK_Shader);
    Shader->Diffuse = Diffuse;
    // Opacity taken from the same bitmap as the colour still needs just one bitmap. The result
    // asks for alpha blending, with an alpha test at reference 0.
    Shader->Opacity = Diffuse;
    FResolved R = Resolve(Shader);
    EXPECT_EQ(R.Result, Diffuse);
    EXPECT_EQ(R.AlphaTest, 1);
    EXPECT_EQ(R.AlphaRef, 0);
    EXPECT_EQ(R.AlphaBlend, 1);
    EXPECT_EQ(R.Unlit, 0);
    EXPECT_EQ(Shader->NeedsBlending(), 1);

    // Masked output: alpha test at 127 unless one was already asked for.
    Shader->Opacity = nullptr;
    // With no opacity, masked output alone turns on the alpha test and leaves blending off.
    Shader->OutputBlending = 1;
    Shader->ShaderFlags2 = SF2_TwoSided;
    R = Resolve(Shader);
    EXPECT_EQ(R.Result, Diffuse);
    EXPECT_EQ(R.AlphaRef, 127);
    EXPECT_EQ(R.TwoSided, 1);
    EXPECT_EQ(R.AlphaBlend, 0);
    FResolved Preset;
    // Stands for an outer material that already asked for an alpha test; its reference of 50 must
    // not be replaced by 127.
    Preset.AlphaTest = 1;
    Preset.AlphaRef = 50;
    EXPECT_EQ(Resolve(Shader, Preset).AlphaRef, 50);
    EXPECT_EQ(Shader->NeedsBlending(), 0);

    // Self-illumination alone is the colour source and unlit.
    Shader->Diffuse = nullptr;
    Shader->SelfIllumination = Diffuse;
    R = Resolve(Shader);
    EXPECT_EQ(R.Result, Diffuse);
    EXPECT_EQ(R.Unlit, 1);

    // A colour source that is no bitmap resolves to null.
    Shader->SelfIllumination = Make<UConstantMaterial>(0);
    EXPECT_EQ(Resolve(Shader).Result, nullptr);
}

TEST_F(Materials, ShaderThatIsNoSingleBitmapResolvesToNull)
{
    UProxyBitmapMaterial* Diffuse = Bitmap();
    struct FCase
    {
        // Names the spoiled part, so a failure says which row broke.
        const char* What;
        void (*Set)(UShader*, UMaterial*);
    };
    // Each row spoils one thing on a shader whose diffuse bitmap would otherwise be its single
    // bitmap.
    const FCase Cases[] = {
        {"diffuse and self-illumination", [](UShader* S, UMaterial* M) { S->SelfIllumination = M; }},
        {"layer 3", [](UShader* S, UMaterial* M) { S->Layer3 = M; }},
        {"layer 4", [](UShader* S, UMaterial* M) { S->Layer4 = M; }},
        {"layer 6", [](UShader* S, UMaterial* M) { S->Layer6 = M; }},
        {"layer 7", [](UShader* S, UMaterial* M) { S->Layer7 = M; }},
        {"flag", [](UShader* S, UMaterial*) { S->ShaderFlags = SF_NotOneBitmap; }},
        {"other opacity", [](UShader* S, UMaterial* M) { S->Opacity = M; }},
    };
    for (const FCase& Case : Cases)
    {
        UShader* Shader = Make<UShader>(MK_Shader);
        Shader->Diffuse = Diffuse;
        // Passes a new bitmap each time, so the opacity row differs from Diffuse; an opacity equal
        // to Diffuse would still resolve. The flag row ignores it.
        Case.Set(Shader, Bitmap());
        EXPECT_EQ(Resolve(Shader).Result, nullptr) << Case.What;
    }
}

TEST_F(Materials, SizesForwardAndShaderSelfReferencesAreCleared)
{
    UShader* Shader = Make<UShader>(MK_Shader);
    // A shader naming itself would make the size query call itself without end. The query empties
    // the reference and goes on to SelfIllumination, so asking for a size can change the shader.
    Shader->Diffuse = Shader;
    Shader->SelfIllumination = Bitmap(64, 32);
    EXPECT_EQ(Shader->GetUSize(), 64);
    EXPECT_EQ(Shader->GetVSize(), 32);
    EXPECT_EQ(Shader->Diffuse, nullptr);
    Shader->SelfIllumination = Shader;
    // Both sources are now gone, and the size falls back to 0.
    EXPECT_EQ(Shader->GetUSize(), 0);
    EXPECT_EQ(Shader->SelfIllumination, nullptr);

    UCombiner* Combiner = Make<UCombiner>(MK_Combiner);
    Combiner->Material2 = Bitmap(128, 16);
    EXPECT_EQ(Combiner->GetUSize(), 128);
    Combiner->Material1 = Bitmap(256, 8);
    EXPECT_EQ(Combiner->GetUSize(), 256);
    // The combiner takes the larger value on each axis separately: 256 x 8 and 128 x 16 give 256 x
    // 16, a size neither input has.
    EXPECT_EQ(Combiner->GetVSize(), 16);

    EXPECT_EQ(Wrap<UTexModifier>(Bitmap(16, 8), MK_TexModifier)->GetVSize(), 8);
    EXPECT_EQ(Wrap<UModifier>(nullptr)->GetUSize(), 0);
    UTexCoordMaterial* Coords = Make<UTexCoordMaterial>(0);
    Coords->Material = Bitmap(32, 4);
    EXPECT_EQ(Coords->GetUSize(), 32);
    // A bicolor material has no inner bitmap and still reports a fixed size of 256.
    EXPECT_EQ(Make<UBicolorMaterial>(0)->GetVSize(), 256);
}

TEST_F(Materials, ModifiersForwardResolutionAndAddTheirOwnSettings)
{
    UProxyBitmapMaterial* Inner = Bitmap();
    Inner->BitmapFlags = BF_TwoSided;
    UEGlow* Glow = Wrap<UEGlow>(Inner);
    Glow->GlowFlags = UEGlow::kUnlit;
    UFinalBlend* Blend = Wrap<UFinalBlend>(Glow, MK_FinalBlend);
    Blend->FinalFlags = FBF_AlphaTest;
    Blend->AlphaRef = 200;
    // Each layer adds its part on the way in: the blend gives the alpha test and reference 200,
    // the glow gives Glow and Unlit, and the bitmap gives two-sided. The outer colour modifier has
    // zero flags and only forwards.
    FResolved R = Resolve(Wrap<UColorModifier>(Blend, MK_ColorModifier));
    EXPECT_EQ(R.Result, Inner);
    EXPECT_EQ(R.Glow, 1);
    EXPECT_EQ(R.Unlit, 1);
    EXPECT_EQ(R.TwoSided, 1);
    EXPECT_EQ(R.AlphaTest, 1);
    EXPECT_EQ(R.AlphaRef, 200);

    // Animated coordinates and environment maps stand for no bitmap; a plain
    // texture modifier and a fixed matrix forward.
    EXPECT_EQ(Resolve(Wrap<UTexOscillator>(Inner)).Result, nullptr);
    EXPECT_EQ(Resolve(Wrap<UTexRotator>(Inner)).Result, nullptr);
    EXPECT_EQ(Resolve(Wrap<UTexScaler>(Inner)).Result, nullptr);
    EXPECT_EQ(Resolve(Wrap<UTexPanner>(Inner)).Result, nullptr);
    EXPECT_EQ(Resolve(Wrap<UTexEnvMap>(Inner)).Result, nullptr);
    // A matrix forwards to its bitmap, whereas the oscillator, rotator, scaler, panner and
    // environment map above all give null around the same one.
    EXPECT_EQ(Resolve(Wrap<UTexMatrix>(Inner)).Result, Inner);
    EXPECT_EQ(Resolve(Wrap<UModifier>(nullptr)).Result, nullptr);
    EXPECT_EQ(Resolve(Make<UTexCoordMaterial>(0)).Result, nullptr);
}

TEST_F(Materials, BicolorSetsEveryOutParameter)
{
    UBicolorMaterial* Bicolor = Make<UBicolorMaterial>(0);
    FResolved Start;
    // Unlit is left at 0 on purpose: the call should turn it to 1 and the others to 0, so every
    // value has to change to pass.
    Start.Glow = Start.TwoSided = Start.AlphaTest = Start.AlphaBlend = 1;
    Start.AlphaRef = 9;
    FResolved R = Resolve(Bicolor, Start);
    EXPECT_EQ(R.Result, nullptr);
    EXPECT_EQ(R.Glow + R.TwoSided + R.AlphaTest + R.AlphaRef + R.AlphaBlend, 0);
    EXPECT_EQ(R.Unlit, 1);
    // The lit flag is what keeps Unlit at 0; without it a bicolor material is unlit.
    Bicolor->BicolorFlags = BCF_Lit | BCF_AlphaBlend;
    R = Resolve(Bicolor, Start);
    EXPECT_EQ(R.Unlit, 0);
    EXPECT_EQ(R.AlphaBlend, 1);
}

TEST_F(Materials, GlowModifierIsFoundOnlyThroughModifierLinks)
{
    UEGlow* Glow = Wrap<UEGlow>(Bitmap());
    UModifier* Outer = Wrap<UModifier>(Wrap<UFinalBlend>(Glow, MK_FinalBlend));
    EXPECT_EQ(FindGlowModifier(Outer), Glow);
    // The search includes the material it starts from.
    EXPECT_EQ(FindGlowModifier(Glow), Glow);
    // The glow is still linked behind the blend, but without the modifier bit the walk does not go
    // through.
    Outer->Material->KindFlags = MK_FinalBlend; // second element lacks the modifier bit
    EXPECT_EQ(FindGlowModifier(Outer), nullptr);
    EXPECT_EQ(FindGlowModifier(Bitmap()), nullptr);
    EXPECT_EQ(FindGlowModifier(nullptr), nullptr);
}

TEST_F(Materials, ReferencesCarryTheMaterialClassAndEveryReference)
{
    TArray<FMaterialReference> List;
    UCombiner* Combiner = Make<UCombiner>(MK_Combiner);
    UProxyBitmapMaterial* A = Bitmap();
    Combiner->Material1 = A;
    // A self-reference: collecting only lists it and neither follows nor clears it, unlike the
    // shader's size query.
    Combiner->Mask = Combiner;
    Combiner->CollectReferences(List);
    UShader* Shader = Make<UShader>(MK_Shader);
    Shader->Diffuse = A;
    Shader->Opacity = Bitmap();
    Shader->CollectReferences(List);
    Wrap<UEGlow>(nullptr)->CollectReferences(List);
    Bitmap()->CollectReferences(List);
    ASSERT_EQ(List.Num(), 5);
    // The combiner gives the first three entries: Material1, the empty Material2, and itself as
    // Mask. Empty references keep their place and A appears twice, so the list is neither filtered
    // nor made unique. The shader's Opacity bitmap is not among the expected entries.
    UMaterial* const Expected[] = {A, nullptr, Combiner, A, nullptr};
    for (s32 i = 0; i < 5; i++)
    {
        EXPECT_EQ(List[i].Class, UMaterial::StaticClass()) << i;
        EXPECT_EQ(List[i].Material, Expected[i]) << i;
        // Or-ing the spare fields together checks in one go that none holds leftover data.
        EXPECT_EQ(List[i].Zero[0] | List[i].Zero[1] | List[i].Zero[2] | List[i].ZeroByte, 0u) << i;
    }
}

TEST_F(Materials, FadeColourAndConstantColour)
{
    UFadeColor* Fade = Make<UFadeColor>(0);
    // All other fields are zero from Make, and in that state the fade gives its first colour.
    Fade->Color1 = FColor{9, 8, 7, 6};
    EXPECT_EQ(Fade->GetColor(), (FColor{9, 8, 7, 6}));
    EXPECT_EQ(Make<UConstantMaterial>(0)->GetColor(), (FColor{0, 0, 0, 0}));
}

// Loops among material references, as one changed byte of a package makes
// them: the reference that closes each loop is emptied and named, after
// which every walk ends; shared materials that make no loop are kept.
TEST_F(Materials, LoopsOfMaterialReferencesAreCutAndNamed)
{
    struct FCase
    {
        const char* Shape;
        s32 Cut; // references emptied
    };
    for (const FCase& Case :
         {FCase{"modifier naming itself", 1}, FCase{"three modifiers in a ring", 1},
          FCase{"shader through a modifier back to the shader", 1}, FCase{"combiner naming itself twice", 2},
          FCase{"two shaders sharing a chain", 0}})
    {
        SCOPED_TRACE(Case.Shape);
        const std::string Shape = Case.Shape;
        UMaterial* Start = nullptr;
        // Set only where a material names itself. In a longer ring the reference that gets cut
        // depends on where the walk enters, so the name is not checked there.
        UMaterial* Closing = nullptr; // the material whose reference closes the loop
        if (Shape == "modifier naming itself")
        {
            UFinalBlend* Blend = Wrap<UFinalBlend>(nullptr, MK_FinalBlend);
            Blend->Material = Blend;
            Start = Closing = Blend;
        }
        else if (Shape == "three modifiers in a ring")
        {
            UModifier* Last = Wrap<UModifier>(nullptr);
            UModifier* Middle = Wrap<UColorModifier>(Last, MK_ColorModifier);
            UModifier* First = Wrap<UTexModifier>(Middle, MK_TexModifier);
            // The ring can be closed only once all three exist; Last was made with an empty
            // reference for that reason.
            Last->Material = First;
            Start = First;
        }
        else if (Shape == "shader through a modifier back to the shader")
        {
            UShader* Shader = Make<UShader>(MK_Shader);
            Shader->Diffuse = Wrap<UTexModifier>(Shader, MK_TexModifier);
            Start = Shader;
        }
        else if (Shape == "combiner naming itself twice")
        {
            UCombiner* Combiner = Make<UCombiner>(MK_Combiner);
            Combiner->Material1 = Bitmap(8, 8);
            // Two references close a loop on the same material. The expected count of 2 shows that
            // references are counted, not materials.
            Combiner->Material2 = Combiner->Mask = Combiner;
            Start = Closing = Combiner;
        }
        else
        {
            // Two shaders lead to one modifier. Reaching a material twice by different paths is no
            // loop, so nothing may be cut.
            UModifier* Shared = Wrap<UTexModifier>(Bitmap(16, 4), MK_TexModifier);
            for (s32 i = 0; i < 2; i++)
                Make<UShader>(MK_Shader)->Diffuse = Shared;
            Start = Shared;
        }
        // A known text, so the case without loops can prove that the buffer is left alone.
        char Message[256] = "untouched";
        // Takes no starting material, so it has to find the loops among the existing materials by
        // itself.
        EXPECT_EQ(BreakMaterialLoops(Message, sizeof(Message)), Case.Cut);
        if (Case.Cut)
        {
            EXPECT_NE(std::strstr(Message, "a loop of materials"), nullptr) << Message;
            // Searching from position 0 backwards makes this a starts-with test: the message must
            // open with the closing material's name.
            if (Closing)
                EXPECT_EQ(std::string(Message).rfind(std::string("the material ") + *Closing->Name + " (", 0),
                          0u)
                    << Message;
        }
        else
            EXPECT_STREQ(Message, "untouched");
        // Nothing is left to cut, and the walks and sizes end.
        EXPECT_EQ(BreakMaterialLoops(nullptr, 0), 0);
        PSPMaterialRecord Record = FreshRecord();
        // The results of these three calls do not matter; the point is that they return, which a
        // remaining loop would prevent.
        GatherModifierChain(Start, Record);
        FindMaterialThroughModifiers3(Start, nullptr);
        Start->GetUSize();
        if (UCombiner* Combiner =
                Start->IsA(UCombiner::StaticClass()) ? static_cast<UCombiner*>(Start) : nullptr)
        {
            // Only the looping references are emptied; the bitmap in the same combiner must stay.
            EXPECT_NE(Combiner->Material1, nullptr);
            EXPECT_EQ(Combiner->Material2, nullptr);
            EXPECT_EQ(Combiner->Mask, nullptr);
        }
        // The size 16 comes from the bitmap through the shared modifier, so that chain is intact.
        if (!Case.Cut) EXPECT_EQ(Start->GetUSize(), 16);
    }
}

// The glow's palette slot: taken from the render palette, recorded in the
// link-list stream with "-ml" and replayed from it with "-ul".
class GlowPalette : public Materials
{
protected:
    UEGlow* Glow(FColor Color)
    {
        UEGlow* G = Wrap<UEGlow>(nullptr);
        G->Color = Color;
        // Make leaves 0 here, which is also the slot a full palette gives. The explicit marker
        // makes the glow start without a slot, so FinishLoad has to fill it in.
        G->PaletteIndex = UEGlow::kNoPaletteSlot;
        return G;
    }
    // Stand in for the render palette and the link-list stream. Each test gets new ones, so slots
    // are again handed out from 255 downwards.
    FFakeRenderPalette Palette;
    FMemoryLinkList LinkList;
};

TEST_F(GlowPalette, LoadTakesAPaletteSlotAndAFullPaletteGivesZero)
{
    UEGlow* First = Glow(FColor{255, 0, 0, 128});
    First->FinishLoad();
    EXPECT_EQ(First->PaletteIndex, 255);
    ASSERT_EQ(Palette.Colors.size(), 1u);
    // The packed word holds alpha, red, green and blue from the top byte down: 0x80, 0xFF, 0x00,
    // 0x00.
    EXPECT_EQ(Palette.Colors[0], 0x80FF0000u); // blue 0, green 0, red 255, alpha 128
    EXPECT_TRUE(LinkList.Stream.Num() == 0);   // nothing recorded without "-ml"
    // Makes the fake palette behave as full, so the next glow is given slot 0.
    Palette.Next = 0;
    UEGlow* Late = Glow(FColor{1, 2, 3, 4});
    Late->FinishLoad();
    EXPECT_EQ(Late->PaletteIndex, 0);
}

TEST_F(GlowPalette, RecordedSlotsReplayInLoadOrder)
{
    // Must come before the glows load, since each writes its entry during FinishLoad.
    LinkList.Record();
    UEGlow* A = Glow(FColor{1, 1, 1, 255});
    UEGlow* B = Glow(FColor{2, 2, 2, 255});
    A->FinishLoad();
    B->FinishLoad();
    EXPECT_EQ(A->PaletteIndex, 255);
    EXPECT_EQ(B->PaletteIndex, 254);
    // Each value follows its sequence number.
    ASSERT_EQ(LinkList.Stream.Num(), 16);
    // Two glows with two four-byte values each make 16 bytes, lowest byte first: number 0 with
    // slot 255 (0xff), then number 1 with slot 254 (0xfe).
    EXPECT_EQ(std::memcmp(LinkList.Stream.GetData(), "\0\0\0\0\xff\0\0\0\x01\0\0\0\xfe\0\0\0", 16), 0);

    // Replay: no palette use, the same values in the same order.
    LinkList.Replay();
    // Taken before the replay, so an unchanged count at the end shows that the replayed glows did
    // not ask the palette for a slot.
    const size_t Added = Palette.Colors.size();
    UEGlow* ReA = Glow(FColor{1, 1, 1, 255});
    UEGlow* ReB = Glow(FColor{2, 2, 2, 255});
    ReA->FinishLoad();
    ReB->FinishLoad();
    EXPECT_EQ(ReA->PaletteIndex, 255);
    EXPECT_EQ(ReB->PaletteIndex, 254);
    EXPECT_EQ(Palette.Colors.size(), Added);
}

TEST_F(GlowPalette, ReplayOutOfOrderFailsLoudly)
{
    // The replay reads four bytes of the stream elsewhere first (another
    // file's data, say), so the glow meets a value where its number should be.
    LinkList.Record();
    Glow(FColor{})->FinishLoad();
    Glow(FColor{})->FinishLoad();
    LinkList.Replay();
    // The stream holds 0, 255, 1, 254. This read uses up the first 0, so the next glow finds 255
    // where its number 0 belongs and the check stops the load instead of handing out a wrong slot.
    u32 Stray = 0;
    *GLinkListReader << Stray;
    // Without this the failed check would halt the program rather than throw the exception
    // expected below.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Glow(FColor{})->FinishLoad(), FFatalCheckFailed);
}
} // namespace
