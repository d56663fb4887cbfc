// The host's media services: the MPEG library over the movie container, the
// pad script, the counting audio output and the AV modules.
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/host/test_support/test_support.h"
#include "tools/movie_fixtures/movie_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using movie_fixtures::BuildMovie;
using movie_fixtures::FMovieSpec;

// A decoder over a small ring fed from a movie in memory.
class MpegLibrary : public testing::Test
{
protected:
    // The tests count on this size: a header and three more packets fill the ring, so a fifth
    // packet has to wrap round to a freed place.
    static constexpr int32_t kPackets = 4;
    // A failed ASSERT here skips the test body, yet TearDown still runs, which is why TearDown
    // checks Mpeg before deleting it.
    void SetUp() override
    {
        host::Mpeg::Reset();
        ASSERT_EQ(sceMpegInit(), 0);
        // One block holds three areas in a row: the ring's packets, 64 KiB for the decoder's work
        // area and 0x88000 bytes for a picture (512 * 272 pixels of 4 bytes = 557056). The 64 KiB
        // must cover sceMpegQueryMemSize(0), or the decoder's area would run into the picture.
        Memory = static_cast<uint8_t*>(
            host::CarveUserMemory(kPackets * kMoviePacketBytes + 64 * 1024 + 0x88000, 64, "mpeg test"));
    }
    // The decoder goes before the library is finished, and the reset comes last so that the next
    // test starts from the host's initial state.
    void TearDown() override
    {
        if (Mpeg) sceMpegDelete(&Mpeg);
        sceMpegFinish();
        host::Mpeg::Reset();
    }
    // Builds the movie, sets the ring and the decoder over Memory and checks what the header says,
    // but puts no packet into the ring: each test does that itself. Call it once per test, since
    // it does not set At back to the start of the movie.
    void Open(const FMovieSpec& Spec)
    {
        Movie = BuildMovie(Spec);
        // The ring gets this fixture as the callback's parameter, so a later sceMpegRingbufferPut
        // reaches Feed with the movie and the read position of the running test.
        ASSERT_EQ(sceMpegRingbufferConstruct(&Ring, kPackets, Memory, sceMpegRingbufferQueryMemSize(kPackets),
                                             Feed, this),
                  0);
        ASSERT_EQ(sceMpegCreate(&Mpeg, Memory + kPackets * kMoviePacketBytes, sceMpegQueryMemSize(0), &Ring,
                                512, 0, 0),
                  0);
        int32_t Offset = 0, Size = 0;
        ASSERT_EQ(sceMpegQueryStreamOffset(&Mpeg, Movie.data(), &Offset), 0);
        ASSERT_EQ(sceMpegQueryStreamSize(Movie.data(), &Size), 0);
        // The size in the header is expected to count the whole movie, header packet included,
        // while the offset below skips the header and the padding: with a Padding of 2 it would be
        // three packets.
        EXPECT_EQ(size_t(Size), Movie.size());
        EXPECT_EQ(uint32_t(Offset), kMoviePacketBytes * uint32_t(1 + Spec.Padding));
        Frame = Memory + kPackets * kMoviePacketBytes + 64 * 1024;
    }
    // Copies whole packets from At onwards and moves At past them. The count is cut to what the
    // movie has left, so the copy stays inside Movie; at the end it returns 0, and a put then adds
    // nothing.
    static int32_t Feed(void* Out, int32_t Packets, void* Param)
    {
        auto* Self = static_cast<MpegLibrary*>(Param);
        const size_t Left = (Self->Movie.size() - Self->At) / kMoviePacketBytes;
        const int32_t Count = int32_t(std::min<size_t>(size_t(Packets), Left));
        std::memcpy(Out, Self->Movie.data() + Self->At, size_t(Count) * kMoviePacketBytes);
        Self->At += size_t(Count) * kMoviePacketBytes;
        return Count;
    }
    // Reads the last visible pixel of a 480x272 picture in rows of 512 pixels: row 271, column
    // 479, byte offset 556924. A picture drawn with another row length or cut short would not
    // leave its colour there. Frame is null until Open has run.
    uint32_t FramePixel() const { return *reinterpret_cast<const uint32_t*>(Frame + 4 * (512 * 271 + 479)); }

