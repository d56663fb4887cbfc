/*
 * These tests run the MultiLayer code against a fake resource layer whose callbacks log each call
 * in a LayerDouble reached through one global pointer. The fixture's Build lays out layers, curves
 * and points as a flat block of words plus a bank record, Load copies the block into sound memory
 * and relocates it, and Play starts the result. Loading therefore comes before playing, and the
 * relocated resource stays usable as long as the fixture keeps the block. From there the tests
 * drive curves, pausing, updates and stopping, directly or through the handler row, and compare
 * the logs. Layers answer by handle, so a test can make one of them fail while the others go on.
 */
#include "core/base/address_word.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/players/snd_multilayer.h"
#include "sound/zuna/players/snd_player_hooks.h"
#include "tools/sound_fixtures/bank_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace multilayer_test
{
// One decibel in 16.16 fixed point, the unit of the levels and volume curves here. The floor of
// -96 dB is -96 * 0x10000, which is 0xFFA00000 as a 32-bit word.
constexpr s32 kLayerDb = 0x10000;

// A readable description of one layer, which Build turns into the words of the data block. The
// defaults give a layer that plays resource 1 with no switch and no curves.
struct LayerSpec
{
    u32 ulResource = 1; // index of a test resource, 0 for a silent layer
    // Number of the bit in the parameters' ulFlags that switches the layer, so 4 means the mask 1
    // << 4. With -1 no bit mutes it.
    s32 lBitIndex = -1;
    // With 0 the layer is muted while its bit is clear; with 1 it is muted while the bit is set.
    u32 ulInverted = 0;
    struct Curve
    {
        s32 lTarget;
        u32 ulParameterId;
        // Pairs of parameter value and result, in rising order of value. The unit of the result
        // follows the target: 16.16 dB for volume, a 16.16 factor for pitch, 0 to 127 for pan.
        std::vector<std::pair<s32, s32>> Points;
    };
    std::vector<Curve> Curves;
};

// The resource layer as the MultiLayer sees it: each layer resource played
// gets a handle 100 + its index; what was played, stopped and updated is kept.
struct LayerDouble
{
    struct Played
    {
        u32 ulResourceIndex;
        // A copy, because the caller's record may be gone or changed by the time a test looks at
        // it.
        SND_tdstVoiceParams Record;
        u32 ulOwner;
        u32 ulArgument;
    };
    std::vector<Played> Plays;
    std::vector<s32> Stops, Pauses, Resumes, Updates, ParamCalls;
    // Looked up with operator[], so a handle that no test has named is entered as false and its
    // operations are accepted.
    std::map<s32, bool> Refuses; // handles whose operations answer false
    std::map<s32, SND_tdstVoiceParams> LastParams;
    // 0 makes no play fail, because reference 0 resolves to no resource and index 0 is never
    // played.
    u32 ulFailPlayOf = 0;                   // resource index whose play fails
    _SND_tdstResource* Resources = nullptr; // sound memory: relocation keeps their address words
};
// The operations are plain functions that receive no context, so they find the current test's
// double here. It is set only between SetUp and TearDown.
LayerDouble* GLayers = nullptr;

u32 IndexOfResource(const _SND_tdstResource* pResource)
{
    // The subtraction counts elements, which holds only for pointers into the Resources array.
    return u32(pResource - GLayers->Resources);
}
s32 DoublePlay(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams, u32 ulOwner,
               u32 ulArgument, SND_tdstMultiLayerParams*, void*)
{
    EXPECT_EQ(lRank, -1);
    const u32 ulIndex = IndexOfResource(pResource);
    // The refusal comes before the push, so Plays lists only the layers that really started.
    if (ulIndex == GLayers->ulFailPlayOf) return -1;
    GLayers->Plays.push_back({ulIndex, *pParams, ulOwner, ulArgument});
    return s32(100 + ulIndex);
}
void DoubleStop(s32 lInstance)
{
    GLayers->Stops.push_back(lInstance);
}
void DoublePause(s32 lInstance)
{
    GLayers->Pauses.push_back(lInstance);
}
void DoubleResume(s32 lInstance)
{
    GLayers->Resumes.push_back(lInstance);
}
// The call is logged even when the answer is false, so a test can tell a layer that was asked and
// refused from one that was skipped.
bool DoubleSetParams(s32 lInstance, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams*, void*)
{
    GLayers->ParamCalls.push_back(lInstance);
    GLayers->LastParams[lInstance] = *pParams;
    return !GLayers->Refuses[lInstance];
}
bool DoubleUpdate(s32 lInstance, const void*)
{
    GLayers->Updates.push_back(lInstance);
    return !GLayers->Refuses[lInstance];
}
float DoublePosition(s32 lInstance)
{
    // Makes the handle readable in the answer: 102 gives 1.02.
    return float(lInstance) / 100.0f;
}
s32 DoubleWaveMarkers(s32 lInstance, void*)
{
    return GLayers->Refuses[lInstance] ? 0 : 1;
}
float DoubleLength(const _SND_tdstResource* pResource)
{
    // The length tells which resource was asked: index 2 gives 4.5.
    return 2.5f + float(IndexOfResource(pResource));
}
void* DoubleGetResource(u32 ulReference)
{
    // Reference 0 gives null, which is what makes a layer silent. Other references index the test
    // resources directly.
    return ulReference ? &GLayers->Resources[ulReference] : nullptr;
}
// The functions are matched to the fields of the table by position alone, so their order must
// follow the struct.
const SND_tdstResourceLayerOps kLayerDoubleOps = {
    DoublePlay,   DoublePause,    DoubleResume,      DoubleStop,   DoubleSetParams,
    DoubleUpdate, DoublePosition, DoubleWaveMarkers, DoubleLength, DoubleGetResource,
};

// Neutral parameters: pitch 1.0 in 16.16, pan 64 and level 0 dB. Flags start at zero too, so a
// flag seen afterwards was set by the code under test.
SND_tdstVoiceParams PlainParams()
{
    SND_tdstVoiceParams P = {};
    P.lPitch = 0x10000;
    P.ucPan = 64;
    return P;
}
} // namespace multilayer_test
using namespace multilayer_test;

