// The desk without a display: the speakers' mix and pacing, the screen's
// frames (PNG files, the hold through a relaunch) and the live pad.
#include "platform/host/display/frame_image.h"
#include "platform/host/desk/host_desk.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_kernel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The data of a 16-bit stereo WAV file the sink wrote.
std::vector<int16_t> WavSamples(const std::string& Path)
{
    std::ifstream File(Path, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    if (Bytes.size() < 44) return {};
    uint32_t DataBytes = 0;
    std::memcpy(&DataBytes, Bytes.data() + 40, 4);
    EXPECT_EQ(DataBytes, Bytes.size() - 44) << "the header holds the data's length";
    std::vector<int16_t> Samples((Bytes.size() - 44) / 2);
    std::memcpy(Samples.data(), Bytes.data() + 44, Samples.size() * 2);
    return Samples;
}

class DeskSpeakers : public ::testing::Test
{
protected:
    void TearDown() override
    {
        host::ConfigureAudioSink({});
        host::ResetAudio();
        std::remove(Wav.c_str());
    }
    const std::string Wav = ::testing::TempDir() + "halvorn_desk_speakers.wav";
};

TEST_F(DeskSpeakers, TheClockPacesTheBlockChannelAndTheWavHoldsTheMixAsPlayed)
{
    host::ScopedManualClock Clock(5000);
    host::AudioSinkOptions Options;
    Options.RealTime = true;
    Options.WavPath = Wav;
    // A lead of one block.
    Options.ClockLeadFrames = 64;
    host::ConfigureAudioSink(Options);
    ASSERT_EQ(sceAudioOutput2Reserve(64), 0);
    ASSERT_EQ(sceAudioChReserve(0, 64, PSP_AUDIO_FORMAT_MONO), 0);
    std::vector<int16_t> Block(128, 100), Mono(64, 30000);
    // The first block plays at once; each later one waits until the one before has played.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sceAudioOutput2OutputBlocking(0x8000, Block.data()), 64);
    EXPECT_EQ(Clock->NowMicroseconds(), 5000u + (128 * 1000000 + 44099) / 44100);
    EXPECT_EQ(host::AudioFramesPlayed(), 128u);
    // The general channel (mono, half volume) mixes into the frames still to play.
    ASSERT_EQ(sceAudioOutputBlocking(0, 0x4000, Mono.data()), 64);
    host::CloseAudioSink();
    const std::vector<int16_t> Samples = WavSamples(Wav);
    ASSERT_EQ(Samples.size(), 3u * 128u);
    EXPECT_EQ(Samples[0], 100);
    EXPECT_EQ(Samples[2 * 128 - 1], 100);
    // Frames 128..191: the block channel's 100 plus 15000 on both sides.
    EXPECT_EQ(Samples[2 * 128], 15100);
    EXPECT_EQ(Samples[2 * 191 + 1], 15100);
    EXPECT_EQ(host::AudioFramesOutput(), 192u);
}

TEST_F(DeskSpeakers, TheMixIsClampedAndALateProducerSkipsWhatPlayedWithoutIt)
{
    host::ScopedManualClock Clock(0);
    host::AudioSinkOptions Options;
    Options.RealTime = true;
    Options.WavPath = Wav;
    Options.ClockLeadFrames = 64;
    host::ConfigureAudioSink(Options);
    ASSERT_EQ(sceAudioOutput2Reserve(64), 0);
    ASSERT_EQ(sceAudioChReserve(1, 64, PSP_AUDIO_FORMAT_STEREO), 1);
    std::vector<int16_t> Loud(128, 30000), Low(128, -30000);
    sceAudioOutput2OutputBlocking(0x8000, Loud.data());
    sceAudioOutputBlocking(1, 0x8000, Loud.data());
    // 64 more frames of time pass with nothing given: they play as silence.
    Clock->Advance((128 * 1000000 + 44099) / 44100);
    sceAudioOutput2OutputBlocking(0x8000, Low.data());
    host::CloseAudioSink();
    const std::vector<int16_t> Samples = WavSamples(Wav);
    ASSERT_GE(Samples.size(), 3u * 128u);
    EXPECT_EQ(Samples[0], 32767) << "30000 + 30000 clamps";
    EXPECT_EQ(Samples[128], 0);
    EXPECT_EQ(Samples[256], -30000);
}

TEST_F(DeskSpeakers, ACardPacesTheOutputsAndGetsEveryFrameInOrder)
{
    host::AudioSinkOptions Options;
    Options.Device = true;
    // The pulls here wait for the player rather than play silence.
    Options.DeviceWaitsForFrames = true;
    Options.WavPath = Wav;
    host::ConfigureAudioSink(Options);
    constexpr uint32_t kBlock = 2048;
    constexpr int kBlocks = 6;
    ASSERT_EQ(sceAudioOutput2Reserve(int32_t(kBlock)), 0);
    std::thread Player(
        []
        {
            std::vector<int16_t> Block(kBlock * 2);
            for (int b = 0; b < kBlocks; ++b)
            {
                for (uint32_t i = 0; i < kBlock; ++i)
                    Block[i * 2] = Block[i * 2 + 1] = int16_t(b * 1000 + i % 1000);
                sceAudioOutput2OutputBlocking(0x8000, Block.data());
            }
        });
    // The card pulls: never more than the room ahead of it is given.
    std::vector<int16_t> Played;
    std::vector<int16_t> Pull(host::kSpeakerDeviceFrames * 2);
    while (Played.size() < size_t(kBlocks) * kBlock * 2)
    {
        EXPECT_LE(host::AudioFramesOutput(), host::AudioFramesPlayed() + host::kSpeakerRoomFrames + kBlock);
        host::AudioPullFrames(Pull.data(), host::kSpeakerDeviceFrames);
        Played.insert(Played.end(), Pull.begin(), Pull.end());
    }
    Player.join();
    for (int b = 0; b < kBlocks; ++b)
        for (uint32_t i = 0; i < kBlock; i += 97)
            ASSERT_EQ(Played[(size_t(b) * kBlock + i) * 2], int16_t(b * 1000 + i % 1000)) << b << " " << i;
    host::CloseAudioSink();
    const std::vector<int16_t> Samples = WavSamples(Wav);
    EXPECT_EQ(Samples, Played) << "the WAV file holds what the card played";
}

// A sound card that only counts how often it was opened and closed.
struct CountingCard final : host::DeskAudio
{
    explicit CountingCard(int& InClosed) : Closed(InClosed) {}
    ~CountingCard() override { ++Closed; }
    int& Closed;
};

// A window and a sound card that say on standard error when they close.
class NotedWindow final : public host::DeskWindow
{
public:
    ~NotedWindow() override { std::fputs("window closed\n", stderr); }
    void Show(const host::RgbaImage&) override {}
    bool Pump() override { return true; }
};
class NotedCard final : public host::DeskAudio
{
public:
    ~NotedCard() override { std::fputs("card closed\n", stderr); }
};

// Starts the desk with both, then ends the program (through exit, or at
// once) after an exit handler was registered, as the window's drivers
// register theirs when the display thread loads them.
[[noreturn]] void StartDeskAndEndProgram(bool ThroughExit)
{
    host::ScopedManualClock Clock(0);
    std::mutex Lock;
    std::condition_variable Signal;
    bool Opened = false;
    host::DeskBackend Backend;
    Backend.OpenWindow = [&](const std::string&, int32_t, host::WindowPlace, int32_t,
                             std::string&) -> std::unique_ptr<host::DeskWindow>
    {
        std::lock_guard<std::mutex> Held(Lock);
        Opened = true;
        Signal.notify_all();
        return std::make_unique<NotedWindow>();
    };
    Backend.OpenAudio = [](std::string&) -> std::unique_ptr<host::DeskAudio>
    { return std::make_unique<NotedCard>(); };
    host::DeskOptions Options;
    Options.Window = host::DeskOptions::Choice::On;
    Options.Audio = host::DeskOptions::Choice::On;
    host::StartDesk(Options, Backend);
    {
        std::unique_lock<std::mutex> Held(Lock);
        Signal.wait(Held, [&] { return Opened; });
    }
    std::atexit([] { std::fputs("exit handler\n", stderr); });
    if (ThroughExit) host::EndProgram(0);
    host::EndProgramNow(0);
}

// Every end of the program stops the desk first: its display thread closes
// the window and the sound card closes before any exit handler runs (the
// drivers' handlers would otherwise free what the display thread still
// draws with), and before an immediate end.
TEST(DeskProgramEnd, TheWindowAndTheCardCloseBeforeTheExitHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartDeskAndEndProgram(true), ::testing::ExitedWithCode(0),
                "^window closed\ncard closed\nexit handler\n$");
    EXPECT_EXIT(StartDeskAndEndProgram(false), ::testing::ExitedWithCode(0),
                "^window closed\ncard closed\n$");
}

