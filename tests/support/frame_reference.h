// Whole frames of the sample disc compared with reference pictures that a
// person has looked at (tests/frames/<name>.png). A channel may differ by a
// few counts (rounding); a larger difference fails and says where: how many
// pixels changed, the box around them and which ninths of the screen they
// fall in, and the frame as drawn is written beside the temporary files.
// HALVORN_UPDATE_FRAMES=1 writes the frames as the new references instead.
#pragma once

#include "platform/host/display/frame_image.h"

#include <string>

// Empty when Actual matches Reference within Tolerance counts a channel;
// else what differs.
std::string FrameDifference(const host::RgbaImage& Actual, const host::RgbaImage& Reference, int Tolerance);

// Compares Frame with the reference Name (a test failure when it differs),
// or writes it as the reference when HALVORN_UPDATE_FRAMES is set.
void ExpectFrameMatches(const host::RgbaImage& Frame, const std::string& Name, int Tolerance = 8);
