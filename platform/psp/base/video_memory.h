// Video memory as the launcher writes it directly, without the display-list
// manager: pixels put straight into the 16-bit 5-6-5 display buffer at
// video-memory base (512 pixels a row; the second frame buffer at base +
// 0x44000), the memory image's progress bar and the loading image shown
// before a relaunch. The loading screens drawn through the display-list
// manager are in launcher/loading_screen.h.
#pragma once

#include "core/base/core_types.h"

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

void PrepareProgressBarGradient(bool SmallStyle);
// Fraction 0..1 of the prepared gradient, straight into the display buffer.
void DrawProgressBar(float Fraction);
void CopyBackBufferToFront();
// Before a relaunch: the language's loading image, at most one frame, shown
// from video-memory base.
void LoadFrontBufferImage();
