// The creation and release functions of the source graph. This program
// supplies its own constructors for the sources of the later layers (they
// replace the library's bound-late ones), so every path is seen with doubles.
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_source.h"
#include "sound/zuna/base/snd_string.h"
#include "sound/zuna/sources/tests/support/scripted_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <string>

namespace
{
// What the doubles below have noted and how they are to behave. Made lists the calls that reached
// them, in order, while the two flags let a test fail the decoder's input buffer or the file
// stream. SetUp replaces the whole record, so counts start at 0 in a test.
struct Calls
{
    std::vector<std::string> Made;
    s32 lDestroyed = 0;
    s32 lReleased = 0;
    bool bAllocInput = true;
    bool bFileStreamOpens = true;
    const DataLocation* pLocation = nullptr;
    const void* pOwnerRecord = nullptr;
} G;

class DoubleSource : public ScriptedSource
{
public:
    // Counting destructions is how the tests see that a refused object was not left behind.
    ~DoubleSource() override { ++G.lDestroyed; }
};

class DoubleDecoder : public TDecoder
{
public:
    // SND_fn_vReleaseDecoder goes through pfnRelease, so lReleased counts those calls while
    // lDestroyed also counts decoders deleted in another way.
    DoubleDecoder() { pfnRelease = Release; }
    ~DoubleDecoder() override { ++G.lDestroyed; }
    // Takes any format, so the refusal of 8-bit PCM in the tests does not come from here.
    bool bAcceptsInputFormat(const WaveFormat&) override { return true; }

    static void Release(TDecoder** ppHolder)
    {
        ++G.lReleased;
        delete *ppHolder;
        *ppHolder = nullptr;
    }
};

SSource* Make(const char* szName)
{
    // Logged at construction, so a stage that is refused afterwards still shows up in Made.
    G.Made.push_back(szName);
    return new DoubleSource;
}
} // namespace

// The bound-late constructors of the later layers.
SSource* SND_fn_pNewResampler()
{
    return Make("resampler");
}
SSource* SND_fn_pNewMixer()
{
    return Make("mixer");
}
SSource* SND_fn_pNewSequencer()
{
    return Make("sequencer");
}
SSource* SND_fn_pNewGain()
{
    return Make("gain");
}
TDecoder* SND_fn_pNewPcmDecoder()
{
    G.Made.push_back("pcm");
    return new DoubleDecoder;
}
TDecoder* SND_fn_pNewImaAdpcmDecoder()
{
    G.Made.push_back("ima");
    return new DoubleDecoder;
}
bool SND_fn_bAllocDecoderInput(TDecoder*)
{
    // A step of its own after the constructor: the tests see it for IMA-ADPCM and not for PCM.
    G.Made.push_back("input");
    return G.bAllocInput;
}
s32 SND_fn_lCreateFileStream(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord)
{
    G.Made.push_back("file stream");
    // Kept as pointers, so a test can check that the very objects it passed in arrive here and not
    // copies.
    G.pLocation = pLocation;
    G.pOwnerRecord = pOwnerRecord;
    // Returns before the holder is written, so the caller's pointer keeps its value on failure.
    if (!G.bFileStreamOpens) return -1;
    *ppHolder = new SMemoryStream;
    return 0;
}
void SND_fn_vInitFileStreams()
{
    G.Made.push_back("init");
}
void SND_fn_vDesInitFileStreams()
{
    G.Made.push_back("desinit");
}

namespace
{
class SourceCreation : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        G = {};
    }
    // The record's vectors live in the engine heap, which goes with the test.
    void TearDown() override
    {
        G = {};
        SoundTest::TearDown();
    }

    // A record whose first word is the resource it plays.
    struct OwnerRecord
    {
        void* pResource;
        s32 lOther;
    };
    // Just its address counts: the tests compare pOwner with it and do not read the value.
    int Resource = 0;
    OwnerRecord Owner = {&Resource, 7};
};

constexpr WaveFormat Pcm = {SND_C_ulFormatPcm, 16, 2, 44100};
// Differs from Pcm in the sample width alone, so a refusal is down to the 8 bits.
constexpr WaveFormat EightBit = {SND_C_ulFormatPcm, 8, 2, 44100};

