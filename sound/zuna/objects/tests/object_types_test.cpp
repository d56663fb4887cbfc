/*
 * Checks object types with their volumes and fades, the listener, volume groups, and the voice
 * parameter record filled from them. One fixture sets up the type table and listener list around
 * each test; a second builds on it with a registered type, its callbacks, a listener, an event and
 * an instance. The record tests first compute the record from object and type, then apply the
 * event to it, because the second step adds to what the first one reset. Fades move only when a
 * test advances the manual clock, and reports are compared as exact debug text.
 */
#include "platform/host/kernel/host_clock.h"
#include "sound/zuna/objects/object_types.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/objects/voice_params.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Levels are dB in 16.16 fixed point, so this is one dB and -6 * kDbUnit is -393216.
constexpr s32 kDbUnit = 65536;
// Reports are compared as whole strings, so this prefix has to match the library's text byte for
// byte.
const std::string kWarning = "Warning: an error occured in SND library: ";

class SoundObjectTypes : public SoundTest
{
protected:
    // The base fixture comes up first and goes down last, so the calls on types and listeners run
    // within its lifetime.
    void SetUp() override
    {
        SoundTest::SetUp();
        SND_fn_vInitObjectTypes();
        SND_fn_vResetListeners();
    }
    void TearDown() override
    {
        // Tests leave their listeners and volume groups behind; this removes them so the next test
        // starts from none. The type table goes last, just before the base fixture.
        SND_fn_vRemoveAllListeners();
        SND_fn_vFreeVolumeGroups();
        SND_fn_vDesInitObjectTypes();
        SoundTest::TearDown();
    }

    // As a member it exists before SetUp and outlives TearDown. Advance(1000000) is half of a fade
    // given as 2.0f, so the clock counts microseconds and fades count seconds.
    host::ScopedManualClock Clock;
};

s32 GiveRollOff(SND_tdObjectId, SND_tdstRollOffParams* pOut)
{
    *pOut = {2.0f, -1.0f, 10.0f, 20.0f};
    // A nonzero answer tells SND_fn_vComputeTypeRollOff to use the values; with 0 it would leave
    // the record at its -2 markers.
    return 1;
}

TEST_F(SoundObjectTypes, IdsCountFromTwoAndUnknownIdsStayUnknown)
{
    EXPECT_TRUE(SND_fn_bIsObjectTypeRegistered(0)); // the engine's default type
    EXPECT_EQ(SND_fn_vRegisterObjectCallbacks(nullptr, nullptr), 2u);
    // Looking at unknown ids inserts nothing, so the next id is still fresh.
    SND_fn_vSetTypeVolume(3, -kDbUnit);
    // An unknown id reads as 0 dB, the same as a type whose volume was left alone.
    EXPECT_EQ(SND_fn_lGetTypeVolume(7, true), 0);
    SND_fn_vSetObjectVolume(1234, 4, -kDbUnit);
    EXPECT_FALSE(SND_fn_bIsObjectTypeRegistered(3));
    EXPECT_FALSE(SND_fn_bIsObjectTypeRegistered(1));
    EXPECT_EQ(SND_fn_vRegisterObjectCallbacks(nullptr, nullptr), 3u);
    EXPECT_EQ(SND_fn_vRegisterObjectCallbacks(nullptr, nullptr), 4u);

    // Type 0 is registered but refuses a roll-off callback just as the unregistered 9 does. Text
    // and report marks are cleared on each pass, so each id is judged by its own report.
    for (u32 Invalid : {0u, 9u})
    {
        Debug.Clear();
        SND_fn_vClearReportMarks();
        SND_fn_vSetRetRollOffSoundObjectType(Invalid, GiveRollOff);
        EXPECT_EQ(Debug.Text(), kWarning +
                                    "SND_fn_vSetRetRollOffSoundObjectType has been called with invalid "
                                    "type id.\n");
    }
    // The refused call for type 0 must leave the default type's callback untouched.
    EXPECT_EQ(SND_fn_pGetObjectType(0)->pfnRollOff, nullptr);
    SND_fn_vSetRetRollOffSoundObjectType(2, GiveRollOff);
    EXPECT_EQ(SND_fn_pGetObjectType(2)->pfnRollOff, GiveRollOff);

    // A new engine start counts again.
    SND_fn_vInitObjectTypes();
    EXPECT_EQ(SND_fn_vRegisterObjectCallbacks(nullptr, nullptr), 2u);
}

