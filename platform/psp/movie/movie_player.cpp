/*
 * Plays a movie from disc or host: a reader thread fills the decoder's ring buffer, RunMovie's
 * loop takes video and audio units out of it and draws the pictures, and a second thread outputs
 * the decoded sound. CreateMoviePlayer comes first, then PrepareMovie opens the file and PlayMovie
 * allocates, runs and tears down; DestroyMoviePlayer ends the player. The threads share the state,
 * a stop flag, the audio counters and three semaphores. Pause breaks a running movie off, and
 * Replay starts it again from the beginning with the arguments PrepareMovie was given.
 */
#include "platform/psp/movie/movie_player.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/movie/subtitle_manager.h"
#include "platform/psp/render/display_list_manager.h"

#include <algorithm>
#include <cstring>

MoviePlayer* MoviePlayer::s_instance = nullptr;

namespace
{
constexpr s32 SCE_UTILITY_AV_MODULE_ERROR_ALREADY_LOADED = kSceErrorUtilityModuleAlreadyLoaded;
constexpr s32 kAvModules[2] = {0, 3};

// The field order is fixed by the GE, which reads texture coordinates before the position. The
// types must match the 16-bit flags given to sceGuDrawArray in DisplayFrame.
struct FStripVertex
{
    u16 U, V;
    s16 X, Y, Z;
};

double Seconds()
{
    return double(sceKernelGetSystemTimeWide()) / 1000000.0;
}

// Returns 1 only when a playing movie was really broken off; with no player, or one that is not
// playing, it returns 0.
u8 PauseForSuspend()
{
    MoviePlayer* Player = MoviePlayer::GetInstance();
    return Player && Player->Pause() ? 1 : 0;
}

// Stops at the given limit, so video memory from that offset on keeps its contents.
void ClearVideoMemory()
{
    std::memset(sceGeEdramGetAddr(), 0, MoviePlayer::kVideoBytesBelowCommunication);
}
} // namespace

MoviePlayer* MoviePlayer::GetInstance()
{
    return s_instance;
}

MoviePlayer* MoviePlayer::CreateInstance()
{
    if (!s_instance)
    {
        s_instance = new MoviePlayer;
        // The hooks let code outside the player pause or destroy it without calling this class
        // directly.
        GMoviePauseForSuspend = &PauseForSuspend;
        GRelaunchHooks.DestroyMoviePlayer = &DestroyMoviePlayer;
    }
    return s_instance;
}

void MoviePlayer::DestroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
    GMoviePauseForSuspend = nullptr;
}

// The index serves twice: as the position in LanguageLetter's table and as the default audio
// channel. The order is therefore English, French, German, Italian, Spanish, and any other system
// language falls back to English. The initial value does the same if the system call fails to fill
// it in.
s32 MoviePlayer::SystemLanguageIndex()
{
    s32 Language = PSP_SYSTEMPARAM_LANGUAGE_ENGLISH;
    sceUtilityGetSystemParamInt(PSP_SYSTEMPARAM_ID_INT_LANGUAGE, &Language);
    switch (Language)
    {
    case PSP_SYSTEMPARAM_LANGUAGE_FRENCH:
        return 1;
    case PSP_SYSTEMPARAM_LANGUAGE_SPANISH:
        return 4;
    case PSP_SYSTEMPARAM_LANGUAGE_GERMAN:
        return 2;
    case PSP_SYSTEMPARAM_LANGUAGE_ITALIAN:
        return 3;
    default:
        return 0;
    }
}

char MoviePlayer::LanguageLetter(s32 Index)
{
    static const char Letters[] = {'E', 'F', 'G', 'I', 'S'};
    // An audio channel past the table names no language: English's letter.
    return Index >= 0 && Index < 5 ? Letters[Index] : Letters[0];
}

// Replaces the extension by "ST" and the language letter: "..\INTRO.PMF" with 'F' becomes
// "..\INTRO.STF". Returns false when there is no extension to replace, and the caller then unloads
// the subtitles.
bool MoviePlayer::SubtitleFileName(const char* Path, char Letter, char* Out)
{
    appStrncpy(Out, Path, kMoviePathSize);
    const s32 Length = s32(std::strlen(Out));
    if (Length < 3) return false;
    // The search starts at the third character so that the dots of a leading ".." are not taken
    // for the extension.
    char* Dot = std::strchr(Out + 2, '.');
    // The extension is written whole even after a short one, within the buffer.
    if (!Dot || Dot - Out + 4 >= kMoviePathSize) return false;
    Dot[1] = 'S';
    Dot[2] = 'T';
    Dot[3] = Letter;
    // Only a short extension needs a new terminator. In "..\A.P" the dot is at 4 and the length is
    // 6, so 8 > 6 and the zero is written at index 8; a three-letter extension already ends there.
    if (Dot + 4 > Out + Length) Dot[4] = 0;
    return true;
}

