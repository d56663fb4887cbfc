// Texture modifiers: the matrices they make on the game clock, what makes
// them time dependent, and a chain of them folded into the material record.
#include "engine/render/tex_modifier.h"

#include "core/base/runtime_helpers.h"
#include "core/math/math_constants.h"
#include "core/tests/support/game_clock.h"
#include "core/tests/support/object_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Makes modifiers by hand and runs them on a clock the test can set, so a matrix depends only on
// the fields written and the time chosen.
class TexModifiers : public ObjectSystemTest
{
protected:
    void SetUp() override { ObjectSystemTest::SetUp(); }
    void TearDown() override { ObjectSystemTest::TearDown(); }
    template <class T> T* Make(u32 Kind = MK_Modifier | MK_TexModifier)
    {
        // Count goes into the name, so each object made in one test gets a name of its own.
        FName Name = FName::FromText(("T" + std::to_string(Count++)).c_str(), 1);
        T* M = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("TexTests", 1)), Name) T;
        // The header gives the modifier fields no initial values, so clearing what lies behind the
        // UObject part lets a test set only what it needs. This has to come before the assignments
        // below, which it would otherwise wipe.
        std::memset(reinterpret_cast<u8*>(M) + sizeof(UObject), 0, sizeof(T) - sizeof(UObject));
        M->KindFlags = Kind;
        // The cleared value 0 is not the keep value 13, so without this line a modifier would no
        // longer leave the source as it is.
        M->TexCoordSource = UTexModifier::kKeepSource;
        return M;
    }
    UProxyBitmapMaterial* Bitmap(s32 USize, s32 VSize)
    {
        UProxyBitmapMaterial* B =
            new (UObject::FindOrCreatePackage(nullptr, FName::FromText("TexTests", 1)),
                 FName::FromText(("B" + std::to_string(Count++)).c_str(), 1)) UProxyBitmapMaterial;
        B->KindFlags = MK_Bitmap;
        B->USize = USize;
        B->VSize = VSize;
        return B;
    }
    ScopedGameClock GameClock;
    s32 Count = 0;
};

void ExpectMatrixNear(const FMatrix& Actual, const FMatrix& Expected, float Tolerance = 1e-6f)
{
    for (s32 R = 0; R < 4; R++)
        for (s32 C = 0; C < 4; C++)
            EXPECT_NEAR(Actual.M[R][C], Expected.M[R][C], Tolerance) << "row " << R << " column " << C;
}

// The arguments are the u scale, v scale, u offset and v offset; the other elements stay as in the
// identity.
FMatrix Rows(float A00, float A11, float A20, float A21)
{
    FMatrix M = GIdentityMatrix;
    M.M[0][0] = A00;
    M.M[1][1] = A11;
    M.M[2][0] = A20;
    M.M[2][1] = A21;
    return M;
}

// With u rate 1 and amplitude 0.5, a time of 0.25 s gives a sine of 1, so panning puts 0.5 in the
// offset row and stretching puts 1 + 0.5 on the diagonal. For v, -1 x 0.25 gives the stretch 0.75.
TEST_F(TexModifiers, OscillatorMovesOrStretchesByItsType)
{
    UTexOscillator* Osc = Make<UTexOscillator>();
    Osc->URate = 1.0f;
    Osc->UAmplitude = 0.5f;
    Osc->VRate = 2.0f;
    Osc->VAmplitude = 0.25f;
    Osc->VPhase = 0.25f;
    Osc->VType = OT_Stretch;
    struct FCase
    {
        float Time;
        // The value 2 is neither pan nor stretch: u keeps scale 1 and offset 0 while v goes on
        // stretching.
        u8 UType;
        FMatrix Expected;
    };
    // At a quarter second the u sine peaks; the fraction of t x rate repeats each second.
    // The v sine at t x 2 + 0.25 = 0.75 or 2.75 is at its trough.
    const FCase Cases[] = {
        {0.25f, OT_Pan, Rows(1.0f, 0.75f, 0.5f, 0.0f)},     {1.25f, OT_Pan, Rows(1.0f, 0.75f, 0.5f, 0.0f)},
        {0.25f, OT_Stretch, Rows(1.5f, 0.75f, 0.0f, 0.0f)}, {0.25f, 2, Rows(1.0f, 0.75f, 0.0f, 0.0f)},
        {0.75f, 2, Rows(1.0f, 0.75f, 0.0f, 0.0f)},
    };
    // One oscillator serves all cases, so a pan offset left over from an earlier case would show
    // up in the stretch cases.
    for (const FCase& Case : Cases)
    {
        GameClock.Set(Case.Time);
        Osc->UType = Case.UType;
        SCOPED_TRACE(testing::Message() << "t " << Case.Time << " type " << s32(Case.UType));
        ExpectMatrixNear(*Osc->GetMatrix(), Case.Expected);
    }
    GameClock.Set(0.25f);
    Osc->UType = OT_Pan;
    // Compared exactly, not within a tolerance: the sine at a quarter turn has to come out as 1 to
    // the last bit.
    EXPECT_EQ(Osc->GetMatrix()->M[2][0], 0.5f);
}

