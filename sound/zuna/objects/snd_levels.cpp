/*
 * Turns volumes, fades, distances, pans and occlusion into levels, mostly decibels in 16.16 fixed
 * point, by way of lookup tables. The tables are constants filled during static initialisation and
 * only read afterwards, so code in other files that runs during static initialisation may find
 * them still zero. Fades and the linear part of the roll-off go from decibels to amplitude,
 * interpolate there and come back to decibels. The state that changes later is the global
 * roll-off, used when a caller passes none, and the sound speed behind the Doppler ratio.
 * Occlusion looks its materials up in the sound settings, so that table has to be loaded first.
 */
#include "sound/zuna/objects/snd_levels.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr s32 kTableSize = 128;

// Signed 16.16 product: magnitudes multiplied to 64 bits, sign restored.
s32 FixedMul(s32 lA, s32 lB)
{
    // Widening before negating keeps the lowest s32 from overflowing. Shifting the magnitude
    // rounds toward 0: -1 times 32768 gives 0, where shifting the signed product would give -1.
    const u64 Product = (u64(lA < 0 ? -s64(lA) : lA) * u64(lB < 0 ? -s64(lB) : lB)) >> 16;
    return (lA < 0) != (lB < 0) ? s32(-s64(Product)) : s32(Product);
}

// a / b in single precision, times 65536, truncated. Saturates instead of
// overflowing: a far distance must not wrap to a near one.
s32 FixedDiv(s32 lA, s32 lB)
{
    const float Ratio = float(lA) / float(lB) * 65536.0f;
    // The limit is the largest float below 2^31. The negated test also catches NaN, so 0 / 0 gives
    // 0, while a positive value over 0 is infinite and gives the maximum.
    if (!(Ratio < 2147483520.0f)) return Ratio != Ratio ? 0 : 0x7FFFFFFF;
    if (Ratio < -2147483648.0f) return s32(0x80000000u);
    return s32(Ratio);
}

s32 ToFixed(double Value)
{
    return s32(std::lround(Value * 65536.0));
}

// A float distance in 16.16, saturated to the range of the type.
s32 DistanceToFixed(float fDistance)
{
    // Distances from 32768 up do not fit 16.16 and stay at the maximum, so they still compare as
    // far. NaN becomes 0.
    const float Scaled = fDistance * 65536.0f;
    if (!(Scaled < 2147483520.0f)) return Scaled != Scaled ? 0 : 0x7FFFFFFF;
    if (Scaled < -2147483648.0f) return s32(0x80000000u);
    return s32(Scaled);
}

// A piecewise-linear function over 128 segments whose breakpoints descend;
// segment k holds y = slope * x + intercept (16.16 product) from breakpoint k
// down to breakpoint k + 1.
struct SND_tdstSegmentTable
{
    s32 Breaks[kTableSize];
    s32 Slopes[kTableSize];
    s32 Intercepts[kTableSize];

    // The segment of x: the last breakpoint that is >= x (0 above the first).
    s32 Find(s32 lX) const
    {
        if (lX >= Breaks[0]) return 0;
        s32 Low = 0, High = kTableSize - 1;
        while (Low < High)
        {
            // Rounding up makes Low = Mid always advance. With Low 0 and High 1, rounding down
            // would pick 0 again and never end.
            const s32 Mid = (Low + High + 1) / 2;
            if (Breaks[Mid] >= lX)
                Low = Mid;
            else
                High = Mid - 1;
        }
        return Low;
    }

    // Beyond either end of the table the nearest segment's line is simply extended, so callers
    // must clamp where that would be wrong.
    s32 Eval(s32 lX) const
    {
        const s32 Segment = Find(lX);
        return FixedMul(Slopes[Segment], lX) + Intercepts[Segment];
    }

