/*
 * Lets the scripted base answer a request, then overwrites its fill byte with the next pattern
 * samples, so that a test can tell which stretch of the signal came out.
 */
#include "sound/zuna/sources/tests/support/pattern_source.h"

PatternSource::PatternSource(const WaveFormat& Format, std::vector<Step> InScript, std::vector<s16> InPattern)
    : ScriptedSource(std::move(InScript)), Pattern(std::move(InPattern))
{
    bSetFormat(Format);
}

s32 PatternSource::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer)
{
    const s32 lResult = ScriptedSource::eRender(pRequest, pCount, pConsumer);
    const bool bWritten =
        lResult != C_SILENCE && lResult != C_SILENT_END && lResult != C_SILENT_NEAR_END && lResult != C_ERROR;
    if (bWritten && !Pattern.empty())
    {
        s16* pOut = static_cast<s16*>(pRequest->buffer);
        // NextSample carries on across blocks: five mono frames of a three-sample pattern take
        // samples 0, 1, 2, 0, 1, and the next block starts at 2.
        for (u32 i = 0; i < *pCount * stFormat.channels; ++i)
            pOut[i] = Pattern[NextSample++ % Pattern.size()];
    }
    return lResult;
}

void PatternSource::vSetVolume(s32 lVolume)
{
    Volumes.push_back(lVolume);
}