// Loads the AV modules, starts the MPEG library and asks it for its buffer sizes. Nothing is
// allocated here: PlayMovie takes the memory for each movie, using these sizes.
bool MoviePlayer::Init(bool DeviceIsUmd)
{
    m_initDevice = DeviceIsUmd ? kMovieDeviceUmd : kMovieDeviceHost;
    m_ringPackets = kRingPackets;
    for (s32 I = 0; I < 2; ++I)
    {
        const s32 res = sceUtilityLoadAvModule(kAvModules[I]);
        check(res >= 0 || res == SCE_UTILITY_AV_MODULE_ERROR_ALREADY_LOADED);
        // False when the module was loaded already, so Finish unloads only what this player
        // loaded.
        m_loadedModule[I] = res >= 0;
    }
    const s32 res = sceMpegInit();
    check(res >= 0);
    m_bufferSize = sceMpegRingbufferQueryMemSize(m_ringPackets);
    check(m_bufferSize > 0);
    m_workSize = sceMpegQueryMemSize(0);
    check(m_workSize > 0);
    m_state = MOVIE_Initialised;
    return true;
}

// Undoes Init in reverse: the library first, then the modules it runs on, the second before the
// first. It also deletes the allocator, so no movie buffer may be requested or freed through the
// player afterwards.
void MoviePlayer::Finish()
{
    const s32 res = sceMpegFinish();
    check(res >= 0);
    if (m_audioChannelOut >= 0) sceAudioChRelease(m_audioChannelOut);
    m_audioChannelOut = -1;
    if (m_loadedModule[1])
    {
        const s32 res = sceUtilityUnloadAvModule(kAvModules[1]);
        check(res >= 0);
    }
    if (m_loadedModule[0]) sceUtilityUnloadAvModule(kAvModules[0]);
    m_loadedModule[0] = m_loadedModule[1] = false;
    delete m_allocator;
    m_allocator = nullptr;
    // The subtitle manager shares this allocator and outlives this call, so its pointer must not
    // be left dangling.
    if (m_subtitles) m_subtitles->m_allocator = nullptr;
}

bool MoviePlayer::PrepareMovie(const char* Path, s32 SkipButtonMask, s32 Device, bool AllButtonsRequired,
                               s32 AudioChannel, bool NoSound)
{
    // Replay sets m_replaying around its call, so the count of failed plays survives a retry but
    // starts at 0 for a movie newly asked for.
    if (!m_replaying) m_readErrorPlays = 0;
    // Kept as given, for Replay.
    if (Path != m_givenPath) appStrncpy(m_givenPath, Path, kMoviePathSize);
    m_givenDevice = Device;
    m_givenChannel = AudioChannel;

    m_skipMask = SkipButtonMask;
    m_allButtons = AllButtonsRequired;
    m_soundEnabled = !NoSound;
    // -1 selects the channel of the system language; any other number is used as given.
    m_audioChannel = AudioChannel == -1 ? SystemLanguageIndex() : AudioChannel;
    m_device = Device == kMovieDeviceDefault ? m_initDevice : Device;

    // Paths are kept in 256 characters: a longer one is not cut to another name.
    if (std::strlen(Path) >= size_t(kMoviePathSize))
    {
        DebugPrint("Movie file [%s] not found", Path);
        return false;
    }
    appStrncpy(m_path, Path, kMoviePathSize);
    // A movie prepared and never played gives its file back first.
    if (m_file)
    {
        if (m_file->Handle >= 0) strFileClose(m_file);
        delete m_file;
    }
    m_file = new MovieStreamFile;
    m_file->Device = m_device;

    // A '?' in the path stands for the system language: "INTRO?.PMF" opens as "INTROG.PMF" on a
    // German system. The subtitle name below takes the audio channel's letter instead, so the two
    // can differ.
    if (char* Mark = std::strchr(m_path, '?')) *Mark = LanguageLetter(SystemLanguageIndex());
    // Must come before the subtitles are initialised, since with the volatile arena a later reset
    // would also free whatever they allocate from it.
    m_allocator->Reset();

    char SubtitleName[kMoviePathSize];
    if (m_subtitles)
    {
        if (SubtitleFileName(m_path, LanguageLetter(m_audioChannel), SubtitleName))
            m_subtitles->Initialize(SubtitleName);
        else
            m_subtitles->Unload();
    }

    appStrncpy(m_file->FileName, m_path, kMoviePathSize);
    appStrupr(m_file->FileName);
    appTrace(3, "MoviePlayer::PrepareMovie (%s)", m_file->FileName);

    // Opening alone does not prove that the file can be read, so a few bytes are read as a test
    // and the position goes back to the start. Any step that fails closes the file and returns
    // false.
    u8 Probe[10];
    if (strFileOpen(m_file, PSP_O_RDONLY) >= 0 && strFileSeek(m_file, 0, PSP_SEEK_SET) >= 0 &&
        strFileRead(m_file, Probe, sizeof(Probe)) == s32(sizeof(Probe)) &&
        strFileSeek(m_file, 0, PSP_SEEK_SET) >= 0)
    {
        m_state = MOVIE_Prepared;
        return true;
    }
    DebugPrint("Movie file [%s] not found", m_file->FileName);
    if (m_file->Handle >= 0) strFileClose(m_file);
    delete m_file;
    m_file = nullptr;
    return false;
}

