// Light render records: the light types' brightness, the on/off result, the
// colour cache, hardware values by effect, sort keys, and the level's
// hue/saturation/value conversion.
#include "engine/render/light_render_record.h"

#include "engine/actor/tests/support/frand_script.h"
#include "engine/render/texture.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// Lets the tests spawn real ALight actors. Going through AddActor with this class is what makes a
// record treat its owner as a light actor; the plain actors used further down do not get that
// flag.
class ALightRecordTestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(ALightRecordTestLight, ALight, 0, Core)
public:
    ALightRecordTestLight() {}
    // Names the UObject version outright, so a FinishLoad of a class between UObject and this one
    // is bypassed for test lights.
    void FinishLoad() override { UObject::FinishLoad(); }
};

class ALightRecordTestTexture : public UTexture
{
    DECLARE_CLASS(ALightRecordTestTexture, UTexture, 0, Core)
public:
    ALightRecordTestTexture() {}
};

// Shared setup for the record tests. Light() makes an actor, the test adjusts its bytes and the
// level time, and building an FLightRenderRecord then runs the first update. Whatever that update
// reads has to be set before the record is constructed.
class LightRenderRecords : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Outer(), "LR");
        Level = Builder->Level;
        // With neutral level scales the expected numbers depend on the light bytes alone; tests
        // that need a scale change it themselves.
        Level->HueScale = Level->SaturationScale = Level->ValueScale = 1.0f;
        Level->RedScale = Level->GreenScale = Level->BlueScale = 1.0f;
        Builder->Info->LightScale = 1.0f;
        // The strobe state is global and survives a test, so without this reset the strobe results
        // would depend on which tests ran before.
        GStrobeTime = 0.0f;
        GStrobeToggle = 0;
    }
    void TearDown() override
    {
        // Level points into the builder, so it is dead from here on. The builder goes before the
        // base fixture takes the object system down.
        Builder.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("LightRecordTests", 1)); }
    // Defaults to a white light at full brightness. The running count gives each light in a test
    // its own name.
    ALightRecordTestLight* Light(u8 Type, u8 Effect = 0, u8 Brightness = 255)
    {
        const std::string Name = "L" + std::to_string(Count++);
        ALightRecordTestLight* L = Builder->AddActor<ALightRecordTestLight>(Name.c_str());
        L->LightType = Type;
        L->LightEffect = Effect;
        L->LightBrightness = Brightness;
        // Saturation runs backwards here: 255 is white and 0 is the pure hue, so a test that looks
        // at hue must lower it.
        L->LightSaturation = 255; // white
        return L;
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    s32 Count = 0;
};

TEST_F(LightRenderRecords, ConvertHSVToColorFollowsTheSectorsAndScales)
{
    EXPECT_EQ(Level->ConvertHSVToColor(0, 0, 255).X, 1.0f);
    const FPlane Red = Level->ConvertHSVToColor(0, 0, 255);
    EXPECT_EQ(Red.Y, 0.0f);
    EXPECT_EQ(Red.Z, 0.0f);
    EXPECT_EQ(Red.W, 1.0f);
    const FPlane White = Level->ConvertHSVToColor(0, 255, 255);
    EXPECT_EQ(White.X, 1.0f);
    EXPECT_EQ(White.Y, 1.0f);
    EXPECT_EQ(White.Z, 1.0f);
    // Value 0 gives black whatever the hue, while W stays 1.
    const FPlane Black = Level->ConvertHSVToColor(90, 0, 0);
    EXPECT_EQ(Black.X + Black.Y + Black.Z, 0.0f);
    EXPECT_EQ(Black.W, 1.0f);
    // Hue 128: sector 3 (blue full, green falling).
    const FPlane Blue = Level->ConvertHSVToColor(128, 0, 255);
    EXPECT_EQ(Blue.Z, 1.0f);
    EXPECT_EQ(Blue.X, 0.0f);
    Level->RedScale = 0.5f;
    EXPECT_EQ(Level->ConvertHSVToColor(0, 0, 255).X, 0.5f);
    // Value 100 x 4 = 400 clamps to 255, a full red of 1.0. The red scale of 0.5 is still in force
    // and applies after the clamp, giving 0.5; without the clamp the result would be about 0.78.
    Level->ValueScale = 4.0f; // value clamps at 255
    EXPECT_EQ(Level->ConvertHSVToColor(0, 0, 100).X, 0.5f);
}