    // The intercept comes from the rounded slope, so the line passes through
    // its breakpoint's value exactly: an intercept from the exact slope is off
    // by the slope's rounding times the level, which far from 0 outgrows the
    // segment's own rise and breaks the descent between segments.
    void SetSegment(s32 lSegment, double X0, double Y0, double X1, double Y1, double XScale, double YScale)
    {
        // X0 must differ from X1. The scales bring x and y to their fixed-point units, and the
        // extra 65536 cancels the shift in FixedMul.
        const double Slope = (Y0 - Y1) / (X0 - X1);
        Breaks[lSegment] = s32(std::lround(X0 * XScale));
        Slopes[lSegment] = s32(std::lround(Slope * YScale / XScale * 65536.0));
        Intercepts[lSegment] = s32(std::lround(Y0 * YScale)) - FixedMul(Slopes[lSegment], Breaks[lSegment]);
    }
};

// Decibels to 8.24 amplitude: breakpoints every 93.27/127 dB from 0 dB down,
// the last segment reaching 0 at -96 dB.
struct SND_tdstAmplitudeTable : SND_tdstSegmentTable
{
    SND_tdstAmplitudeTable()
    {
        const double Step = 93.27 / 127.0;
        for (s32 k = 0; k < kTableSize; ++k)
        {
            const double X0 = -k * Step;
            const double X1 = k + 1 < kTableSize ? -(k + 1) * Step : -96.0;
            // A power of ten never reaches 0, so the last end value is forced: amplitude falls in
            // a straight line from about 364 in 8.24 at -93.27 dB to 0.
            const double Y1 = k + 1 < kTableSize ? std::pow(10.0, X1 / 20.0) : 0.0;
            SetSegment(k, X0, std::pow(10.0, X0 / 20.0), X1, Y1, 65536.0, 16777216.0);
        }
    }
};

// Percent to decibels: breakpoints descending from 100 by the factor 0.9189.
struct SND_tdstPercentTable : SND_tdstSegmentTable
{
    SND_tdstPercentTable()
    {
        for (s32 k = 0; k < kTableSize; ++k)
        {
            // Breakpoints run 100, 91.89, 84.44 and so on, so each segment spans the same 0.735 dB
            // and precision holds for small percentages too.
            const double X0 = 100.0 * std::pow(0.9189, k);
            const double X1 = X0 * 0.9189;
            SetSegment(k, X0, 20.0 * std::log10(X0 / 100.0), X1, 20.0 * std::log10(X1 / 100.0), 65536.0,
                       65536.0);
        }
    }
};

// The twelve fade curves, 128 levels each (16.16 dB).
struct SND_tdstCurveTables
{
    s32 Levels[SND_C_lCurveCount][kTableSize];

    // Curves 0 and 1 have their own formulas, the non-zero factors cover 2, 3, 5, 6 and 7, and the
    // listed points cover the other five. A curve found in none of these would stay at 0 dB
    // throughout.
    SND_tdstCurveTables()
    {
        // Curves given by their values at the indices 16, 32, ..., 112 and 127,
        // drawn straight (in dB) between those points and from -96 dB at index 0.
        struct Points
        {
            s32 lCurve;
            double Values[8];
        };
        static const Points Listed[] = {
            {4, {-52.61, -35.32, -25.02, -17.66, -11.92, -7.23, -3.25, 0.0}},
            {8, {-28.55, -17.87, -10.75, -5.91, -2.84, -1.12, -0.31, -0.01}},
            {9, {-34.04, -20.81, -11.80, -5.88, -2.43, -0.77, -0.16, 0.0}},
            {10, {-10.78, -7.18, -6.16, -6.02, -5.89, -5.00, -2.96, -0.20}},
            {11, {-8.37, -6.30, -6.03, -6.02, -6.01, -5.75, -4.17, -0.34}},
        };
        // Curves that are multiples of 10 log10(i / 128).
        static const double Factors[SND_C_lCurveCount] = {0, 0, 3.0, 4.0, 0, 1.0, 1.33, 1.662, 0, 0, 0, 0};

        for (s32 i = 0; i < kTableSize; ++i)
        {
            // Curve 0 is linear in amplitude: index 63 is 64/128, about -6 dB, and index 127 is
            // exactly 0 dB. Curve 1 is linear in decibels, so index 63 gives -48 dB.
            Levels[0][i] = ToFixed(20.0 * std::log10((i + 1) / 128.0));
            Levels[1][i] = ToFixed(-96.0 * (1.0 - (i + 1) / 128.0));
            // Index 0 takes the floor because the logarithm of 0 is infinite. At index 127 these
            // curves end slightly below 0 dB, as 127/128 is not quite 1.
            for (s32 c = 2; c < SND_C_lCurveCount; ++c)
                if (Factors[c] != 0.0)
                    Levels[c][i] =
                        i == 0 ? SND_C_lLevelFloor : ToFixed(Factors[c] * 10.0 * std::log10(i / 128.0));
        }
        for (const Points& P : Listed)
        {
            for (s32 i = 0; i < kTableSize; ++i)
            {
                // Index 24 of curve 4 has Knot 1 and lies halfway between -52.61 at 16 and -35.32
                // at 32, which gives -43.965 dB.
                const s32 Knot = i / 16; // the listed point at or below i (0 = index 0)
                const double X0 = Knot * 16.0;
                const double Y0 = Knot == 0 ? -96.0 : P.Values[Knot - 1];
                // The last piece is only 15 wide, so index 127 lands exactly on the last listed
                // value.
                const double X1 = Knot == 7 ? 127.0 : (Knot + 1) * 16.0;
                const double Y1 = P.Values[Knot];
                Levels[P.lCurve][i] =
                    i == 0 ? SND_C_lLevelFloor : ToFixed(Y0 + (Y1 - Y0) * (i - X0) / (X1 - X0));
            }
        }
    }
};

