// The frame's display lists. Two lists of 409,600 bytes alternate: while the
// GE runs the one recorded last frame, the program records the next. Every
// list begins with the same prologue, which copies the last finished 32-bit
// image into the 16-bit buffer the screen shows, so the screen lags the draw
// buffer by one list.
//
// Every writer of GE commands first reserves the bytes it will write
// (ReserveCommandBytes, an inline add and compare). Past 408,576 counted
// bytes the list is finished and a new one started in the middle of the
// frame; the last 1,024 bytes of a list are slack for what the count leaves
// out. Writing with no list open is a fatal check. One set of static state
// per program; only "user_main" records.
//
// Video memory: display buffer (16-bit 5-6-5) at 0, draw buffer (32-bit) at
// 0x44000, depth buffer at 0xCC000, every buffer 512 pixels wide, 480 x 272
// shown.
#pragma once

#include "core/base/core_types.h"
#include "core/base/trace.h"
#include "platform/host/ge/ge_recorder.h"

// Scales the displayed image (1.0 leaves it as drawn); set from the profile.
extern float GBrightnessFactor;

class PSPDisplayListManager
{
public:
    static constexpr u32 kListBytes = 409600;
    static constexpr s32 kBytesLimit = 408576;
    static constexpr u32 kKickListBytes = 256;
    static constexpr u32 kDisplayBufferOffset = 0;
    static constexpr u32 kDrawBufferOffset = 0x44000;
    static constexpr u32 kDepthBufferOffset = 0xCC000;
    static constexpr s32 kBufferWidth = 512;
    // Counted for the prologue of a list started by an overflow.
    static constexpr s32 kRestartAllowance = 32;

    // One-time set-up: the graphics library, both lists (from the volatile
    // arena in link-list mode, else from the heap), primed and queued.
    static void Init();
    // Both lists again, from the volatile arena, after it was given back.
    static void Reinit();
    // Opens the next frame's list: waits for the GE, hands it the list just
    // recorded, begins the other one with the prologue.
    static void Start();
    // Closes the list being recorded; the next Start hands it to the GE.
    static void Finish();
    // Shuts the GE down at exit.
    static void Term();
    static void EmitFramePrologue();

    // Before every write of Bytes of GE commands into the frame's list.
    static void ReserveCommandBytes(s32 Bytes)
    {
        check(m_bDrawingStarted);
        m_bytesUsed += Bytes;
        if (m_bytesLimit < m_bytesUsed) [[unlikely]]
            RestartList(Bytes);
        host::NoteGeReservation(static_cast<u32>(Bytes));
    }

    // Turns a GE state on or off under the budget (16 bytes).
    static void SwitchState(s32 State, bool On);

    // The copy colour of the prologue for a brightness factor: the byte
    // factor * 127 + 1, clamped to 0..255, in all four channels.
    static u32 PrologueColor(float Brightness);

    static u32* m_displayLists[2]; // uncached addresses
    static s32 m_currentList;
    static u8 m_bDrawingStarted;
    static s32 m_bytesUsed;
    static s32 m_bytesLimit;
    static u32* m_kickList; // uncached address
    static u8* m_edramBase;
    static u32 m_drawBufferOffset;

private:
    static void AllocateLists(bool FromVolatileMemory);
    // Finish and Start in the middle of a frame.
    static void RestartList(s32 Bytes);
};