// Called by the library from inside sceMpegRingbufferPut to fill ring memory. Returns the number
// of whole packets read, since the division drops a partial one, or a negative error, which
// PutData turns into MOVIE_ReadError.
s32 MoviePlayer::ReadCallback(void* Data, s32 Packets, void* Param)
{
    auto* Self = static_cast<MoviePlayer*>(Param);
    const s32 Read = strFileRead(Self->m_file, Data, u32(Packets) * kMoviePacketBytes);
    if (Read < 0) return Read;
    // A file that ends before the stream its header gives is a read error,
    // not a stream that never finishes.
    if (Read < s32(kMoviePacketBytes)) return kSceErrorIo;
    return Read / s32(kMoviePacketBytes);
}

// Moves one batch of packets from the file into the ring. Returns true when it asked for packets,
// and false on a full ring, a finished stream or a read error.
bool MoviePlayer::PutData()
{
    // RunMovie's first fill and the reader thread can both be in here; the lock keeps the file
    // position, the ring and m_bytesRead in step.
    std::lock_guard<std::mutex> Held(m_putLock);
    if (m_state == MOVIE_ReadError) return false;
    const s32 Free = sceMpegRingbufferAvailableSize(&m_ringbuffer);
    if (Free <= 0)
    {
        ++m_stats.RingFull;
        return false;
    }
    const s32 Left = (m_file->StreamSize - m_bytesRead) / s32(kMoviePacketBytes);
    // The smallest limit wins: with 20 packets free and 3 left in the stream, at most 3 are
    // requested. At the end of the stream this is 0 and nothing is put.
    const s32 Packets = std::min({Free, kPutPackets, Left});
    if (Packets != kPutPackets) ++m_stats.ShortPuts;
    if (Packets > 0)
    {
        const s32 Put = sceMpegRingbufferPut(&m_ringbuffer, Packets, Free);
        if (Put < 0)
        {
            m_state = MOVIE_ReadError;
            // Signalled on failure as well, or a decoder waiting in UnitArrived would sleep on
            // after the reader has ended.
            sceKernelSignalSema(m_ringbuf_sema, 1);
            return false;
        }
        m_bytesRead += Put * s32(kMoviePacketBytes);
    }
    // Sent even when no packets were left to put, so a decoder waiting at the end of the stream
    // wakes up.
    sceKernelSignalSema(m_ringbuf_sema, 1);
    return Packets > 0;
}

s32 MoviePlayer::ReadThread(SceSize, void* Arguments)
{
    // The argument block holds the player's pointer, not the player, hence the double indirection.
    MoviePlayer* Self = *static_cast<MoviePlayer**>(Arguments);
    while (!Self->m_stop)
    {
        const bool Put = Self->PutData();
        if (Self->m_state == MOVIE_ReadError) break;
        // A full ring, or a stream read whole: nothing changes until the
        // decoder takes data or the playback stops.
        if (Put)
            sceKernelDelayThread(10);
        else
            sceKernelWaitSema(Self->m_ringSpaceSema, 1, nullptr);
    }
    return 0;
}

// Plays the decoded buffers in order. m_decodedAudio is advanced by AudioStep and m_playedAudio
// here, so each counter has one writer while the threads run. Both count up without wrapping at
// the buffer count; the remainder picks the buffer.
s32 MoviePlayer::SoundThread(SceSize, void* Arguments)
{
    MoviePlayer* Self = *static_cast<MoviePlayer**>(Arguments);
    while (!Self->m_stop)
    {
        const s32 Decoded = Self->m_decodedAudio;
        const s32 Played = Self->m_playedAudio;
        // Sound starts only after all buffers but one have been filled. Since the decoded count
        // never falls during a run, that test then stays true and only the second one can make the
        // thread wait.
        if (Decoded >= kAudioBuffers - 1 && Played < Decoded)
        {
            sceAudioOutputBlocking(Self->m_audioChannelOut, PSP_AUDIO_VOLUME_MAX,
                                   Self->m_SoundCtrl.buf[Played % kAudioBuffers]);
            // Advanced after the output call returns, because AudioStep may overwrite the buffer
            // as soon as it counts as played.
            Self->m_playedAudio = Played + 1;
            sceKernelDelayThread(10);
        }
        else
            // Nothing to play until the audio step decodes a buffer or the
            // playback stops.
            sceKernelWaitSema(Self->m_audioDecodedSema, 1, nullptr);
    }
    return 0;
}