TEST_F(TexModifiers, PannerKeepsTheFractionOfItsOffset)
{
    UTexPanner* Panner = Make<UTexPanner>();
    // PanDirection is still zero and points along u: 3 x 0.5 = 1.5, of which 0.5 is kept.
    Panner->PanRate = 0.5f;
    GameClock.Set(3.0f);
    ExpectMatrixNear(*Panner->GetMatrix(), Rows(1.0f, 1.0f, 0.5f, 0.0f));

    // -1.25 keeps its negative fraction -0.25; a quarter-turn yaw pans v.
    Panner->PanRate = -0.25f;
    Panner->UStart = 0.0f;
    GameClock.Set(5.0f);
    ExpectMatrixNear(*Panner->GetMatrix(), Rows(1.0f, 1.0f, -0.25f, 0.0f));
    // 16384 is a quarter of the 65536 units in a turn. The start is added before the cut, so v
    // gets 3 x 0.5 + 0.125 = 1.625 and keeps 0.625. The wider tolerance leaves room for rounding
    // in the turned direction.
    Panner->PanDirection.Yaw = 16384;
    Panner->PanRate = 0.5f;
    Panner->VStart = 0.125f;
    GameClock.Set(3.0f);
    ExpectMatrixNear(*Panner->GetMatrix(), Rows(1.0f, 1.0f, 0.0f, 0.625f), 1e-5f);
}

TEST_F(TexModifiers, RotatorTurnsAtItsRateAndAboutItsOffsets)
{
    UTexRotator* Rotator = Make<UTexRotator>();
    Rotator->RotatorFlags = UTexRotator::kConstantRotation;
    // A quarter turn a second, so 3 s makes 49152, three quarters of a turn.
    Rotator->Rotation = {0, 16384, 0};
    GameClock.Set(3.0f);
    ExpectMatrixNear(*Rotator->GetMatrix(), FMatrix::FromRotator({0, 49152, 0}));
    GameClock.Set(5.0f); // 81920 keeps its low 16 bits
    ExpectMatrixNear(*Rotator->GetMatrix(), FMatrix::FromRotator({0, 16384, 0}));

    // A fixed rotation ignores the clock; offsets keep their point in place.
    Rotator->RotatorFlags = 0;
    Rotator->UOffset = 0.5f;
    Rotator->VOffset = 0.5f;
    // M refers to the rotator's own Matrix, so another GetMatrix call here would change the values
    // used below.
    const FMatrix& M = *Rotator->GetMatrix();
    // The point (0.5, 0.5, 1) as a row vector times the matrix. The quarter turn has M[1][0] = -1
    // and an offset row of (1, 0), so u = 0 - 0.5 + 1 and v = 0.5 + 0 + 0, the same point again.
    const float U = 0.5f * M.M[0][0] + 0.5f * M.M[1][0] + M.M[2][0];
    const float V = 0.5f * M.M[0][1] + 0.5f * M.M[1][1] + M.M[2][1];
    EXPECT_NEAR(U, 0.5f, 1e-6f);
    EXPECT_NEAR(V, 0.5f, 1e-6f);
    EXPECT_NEAR(M.M[0][1], 1.0f, 1e-6f); // still the quarter turn
}

TEST_F(TexModifiers, ScalerDividesAndOffsetsInTexelsOfTheInnerMaterial)
{
    // Sizes and scales differ between the axes so that a swap would show: 1 / 2 and 1 / 4 on the
    // diagonal, 64 / 256 and 16 / 128 in the offset row.
    UTexScaler* Scaler = Make<UTexScaler>();
    Scaler->Material = Bitmap(256, 128);
    Scaler->UScale = 2.0f;
    Scaler->VScale = 4.0f;
    Scaler->UOffset = 64.0f;
    Scaler->VOffset = 16.0f;
    ExpectMatrixNear(*Scaler->GetMatrix(), Rows(0.5f, 0.25f, 0.25f, 0.125f));
}

