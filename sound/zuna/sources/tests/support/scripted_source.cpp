/*
 * Both eRender and eRead go through Answer, which records the request, lets an idle state reply,
 * and otherwise plays one script step per call; the two differ in unit size, a frame against a
 * byte.
 */
#include "sound/zuna/sources/tests/support/scripted_source.h"

#include <cstring>

ScriptedSource::ScriptedSource(std::vector<Step> InScript, bool bAcceptsInputs)
    : Script(std::move(InScript)), bAccepts(bAcceptsInputs)
{
}

bool ScriptedSource::bAcceptsInputFormat(const WaveFormat&)
{
    return bAccepts;
}

u32 ScriptedSource::FrameBytes() const
{
    return stFormat.channels == 2 ? 4u : 2u;
}

s32 ScriptedSource::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer)
{
    return Answer(pRequest, pCount, pConsumer, FrameBytes());
}

s32 ScriptedSource::eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32)
{
    return Answer(pRequest, pCount, pConsumer, 1);
}

s32 ScriptedSource::Answer(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, u32 ulUnitBytes)
{
    Requests.push_back(pRequest->count);
    pLastConsumer = pConsumer;
    s32 lResult;
    // An idle reply comes before NextStep moves, so no step is used up by it.
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    if (NextStep >= Script.size())
    {
        lState = SND_C_lSourceFinished;
        *pCount = 0;
        return C_FINISHED;
    }
    const Step& Current = Script[NextStep++];
    // A step of 500 units against a request for 300 reports 300; the other 200 are lost, as the
    // step is already consumed.
    const u32 ulCount = Current.ulCount < pRequest->count ? Current.ulCount : pRequest->count;
    const bool bSilent = Current.lResult == C_SILENCE || Current.lResult == C_SILENT_END ||
                         Current.lResult == C_SILENT_NEAR_END;
    if (!bSilent && Current.lResult != C_ERROR)
        memset(pRequest->buffer, Current.ucFill, ulCount * ulUnitBytes);
    // C_SILENT_NEAR_END leaves the state alone, so further steps can follow it.
    if (Current.lResult == C_ERROR || Current.lResult == C_END_OF_STREAM || Current.lResult == C_SILENT_END)
        lState = SND_C_lSourceFinished;
    *pCount = ulCount;
    return Current.lResult;
}