// One segment of the distance law: ratios [start, end] over 128 steps.
struct SND_tdstLawSegment
{
    s32 lEnd;    // 16.16 ratio
    s32 lScale;  // 128 / width, 16.16
    s32 lOffset; // -scale * start, 16.16
    s32 Levels[kTableSize];
};

// Inverse distance as -20 log10(ratio), the ratio being distance over saturation distance. Each
// bound is about 3.98 times the one before, so every segment covers close to 12 dB with its own
// 128 steps, fine near the source and coarse far away.
struct SND_tdstDistanceLaw
{
    SND_tdstLawSegment Segments[4];

    SND_tdstDistanceLaw()
    {
        static const double Bounds[5] = {1.0, 3.9815, 15.8523, 63.1163, 251.2974};
        for (s32 s = 0; s < 4; ++s)
        {
            SND_tdstLawSegment& Segment = Segments[s];
            const double Width = Bounds[s + 1] - Bounds[s];
            const double Scale = 128.0 / Width;
            Segment.lEnd = ToFixed(Bounds[s + 1]);
            Segment.lScale = ToFixed(Scale);
            // Scale and offset turn a ratio straight into a step index, sparing a subtraction of
            // the segment's start at lookup.
            Segment.lOffset = ToFixed(-Scale * Bounds[s]);
            for (s32 i = 0; i < kTableSize; ++i)
                Segment.Levels[i] = ToFixed(-20.0 * std::log10(Bounds[s] + i * Width / 128.0));
        }
    }
};

// Pan attenuation of a channel by its share 0..64 (64 and more: full level).
struct SND_tdstPanTable
{
    s32 Levels[65];
    SND_tdstPanTable()
    {
        // Share 0 has no logarithm. At -100 dB a full level falls under the floor, where
        // SND_fn_vPanLevels clamps it.
        Levels[0] = -100 * SND_C_lOne16;
        for (s32 i = 1; i <= 64; ++i)
            Levels[i] = ToFixed(20.0 * std::log10(i / 64.0));
    }
};

// Index i stands for 45 - i/2 degrees, so index 0 is 45 degrees and index 90 is 0. Only half a
// turn is stored, since HalfDegree gets the other half by changing the sign.
struct SND_tdstHalfDegreeTables
{
    float Sines[360];
    float Cosines[360];
    SND_tdstHalfDegreeTables()
    {
        for (s32 i = 0; i < 360; ++i)
        {
            const double Radians = (45.0 - i / 2.0) * 3.14159265358979323846 / 180.0;
            Sines[i] = float(std::sin(Radians));
            Cosines[i] = float(std::cos(Radians));
        }
    }
};

const SND_tdstAmplitudeTable GAmplitude;
const SND_tdstPercentTable GPercent;
const SND_tdstCurveTables GCurves;
const SND_tdstDistanceLaw GLaw;
const SND_tdstPanTable GPan;
const SND_tdstHalfDegreeTables GHalfDegree;

