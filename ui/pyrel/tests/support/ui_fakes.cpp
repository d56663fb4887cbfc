/*
 * Implements test doubles that stand in for process-wide services and for runtime interfaces. The
 * heap and the error object each save the globals they replace, put themselves in their place and
 * restore them on destruction, so nested scopes must end in reverse order. The matrix stack does
 * the real row-vector arithmetic beside its text log, so a test can check either the calls or the
 * resulting transform. The byte source hands out its vector front to back.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"

#include "ui/pyrel/base/ui_error.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pyrel::test
{
// Both members read GAllocator before the body replaces it. Saved keeps even GNullAllocator so the
// destructor restores exactly what was there, while a null PassTo sends other tags to the C
// library.
ScopedUiHeap::ScopedUiHeap() : Saved(GAllocator), PassTo(GAllocator == &GNullAllocator ? nullptr : GAllocator)
{
    GAllocator = this;
}

ScopedUiHeap::~ScopedUiHeap()
{
    GAllocator = Saved;
    // Blocks a test left behind came from std::malloc, so they are released here directly.
    for (void* Block : Live)
        std::free(Block);
}

void* ScopedUiHeap::Malloc(u32 Size, const char* Tag)
{
    // The tag is compared by content, and a null tag counts as foreign; the null check must come
    // first because a string_view cannot be built from null.
    const bool Counted = Tag && std::string_view(Tag) == "PYREL";
    if (!Counted)
    {
        if (PassTo) return PassTo->Malloc(Size, Tag);
        return std::malloc(Size ? Size : 1);
    }
    // Counted before the failure check, so refused calls show in Allocations(). After FailAfter(2)
    // the countdown goes 2, 1, 0; the third call returns null and the countdown stays at 0, so
    // later ones fail too. At -1 neither test applies.
    ++AllocationCount;
    if (FailCountdown == 0) return nullptr;
    if (FailCountdown > 0) --FailCountdown;
    // malloc(0) may return null, so one byte is asked for and null keeps meaning failure.
    void* Block = std::malloc(Size ? Size : 1);
    if (Block) Live.insert(Block);
    return Block;
}

void* ScopedUiHeap::Realloc(void* Ptr, u32 Size, const char* Tag)
{
    if (!Ptr) return Malloc(Size, Tag);
    // A zero size frees the block, as the engine heap does.
    if (!Size)
    {
        Free(Ptr);
        return nullptr;
    }
    // Ownership is decided by the Live set and not by Tag, since a block must return to the heap
    // that made it. Resizing a counted block neither raises AllocationCount nor uses up
    // FailCountdown.
    const bool Counted = Live.count(Ptr) != 0;
    if (!Counted && PassTo) return PassTo->Realloc(Ptr, Size, Tag);
    void* Block = std::realloc(Ptr, Size);
    // When realloc fails the old block stays valid, so its entry stays in Live.
    if (Counted && Block)
    {
        Live.erase(Ptr);
        Live.insert(Block);
    }
    return Block;
}

void ScopedUiHeap::Free(void* Ptr)
{
    if (!Ptr) return;
    // The erase runs first, so a counted block leaves Live on either path. Without PassTo the
    // uncounted blocks came from std::malloc as well.
    if (Live.erase(Ptr) || !PassTo)
        std::free(Ptr);
    else
        PassTo->Free(Ptr);
}

ScopedUiErrors::ScopedUiErrors() : SavedDevice(GErrorDevice), SavedGuarded(GErrorGuarded)
{
    GErrorDevice = &Device;
    GErrorGuarded = 1;
    Reset();
}

ScopedUiErrors::~ScopedUiErrors()
{
    GErrorDevice = SavedDevice;
    GErrorGuarded = SavedGuarded;
    Reset();
}

bool ScopedUiErrors::Raised() const
{
    return GCriticalError != 0;
}

std::string ScopedUiErrors::Message() const
{
    const std::string History = GErrorHistory;
    // Without a line break find returns npos and the whole history is returned; "A\r\nB" gives
    // "A".
    return History.substr(0, History.find("\r\n"));
}

void ScopedUiErrors::Reset()
{
    GCriticalError = 0;
    GErrorHistory[0] = 0;
}

namespace
{
std::string Text(const char* Name, float A, float B, float C)
{
    char Buffer[128];
    std::snprintf(Buffer, sizeof(Buffer), "%s %g %g %g", Name, A, B, C);
    return Buffer;
}

void Identity(float M[16])
{
    // The diagonal of a 4x4 matrix sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int I = 0; I < 16; ++I)
        M[I] = (I % 5 == 0) ? 1.0f : 0.0f;
}

std::array<float, 16> Translation(float X, float Y, float Z)
{
    std::array<float, 16> M;
    Identity(M.data());
    M[12] = X;
    M[13] = Y;
    M[14] = Z;
    return M;
}
} // namespace

RecordingMatrixStack::RecordingMatrixStack()
{
    Identity(Matrices[0]);
}

void RecordingMatrixStack::GetTop(const float** Out)
{
    *Out = Matrices[Level];
}

bool RecordingMatrixStack::Push()
{
    // The host stack holds 16 levels: a deeper push is refused rather than written past the end.
    if (Level + 1 >= kDepth)
    {
        Calls.push_back("Push refused");
        UiError("Matrix stack is full (%u levels)", kDepth);
        return false;
    }
    Calls.push_back("Push");
    // The new level starts as a copy of its parent, so Pop only has to lower the index.
    std::memcpy(Matrices[Level + 1], Matrices[Level], sizeof(Matrices[0]));
    ++Level;
    return true;
}

void RecordingMatrixStack::Pop()
{
    Calls.push_back("Pop");
    // Level is unsigned, so lowering it from 0 would wrap. The call is already in the log by then.
    if (Level == 0)
    {
        UiError("Matrix stack popped past its first level");
        return;
    }
    --Level;
}

void RecordingMatrixStack::Compose(const float Local[16])
{
    // Built apart from the top, because each row of the product still reads all rows of the old
    // matrix.
    float Result[16];
    const float* Top = Matrices[Level];
    for (int Row = 0; Row < 4; ++Row)
        for (int Col = 0; Col < 4; ++Col)
        {
            float Sum = 0.0f;
            for (int K = 0; K < 4; ++K)
                Sum += Local[Row * 4 + K] * Top[K * 4 + Col];
            Result[Row * 4 + Col] = Sum;
        }
    std::memcpy(Matrices[Level], Result, sizeof(Result));
}

void RecordingMatrixStack::Translate(float X, float Y, float Z)
{
    Calls.push_back(Text("Translate", X, Y, Z));
    Compose(Translation(X, Y, Z).data());
}

void RecordingMatrixStack::Scale(float X, float Y, float Z)
{
    Calls.push_back(Text("Scale", X, Y, Z));
    float M[16];
    Identity(M);
    M[0] = X;
    M[5] = Y;
    M[10] = Z;
    Compose(M);
}

void RecordingMatrixStack::Rotate(float PivotX, float PivotY, float PivotZ, float Degrees)
{
    Calls.push_back(Text("Rotate", PivotX, PivotY, Degrees));
    if (Degrees == 0.0f) return;
    const float Radians = Degrees * 3.14159265358979f / 180.0f;
    float R[16];
    Identity(R);
    // With row vectors, 90 degrees turns (1, 0) into (0, 1). About the pivot (5, 0), the point (6,
    // 0) becomes (1, 0), then (0, 1), and ends at (5, 1).
    R[0] = std::cos(Radians);
    R[1] = std::sin(Radians);
    R[4] = -R[1];
    R[5] = R[0];
    // Local space: move the pivot to the origin, rotate, move it back
    // (composed before the top, so in reverse order).
    Compose(Translation(PivotX, PivotY, PivotZ).data());
    Compose(R);
    Compose(Translation(-PivotX, -PivotY, -PivotZ).data());
}

s32 MemoryByteSource::Read(void* Buffer, u32 Count)
{
    ++ReadCalls;
    const size_t Available = Bytes.size() - Position;
    // A short read is no error: with 10 bytes and Position 8, a Count of 4 delivers 2 and the next
    // read returns 0.
    const size_t Delivered = Count < Available ? Count : Available;
    std::memcpy(Buffer, Bytes.data() + Position, Delivered);
    Position += Delivered;
    return s32(Delivered);
}
} // namespace pyrel::test
