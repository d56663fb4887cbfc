// Small numeric helpers and resource queries shared by the voice layer: float
// interpolation and clamping, value ranges with open or closed ends (wave
// markers are matched against the stretch just played), a table arctangent in
// fractions of a turn, a tolerance test, and whether a resource needs one voice
// per track.
#pragma once

#include "core/base/core_types.h"

struct _SND_tdstResource;

// a + t x (b - a).
float Lerp(const float* pA, const float* pB, float fT);
// Raises the value to low, else lowers it to high (also when unordered).
void Clamp(float* pValue, float fLow, float fHigh);

// Ends of a range by mode: 2 open/open, 3 open/closed, 4 closed/open, any
// other mode closed/closed.
struct SND_tdstRange
{
    float fLow;
    float fHigh;
    s32 lMode;
};
static_assert(sizeof(SND_tdstRange) == 12);

void SND_fn_vInitRange(SND_tdstRange* pRange, const s32* pMode, bool* pValid, float fLow, float fHigh);
bool SND_fn_bIsInRange(const SND_tdstRange* pRange, float fX);

// The angle, in fractions of a turn, of the largest whole degree whose tangent
// is below |x| (at least one degree for any positive x), signed like x.
float SND_fn_fAtanTurns(float fX);

// b - tolerance <= a <= b + tolerance; false when unordered.
bool SND_fn_bIsWithin(float fA, float fB, float fTolerance);

// A multitrack with a track whose 3D mode is not 3 (not spatialised), or a
// theme whose first part is such a multitrack.
bool SND_fn_bHas3DTracks(const _SND_tdstResource* pResource);
// The number of voices a resource needs: one per track for a multitrack (or a
// theme's first-part multitrack) with 3D tracks, else 1.
s32 SND_fn_lGetTrackVoiceCount(const _SND_tdstResource* pResource);
