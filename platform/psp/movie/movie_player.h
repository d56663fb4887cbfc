// The movie player: full-screen movies from the disc (or the host) with
// sound and pre-rendered subtitles, while the engine stands still. A read
// thread fills the MPEG library's ring buffer from the file, "user_main"
// decodes and shows the video, a sound thread plays the decoded audio from a
// ring of ten buffers. The pad can skip a movie; a suspend stops it (the
// power handler reaches Pause through GMoviePauseForSuspend) and the caller
// plays it again; a read error replays it, three tries in all.
//
// One instance, created by the engine start-up (CreateMoviePlayer) and
// destroyed by the relaunch (its hook in GRelaunchHooks). Every buffer of a
// movie (about 1.1 MB) comes from the movie allocator when the movie starts
// and goes back when it ends; nothing is allocated per frame.
#pragma once

#include "core/base/core_types.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/psp/movie/movie_files.h"

#include <atomic>
#include <mutex>

class SubtitleManager;

enum EMovieState : s32
{
    MOVIE_Initialised = 0,
    MOVIE_Prepared = 1,
    MOVIE_Playing = 2,
    MOVIE_Interrupted = 3, // by a suspend
    MOVIE_Finished = 4,
    MOVIE_ReadError = 5,
};

class MoviePlayer
{
public:
    static constexpr s32 kRingPackets = 170;
    static constexpr s32 kFrameWidth = 512;
    static constexpr u32 kDisplayFrameBytes = 0x88000;
    static constexpr s32 kAudioBuffers = 10;
    static constexpr s32 kAudioSamples = 2048;
    static constexpr s32 kAudioOutputChannel = 2;
    static constexpr s32 kPutPackets = 32;
    static constexpr u64 kSilentFrameMicroseconds = 25641;
    static constexpr s32 kReadTries = 3;
    static constexpr u32 kListBytes = 32 * 1024;
    static constexpr u32 kVideoBytesBelowCommunication = 0x110000;

    static MoviePlayer* GetInstance();
    static MoviePlayer* CreateInstance();
    static void DestroyInstance();

    // Loads AV modules 0 and 3 and starts the MPEG library; true.
    bool Init(bool DeviceIsUmd);
    void Finish();
    // Opens the movie (a '?' in Path becomes the system language's letter)
    // and its subtitles; false when the movie file is missing.
    bool PrepareMovie(const char* Path, s32 SkipButtonMask, s32 Device, bool AllButtonsRequired,
                      s32 AudioChannel, bool NoSound);
    // True when the movie ran to its end or was skipped; false when a suspend stopped it.
    bool PlayMovie();
    // The power handler's: stops a playing movie (state 3); whether it did.
    bool Pause();
    void Replay();

    void SetAllocator(FMovieAllocator* Allocator) { m_allocator = Allocator; }
    void SetSubtitleManager(SubtitleManager* Subtitles) { m_subtitles = Subtitles; }

    // The system-language index (0 English, 1 French, 2 German, 3 Italian, 4 Spanish) and its letter.
    static s32 SystemLanguageIndex();
    static char LanguageLetter(s32 Index);
    // The subtitle file of a movie path: the three characters after the
    // first '.' from the third character on become "ST" and Letter. False
    // when the path has no such '.'.
    static bool SubtitleFileName(const char* Path, char Letter, char* Out);

    std::atomic<u8> m_stop{0};
    SubtitleManager* m_subtitles = nullptr;
    FMovieAllocator* m_allocator = nullptr;
    s32 m_bufferSize = 0;
    s32 m_workSize = 0;
    s32 m_ringPackets = kRingPackets;
    SceMpeg m_mpeg = nullptr;
    SceMpegRingbuffer m_ringbuffer = {};
    std::atomic<s32> m_bytesRead{0};
    s32 m_audioEsSize = 0;
    s32 m_audioOutSize = 0;
    SceMpegStream* m_pStream[2] = {};
    SceMpegAu m_au[2] = {};
    void* m_avcEsBuf = nullptr;
    void* m_audioEsBuf = nullptr;
    void* m_pPSPStream = nullptr;
    void* m_pWorkBuf = nullptr;
    u32* m_displayList = nullptr;
    struct
    {
        void* buf[1];
    } m_DisplayCtrl = {};
    struct
    {
        void* buf[kAudioBuffers];
    } m_SoundCtrl = {};
    std::atomic<s32> m_decodedAudio{0};
    std::atomic<s32> m_playedAudio{0};
    bool m_firstAudioUnit = true;
    // Without sound: when the last decode began (microseconds).
    u64 m_lastDecodeTime = 0;
    s32 m_soundThread = -1;
    s32 m_readThread = -1;
    s32 m_ringbuf_sema = -1;
    // The reader's and the sound thread's waits: signalled when the decoder
    // has taken data from the ring (or wants more) and when an audio buffer
    // has been decoded, and both at the stop, so neither thread polls.
    s32 m_ringSpaceSema = -1;
    s32 m_audioDecodedSema = -1;
    s32 m_audioChannelOut = -1;
    std::atomic<s32> m_state{MOVIE_Initialised};
    char m_path[kMoviePathSize] = {};
    s32 m_skipMask = 0;
    bool m_allButtons = false;
    bool m_soundEnabled = true;
    s32 m_device = kMovieDeviceHost;
    s32 m_initDevice = kMovieDeviceHost;
    s32 m_audioChannel = 0;
    MovieStreamFile* m_file = nullptr;
    bool m_loadedModule[2] = {}; // AV modules 0 and 3
    // The arguments PrepareMovie was given, for Replay.
    char m_givenPath[kMoviePathSize] = {};
    s32 m_givenDevice = 0;
    s32 m_givenChannel = 0;
    s32 m_readErrorPlays = 0;
    bool m_replaying = false;
    // Serialises the two putters (the read thread and the pre-fill).
    std::mutex m_putLock;

    struct FStatistics
    {
        s32 DecodedFrames = 0;
        s32 DisplayedFrames = 0;
        s32 SoundFrames = 0;
        double StartTime = 0, EndTime = 0;
        std::atomic<s32> VideoStarved{0};
        std::atomic<s32> AudioStarved{0};
        s32 AudioFull = 0;
        std::atomic<s32> RingFull{0};
        std::atomic<s32> ShortPuts{0};
    } m_stats;

private:
    bool RunMovie();
    void StopPlayback(bool Interrupted);
    // Puts what fits of the stream into the ring; whether it put anything.
    bool PutData();
    // Whether a stream's get gave a unit; no data counts a starvation and
    // waits for the reader while the ring has room; any other error is fatal.
    bool UnitArrived(s32 Result, std::atomic<s32>& Starved);
    void VideoStep();
    void AudioStep();
    void DisplayFrame();
    bool SkipRequested();
    void ClearDisplayBuffers();
    static s32 ReadCallback(void* Data, s32 Packets, void* Param);
    static s32 ReadThread(SceSize, void* Arguments);
    static s32 SoundThread(SceSize, void* Arguments);

    static MoviePlayer* s_instance;
};

// The engine start-up's step: the allocator (the volatile arena's top, or
// the engine heap), the subtitle manager on the data source's device, the
// player initialised with them.
void CreateMoviePlayer(bool FromVolatileArena, bool DeviceIsUmd);
// The relaunch's step: terminates the player, destroys its subtitle manager
// and file-access object and the singleton.
void DestroyMoviePlayer();