TEST_F(LightRenderRecords, ConstructorSetsUpAndRunsOneUpdate)
{
    ALightRecordTestLight* L = Light(1);
    L->Location = {10, 20, 30, 0};
    // Radius is 25 x (class + 1), so class 3 gives 100. Class 0 still has a radius of 25, as the
    // spot light in GeometryByEffect shows.
    L->RadiusClass = 3;
    // The byte is a fraction of 255: 51 / 255 = 0.2.
    L->LightColourScale = 51;
    FLightRenderRecord R(L);
    EXPECT_EQ(R.Actor, L);
    EXPECT_EQ(R.Actor2, L);
    EXPECT_TRUE(R.Flags & LRF_IsLightActor);
    EXPECT_EQ(R.Brightness, 1.0f);
    EXPECT_EQ(R.Kind, LRK_Point);
    EXPECT_EQ(R.Radius, 100.0f);
    EXPECT_EQ(R.HardwareRadius, 100.0f);
    EXPECT_EQ(R.Attenuation2, 0.025f / 100.0f);
    EXPECT_EQ(R.HardwarePosition.X, 10.0f);
    EXPECT_EQ(R.ColourBytes, (FColor{255, 255, 255, 255}));
    EXPECT_EQ(R.ColourScale[0], 0.2f);
    EXPECT_FALSE(R.Flags & LRF_RecomputeBrightness); // steady: computed once
    EXPECT_FALSE(R.Flags & LRF_RecomputeGeometry);   // point: until the effect changes
    EXPECT_TRUE(R.Flags & LRF_ReachesMoving);

    // A plain actor: no light bytes, colour scale 1.
    AActor* Plain = Builder->AddActor("Plain");
    FLightRenderRecord P(Plain);
    EXPECT_FALSE(P.Flags & LRF_IsLightActor);
    EXPECT_EQ(P.ColourScale[2], 1.0f);

    // Turns a fatal check into an FFatalCheckFailed exception, so the null case can be caught
    // instead of ending the test run.
    ScopedThrowingHalt Halt;
    try
    {
        FLightRenderRecord Bad(nullptr);
        FAIL();
    }
    catch (const FFatalCheckFailed& Failed)
    {
        // The text is the checked condition itself, so renaming the constructor's parameter breaks
        // this line.
        EXPECT_STREQ(Failed.what(), "InActor != NULL");
    }
}

TEST_F(LightRenderRecords, BrightnessByLightType)
{
    // One row gives the light bytes, the level time and the brightness expected straight after
    // construction.
    struct FCase
    {
        u8 Type;
        u8 Period;
        u8 Phase;
        float Time;
        float Expected;
    };
    // k = trunc(T x 35 x 65536 / period + phase x 256); one turn is 65536.
    const float Pi = 3.1415925f;
    // Worked rows: phase 64 gives k = 64 x 256 = 16384, a quarter turn, so the pulse is at its
    // peak of 0.6 + 0.39 = 0.99. Phase 128 is half a turn, where the sine is about 0 and type 7
    // sits near 0.9. The factor 1.01 in the first blink row keeps rounding from pushing k just
    // under 1, which would truncate to an even 0. Type 6 expects 0 because that is the brightness
    // a record starts with.
    const FCase Cases[] = {
        {2, 0, 64, 0.0f, 0.6f + 0.39f * std::sin(float(16384) * 2.0f * Pi / 65536.0f)}, // period 0 acts as 1
        {2, 1, 0, 0.0f, 0.6f},
        {7, 0, 128, 0.0f, 0.9f + 0.09f * std::sin(float(32768) * 2.0f * Pi / 65536.0f)},
        {3, 0, 0, 1.0f / 35.0f / 65536.0f * 1.01f, 0.0f}, // period + 1: k = 1, odd
        {3, 1, 1, 0.0f, 1.0f},                            // k = 256, even
        {6, 0, 0, 0.0f, 0.0f},                            // unknown type keeps the old value
    };
    for (const FCase& C : Cases)
    {
        ALightRecordTestLight* L = Light(C.Type);
        L->LightPeriod = C.Period;
        L->LightPhase = C.Phase;
        // Has to come before the record is built, because the constructor's update reads the time.
        Level->LevelTime = C.Time;
        FLightRenderRecord R(L);
        EXPECT_FLOAT_EQ(R.Brightness, C.Expected) << int(C.Type);
        // These flags are expected for the unknown type 6 too: it counts as animated although its
        // brightness does not move.
        EXPECT_TRUE(R.Flags & LRF_Animated) << int(C.Type);
        EXPECT_TRUE(R.Flags & LRF_RecomputeBrightness) << int(C.Type);
        EXPECT_TRUE(L->LightFlags & LAF_Animated) << int(C.Type);
    }
}