TEST_F(SoundObjectTypes, RegisteringWithoutTheTypeTableIsRefused)
{
    SND_fn_vDesInitObjectTypes();
    // The second attempt shows that a refused registration leaves no table behind for the next one
    // to use.
    for (int Attempt = 0; Attempt < 2; ++Attempt)
    {
        Debug.Clear();
        SND_fn_vClearReportMarks();
        EXPECT_EQ(SND_fn_vRegisterObjectCallbacks(nullptr, nullptr), SND_C_ulNoObjectType);
        EXPECT_EQ(Debug.Text(), kWarning +
                                    "SND_fn_vRegisterObjectCallbacks has been called before the object "
                                    "types were set up.\n");
        EXPECT_FALSE(SND_fn_bIsObjectTypeRegistered(0));
    }
    // Set up again, the default type comes first.
    SND_fn_vInitObjectTypes();
    EXPECT_TRUE(SND_fn_bIsObjectTypeRegistered(0));
    EXPECT_EQ(SND_fn_vRegisterObjectCallbacks(nullptr, nullptr), 2u);
}

TEST_F(SoundObjectTypes, ObjectVolumesAndTheirFades)
{
    const u32 Type = SND_fn_vRegisterObjectCallbacks(nullptr, nullptr);
    // An object without an entry also reads as 0 dB, so only the record's count shows whether an
    // entry is really gone.
    CTypeObjectInfos* Record = SND_fn_pGetObjectType(Type);
    SND_fn_vSetObjectVolume(77, Type, -6 * kDbUnit);
    EXPECT_EQ(SND_fn_lGetObjectVolume(77, Type, true), -6 * kDbUnit);
    EXPECT_EQ(SND_fn_lGetObjectVolume(78, Type, true), 0);
    // 0 dB is kept as the absence of an entry: setting it takes object 77 out and the count falls
    // to 0.
    SND_fn_vSetObjectVolume(77, Type, 0);
    EXPECT_EQ(Record->stObjectVolumes.ulCount, 0u);
    EXPECT_EQ(SND_fn_lGetObjectVolume(77, Type, true), 0);

    // A fade down to 0 dB removes the entry once read after its end.
    SND_fn_vSetObjectVolume(77, Type, -20 * kDbUnit);
    // The arguments are a target of 0 dB, curve 0 and two seconds, so the level climbs from -20
    // dB. The halfway value depends on the curve, so it is only held between both ends.
    SND_fn_vChangeVolumeForObjectWithFade(77, Type, 0, 0, 2.0f);
    (*Clock).Advance(1000000);
    const s32 Half = SND_fn_lGetObjectVolume(77, Type, true);
    EXPECT_GT(Half, -20 * kDbUnit);
    EXPECT_LT(Half, 0);
    EXPECT_EQ(SND_fn_lGetObjectVolume(77, Type, false), 0); // the target
    (*Clock).Advance(1000000);
    // Order matters here: the entry outlives the end of its fade, and it is the read on the next
    // line that removes it.
    EXPECT_EQ(Record->stObjectVolumes.ulCount, 1u);
    EXPECT_EQ(SND_fn_lGetObjectVolume(77, Type, true), 0);
    EXPECT_EQ(Record->stObjectVolumes.ulCount, 0u);

    // A fade to the target already set applies at once.
    SND_fn_vChangeVolumeForObjectWithFade(5, Type, -3 * kDbUnit, 0, 1.0f);
    SND_fn_vChangeVolumeForObjectWithFade(5, Type, -3 * kDbUnit, 0, 1.0f);
    EXPECT_EQ(SND_fn_lGetObjectVolume(5, Type, true), -3 * kDbUnit);
    SND_fn_vSetObjectVolume(6, Type, -kDbUnit);
    // Removing object 5 leaves object 6 with its entry; dropping then empties the type as a whole.
    SND_fn_vRemoveObjectVolume(5, Type);
    EXPECT_EQ(Record->stObjectVolumes.ulCount, 1u);
    SND_fn_vDropObjectVolumes(Type);
    EXPECT_EQ(Record->stObjectVolumes.ulCount, 0u);
}