bool MoviePlayer::SkipRequested()
{
    // A mask of 0 never skips, with or without all buttons required.
    if (m_skipMask == 0) return false;
    SceCtrlData Pad;
    if (sceCtrlReadBufferPositive(&Pad, 1) < 1) return false;
    // With mask 0x6 and only 0x2 held, the any-button mode skips and the all-buttons mode does
    // not.
    const u32 Held = Pad.Buttons & u32(m_skipMask);
    return m_allButtons ? Held == u32(m_skipMask) : Held != 0;
}

// Draws the decoded picture and then the subtitles into the back buffer, waits for the GE and the
// vertical blank, and swaps. Waiting in that order keeps an unfinished picture off the screen.
void MoviePlayer::DisplayFrame()
{
    sceGuStart(GU_DIRECT, m_displayList, kListBytes);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuEnable(GU_BLEND);
    // Fixed factors of one for the source and zero for the destination: the picture replaces what
    // the buffer held.
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    // Texture dimensions must be powers of two, so the frame width also serves as the height; the
    // strips below read only the first 272 rows.
    sceGuTexImage(0, kFrameWidth, kFrameWidth, kFrameWidth, m_DisplayCtrl.buf[0]);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGB);
    // Narrow strips keep the texture reads within the texture cache.
    for (s32 Strip = 0; Strip < 16; ++Strip)
    {
        // This memory lies inside the display list, so the vertices stay valid until the list has
        // been drawn and is started again.
        auto* V = static_cast<FStripVertex*>(sceGuGetMemory(2 * sizeof(FStripVertex)));
        if (!V) break;
        const s16 X = s16(Strip * 32);
        V[0] = {u16(X), 0, X, 0, 0};
        V[1] = {u16(X + 32), 272, s16(X + 32), 272, 0};
        sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, V);
    }
    if (m_subtitles)
    {
        // Subtitles are timed by the number of decoded frames, not by a clock.
        m_subtitles->Update(m_stats.DecodedFrames);
        m_subtitles->Draw();
    }
    sceGuFinish();
    sceGuSync(0, 0);
    sceDisplayWaitVblankStart();
    sceGuSwapBuffers();
    ++m_stats.DisplayedFrames;
}

// Sorts the result of fetching a unit. True means there is one to decode; false means the ring
// holds no complete unit yet and the caller should drop this step. Any other error is fatal.
bool MoviePlayer::UnitArrived(s32 Result, std::atomic<s32>& Starved)
{
    if (Result == kSceMpegErrorNoData)
    {
        ++Starved;
        // The reader signals after every put while the ring has room; once a
        // read error ended it, its last signal may be taken already.
        if (m_state == MOVIE_Playing && sceMpegRingbufferAvailableSize(&m_ringbuffer) > 0)
        {
            // The reader may be waiting for room: there is some.
            sceKernelSignalSema(m_ringSpaceSema, 1);
            sceKernelWaitSema(m_ringbuf_sema, 1, nullptr);
        }
        return false;
    }
    check(Result >= 0);
    return true;
}

void MoviePlayer::VideoStep()
{
    if (!UnitArrived(sceMpegGetAvcAu(&m_mpeg, m_pStream[0], &m_au[0], nullptr), m_stats.VideoStarved)) return;
    s32 Picture = 0;
    void* Frame = m_DisplayCtrl.buf[0];
    const s32 res = sceMpegAvcDecode(&m_mpeg, &m_au[0], kFrameWidth, &Frame, &Picture);
    check(res >= 0);
    // A unit can be accepted without yielding a picture; such a step neither counts nor draws a
    // frame.
    if (!Picture) return;
    if (m_stats.DecodedFrames == 0) m_stats.StartTime = Seconds();
    ++m_stats.DecodedFrames;
    DisplayFrame();
}

void MoviePlayer::AudioStep()
{
    // Every buffer holds sound not yet played, so decoding now would overwrite the one due next.
    if (m_decodedAudio - m_playedAudio > kAudioBuffers - 1)
    {
        ++m_stats.AudioFull;
        return;
    }
    if (!UnitArrived(sceMpegGetAtracAu(&m_mpeg, m_pStream[1], &m_au[1], nullptr), m_stats.AudioStarved))
        return;
    const s32 res = sceMpegAtracDecode(&m_mpeg, &m_au[1], m_SoundCtrl.buf[m_decodedAudio % kAudioBuffers],
                                       m_firstAudioUnit ? 1 : 0);
    check(res >= 0);
    // The first unit only primes the decoder.
    if (m_firstAudioUnit)
        m_firstAudioUnit = false;
    else
    {
        ++m_decodedAudio;
        sceKernelSignalSema(m_audioDecodedSema, 1);
    }
    ++m_stats.SoundFrames;
}