TEST_F(DeskSpeakers, AProgramsOutputWaitsForTheCardOrElseTheClock)
{
    host::ScopedManualClock Clock(0);
    std::vector<int16_t> Block(64 * 2, 1);
    host::DeskOptions Options;
    Options.Window = host::DeskOptions::Choice::Off;
    Options.Audio = host::DeskOptions::Choice::On;
    int Opened = 0, Closed = 0;
    host::DeskBackend NoCard;
    NoCard.OpenAudio = [&](std::string& Why) -> std::unique_ptr<host::DeskAudio>
    {
        ++Opened;
        Why = "none here";
        return nullptr;
    };
    // No card: the clock paces (the block after the clock's lead waits for
    // the first).
    host::StartDesk(Options, NoCard);
    EXPECT_EQ(Opened, 1);
    ASSERT_EQ(sceAudioOutput2Reserve(64), 0);
    for (uint32_t i = 0; i <= host::kClockLeadFrames / 64; ++i)
        sceAudioOutput2OutputBlocking(0x8000, Block.data());
    EXPECT_EQ(Clock->NowMicroseconds(), (64u * 1000000u + 44099u) / 44100u);
    host::StopDesk();
    EXPECT_FALSE(host::AudioChannelReserved()) << "the output stopped with the desk";

    // A card: an output waits for its pulls, not the clock.
    host::DeskBackend Card;
    Card.OpenAudio = [&](std::string&) -> std::unique_ptr<host::DeskAudio>
    { return std::make_unique<CountingCard>(Closed); };
    host::StartDesk(Options, Card);
    ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
    std::vector<int16_t> Big(2048 * 2, 1);
    sceAudioOutput2OutputBlocking(0x8000, Big.data());
    std::thread Player([&] { sceAudioOutput2OutputBlocking(0x8000, Big.data()); });
    std::vector<int16_t> Pull(host::kSpeakerDeviceFrames * 2);
    // 4096 given, room for 3072: the second block is in once 1024 were taken.
    host::AudioPullFrames(Pull.data(), host::kSpeakerDeviceFrames);
    Player.join();
    EXPECT_EQ(host::AudioFramesPlayed(), uint64_t(host::kSpeakerDeviceFrames));
    EXPECT_EQ(Clock->NowMicroseconds(), (64u * 1000000u + 44099u) / 44100u) << "the clock did not move";
    host::StopDesk();
    EXPECT_EQ(Closed, 1);
}

