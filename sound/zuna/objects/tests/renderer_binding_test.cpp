// The renderer binding's hooks; its hardware-voice entries are the SAS
// hardware voices' own (tested with them).
#include "sound/zuna/objects/snd_renderer_binding.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

namespace
{
class RendererBinding : public SoundTest
{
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
} // namespace