// Holds what one test needs: the double, the record and block it loads from, the relocated
// resource and the parameter values that Play passes on.
class MultiLayer : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Some messages print only once until their marks are cleared. Without this, a message
        // reported by an earlier test would be absent from the output of the next one.
        SND_fn_vClearReportMarks();
        GLayers = &Layers;
        // Indices 1 to 3 serve as layer resources; index 0 only fills the place of the reference
        // that means none.
        Layers.Resources = SND_fn_pAllocFor<_SND_tdstResource>(4);
        SND_fn_vFillMemory(Layers.Resources, 0, 4 * sizeof(_SND_tdstResource));
        SND_fn_vSetResourceLayerOps(&kLayerDoubleOps);
    }
    void TearDown() override
    {
        // The operations are taken out before the double they use goes away, and the memory is
        // freed only after that.
        SND_fn_vSetResourceLayerOps(nullptr);
        GLayers = nullptr;
        SND_fn_vFree(pBlock);
        SND_fn_vFreeFor(Layers.Resources);
        SoundTest::TearDown();
    }

    // The data block (layers, then each layer's curves and points) in sound
    // memory, and the bank record naming it.
    std::vector<u8> Build(const std::vector<LayerSpec>& Specs, u32 ulLayerCount)
    {
        // The layer entries come first, 28 bytes each, so layer i starts at i * 28. Curves of 24
        // bytes and points of 8 follow. One layer with one curve of two points makes 28 + 24 + 16
        // = 68 bytes, with the curve at 28 and the points at 52.
        std::vector<u8> Block(Specs.size() * 28);
        for (size_t i = 0; i < Specs.size(); ++i)
        {
            const LayerSpec& L = Specs[i];
            const u32 ulCurves = u32(Block.size());
            // Room for all curves of the layer is made before any point is appended, which keeps
            // the curves side by side as an array.
            Block.resize(Block.size() + L.Curves.size() * 24);
            PutWord(&Block, u32(i * 28), L.ulResource);
            PutWord(&Block, u32(i * 28 + 4), u32(L.Curves.size()));
            // Offsets count from the start of the block; relocation turns them into addresses.
            PutWord(&Block, u32(i * 28 + 8), ulCurves);
            PutWord(&Block, u32(i * 28 + 12), u32(L.lBitIndex));
            PutWord(&Block, u32(i * 28 + 16), L.ulInverted);
            for (size_t c = 0; c < L.Curves.size(); ++c)
            {
                // Taken before the points are appended, so it is the offset of the first one. For
                // a curve without points it is simply the current end of the block.
                const u32 ulPoints = u32(Block.size());
                const u32 ulCurve = ulCurves + u32(c * 24);
                PutWord(&Block, ulCurve, u32(L.Curves[c].lTarget));
                PutWord(&Block, ulCurve + 4, L.Curves[c].ulParameterId);
                PutWord(&Block, ulCurve + 8, u32(L.Curves[c].Points.size()));
                PutWord(&Block, ulCurve + 12, ulPoints);
                for (const auto& [lX, lY] : L.Curves[c].Points)
                {
                    Block.resize(Block.size() + 8);
                    PutWord(&Block, u32(Block.size() - 8), u32(lX));
                    PutWord(&Block, u32(Block.size() - 4), u32(lY));
                }
            }
        }
        // Build also rewrites the Record member, as a side effect. A test that wants a damaged
        // record must change it after calling Build and before calling Load.
        Record.assign(SND_C_ulMultiLayerRecordSize, 0);
        PutWord(&Record, 0, 0x20007);
        PutWord(&Record, 4, SND_C_lTypeMultiLayer);
        PutWord(&Record, 20, u32(-3 * kLayerDb));
        PutWord(&Record, 24, 1);
        PutWord(&Record, 28, ulLayerCount);
        PutWord(&Record, 32, 0);
        return Block;
    }
    bool Load(const std::vector<u8>& Block)
    {
        // The block of an earlier Load goes away here, so layer, curve and point pointers taken
        // from it must not be used any more.
        SND_fn_vFree(pBlock);
        ulBlockSize = u32(Block.size());
        // An empty block still gets four bytes, so there is an address to hand over, while the
        // size passed to the relocation stays 0.
        pBlock = static_cast<u8*>(SND_fn_pAlloc(ulBlockSize ? ulBlockSize : 4));
        SND_fn_vCopyMemory(pBlock, Block.data(), ulBlockSize);
        // Cleared first, so a type of 0 after a refused load shows that nothing was filled in.
        Resource = {};
        return SND_fn_bRelocateMultiLayer(Record.data(), &Resource, pBlock, ulBlockSize);
    }
    bool Load(const std::vector<LayerSpec>& Specs) { return Load(Build(Specs, u32(Specs.size()))); }
    s32 Play(const SND_tdstVoiceParams& Caller)
    {
        // The call takes a pointer to parameters it may change, so it gets a copy and the caller's
        // record can be used for a second play.
        SND_tdstVoiceParams Copy = Caller;
        return SND_fn_lPlayMultiLayer(&Resource, &Copy, 0x55, 0x66, &Values, nullptr);
    }
    // The volume the one layer of a one-curve MultiLayer gets for a value.
    s32 LevelFor(s32 lValue, s32 lStart = 0)
    {
        // Slot 3 is the parameter that kVolumeLayer's curve reads. The value stays in Values after
        // the call.
        Values.a32_lValues[3] = lValue;
        SND_tdstVoiceParams P = PlainParams();
        // The level before the curve. The curve's value is added to it: a start of -90 dB and a
        // curve value of -10 dB make -100 dB before the floor applies.
        P.lLevel = lStart;
        SND_tdstMultiLayerApplied Applied = {};
        EXPECT_TRUE(fn_bModifyMultiLayerParams(Resource.pLayers, 0, &P, &Values, &Applied));
        return P.lLevel;
    }
    std::vector<std::string> Printed() const { return Debug.Lines(); }

    LayerDouble Layers;
    SND_tdstMultiLayerResource Resource = {};
    SND_tdstMultiLayerParams Values = {};
    std::vector<u8> Record;
    // Owned by the fixture. The relocated resource points into it, so it must live as long as
    // Resource is in use.
    u8* pBlock = nullptr;
    u32 ulBlockSize = 0;
};

