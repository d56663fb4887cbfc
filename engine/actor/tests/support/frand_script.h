// Test support: makes appFrand and appSeededFrand answer scripted values for
// the life of a scope, each from its own queue; an empty queue falls back to
// the real generator. Draws are counted, so a test also sees how many random
// numbers the code under test took.
#pragma once

#include "core/base/runtime_helpers.h"

#include <deque>
#include <initializer_list>

class ScopedFrandScript
{
public:
    ScopedFrandScript(std::initializer_list<float> Frand, std::initializer_list<float> Seeded = {});
    ~ScopedFrandScript();
    ScopedFrandScript(const ScopedFrandScript&) = delete;
    ScopedFrandScript& operator=(const ScopedFrandScript&) = delete;

    void PushFrand(float Value) { Queues[0].push_back(Value); }
    void PushSeeded(float Value) { Queues[1].push_back(Value); }
    // Calls so far of appFrand (0) and appSeededFrand (1), scripted or not.
    int Draws(int Seeded) const { return Counts[Seeded]; }

private:
    static bool Answer(s32 Seeded, float& Value);
    std::deque<float> Queues[2];
    int Counts[2] = {0, 0};
    bool (*Saved)(s32, float&);
    ScopedFrandScript* SavedActive;
    static ScopedFrandScript* Active;
};
