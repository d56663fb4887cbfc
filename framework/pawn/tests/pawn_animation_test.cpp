// The framework pawn's animation control: the default play rate, channel
// placement, the synced pair, aim modes, the bend from a hit, the exit from
// physics mode 9, the alert animation by stimulus direction, and the
// sequence and weapon queries, directly and through their natives.
#include "framework/tests/support/epawn_fixture.h"

#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Each test drives one animation feature of the pawn on a small made-up skeleton, then reads the
// outcome back from the mesh instance's channels, aim fields and bone overrides, or from the pawn
// itself. The expected numbers depend on the bones and sequences that SetUp adds, so changing a
// frame count or the bone order there changes the results further down.
class PawnAnimation : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PA"; }
    void SetUp() override
    {
        EPawnTest::SetUp();
        // The order matters: the bend test finds the bone before "B spine1" by taking its index
        // minus one, which must land on "B spine".
        GiveSkeleton({"Root", "B spine", "B spine1", "B spine2", "B neck", "B head"});
        // The length counts the intervals between frames: (11 - 1) / 10 = 1 s here and (21 - 1) /
        // 10 = 2 s for Run. The synced pair test relies on this one-to-two ratio.
        AddSequence("Walk", 11, 10.0f);     // 1 s
        AddSequence("Run", 21, 10.0f);      // 2 s
        AddSequence("Aim", 11, 10.0f, 0x2); // allows the weapon
        // Every slot gets a name of its own, PA0, PA1 and so on, so a comparison with AnimNameSet
        // shows exactly which slot was chosen.
        for (s32 i = 0; i < PANIM_Count; i++)
            Pawn->AnimNameSet[i] = N(("PA" + std::to_string(i)).c_str());
    }
    // The index goes straight into the array, so the channel must already exist, which means
    // something has been played on it.
    FAnimChannel& Ch(s32 i) { return Skeletal()->Channels[i]; }
    // The rate a channel was played at (its rate over the sequence's own).
    float PlayRate(s32 i) { return Ch(i).Rate / Ch(i).NormRate; }
};

TEST_F(PawnAnimation, ARateOfExactlyOnePlaysAtTheDefaultRate)
{
    Pawn->DefaultAnimRate = 1.5f;
    // The neighbours 0.999 and 1.001 prove that the comparison is exact: they are kept as given,
    // and only 1.0 is replaced by the pawn's 1.5.
    for (const float Rate : {1.0f, 0.999f, 1.001f, 2.0f})
    {
        Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, Rate, 0.0f);
        EXPECT_FLOAT_EQ(PlayRate(0), Rate == 1.0f ? 1.5f : Rate) << Rate;
    }
}

TEST_F(PawnAnimation, ChannelAnimPlacesTheChannelWithoutTweenOrBlend)
{
    Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.0f);
    // Kept from the earlier PlayAnim so the test can show that the native leaves the blend weight
    // as it found it.
    const float Alpha = Ch(0).BlendAlpha;
    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R = Call(Pawn, &AEPawn::execPlayChannelAnim,
                                     "IntConst 0 NameConst Run FloatConst 0.25 FloatConst 2.0", Result);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(Ch(0).Sequence, N("Run"));
    EXPECT_FLOAT_EQ(Ch(0).Frame, 0.25f);
    // NormRate is read after the switch and so belongs to Run; the operand 2.0 is a multiple of
    // that sequence's own speed.
    EXPECT_FLOAT_EQ(Ch(0).Rate, 2.0f * Ch(0).NormRate);
    EXPECT_EQ(Ch(0).TweenRate, 0.0f);
    EXPECT_EQ(Ch(0).BlendAlpha, Alpha);

    // Without a mesh instance nothing happens, even for a valid channel.
    UMeshInstance* Kept = Pawn->MeshInstance;
    // The operands must still be consumed to the end although there is nothing to animate. The
    // pointer is put back before the channel is read again, and the channel must still show Run at
    // 0.25 from the first call.
    Pawn->MeshInstance = nullptr;
    EXPECT_TRUE(Call(Pawn, &AEPawn::execPlayChannelAnim,
                     "IntConst 0 NameConst Walk FloatConst 0.5 FloatConst 1.0", Result)
                    .EndStepped);
    Pawn->MeshInstance = Kept;
    EXPECT_EQ(Ch(0).Sequence, N("Run"));
    EXPECT_FLOAT_EQ(Ch(0).Frame, 0.25f);
}