namespace multilayer_test
{
// Parameter 3 from 0 to 100 raises the volume from -10 dB to 0 dB, so each step is worth 0.1 dB.
const LayerSpec kVolumeLayer = {1, -1, 0, {{SND_C_lCurveVolume, 3, {{0, -10 * kLayerDb}, {100, 0}}}}};
} // namespace multilayer_test
using namespace multilayer_test;

TEST_F(MultiLayer, RelocationFixesTheRecordsUpInPlace)
{
    // This layer has resource 2, switch bit 4, inversion and a pan curve of three points, so it
    // has a distinct value for each field that is read back.
    LayerSpec Second = {2, 4, 1, {{SND_C_lCurvePan, 1, {{0, 0}, {10, 100}, {20, 127}}}}};
    ASSERT_TRUE(Load({kVolumeLayer, Second, LayerSpec{0, -1, 0, {}}}));
    EXPECT_EQ(Resource.ulId, 0x20007u);
    EXPECT_EQ(Resource.lType, SND_C_lTypeMultiLayer);
    EXPECT_EQ(Resource.lVolume, -3 * kLayerDb);
    EXPECT_EQ(Resource.ulFlags, 2u);
    EXPECT_EQ(Resource.ulLayerCount, 3u);
    // The silent third layer takes a slot as well, which keeps slot numbers equal to layer
    // numbers.
    EXPECT_EQ(Resource.ulSlotCount, 3u);
    // The layers are not copied: the resource points at the start of the loaded block.
    ASSERT_EQ(Resource.pLayers, reinterpret_cast<SND_tdstMultiLayerLayer*>(pBlock));
    EXPECT_EQ(Resource.pLayers[0].ulResource, appPointerToWord(&Layers.Resources[1]));
    EXPECT_EQ(Resource.pLayers[1].ulResource, appPointerToWord(&Layers.Resources[2]));
    EXPECT_EQ(Resource.pLayers[2].ulResource, 0u);
    const SND_tdstMultiLayerLayer& L = Resource.pLayers[1];
    EXPECT_EQ(L.ulCurvesCount, 1u);
    const SND_tdstMultiLayerCurve* pCurve = appWordToPointer<SND_tdstMultiLayerCurve>(L.ulCurves);
    // The original offset is still in the layer beside the address made from it, so the two can be
    // checked against each other.
    EXPECT_EQ(pCurve, reinterpret_cast<SND_tdstMultiLayerCurve*>(pBlock + L.ulCurveOffset));
    EXPECT_EQ(pCurve->ulPointsCount, 3u);
    const SND_tdstMultiLayerPoint* pPoints = appWordToPointer<SND_tdstMultiLayerPoint>(pCurve->ulPoints);
    EXPECT_EQ(pPoints[2].lX, 20);
    EXPECT_EQ(pPoints[2].lY, 127);
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(SND_C_lTypeMultiLayer)->pfnStop, SND_g_stMultiLayerRow.pfnStop);
}