TEST(DeskFrames, FrameSelectionsParse)
{
    struct Case
    {
        const char* Text;
        bool Ok;
        std::vector<uint64_t> Kept, Dropped;
    };
    const Case Cases[] = {
        {"last", true, {}, {0, 1}},
        {"all", true, {0, 1, 99999}, {}},
        {"every:30", true, {0, 30, 600}, {1, 29}},
        {"0,60-65,300", true, {0, 60, 63, 65, 300}, {1, 59, 66, 299, 301}},
        {"every:0", false, {}, {}},
        {"5-3", false, {}, {}},
        {"1,", false, {}, {}},
        {"-1", false, {}, {}},
        {"99999999999999999999999", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const Case& C : Cases)
    {
        host::FrameSelection Selection;
        EXPECT_EQ(host::ParseFrameSelection(C.Text, Selection), C.Ok) << C.Text;
        for (uint64_t Frame : C.Kept)
            EXPECT_TRUE(Selection.Selects(Frame)) << C.Text << " " << Frame;
        for (uint64_t Frame : C.Dropped)
            EXPECT_FALSE(Selection.Selects(Frame)) << C.Text << " " << Frame;
    }
}

// A window that keeps what it is shown.
class RecordingWindow final : public host::DeskWindow
{
public:
    void Show(const host::RgbaImage& Frame) override { Shown.push_back(Frame); }
    bool Pump() override { return Open; }
    bool NeedsRepaint() override { return std::exchange(Uncovered, false); }
    std::vector<host::RgbaImage> Shown;
    bool Open = true;
    bool Uncovered = false;
};

class DeskScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::ResetDisplay();
        Folder = ::testing::TempDir() + "halvorn_desk_frames_" + std::to_string(::getpid());
    }
    void TearDown() override
    {
        host::ResetDisplay();
        std::string Remove = "rm -rf '" + Folder + "'";
        EXPECT_EQ(std::system(Remove.c_str()), 0);
    }
    // A 5650 frame buffer at the start of video memory (red in the low
    // bits): a red left half, a blue right half and a green row 100.
    uint16_t* PaintFrameBuffer()
    {
        auto* Pixels = reinterpret_cast<uint16_t*>(host::kVideoMemoryBase);
        for (int Y = 0; Y < kDisplayHeight; ++Y)
            for (int X = 0; X < 512; ++X)
                Pixels[Y * 512 + X] = Y == 100 ? 0x07E0 : X < 240 ? 0x001F : 0xF800;
        return Pixels;
    }
    std::string Folder;
};