// The light bytes are any actor's: a plain actor that carries them gives
// light as a light actor would, without the light-actor flag and with a
// colour scale of 1.
TEST_F(LightRenderRecords, APlainActorCarryingLightBytesGivesLight)
{
    AActor* Steady = Builder->AddActor("SteadyLamp");
    Steady->LightType = 1;
    // Effect 1 falls in effect class 2, so the whole flag word is 1 + (2 << 2) + (1 << 10) =
    // 0x409. Comparing the whole word also proves that the light-actor, animated and recompute
    // bits are clear.
    Steady->LightEffect = 1;
    Steady->LightBrightness = 255;
    Steady->LightSaturation = 255;
    FLightRenderRecord S(Steady);
    // Reaches moving actors (bit 0), effect class 2 (bits 2-3), effect 1 in bits 10-15.
    EXPECT_EQ(S.Flags, 0x409u);
    EXPECT_EQ(S.Brightness, 1.0f);
    EXPECT_EQ(S.ColourBytes, (FColor{255, 255, 255, 255}));
    EXPECT_EQ(S.ColourScale[0], 1.0f);
    EXPECT_EQ(S.ColourScale[1], 1.0f);
    EXPECT_EQ(S.ColourScale[2], 1.0f);

    // The brightness byte is not set, because Brightness holds the pulse's own value: 0.6 + 0.39
    // at the peak.
    AActor* Pulse = Builder->AddActor("PulseLamp");
    Pulse->LightType = 2;
    Pulse->LightPeriod = 0; // acts as 1
    Pulse->LightPhase = 64; // k = 16384: a quarter turn
    Level->LevelTime = 0.0f;
    FLightRenderRecord P(Pulse);
    EXPECT_FLOAT_EQ(P.Brightness, 0.99f);
    EXPECT_TRUE(P.Flags & LRF_Animated);
    EXPECT_TRUE(P.Flags & LRF_RecomputeBrightness);
    EXPECT_FALSE(P.Flags & LRF_IsLightActor);
}

TEST_F(LightRenderRecords, FlickerNeverFallsBelowOneHundredth)
{
    // The script must be in place before the record is built, since the constructor's update takes
    // the first draw. The draws 0.49 and 0.0 both end at the floor of 0.01, while 0.5 is used as
    // it is.
    ScopedFrandScript Script({}, {0.49f, 0.5f, 0.0f});
    ALightRecordTestLight* L = Light(4);
    FLightRenderRecord R(L);
    EXPECT_EQ(R.Brightness, 0.01f);
    R.Update();
    EXPECT_EQ(R.Brightness, 0.5f);
    R.Update();
    EXPECT_EQ(R.Brightness, 0.01f);
    // One draw per update, counting the constructor's; an extra draw would shift the values later
    // lights receive.
    EXPECT_EQ(Script.Draws(1), 3);
}