// Offsets from the bank are checked before anything is written: the
// resource stays untouched and not a MultiLayer.
TEST_F(MultiLayer, RelocationRefusesWhatLiesOutsideTheDataBlock)
{
    struct Case
    {
        const char* Name;
        // The first layer starts at 0 and its curve at 28, so 28 + 8 is the curve's point count
        // and 28 + 12 the offset of its points.
        u32 ulWordOffset; // in the block, or the record when bRecord
        bool bRecord;
        u32 ulValue;
    };
    // Counts and offsets are judged against a block of 68 bytes: three layers need 84. Some values
    // fit only if sums or products wrap at 32 bits: 0xFFFFFFF0 + 24 becomes 8, 0x40000000 * 24
    // becomes 0 and 0x20000001 * 8 becomes 8. They must still be refused.
    const Case Cases[] = {
        {"layer array past the block", 32, true, 1000},
        {"layer array not on a word", 32, true, 2},
        {"layer count past the block", 28, true, 3},
        {"seventeen layers", 28, true, 17},
        {"curve offset past the block", 8, false, 0xFFFFFFF0u},
        {"curve count past the block", 4, false, 0x40000000u},
        {"point offset past the block", 28 + 12, false, 5000},
        {"point count wrapping 32 bits as bytes", 28 + 8, false, 0x20000001u},
    };
    for (const Case& C : Cases)
    {
        // Built anew for each case, which also undoes the change the previous case made to the
        // record.
        std::vector<u8> Block = Build({kVolumeLayer}, 1);
        PutWord(C.bRecord ? &Record : &Block, C.ulWordOffset, C.ulValue);
        const std::vector<u8> Before = Block;
        EXPECT_FALSE(Load(Block)) << C.Name;
        EXPECT_EQ(Resource.lType, 0) << C.Name;
        EXPECT_EQ(std::vector<u8>(pBlock, pBlock + ulBlockSize), Before) << C.Name;
    }
    // A layer whose curves lie over itself: the fix-up of its curve rewrites
    // the layer's curve address, so the record is refused after all.
    std::vector<u8> Overlapping = Build({LayerSpec{1, 0, 0, {}}}, 1);
    // Read as a curve, the layer has 0 points (its word 8) at offset 0 (its word 12, the bit index
    // given as 0). Both lie inside the block, so the overlap itself is what gets the record
    // refused.
    PutWord(&Overlapping, 4, 1); // one curve
    PutWord(&Overlapping, 8, 0); // at the layer itself
    EXPECT_FALSE(Load(Overlapping));
    EXPECT_EQ(Resource.lType, 0);
    // No layers at all is a valid record (playing it is refused).
    EXPECT_TRUE(Load(Build({}, 0)));
}

