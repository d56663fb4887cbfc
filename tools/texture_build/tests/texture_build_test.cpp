// The texture build: the disc's pictures read back with power-of-two sides,
// an exact palette (first colour seen first) or a refusal past 256 colours,
// and true-colour texels stored blue first.
#include "tools/texture_build/texture_build.h"

#include "platform/host/display/frame_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// A picture whose colours repeat every Colours texels. Red and green hold the low and high byte of
// the colour's number, so number 256 is (0, 1, 7, 255) and differs from number 0 only in green.
host::RgbaImage Picture(int32_t Width, int32_t Height, uint32_t Colours)
{
    host::RgbaImage Image;
    Image.Width = Width;
    Image.Height = Height;
    for (int32_t i = 0; i < Width * Height; i++)
    {
        const uint32_t C = uint32_t(i) % Colours;
        for (uint8_t Byte : {uint8_t(C), uint8_t(C >> 8), uint8_t(7), uint8_t(255)})
            Image.Pixels.push_back(Byte);
    }
    return Image;
}

// The process id in the file name keeps test processes running at once from overwriting each
// other's picture. Removing the file is harmless after tests that never write one.
class TextureBuild : public ::testing::Test
{
protected:
    void TearDown() override { std::filesystem::remove(Path); }
    const std::string Path =
        (std::filesystem::temp_directory_path() / ("texture_build_" + std::to_string(getpid()) + ".png"))
            .string();
};

TEST_F(TextureBuild, SidesMustBePowersOfTwoUpTo256)
{
    // Covers both ends of the range (1 and 256), a side within it that is no power of two (24) and
    // a power of two beyond it (512).
    const struct
    {
        int32_t Width, Height;
        bool Accepted;
    } Cases[] = {{32, 32, true}, {1, 256, true}, {32, 24, false}, {512, 4, false}};
    for (const auto& Case : Cases)
    {
        // Each case overwrites the same file; a failed write ends the test, since the read would
        // then see the wrong picture.
        ASSERT_TRUE(host::WritePng(Path, Picture(Case.Width, Case.Height, 4)));
        FTextureImage Image;
        std::string Error;
        EXPECT_EQ(ReadTextureSource(Path, Image, Error), Case.Accepted) << Case.Width << " x " << Case.Height;
        if (Case.Accepted)
            EXPECT_EQ(Image.Rgba.size(), size_t(Case.Width * Case.Height * 4));
        else
            EXPECT_NE(Error.find("power of two"), std::string::npos) << Error;
    }
    // A file that cannot be read must be named in the error.
    FTextureImage Image;
    std::string Error;
    EXPECT_FALSE(ReadTextureSource(Path + ".missing", Image, Error));
    EXPECT_NE(Error.find(".missing"), std::string::npos) << Error;
}

TEST_F(TextureBuild, IndexedTexelsKeepEveryColourExactlyOrAreRefused)
{
    FTextureImage Image;
    // 16 x 16 texels with 256 colours: each texel has its own colour, the fullest palette
    // accepted.
    const host::RgbaImage Exactly256 = Picture(16, 16, 256);
    Image.Width = Image.Height = 16;
    Image.Rgba = Exactly256.Pixels;
    FIndexedTexels Indexed;
    std::string Error;
    ASSERT_TRUE(MakeIndexedTexels(Image, Indexed, Error)) << Error;
    ASSERT_EQ(Indexed.Palette.size(), 256u);
    for (size_t i = 0; i < Indexed.Indices.size(); i++)
    {
        // Looks each texel up through its index and compares it with the source, so wrong indices
        // and altered colours both show.
        const FColor& C = Indexed.Palette[Indexed.Indices[i]];
        EXPECT_EQ(C.R, Image.Rgba[4 * i]);
        EXPECT_EQ(C.G, Image.Rgba[4 * i + 1]);
        EXPECT_EQ(C.B, 7);
        EXPECT_EQ(C.A, 255);
    }
    EXPECT_EQ(Indexed.Indices[5], 5); // first seen, first in the palette

    // 512 texels cycling through 257 colours: texel 256 brings the first colour that no longer
    // fits. Only the width changes, as the height is still 16.
    const host::RgbaImage TooMany = Picture(32, 16, 257);
    Image.Width = 32;
    Image.Rgba = TooMany.Pixels;
    EXPECT_FALSE(MakeIndexedTexels(Image, Indexed, Error));
    EXPECT_NE(Error.find("256"), std::string::npos) << Error;
}

TEST_F(TextureBuild, TrueColourTexelsAreStoredBlueFirst)
{
    FTextureImage Image;
    Image.Width = Image.Height = 1;
    Image.Rgba = {10, 20, 30, 40};
    // Four different values make any wrong swap visible; green and alpha must stay in place.
    EXPECT_EQ(MakeTrueColourTexels(Image), (std::vector<u8>{30, 20, 10, 40}));
    // The smallest side, one in between and the largest.
    EXPECT_EQ(TextureSideLog2(1), 0);
    EXPECT_EQ(TextureSideLog2(32), 5);
    EXPECT_EQ(TextureSideLog2(256), 8);
}
} // namespace