TEST_F(LightRenderRecords, StrobesShareOneToggleThatFlipsOncePerTime)
{
    // Must differ from the strobe time of 0 set in SetUp, or the first record would not flip the
    // toggle.
    Level->LevelTime = 1.0f;
    FLightRenderRecord A(Light(5));
    FLightRenderRecord B(Light(5));
    EXPECT_EQ(A.Brightness, 0.0f); // flipped on the new time
    EXPECT_EQ(B.Brightness, A.Brightness);
    Level->LevelTime = 2.0f;
    // A sees the new time and flips the toggle back; B finds the time already handled and only
    // reads it. If each record flipped for itself, the two would end up opposite.
    A.Update();
    B.Update();
    EXPECT_EQ(A.Brightness, 1.0f);
    EXPECT_EQ(B.Brightness, 1.0f);
}

TEST_F(LightRenderRecords, UpdateReportsOnlyExactZeroTransitions)
{
    ALightRecordTestLight* L = Light(3); // blink: 1 at even k, 0 at odd
    L->LightPeriod = 255;                // k = trunc(T x 35 x 256)
    // Aims at k = 1.5, and Even at k = 2.5. Staying half a step from a whole number keeps float
    // rounding from changing the truncated value.
    const float Odd = 1.0f / (35.0f * 256.0f) * 1.5f;
    const float Even = 1.0f / (35.0f * 256.0f) * 2.5f;
    Level->LevelTime = 0.0f;
    FLightRenderRecord R(L); // 0 -> 1 in the constructor's update
    EXPECT_EQ(R.Brightness, 1.0f);
    EXPECT_EQ(R.Update(), 0); // 1 -> 1
    Level->LevelTime = Odd;
    EXPECT_EQ(R.Update(), 1); // 1 -> 0
    EXPECT_EQ(R.Update(), 0); // 0 -> 0
    Level->LevelTime = Even;
    EXPECT_EQ(R.Update(), 1); // 0 -> 1

    // Pulse stays above 0: never a transition once lit.
    ALightRecordTestLight* P = Light(2);
    FLightRenderRecord Pulse(P);
    // The pulse bottoms out at 0.6 - 0.39 = 0.21, so it changes at these times without touching
    // zero.
    for (float T : {0.1f, 0.2f, 0.3f})
    {
        Level->LevelTime = T;
        EXPECT_EQ(Pulse.Update(), 0);
    }
}

TEST_F(LightRenderRecords, PaletteLightsFollowTheirSkinsPalette)
{
    UPalette* Palette = new (Outer(), FName::FromText("LRPalette", 1)) UPalette;
    for (s32 i = 0; i < 256; i++)
        Palette->Colors.AddItem(FColor{u8(i), 0, 0, 255});
    // The one entry that is not red, so a green result proves that index 200 was read.
    Palette->Colors[200] = FColor{0, 200, 0, 255};
    ALightRecordTestTexture* Skin = new (Outer(), FName::FromText("LRSkin", 1)) ALightRecordTestTexture;
    Skin->Palette = Palette;

    // Palette loop: the phase byte only adds whole turns of 256.
    for (u8 Phase : {u8(0), u8(7), u8(255)})
    {
        ALightRecordTestLight* L = Light(9);
        L->MaterialOverrides.AddItem(Skin);
        L->LightPeriod = 35;
        L->LightPhase = Phase;
        // With period 35 the factor 35 cancels, leaving a fraction of 100 / 256. Entry 100 is red
        // 100, so brightness is 0.3 x 100 / 256 x 2.8, about 0.328.
        Level->LevelTime = 100.0f / 256.0f; // index 100
        FLightRenderRecord R(L);
        EXPECT_FLOAT_EQ(R.Brightness, 0.3f * 100.0f / 256.0f * 2.8f) << int(Phase);
        EXPECT_FLOAT_EQ(R.Colour.X, R.Brightness) << int(Phase); // normalised red x brightness
        EXPECT_EQ(R.Colour.Y, 0.0f);
        EXPECT_EQ(R.Colour.W, 0.0f);
    }

    // Palette once: the fraction of the default LifeSpan used up.
    ALightRecordTestLight* Once = Light(8);
    Once->MaterialOverrides.AddItem(Skin);
    // A reference into the class default object, which all lights of this class share. The old
    // value is put back at the end; an ASSERT added in between could return early and leave it
    // changed.
    float& DefaultLife = appObjectField(Once->GetClass()->GetDefaultObject(), &AActor::LifeRemaining);
    const float SavedLife = DefaultLife;
    DefaultLife = 255.0f;
    Once->LifeRemaining = 55.0f; // f = 200 / 255, index 200
    FLightRenderRecord R(Once);
    // Green weighs 0.59, which makes about 1.29. Brightness keeps the value above 1 and only the
    // colour is clamped.
    EXPECT_FLOAT_EQ(R.Brightness, 0.59f * 200.0f / 256.0f * 2.8f);
    EXPECT_EQ(R.Colour.Y, 1.0f); // brightness past 1 clamps
    // A zero default LifeSpan reads index 0: black, the zero colour.
    DefaultLife = 0.0f;
    R.Update();
    EXPECT_EQ(R.Brightness, 0.0f);
    EXPECT_EQ(R.Colour.X + R.Colour.Y + R.Colour.Z, 0.0f);
    DefaultLife = SavedLife;

    // No skin: brightness and colour stay as they were.
    ALightRecordTestLight* Bare = Light(9);
    FLightRenderRecord B(Bare);
    EXPECT_EQ(B.Brightness, 0.0f);
}

