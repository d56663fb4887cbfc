// The framework pawn class: its slots, the load step that shares the class
// default's mesh instance, the accessors behind the pawn's byte and name
// slots, the name-index name, the tick-suspended answer, and the natives that
// only read their parameters or reach the pawn's path queries.
#include "framework/tests/support/epawn_fixture.h"

#include "core/tests/support/fatal_check.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class PawnClass : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PC"; }
};

TEST_F(PawnClass, SlotsAccessorsAndTheLoadStep)
{
    static_assert(AEPawn::VirtualSlotCount == APawn::VirtualSlotCount + 10);
    EXPECT_EQ(Pawn->WantsOwnRotation(), 0);
    EXPECT_EQ(Pawn->IsIdleAnimAllowed(), 0);

    // The byte and name slots of the pawn read and write the tag fields.
    APawn* AsPawn = Pawn;
    AsPawn->SetStateCode(7);
    AsPawn->SetStateName(N("Tagged"));
    Pawn->PawnTagName2 = N("Second");
    EXPECT_EQ(Pawn->PawnTagByte, 7);
    EXPECT_EQ(AsPawn->GetStateCode(), 7);
    EXPECT_EQ(AsPawn->GetStateName(), N("Tagged"));
    EXPECT_EQ(AsPawn->GetSubStateName(), N("Second"));
    Pawn->EventNameA = N("IndexMe");
    EXPECT_EQ(static_cast<AActor*>(Pawn)->GetEventNameA(), N("IndexMe"));
    EXPECT_EQ(AsPawn->HasSpecialMode(), 0);
    Pawn->PawnFlags |= PAWN_TickSuspended;
    EXPECT_EQ(AsPawn->HasSpecialMode(), 1);

    // Load: a mesh-drawn pawn without an instance takes its class default's.
    UMeshInstance* Shared = new (Pkg, N("PCShared")) UMeshInstance;
    // The class's default data is no constructed pawn: written through its bytes.
    UObject* Default = Pawn->GetClass()->GetDefaultObject();
    ASSERT_NE(Default, nullptr);
    UMeshInstance*& DefaultInstance = appObjectField(Default, &AActor::MeshInstance);
    UMeshInstance* SavedDefault = DefaultInstance;
    DefaultInstance = Shared;
    Pawn->MeshInstance = nullptr;
    Pawn->DrawType = DT_StaticMesh;
    Pawn->FinishLoad();
    EXPECT_EQ(Pawn->MeshInstance, nullptr) << "not drawn as a mesh";
    Pawn->DrawType = DT_Mesh;
    Pawn->FinishLoad();
    EXPECT_EQ(Pawn->MeshInstance, Shared);
    UMeshInstance* Own = new (Pkg, N("PCOwn")) UMeshInstance;
    Pawn->MeshInstance = Own;
    Pawn->FinishLoad();
    EXPECT_EQ(Pawn->MeshInstance, Own) << "an instance of its own stays";
    DefaultInstance = SavedDefault;
}

TEST_F(PawnClass, NativesThatReadTheirParametersOnly)
{
    alignas(16) u8 Result[32] = {};
    // 618 consumes its one parameter and changes nothing.
    Pawn->AlertLevel = 3;
    Pawn->EPawnFlags = 0x41;
    Pawn->Location = {1, 2, 3, 0};
    FNativeCallResult R = Call(Pawn, &AEPawn::execEmptyNative, "IntConst 12345", Result);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(Pawn->AlertLevel, 3);
    EXPECT_EQ(Pawn->EPawnFlags, 0x41u);
    EXPECT_EQ(Pawn->Location, (FVector{1, 2, 3, 0}));
    EXPECT_TRUE(Pawn->Events.empty());

    // 602: the reached-point test for the point's offset from the pawn.
    Pawn->Location = {100, 0, 0, 0};
    R = Call(Pawn, &AEPawn::execHasReachedPoint, "VectorConst 105 0 0 NoObject", Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), u32(Pawn->HasReachedPoint({5, 0, 0, 0}, nullptr) != 0));
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 1u);
    Call(Pawn, &AEPawn::execHasReachedPoint, "VectorConst 900 0 0 NoObject", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);

    // 613: the path distance, 0 without a path.
    *reinterpret_cast<s32*>(Result) = -1;
    R = Call(Pawn, &AEPawn::execGetPathDistance, "NoObject NoObject", Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(*reinterpret_cast<s32*>(Result), 0);
}

} // namespace
