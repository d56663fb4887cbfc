/*
 * Compares a drawn frame pixel by pixel with a stored PNG and turns the outcome into a test
 * result. ExpectFrameMatches finds the picture by name, then either writes the frame there when
 * the environment asks for it, or reads the picture and hands both to FrameDifference. An empty
 * text back means a match; other text goes into the failure message.
 */
#include "tests/support/frame_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

std::string FrameDifference(const host::RgbaImage& Actual, const host::RgbaImage& Reference, int Tolerance)
{
    // Sizes come first, since the loop below uses one index for both pixel arrays.
    if (Actual.Width != Reference.Width || Actual.Height != Reference.Height)
        return "the frame is " + std::to_string(Actual.Width) + " x " + std::to_string(Actual.Height) +
               ", its reference " + std::to_string(Reference.Width) + " x " +
               std::to_string(Reference.Height);
    // The box starts inside out, so the first changed pixel sets all four sides.
    int32_t Left = Actual.Width, Top = Actual.Height, Right = -1, Bottom = -1;
    size_t Changed = 0;
    size_t Ninths[3][3] = {};
    for (int32_t Y = 0; Y < Actual.Height; ++Y)
        for (int32_t X = 0; X < Actual.Width; ++X)
        {
            // Four bytes a pixel, of which the first three are compared; a difference in alpha
            // alone passes.
            const size_t At = (size_t(Y) * size_t(Actual.Width) + size_t(X)) * 4;
            bool Differs = false;
            for (size_t Channel = 0; Channel < 3; ++Channel)
                Differs = Differs || std::abs(int(Actual.Pixels[At + Channel]) -
                                              int(Reference.Pixels[At + Channel])) > Tolerance;
            if (!Differs) continue;
            ++Changed;
            // Integer division picks the ninth: at width 480, X 159 gives 477 / 480 = 0 and X 160
            // gives 1.
            ++Ninths[Y * 3 / Actual.Height][X * 3 / Actual.Width];
            Left = std::min(Left, X), Right = std::max(Right, X);
            Top = std::min(Top, Y), Bottom = std::max(Bottom, Y);
        }
    if (!Changed) return {};
    const char* Rows[] = {"upper", "middle", "lower"};
    const char* Columns[] = {"left", "centre", "right"};
    std::string Where;
    for (int Row = 0; Row < 3; ++Row)
        for (int Column = 0; Column < 3; ++Column)
            if (Ninths[Row][Column])
                Where += (Where.empty() ? "" : ", ") + std::string(Rows[Row]) + " " + Columns[Column] + " " +
                         std::to_string(Ninths[Row][Column]);
    return std::to_string(Changed) + " pixels differ, within x " + std::to_string(Left) + "-" +
           std::to_string(Right) + ", y " + std::to_string(Top) + "-" + std::to_string(Bottom) + " (" +
           Where + ")";
}

void ExpectFrameMatches(const host::RgbaImage& Frame, const std::string& Name, int Tolerance)
{
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_GT(Frame.Width, 0) << Name << ": no frame was captured";
    const std::string Path = std::string(SAMPLE_DISC_FRAMES_DIR) + "/" + Name + ".png";
    const char* Update = std::getenv("HALVORN_UPDATE_FRAMES");
    // An empty value and "0" count as not set.
    if (Update && Update[0] && std::strcmp(Update, "0") != 0)
    {
        std::string Error;
        EXPECT_TRUE(host::WritePng(Path, Frame, &Error)) << Error;
        std::printf("wrote the reference %s\n", Path.c_str());
        return;
    }
    host::RgbaImage Reference;
    std::string Error;
    ASSERT_TRUE(host::ReadPng(Path, Reference, &Error))
        << Error << " (HALVORN_UPDATE_FRAMES=1 writes the reference)";
    const std::string Difference = FrameDifference(Frame, Reference, Tolerance);
    if (Difference.empty()) return;
    // The frame as drawn, for a look.
    const std::string Drawn = std::filesystem::temp_directory_path() / ("halvorn-frame-" + Name + ".png");
    host::WritePng(Drawn, Frame);
    ADD_FAILURE() << Name << " differs from " << Path << ": " << Difference << " (drawn: " << Drawn << ")";
}