    // Must stay unchanged after Open, because Feed copies from it at each put.
    std::vector<uint8_t> Movie;
    // Byte offset in Movie of the next packet to feed; it moves by whole packets.
    size_t At = 0;
    uint8_t* Memory = nullptr;
    // Points into Memory, behind the decoder's work area, and is not an allocation of its own.
    uint8_t* Frame = nullptr;
    SceMpegRingbuffer Ring{};
    SceMpeg Mpeg = nullptr;
};

// Two streams read one ring, and a packet's place is given back when the slower of them has gone
// past it. The movie is five packets long (header, video 0, audio 0, video 1, audio 1), one more
// than the ring holds, so the last can come in only after both streams have moved on.
TEST_F(MpegLibrary, APacketIsFreeOnlyOnceEveryStreamPassedIt)
{
    FMovieSpec Spec;
    Spec.Frames = 2;
    Spec.AudioUnits = 2;
    // The audio stream is registered below under this same number, 3; the expected samples depend
    // on it through their 0x3000.
    Spec.AudioChannels = {3};
    Open(Spec);
    SceMpegStream* Video = sceMpegRegistStream(&Mpeg, PSMF_AVC_STREAM, 0);
    SceMpegStream* Audio = sceMpegRegistStream(&Mpeg, PSMF_ATRAC_STREAM, 3);
    ASSERT_TRUE(Video && Audio);
    // A second registration of the same stream gives null and leaves the first handle usable, as
    // the reads through Video below show.
    EXPECT_EQ(sceMpegRegistStream(&Mpeg, PSMF_AVC_STREAM, 0), nullptr) << "registered once";
    SceMpegAu VideoAu{}, AudioAu{};
    ASSERT_EQ(sceMpegInitAu(&Mpeg, sceMpegMallocAvcEsBuf(&Mpeg), &VideoAu), 0);
    std::vector<uint8_t> AudioEs(kMpegAtracEsBytes);
    ASSERT_EQ(sceMpegInitAu(&Mpeg, AudioEs.data(), &AudioAu), 0);

    EXPECT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &VideoAu, nullptr), kSceMpegErrorNoData) << "nothing put yet";
    // Header, video 0, audio 0, video 1 fill the four packets.
    EXPECT_EQ(sceMpegRingbufferPut(&Ring, 8, sceMpegRingbufferAvailableSize(&Ring)), 4);
    EXPECT_EQ(sceMpegRingbufferAvailableSize(&Ring), 0);
    ASSERT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &VideoAu, nullptr), 0);
    ASSERT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &VideoAu, nullptr), 0);
    // The second picture's time on the 90 kHz clock, one frame at 29.97 per second: 90000 * 1001 /
    // 30000 = 3003.
    EXPECT_EQ(VideoAu.iPts, 3003);
    EXPECT_EQ(sceMpegRingbufferAvailableSize(&Ring), 0) << "the audio stream has passed none yet";
    ASSERT_EQ(sceMpegGetAtracAu(&Mpeg, Audio, &AudioAu, nullptr), 0);
    // Audio 0 sits in the third packet, so both streams are now past the header, video 0 and audio
    // 0. Video 1 still holds its place: the video stream has read it, but the audio stream has yet
    // to pass it.
    EXPECT_EQ(sceMpegRingbufferAvailableSize(&Ring), 3);
    // The last audio unit arrives wrapped round the ring.
    EXPECT_EQ(sceMpegRingbufferPut(&Ring, 8, 8), 1);
    ASSERT_EQ(sceMpegGetAtracAu(&Mpeg, Audio, &AudioAu, nullptr), 0);
    std::vector<int16_t> Pcm(kMpegAtracSamples * 2);
    ASSERT_EQ(sceMpegAtracDecode(&Mpeg, &AudioAu, Pcm.data(), 0), 0);
    EXPECT_EQ(Pcm[0], int16_t(2048 + 0x3000));
    // Index 11 is the right-hand sample of stereo pair 5. The test sound climbs by one per pair,
    // not per value, so the sample is 5 above the first one.
    EXPECT_EQ(Pcm[2 * 5 + 1], int16_t(2048 + 0x3000 + 5));
    // There is no third picture, and the packet left in the ring holds only audio. After this read
    // the video stream no longer keeps it back, so all four places are free.
    EXPECT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &VideoAu, nullptr), kSceMpegErrorNoData);
    EXPECT_EQ(sceMpegRingbufferAvailableSize(&Ring), kPackets);
    sceMpegUnRegistStream(&Mpeg, Video);
    sceMpegUnRegistStream(&Mpeg, Audio);
    EXPECT_EQ(host::Mpeg::StreamsRegistered(), 0);
}

