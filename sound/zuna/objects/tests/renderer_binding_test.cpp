// The renderer binding forwards to the hardware voices; this program supplies
// recording hardware voices in place of the library's bound-late ones.
#include "sound/zuna/objects/snd_renderer_binding.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <string>

namespace
{
struct Call
{
    std::string Name;
    s32 lVoice;
    const void* pArgument;
    bool operator==(const Call&) const = default;
};
std::vector<Call> GCalls;
} // namespace

s32 SND_fn_lCreateHardwareVoice(const void* pDescriptorHolder, const SND_tdstPlayRecord* pRecord)
{
    GCalls.push_back({"create", -1, pDescriptorHolder});
    GCalls.push_back({"record", -1, pRecord});
    return 0x08001000;
}
void SND_fn_vDestroyHardwareVoice(s32 lVoice)
{
    GCalls.push_back({"destroy", lVoice, nullptr});
}
bool SND_fn_bUpdateHardwareVoice(s32 lVoice, const SND_tdstPlayRecord* pRecord)
{
    GCalls.push_back({"update", lVoice, pRecord});
    return true;
}
bool SND_fn_bIsHardwareVoiceAlive(s32 lVoice)
{
    GCalls.push_back({"alive", lVoice, nullptr});
    return lVoice != 5;
}
void SND_fn_vPauseHardwareVoice(s32 lVoice)
{
    GCalls.push_back({"pause", lVoice, nullptr});
}
void SND_fn_vResumeHardwareVoice(s32 lVoice)
{
    GCalls.push_back({"resume", lVoice, nullptr});
}
float SND_fn_fGetHardwareVoicePosition(s32 lVoice)
{
    GCalls.push_back({"position", lVoice, nullptr});
    return 1.5f;
}

namespace
{
class RendererBinding : public SoundTest
{
protected:
    // The calls are kept in the engine heap, which goes with the test.
    void TearDown() override
    {
        std::vector<Call>().swap(GCalls);
        SoundTest::TearDown();
    }
};

TEST_F(RendererBinding, HooksAreTrivial)
{
    CRendererBinding* pBinding = new CRendererBinding;
    ASSERT_NE(pBinding, nullptr);
    EXPECT_TRUE(pBinding->List.IsEmpty());
    EXPECT_TRUE(pBinding->bIsValid());
    pBinding->vShutdown();
    pBinding->vUpdate();
    EXPECT_TRUE(pBinding->bLoadProject());
    delete pBinding;
}

TEST_F(RendererBinding, HardwareVoiceEntriesForwardUnchanged)
{
    CRendererBinding Binding;
    const int Holder = 0;
    SND_tdstPlayRecord Record = {};
    EXPECT_EQ(Binding.lCreateHardwareVoice(&Holder, &Record), 0x08001000);
    EXPECT_TRUE(Binding.bUpdateHardwareVoice(7, &Record));
    EXPECT_TRUE(Binding.bIsHardwareVoiceAlive(7));
    EXPECT_FALSE(Binding.bIsHardwareVoiceAlive(5));
    Binding.vPauseHardwareVoice(7);
    Binding.vResumeHardwareVoice(7);
    EXPECT_EQ(Binding.fGetHardwareVoicePosition(7), 1.5f);
    Binding.vDestroyHardwareVoice(7);
    EXPECT_EQ(GCalls, (std::vector<Call>{{"create", -1, &Holder},
                                         {"record", -1, &Record},
                                         {"update", 7, &Record},
                                         {"alive", 7, nullptr},
                                         {"alive", 5, nullptr},
                                         {"pause", 7, nullptr},
                                         {"resume", 7, nullptr},
                                         {"position", 7, nullptr},
                                         {"destroy", 7, nullptr}}));
}
} // namespace