TEST_F(DeskScreen, AVerticalBlankShowsTheFrameBufferInTheWindowAndItsPng)
{
    host::ScopedManualClock Clock(0);
    uint16_t* Pixels = PaintFrameBuffer();
    host::FrameSelection Every2;
    ASSERT_TRUE(host::ParseFrameSelection("every:2", Every2));
    host::FrameFiles Files(Folder, Every2);
    RecordingWindow Window;
    // Off: black.
    ASSERT_TRUE(host::PresentVerticalBlank(0, &Window, &Files));
    ASSERT_EQ(Window.Shown.size(), 1u);
    EXPECT_EQ(Window.Shown[0].Pixels[0], 0);
    EXPECT_EQ(Window.Shown[0].Pixels[3], 255) << "opaque";
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_NEXTFRAME),
              0);
    sceDisplayWaitVblankStart();
    host::PresentVerticalBlank(1, &Window, &Files);
    host::PresentVerticalBlank(2, &Window, &Files);
    Window.Open = false;
    EXPECT_FALSE(host::PresentVerticalBlank(3, &Window, &Files)) << "the window was closed";
    const host::RgbaImage Expected = [&]
    {
        host::RgbaImage Image = host::FrameToRgba(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, 480, 272);
        return Image;
    }();
    // Black, then the frame buffer once: frames 2 and 3 did not change.
    ASSERT_EQ(Window.Shown.size(), 2u);
    EXPECT_EQ(Window.Shown[1].Pixels, Expected.Pixels);
    const uint8_t* Row100 = &Window.Shown[1].Pixels[(100 * 480 + 7) * 4];
    EXPECT_EQ(Row100[1], 255);
    host::RgbaImage Png;
    ASSERT_TRUE(host::ReadPng(Files.PathOf(2), Png));
    EXPECT_EQ(Png.Pixels, Expected.Pixels);
    EXPECT_TRUE(host::ReadPng(Files.PathOf(0), Png)) << "frame 0, black";
    EXPECT_FALSE(host::ReadPng(Files.PathOf(1), Png)) << "every second frame only";
}

// The window is drawn only when the display's frame changes: a pixel drawn
// into the shown buffer, another buffer set, or the window uncovered.
TEST_F(DeskScreen, TheWindowShowsAFrameOnlyWhenTheScreenChanged)
{
    host::ScopedManualClock Clock(0);
    uint16_t* Pixels = PaintFrameBuffer();
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    RecordingWindow Window;
    auto* Other = Pixels + 512 * kDisplayHeight;
    std::memcpy(Other, Pixels, 512 * kDisplayHeight * 2);
    Other[5] = 0xFFFF;
    struct Case
    {
        const char* What;
        std::function<void()> Change;
        bool Shown;
    };
    const Case Cases[] = {
        {"the first frame", [] {}, true},
        {"nothing changed", [] {}, false},
        {"still nothing", [] {}, false},
        {"a pixel drawn into the shown buffer", [&] { Pixels[272 * 256] = 0x1234; }, true},
        {"the same again", [] {}, false},
        {"another buffer with other pixels",
         [&]
         { sceDisplaySetFrameBuf(Other, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_IMMEDIATE); },
         true},
        {"the window uncovered", [&] { Window.Uncovered = true; }, true},
        {"nothing after it", [] {}, false},
    };
    for (size_t Index = 0; Index < std::size(Cases); ++Index)
    {
        const size_t Before = Window.Shown.size();
        Cases[Index].Change();
        ASSERT_TRUE(host::PresentVerticalBlank(Index, &Window, nullptr));
        EXPECT_EQ(Window.Shown.size() - Before, Cases[Index].Shown ? 1u : 0u) << Cases[Index].What;
    }
    EXPECT_EQ(Window.Shown.back().Pixels[(0 * 480 + 5) * 4], 255) << "the other buffer's white pixel";
}