TEST_F(MultiLayer, VolumeCurvesInterpolateClampAndFloor)
{
    ASSERT_TRUE(Load({kVolumeLayer}));
    // 0.1 dB is 6553.6 in 16.16. Cut to 6553, fifty steps end 30 units below -5 dB, within the
    // tolerance of 64.
    EXPECT_NEAR(LevelFor(50), -5 * kLayerDb, 64); // the 16.16 slope of 0.1 dB a step truncates
    EXPECT_EQ(LevelFor(0), -10 * kLayerDb);       // at the first point: its y, no interpolation
    EXPECT_EQ(LevelFor(100), 0);
    EXPECT_TRUE(Printed().empty());

    EXPECT_EQ(LevelFor(150), 0); // above the range: the last y, reported once
    EXPECT_EQ(LevelFor(1000), 0);
    EXPECT_EQ(LevelFor(-7), -10 * kLayerDb); // below: the first y (code 29 was already reported)
    const std::vector<std::string> Lines = Printed();
    ASSERT_EQ(Lines.size(), 1u);
    // Finding the text at position 0 checks only the start of the line, so the rest of the message
    // is left open.
    EXPECT_EQ(Lines[0].rfind(
                  " Invalid dynamic parameters for resource : MULTILAYER : The parameter value you try to "
                  "send is higher than the maximum range",
                  0),
              0u);

    EXPECT_EQ(LevelFor(0, -90 * kLayerDb), s32(0xFFA00000u)); // -100 dB in all: exactly -96 dB
    // The curve adds -5 dB here, which again makes -100 dB and meets the same floor.
    EXPECT_EQ(LevelFor(50, -95 * kLayerDb), s32(0xFFA00000u));
}

TEST_F(MultiLayer, PitchAndPanCurvesShapeTheirFields)
{
    LayerSpec Layer = {1,
                       -1,
                       0,
                       {{SND_C_lCurvePitch, 0, {{0, 0x10000}, {100, 0x20000}}},
                        {SND_C_lCurvePan, 1, {{0, 0}, {100, 127}}},
                        {SND_C_lCurveVolume, 2, {{0, -kLayerDb}, {10, -kLayerDb}}}}};
    ASSERT_TRUE(Load({Layer}));
    Values.a32_lValues[0] = 50;
    Values.a32_lValues[1] = 50;
    Values.a32_lValues[2] = 5;
    SND_tdstVoiceParams P = PlainParams();
    // The pitch curve multiplies: 2.0 coming in times 1.5 from the curve makes 3.0. With a slope
    // of 655 instead of 655.36 the result is 36 units short, hence the tolerance.
    P.lPitch = 0x20000;
    SND_tdstMultiLayerApplied Applied = {};
    ASSERT_TRUE(fn_bModifyMultiLayerParams(Resource.pLayers, 0, &P, &Values, &Applied));
    EXPECT_NEAR(P.lPitch, 0x30000, 64); // 1.5 through the truncated slope
    // Halfway between 0 and 127 is 63.5, and the fraction is cut off.
    EXPECT_EQ(P.ucPan, 63);
    EXPECT_EQ(P.ulFlags & SND_C_ulParamsNotPositioned, SND_C_ulParamsNotPositioned);
    EXPECT_EQ(P.lLevel, -kLayerDb); // equal ys: no interpolation
    EXPECT_TRUE(Applied.bPitch && Applied.bPan && Applied.bVolume);
    EXPECT_EQ(Applied.lPan, 63);
}