// Here -1 means a disabled distance, so until a global roll-off is set only saturation applies.
SND_tdstRollOff GGlobalRollOff = {SND_C_lDefaultDistSatur, -1, -1, -1};
s32 GSoundSpeed = 340;

// An exact comparison is enough because -1.0 is a marker written as such, not a computed value.
bool Enabled(float fValue)
{
    return fValue != -1.0f;
}

float HalfDegree(const float* pTable, s32 lIndex)
{
    // An index outside 0..719 would read past the table; it wraps instead.
    lIndex = ((lIndex % 720) + 720) % 720;
    return lIndex < 360 ? pTable[lIndex] : -pTable[lIndex - 360];
}

// Pan 0..128 of A seen from B along the axis (Sign -1: mirrored).
u8 PanAlongAxis(const float* pPositionA, const float* pPositionB, const float* pAxis, float fSign)
{
    const float D[3] = {pPositionA[0] - pPositionB[0], pPositionA[1] - pPositionB[1],
                        pPositionA[2] - pPositionB[2]};
    const float E = SND_fn_fApproxLength3(D);
    const float F = fSign * SND_fn_fDot3(D, pAxis);
    // Points that coincide have no direction and would divide by 0, so they count as centred.
    if (std::fabs(2.0f * E) <= 0.00001f) return 64;
    if (F <= -E) return 0;
    if (F >= E) return 128;
    const float Share = F * 128.0f / (2.0f * E) + 64.0f;
    // The negated test sends NaN to 0 as well; converting an out-of-range float to u8 would be
    // undefined.
    if (!(Share > 0.0f)) return 0;
    if (Share > 128.0f) return 128;
    return u8(Share);
}
} // namespace

// ---------------------------------------------------------------------------
// Levels and amplitudes

s32 SND_fn_lDbToAmplitude(s32 lLevel)
{
    if (lLevel <= SND_C_lLevelFloor) return 0;
    return GAmplitude.Eval(lLevel);
}

s32 SND_fn_lDbToAmplitudeShifted(s32 lLevel, s32 lBits)
{
    // The shift works out as 25 - lBits, leaving lBits - 1 fraction bits: 17 gives 16.16, and 8
    // gives 1/128 steps. The mask keeps the shift below 32.
    return s32(u32(SND_fn_lDbToAmplitude(lLevel)) >> (u32(-lBits - 7) & 31));
}

s32 SND_fn_lDbToAmplitude16(s32 lLevel)
{
    return SND_fn_lDbToAmplitude(lLevel) >> 8;
}

// The percentage is 16.16, so 50 * 65536 gives about -6 dB. Values above 100 percent give positive
// levels, because only the lower end is clamped.
s32 SND_fn_lPercentToDb(s32 lPercent)
{
    if (lPercent <= 0) return SND_C_lLevelFloor; // the last segment's line would overflow below 0
    const s32 Level = GPercent.Eval(lPercent);
    return Level < SND_C_lLevelFloor ? SND_C_lLevelFloor : Level;
}

s32 SND_fn_lCurveValue(s32 lPosition, u32 ulCurve)
{
    if (ulCurve >= u32(SND_C_lCurveCount)) return SND_C_lLevelFloor;
    // The 16.16 position 0..1 becomes 128 steps of 512: 32768 gives index 64. Exactly 1.0 would
    // give 128, one past the end, so it takes the last entry.
    const s32 Index = lPosition < 0 ? 0 : lPosition > 65535 ? kTableSize - 1 : lPosition >> 9;
    return GCurves.Levels[ulCurve][Index];
}