// Needs a successful PrepareMovie. Allocates the buffers, creates the decoder, runs the movie and
// cleans up. Returns false if the movie was not prepared or was interrupted, and true otherwise,
// including when it was given up after read errors.
bool MoviePlayer::PlayMovie()
{
    if (m_state != MOVIE_Prepared) return false;
    ClearVideoMemory();

    m_pPSPStream = m_allocator->Allocate(u32(m_bufferSize), 64);
    m_pWorkBuf = m_allocator->Allocate(u32(m_workSize), 64);
    // The ring is built before the decoder, which takes it as an argument. From here on each put
    // calls ReadCallback with this player.
    s32 res = sceMpegRingbufferConstruct(&m_ringbuffer, m_ringPackets, m_pPSPStream, m_bufferSize,
                                         &MoviePlayer::ReadCallback, this);
    check(res >= 0);
    res = sceMpegCreate(&m_mpeg, m_pWorkBuf, m_workSize, &m_ringbuffer, kFrameWidth, 0, 0);
    check(res >= 0);
    appTrace(3, "Ring buffer inited");

    u8 Header[kMoviePacketBytes];
    s32 iReadSize = 0, Offset = 0, Size = 0;
    const bool HeaderRead = strFileSeek(m_file, 0, PSP_SEEK_SET) >= 0 &&
                            (iReadSize = strFileRead(m_file, Header, kMoviePacketBytes)) >= 2048 &&
                            sceMpegQueryStreamOffset(&m_mpeg, Header, &Offset) >= 0 &&
                            sceMpegQueryStreamSize(Header, &Size) >= 0 &&
                            strFileSeek(m_file, 0, PSP_SEEK_SET) >= 0;
    if (!HeaderRead) DebugPrint("%s error readHeader\n", "PlayMovie");
    // A header that cannot be read is a fatal check; the retries below cover only errors met while
    // the movie runs.
    check(HeaderRead);
    m_file->StreamSize = Size;
    appTrace(3, "File opened");

    m_pStream[0] = sceMpegRegistStream(&m_mpeg, PSMF_AVC_STREAM, 0);
    check(m_pStream[0]);
    if (m_soundEnabled)
    {
        m_pStream[1] = sceMpegRegistStream(&m_mpeg, PSMF_ATRAC_STREAM, m_audioChannel);
        check(m_pStream[1]);
    }
    m_avcEsBuf = sceMpegMallocAvcEsBuf(&m_mpeg);
    check(m_avcEsBuf);
    res = sceMpegInitAu(&m_mpeg, m_avcEsBuf, &m_au[0]);
    check(res >= 0);
    if (m_soundEnabled)
    {
        // The decoder gives the sizes of its input unit and of its output, so the audio buffers
        // can be allocated only after this call.
        res = sceMpegQueryAtracEsSize(&m_mpeg, &m_audioEsSize, &m_audioOutSize);
        check(res >= 0);
        void* pAudioBuf = m_audioEsBuf = m_allocator->Allocate(u32(m_audioEsSize), 64);
        check(pAudioBuf);
        res = sceMpegInitAu(&m_mpeg, m_audioEsBuf, &m_au[1]);
        check(res >= 0);
    }

    sceDisplaySetMode(0, 480, 272);
    m_DisplayCtrl.buf[0] = m_allocator->Allocate(kDisplayFrameBytes, 64);
    check(m_DisplayCtrl.buf);
    check(m_DisplayCtrl.buf[0]);
    if (m_soundEnabled)
    {
        m_audioChannelOut = sceAudioChReserve(kAudioOutputChannel, kAudioSamples, PSP_AUDIO_FORMAT_STEREO);
        check(m_audioChannelOut >= 0);
        for (s32 i = 0; i < kAudioBuffers; ++i)
        {
            m_SoundCtrl.buf[i] = m_allocator->Allocate(u32(m_audioOutSize), 64);
            check(m_SoundCtrl.buf[i]);
        }
    }
    // The list the movie draws with, once for the movie.
    m_displayList = static_cast<u32*>(m_allocator->Allocate(kListBytes, 64));

    sceGuStart(GU_DIRECT, m_displayList, kListBytes);
    sceGuDrawBuffer(GU_PSM_8888, 0, kFrameWidth);
    // The second buffer starts directly after the first, one frame's bytes into video memory.
    // Drawing begins in the first.
    sceGuDispBuffer(480, 272, kDisplayFrameBytes, kFrameWidth);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuDisable(GU_LIGHTING);
    sceGuDisable(GU_SCISSOR_TEST);
    sceGuDisable(GU_DEPTH_TEST);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0);
    sceGuClearColor(0);
    sceGuClear(GU_COLOR_BUFFER_BIT);
    sceGuFinish();
    sceGuSync(0, 0);
    sceDisplaySetFrameBuf(sceGeEdramGetAddr(), kFrameWidth, PSP_DISPLAY_PIXEL_FORMAT_8888,
                          PSP_DISPLAY_SETBUF_NEXTFRAME);

    appTrace(1, "RunMovie");
    RunMovie();
    appTrace(2, "RunMovie");

    // Pause has already released the movie's resources. The state stays interrupted, which Replay
    // requires.
    if (m_state == MOVIE_Interrupted) return false;
    // A bad sector would replay the movie for ever: three tries in all. The
    // replay takes the frame lists again itself, so they are taken once.
    if (m_state == MOVIE_ReadError && ++m_readErrorPlays < kReadTries)
    {
        // Replay does nothing in any other state.
        m_state = MOVIE_Interrupted;
        Replay();
    }
    else
    {
        if (m_state == MOVIE_ReadError)
            appTrace(5, "Movie [%s] given up after %d read errors", m_path, m_readErrorPlays);
        m_allocator->Reset();
        PSPDisplayListManager::Reinit();
    }
    m_state = MOVIE_Finished;
    return true;
}

