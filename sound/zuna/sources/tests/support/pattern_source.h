// A scripted sample source whose frames carry a known pattern: the samples
// of Pattern, repeated, in place of the scripted fill byte. It also records
// every volume it is given.
#pragma once

#include "sound/zuna/sources/tests/support/scripted_source.h"

class PatternSource : public ScriptedSource
{
public:
    PatternSource(const WaveFormat& Format, std::vector<Step> Script, std::vector<s16> Pattern);

    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;
    void vSetVolume(s32 lVolume) override;

    std::vector<s16> Pattern; // interleaved samples
    size_t NextSample = 0;
    std::vector<s32> Volumes;
};