// Blends amplitudes, not decibels, with the curve as weight. A falling fade reads the curve
// backwards and weighs the start level, so it mirrors the rising one. From the floor to 0 dB on
// curve 0 at position 32768, index 64 weighs 65/128 and the result is about -5.9 dB.
s32 SND_fn_lFadeLevel(s32 lPosition, s32 lCurve, s32 lFromLevel, s32 lToLevel)
{
    if (lFromLevel == lToLevel) return lToLevel;
    const bool Rising = lFromLevel < lToLevel;
    const s32 Shape = SND_fn_lCurveValue(Rising ? lPosition : SND_C_lOne16 - lPosition, u32(lCurve));
    const s32 E = SND_fn_lDbToAmplitudeShifted(Shape, 17);
    const s32 A = SND_fn_lDbToAmplitude16(lFromLevel);
    const s32 B = SND_fn_lDbToAmplitude16(lToLevel);
    s32 Value = Rising ? A + FixedMul(E, B - A) : B + FixedMul(E, A - B);
    if (Value < 0) Value = 0;
    // The cap at 1.0 means a fade touching levels above 0 dB is held at 0 dB; equal end levels
    // returned early are not capped. It also keeps the product with 100 in range.
    if (Value > SND_C_lOne16) Value = SND_C_lOne16;
    return SND_fn_lPercentToDb(Value * 100);
}

// ---------------------------------------------------------------------------
// Roll-off

void SND_fn_vInitRollOff(SND_tdstRollOff* pRollOff)
{
    *pRollOff = {SND_C_lDefaultDistSatur, -1, -1, -1};
}

// The first rule broken picks the message. A disabled saturation is tested before the sign because
// -1 would also fail that test and get the vaguer text.
bool SND_fn_bCheckRollOff(const SND_tdstRollOffParams* pParams, const char** pMessage)
{
    const SND_tdstRollOffParams& P = *pParams;
    const char* Message = nullptr;
    if (Enabled(P.TransitLinear) && Enabled(P.DistInaudible) && P.DistInaudible < P.TransitLinear)
        Message = "RollOff's DistInaudible must be greater than TransitLinear.";
    else if (P.DistSatur == -1.0f)
        Message = "RollOff's DistSatur cannot be disabled.";
    else if (P.DistSatur <= 0.0f)
        Message = "RollOff's DistSatur must be greater than 0.0";
    else if (Enabled(P.BackGround) && P.BackGround < P.DistSatur)
        Message = "RollOff's BackGround must be greater than Saturation";
    else if (Enabled(P.TransitLinear) != Enabled(P.DistInaudible))
        Message = "RollOff's Transition and inaudible distances are not in phase.";
    else if (Enabled(P.TransitLinear) &&
             (P.DistInaudible <= P.TransitLinear || P.TransitLinear < P.DistSatur))
        Message =
            "RollOff's distances must respect: Saturation Distance < TransitToLinear Distance < Inaudible "
            "distance.";
    // On success the caller's message is set to null, so it need not be cleared beforehand.
    if (pMessage) *pMessage = Message;
    return Message == nullptr;
}

// Invalid parameters only raise a warning and are still converted. TransitLinear and DistInaudible
// are kept or dropped together, so a converted roll-off never has just one of them.
void SND_fn_vConvertRollOff(const SND_tdstRollOffParams* pParams, SND_tdstRollOff* pRollOff)
{
    const SND_tdstRollOffParams& P = *pParams;
    const char* Message = nullptr;
    if (!SND_fn_bCheckRollOff(pParams, &Message)) SND_fn_vReportError(SND_E_uwWarning, Message, 1);
    // A disabled saturation becomes 0, which SND_fn_lDistanceLaw answers with an error and the
    // floor level.
    pRollOff->DistSatur = P.DistSatur == -1.0f ? 0 : DistanceToFixed(P.DistSatur);
    pRollOff->BackGround = Enabled(P.BackGround) ? DistanceToFixed(P.BackGround) : -1;
    if (Enabled(P.TransitLinear) && Enabled(P.DistInaudible) && P.DistSatur < P.TransitLinear &&
        P.TransitLinear < P.DistInaudible)
    {
        pRollOff->TransitLinear = DistanceToFixed(P.TransitLinear);
        pRollOff->DistInaudible = DistanceToFixed(P.DistInaudible);
    }
    else
    {
        pRollOff->TransitLinear = -1;
        pRollOff->DistInaudible = -1;
    }
}