TEST_F(TexModifiers, FixedMatrixAndEnvironmentMap)
{
    UTexMatrix* Fixed = Make<UTexMatrix>();
    Fixed->Matrix = Rows(2.0f, 3.0f, 4.0f, 5.0f);
    // The address is compared: a fixed matrix is handed out in place, not copied.
    EXPECT_EQ(Fixed->GetMatrix(), &Fixed->Matrix);
    EXPECT_EQ(Make<UTexModifier>()->GetMatrix(), nullptr);

    UTexEnvMap* Env = Make<UTexEnvMap>();
    for (auto [Kind, Source] : {std::pair<u8, u8>{0, 10}, {1, 11}, {2, 13}})
    {
        // Set again for each kind, so that kind 2 is seen to leave 13 alone and not to inherit the
        // 11 of the pass before.
        Env->TexCoordSource = 13;
        Env->EnvMapKind = Kind;
        EXPECT_EQ(Env->GetMatrix(), nullptr);
        EXPECT_EQ(Env->TexCoordSource, Source) << s32(Kind);
    }
}

TEST_F(TexModifiers, TimeDependence)
{
    UTexOscillator* Osc = Make<UTexOscillator>();
    EXPECT_EQ(Osc->IsTimeDependent(), 0);
    // Either rate is enough, and the amplitudes, still zero, play no part.
    Osc->VRate = 0.1f;
    EXPECT_EQ(Osc->IsTimeDependent(), 1);
    UTexPanner* Panner = Make<UTexPanner>();
    EXPECT_EQ(Panner->IsTimeDependent(), 0);
    Panner->PanRate = -1.0f;
    EXPECT_EQ(Panner->IsTimeDependent(), 1);

    UTexRotator* Rotator = Make<UTexRotator>();
    Rotator->Rotation = {0, 100, 0};
    EXPECT_EQ(Rotator->IsTimeDependent(), 0); // not constant rotation
    Rotator->RotatorFlags = UTexRotator::kConstantRotation;
    EXPECT_EQ(Rotator->IsTimeDependent(), 1);
    Rotator->Rotation = {65536, 0, -131072}; // zero in their low 16 bits
    EXPECT_EQ(Rotator->IsTimeDependent(), 0);
    EXPECT_EQ(Make<UTexScaler>()->IsTimeDependent(), 0);
    EXPECT_EQ(Make<UTexMatrix>()->IsTimeDependent(), 0);
}

TEST_F(TexModifiers, ChainMultipliesMatricesOuterFirstIntoTheRecord)
{
    UTexScaler* Scaler = Make<UTexScaler>();
    UProxyBitmapMaterial* Inner = Bitmap(256, 256);
    Scaler->Material = Inner;
    Scaler->UScale = 2.0f;
    Scaler->VScale = 2.0f;
    Scaler->UOffset = 64.0f;
    UTexPanner* Panner = Make<UTexPanner>();
    Panner->Material = Scaler;
    Panner->PanRate = 0.5f;
    GameClock.Set(3.0f);

    PSPMaterialRecord Record;
    Record.Init();
    EXPECT_EQ(FindMaterialThroughModifiers3(Panner, &Record), Inner);
    // The clock stands still, so these calls give the same matrices as the walk did. The order
    // counts: with the scaler first the u offset would be 0.25 + 0.5 = 0.75.
    const FMatrix Expected = FMatrix::Multiply(*Panner->GetMatrix(), *Scaler->GetMatrix());
    ExpectMatrixNear(Record.TextureMatrix.ToFMatrix(), Expected);
    // Panner (u + 0.5) then scaler (u / 2 + 0.25): the offset row is 0.5.
    EXPECT_NEAR(Record.TextureMatrix.M[2][0], 0.5f, 1e-6f);
    EXPECT_EQ(Record.Flags & PSPMaterialRecord::kMatrixSet, PSPMaterialRecord::kMatrixSet);
    EXPECT_EQ(Record.TexCoordSource, 0); // both keep the source
}
} // namespace