TEST_F(MultiLayer, InvalidCurvesFailEveryTimeTheyAreApplied)
{
    struct Case
    {
        const char* Name;
        LayerSpec::Curve Curve;
        // Null for a curve that is refused without printing anything.
        const char* Text;
    };
    const Case Cases[] = {
        {"parameter id 32",
         {SND_C_lCurveVolume, 32, {{0, 0}, {1, 0}}},
         " Invalid dynamic parameters for resource : fn_bModifyMultiLayerParams: Probleme with multilayer, "
         "Parameter id is to big\n"},
        {"one point",
         {SND_C_lCurveVolume, 0, {{0, 0}}},
         " Invalid static parameters for resource : fn_bModifyMultiLayerParams: Number of coordinate should "
         "be 2 or "
         "greater\n"},
        {"target 3", {3, 0, {{0, 0}, {1, 0}}}, nullptr},
    };
    for (const Case& C : Cases)
    {
        // Relocation accepts these curves; they are found invalid only when they are applied.
        ASSERT_TRUE(Load({LayerSpec{1, -1, 0, {C.Curve}}})) << C.Name;
        Debug.Clear();
        EXPECT_EQ(Play(PlainParams()), -1) << C.Name;
        EXPECT_EQ(Play(PlainParams()), -1) << C.Name;
        const std::vector<std::string> Lines = Printed();
        // Two plays must print two equal lines, unlike messages that are held back after the first
        // time.
        if (C.Text)
            EXPECT_EQ(Lines, std::vector<std::string>(2, C.Text)) << C.Name;
        else
            EXPECT_TRUE(Lines.empty()) << C.Name;
        SND_tdstVoiceParams P = PlainParams();
        SND_tdstMultiLayerApplied Applied = {};
        EXPECT_FALSE(fn_bModifyMultiLayerParams(Resource.pLayers, 0, &P, nullptr, &Applied)) << C.Name;
    }
    // The curves are worked out before the layer is started, so a failing curve leaves nothing to
    // stop.
    EXPECT_TRUE(Layers.Plays.empty());
}

TEST_F(MultiLayer, PlayGivesEachLayerItsShapedCopy)
{
    const LayerSpec Switched = {2, 4, 0, {}};
    const LayerSpec SwitchedInverted = {3, 4, 1, {}};
    ASSERT_TRUE(Load({kVolumeLayer, LayerSpec{0, -1, 0, {}}, Switched, SwitchedInverted}));
    Values.a32_lValues[3] = 50;
    Values.ulFlags = 0; // bit 4 clear
    SND_tdstVoiceParams Caller = PlainParams();
    Caller.lLevel = -2 * kLayerDb;
    const s32 lInstance = Play(Caller);
    ASSERT_NE(lInstance, -1);
    ASSERT_EQ(Layers.Plays.size(), 3u); // the silent layer is not played
    // The caller's -2 dB plus the curve's -5 dB at value 50.
    EXPECT_NEAR(Layers.Plays[0].Record.lLevel, -7 * kLayerDb, 64);
    EXPECT_EQ(Layers.Plays[1].ulResourceIndex, 2u);
    EXPECT_EQ(Layers.Plays[1].Record.lLevel, -96 * kLayerDb); // bit clear, not inverted: muted
    EXPECT_EQ(Layers.Plays[2].Record.lLevel, -2 * kLayerDb);  // bit clear, inverted: as it came
    EXPECT_EQ(Layers.Plays[2].ulOwner, 0x55u);
    EXPECT_EQ(Layers.Plays[2].ulArgument, 0x66u);

    // The handle of a MultiLayer is the address word of its instance, so the test can look at the
    // slots directly.
    const SND_tdstMultiLayerInstance* pInstance =
        appWordToPointer<SND_tdstMultiLayerInstance>(u32(lInstance));
    // Each slot holds the handle its layer's play returned, and -1 where nothing plays. Pausing,
    // resuming and stopping pass over the -1.
    EXPECT_EQ(pInstance->pSlots[0], 101);
    EXPECT_EQ(pInstance->pSlots[1], -1);
    EXPECT_EQ(pInstance->ulOwner, 0x55u);
    EXPECT_EQ(SND_g_stMultiLayerRow.pfnGetPosition(lInstance), -1.0f); // several layers: no position
    SND_g_stMultiLayerRow.pfnPause(lInstance);
    SND_g_stMultiLayerRow.pfnResume(lInstance);
    EXPECT_EQ(Layers.Pauses, (std::vector<s32>{101, 102, 103}));
    EXPECT_EQ(Layers.Resumes, (std::vector<s32>{101, 102, 103}));
    SND_g_stMultiLayerRow.pfnStop(lInstance);
    EXPECT_EQ(Layers.Stops, (std::vector<s32>{101, 102, 103}));

    Values.ulFlags = 1u << 4; // bit set: the switched layer plays, the inverted one is muted
    Layers.Plays.clear();
    const s32 lSecond = Play(Caller);
    ASSERT_EQ(Layers.Plays.size(), 3u);
    EXPECT_EQ(Layers.Plays[1].Record.lLevel, -2 * kLayerDb);
    EXPECT_EQ(Layers.Plays[2].Record.lLevel, -96 * kLayerDb);
    SND_g_stMultiLayerRow.pfnStop(lSecond);
}