TEST_F(PawnAnimation, TheSyncedPairEndsTogether)
{
    struct FCase
    {
        float Blend;
        float Together; // seconds both last
        float Alpha;
    };
    // The common time runs linearly between the two lengths, 1 + Blend * (2 - 1), so a blend of
    // 0.5 gives 1.5 s. The last case shows that the time is not clamped, reaching 2.5 s at a blend
    // of 1.5, while the channel's alpha stops at 1.
    for (const FCase& C :
         {FCase{0.0f, 1.0f, 0.0f}, FCase{1.0f, 2.0f, 1.0f}, FCase{0.5f, 1.5f, 0.5f}, FCase{1.5f, 2.5f, 1.0f}})
    {
        Pawn->PlaySyncedPair(N("Walk"), N("Run"), 0.0f, 0.0f, C.Blend);
        EXPECT_EQ(Ch(0).Sequence, N("Walk"));
        EXPECT_EQ(Ch(1).Sequence, N("Run"));
        // Length divided by play rate is the time a sequence really takes. At a blend of 0.5 Walk
        // plays at 1 / 1.5 = 0.667 and Run at 2 / 1.5 = 1.333, so both end after 1.5 s.
        EXPECT_FLOAT_EQ(1.0f / PlayRate(0), C.Together) << C.Blend;
        EXPECT_FLOAT_EQ(2.0f / PlayRate(1), C.Together) << C.Blend;
        EXPECT_FALSE(Ch(0).bLooping);
        EXPECT_FLOAT_EQ(Ch(1).BlendAlpha, C.Alpha) << C.Blend;
    }

    // No common time (a blend that cancels the lengths): no division by
    // zero, both at their own rate.
    Pawn->PlaySyncedPair(N("Walk"), N("Run"), 0.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(PlayRate(0), 1.0f);
    EXPECT_FLOAT_EQ(PlayRate(1), 1.0f);
    // Two sequences without length: nothing plays, and nothing is NaN.
    Pawn->PlaySyncedPair(N("Missing"), N("AlsoMissing"), 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(Ch(0).Rate) && std::isfinite(Ch(1).Rate));
    // Walk is still there from the call before, so the missing names did not replace it.
    EXPECT_EQ(Ch(0).Sequence, N("Walk"));

    // Native 606: the two int parameters change nothing.
    alignas(16) u8 Result[32] = {};
    std::vector<float> Rates;
    for (const char* Ints : {"IntConst 0", "IntConst 77"})
    {
        // The same int fills both int positions, one before each sequence name. The first pass
        // stores its rates at indexes 0 and 1 and the second at 2 and 3, hence the pairs compared
        // after the loop.
        const std::string Operands = std::string(Ints) + " NameConst Walk FloatConst 0.0 " + Ints +
                                     " NameConst Run FloatConst 0.0 FloatConst 0.5";
        const FNativeCallResult R = Call(Pawn, &AEPawn::execPlaySyncedPair, Operands.c_str(), Result);
        ASSERT_TRUE(R.Error.empty()) << R.Error;
        EXPECT_TRUE(R.EndStepped);
        Rates.push_back(PlayRate(0));
        Rates.push_back(PlayRate(1));
    }
    EXPECT_EQ(Rates[0], Rates[2]);
    EXPECT_EQ(Rates[1], Rates[3]);
    EXPECT_FLOAT_EQ(1.0f / Rates[0], 1.5f);
}

TEST_F(PawnAnimation, AimModesByWhich)
{
    struct FCase
    {
        u8 Which;
        s32 Plain;
        s32 Ex;
    };
    // A -1 means that this value of Which selects nothing. The two functions number their modes
    // differently: 1 gives mode 3 in the plain one and mode 2 in the Ex one, and only the Ex one
    // knows 2 and 3.
    const FCase Cases[] = {{0, 1, 6}, {1, 3, 2}, {2, -1, 4}, {3, -1, 5}, {4, -1, -1}};
    const FVector A{1, 0, 0, 0}, B{0, 1, 0, 0};
    for (const FCase& C : Cases)
    {
        // The mode is reset before each call, so a selection that does nothing stays visible as -1
        // instead of showing the previous result.
        Skeletal()->AimMode = -1;
        Pawn->SelectAimMode(C.Which, A, B, 10, 20, 30, 40);
        EXPECT_EQ(Skeletal()->AimMode, C.Plain) << int(C.Which);
        Skeletal()->AimMode = -1;
        Pawn->SelectAimModeEx(C.Which, A, B, 10, 20, 30, 40);
        EXPECT_EQ(Skeletal()->AimMode, C.Ex) << int(C.Which);
    }
    // The second vector is the aim direction and the first the body direction. The limits are
    // passed in degrees and stored in radians, the last of the four as AimLimitBMax.
    EXPECT_EQ(Skeletal()->AimDirection, B);
    EXPECT_FLOAT_EQ(Skeletal()->AimLimitBMax, DegreesToRadians(40));

    // Through the natives, the vectors by reference.
    alignas(16) u8 Result[32] = {};
    Skeletal()->AimMode = -1;
    EXPECT_TRUE(Call(Pawn, &AEPawn::execSelectAimMode,
                     "ByteConst 1 VectorConst 1 2 3 VectorConst 4 5 6 FloatConst 1 FloatConst 2 FloatConst 3 "
                     "FloatConst 4",
                     Result)
                    .EndStepped);
    EXPECT_EQ(Skeletal()->AimMode, 3);
    EXPECT_EQ(Skeletal()->AimBodyDirection, (FVector{1, 2, 3, 0}));
    EXPECT_TRUE(Call(Pawn, &AEPawn::execSelectAimModeEx,
                     "ByteConst 3 VectorConst 1 2 3 VectorConst 4 5 6 FloatConst 1 FloatConst 2 FloatConst 3 "
                     "FloatConst 4",
                     Result)
                    .EndStepped);
    EXPECT_EQ(Skeletal()->AimMode, 5);

    // The player's pawn with the local player's lock: the plain selection does nothing.
    UTestViewport* Player = new (Pkg, N("PAPlayer")) UTestViewport;
    Player->PlayerFlags = PLAYER_AimModeLocked;
    Pawn->LocalPlayer = Player;
    // The lock is set up with three things together: the flag on the player, the pawn's link to
    // that player and the player kind bit on the pawn. The Ex selection ignores the lock and still
    // sets mode 6.
    Pawn->KindFlags |= KF_PlayerKind;
    Skeletal()->AimMode = -1;
    Pawn->SelectAimMode(0, A, B, 10, 20, 30, 40);
    EXPECT_EQ(Skeletal()->AimMode, -1);
    Pawn->SelectAimModeEx(0, A, B, 10, 20, 30, 40);
    EXPECT_EQ(Skeletal()->AimMode, 6);
}

TEST_F(PawnAnimation, BendFromHitMovesSpineAndTurnsNeckAndHead)
{
    // With both amounts zero no override may be added at all, not even an empty one, because the
    // count of exactly four below starts from here.
    Pawn->BendFromHit({1, 0, 0, 0}, 0.0f, 0.0f, 0.3f, 0.1f, 0.2f);
    EXPECT_EQ(Skeletal()->BoneLocalOverrides.Num(), 0) << "nothing to bend";
    EXPECT_EQ(Skeletal()->BoneWorldOverrides.Num(), 0);

    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R =
        Call(Pawn, &AEPawn::execBendFromHit,
             "VectorConst 0 10 0 FloatConst 3.0 FloatConst 20.0 FloatConst 0.3 FloatConst 0.1 FloatConst 0.2",
             Result);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_TRUE(R.EndStepped);
    std::vector<std::string> Bones;
    for (const FBoneOverride& O : Skeletal()->BoneLocalOverrides)
        Bones.push_back(*O.BoneName);
    // The spine bones come first and then neck and head; the fixed indexes 0 to 3 below depend on
    // this order. "B spine" itself is not bent.
    EXPECT_EQ(Bones, (std::vector<std::string>{"B spine1", "B spine2", "B neck", "B head"}));
    ASSERT_EQ(Skeletal()->BoneLocalOverrides.Num(), 4);
    const FBoneOverride& Spine1 = Skeletal()->BoneLocalOverrides[0];
    const FBoneOverride& Spine2 = Skeletal()->BoneLocalOverrides[1];
    // The direction in the preceding bone's frame, scaled by the amount and the factor.
    const FCoords Before1 = Skeletal()->GetBoneCoords(Skeletal()->FindBoneIndex(N("B spine1")) - 1);
    // The amount 3.0 is multiplied by a negative factor, so the spine shifts against the given
    // direction: 10 * 3 * -0.3333 is about -10 units along it, before the change of frame.
    const FVector Want1 = FVector{0, 10, 0, 0}.TransformDirection(Before1) * 3.0f * -0.3333f;
    EXPECT_FLOAT_EQ(Spine1.Location.X, Want1.X);
    EXPECT_FLOAT_EQ(Spine1.Location.Y, Want1.Y);
    EXPECT_FLOAT_EQ(Spine1.LocationFadeInRate, 0.1f);
    EXPECT_FLOAT_EQ(Spine1.LocationFadeOutRate, 0.2f);
    EXPECT_NE(Spine2.Location, (FVector{0, 0, 0, 0}));
    const FBoneOverride& Neck = Skeletal()->BoneLocalOverrides[2];
    const FBoneOverride& Head = Skeletal()->BoneLocalOverrides[3];
    EXPECT_NE(Neck.Rotation, (FRotator{0, 0, 0}));
    EXPECT_NE(Head.Rotation, (FRotator{0, 0, 0}));
    EXPECT_FLOAT_EQ(Neck.RotationFadeInRate, 0.1f);
}

TEST_F(PawnAnimation, ExitSpecialPhysicsOnlyLeavesModeNine)
{
    World->Traces.bClearByDefault = true;
    alignas(16) u8 Result[32] = {};
    for (const u8 Mode : {PHYS_None, PHYS_Walking, PHYS_Falling, PHYS_Last})
    {
        Pawn->PhysicsMode = Mode;
        EXPECT_TRUE(Call(Pawn, &AEPawn::execExitSpecialPhysics, "NameConst Run", Result).EndStepped);
        EXPECT_TRUE(Pawn->PhysicsCalls.empty()) << int(Mode);
        // The count is tested first because channel 0 may not exist yet, and Ch(0) would then
        // index an empty array.
        EXPECT_TRUE(Skeletal()->Channels.Num() == 0 || Ch(0).Sequence != N("Run")) << int(Mode);
    }
    Pawn->PhysicsMode = PHYS_RootMotion;
    // Even in the right mode, an empty sequence name must leave the physics mode alone.
    Pawn->ExitSpecialPhysics(FName(NAME_None));
    EXPECT_TRUE(Pawn->PhysicsCalls.empty()) << "no sequence";

    Pawn->DefaultAnimRate = 0.75f;
    Pawn->Location = {10, 20, 30, 0};
    Pawn->ExitSpecialPhysics(N("Run"));
    EXPECT_EQ(Ch(0).Sequence, N("Run"));
    EXPECT_TRUE(Ch(0).bLooping);
    // The sequence plays at the pawn's DefaultAnimRate, the same replacement that PlayAnim makes
    // for a rate of 1.
    EXPECT_FLOAT_EQ(PlayRate(0), 0.75f);
    ASSERT_EQ(Pawn->PhysicsCalls.size(), 1u);
    EXPECT_EQ(Pawn->PhysicsCalls[0].Mode, PHYS_Walking);
    EXPECT_EQ(Pawn->PhysicsCalls[0].FloorNormal, (FVector{0, 0, 1, 0}));
    EXPECT_EQ(Pawn->Location, (FVector{10, 20, 30, 0})) << "placed at its own location";
}

TEST_F(PawnAnimation, AlertAnimationsByTheDirectionOfTheStimulus)
{
    struct FCase
    {
        FVector Direction;
        s32 Record; // 0 front, 1 back, 2 negative side, 3 positive side
        bool bNear;
        const char* What;
    };
    // The larger of |x| and |y| picks front or back against the sides, and a tie goes to the side.
    // For (30, -100) the y part wins and is negative, which gives record 2. The near range
    // includes its limit: 10000 is near and 10001 is far.
    const FCase Cases[] = {
        {{100, 0, 0, 0}, 0, true, "ahead"},
        {{-100, 50, 0, 0}, 1, true, "behind"},
        {{30, -100, 0, 0}, 2, true, "negative side"},
        {{100, 100, 0, 0}, 3, true, "|x| = |y|, y > 0: the positive side"},
        {{100, -100, 0, 0}, 2, true, "|x| = |y|, y < 0"},
        {{10000, 0, 0, 0}, 0, true, "exactly 10000 units: near"},
        {{10001, 0, 0, 0}, 0, false, "far ahead"},
        {{0, 20000, 0, 0}, 3, false, "far to the positive side"},
    };
    // All three tables are indexed by Record. A near alert moves the pawn 80 units towards the
    // side of the stimulus, a far one 40 units away from it; the yaw depends only on the record. A
    // full turn is 65536, so 16384 is a quarter turn.
    const float NearOffsets[4][2] = {{80, 0}, {-80, 0}, {0, -80}, {0, 80}};
    const float FarOffsets[4][2] = {{-40, 0}, {40, 0}, {0, 40}, {0, -40}};
    const s32 Yaws[4] = {-16384, 16384, 32768, 0};
    for (const FCase& C : Cases)
    {
        Pawn->Rotation = {0, 0, 0};
        // A recognisable value: near alerts must leave it untouched, while far ones replace it
        // with zeros.
        Pawn->DesiredRotation = {1, 2, 3};
        const FName Answer = Pawn->ChooseAlertAnim(nullptr, C.Direction);
        const s32 R = C.Record;
        // The near, far and follow-up names each occupy four consecutive slots in record order, so
        // the record number is simply added to the first slot.
        EXPECT_EQ(Answer, Pawn->AnimNameSet[(C.bNear ? PANIM_AlertNear : PANIM_AlertFar) + R]) << C.What;
        EXPECT_EQ(Pawn->FollowUpAnim, Pawn->AnimNameSet[PANIM_AlertFollowUp + R]) << C.What;
        const float(&Offset)[2] = C.bNear ? NearOffsets[R] : FarOffsets[R];
        EXPECT_EQ(Pawn->PlacementTarget, (FVector{Offset[0], Offset[1], 0, 0})) << C.What;
        EXPECT_EQ(Pawn->PlacementTargetRotation, (FRotator{0, Yaws[R], 0})) << C.What;
        const FRotator WantDesired = C.bNear ? FRotator{1, 2, 3} : FRotator{0, 0, 0};
        EXPECT_EQ(Pawn->DesiredRotation, WantDesired) << C.What;
    }

    // The pawn's own frame: facing +Y, a stimulus along +Y is ahead.
    Pawn->Rotation = {0, 16384, 0};
    EXPECT_EQ(Pawn->ChooseAlertAnim(nullptr, {0, 100, 0, 0}), Pawn->AnimNameSet[PANIM_AlertNear]);

    // From below: U.z -0.95 takes the level branch, -0.995 the one that stops the fall.
    Pawn->Rotation = {0, 0, 0};
    // The x parts complete unit vectors, about 0.312 for -0.95 and 0.0999 for -0.995. Scaled by
    // 100 both stimuli are 100 units away, so only the steepness differs.
    const float Side95 = std::sqrt(1.0f - 0.95f * 0.95f), Side995 = std::sqrt(1.0f - 0.995f * 0.995f);
    Pawn->Velocity = {0, 0, -300, 0};
    // Set to a nonzero value so that the check for zero below proves the branch really writes the
    // target.
    Pawn->PlacementTarget = {5, 5, 5, 0};
    EXPECT_EQ(Pawn->ChooseAlertAnim(nullptr, FVector{Side95, 0, -0.95f, 0} * 100.0f),
              Pawn->AnimNameSet[PANIM_AlertDefault]);
    EXPECT_EQ(Pawn->Velocity.Z, -300.0f);
    EXPECT_EQ(Pawn->PlacementTargetRotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Pawn->PlacementTarget, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Pawn->FollowUpAnim, Pawn->AnimNameSet[PANIM_AlertFollowUp + 1]);
    EXPECT_EQ(Pawn->ChooseAlertAnim(nullptr, FVector{Side995, 0, -0.995f, 0} * 100.0f),
              Pawn->AnimNameSet[PANIM_AlertDefault]);
    // The velocity was still -300 after the level branch, so this call is the one that cleared it.
    // This branch also asks for a quarter turn of yaw.
    EXPECT_EQ(Pawn->Velocity.Z, 0.0f);
    EXPECT_EQ(Pawn->PlacementTargetRotation, (FRotator{0, -16384, 0}));

    // The special sequences, when the animation set has them.
    AddSequence("XxxxCrAlDn0", 5, 10.0f);
    AddSequence("XxxxNtAlBk0", 5, 10.0f);
    AddSequence("XxxxNtAlDn0", 5, 10.0f);
    EXPECT_EQ(Pawn->ChooseAlertAnim(nullptr, {0, 0, 20000, 0}), N("XxxxCrAlDn0")) << "far, from above";
    EXPECT_EQ(Pawn->FollowUpAnim, N("XxxxNtAlBk0"));
    EXPECT_EQ(Pawn->ChooseAlertAnim(nullptr, {0, 0, 100, 0}), Pawn->AnimNameSet[PANIM_AlertDefault]);
    EXPECT_EQ(Pawn->FollowUpAnim, N("XxxxNtAlDn0"));

    // Native 608 answers the name.
    alignas(16) u8 Result[32] = {};
    // The stimulus lies 100 units behind, which is near, so the name written to Result is the one
    // for record 1.
    EXPECT_TRUE(Call(Pawn, &AEPawn::execChooseAlertAnim, "NoObject VectorConst -100 0 0", Result).EndStepped);
    EXPECT_EQ(*reinterpret_cast<FName*>(Result), Pawn->AnimNameSet[PANIM_AlertNear + 1]);
}

TEST_F(PawnAnimation, ApplyAlertRecordTakesTheFirstMatchingRecord)
{
    FAlertDirectionRecord R[4];
    for (s32 i = 0; i < 4; i++)
    {
        // The masks are 1, 2, 4 and 8, and every other field carries the record's index, so each
        // result can be traced to one record.
        R[i].Mask = u8(1 << i);
        R[i].Offset = {float(i), 0, 0, 0};
        R[i].Turn = {0, i, 0};
        R[i].Anim = N(("A" + std::to_string(i)).c_str());
        R[i].FollowUp = N(("F" + std::to_string(i)).c_str());
    }
    // The wanted bits 2 | 4 = 6 match records 1 and 2, and the earlier one in argument order must
    // win.
    EXPECT_EQ(Pawn->ApplyAlertRecord(2 | 4, R[0], R[1], R[2], R[3]), N("A1"));
    EXPECT_EQ(Pawn->FollowUpAnim, N("F1"));
    EXPECT_EQ(Pawn->PlacementTarget, (FVector{1, 0, 0, 0}));
    EXPECT_EQ(Pawn->PlacementTargetRotation, (FRotator{0, 1, 0}));
    EXPECT_EQ(Pawn->ApplyAlertRecord(0, R[0], R[1], R[2], R[3]), N("A3")) << "none matches: the fourth";
}

TEST_F(PawnAnimation, SequenceAndWeaponQueries)
{
    EXPECT_TRUE(Pawn->HasSequence(N("Run")));
    EXPECT_FALSE(Pawn->HasSequence(N("Swim")));

    // Native 605: channel 0's animation holds the sequence.
    alignas(16) u8 Result[32] = {};
    Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.0f);
    // Walk is playing while Run is asked for: the answer is about the animation that holds both,
    // not about the current sequence.
    EXPECT_TRUE(Call(Pawn, &AEPawn::execUsesAnimationOf, "NameConst Run", Result).EndStepped);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 1u);
    // Result still holds 1 from the previous call, so the 0 checked next must have been written by
    // this one.
    Call(Pawn, &AEPawn::execUsesAnimationOf, "NameConst Swim", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);

    // The weapon may be used while channel 0 plays a sequence with flag bit 1.
    Pawn->PlayAnim(0, N("Aim"), 1, 0, 0, 0, 1.0f, 0.0f);
    EXPECT_FALSE(Pawn->CanUseWeaponNow()) << "no weapon";
    World->GiveWeapon(Pawn, "PAGun");
    EXPECT_TRUE(Pawn->CanUseWeaponNow());
    Pawn->EPawnFlags2 |= EPAWN2_Busy;
    EXPECT_FALSE(Pawn->CanUseWeaponNow()) << "busy";
    Pawn->EPawnFlags2 = 0;
    Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.5f);
    EXPECT_FALSE(Pawn->CanUseWeaponNow()) << "tweening";
    Pawn->PlayAnim(0, N("Walk"), 1, 0, 0, 0, 1.0f, 0.0f);
    Skeletal()->UpdateAnimation(0, 1.0f);
    EXPECT_FALSE(Pawn->CanUseWeaponNow()) << "a sequence without the flag";

    // Without a mesh instance everything answers false.
    Pawn->MeshInstance = nullptr;
    Pawn->Mesh = nullptr;
    EXPECT_FALSE(Pawn->HasSequence(N("Run")));
    EXPECT_FALSE(Pawn->CanUseWeaponNow());
    Call(Pawn, &AEPawn::execUsesAnimationOf, "NameConst Run", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);
}

} // namespace
