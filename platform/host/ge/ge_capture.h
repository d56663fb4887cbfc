// A recording of one list as the GE ran it: the registers when it began and
// every span of console memory it read (its commands, vertices, indices,
// textures, palettes and transfer sources), so that a benchmark or a test
// can run the same work again without the program that built it.
//
// A program records a list when HALVORN_GE_CAPTURE names a file: the list
// that begins HALVORN_GE_CAPTURE_LIST-th (from 1; 100 by default) is written
// there when it ends, zlib-compressed.
#pragma once

#include "platform/host/kernel/c_allocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::ge
{
// Kept over the C library: a program records inside its engine heap's
// budget.
using CaptureBytes = std::vector<uint8_t, CAllocator<uint8_t>>;

struct CapturedSpan
{
    uint32_t Address = 0;
    CaptureBytes Bytes;
};

struct Capture
{
    uint32_t ListAddress = 0;
    CaptureBytes StartRegisters;                               // the register file, as it was
    std::vector<CapturedSpan, CAllocator<CapturedSpan>> Spans; // in the order first read
};

// The stored form and back; Parse is false on anything malformed (a span
// outside console memory among it).
CaptureBytes SerializeCapture(const Capture& C);
bool ParseCapture(const uint8_t* Data, size_t Size, Capture& Out);
// The same for the recording's body as it stands before compression (the
// list, the registers and the spans).
bool ParseCaptureBody(const uint8_t* Data, size_t Size, Capture& Out);

// Puts console memory back as the list found it (spans read first win where
// two overlap); false for a span outside console memory.
bool LoadCaptureMemory(const Capture& C);
// Puts the registers back as they were when the list began and runs it to
// its end; false when it breaks. Memory the list itself drew into need not
// be loaded again for another run: the same work follows. At most Limit
// commands run.
bool RunCapture(const Capture& C, size_t Limit = size_t(1) << 24);

// Records the List-th list that begins from now on (from 1) in File, as the
// environment variables ask at the first list; a null File records nothing.
// File is kept, not copied.
void SetCaptureTarget(const char* File, uint32_t List);
// Reads the list a capture takes (HALVORN_GE_CAPTURE_LIST): a whole number
// from 1 to 2^31 - 1; null, or anything else, gives 100.
uint32_t ParseCaptureList(const char* Text);

// The executor's side: whether a capture is running, and a read to note.
extern bool GCapturing;
void NoteCaptureRead(uint32_t Address, uint32_t Bytes);
inline void NoteRead(uint32_t Address, uint32_t Bytes)
{
    if (GCapturing) [[unlikely]]
        NoteCaptureRead(Address, Bytes);
}
// Called by the executor as a list begins and ends.
void CaptureListBegins(uint32_t Address);
void CaptureListEnds();
} // namespace host::ge