TEST_F(MultiLayer, PlayRefusesLayerCountsAndStopsWhatStartedOnAFailure)
{
    ASSERT_TRUE(Load(Build({}, 0)));
    EXPECT_EQ(Play(PlainParams()), -1);
    EXPECT_EQ(Play(PlainParams()), -1);
    // Two plays but one line: this message is held back the second time.
    EXPECT_EQ(Printed(),
              std::vector<std::string>{" Invalid static parameters for resource : \nMULTILAYER : Trying to "
                                       "play a MultiLayer with no layer.\n)\n"});

    ASSERT_TRUE(Load({kVolumeLayer}));
    Debug.Clear();
    Resource.ulLayerCount = Resource.ulSlotCount = 17; // only a resource made by hand can hold them
    EXPECT_EQ(Play(PlainParams()), -1);
    Resource.lType = SND_C_lTypeTheme;
    EXPECT_EQ(Play(PlainParams()), -1);
    EXPECT_TRUE(Printed().empty());
    EXPECT_TRUE(Layers.Plays.empty());

    // Loading again also clears the layer count and type that were set by hand above.
    ASSERT_TRUE(Load({kVolumeLayer, LayerSpec{2, -1, 0, {}}, LayerSpec{3, -1, 0, {}}}));
    Layers.ulFailPlayOf = 3;
    EXPECT_EQ(Play(PlainParams()), -1);
    EXPECT_EQ(Layers.Plays.size(), 2u);
    // The third layer fails after two have started, so exactly those two are stopped and the play
    // as a whole answers -1.
    EXPECT_EQ(Layers.Stops, (std::vector<s32>{101, 102}));
}

TEST_F(MultiLayer, OneLayerGivesItsPositionAndLength)
{
    ASSERT_TRUE(Load({LayerSpec{2, -1, 0, {}}}));
    // The length of the single layer's resource: 2.5 + 2. With more than one layer the answer is
    // -1, as for the position.
    EXPECT_EQ(SND_fn_fGetMultiLayerLength(&Resource), 4.5f);
    const s32 lInstance = Play(PlainParams());
    EXPECT_EQ(SND_g_stMultiLayerRow.pfnGetPosition(lInstance), 1.02f);
    SND_g_stMultiLayerRow.pfnStop(lInstance);

    ASSERT_TRUE(Load({kVolumeLayer, LayerSpec{2, -1, 0, {}}}));
    EXPECT_EQ(SND_fn_fGetMultiLayerLength(&Resource), -1.0f);
}