TEST_F(SoundObjectTypes, TypeVolumeFades)
{
    const u32 Type = SND_fn_vRegisterObjectCallbacks(nullptr, nullptr);
    SND_fn_vSetTypeVolume(Type, -6 * kDbUnit);
    SND_fn_vSetTypeVolumeWithFade(Type, -30 * kDbUnit, 1, 2.0f); // curve 1: linear in dB
    // No time has passed, so the level still sits near the old -6 dB; the tolerance is half a dB.
    EXPECT_NEAR(SND_fn_lGetTypeVolume(Type, true), -6 * kDbUnit, kDbUnit / 2);
    (*Clock).Advance(1000000);
    const s32 Half = SND_fn_lGetTypeVolume(Type, true);
    // The middle of a straight line from -6 to -30 dB would be -18 dB; the test only asks for a
    // level strictly between the ends.
    EXPECT_LT(Half, -6 * kDbUnit);
    EXPECT_GT(Half, -30 * kDbUnit);
    // With false, a fading type gives its start level, whereas a fading object gives its target.
    // Callers can't treat the two getters alike.
    EXPECT_EQ(SND_fn_lGetTypeVolume(Type, false), -6 * kDbUnit); // the start while fading
    (*Clock).Advance(1000000);
    EXPECT_EQ(SND_fn_lGetTypeVolume(Type, true), -30 * kDbUnit);
    EXPECT_EQ(SND_fn_lGetTypeVolume(Type, false), -30 * kDbUnit);
    // A fade time of 0 takes effect without any clock advance.
    SND_fn_vSetTypeVolumeWithFade(Type, -3 * kDbUnit, 0, 0.0f);
    EXPECT_EQ(SND_fn_lGetTypeVolume(Type, true), -3 * kDbUnit);
}

// A zero vector has no direction to normalise, which forces the listener code to fall back to axes
// of its own.
void ZeroAxis(void*, float* pOut)
{
    pOut[0] = pOut[1] = pOut[2] = 0.0f;
}
// Length 3 along the third axis; the frame has to shorten it to exactly 1.
void LongAxis(void*, float* pOut)
{
    pOut[0] = 0.0f;
    pOut[1] = 0.0f;
    pOut[2] = 3.0f;
}

TEST_F(SoundObjectTypes, OneListenerWithUnitAxes)
{
    const intptr_t Listener = SND_fn_lAddListener();
    EXPECT_NE(Listener, -1);
    // Only one listener can exist at a time, so the second request gives -1 and a report whose
    // message is empty.
    EXPECT_EQ(SND_fn_lAddListener(), -1);
    EXPECT_EQ(Debug.Text(), kWarning + "\n");

    SND_tdstListenerFrame Frame;
    SND_fn_vGetListenerFrame(SND_fn_pFirstListener(), &Frame);
    // No callbacks have been registered yet, so the first axis points along the third coordinate
    // and the second along the first.
    EXPECT_EQ(Frame.a3_fAxis1[2], 1.0f); // the defaults
    EXPECT_EQ(Frame.a3_fAxis2[0], 1.0f);

    // With callbacks that answer zero, the fallback axes are X and Y, which differ from the
    // defaults used without callbacks.
    const SND_tdstListenerCallbacks Zero = {ZeroAxis, ZeroAxis, ZeroAxis, ZeroAxis};
    SND_fn_vRegisterListenerCallbacks(&Zero);
    SND_fn_vGetListenerFrame(SND_fn_pFirstListener(), &Frame);
    const float X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    // A byte comparison is stricter than ==: a component of -0.0 would fail it.
    EXPECT_EQ(std::memcmp(Frame.a3_fAxis1, X, sizeof(X)), 0);
    EXPECT_EQ(std::memcmp(Frame.a3_fAxis2, Y, sizeof(Y)), 0);
    // The last two callbacks supply the axes; the first two stay at zero and have no effect on the
    // checked one.
    const SND_tdstListenerCallbacks Long = {ZeroAxis, ZeroAxis, LongAxis, LongAxis};
    SND_fn_vRegisterListenerCallbacks(&Long);
    SND_fn_vGetListenerFrame(SND_fn_pFirstListener(), &Frame);
    EXPECT_EQ(std::memcmp(Frame.a3_fAxis1, Z, sizeof(Z)), 0);

    SND_fn_vRemoveAllListeners();
    EXPECT_EQ(SND_fn_pFirstListener(), nullptr);
    // The limit counts living listeners, so adding works again after the removal.
    EXPECT_NE(SND_fn_lAddListener(), -1);
}