void SND_fn_vSetGlobalRollOff(const SND_tdstRollOff* pRollOff)
{
    SND_tdstRollOff R = *pRollOff;
    if (R.DistSatur == SND_C_lRollOffDefault) R.DistSatur = SND_C_lDefaultDistSatur;
    if (R.BackGround == SND_C_lRollOffDefault) R.BackGround = -1;
    if (R.TransitLinear == SND_C_lRollOffDefault) R.TransitLinear = -1;
    if (R.DistInaudible == SND_C_lRollOffDefault) R.DistInaudible = -1;
    // A background distance caps the distance used. Were it below saturation, every distance would
    // count as inside saturation and nothing would be attenuated, so it is disabled.
    if (R.BackGround < R.DistSatur) R.BackGround = -1;
    GGlobalRollOff = R;
}

s32 SND_fn_lDistanceLaw(s32 lDistance, s32 lSaturation)
{
    if (lSaturation < 1)
    {
        SND_fn_vReportError(30, "\nDistSatur must be greater than 0.\n)", 1);
        return SND_C_lLevelFloor;
    }
    const s32 Ratio = FixedDiv(lDistance, lSaturation);
    // Ratios past the last bound match no candidate and keep the last segment.
    const SND_tdstLawSegment* Segment = &GLaw.Segments[3];
    for (const SND_tdstLawSegment& Candidate : GLaw.Segments)
        if (Candidate.lEnd >= Ratio)
        {
            Segment = &Candidate;
            break;
        }
    // At ratio 2 the first segment's scale of 42.93 gives index 42, whose stored level is about
    // -5.93 dB; the exact law gives -6.02. Ratios below 1 give a negative index and are held at 0
    // dB.
    s32 Index = (FixedMul(Segment->lScale, Ratio) + Segment->lOffset) >> 16;
    if (Index < 0) Index = 0;
    if (Index < kTableSize) return Segment->Levels[Index];
    // Here the level goes on as a straight line in the ratio: at 300 it is -10.43 - 39.27, about
    // -49.7 dB. It is not held at the floor, so far distances can go below it.
    return FixedMul(-2278, Ratio) - 2573395;
}

s32 SND_fn_lRollOffAttenuation(const SND_tdstRollOff* pRollOff, float fDistance)
{
    // Works on a copy, so replacing default markers changes neither the caller's roll-off nor the
    // global one.
    SND_tdstRollOff R = pRollOff ? *pRollOff : GGlobalRollOff;
    if (R.DistSatur == SND_C_lRollOffDefault) R.DistSatur = SND_C_lDefaultDistSatur;
    if (R.BackGround == SND_C_lRollOffDefault) R.BackGround = -1;
    if (R.TransitLinear == SND_C_lRollOffDefault) R.TransitLinear = -1;
    if (R.DistInaudible == SND_C_lRollOffDefault) R.DistInaudible = -1;

    s32 Distance = DistanceToFixed(fDistance);
    // Past the background distance the sound stops getting quieter.
    if (R.BackGround != -1 && Distance > R.BackGround) Distance = R.BackGround;
    if (Distance < R.DistSatur) return 0;
    if (R.TransitLinear == -1 || R.DistInaudible == -1 || Distance < R.TransitLinear)
        return SND_fn_lDistanceLaw(Distance, R.DistSatur);
    // Between the two distances the amplitude reached at TransitLinear falls linearly to silence.
    // With that point at ratio 2 the amplitude is 64/128; halfway along, 0.25 reads index 32 of
    // curve 0, about -11.8 dB.
    if (Distance < R.DistInaudible)
    {
        const s32 AtTransit = SND_fn_lDistanceLaw(R.TransitLinear, R.DistSatur);
        const s32 Amplitude = SND_fn_lDbToAmplitudeShifted(AtTransit, 8) << 9; // 1/128 steps as 16.16
        const s32 T = FixedDiv(Distance - R.TransitLinear, R.DistInaudible - R.TransitLinear);
        return SND_fn_lCurveValue(FixedMul(Amplitude, SND_C_lOne16 - T), 0);
    }
    return SND_C_lLevelFloor;
}

s32 SND_fn_lDefaultRollOffAttenuation(float fDistance)
{
    return SND_fn_lRollOffAttenuation(nullptr, fDistance);
}