// Decoding frame 0 gives no picture, decoding frame 1 gives picture 0, and decoding frame 2 gives
// picture 1. Picture 2 is then still inside the decoder, and only the stop brings it out.
TEST_F(MpegLibrary, HeldPicturesComeOutAtTheNextDecodeOrTheStop)
{
    FMovieSpec Spec;
    Spec.Frames = 3;
    Spec.HeldFrames = {0, 2};
    Open(Spec);
    SceMpegStream* Video = sceMpegRegistStream(&Mpeg, PSMF_AVC_STREAM, 0);
    SceMpegAu Au{};
    sceMpegInitAu(&Mpeg, sceMpegMallocAvcEsBuf(&Mpeg), &Au);
    // One put of four packets, the header and three pictures, is enough for the three reads in the
    // loop.
    sceMpegRingbufferPut(&Ring, 4, 4);
    void* Out = Frame;
    // Starts at a value no decode is expected to give, so a first decode that left it unwritten
    // would not pass for the expected 0.
    int32_t Picture = -1;
    std::vector<int32_t> Pictures;
    std::vector<uint32_t> Colors;
    for (int I = 0; I < 3; ++I)
    {
        ASSERT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &Au, nullptr), 0);
        ASSERT_EQ(sceMpegAvcDecode(&Mpeg, &Au, 512, &Out, &Picture), 0);
        Pictures.push_back(Picture);
        // The colour is taken at once because the next decode draws into the same Frame. Without a
        // picture Frame holds nothing to compare, so 0 stands in.
        Colors.push_back(Picture ? FramePixel() : 0);
    }
    EXPECT_EQ(Pictures, (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(Colors[1], movie_fixtures::FrameColor(0)) << "the held one first";
    EXPECT_EQ(Colors[2], movie_fixtures::FrameColor(1)) << "frame 1 was held behind it";
    SceMpegAvcStopStatus Status{};
    ASSERT_EQ(sceMpegAvcDecodeStop(&Mpeg, 512, &Out, &Status), 0);
    EXPECT_EQ(Status.iPictures, 1);
    EXPECT_EQ(FramePixel(), movie_fixtures::FrameColor(2));
    // Two pictures came from decodes and one from the stop; the counter includes both kinds.
    EXPECT_EQ(host::Mpeg::Pictures(), 3);
}

// Covers headers the queries must refuse, calls scripted to fail, and a second init.
TEST_F(MpegLibrary, BadHeadersAndScriptedFailuresAreAnswered)
{
    Open(FMovieSpec{});
    int32_t Value = 0;
    struct FCase
    {
        uint32_t At;
        uint32_t Word;
    } Cases[] = {{0, 0x12345678},
                 {4, 2},
                 {kMovieHeaderStreamOffset, 0},
                 {kMovieHeaderStreamOffset, 100},
                 {kMovieHeaderStreamSize, 2048},
                 {kMovieHeaderStreamSize, 3000}};
    for (const FCase& Case : Cases)
    {
        // Each case spoils one word in a fresh copy, so a refusal can come only from that word.
        // The copy is just the header packet, which is all that the queries are given to read.
        std::vector<uint8_t> Header(Movie.begin(), Movie.begin() + kMoviePacketBytes);
        std::memcpy(Header.data() + Case.At, &Case.Word, 4);
        // A refusal by either query is enough, since a player has to ask both before it can play
        // the movie.
        EXPECT_TRUE(sceMpegQueryStreamOffset(&Mpeg, Header.data(), &Value) < 0 ||
                    sceMpegQueryStreamSize(Header.data(), &Value) < 0)
            << Case.At << " " << Case.Word;
    }
    // The last argument is how many calls fail: the first read below answers with the code, the
    // second works again.
    host::Mpeg::Fail(host::EMpegCall::GetAvcAu, int32_t(0x80610000), 1);
    SceMpegStream* Video = sceMpegRegistStream(&Mpeg, PSMF_AVC_STREAM, 0);
    SceMpegAu Au{};
    sceMpegInitAu(&Mpeg, sceMpegMallocAvcEsBuf(&Mpeg), &Au);
    sceMpegRingbufferPut(&Ring, 4, 4);
    EXPECT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &Au, nullptr), int32_t(0x80610000));
    EXPECT_EQ(sceMpegGetAvcAu(&Mpeg, Video, &Au, nullptr), 0) << "once";
    host::Mpeg::Fail(host::EMpegCall::RegistStream, -1);
    // A registration answers with a handle and not with a code, so the scripted failure shows as
    // null.
    EXPECT_EQ(sceMpegRegistStream(&Mpeg, PSMF_ATRAC_STREAM, 0), nullptr);
    // SetUp has already started the library, so another init is refused.
    EXPECT_EQ(sceMpegInit(), kSceMpegErrorAlreadyInitialised);
}