TEST_F(SoundObjectTypes, VolumeGroups)
{
    SND_tdstVolumeGroup* Group = SND_fn_pCreateVolumeGroup();
    EXPECT_EQ(SND_fn_fGetVolumeGroupValue(Group), 0.0f);
    SND_fn_vSetVolumeGroupValue(Group, -3.5f);
    EXPECT_EQ(SND_fn_fGetVolumeGroupValue(Group), -3.5f);
    // The float value in dB is also kept in 16.16 form for the level sums: -3.5 x 65536 = -229376.
    EXPECT_EQ(Group->lLevel, -229376);
    // A null group is accepted: setting it has no effect to observe and reading it gives 0 dB.
    SND_fn_vSetVolumeGroupValue(nullptr, -1.0f);
    EXPECT_EQ(SND_fn_fGetVolumeGroupValue(nullptr), 0.0f);
}

// ---------------------------------------------------------------------------
// The voice parameter record

float GExtraInput = 0.0f;
// What GiveMultiLayer answers for index 3. Callbacks are plain functions and can't reach the
// fixture, so tests steer them through these globals, which SetUp resets.
s32 GMultiLayerAnswer = 0;

// The first coordinate repeats the object id, so a position of 40.0 proves that object 40 was
// asked.
void GivePosition(SND_tdObjectId Object, float* pOut)
{
    pOut[0] = float(Object);
    pOut[1] = 2.0f;
    pOut[2] = 3.0f;
}
void GiveExtra(SND_tdObjectId, const void*, float* pPitch, float* pVolume, float* pPan)
{
    // The caller passes null for an input the event doesn't use, so each pointer is tested before
    // writing.
    for (float* Out : {pPitch, pVolume, pPan})
        if (Out) *Out = GExtraInput;
}
// Adding the index makes each answer show which parameter was asked for: index 13 gives 113.
s32 GiveParameter(SND_tdObjectId, s32 lIndex)
{
    return 100 + lIndex;
}
// Kind 0 asks for a value and kind 1 for a flag. Away from index 3 the kind itself is the answer,
// so values read 0 and flags read as set.
s32 GiveMultiLayer(SND_tdObjectId, s32 lIndex, s32 lKind)
{
    return lIndex == 3 ? GMultiLayerAnswer : lKind;
}
// Answers 0 so that it can be told apart from the 1 recorded for a sound without an object.
s32 Inaudible(SND_tdObjectId, const SND_tdstListener*)
{
    return 0;
}

// Adds to the base fixture one type with callbacks and a volume group, plus an event, an instance
// and a record that each test changes as needed.
class SoundVoiceParams : public SoundObjectTypes
{
protected:
    void SetUp() override
    {
        SoundObjectTypes::SetUp();
        // Callbacks not named below stay null; velocity is one of them, and the position test
        // expects it to read as zero.
        SND_tdstObjectCallbacks Callbacks{};
        Callbacks.pfnPosition = GivePosition;
        Callbacks.pfnExtraValues = GiveExtra;
        Callbacks.pfnGameParameter = GiveParameter;
        Callbacks.pfnMultiLayerParameter = GiveMultiLayer;
        Callbacks.pfnAudibility = Inaudible;
        Group = SND_fn_pCreateVolumeGroup();
        Type = SND_fn_vRegisterObjectCallbacks(&Callbacks, Group);
        SND_fn_lAddListener();
        std::memset(&Event, 0, sizeof(Event));
        // With both flags set, applying the event adds neither the no-Doppler nor the
        // not-positioned mark, so a test that finds one knows its cause.
        Event.ulFlags = SND_C_ulEventDoppler | SND_C_ulEventPositioned;
        std::memset(&Instance, 0, sizeof(Instance));
        Instance.pEvent = &Event;
        Instance.Object = 40;
        Instance.ulType = Type;
        // 1.0 in 16.16, so pitch results show the event's part alone.
        Instance.lPitchFactor = 65536;
        // A recognisable fill: a field that still reads 0x55555555 was never written.
        std::memset(&Params, 0x55, sizeof(Params));
        GExtraInput = 0.0f;
        GMultiLayerAnswer = 0;
    }

