// A recorded list: run again over emptied memory and registers it draws the
// same frame; the stored form refuses what is damaged.
#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/tests/ge_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace ge_test;

// Checks the capture format from both sides. The first test records a frame to a file, wipes
// memory and registers, then parses, loads and runs the capture and compares the pixels. The
// second starts from a valid capture and damages one thing at a time, expecting ParseCapture to
// refuse each result. Both read the stored file back through a helper that yields an empty vector
// when the file cannot be opened, so callers must check for that.
std::vector<uint8_t> ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

class GeCapture : public GeBench
{
protected:
    // Runs even when an ASSERT ends a test early, so the next test does not start with capturing
    // still on.
    void TearDown() override { host::ge::SetCaptureTarget(nullptr, 0); }
    // Draws a frame that reads a palette, an indexed texture, vertices and
    // indices: a clear, a textured sprite and two indexed triangles.
    void DrawFrame()
    {
        auto* Palette = Scratch<uint32_t>(256 * 4);
        for (uint32_t I = 0; I < 256; ++I)
            Palette[I] = Rgba(I, 255 - I, I * 7 & 255);
        auto* Texels = Scratch(16 * 16);
        for (uint32_t I = 0; I < 16 * 16; ++I)
            Texels[I] = uint8_t(I * 13);
        auto* Corners = Scratch<FloatVertex>(4 * sizeof(FloatVertex));
        Corners[0] = {Rgba(255, 0, 0), 100, 100, 0};
        Corners[1] = {Rgba(0, 255, 0), 200, 100, 0};
        Corners[2] = {Rgba(0, 0, 255), 100, 200, 0};
        Corners[3] = {Rgba(255, 255, 255), 200, 200, 0};
        auto* Indices = Scratch<uint16_t>(6 * 2);
        // Two triangles share the edge between corners 1 and 2 and together fill the square from
        // 100 to 200.
        const uint16_t Order[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(Indices, Order, sizeof(Order));
        Begin();
        ClearTo(Rgba(10, 20, 30));
        sceGuEnable(GU_TEXTURE_2D);
        sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
        sceGuTexFilter(GU_LINEAR, GU_LINEAR);
        sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
        // The count is in blocks of eight 32-bit entries, so 32 blocks load all 256 colours.
        sceGuClutLoad(32, Palette);
        sceGuTexMode(GU_PSM_T8, 0, 0, 0);
        sceGuTexImage(0, 16, 16, 16, Texels);
        // This memory is taken from the display list itself, so the sprite's vertices lie in the
        // list, unlike the indexed corners in scratch memory. It has to be requested while the
        // list is open.
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
        V[0] = {0, 0, 0xFFFFFFFF, 10, 10, 0, 0};
        // 16 by 16 texels are stretched over 64 by 32 pixels, so the linear filter has blending to
        // do.
        V[1] = {16, 16, 0xFFFFFFFF, 74, 42, 0, 0};
        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
        sceGuDisable(GU_TEXTURE_2D);
        sceGuDrawArray(GU_TRIANGLES, kFloatVertexType | GU_TRANSFORM_2D | GU_INDEX_16BIT, 6, Indices,
                       Corners);
        End();
    }
    // Copies whole rows of four-byte pixels over the full stride, so stray writes beside the
    // visible width would show up in the comparison too.
    std::vector<uint8_t> Frame() const
    {
        const auto* Base = static_cast<const uint8_t*>(sceGeEdramGetAddr()) + kFrameOffset;
        return std::vector<uint8_t>(Base, Base + kStride * 272 * 4);
    }
};

TEST_F(GeCapture, ARecordedListDrawsTheSameFrameOverEmptiedMemory)
{
    const std::string Path = testing::TempDir() + "ge_capture_test.bin";
    // Removes a file left from an earlier run; otherwise a capture that wrote nothing could pass
    // on old data.
    std::remove(Path.c_str());
    host::ge::SetCaptureTarget(Path.c_str(), 1);
    DrawFrame();
    const std::vector<uint8_t> Drawn = Frame();
    const std::vector<uint8_t> Stored = ReadFile(Path);
    ASSERT_FALSE(Stored.empty());

    // Nothing of the frame's inputs is left: memory, list and registers.
    host::ge::SetCaptureTarget(nullptr, 0);
    // If the inputs were left in place, a capture that forgot one of them could still draw the
    // right frame.
    std::memset(sceGeEdramGetAddr(), 0, 0x100000);
    std::memset(ScratchBase, 0, kScratchBytes);
    std::memset(List, 0, kListBytes);
    host::ResetGe();

    host::ge::Capture C;
    ASSERT_TRUE(host::ge::ParseCapture(Stored.data(), Stored.size(), C));
    // Memory has to be filled before the run, because the list reads its palette, texels, vertices
    // and indices from there.
    ASSERT_TRUE(host::ge::LoadCaptureMemory(C));
    ASSERT_TRUE(host::ge::RunCapture(C));
    EXPECT_TRUE(Frame() == Drawn);
    // Two frames holding nothing but the clear colour would also compare equal. The pixel at (150,
    // 150) lies inside the square, so it must differ from the background.
    EXPECT_NE(Rgb(150, 150), Rgba(10, 20, 30) & 0xFFFFFF) << "the triangles were drawn";
    // Run again: the same work, the same frame.
    ASSERT_TRUE(host::ge::RunCapture(C));
    // The memory is not loaded a second time, so this also requires that the first run left its
    // inputs usable.
    EXPECT_TRUE(Frame() == Drawn);
    std::remove(Path.c_str());
}

TEST_F(GeCapture, TheStoredFormRefusesDamage)
{
    std::vector<uint8_t> Good;
    {
        const std::string Path = testing::TempDir() + "ge_capture_refuse.bin";
        host::ge::SetCaptureTarget(Path.c_str(), 1);
        Begin();
        Rect(0, 0, 4, 4, Rgba(1, 2, 3));
        End();
        host::ge::SetCaptureTarget(nullptr, 0);
        Good = ReadFile(Path);
        std::remove(Path.c_str());
    }
    host::ge::Capture Parsed;
    // The undamaged bytes must parse first, or the refusals below would prove nothing.
    ASSERT_TRUE(host::ge::ParseCapture(Good.data(), Good.size(), Parsed));

    auto Refused = [](const host::ge::CaptureBytes& Bytes)
    {
        host::ge::Capture Out;
        return !host::ge::ParseCapture(Bytes.data(), Bytes.size(), Out);
    };
    host::ge::CaptureBytes Bytes(Good.begin(), Good.end());
    EXPECT_TRUE(Refused(host::ge::CaptureBytes(Bytes.begin(), Bytes.begin() + 10))) << "cut short";
    host::ge::CaptureBytes Magic = Bytes;
    // Flipping a single bit of the first byte is enough to change the file's mark while its length
    // stays right.
    Magic[0] ^= 1;
    EXPECT_TRUE(Refused(Magic)) << "another kind of file";
    host::ge::Capture Registers = Parsed;
    // This damage is made in the parsed form and serialised again, so the refusal must come from
    // the register size and not from a truncated file.
    Registers.StartRegisters.resize(16);
    EXPECT_TRUE(Refused(host::ge::SerializeCapture(Registers))) << "registers of another size";
    host::ge::Capture Outside = Parsed;
    Outside.Spans.push_back({0x100, host::ge::CaptureBytes(4, 0)});
    EXPECT_TRUE(Refused(host::ge::SerializeCapture(Outside))) << "a span outside console memory";
    host::ge::Capture Past = Parsed;
    // The span starts 16 bytes before 0x04200000 and is 32 long, so its first half lies inside
    // video memory and only its end is outside. A check of the start address alone would accept
    // it.
    Past.Spans.push_back({0x041FFFF0, host::ge::CaptureBytes(32, 0)});
    EXPECT_TRUE(Refused(host::ge::SerializeCapture(Past))) << "a span past the end of video memory";
    // A matrix cursor no list leaves: the next matrix word would be written
    // outside the register file.
    host::ge::Capture Cursor = Parsed;
    host::ge::Registers File;
    // The register bytes are copied out, one field is changed and they are copied back, so the
    // bone cursor is the only difference from a capture that parses.
    std::memcpy(static_cast<void*>(&File), Cursor.StartRegisters.data(), sizeof(File));
    File.BoneIndex = 214551896;
    std::memcpy(Cursor.StartRegisters.data(), &File, sizeof(File));
    EXPECT_TRUE(Refused(host::ge::SerializeCapture(Cursor))) << "a bone cursor outside the bone matrices";
}
} // namespace
