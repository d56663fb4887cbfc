// A wave-marker occurrence: the name of a marker a playing sound passed and
// the value its play record carries. Occurrences are queued by value in the
// subjects' vectors, so copying one copies its name; the name lives in sound
// memory.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>

struct _SND_tdstWaveMarkerOccurence
{
    _SND_tdstWaveMarkerOccurence(s32 lValue, const char* szName);
    _SND_tdstWaveMarkerOccurence(const _SND_tdstWaveMarkerOccurence& Other);
    _SND_tdstWaveMarkerOccurence& operator=(const _SND_tdstWaveMarkerOccurence&) = delete;
    ~_SND_tdstWaveMarkerOccurence();

    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Replaces the name by a copy (null: no name). When the copy cannot be
    // made the failure is reported once and the name stays null.
    bool bSetName(const char* szName);

    char* pName = nullptr;
    s32 lValue = 0;
};
