// The skinned-draw set-up on the console: the render back end offers it while
// the render device's interface exists, and a skeletal instance's set-up
// lands in the frame's display list and the render-state cache.
#include "core/tests/support/object_fixture.h"
#include "engine/mesh/skeletal_mesh.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_device.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_backend.h"
#include "platform/psp/tests/support/display_list_test.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using namespace host::ge;
using M = PSPDisplayListManager;

// Each test gets a fresh display-list manager and a new render device. One test follows the
// skinned-draw lookup through the device's Init, the list manager's Start and Exit. The other runs
// an instance's set-up between Lock and Unlock, then decodes the current display list and inspects
// the cached render state.
class SkinnedDrawSetUp : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        ResetDisplayListTest();
        M::Init();
        Device = new (Package(), FName::FromText("Device", 1)) UPSPRenderDevice;
    }
    void TearDown() override
    {
        // A test may already have called Exit itself, so it runs here only while the interface
        // pointer is set.
        if (GPSPRenderInterface) Device->Exit(nullptr);
        EndDisplayListTest();
        ObjectSystemTest::TearDown();
    }
    UPackage* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("SkinTests", 1)); }

    UPSPRenderDevice* Device = nullptr;
};

TEST_F(SkinnedDrawSetUp, TheDeviceMakesTheSetUpReachableForItsLife)
{
    EXPECT_EQ(RenderBackendFor(RBP_SkinnedDraw), nullptr);
    ASSERT_EQ(Device->Init(), 1);
    EXPECT_EQ(RenderBackendFor(RBP_SkinnedDraw), &GPSPRenderBackend);
    EXPECT_FALSE(GPSPRenderBackend.IsDrawingStarted());
    M::Start();
    EXPECT_TRUE(GPSPRenderBackend.IsDrawingStarted());
    Device->Exit(nullptr);
    EXPECT_EQ(RenderBackendFor(RBP_SkinnedDraw), nullptr);
}

TEST_F(SkinnedDrawSetUp, TheSetUpGoesIntoTheFrameAndTheStateCache)
{
    ASSERT_EQ(Device->Init(), 1);
    FPSPRenderInterface::GFirstFrameDone = 1;
    USkeletalMeshInstance* Instance = new (Package(), FName::FromText("Instance", 1)) USkeletalMeshInstance;
    PSPRenderState& State = GPSPRenderInterface->RenderState;
    // Cleared first, so a dirty bit found at the end was raised after this point.
    State.Dirty = 0;
    // Depth write must end up cleared and two-sided must survive, while alpha test starts unset
    // and must be added.
    State.Cached.Flags = PSPMaterialRecord::kDepthWrite | PSPMaterialRecord::kTwoSided;

    FRenderInterface* RI = Device->Lock(nullptr, 0, nullptr);
    // Both addresses are read inside the lock, so commands written by Lock or Unlock stay out of
    // the compared range.
    const u32 From = host::GuWriteAddress();
    Instance->BeginSkinnedDrawState();
    const u32 To = host::GuWriteAddress();
    Device->Unlock(RI);

    std::vector<Decoded> Written;
    for (const Decoded& C : DecodeList(host::GeAddress(M::m_displayLists[M::m_currentList])).Commands)
        if (C.Address >= From && C.Address < To) Written.push_back(C);
    // The loop below indexes five entries, so a shorter result has to stop the test here.
    ASSERT_EQ(Written.size(), 5u);
    const uint8_t Ops[] = {CMAT, AMC, AMA, DMC, SMC};
    // A GE command carries 24 bits of argument, so opaque white ambient takes two: 0xFFFFFF for
    // colour and 0xFF for alpha.
    const u32 Arguments[] = {0, 0xFFFFFF, 0xFF, 0xFFFFFF, 0xFFFFFF};
    for (size_t i = 0; i < 5; i++)
    {
        EXPECT_EQ(Written[i].Op, Ops[i]) << i;
        EXPECT_EQ(Written[i].Argument, Arguments[i]) << i;
    }
    EXPECT_EQ(State.Cached.BlendMode, 2);
    EXPECT_EQ(State.Cached.Flags & PSPMaterialRecord::kAlphaTest, PSPMaterialRecord::kAlphaTest);
    EXPECT_EQ(State.Cached.Flags & PSPMaterialRecord::kDepthWrite, 0u);
    EXPECT_EQ(State.Cached.Flags & PSPMaterialRecord::kTwoSided, PSPMaterialRecord::kTwoSided) << "kept";
    EXPECT_NE(State.Dirty & PSPRenderState::DirtyBlend, 0u) << "sent by the next draw";
}

} // namespace