    // An Extra event of the type with coefficients A and B.
    void Extra(s32 lType, s32 lA, s32 lB, float fInput)
    {
        Event.lType = lType;
        Event.a10_ulWords[0] = u32(lA);
        Event.a10_ulWords[1] = u32(lB);
        // -2 marks a roll-off word as not given. Left at zero, the four words would count as the
        // event's own roll-off and replace the type's.
        for (u32 i = 5; i < 9; ++i)
            Event.a10_ulWords[i] = u32(-2);
        GExtraInput = fInput;
    }

    SND_tdstVolumeGroup* Group = nullptr;
    u32 Type = 0;
    SND_tdstEvent Event;
    SND_tdstEventContext Instance;
    SND_tdstVoiceParams Params;
};

TEST_F(SoundVoiceParams, SoundWithoutObject)
{
    SND_fn_vComputeVoiceParams(-1, SND_C_NoObject, Type, &Params);
    EXPECT_EQ(Params.ucPan, 64);
    // Exactly the not-positioned and no-Doppler marks, with no roll-off mark beside them.
    EXPECT_EQ(Params.ulFlags, 3u);
    const float Zero[3] = {0, 0, 0};
    EXPECT_EQ(std::memcmp(Params.a3_fPosition, Zero, sizeof(Zero)), 0);
    EXPECT_EQ(std::memcmp(Params.a3_fVelocity, Zero, sizeof(Zero)), 0);
    EXPECT_EQ(Params.stChannelRollOffs.ulCount, 0x55555555u); // no roll-off step
    // Without an object the audibility callback isn't asked; it would have answered 0.
    EXPECT_EQ(Params.a1_stListeners[0].lAudibility, 1);
    EXPECT_EQ(Params.lLevel, 0);
    EXPECT_EQ(Params.ulExtraValid, 0u);
}

TEST_F(SoundVoiceParams, ObjectPositionRollOffAndAudibility)
{
    SND_fn_vSetRetRollOffSoundObjectType(Type, GiveRollOff);
    SND_fn_vComputeVoiceParams(-1, 40, Type, &Params);
    EXPECT_EQ(Params.a3_fPosition[0], 40.0f);
    EXPECT_EQ(Params.a3_fVelocity[0], 0.0f);
    // Equality also rules out the no-Doppler mark, which a sound speed of 0 would have set.
    EXPECT_EQ(Params.ulFlags, SND_C_ulParamsTypeRollOff);
    EXPECT_EQ(Params.stRollOff.DistSatur, 2 * 65536);
    EXPECT_EQ(Params.stRollOff.DistInaudible, 20 * 65536);
    // The type has no channel callback, so the table holds its 11 prepared entries, numbered 0 to
    // 10, with -1 in each roll-off field.
    EXPECT_EQ(Params.stChannelRollOffs.ulCount, 11u);
    EXPECT_EQ(Params.stChannelRollOffs.a11_stChannels[10].ulChannel, 10u);
    EXPECT_EQ(Params.stChannelRollOffs.a11_stChannels[10].stRollOff.DistSatur, -1);
    EXPECT_EQ(Params.a1_stListeners[0].lAudibility, 0);

    // Emitters in the object's frame.
    SND_fn_pGetObjectType(Type)->lEmitterMode = 0;
    // In mode 0 the emitter's local position is carried through the object's axes and added to its
    // position; the 2.0 expected is the object's own second coordinate.
    SND_fn_vComputeVoiceParams(0, 40, Type, &Params);
    EXPECT_EQ(Params.a3_fPosition[1], 2.0f);
}

