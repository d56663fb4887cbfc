// Test support for the sound engine: a capture of everything the engine prints
// to the debug output (the exact texts are what tests check), and a fixture
// that runs each test over a fresh engine heap and sound memory pool.
#pragma once

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Collects the engine's debug output for the life of the scope.
class ScopedSoundDebugCapture
{
public:
    ScopedSoundDebugCapture();
    ~ScopedSoundDebugCapture();
    ScopedSoundDebugCapture(const ScopedSoundDebugCapture&) = delete;
    ScopedSoundDebugCapture& operator=(const ScopedSoundDebugCapture&) = delete;

    // One entry per print call, in order. The texts are kept outside the
    // engine heap, so they survive the heap resets between tests.
    std::vector<std::string> Lines() const;
    // Everything printed, joined.
    std::string Text() const;
    void Clear();
};

// Engine heap, a freshly initialised sound pool and the debug capture; a failed
// check inside the test throws FFatalCheckFailed instead of stopping.
class SoundTest : public EngineHeapTest
{
protected:
    void SetUp() override;

    ScopedSoundDebugCapture Debug;
    ScopedThrowingHalt Halt;
};