TEST_F(LightRenderRecords, SteadyHueChangeRefreshesTheCacheButNotTheColour)
{
    ALightRecordTestLight* L = Light(1);
    // The helper's default of 255 is white and would hide a change of hue.
    L->LightSaturation = 0;
    L->LightHue = 0; // red
    FLightRenderRecord R(L);
    EXPECT_EQ(R.Colour.X, 1.0f);
    L->LightHue = 128; // blue
    R.Update();
    EXPECT_EQ(R.CachedColour.Z, 1.0f);
    EXPECT_EQ(R.Colour.X, 1.0f);
    EXPECT_EQ(R.Colour.Z, 0.0f);
    // A steady light clears this flag after its first update, so the colour follows the new hue
    // only when the flag is set again.
    R.Flags |= LRF_RecomputeBrightness;
    R.Update();
    EXPECT_EQ(R.Colour.Z, 1.0f);
}

TEST_F(LightRenderRecords, ColourScalesByLevelAndBrightnessByte)
{
    ALightRecordTestLight* L = Light(1, 0, 51);
    // Set before construction, because a steady light works out its colour once. Byte 51 gives
    // 0.2, halved to 0.1; as a byte 25.5 is cut to 25, while alpha stays 255.
    Builder->Info->LightScale = 0.5f;
    FLightRenderRecord R(L);
    EXPECT_FLOAT_EQ(R.Colour.X, 0.1f);
    EXPECT_FLOAT_EQ(R.Colour.W, 0.1f);
    EXPECT_EQ(R.ColourBytes, (FColor{25, 25, 25, 255}));
}