TEST_F(SoundVoiceParams, EventLevelsPitchAndRollOff)
{
    SND_fn_vComputeVoiceParams(-1, 40, Type, &Params);
    // The three volumes are set after the record was computed because only the apply step reads
    // them: -2 - 3 - 4 = -9 dB.
    SND_fn_vSetVolumeGroupValue(Group, -2.0f);
    SND_fn_vSetTypeVolume(Type, -3 * kDbUnit);
    SND_fn_vSetObjectVolume(40, Type, -4 * kDbUnit);
    Event.lType = 1;
    Event.a10_ulWords[3] = 0x8000; // pitch factor 0.5
    Event.a10_ulWords[4] = u32(3 * 65536);
    for (u32 i = 5; i < 8; ++i)
        Event.a10_ulWords[i] = u32(-2);
    // 2.0 from the instance times 0.5 from the event gives a pitch of 1.0, or 65536.
    Instance.lPitchFactor = 0x20000;
    SND_fn_vApplyEventParams(&Instance, &Params);
    EXPECT_EQ(Params.lLevel, -9 * kDbUnit);
    EXPECT_EQ(Params.lPitch, 65536);
    EXPECT_EQ(Params.stRollOff.DistSatur, 3 * 65536);
    // One given word makes the whole roll-off the event's own; the three words left at -2 take the
    // defaults, here -1, and not the type's values.
    EXPECT_EQ(Params.stRollOff.BackGround, -1);
    EXPECT_EQ(Params.stChannelRollOffs.a11_stChannels[0].stRollOff.DistSatur, -2);
    EXPECT_EQ(Params.ulFlags & 3u, 0u);

    // Applying again without recomputing is enough for the flags, which are only added. It would
    // add the levels a second time, so those aren't checked here.
    Event.ulFlags = 0; // neither Doppler nor positioned
    SND_fn_vApplyEventParams(&Instance, &Params);
    EXPECT_EQ(Params.ulFlags & 3u, 3u);
}

TEST_F(SoundVoiceParams, ExtraEvents)
{
    // Pitch: (input x A + B) x pitch below 1 falls back to 1.0.
    SND_fn_vComputeVoiceParams(-1, 40, Type, &Params);
    // 2.0 x -1.0 + 0 is -2.0, below the smallest pitch allowed, so a report is made and 1.0 is
    // used.
    Extra(5, -65536, 0, 2.0f);
    SND_fn_vApplyEventParams(&Instance, &Params);
    EXPECT_EQ(Params.lPitch, 65536);
    EXPECT_EQ(Debug.Text(), kWarning +
                                "The resulting pitch of the Extra_Pitch event callback was below 0. "
                                "Verify Coefficient A and B of the Extra Pitch (or Extra All) event\n");
    // 1.5 x 1.0 gives 0x18000. The record needs no recompute because each apply starts the pitch
    // afresh from the instance.
    Extra(5, 65536, 0, 1.5f);
    SND_fn_vApplyEventParams(&Instance, &Params);
    EXPECT_EQ(Params.lPitch, 0x18000);

    // Pan: mapped to 200, kept at 128, and the sound is no longer positioned.
    SND_fn_vComputeVoiceParams(-1, 40, Type, &Params);
    // Recomputing cleared the flags, so the not-positioned mark found below comes from the pan
    // input alone.
    Extra(7, 100 * 65536, 0, 2.0f);
    SND_fn_vApplyEventParams(&Instance, &Params);
    EXPECT_EQ(Params.ucPan, 128);
    EXPECT_EQ(Params.ulFlags & SND_C_ulParamsNotPositioned, SND_C_ulParamsNotPositioned);

    // Volume: above 0 dB ignored, within the range added, below it silence.
    struct Case
    {
        float Input;
        s32 Level;
    };
    const Case Cases[] = {{1.0f, 0}, {-6.0f, -6 * kDbUnit}, {-200.0f, SND_C_lLevelFloor}};
    for (const Case& C : Cases)
    {
        // Levels accumulate in the record, so each case needs a freshly computed one.
        SND_fn_vComputeVoiceParams(-1, 40, Type, &Params);
        Extra(6, 65536, 0, C.Input);
        SND_fn_vApplyEventParams(&Instance, &Params);
        EXPECT_EQ(Params.lLevel, C.Level) << C.Input;
    }
}

