// Core's public interface in one include, under the names the rest of the
// engine uses: load brackets and package loaders as UObject statics, the
// configuration operations, and the factory priority order.
#include "core/core.h"

#include "core/tests/support/object_fixture.h"

namespace
{
using CoreApiTest = ObjectSystemTest;

class UTestFactory : public UFactory
{
    DECLARE_CLASS(UTestFactory, UFactory, 0, Core)
    UTestFactory() {}
};

TEST_F(CoreApiTest, LoadBracketsAndLoadersAreObjectStatics)
{
    const s32 Depth = GLoadDepth;
    UObject::EnterLoad();
    EXPECT_EQ(GLoadDepth, Depth + 1);
    UObject::LeaveLoad();
    EXPECT_EQ(GLoadDepth, Depth);
    EXPECT_EQ(UObject::FindPackageLoader(nullptr, nullptr, 0x20), nullptr);
    EXPECT_STREQ(UObject::GetLanguageExt(), FObjectConfig::GetLanguageExt());
}

TEST_F(CoreApiTest, FactoryPriorityOrderHoldsAtTheExtremes)
{
    UFactory* Low = CreateObject<UTestFactory>(UTestFactory::StaticClass(), OUTER_Transient,
                                               FName::FromText("Low", 1), 0);
    UFactory* High = CreateObject<UTestFactory>(UTestFactory::StaticClass(), OUTER_Transient,
                                                FName::FromText("High", 1), 0);
    ASSERT_TRUE(Low && High);
    struct Case
    {
        s32 A, B, Sign;
    } Cases[] = {{1, 5, -1}, {5, 1, 1}, {3, 3, 0}, {-0x7FFFFFFF - 1, 0x7FFFFFFF, -1}, {0x7FFFFFFF, -5, 1}};
    for (const Case& C : Cases)
    {
        Low->ImportPriority = C.A;
        High->ImportPriority = C.B;
        const s32 R = CompareFactoryPriority(Low, High);
        EXPECT_EQ((R > 0) - (R < 0), C.Sign) << C.A << " vs " << C.B;
    }
}
} // namespace
