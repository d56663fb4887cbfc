// The sample disc's movie, read from the disc as the game's movie player
// actor names it: it prepares with its English subtitles, plays to its end,
// and the subtitle's bitmap is drawn over the frames it covers.
#include "tools/make_sample_disc/sample_disc.h"

#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/movie/movie_player.h"
#include "platform/psp/movie/subtitle_manager.h"
#include "platform/psp/tests/support/movie_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
std::vector<u8> ReadDiscFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

class SampleDiscMovie : public MoviePlayerTest
{
protected:
    // As the launcher makes it for a run from the disc.
    bool PlayerOnDisc() const override { return true; }
    void SetUp() override
    {
        MoviePlayerTest::SetUp();
        for (const char* Name : {"INTRO.PMF", "INTRO.STE"})
        {
            const std::vector<u8> Bytes = ReadDiscFile(SampleDiscMovieFolder(SAMPLE_DISC_DIR) + "/" + Name);
            ASSERT_FALSE(Bytes.empty()) << Name;
            Files->Put(std::string("disc0/PSP_GAME/USRDIR/MOVIES/") + Name, Bytes.data(), Bytes.size());
        }
        ActivateUMD();
    }
};

TEST_F(SampleDiscMovie, TheMoviePlaysToItsEndWithItsSubtitleShown)
{
    ASSERT_TRUE(Player->PrepareMovie(kSampleDiscMovie, 0, kMovieDeviceDefault, false, 0, false));
    auto* Subtitles = static_cast<SubtitleManagerPreRendered*>(Player->m_subtitles);
    ASSERT_NE(Subtitles, nullptr);
    EXPECT_NE(Subtitles->m_data, nullptr) << "the English subtitles load with the movie";
    // Each decode finds the previous picture's list: the subtitle's palette
    // is loaded while it shows.
    std::vector<size_t> Palettes;
    host::Mpeg::SetAfterVideoDecode(
        [&](s32 Pictures)
        {
            if (Pictures < 2) return;
            Palettes.push_back(
                host::ge::DecodeList(host::GeAddress(Player->m_displayList)).Count(host::ge::CLOAD));
        });
    EXPECT_TRUE(Player->PlayMovie());
    EXPECT_EQ(Player->m_state, MOVIE_Finished);
    EXPECT_EQ(Player->m_stats.DecodedFrames, u32(kSampleDiscMovieFrames));
    size_t Shown = 0;
    for (size_t Count : Palettes)
        Shown += Count > 0;
    EXPECT_GT(Shown, 0u) << "the subtitle is drawn";
    EXPECT_LT(Shown, Palettes.size()) << "and only over its frames";
}
} // namespace