TEST_F(SoundVoiceParams, ExtraAndMultiLayerParameters)
{
    SND_fn_vComputeVoiceParams(-1, 40, Type, &Params);
    // Type 2 has neither its own roll-off nor an Extra input, which leaves only the parameter
    // fetch to observe.
    Event.lType = 2;
    Event.ulFlags |= SND_C_ulEventExtraParams;
    // Bits 0 and 2 for the first read of this instance, bit 13 for later ones. Slot 1 is in
    // neither mask and keeps its fill.
    Event.ulFirstExtraMask = 0x5;
    Event.ulLaterExtraMask = 0x2000;
    SND_fn_vApplyEventParams(&Instance, &Params);
    EXPECT_EQ(Params.ulExtraValid, 1u);
    EXPECT_EQ(Params.a14_lExtra[0], 100);
    EXPECT_EQ(Params.a14_lExtra[2], 102);
    EXPECT_EQ(Params.a14_lExtra[1], 0x55555555);
    // Called directly because the apply step skips the fetch while the record is still marked
    // valid.
    SND_fn_vFetchExtraParams(&Instance, &Params); // later updates use the second mask
    EXPECT_EQ(Params.a14_lExtra[13], 113);

    Event.ulMultiLayerValues = 0x9; // parameters 0 and 3
    Event.ulMultiLayerFlags = 0xA;  // flags 1 and 3
    // -1 spoils both value 3 and flag 3: each becomes 0, leaving only flag 1. The two failures
    // leave a single report in the text.
    GMultiLayerAnswer = -1;
    SND_fn_vFetchMultiLayerParams(40, Type, &Instance);
    EXPECT_EQ(SND_g_MultiLayerParams.a32_lValues[0], 0);
    EXPECT_EQ(SND_g_MultiLayerParams.a32_lValues[3], 0);
    EXPECT_EQ(SND_g_MultiLayerParams.ulFlags, 0x2u);
    EXPECT_EQ(Debug.Text(), " Invalid dynamic parameters for resource : The parameter returned for this "
                            "MultiLayer resource is invalid (default value was returned).\n");
    GMultiLayerAnswer = 9;
    SND_fn_vFetchMultiLayerParams(40, Type, &Instance);
    EXPECT_EQ(SND_g_MultiLayerParams.a32_lValues[3], 9);
    // Any nonzero answer sets a flag, so 9 sets bit 3 beside bit 1.
    EXPECT_EQ(SND_g_MultiLayerParams.ulFlags, 0xAu);
}

TEST_F(SoundVoiceParams, BitsAndFrames)
{
    u32 Word = 0;
    // Bit numbers wrap at 32, so 33 means bit 1 and the word becomes 2.
    SND_fn_vSetBit(33, &Word, 1);
    EXPECT_EQ(Word, 2u);
    EXPECT_TRUE(SND_fn_bTestBit(1, Word));
    SND_fn_vSetBit(1, &Word, 0);
    EXPECT_EQ(Word, 0u);
    const float Origin[3] = {1, 1, 1}, Local[3] = {1, 2, 3}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0},
                Z[3] = {0, 0, 2};
    float Out[3];
    // The axes are used at their given length: 1 + 3 x 2 = 7 in the third coordinate.
    SND_fn_vLocalToWorld(Origin, Local, X, Y, Z, Out);
    EXPECT_EQ(Out[0], 2.0f);
    EXPECT_EQ(Out[1], 3.0f);
    EXPECT_EQ(Out[2], 7.0f);
}

TEST_F(SoundVoiceParams, GroupStopReleasesTheObjectVolumeOfTheLastInstance)
{
    SND_fn_vSetObjectVolume(40, Type, -5 * kDbUnit);
    SND_tdstEventContext Other = Instance;
    // A list of one entry that shares the object and type of Instance. It points at a local
    // variable, so it is emptied again before the test ends.
    SND_g_stEventInstances = {&Other, &Other, 1};
    Instance.ulFlags = SND_C_ulInstanceReleaseVolume;
    SND_fn_vReleaseObjectVolumeOfInstance(&Instance); // another instance still plays
    EXPECT_EQ(SND_fn_lGetObjectVolume(40, Type, true), -5 * kDbUnit);
    SND_g_stEventInstances = {};
    // With no other instance left, the object's volume entry is released and reads as 0 dB.
    SND_fn_vReleaseObjectVolumeOfInstance(&Instance);
    EXPECT_EQ(SND_fn_lGetObjectVolume(40, Type, true), 0);
}
} // namespace