TEST_F(DeskScreen, TheLastFrameIsWrittenWhenItChangedAndAtTheEnd)
{
    host::ScopedManualClock Clock(0);
    uint16_t* Pixels = PaintFrameBuffer();
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    host::FrameFiles Files(Folder, {});
    host::RgbaImage Png;
    host::PresentVerticalBlank(0, nullptr, &Files);
    EXPECT_FALSE(host::ReadPng(Files.PathOf(0), Png)) << "not before the interval";
    host::PresentVerticalBlank(host::FrameFiles::kLastFrameWriteInterval, nullptr, &Files);
    ASSERT_TRUE(host::ReadPng(Files.PathOf(0), Png));
    EXPECT_EQ(Png.Pixels[0], 255) << "red left half";
    EXPECT_EQ(Png.Pixels[1], 0);
    Pixels[0] = 0xFFFF;
    host::PresentVerticalBlank(host::FrameFiles::kLastFrameWriteInterval + 1, nullptr, &Files);
    Files.Finish();
    ASSERT_TRUE(host::ReadPng(Files.PathOf(0), Png));
    EXPECT_EQ(Png.Pixels[0], 255) << "the changed frame at the end";
    EXPECT_EQ(Png.Pixels[1], 255);
}

TEST_F(DeskScreen, HoldModeKeepsTheLastFrameThroughARelaunchUntilTheNextProgramSetsOne)
{
    host::ScopedManualClock Clock(0);
    uint16_t* Pixels = PaintFrameBuffer();
    const std::string Held = Folder + ".held.png";
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    EXPECT_FALSE(host::SaveHeldFrame(Held)) << "no hold mode";
    sceDisplaySetHoldMode(1);
    ASSERT_TRUE(host::SaveHeldFrame(Held));
    const host::RgbaImage Before = host::DisplayedFrame();
    // The next program: registers at power-on, video memory gone.
    host::ResetDisplay();
    std::memset(Pixels, 0, 512 * 272 * 2);
    ASSERT_TRUE(host::LoadHeldFrame(Held));
    EXPECT_EQ(host::DisplayedFrame().Pixels, Before.Pixels);
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    EXPECT_EQ(host::DisplayedFrame().Pixels[0], 0) << "its own frame from then on";
    std::remove(Held.c_str());
    EXPECT_FALSE(host::LoadHeldFrame(Held));
}