TEST_F(LightRenderRecords, GeometryByEffect)
{
    ALightRecordTestLight* Dir = Light(1, LIGHT_EFFECT_DIRECTIONAL);
    Dir->Rotation = {0, 16384, 0}; // a quarter turn of yaw
    FLightRenderRecord D(Dir);
    EXPECT_EQ(D.Kind, LRK_Directional);
    EXPECT_NEAR(D.Direction.Y, 1.0f, 1e-6f);
    EXPECT_EQ(D.HardwareDirection.Y, D.Direction.Y);
    // A directional light keeps this flag after its update, unlike a point light, whose geometry
    // then rests until the effect changes.
    EXPECT_TRUE(D.Flags & LRF_RecomputeGeometry);
    EXPECT_EQ((D.Flags & LRF_GeometryEffectMask) >> LRF_GeometryEffectShift, 20u);
    // The largest s32, so no other key can exceed that of a directional light.
    EXPECT_EQ(D.ComputeSortKey(kZeroVector), 2147483647);

    ALightRecordTestLight* Spot = Light(1, 12);
    // 64 / 256 of pi is a 45 degree cone angle.
    Spot->LightCone = 64;
    Spot->RadiusClass = 0;
    FLightRenderRecord S(Spot);
    EXPECT_EQ(S.Kind, LRK_Spot);
    EXPECT_EQ(S.ConeAngle, 64.0f * (1.0f / 256.0f) * 3.1415925f);
    EXPECT_EQ(S.SpotExponentScale, 1.0f);
    EXPECT_EQ(S.Attenuation2, 0.025f / 25.0f);
    EXPECT_TRUE(S.Flags & LRF_RecomputeGeometry);

    // Effect bits follow the effect value, and a changed effect reopens the geometry.
    ALightRecordTestLight* Point = Light(1, 35);
    FLightRenderRecord P(Point);
    EXPECT_EQ(P.Flags & LRF_EffectClassMask, 1u << LRF_EffectClassShift);
    EXPECT_TRUE(P.Flags & LRF_Effect25Or35);
    EXPECT_TRUE(P.Flags & LRF_Effect33To37);
    EXPECT_TRUE(P.Flags & LRF_EffectRanged);
    EXPECT_TRUE(P.Flags & LRF_Effect22_25_33_35);
    EXPECT_FALSE(P.Flags & LRF_Effect22To27);
    // The new effect differs from the one the geometry was computed for, so the move to X = 5 is
    // picked up in the same update. The bits of effect 35 must be cleared, not merely added to.
    Point->LightEffect = 24;
    Point->Location = {5, 0, 0, 0};
    P.Update();
    EXPECT_EQ(P.Location.X, 5.0f);
    EXPECT_EQ(P.Flags & LRF_EffectClassMask, 0u);
    EXPECT_FALSE(P.Flags & LRF_Effect25Or35);
    EXPECT_TRUE(P.Flags & LRF_Effect22To27);
}

TEST_F(LightRenderRecords, SortKeyRoundsHalfAwayFromZero)
{
    ALightRecordTestLight* L = Light(1, 0, 128);
    L->RadiusClass = 3; // radius 100
    FLightRenderRecord R(L);
    EXPECT_EQ(R.ComputeSortKey({50, 0, 0, 0}), 98304); // 0.75 x 128 x 1024
    // Falloff is 1 - (distance / radius) squared and is not cut off at the radius: 1 - 4 = -3,
    // times 128 x 1024, gives -393216. Beyond its radius a light sorts below zero.
    EXPECT_EQ(R.ComputeSortKey({200, 0, 0, 0}), -393216);
    EXPECT_EQ(RoundHalfAwayFromZero(2.5f), 3);
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5f), -3);
    FLightRenderRecord Plain(Builder->AddActor("NotALight"));
    EXPECT_EQ(Plain.ComputeSortKey(kZeroVector), 0);
}

TEST_F(LightRenderRecords, MovingActorReachFollowsTheActorFlags)
{
    struct FCase
    {
        u32 ActorFlags;
        bool bAnimatedRecord;
        bool bReaches;
    };
    // The static-lighting and special bits each keep the light from moving actors. On a steady
    // light LAF_Animated alone does not make the record animated, while LAF_AlwaysAnimated does,
    // and does so even where reach is denied.
    const FCase Cases[] = {
        {0, false, true},
        {LAF_StaticLighting, false, false},
        {LAF_StaticLighting2 | LAF_Animated, false, true},
        {LAF_Special | LAF_Animated, false, false},
        {LAF_AlwaysAnimated | LAF_StaticLighting, true, false},
    };
    for (const FCase& C : Cases)
    {
        ALightRecordTestLight* L = Light(1);
        L->LightFlags = C.ActorFlags;
        FLightRenderRecord R(L);
        EXPECT_EQ((R.Flags & LRF_ReachesMoving) != 0, C.bReaches) << C.ActorFlags;
        EXPECT_EQ((R.Flags & LRF_Animated) != 0, C.bAnimatedRecord) << C.ActorFlags;
    }
}
} // namespace