// Resets the counters, starts the threads, fills the ring and then decodes until the stream ends,
// a button skips it, a read fails or Pause intervenes. Returns true only for a skip. Except after
// Pause, it stops the threads and frees the buffers before returning.
bool MoviePlayer::RunMovie()
{
    appTrace(3, "MoviePlayer::RunMovie");
    strFileSeek(m_file, 0, PSP_SEEK_SET);
    appTrace(3, "file seek");
    m_bytesRead = 0;
    m_decodedAudio = m_playedAudio = 0;
    m_firstAudioUnit = true;
    m_stats.DecodedFrames = m_stats.DisplayedFrames = m_stats.SoundFrames = m_stats.AudioFull = 0;
    m_stats.VideoStarved = m_stats.AudioStarved = m_stats.RingFull = m_stats.ShortPuts = 0;
    m_stats.StartTime = m_stats.EndTime = 0;
    m_stop = 0;

    // All three semaphores start at 0 with a maximum of 1, so they work as wake-up flags: several
    // signals before a wait count as one, and the woken side must look at the real state again.
    m_ringbuf_sema = sceKernelCreateSema("ringbuf_sema", 0, 0, 1, nullptr);
    check(m_ringbuf_sema > 0);
    m_ringSpaceSema = sceKernelCreateSema("ringspace_sema", 0, 0, 1, nullptr);
    m_audioDecodedSema = sceKernelCreateSema("audiodec_sema", 0, 0, 1, nullptr);
    m_readThread = sceKernelCreateThread("readThread", &MoviePlayer::ReadThread, 61, 2048, 0, nullptr);
    check(m_readThread >= 0);
    MoviePlayer* Self = this;
    if (m_soundEnabled)
    {
        // A lower number is a higher priority on this system, so sound goes ahead of the reader at
        // 61.
        m_soundThread = sceKernelCreateThread("soundThread", &MoviePlayer::SoundThread, 59, 2048, 0, nullptr);
        check(m_soundThread >= 0);
        const s32 res = sceKernelStartThread(m_soundThread, sizeof(Self), &Self);
        check(res >= 0);
    }
    // The kernel copies the argument bytes to the new thread's stack, so passing the address of a
    // local is enough.
    sceKernelStartThread(m_readThread, sizeof(Self), &Self);

    // Fills the ring before the first decode, alongside the reader thread. It ends when the ring
    // is full, the whole stream is in or a read fails.
    while (m_state != MOVIE_ReadError && sceMpegRingbufferAvailableSize(&m_ringbuffer) > 0 &&
           m_bytesRead < m_file->StreamSize)
        PutData();

    bool Skipped = false;
    bool Decoded = false;
    // A read error during the fill keeps its state, so the loop below is skipped and PlayMovie
    // sees the error.
    if (m_state == MOVIE_Prepared) m_state = MOVIE_Playing;
    while (m_state == MOVIE_Playing)
    {
        if (SkipRequested())
        {
            Skipped = true;
            break;
        }
        bool Step = true;
        if (!m_soundEnabled)
        {
            const u64 Now = u64(sceKernelGetSystemTimeWide());
            // Without sound, a fixed time per frame paces the movie. With a frame time of 33000, a
            // last step at 100000 and now at 110000, it sleeps 23000 microseconds. The first pass
            // has no earlier step and decodes at once.
            if (Decoded && Now - m_lastDecodeTime < kSilentFrameMicroseconds)
            {
                // Sleeps until the next frame is due.
                Step = false;
                sceKernelDelayThread(SceUInt(m_lastDecodeTime + kSilentFrameMicroseconds - Now));
            }
            else
            {
                m_lastDecodeTime = Now;
                Decoded = true;
            }
        }
        if (Step)
        {
            VideoStep();
            sceKernelDelayThread(10);
            if (m_soundEnabled) AudioStep();
            sceKernelDelayThread(10);
            // Resets the system's idle timers, so the console does not go to sleep during a movie
            // without button input.
            scePowerTick(0);
            // The decoder took data: the reader may put more.
            sceKernelSignalSema(m_ringSpaceSema, 1);
        }
        // Reading the last byte is not the end: the movie is over only when every packet slot is
        // free again, so the decoder has taken all the data.
        if (m_bytesRead >= m_file->StreamSize &&
            sceMpegRingbufferAvailableSize(&m_ringbuffer) == m_ringPackets)
        {
            m_stats.EndTime = Seconds();
            break;
        }
        ProcessKernelCallbacks();
        // Tested again because the state may have changed since the top of the loop; only a movie
        // still playing waits for its disc.
        if (m_state == MOVIE_Playing && m_device == kMovieDeviceUmd)
            while (!sceUmdCheckMedium())
                MovieWaitForDisc(1000);
    }

    // Only Pause sets this state during a run, and it has called StopPlayback itself; a second
    // call would use handles and buffers already released.
    if (m_state == MOVIE_Interrupted)
        appTrace(3, "Movie was interrupted due to sleep mode");
    else
        StopPlayback(false);

    const s32 Lost = m_stats.DecodedFrames - m_stats.DisplayedFrames;
    // EndTime is set only when the stream plays to its end. After a skip or an error it is still
    // 0, so Delta is not positive and the rate prints as 0.
    const double Delta = m_stats.EndTime - m_stats.StartTime;
    appTrace(3, "****************************************");
    appTrace(3, "Decoded Frames.....: %d", m_stats.DecodedFrames);
    appTrace(3, "Displayed Frames...: %d", m_stats.DisplayedFrames);
    appTrace(3, "Lost Frames (%%)....: %d (%4.2f%%)", Lost,
             m_stats.DecodedFrames ? 100.0 * Lost / m_stats.DecodedFrames : 0.0);
    appTrace(3, "Sound Frames.......: %d", m_stats.SoundFrames);
    appTrace(3, "----------------------------------------");
    appTrace(3, "Start time.........: %f", m_stats.StartTime);
    appTrace(3, "End time...........: %f", m_stats.EndTime);
    appTrace(3, "Delta time.........: %f", Delta);
    appTrace(3, "FPS................: %f", Delta > 0 ? m_stats.DisplayedFrames / Delta : 0.0);
    appTrace(3, "----------------------------------------");
    appTrace(3, "(adjustedSize != 32) count: %d", m_stats.ShortPuts.load());
    appTrace(3, "Video stream starved count: %d", m_stats.VideoStarved.load());
    appTrace(3, "Audio stream full count   : %d", m_stats.AudioFull);
    appTrace(3, "Audio stream starved count: %d", m_stats.AudioStarved.load());
    appTrace(3, "Ring buffer full count    : %d", m_stats.RingFull.load());
    appTrace(3, "****************************************");
    return Skipped;
}