TEST(Pad, ReadsTheScriptedStateInForceOnTheHostClock)
{
    host::ScopedManualClock Clock(100);
    host::ResetPad();
    SceCtrlData Pad[2];
    ASSERT_EQ(sceCtrlReadBufferPositive(Pad, 2), 2);
    EXPECT_EQ(Pad[1].Buttons, 0u);
    EXPECT_EQ(Pad[1].Lx, 128);
    // The times are microseconds on the host clock itself, not counted from this call. The clock
    // stands at 100, so the first entry is still ahead; at 250 it is in force, and at 350 the
    // second one is.
    host::SetPadScript({{200, PSP_CTRL_CROSS, 10, 20}, {300, PSP_CTRL_START}});
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, 0u) << "not yet";
    Clock->Advance(150);
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, PSP_CTRL_CROSS);
    EXPECT_EQ(Pad[0].Lx, 128) << "digital mode centres the stick";
    // The call answers with the mode it replaces. The script's stick values count from here on,
    // though the script itself has not changed.
    EXPECT_EQ(sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG), PSP_CTRL_MODE_DIGITAL);
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Lx, 10);
    Clock->Advance(100);
    sceCtrlPeekBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, PSP_CTRL_START);
    EXPECT_EQ(Pad[0].TimeStamp, 350u);
    // The pad's script and sampling mode are shared by all tests in the process, so they are put
    // back here.
    host::ResetPad();
}

TEST(Pad, ScriptFilesParseLineByLineOrNotAtAll)
{
    // Comments, blank lines, CR LF ends, tabs, either case of 0x and trailing blanks are all
    // accepted; these six lines give four states. Two lines may have the same time, as at 250,
    // because only a time that runs backwards is refused.
    const std::string Good = "# time buttons sticks\n"
                             "0 0\r\n"
                             "\n"
                             "  250\t0x4000\n"
                             "250 0X1000 0 255\n"
                             "1000 16384   128 127  \n";
    std::vector<host::PadState> Script;
    ASSERT_TRUE(host::ParsePadScript(Good.data(), Good.size(), Script));
    ASSERT_EQ(Script.size(), 4u);
    // Script files give milliseconds while the states keep microseconds: 250 becomes 250000.
    EXPECT_EQ(Script[1].FromMicroseconds, 250000u);
    EXPECT_EQ(Script[1].Buttons, PSP_CTRL_CROSS);
    EXPECT_EQ(Script[1].Lx, 128);
    EXPECT_EQ(Script[2].Buttons, PSP_CTRL_TRIANGLE);
    EXPECT_EQ(Script[2].Lx, 0);
    EXPECT_EQ(Script[2].Ly, 255);
    EXPECT_EQ(Script[3].Buttons, 16384u);
    EXPECT_EQ(Script[3].Ly, 127);

    const char* const Bad[] = {
        "10 0\n5 0\n",              // time runs backwards
        "10\n",                     // no buttons
        "10 0 128\n",               // one stick byte
        "10 0 256 0\n",             // stick byte too large
        "10 0x100000000\n",         // more than 32 button bits
        "10 0x\n",                  // no hexadecimal digits
        "-1 0\n",                   // negative
        "10 0 1 2 3\n",             // trailing number
        "10 cross\n",               // names are not numbers
        "99999999999999999999 0\n", // time too large
    };
    for (const char* Text : Bad)
    {
        // Starts with one state so that a partial result would show: "10 0\n5 0\n" fails on its
        // second line, after a good first one, and must still leave the caller's list alone.
        std::vector<host::PadState> Kept = {{7, 1}};
        EXPECT_FALSE(host::ParsePadScript(Text, std::strlen(Text), Kept)) << Text;
        EXPECT_EQ(Kept.size(), 1u) << "untouched: " << Text;
    }
    // The length is given because the text has a NUL inside. Without it the string would end there
    // as "10 0", which is a valid line.
    const std::string WithNul("10 0\0 1\n", 8);
    EXPECT_FALSE(host::ParsePadScript(WithNul.data(), WithNul.size(), Script));
    // Without a final line break the last line still counts.
    ASSERT_TRUE(host::ParsePadScript("5 1", 3, Script));
    // Script held four states before this parse, so a size of 1 shows that a successful parse
    // replaces the list and does not add to it.
    EXPECT_EQ(Script.size(), 1u);
}