// ---------------------------------------------------------------------------
// 3D helpers

void SND_fn_vSetSoundSpeedScale(s32 lScale)
{
    // The speed is 340 divided by the 16.16 scale, cut to whole units: 2.0 gives 170. A scale of 0
    // stores 0, which SND_fn_fDopplerRatio takes as no Doppler effect.
    GSoundSpeed = lScale == 0 ? 0 : FixedDiv(340 * SND_C_lOne16, lScale) >> 16;
}

s32 SND_fn_lGetSoundSpeed()
{
    return GSoundSpeed;
}

float SND_fn_fDopplerRatio(const float* pPositionA, const float* pVelocityA, const float* pPositionB,
                           const float* pVelocityB)
{
    if (GSoundSpeed == 0) return 1.0f;
    const float D[3] = {pPositionA[0] - pPositionB[0], pPositionA[1] - pPositionB[1],
                        pPositionA[2] - pPositionB[2]};
    const float Length = SND_fn_fApproxLength3(D);
    if (std::fabs(Length) <= 0.0001f) return 1.0f;
    // Velocities are projected on the unnormalised offset, so the sound speed is multiplied by the
    // same length instead. With A 10 units away along x, receding at 34, and B still, the ratio is
    // (3400 - 340) / 3400 = 0.9.
    const float FA = SND_fn_fDot3(pVelocityA, D);
    const float FB = SND_fn_fDot3(pVelocityB, D);
    const float C = Length * float(GSoundSpeed);
    // Motion at or above sound speed would make the ratio zero, negative or a division by 0, so
    // the pitch is left alone.
    if (C <= FA || C <= FB) return 1.0f;
    return (C - FA) / (C - FB);
}

u8 SND_fn_ucPanFromAxis(const float* pPositionA, const float* pPositionB, const float*, const float* pAxis)
{
    return PanAlongAxis(pPositionA, pPositionB, pAxis, 1.0f);
}

u8 SND_fn_ucPanFromAxisInverted(const float* pPositionA, const float* pPositionB, const float* pAxis)
{
    return PanAlongAxis(pPositionA, pPositionB, pAxis, -1.0f);
}

void SND_fn_vPanLevels(s32 lLevel, s32 lPan, s32* pLeft, s32* pRight)
{
    if (!pLeft || !pRight) return;
    // The pan is cut to 8 bits, so 256 wraps to 0.
    const s32 Pan = u8(lPan);
    const s32 Other = 128 - Pan; // below 0 for pans past 128: that side is silent
    // Each side drops only when the pan leans away from it, so at 64 both keep the full level. Pan
    // 32 lowers the right by about 6 dB and leaves the left unchanged.
    const s32 Right = lLevel + GPan.Levels[Pan < 64 ? Pan : 64];
    const s32 Left = lLevel + GPan.Levels[Other < 0 ? 0 : Other < 64 ? Other : 64];
    *pRight = Right < SND_C_lLevelFloor ? SND_C_lLevelFloor : Right;
    *pLeft = Left < SND_C_lLevelFloor ? SND_C_lLevelFloor : Left;
}

float SND_fn_fSinHalfDegree(s32 lIndex)
{
    return HalfDegree(GHalfDegree.Sines, lIndex);
}

float SND_fn_fCosHalfDegree(s32 lIndex)
{
    return HalfDegree(GHalfDegree.Cosines, lIndex);
}

// Turns an angle to the target the shorter way round, keeping the result within two turns, 0..719.
// From 350 to 10 it returns 370 rather than jumping back; from 5 to 355 it reaches -5 and wraps to
// 715. The target is expected in 0..359.
s32 SND_fn_lStepAngle(s32 lAngle, s32 lTarget)
{
    const s32 M = lAngle % 360;
    const s32 C = lTarget > M ? lTarget - M : M - lTarget;
    if (C >= 181)
        lAngle += M < lTarget ? C - 360 : 360 - C;
    else if (lTarget < M)
        lAngle -= C;
    else
        lAngle += C;
    if (lAngle < 0) lAngle += 720;
    if (lAngle >= 720) lAngle -= 720;
    return lAngle;
}

