// Host fakes for the UI runtime's tests: the runtime's heap with live-block
// counting and failure injection, the error device in its guarded state, a
// recording and depth-checked matrix stack, and an in-memory byte source.
#pragma once

#include "core/memory/allocator.h"
#include "core/text/output_device.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/files/ui_typed_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace pyrel::test
{
// Installs an allocator in GAllocator for the life of the object. Blocks
// tagged "PYREL" (UiAlloc's) come from the C library and are counted while
// they live. Other tags pass through uncounted to the allocator installed
// before (the engine heap, where objects live and where the object system
// forgets them with its heap), or come from the C library when there was
// none.
class ScopedUiHeap final : public FAllocator
{
public:
    ScopedUiHeap();
    ~ScopedUiHeap();
    ScopedUiHeap(const ScopedUiHeap&) = delete;
    ScopedUiHeap& operator=(const ScopedUiHeap&) = delete;

    void* Malloc(u32 Size, const char* Tag) override;
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override;
    void Free(void* Ptr) override;

    // UiAlloc blocks not yet freed.
    u32 LiveBlocks() const { return u32(Live.size()); }
    // UiAlloc calls so far, failed ones included.
    u32 Allocations() const { return AllocationCount; }
    // The next Count UiAlloc calls succeed, every later one fails (-1: none fails).
    void FailAfter(s32 Count) { FailCountdown = Count; }

private:
    FAllocator* Saved;
    // Saved when it is a heap, else null.
    FAllocator* PassTo;
    std::unordered_set<void*> Live;
    u32 AllocationCount = 0;
    s32 FailCountdown = -1;
};

// The fatal-error device in its guarded state, so a UI failure is recorded
// and the caller goes on. Restores the error globals at the end.
class ScopedUiErrors
{
public:
    ScopedUiErrors();
    ~ScopedUiErrors();
    ScopedUiErrors(const ScopedUiErrors&) = delete;
    ScopedUiErrors& operator=(const ScopedUiErrors&) = delete;

    bool Raised() const;
    // The first error's text.
    std::string Message() const;
    // Forgets the error so the next one is recorded.
    void Reset();

private:
    FOutputDeviceAnsiError Device;
    FOutputDeviceError* SavedDevice;
    s32 SavedGuarded;
};

// Every UI test runs with the fake heap and the guarded error device, and
// ends with every UiAlloc block freed.
class UiTest : public testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(Heap.LiveBlocks(), 0u) << "UI blocks leaked"; }

    ScopedUiHeap Heap;
    ScopedUiErrors Errors;
};

// A matrix stack of 16 levels that keeps real matrices (row vectors, the
// local transform composed before the top) and records every call as text
// ("Push", "Translate 1 2 0", ...). A push past 16 levels is refused with an
// error.
class RecordingMatrixStack final : public MatrixStack
{
public:
    static constexpr u32 kDepth = 16;

    RecordingMatrixStack();
    void GetTop(const float** Out) override;
    bool Push() override;
    void Pop() override;
    void Translate(float X, float Y, float Z) override;
    void Scale(float X, float Y, float Z) override;
    void Rotate(float PivotX, float PivotY, float PivotZ, float Degrees) override;

    const float* Top() const { return Matrices[Level]; }
    u32 Depth() const { return Level; }

    std::vector<std::string> Calls;

private:
    // Top = Local x Top.
    void Compose(const float Local[16]);

    float Matrices[kDepth][16];
    u32 Level = 0;
};

// Serves a byte array; counts the calls of Read.
class MemoryByteSource final : public ByteSource
{
public:
    explicit MemoryByteSource(std::vector<u8> InBytes = {}) : Bytes(std::move(InBytes)) {}
    s32 Read(void* Buffer, u32 Count) override;

    std::vector<u8> Bytes;
    size_t Position = 0;
    u32 ReadCalls = 0;
};
} // namespace pyrel::test