// A script types with its "type" lines: the text arrives once its time has
// come, each line once, while the buttons stay as the line before held them;
// the desk's keyboard types only while typing is wanted, and a script
// decides alone.
TEST(Pad, ScriptsAndTheKeyboardTypeText)
{
    host::ScopedManualClock Clock(0);
    host::ResetPad();
    const std::string Text = "0 0x4000 0 255\n"
                             "100 type Ann 7\n"
                             "200 type x\\by\\\\\n"
                             "300 0\n";
    std::vector<host::PadState> Script;
    ASSERT_TRUE(host::ParsePadScript(Text.data(), Text.size(), Script));
    ASSERT_EQ(Script.size(), 4u);
    EXPECT_EQ(Script[1].Typed, u"Ann 7");
    EXPECT_EQ(Script[1].Buttons, PSP_CTRL_CROSS) << "a typing line keeps the buttons";
    EXPECT_EQ(Script[1].Lx, 0);
    EXPECT_EQ(Script[2].Typed, (std::u16string{u'x', host::kTypedBackspace, u'y', u'\\'}));
    EXPECT_TRUE(Script[3].Typed.empty());
    // Refused in turn: no text, only a blank, a tab in the text, an unknown escape, a backslash
    // with nothing after it, a character outside ASCII and a misspelt keyword.
    for (const char* Bad : {"10 type\n", "10 type \n", "10 type a\tb\n", "10 type a\\q\n", "10 type a\\\n",
                            "10 type \xc3\xa9\n", "10 typed a\n"})
    {
        std::vector<host::PadState> Kept;
        EXPECT_FALSE(host::ParsePadScript(Bad, std::strlen(Bad), Kept)) << Bad;
    }

    host::SetPadScript(Script);
    EXPECT_EQ(host::TakeTypedText(), u"");
    // 250 ms is past the lines at 100 and 200 but before the one at 300, so one take returns both
    // texts joined in order while the cross button is still held.
    Clock->Advance(250000);
    SceCtrlData Pad[1];
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, PSP_CTRL_CROSS);
    EXPECT_EQ(host::TakeTypedText(),
              (std::u16string{u'A', u'n', u'n', u' ', u'7', u'x', host::kTypedBackspace, u'y', u'\\'}));
    EXPECT_EQ(host::TakeTypedText(), u"") << "each line types once";
    // Typing is wanted here, so the script is the one reason left for the key to be dropped.
    host::SetTypingWanted(true);
    host::TypeCharacter(u'k');
    EXPECT_EQ(host::TakeTypedText(), u"") << "a script decides alone";

    // An empty script hands typing back to the keyboard; typing is still wanted from the call
    // above.
    host::SetPadScript({});
    host::TypeCharacter(u'k');
    host::TypeCharacter(host::kTypedBackspace);
    EXPECT_EQ(host::TakeTypedText(), (std::u16string{u'k', host::kTypedBackspace}));
    host::TypeCharacter(u'm');
    host::SetTypingWanted(false);
    host::TypeCharacter(u'n');
    EXPECT_EQ(host::TakeTypedText(), u"") << "typing no longer wanted drops what waited";
    host::ResetPad();
}

TEST(Pad, AScriptFileDrivesTheReads)
{
    host::ScopedManualClock Clock(0);
    host::ResetPad();
    host::ScopedFileRoot Root;
    Root.Put("pad_script.txt", "0 0\n20 0x2000\n");
    const std::string Path = Root.Path() + "/pad_script.txt";
    EXPECT_FALSE(host::LoadPadScriptFile((Path + ".missing").c_str()));
    ASSERT_TRUE(host::LoadPadScriptFile(Path.c_str()));
    SceCtrlData Pad[1];
    // Moves to exactly 20 ms: a state is in force from its own time on, not just after it.
    Clock->Advance(20000);
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, PSP_CTRL_CIRCLE);
    host::ResetPad();
}

