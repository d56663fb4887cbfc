/*
 * Offers small float calculations and tells how many voices a resource takes. The arctangent
 * bisects a table filled once during static initialisation and only read after that; the other
 * numeric functions work on their arguments alone. The resource queries check lType before they
 * cast and look no deeper than the first part of a theme, and the voice count builds on the
 * 3D-track test.
 */
#include "sound/zuna/base/snd_math.h"

#include "sound/zuna/base/interface.h"

#include <cmath>

namespace
{
struct SND_tdstAtanRow
{
    float fAngle;   // degrees / 360, to four decimals
    float fTangent; // tan(degrees) in single precision
};

// One row per whole degree 0..90; the 90-degree row holds a finite tangent.
struct SND_tdstAtanTable
{
    SND_tdstAtanRow Rows[91];
    SND_tdstAtanTable()
    {
        for (s32 d = 0; d <= 90; ++d)
        {
            Rows[d].fAngle = float(std::round(d / 360.0 * 10000.0) / 10000.0);
            Rows[d].fTangent = float(std::tan(d * 3.14159265358979323846 / 180.0));
        }
        Rows[0].fTangent = 0.0f;
        // The computed tangent of 90 degrees is finite but only a product of rounding, so a fixed
        // value sets where an input counts as a quarter turn.
        Rows[90].fTangent = 6.18977e14f;
    }
};

const SND_tdstAtanTable GAtanTable;

const _SND_tdstResource* FirstPartResource(const _SND_tdstResource* pTheme)
{
    const SND_tdstThemeResource* Theme = static_cast<const SND_tdstThemeResource*>(pTheme);
    if (!Theme->pParts || Theme->ulPartCount == 0) return nullptr;
    return SND_fn_pPartResource(&Theme->pParts[0]);
}

bool MultitrackHas3DTracks(const _SND_tdstResource* pResource)
{
    const SND_tdstMultitrackResource* Multitrack = static_cast<const SND_tdstMultitrackResource*>(pResource);
    for (u32 i = 0; i < Multitrack->stTracks.ulCount; ++i)
        if (Multitrack->stTracks.pEntries[i].ul3DMode != SND_C_ulTrackNotSpatialised) return true;
    return false;
}
} // namespace

float Lerp(const float* pA, const float* pB, float fT)
{
    return *pA + fT * (*pB - *pA);
}

void Clamp(float* pValue, float fLow, float fHigh)
{
    // The low limit is tested first and wins when the limits cross: 5 with limits 10 and 0 becomes
    // 10.
    if (fLow > *pValue)
        *pValue = fLow;
    else if (!(*pValue <= fHigh))
        *pValue = fHigh;
}

void SND_fn_vInitRange(SND_tdstRange* pRange, const s32* pMode, bool* pValid, float fLow, float fHigh)
{
    pRange->fLow = fLow;
    pRange->fHigh = fHigh;
    pRange->lMode = *pMode;
    *pValid = fLow <= fHigh;
}

bool SND_fn_bIsInRange(const SND_tdstRange* pRange, float fX)
{
    // Mode 3 leaves out the low end and takes the high one, so of two adjoining ranges 0..1 and
    // 1..2 only the first holds 1.
    const bool LowOpen = pRange->lMode == 2 || pRange->lMode == 3;
    const bool HighOpen = pRange->lMode == 2 || pRange->lMode == 4;
    const bool AboveLow = LowOpen ? fX > pRange->fLow : fX >= pRange->fLow;
    const bool BelowHigh = HighOpen ? fX < pRange->fHigh : fX <= pRange->fHigh;
    return AboveLow && BelowHigh;
}

float SND_fn_fAtanTurns(float fX)
{
    const float T = std::fabs(fX);
    s32 Row;
    // Written as a negation so that NaN also lands on row 0 and gives 0.
    if (!(T > 0.0f))
        Row = 0;
    else if (T >= GAtanTable.Rows[90].fTangent)
        Row = 90;
    else
    {
        s32 Lo = 0, Hi = 90, Mid = -1, Previous;
        // The tangent of row Lo stays below T and that of row Hi at or above it. Mid repeats once
        // the two are neighbours, and is then Lo. For an input of 1, Mid runs 45, 22, 33, 39, 42,
        // 43, 44, 44: row 45 is not below 1, so the answer is row 44, 0.1222.
        do
        {
            Previous = Mid;
            Mid = (Lo + Hi) / 2;
            if (GAtanTable.Rows[Mid].fTangent < T)
                Lo = Mid;
            else
                Hi = Mid;
        } while (Mid != Previous);
        Row = Mid == 0 ? 1 : Mid;
    }
    const float Angle = GAtanTable.Rows[Row].fAngle;
    return fX < 0.0f ? -Angle : Angle;
}

bool SND_fn_bIsWithin(float fA, float fB, float fTolerance)
{
    return fB - fTolerance <= fA && fA <= fB + fTolerance;
}

bool SND_fn_bHas3DTracks(const _SND_tdstResource* pResource)
{
    if (!pResource) return false;
    if (pResource->lType == SND_C_lTypeMultitrack) return MultitrackHas3DTracks(pResource);
    if (pResource->lType == SND_C_lTypeTheme)
    {
        const _SND_tdstResource* First = FirstPartResource(pResource);
        return First && First->lType == SND_C_lTypeMultitrack && MultitrackHas3DTracks(First);
    }
    return false;
}

s32 SND_fn_lGetTrackVoiceCount(const _SND_tdstResource* pResource)
{
    if (!pResource) return 1;
    const _SND_tdstResource* Multitrack = pResource;
    if (pResource->lType == SND_C_lTypeTheme) Multitrack = FirstPartResource(pResource);
    if (!Multitrack || Multitrack->lType != SND_C_lTypeMultitrack) return 1;
    // An empty multitrack has no 3D track, so it gives 1 here and not a count of 0.
    if (!SND_fn_bHas3DTracks(Multitrack)) return 1;
    return s32(static_cast<const SND_tdstMultitrackResource*>(Multitrack)->stTracks.ulCount);
}