TEST_F(SourceCreation, LayerStartAndEnd)
{
    EXPECT_TRUE(SND_fn_bInitSources());
    SND_fn_vDesInitSources();
    EXPECT_EQ(G.Made, (std::vector<std::string>{"init", "desinit"}));
}

TEST_F(SourceCreation, MemoryStreamsForResidentData)
{
    static u8 Data[64] = {1, 2, 3}; // static data lies low enough for an address word
    // A first field of 0 and a set address lead to a memory stream. The doubles take no part in
    // that, as the empty Made further down shows.
    const DataLocation Location = {0, appPointerToWord(Data), 0, 100, sizeof(Data), 16};
    SByteStream* pStream = nullptr;
    ASSERT_EQ(SND_fn_eCreateByteStream(&pStream, &Location, &Owner), 0);
    ASSERT_NE(pStream, nullptr);
    // The creation functions are given the owner record and keep its first word, the resource, as
    // pOwner.
    EXPECT_EQ(pStream->pOwner, &Resource);
    EXPECT_EQ(pStream->stFormat.tag, SND_C_ulFormatEncoded);
    u8 Out[4] = {};
    SND_tdstBufferRequest Request = {3, Out};
    u32 ulCount = 0;
    EXPECT_EQ(pStream->eRead(&Request, &ulCount, nullptr, 1), C_OK);
    // Three bytes were asked for, so the last of them shows that the request was copied in full
    // from the start of Data.
    EXPECT_EQ(Out[2], 3);
    SND_fn_vReleaseByteStream(&pStream);
    EXPECT_EQ(pStream, nullptr);
    // The holder is null by now, and a second release must accept that.
    SND_fn_vReleaseByteStream(&pStream);
    EXPECT_TRUE(G.Made.empty());

    // A block without an address cannot be opened; the holder is untouched.
    const DataLocation Nowhere = {0, 0, 0, 100, 64, 16};
    // A marker that is never followed: a creation that cleared or set the holder on failure would
    // change it, which a null start value could not show.
    SByteStream* const pSentinel = reinterpret_cast<SByteStream*>(0x1234);
    pStream = pSentinel;
    EXPECT_EQ(SND_fn_eCreateByteStream(&pStream, &Nowhere, &Owner), -1);
    EXPECT_EQ(pStream, pSentinel);
}

TEST_F(SourceCreation, FileStreamsForStreamedData)
{
    const DataLocation Location = {-1, 0, 4096, 100, 64, 16};
    SByteStream* pStream = nullptr;
    ASSERT_EQ(SND_fn_eCreateByteStream(&pStream, &Location, &Owner), 0);
    EXPECT_EQ(G.Made, (std::vector<std::string>{"file stream"}));
    EXPECT_EQ(G.pLocation, &Location);
    // The file stream constructor gets the whole owner record, not the resource taken out of it.
    EXPECT_EQ(G.pOwnerRecord, &Owner);
    SND_fn_vReleaseByteStream(&pStream);
    G.bFileStreamOpens = false;
    EXPECT_EQ(SND_fn_eCreateByteStream(&pStream, &Location, &Owner), -1);
    // Null is left over from the release above, since the failed call does not write the holder.
    EXPECT_EQ(pStream, nullptr);
}

TEST_F(SourceCreation, Decoders)
{
    TDecoder* pDecoder = nullptr;
    ASSERT_EQ(SND_fn_eCreateDecoder(&pDecoder, &Pcm, SND_C_lDecoderPcm, &Owner), 0);
    EXPECT_EQ(pDecoder->pOwner, &Resource);
    EXPECT_EQ(pDecoder->stFormat.channels, 2u);
    SND_fn_vReleaseDecoder(&pDecoder);
    EXPECT_EQ(pDecoder, nullptr);
    // One release, one call of the decoder's own release function, which also clears the holder.
    EXPECT_EQ(G.lReleased, 1);
    ASSERT_EQ(SND_fn_eCreateDecoder(&pDecoder, &Pcm, SND_C_lDecoderImaAdpcm, &Owner), 0);
    SND_fn_vReleaseDecoder(&pDecoder);
    // The input buffer is asked for once, after the IMA-ADPCM constructor; PCM does without.
    EXPECT_EQ(G.Made, (std::vector<std::string>{"pcm", "ima", "input"}));
    EXPECT_EQ(G.lDestroyed, 2);
}

