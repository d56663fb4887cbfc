// A small bench for GE tests: a list buffer and a scratch area in main
// memory, a frame buffer at the base of video memory and a depth buffer
// after it; lists are built with the graphics library and run on the GE
// when closed.
#pragma once

#include "platform/host/ge/ge_executor.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ge_test
{
constexpr uint32_t kListBytes = 256 * 1024;
constexpr uint32_t kScratchBytes = 512 * 1024;
constexpr uint32_t kFrameOffset = 0;
constexpr uint32_t kDepthOffset = 0x88000;
constexpr int32_t kStride = 512;

// Vertex-type bits the library header does not name.
constexpr uint32_t kWeights8 = 1 << 9;
constexpr uint32_t kWeightsFloat = 3 << 9;
constexpr uint32_t kIndex8 = 1 << 11;
constexpr uint32_t kColor565 = 4 << 2;
inline constexpr uint32_t WeightCount(uint32_t N)
{
    return (N - 1) << 14;
}

// Through-mode vertices: colour and position; texture, colour and position.
struct ColorVertex
{
    uint32_t Color;
    int16_t X, Y, Z, Pad;
};
static_assert(sizeof(ColorVertex) == 12);
constexpr uint32_t kColorVertexType = GU_COLOR_8888 | GU_VERTEX_16BIT | GU_TRANSFORM_2D;
struct TexturedVertex
{
    uint16_t U, V;
    uint32_t Color;
    int16_t X, Y, Z, Pad;
};
static_assert(sizeof(TexturedVertex) == 16);
constexpr uint32_t kTexturedVertexType = GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_TRANSFORM_2D;
// Float colour-and-position vertices (through or transformed).
struct FloatVertex
{
    uint32_t Color;
    float X, Y, Z;
};
static_assert(sizeof(FloatVertex) == 16);
constexpr uint32_t kFloatVertexType = GU_COLOR_8888 | GU_VERTEX_32BITF;

// A small deterministic generator of test bytes: the next value of State.
inline uint32_t Scramble(uint32_t& State)
{
    State = State * 1664525u + 1013904223u;
    return State ^ State >> 15;
}

// Fills Count words with Scramble's values.
inline void FillScrambled(uint32_t* Out, int32_t Count, uint32_t& State)
{
    for (int32_t I = 0; I < Count; ++I)
        Out[I] = Scramble(State);
}

inline uint32_t Rgba(uint32_t R, uint32_t G, uint32_t B, uint32_t A = 255)
{
    return R | G << 8 | B << 16 | A << 24;
}

class GeBench : public testing::Test
{
protected:
    void SetUp() override
    {
        static void* Lists = host::CarveUserMemory(kListBytes, 64, "GE test list");
        static void* Scratch = host::CarveUserMemory(kScratchBytes, 64, "GE test scratch");
        List = static_cast<uint32_t*>(Lists);
        ScratchBase = static_cast<uint8_t*>(Scratch);
        ScratchUsed = 0;
        host::ResetGe();
        sceGuInit();
        std::memset(sceGeEdramGetAddr(), 0, 0x100000);
    }

    // Bytes of scratch console memory (zeroed), 16-byte aligned.
    template <typename T = uint8_t> T* Scratch(size_t Bytes)
    {
        ScratchUsed = (ScratchUsed + 15) & ~size_t(15);
        EXPECT_LE(ScratchUsed + Bytes, kScratchBytes);
        T* At = reinterpret_cast<T*>(ScratchBase + ScratchUsed);
        std::memset(At, 0, Bytes);
        ScratchUsed += Bytes;
        return At;
    }

    // Count words of scratch memory holding Scramble's values from Seed.
    uint32_t* ScrambledWords(int32_t Count, uint32_t& Seed)
    {
        auto* Words = Scratch<uint32_t>(size_t(Count) * 4);
        FillScrambled(Words, Count, Seed);
        return Words;
    }

    // Opens a direct list drawing into a Format frame buffer, with the
    // depth buffer, the whole 480 x 272 screen and every test off.
    void Begin(int32_t Format = GU_PSM_8888)
    {
        FrameFormat = Format;
        sceGuStart(GU_DIRECT, List, kListBytes);
        sceGuDrawBuffer(Format, kFrameOffset, kStride);
        sceGuDepthBuffer(kDepthOffset, kStride);
        sceGuScissor(0, 0, 480, 272);
        sceGuEnable(GU_SCISSOR_TEST);
        sceGuDisable(GU_TEXTURE_2D);
        sceGuShadeModel(GU_SMOOTH);
    }
    // Closes the list: the GE runs it.
    void End()
    {
        sceGuFinish();
        EXPECT_EQ(sceGuSync(0, 0), PSP_GE_LIST_DONE);
    }

    // The frame buffer's pixel as 8888 (alpha: the stored stencil bits widened).
    uint32_t Pixel(int32_t X, int32_t Y) const
    {
        const uint8_t* Base = static_cast<const uint8_t*>(sceGeEdramGetAddr()) + kFrameOffset;
        if (FrameFormat == GU_PSM_8888)
        {
            uint32_t V;
            std::memcpy(&V, Base + (Y * kStride + X) * 4, 4);
            return V;
        }
        const uint32_t P = Base[(Y * kStride + X) * 2] | Base[(Y * kStride + X) * 2 + 1] << 8;
        auto Five = [](uint32_t V) { return (V << 3) | (V >> 2); };
        switch (FrameFormat)
        {
        case GU_PSM_5650:
            return Rgba(Five(P & 31), ((P >> 5) & 63) << 2 | ((P >> 5) & 63) >> 4, Five(P >> 11), 255);
        case GU_PSM_5551:
            return Rgba(Five(P & 31), Five((P >> 5) & 31), Five((P >> 10) & 31), (P >> 15) ? 255 : 0);
        default:
            return Rgba((P & 15) * 17, ((P >> 4) & 15) * 17, ((P >> 8) & 15) * 17, (P >> 12) * 17);
        }
    }
    uint32_t Rgb(int32_t X, int32_t Y) const { return Pixel(X, Y) & 0xFFFFFF; }
    uint16_t Depth(int32_t X, int32_t Y) const
    {
        const auto* Base = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(sceGeEdramGetAddr()) + kDepthOffset);
        return Base[Y * kStride + X];
    }

    // A through-mode sprite of one colour from (X0, Y0) to (X1, Y1) at depth Z.
    void Rect(int16_t X0, int16_t Y0, int16_t X1, int16_t Y1, uint32_t Color, int16_t Z = 0)
    {
        auto* V = static_cast<ColorVertex*>(sceGuGetMemory(2 * sizeof(ColorVertex)));
        V[0] = {Color, X0, Y0, Z, 0};
        V[1] = {Color, X1, Y1, Z, 0};
        sceGuDrawArray(GU_SPRITES, kColorVertexType, 2, nullptr, V);
    }
    // Clears colour (and stencil, depth) of the whole screen.
    void ClearTo(uint32_t Color, uint32_t Stencil = 0, uint32_t DepthValue = 0)
    {
        sceGuClearColor(Color);
        sceGuClearStencil(Stencil);
        sceGuClearDepth(DepthValue);
        sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    }
    // The viewport of the screen in the middle of the GE's space, identity
    // matrices, and depth z * 1000 + 30000.
    void ScreenViewport()
    {
        sceGuViewport(2048, 2048, 480, 272);
        sceGuOffset(2048 - 240, 2048 - 136);
        sceGuSendCommandi(host::ge::ZSCALE, host::ge::FloatArgument(1000.0f));
        sceGuSendCommandi(host::ge::ZPOS, host::ge::FloatArgument(30000.0f));
        sceGuSendCommandi(host::ge::MINZ, 0);
        sceGuSendCommandi(host::ge::MAXZ, 0xFFFF);
        const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        sceGuSetMatrix(GU_PROJECTION, Identity);
        sceGuSetMatrix(GU_VIEW, Identity);
        sceGuSetMatrix(GU_MODEL, Identity);
    }
    // The pixel column and row of a normalised device x and y under ScreenViewport.
    static int32_t ColumnOf(float X) { return int32_t(X * 240.0f + 240.0f); }
    static int32_t RowOf(float Y) { return int32_t(136.0f - Y * 136.0f); }

    uint32_t* List = nullptr;
    uint8_t* ScratchBase = nullptr;
    size_t ScratchUsed = 0;
    int32_t FrameFormat = GU_PSM_8888;
};

// Channels equal within Tolerance (alpha ignored unless WithAlpha).
inline testing::AssertionResult Near(uint32_t Got, uint32_t Want, int32_t Tolerance = 1,
                                     bool WithAlpha = false)
{
    for (int32_t Shift = 0; Shift < (WithAlpha ? 32 : 24); Shift += 8)
    {
        const int32_t A = int32_t((Got >> Shift) & 0xFF), B = int32_t((Want >> Shift) & 0xFF);
        if (A - B > Tolerance || B - A > Tolerance)
            return testing::AssertionFailure() << std::hex << "got 0x" << Got << ", want 0x" << Want;
    }
    return testing::AssertionSuccess();
}
} // namespace ge_test