// The environment's script counts from the run's start, not from the clock's
// own start: the first load notes the start in the environment, and a later
// load (a relaunched program) goes on from the same start.
TEST(Pad, TheEnvironmentsScriptCountsFromTheRunsStart)
{
    // The clock starts at 5 s so that the possible starting points give different answers. At the
    // last read, counting from the clock's zero would be far past the 40 ms line and counting from
    // the second load would be at 0 ms, both without buttons; only the run's start gives 30 ms and
    // the circle.
    host::ScopedManualClock Clock(5000000);
    host::ResetPad();
    host::ScopedFileRoot Root;
    Root.Put("pad_script.txt", "0 0\n20 0x2000\n40 0\n");
    const std::string Path = Root.Path() + "/pad_script.txt";
    // A start time left in the environment would be taken for this run's own, so it is removed
    // before the first load.
    unsetenv(host::kPadEpochVariable);
    setenv("HALVORN_PAD_SCRIPT", Path.c_str(), 1);
    ASSERT_TRUE(host::LoadPadScriptFromEnvironment());
    EXPECT_STREQ(std::getenv(host::kPadEpochVariable), "5000000");
    SceCtrlData Pad[1];
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, 0u) << "the script's 20 ms have not passed since the start";
    Clock->Advance(30000);
    ASSERT_TRUE(host::LoadPadScriptFromEnvironment()) << "the relaunched program's load";
    sceCtrlReadBufferPositive(Pad, 1);
    EXPECT_EQ(Pad[0].Buttons, PSP_CTRL_CIRCLE) << "30 ms into the run, not into this load";
    unsetenv("HALVORN_PAD_SCRIPT");
    unsetenv(host::kPadEpochVariable);
    host::ResetPad();
}

TEST(AudioOutput, ChannelsCountTheirSamplesAndTakeTheirPlayTime)
{
    host::ScopedManualClock Clock;
    host::ResetAudio();
    std::vector<int16_t> Block(2 * 2048);
    EXPECT_EQ(sceAudioOutputBlocking(2, 0x8000, Block.data()), kSceErrorAudioNotReserved);
    EXPECT_EQ(sceAudioChReserve(2, 2048, PSP_AUDIO_FORMAT_STEREO), 2);
    EXPECT_EQ(sceAudioChReserve(2, 2048, PSP_AUDIO_FORMAT_STEREO), kSceErrorAudioChannelBusy);
    EXPECT_EQ(sceAudioChReserve(PSP_AUDIO_NEXT_CHANNEL, 100, PSP_AUDIO_FORMAT_STEREO),
              kSceErrorAudioInvalidSize);
    // The lowest free channel is 0, which also shows that the refused size above did not take a
    // channel.
    EXPECT_EQ(sceAudioChReserve(PSP_AUDIO_NEXT_CHANNEL, 64, PSP_AUDIO_FORMAT_MONO), 0);
    EXPECT_EQ(sceAudioOutputBlocking(2, 0x8000, Block.data()), 2048);
    EXPECT_EQ(sceAudioOutputBlocking(2, 0x8000, Block.data()), 2048);
    EXPECT_EQ(host::AudioSamplesOutput(2), 4096u);
    // Each block's play time is rounded down on its own: 46439 microseconds, so two take 92878.
    // Dividing the sum of both would give 92879.
    EXPECT_EQ(Clock->NowMicroseconds(), 2 * (2048 * 1000000ull / 44100));
    EXPECT_EQ(sceAudioChRelease(2), 0);
    EXPECT_EQ(sceAudioChRelease(2), kSceErrorAudioNotReserved);
    EXPECT_FALSE(host::AudioChannelReserved(2));
    host::ResetAudio();
}

TEST(AvModules, ALoadCanAnswerThatTheModuleIsLoadedAlready)
{
    host::ResetUtility();
    // Presets the answer for module 3 only. That load is refused and not recorded, so the list
    // below holds just module 0.
    host::AnswerAvModuleAlreadyLoaded(3, true);
    EXPECT_EQ(sceUtilityLoadAvModule(0), 0);
    EXPECT_EQ(sceUtilityLoadAvModule(3), kSceErrorUtilityModuleAlreadyLoaded);
    int32_t Count = 0;
    const int32_t* Loaded = host::LoadedAvModules(&Count);
    ASSERT_EQ(Count, 1);
    EXPECT_EQ(Loaded[0], 0);
    host::ResetUtility();
    // The reset also drops the preset answer, so the same module now loads.
    EXPECT_EQ(sceUtilityLoadAvModule(3), 0);
    host::ResetUtility();
}
} // namespace