TEST_F(MultiLayer, ParametersAndUpdatesDropEndedLayersAndEndWithTheLast)
{
    ASSERT_TRUE(Load({kVolumeLayer, LayerSpec{2, -1, 0, {}}, LayerSpec{3, 7, 0, {}}}));
    // The first layer starts at -10 dB and the third is muted, as bit 7 is clear. The update below
    // must visibly change both.
    Values.a32_lValues[3] = 0;
    const s32 lInstance = Play(PlainParams());
    ASSERT_NE(lInstance, -1);
    const SND_tdstMultiLayerInstance* pInstance =
        appWordToPointer<SND_tdstMultiLayerInstance>(u32(lInstance));

    // New parameters through row 7 (the fetched global parameters): layer 1
    // refuses and ends, the others are reshaped.
    SND_g_MultiLayerParams = {};
    SND_g_MultiLayerParams.a32_lValues[3] = 100;
    SND_g_MultiLayerParams.ulFlags = 1u << 7;
    Layers.Refuses[102] = true;
    SND_tdstVoiceParams Update = PlainParams();
    Update.lLevel = -kLayerDb;
    EXPECT_TRUE(
        SND_g_stMultiLayerRow.pfnSetParams(lInstance, reinterpret_cast<SND_tdstPlayRecord*>(&Update), 0));
    // Layer 1 is still asked this once; its refusal then empties its slot, so later calls pass
    // over it.
    EXPECT_EQ(Layers.ParamCalls, (std::vector<s32>{101, 102, 103}));
    EXPECT_EQ(Layers.LastParams[101].lLevel, -kLayerDb);
    EXPECT_EQ(Layers.LastParams[103].lLevel, -kLayerDb);
    EXPECT_EQ(pInstance->pSlots[1], -1);

    // Curves that fail leave the layer the caller's record.
    Values.a32_lValues[3] = 0;
    // Reaches the loaded curve through its address word and changes it while the instance plays.
    SND_tdstMultiLayerCurve* pCurve = appWordToPointer<SND_tdstMultiLayerCurve>(Resource.pLayers[0].ulCurves);
    pCurve->ulParameterId = 40;
    EXPECT_TRUE(SND_fn_bSetMultiLayerParams(const_cast<SND_tdstMultiLayerInstance*>(pInstance), &Update,
                                            &Values, nullptr));
    // Had the curve been applied, its -10 dB at value 0 would have made this -11 dB.
    EXPECT_EQ(Layers.LastParams[101].lLevel, -kLayerDb);
    // Put back because the play further down would otherwise fail: an invalid curve is fatal when
    // starting, though not when updating.
    pCurve->ulParameterId = 3;

    // Markers: ended layers are skipped; one refusal makes the answer false.
    EXPECT_TRUE(SND_g_stMultiLayerRow.pfnUpdateWaveMarkers(lInstance, nullptr));
    Layers.Refuses[103] = true;
    EXPECT_FALSE(SND_g_stMultiLayerRow.pfnUpdateWaveMarkers(lInstance, nullptr));
    Layers.Refuses[103] = false;

    // An update answers true at the first layer still playing.
    EXPECT_TRUE(SND_g_stMultiLayerRow.pfnUpdate(lInstance, nullptr));
    // The first true answer ends the walk, so 103 is not asked. A layer that has ended may thus go
    // unnoticed while an earlier one plays.
    EXPECT_EQ(Layers.Updates, (std::vector<s32>{101}));
    Layers.Refuses[101] = true;
    EXPECT_TRUE(SND_g_stMultiLayerRow.pfnUpdate(lInstance, nullptr));
    EXPECT_EQ(Layers.Updates, (std::vector<s32>{101, 101, 103}));
    // The last layer ends: the MultiLayer ends and frees itself.
    Layers.Refuses[103] = true;
    // The instance is gone after this answer, so neither lInstance nor pInstance may be used
    // again.
    EXPECT_FALSE(SND_g_stMultiLayerRow.pfnUpdate(lInstance, nullptr));
    EXPECT_EQ(Layers.Updates, (std::vector<s32>{101, 101, 103, 103}));
    EXPECT_TRUE(Layers.Stops.empty()); // nothing was left to stop

    // Parameters that no layer accepts end it the same way.
    const s32 lSecond = Play(PlainParams());
    ASSERT_NE(lSecond, -1);
    // The double's play does not look at Refuses, which is why the second instance could start at
    // all. Now every layer refuses its parameters.
    Layers.Refuses = {{101, true}, {102, true}, {103, true}};
    EXPECT_FALSE(
        SND_g_stMultiLayerRow.pfnSetParams(lSecond, reinterpret_cast<SND_tdstPlayRecord*>(&Update), 0));
}
