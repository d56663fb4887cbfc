// Small helpers the render interface's units share: the budget reservation,
// state switches, a colour put into the GE's byte order and the lighting
// switch every draw sends.
#pragma once

#include "core/math/color.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"

namespace psp_render
{
constexpr auto Reserve = &PSPDisplayListManager::ReserveCommandBytes;
constexpr auto SwitchState = &PSPDisplayListManager::SwitchState;

// The screen, its centre in the GE's 4096 x 4096 space, and the budget of one matrix.
constexpr s32 kScreenWidth = 480;
constexpr s32 kScreenHeight = 272;
constexpr s32 kGuardCentre = 2048;
constexpr s32 kMatrixBytes = 68;
// Bytes of one state switch and of one draw command with its vertex address;
// the alpha reference of masked (alpha-tested) materials.
constexpr s32 kStateSwitchBytes = 16;
constexpr s32 kDrawBytes = 24;
// Bytes of a material colour (sceGuColor).
constexpr s32 kColorBytes = 16;
// Bytes of a call to a recorded list.
constexpr s32 kCallBytes = 8;
constexpr u8 kMaskedAlphaReference = 127;
// The vertex of batched and full-screen draws: texture, colour, position.
constexpr u32 kBatchVertexType = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF;

// Bytes 0, 1 and 2 of an engine colour at bits 16-23, 8-15 and 0-7, alpha on top.
inline u32 GEOrder(FColor Color)
{
    return u32(Color.R) << 16 | u32(Color.G) << 8 | u32(Color.B) | u32(Color.A) << 24;
}

// Fog colour (GE order), end and scale as the GE's 24-bit floats (12 bytes).
void SendFog(u32 Color, float End, float Scale);

// GE lighting on when the draw asks for it and the master switch is on (16 bytes).
void SwitchDrawLighting(s32 LightingEnabled);
} // namespace psp_render
