// Loading screens, the progress bar and fades. While the launcher loads
// (start-up, memory image, relaunch) the engine does not draw, so the
// launcher puts pictures on screen itself: rectangles in the display-list
// manager's current list, or pixels written straight into the 16-bit 5-6-5
// display buffer at video-memory base (512 pixels a row; the second frame
// buffer at base + 0x44000). "ShowProgressThread" keeps the console awake
// and draws the link list's progress while "user_main" loads; "user_main"
// draws nothing until StopLoadingScreen has joined it.
#pragma once

#include "core/base/core_types.h"
#include "platform/host/psp_types.h"

class FFileManager;

constexpr u32 kFrameBufferBytes = 0x44000;
constexpr u32 kLoadingPictureBytes = 0x88000;
constexpr u32 kProgressGradientOffset = 0x1FFC00;
constexpr s32 kLargeProgressPixels = 420;
constexpr s32 kSmallProgressPixels = 252;

// Video memory as the launcher writes it directly.
u8* VideoMemoryBase();
// True when the display shows the frame buffer at Top now.
bool DisplayShows(const void* Top);

extern s32 GProgressBarSmallStyle;
extern SceUID GShowProgressThreadId;
extern SceUID GShowProgressEventId;
extern s32 GShowProgressStop;

// One filled rectangle (colour 0xAABBGGRR) as a 2D sprite; needs a started list.
void DrawScreenRectangle(s32 X, s32 Y, s32 Width, s32 Height, u32 Color);
// Darkens the screen in 60 steps of 10 ms; leaves the list finished.
void FadeScreenToBlack();
void PrepareProgressBarGradient(bool SmallStyle);
// Fraction 0..1 of the prepared gradient, straight into the display buffer.
void DrawProgressBar(float Fraction);
// Puts the 0x88000-byte picture at Path on screen through the full-screen
// copy pass; with StartThread, starts "ShowProgressThread". The list stays
// started for the thread.
void ShowLoadingScreen(FFileManager* Files, const char* Path, bool StartThread);
// Ends the progress thread (when there is one) and fades to black, always.
void StopLoadingScreen();
void CopyBackBufferToFront();
void RestartDisplayAndFade();
// Before a relaunch: the language's loading image, at most one frame, shown
// from video-memory base.
void LoadFrontBufferImage();
void ClearScreenBlack();