// Clears both movie buffers through the GE and shows the first. It draws with the movie's display
// list, so it must run before that list is freed.
void MoviePlayer::ClearDisplayBuffers()
{
    for (s32 Buffer = 0; Buffer < 2; ++Buffer)
    {
        sceGuStart(GU_DIRECT, m_displayList, kListBytes);
        sceGuDrawBuffer(GU_PSM_8888, Buffer ? kDisplayFrameBytes : 0, kFrameWidth);
        sceGuClearColor(0);
        sceGuClear(GU_COLOR_BUFFER_BIT);
        sceGuFinish();
        sceGuSync(0, 0);
    }
    sceDisplaySetFrameBuf(sceGeEdramGetAddr(), kFrameWidth, PSP_DISPLAY_PIXEL_FORMAT_8888,
                          PSP_DISPLAY_SETBUF_NEXTFRAME);
}

// Takes down what PlayMovie and RunMovie set up. The threads must end before their semaphores,
// file and buffers go, and the streams are unregistered before the decoder and its ring are
// destroyed.
void MoviePlayer::StopPlayback(bool Interrupted)
{
    SceMpegAvcStopStatus Status{};
    void* Frame = m_DisplayCtrl.buf[0];
    sceMpegAvcDecodeStop(&m_mpeg, kFrameWidth, &Frame, &Status);
    // Stopping the decoder can release a last picture it held back. It is shown at a normal end or
    // a skip, but not when Pause breaks the movie off.
    if (!Interrupted && Status.iPictures > 0) DisplayFrame();
    // Set before the two signals: a thread woken earlier would find the flag clear and go back to
    // waiting, and the waits below would hang.
    m_stop = 1;
    sceKernelSignalSema(m_ringSpaceSema, 1);
    sceKernelSignalSema(m_audioDecodedSema, 1);
    sceMpegFlushAllStream(&m_mpeg);
    if (m_audioChannelOut >= 0) sceAudioChRelease(m_audioChannelOut);
    m_audioChannelOut = -1;
    if (m_soundThread >= 0)
    {
        sceKernelWaitThreadEnd(m_soundThread, nullptr);
        sceKernelDeleteThread(m_soundThread);
        m_soundThread = -1;
    }
    sceKernelWaitThreadEnd(m_readThread, nullptr);
    sceKernelDeleteThread(m_readThread);
    m_readThread = -1;
    sceKernelDeleteSema(m_ringbuf_sema);
    m_ringbuf_sema = -1;
    sceKernelDeleteSema(m_ringSpaceSema);
    m_ringSpaceSema = -1;
    sceKernelDeleteSema(m_audioDecodedSema);
    m_audioDecodedSema = -1;

    ClearVideoMemory();
    ClearDisplayBuffers();
    // The game's GE state again.
    sceGuStart(GU_DIRECT, m_displayList, kListBytes);
    sceGuDrawBuffer(GU_PSM_8888, PSPDisplayListManager::kDrawBufferOffset, kFrameWidth);
    sceGuDispBuffer(480, 272, PSPDisplayListManager::kDisplayBufferOffset, kFrameWidth);
    sceGuDepthRange(0xFFFF, 0);
    sceGuOffset(1808, 1912);
    sceGuViewport(2048, 2048, 480, 272);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_SCISSOR_TEST);
    sceGuEnable(GU_CLIP_PLANES);
    sceGuFinish();
    sceGuSync(0, 0);

    for (void*& Buffer : m_SoundCtrl.buf)
    {
        // Buffers that a silent movie never allocated are null here, which both allocators' Free
        // accepts.
        m_allocator->Free(Buffer);
        Buffer = nullptr;
    }
    m_allocator->Free(m_DisplayCtrl.buf[0]);
    m_DisplayCtrl.buf[0] = nullptr;
    m_allocator->Free(m_audioEsBuf);
    m_audioEsBuf = nullptr;
    m_allocator->Free(m_displayList);
    m_displayList = nullptr;
    sceMpegFreeAvcEsBuf(&m_mpeg, m_avcEsBuf);
    m_avcEsBuf = nullptr;
    for (SceMpegStream*& Stream : m_pStream)
    {
        if (Stream) sceMpegUnRegistStream(&m_mpeg, Stream);
        Stream = nullptr;
    }
    strFileClose(m_file);
    sceMpegDelete(&m_mpeg);
    sceMpegRingbufferDestruct(&m_ringbuffer);
    delete m_file;
    m_file = nullptr;
    // Released only now, because the ring and the decoder used this memory until they were
    // destroyed above.
    m_allocator->Free(m_pPSPStream);
    m_pPSPStream = nullptr;
    m_allocator->Free(m_pWorkBuf);
    m_pWorkBuf = nullptr;
    if (m_subtitles) m_subtitles->Unload();
}