TEST_F(SourceCreation, FailedDecodersLeaveNothing)
{
    TDecoder* const pSentinel = reinterpret_cast<TDecoder*>(0x1234);
    TDecoder* pDecoder = pSentinel;
    // A refused format, and an IMA-ADPCM decoder without its input buffer.
    EXPECT_EQ(SND_fn_eCreateDecoder(&pDecoder, &EightBit, SND_C_lDecoderPcm, &Owner), -1);
    G.bAllocInput = false;
    EXPECT_EQ(SND_fn_eCreateDecoder(&pDecoder, &Pcm, SND_C_lDecoderImaAdpcm, &Owner), -1);
    // Both decoders were constructed before creation failed, one on its format and one on its
    // buffer, so both had to be destroyed again.
    EXPECT_EQ(G.lDestroyed, 2);
    EXPECT_EQ(pDecoder, pSentinel);
    EXPECT_TRUE(Debug.Lines().empty());
    // Another type is reported (code 24, the first time only).
    for (s32 lType : {2, 0})
        EXPECT_EQ(SND_fn_eCreateDecoder(&pDecoder, &Pcm, lType, &Owner), -1);
    EXPECT_EQ(pDecoder, pSentinel);
    // Two failed calls leave one line. Types 2 and 0 also construct nothing, so Made below is the
    // same list the first two failures left.
    ASSERT_EQ(Debug.Lines().size(), 1u);
    EXPECT_EQ(Debug.Lines()[0], std::string(SND_fn_szGetErrorText(24)) + ": \n");
    EXPECT_EQ(G.Made, (std::vector<std::string>{"pcm", "ima", "input"}));
}

TEST_F(SourceCreation, StagesTakeTheirFormatOrGo)
{
    struct Stage
    {
        const char* szName;
        s32 (*pfnCreate)(SSource**, const WaveFormat*);
        void (*pfnRelease)(SSource**);
    };
    for (Stage S : {Stage{"resampler", SND_fn_eCreateResampler, SND_fn_vReleaseResampler},
                    Stage{"mixer", SND_fn_eCreateMixer, SND_fn_vReleaseMixer},
                    Stage{"sequencer", SND_fn_eCreateSequencer, SND_fn_vReleaseSequencer},
                    Stage{"gain", SND_fn_eCreateGain, SND_fn_vReleaseGain}})
    {
        // Clears the counts for this stage, so the 1 and 2 expected below hold for all four.
        G = {};
        SSource* pSource = nullptr;
        ASSERT_EQ(S.pfnCreate(&pSource, &Pcm), 0) << S.szName;
        EXPECT_EQ(pSource->stFormat.sampleRate, 44100u);
        S.pfnRelease(&pSource);
        EXPECT_EQ(pSource, nullptr);
        EXPECT_EQ(G.lDestroyed, 1) << S.szName;
        // Releasing a null holder destroys nothing, so the count stays at 1.
        S.pfnRelease(&pSource);
        EXPECT_EQ(G.lDestroyed, 1) << S.szName;

        SSource* const pSentinel = reinterpret_cast<SSource*>(0x1234);
        pSource = pSentinel;
        EXPECT_EQ(S.pfnCreate(&pSource, &EightBit), -1) << S.szName;
        EXPECT_EQ(pSource, pSentinel);
        // The stage is constructed first and refused afterwards, so the released object and the
        // refused one make 2, and its name stands in Made twice.
        EXPECT_EQ(G.lDestroyed, 2) << S.szName;
        EXPECT_EQ(G.Made, (std::vector<std::string>{S.szName, S.szName}));
    }
}

TEST_F(SourceCreation, StreamFileName)
{
    static const char szName[] = "Music\\Theme01.mtt";
    // For streamed data the address word points at the file name and not at sample data.
    DataLocation Location = {-1, appPointerToWord(szName), 0, 0, 0, 0};
    SndString Name;
    SND_fn_vGetStreamFileName(&Location, &Name);
    EXPECT_STREQ(Name.CStr(), "Music\\Theme01.mtt");
    Location.ulMemoryAddress = 0;
    SND_fn_vGetStreamFileName(&Location, &Name);
    // With an address of 0 the earlier name is replaced by an empty one, so a reused string does
    // not keep old text.
    EXPECT_STREQ(Name.CStr(), "");
}
} // namespace
