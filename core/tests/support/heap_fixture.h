// Test support: the engine heap over the launcher's heap area, installed in
// GAllocator for the life of a scope, then reset so that later tests start
// from the C library again. Costs nothing per test but the pool set-up (the
// area is not zeroed).
#pragma once

#include "core/base/core_types.h"
#include "core/base/launcher_services.h"

#include <gtest/gtest.h>
#include <optional>

class ScopedEngineHeap
{
public:
    // MapName picks the pool configuration as the launcher's start-up map name
    // does; Size (at most the launcher area) lets a test run out of memory soon.
    explicit ScopedEngineHeap(const char* MapName = "HeapFixture", u32 Size = 0);
    ~ScopedEngineHeap();
    ScopedEngineHeap(const ScopedEngineHeap&) = delete;
    ScopedEngineHeap& operator=(const ScopedEngineHeap&) = delete;

private:
    char SavedMapName[kCurrentMapNameSize];
};

// A fixture whose every test runs over a fresh engine heap; override
// StartupMapName to choose the pool configuration.
class EngineHeapTest : public testing::Test
{
protected:
    virtual const char* StartupMapName() const { return "HeapFixture"; }
    void SetUp() override { Heap.emplace(StartupMapName()); }
    void TearDown() override { Heap.reset(); }

    std::optional<ScopedEngineHeap> Heap;
};