// Avoids a square root by adding half the smaller side to the larger: 3 and 4 give 5.5 instead of
// 5. The result is never below the true length apart from rounding, and it is exact when one side
// is 0.
float SND_fn_fApproxLength2(float fA, float fB)
{
    const float A = std::fabs(fA), B = std::fabs(fB);
    return A > B ? A + B / 2.0f : B + A / 2.0f;
}

float SND_fn_fApproxLength3(const float* pVector)
{
    // The third component is folded in last, so the estimate depends on the order: (1, 1, 1) gives
    // 1.5, then 2.0.
    return SND_fn_fApproxLength2(SND_fn_fApproxLength2(pVector[0], pVector[1]), pVector[2]);
}

float SND_fn_fDot3(const float* pA, const float* pB)
{
    return pA[0] * pB[0] + pA[1] * pB[1] + pA[2] * pB[2];
}

// ---------------------------------------------------------------------------
// Occlusion

float SND_fn_fOcclusionLevel(const SND_tdstOcclusion* pOcclusion)
{
    if (!pOcclusion) return 0.0f;
    float Obstacles = 0.0f;
    // Counts come from game callbacks; more than the slots hold would read past them.
    const u32 Count = pOcclusion->ulObstacleCount < SND_C_ulMaxObstacles ? pOcclusion->ulObstacleCount
                                                                         : SND_C_ulMaxObstacles;
    for (u32 i = 0; i < Count; ++i)
    {
        const SND_tdstObstacle& Obstacle = pOcclusion->a2_stObstacles[i];
        const u32 Materials = Obstacle.ulMaterialCount < SND_C_ulMaxObstacleMaterials
                                  ? Obstacle.ulMaterialCount
                                  : SND_C_ulMaxObstacleMaterials;
        float Sum = 0.0f;
        for (u32 j = 0; j < Materials; ++j)
        {
            const SND_tdstObstacleMaterial& Material = Obstacle.a5_stMaterials[j];
            // Id 0 marks an empty slot, so it is skipped without a warning.
            if (Material.ulMaterialId == 0) continue;
            const SND_tdstOcclusionMaterial* Found = SND_fn_pFindOcclusionMaterial(Material.ulMaterialId);
            if (!Found)
            {
                SND_fn_vReportError(SND_E_uwWarning, "Invalid occlusion material Id.", 1);
                // One unknown material drops the whole result, including obstacles already summed,
                // and leaves the sound unoccluded.
                return 0.0f;
            }
            Sum += Found->fFactor * Material.fAmount;
        }
        Obstacles += Obstacle.fWeight * Sum;
    }
    // The larger the fraction, the quieter the sound: 0 gives 100 percent and 0 dB, 0.5 gives
    // about -6 dB and 1 gives the floor.
    const s32 Open = s32((1.0f - pOcclusion->fOpenFraction) * 100.0f * 65536.0f);
    float Level = float(SND_fn_lPercentToDb(Open)) / 65536.0f + Obstacles;
    if (Level < -96.0f) Level = -96.0f;
    // Positive obstacle factors may offset the loss above but can never amplify the sound.
    if (Level > 0.0f) Level = 0.0f;
    return Level;
}

void SND_fn_vApplyOcclusion(SND_tdstOcclusionCache* pCache, u32 ulFlags, const SND_tdstOcclusion* pOcclusion,
                            s32* pLevel)
{
    if (ulFlags & 1) return;
    const SND_tdstOcclusion& Cached = pCache->stDescription;
    // The level is computed again only when the description changes. All slots are compared, even
    // those beyond the count, which at worst costs a needless computation. A new cache must hold a
    // level that matches its description, since an equal one is used as it stands.
    if (Cached.ulObstacleCount != pOcclusion->ulObstacleCount ||
        Cached.fOpenFraction != pOcclusion->fOpenFraction ||
        std::memcmp(Cached.a2_stObstacles, pOcclusion->a2_stObstacles, sizeof(Cached.a2_stObstacles)) != 0)
    {
        pCache->lLevel = s32(SND_fn_fOcclusionLevel(pOcclusion) * 65536.0f);
        pCache->stDescription = *pOcclusion;
    }
    *pLevel += pCache->lLevel;
}
