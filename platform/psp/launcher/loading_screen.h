// Loading screens, the progress bar and fades. While the launcher loads
// (start-up, memory image, relaunch) the engine does not draw, so the
// launcher puts pictures on screen itself: rectangles in the display-list
// manager's current list here, or pixels written straight into the display
// buffer (base/video_memory.h, which this header brings). "ShowProgressThread" keeps the console awake
// and draws the link list's progress while "user_main" loads; "user_main"
// draws nothing until StopLoadingScreen has joined it.
#pragma once

#include "core/base/core_types.h"
#include "platform/host/kernel/psp_types.h"
#include "platform/psp/base/video_memory.h"

#include <atomic>

class FFileManager;

extern SceUID GShowProgressThreadId;
extern SceUID GShowProgressEventId;
// Set by the thread that stops the loading screen, read by
// "ShowProgressThread" at each of its turns.
extern std::atomic<s32> GShowProgressStop;

// One filled rectangle (colour 0xAABBGGRR) as a 2D sprite; needs a started list.
void DrawScreenRectangle(s32 X, s32 Y, s32 Width, s32 Height, u32 Color);
// Darkens the screen in 60 steps of 10 ms; leaves the list finished.
void FadeScreenToBlack();
// Puts the 0x88000-byte picture at Path on screen through the full-screen
// copy pass; with StartThread, starts "ShowProgressThread". The list stays
// started for the thread.
void ShowLoadingScreen(FFileManager* Files, const char* Path, bool StartThread);
// Ends the progress thread (when there is one) and fades to black, always.
void StopLoadingScreen();
void RestartDisplayAndFade();
void ClearScreenBlack();