bool MoviePlayer::Pause()
{
    if (m_state != MOVIE_Playing) return false;
    // Tells RunMovie's loop to end without a second teardown and lets Replay start the movie
    // again.
    m_state = MOVIE_Interrupted;
    StopPlayback(true);
    return true;
}

// Starts an interrupted movie from its beginning. It passes the path, device and channel as first
// given, so a '?', the default device or a channel of -1 is worked out afresh.
void MoviePlayer::Replay()
{
    if (m_state != MOVIE_Interrupted) return;
    m_replaying = true;
    if (PrepareMovie(m_givenPath, m_skipMask, m_givenDevice, m_allButtons, m_givenChannel, !m_soundEnabled))
        PlayMovie();
    m_replaying = false;
}

// Builds the allocator, the subtitle manager and the player, and then calls Init. Both objects use
// the one allocator, which Finish deletes; the subtitle manager is deleted by DestroyMoviePlayer.
void CreateMoviePlayer(bool FromVolatileArena, bool DeviceIsUmd)
{
    FMovieAllocator* Allocator = FromVolatileArena
                                     ? static_cast<FMovieAllocator*>(new FMovieVolatileAllocator)
                                     : static_cast<FMovieAllocator*>(new FMovieHeapAllocator);
    auto* Subtitles = new SubtitleManagerPreRendered(Allocator);
    Subtitles->SetDevice(DeviceIsUmd ? kMovieDeviceUmd : kMovieDeviceHost);
    MoviePlayer* Player = MoviePlayer::CreateInstance();
    Player->SetAllocator(Allocator);
    // Given before Init (which does not use it), so the player holds all it owns.
    Player->SetSubtitleManager(Subtitles);
    const bool res = Player->Init(DeviceIsUmd);
    check(res);
}

void DestroyMoviePlayer()
{
    MoviePlayer* Player = MoviePlayer::GetInstance();
    // DestroyInstance does not clear the relaunch hook that points here, so a call without a
    // player must do nothing.
    if (!Player) return;
    // Finish clears the subtitle manager's allocator pointer, so it has to run while that manager
    // still exists.
    Player->Finish();
    delete Player->m_subtitles;
    Player->m_subtitles = nullptr;
    // A movie prepared but never played still has its file open; after a finished one StopPlayback
    // has left m_file null.
    if (Player->m_file && Player->m_file->Handle >= 0) strFileClose(Player->m_file);
    delete Player->m_file;
    Player->m_file = nullptr;
    MoviePlayer::DestroyInstance();
}