// A relaunch: the frame goes to a new private file that the next program
// reads and removes; a name the variable gives that the program did not make
// (a file elsewhere, a link in the private folder) is neither read nor
// removed.
TEST_F(DeskScreen, TheHeldFrameIsAPrivateFileAndOnlyItsOwnIsReadAndRemoved)
{
    host::ScopedManualClock Clock(0);
    char Template[] = "/tmp/halvorn-desk-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::string Runtime = Template;
    const char* OldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string SavedRuntime = OldRuntime ? OldRuntime : "";
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    ASSERT_EQ(std::system(("mkdir -p '" + Folder + "'").c_str()), 0);
    uint16_t* Pixels = PaintFrameBuffer();
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    sceDisplaySetHoldMode(1);
    const host::RgbaImage Before = host::DisplayedFrame();
    // A planted link at the name a relaunch once used, leading to a sentinel.
    const std::string Sentinel = Folder + "/sentinel.png";
    ASSERT_TRUE(host::WritePng(Sentinel,
                               host::FrameToRgba(Pixels + 240, 512, PSP_DISPLAY_PIXEL_FORMAT_565, 480, 272)));
    const std::string OldName = "/tmp/halvorn-held-frame-" + std::to_string(getpid()) + ".png";
    std::remove(OldName.c_str());
    ASSERT_EQ(symlink(Sentinel.c_str(), OldName.c_str()), 0);
    const auto SentinelBytes = [&]
    {
        std::ifstream In(Sentinel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    };
    const std::string Kept = SentinelBytes();

    host::DeskOptions Options;
    Options.Window = host::DeskOptions::Choice::Off;
    Options.Audio = host::DeskOptions::Choice::Off;
    host::StartDesk(Options, {});
    host::PrepareDeskForExec();
    host::StopDesk();
    const char* Named = std::getenv("HALVORN_HELD_FRAME");
    ASSERT_NE(Named, nullptr);
    const std::string Held = Named;
    EXPECT_EQ(Held.rfind(Runtime + "/halvorn-held-frame-", 0), 0u) << Held;
    struct stat Info
    {
    };
    ASSERT_EQ(lstat(Held.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISREG(Info.st_mode));
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
    EXPECT_EQ(SentinelBytes(), Kept) << "nothing written through the planted link";

    // The next program takes its own frame and removes the file.
    host::ResetDisplay();
    std::memset(Pixels, 0, 512 * 272 * 2);
    host::DeskOptions Next;
    std::string Error;
    ASSERT_TRUE(host::DeskOptionsFromEnvironment(Next, Error)) << Error;
    EXPECT_EQ(Next.HeldFramePath, Held);
    Next.Window = host::DeskOptions::Choice::Off;
    Next.Audio = host::DeskOptions::Choice::Off;
    host::StartDesk(Next, {});
    host::StopDesk();
    EXPECT_EQ(host::DisplayedFrame().Pixels, Before.Pixels);
    EXPECT_NE(lstat(Held.c_str(), &Info), 0) << "removed";
    EXPECT_EQ(std::getenv("HALVORN_HELD_FRAME"), nullptr);

    // Names it did not make: left alone and not shown.
    const std::string InPrivate = Runtime + "/halvorn-held-frame-planted";
    ASSERT_EQ(symlink(Sentinel.c_str(), InPrivate.c_str()), 0);
    host::ResetDisplay();
    const host::RgbaImage Black = host::DisplayedFrame();
    for (const std::string& Foreign :
         {Sentinel, OldName, InPrivate, Runtime + "/halvorn-held-frame-/../../.." + Sentinel})
    {
        host::ResetDisplay();
        Next.HeldFramePath = Foreign;
        host::StartDesk(Next, {});
        host::StopDesk();
        EXPECT_EQ(host::DisplayedFrame().Pixels, Black.Pixels) << Foreign << ": not shown";
        EXPECT_EQ(SentinelBytes(), Kept) << Foreign;
        EXPECT_EQ(lstat(InPrivate.c_str(), &Info), 0) << Foreign;
        EXPECT_EQ(lstat(OldName.c_str(), &Info), 0) << Foreign;
    }
    std::remove(OldName.c_str());
    unsetenv("HALVORN_SCREEN_FIRST_FRAME");
    OldRuntime ? setenv("XDG_RUNTIME_DIR", SavedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(std::system(("rm -rf '" + Runtime + "'").c_str()), 0);
}

TEST(DeskPad, TheLivePadAnswersUnlessAScriptIsSet)
{
    host::ScopedManualClock Clock(0);
    host::ResetPad();
    sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);
    host::SetLivePad(PSP_CTRL_CROSS | PSP_CTRL_START, 0, 255);
    SceCtrlData Sample{};
    ASSERT_EQ(sceCtrlReadBufferPositive(&Sample, 1), 1);
    EXPECT_EQ(Sample.Buttons, PSP_CTRL_CROSS | PSP_CTRL_START);
    EXPECT_EQ(Sample.Lx, 0);
    EXPECT_EQ(Sample.Ly, 255);
    // A tap shows for 60 ms, whatever reads it.
    Clock->Advance(60000);
    host::SetLivePad(PSP_CTRL_START, 128, 128);
    host::SetLivePad(PSP_CTRL_TRIANGLE, 128, 128);
    host::SetLivePad(0, 128, 128);
    SceCtrlData Peeked{};
    sceCtrlPeekBufferPositive(&Peeked, 1);
    EXPECT_EQ(Peeked.Buttons, PSP_CTRL_TRIANGLE) << "START was held before: no new press";
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Buttons, PSP_CTRL_TRIANGLE);
    Clock->Advance(59999);
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Buttons, PSP_CTRL_TRIANGLE);
    Clock->Advance(1);
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Buttons, 0u);
    // A tapped stick (an arrow key) shows pushed for 60 ms too; one held
    // longer centres as soon as it is let go.
    host::SetLivePad(0, 255, 128);
    host::SetLivePad(0, 128, 128);
    Clock->Advance(59999);
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Lx, 255);
    EXPECT_EQ(Sample.Ly, 128);
    Clock->Advance(1);
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Lx, 128);
    host::SetLivePad(0, 128, 0);
    Clock->Advance(200000);
    host::SetLivePad(0, 128, 128);
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Ly, 128);
    host::SetPadScript({{0, PSP_CTRL_CIRCLE}});
    EXPECT_TRUE(host::PadScripted());
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Buttons, PSP_CTRL_CIRCLE) << "the script decides alone";
    EXPECT_EQ(Sample.Lx, 128);
    host::ResetPad();
    sceCtrlReadBufferPositive(&Sample, 1);
    EXPECT_EQ(Sample.Buttons, 0u);
}
} // namespace
