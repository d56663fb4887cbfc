// The gameplay object's target search (the local player's pawn, the changed
// actors by mode, one controller's pawn per call) and its segment test
// against an upright cylinder, through the natives.
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace
{

// An object whose candidate test is recorded and answered from a set.
class ATargetSearchObject : public TNeutralActorSlots<AEGameplayObject>
{
    DECLARE_CLASS(ATargetSearchObject, AEGameplayObject, 0, Core)
public:
    ATargetSearchObject() {}
    // Answers from the set alone and leaves the speed operands untouched, so no outcome here
    // depends on a speed the search might compare.
    s32 AcceptCandidate(AActor* Candidate, u8* IgnoreSpeed, float* MinSpeed, float* BestSpeed) override
    {
        (void)IgnoreSpeed, (void)MinSpeed, (void)BestSpeed;
        // Recorded before the answer, so refused candidates show up too and Tested gives the full
        // order of the search.
        Tested.push_back(Candidate);
        return Accepted.count(Candidate) ? 1 : 0;
    }
    std::vector<AActor*> Tested;
    std::set<AActor*> Accepted;
};

// Stands in for a script function's locals. It is global and outlives each test's world, so SetUp
// has to zero it before a new test reads a pointer from it.
alignas(16) u8 GTargetLocals[16];

class GameplayTargets : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "GT");
        Object = World->AddActor<ATargetSearchObject>("Searcher");
        std::memset(GTargetLocals, 0, sizeof(GTargetLocals));
        UClass* Holder = MakeClass("TargetLocals");
        // Ties the operand name Found to the first bytes of GTargetLocals, and Find reads the
        // pointer back from there. A different offset needs the same change in Find's copy.
        AddProperty<UObjectProperty>(AddFunction(Holder, "Locals"), "Found")->Offset = 0;
        // Changed actors: a plain actor, the player's pawn again, an AI pawn.
        Plain = World->AddActor<ATestActor>("Plain");
        // The searcher itself is linked in last, so a search that failed to skip its own object
        // would show in Tested.
        Link({Plain, World->PlayerPawn, World->AIPawn, Object});
    }
    // Undoes SetUp in reverse order. The raw actor pointers of the fixture must not be used once
    // the world is gone.
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    // Rebuilds the changed list in the given order: the first actor becomes the head and the last
    // is cut off with null, which drops any link left from before. An empty list leaves the old
    // head in place. An actor given twice shortens the chain: A, B, A ends as A alone, because the
    // final null overwrites A's link to B.
    void Link(std::initializer_list<AActor*> Actors)
    {
        AActor* Previous = nullptr;
        for (AActor* A : Actors)
        {
            if (Previous)
                Previous->NextChanged = A;
            else
                World->Info->ChangedActors = A;
            Previous = A;
        }
        if (Previous) Previous->NextChanged = nullptr;
    }
    // Native 565 in Mode; Found is the out actor.
    bool Find(u8 Mode)
    {
        FNativeCallHarness Harness(Resolver(), GTargetLocals);
        alignas(16) u8 Result[32] = {};
        // The out actor comes first and the mode last. Mode is promoted to an integer here, so 4
        // gives the text "ByteConst 4" and not a character.
        const std::string Operands =
            "LocalVariable Found ByteConst 1 FloatConst 0 ByteConst " + std::to_string(Mode);
        const FNativeCallResult R =
            Harness.Call(Object, static_cast<FNativeFunction>(&AEGameplayObject::execFindTarget),
                         Operands.c_str(), Result);
        // A non-fatal check, because the fatal kind returns without a value and cannot stand in a
        // function that returns bool. Found and the result are therefore read even after a
        // failure.
        EXPECT_TRUE(R.EndStepped) << R.Error;
        std::memcpy(&Found, GTargetLocals, sizeof(Found));
        return *reinterpret_cast<u32*>(Result) != 0;
    }
    // All operands are constants, so the harness gets no locals, unlike in Find.
    bool Hits(const char* Operands)
    {
        FNativeCallHarness Harness(Resolver());
        alignas(16) u8 Result[32] = {};
        const FNativeCallResult R =
            Harness.Call(Object, static_cast<FNativeFunction>(&AEGameplayObject::execSegmentHitsCylinder),
                         Operands, Result);
        EXPECT_TRUE(R.EndStepped) << R.Error;
        return *reinterpret_cast<u32*>(Result) != 0;
    }

    std::unique_ptr<FFrameworkWorld> World;
    ATargetSearchObject* Object = nullptr;
    AActor* Plain = nullptr;
    // Overwritten by each Find, also by one that returns false.
    AActor* Found = nullptr;
};

TEST_F(GameplayTargets, ModeZeroLooksOnlyAtThePlayersPawn)
{
    // Both other pawns and actors would be accepted if asked, so a false answer shows they were
    // not looked at.
    Object->Accepted = {Plain, World->AIPawn};
    EXPECT_FALSE(Find(0));
    EXPECT_EQ(Object->Tested, (std::vector<AActor*>{World->PlayerPawn}));

    // The pawn stays in the world and in the changed list; only the way to it through the game's
    // controller is cut.
    World->Game->PlayerController = nullptr;
    Object->Tested.clear();
    EXPECT_FALSE(Find(0));
    EXPECT_TRUE(Object->Tested.empty()) << "no player's pawn: nothing looked at";
    EXPECT_EQ(Found, nullptr);

    World->Game->PlayerController = World->Player;
    Object->Accepted.insert(World->PlayerPawn);
    EXPECT_TRUE(Find(0));
    EXPECT_EQ(Found, World->PlayerPawn);
}

TEST_F(GameplayTargets, TheChangedActorsAreFilteredByMode)
{
    // Nothing accepted, no controllers: every mode's first pass in order,
    // the player's pawn once, never the object itself.
    World->Info->ControllerList = nullptr;
    struct FCase
    {
        u8 Mode;
        std::vector<AActor*> FirstPass;
    };
    // The changed list runs Plain, player's pawn, AI pawn, searcher. Mode 1 leaves out Plain, mode
    // 3 leaves out the AI pawn and mode 4 keeps both. The player's pawn leads although it is
    // second in the list, and it is not tested again at its own place.
    const FCase Cases[] = {
        {1, {World->PlayerPawn, World->AIPawn}},
        {3, {World->PlayerPawn, Plain}},
        {4, {World->PlayerPawn, Plain, World->AIPawn}},
    };
    for (const FCase& Case : Cases)
    {
        Object->Tested.clear();
        // The cursor lives on the object between calls, so it is reset to give each mode the same
        // start.
        Object->SearchCursor = nullptr;
        EXPECT_FALSE(Find(Case.Mode));
        EXPECT_EQ(Object->Tested, Case.FirstPass) << int(Case.Mode);
        EXPECT_EQ(Object->SearchCursor, nullptr);
    }
    Object->Accepted = {Plain};
    Object->Tested.clear();
    EXPECT_TRUE(Find(4));
    EXPECT_EQ(Found, Plain);
    // The search stops at the first accepted actor: the AI pawn follows Plain in the list but is
    // not tested.
    EXPECT_EQ(Object->Tested.back(), Plain);
}

TEST_F(GameplayTargets, ModeTwoCyclesOneControllerACall)
{
    // The controller list: Player, AI, one without a pawn.
    auto* Empty = World->AddActor<ATestEAIController>("NoPawn");
    World->Info->ControllerList = World->Player;
    World->Player->NextController = World->AI;
    World->AI->NextController = Empty;
    Empty->NextController = nullptr;
    // The player's pawn is refused, so each call goes on from it to the controller under the
    // cursor.
    Object->Accepted = {World->AIPawn};

    std::vector<std::vector<AActor*>> Calls;
    std::vector<bool> Answers;
    for (int i = 0; i < 4; i++)
    {
        // Only the record is cleared. The cursor is left alone, since its progress from call to
        // call is what this test follows.
        Object->Tested.clear();
        Answers.push_back(Find(2));
        Calls.push_back(Object->Tested);
    }
    // The first entry is the opening look at the player's pawn; the second is the same pawn
    // reached through the first controller.
    EXPECT_EQ(Calls[0], (std::vector<AActor*>{World->PlayerPawn, World->PlayerPawn}));
    EXPECT_EQ(Calls[1], (std::vector<AActor*>{World->PlayerPawn, World->AIPawn}));
    EXPECT_EQ(Calls[2], (std::vector<AActor*>{World->PlayerPawn})) << "the pawnless controller ends the list";
    EXPECT_EQ(Calls[3], (std::vector<AActor*>{World->PlayerPawn, World->PlayerPawn})) << "around again";
    EXPECT_EQ(Answers, (std::vector<bool>{false, true, false, false}));

    // Modes 1 and 3 run the cursor off the list without testing a pawn.
    for (u8 Mode : {1, 3})
    {
        Object->Tested.clear();
        // Must be emptied, or mode 1 would accept the AI pawn among the changed actors and return
        // before reaching the controllers.
        Object->Accepted.clear();
        EXPECT_FALSE(Find(Mode));
        EXPECT_EQ(Object->SearchCursor, nullptr);
        // The two are the first pass: the player's pawn, then the AI pawn in mode 1 or Plain in
        // mode 3.
        EXPECT_EQ(Object->Tested.size(), 2u);
    }
}

TEST_F(GameplayTargets, SegmentsAgainstAnUprightCylinder)
{
    // Cylinder on (0,0,0): radius 10, height 40.
    struct FCase
    {
        const char* Segment;
        bool bHits;
        const char* Why;
    };
    // The extent operand is 10 10 20, so the side lies 10 from the axis and the caps at Z 20 and
    // -20. A segment ending exactly on the cap, from Z 100 to 20, still hits. One along Y 11 stays
    // at least 11 from the axis, so it misses at any height.
    const FCase Cases[] = {
        {"VectorConst 0 0 100 VectorConst 0 0 20", true, "down through the top cap"},
        {"VectorConst 5 5 100 VectorConst 5 5 -100", true, "down within the radius"},
        {"VectorConst 0 0 -50 VectorConst 0 0 100", true, "up through the bottom cap"},
        {"VectorConst 0 0 100 VectorConst 0 0 60", false, "stops above the cap"},
        {"VectorConst -50 0 20 VectorConst 50 0 20", true, "across through the side"},
        {"VectorConst -50 0 20 VectorConst -20 0 20", false, "stops short of the side"},
        {"VectorConst -50 0 50 VectorConst 50 0 50", false, "passes above"},
        {"VectorConst -50 11 20 VectorConst 50 11 20", false, "passes the axis beyond the radius"},
        {"VectorConst -50 11 -100 VectorConst 50 11 100", false, "beyond the radius whatever its heights"},
        {"VectorConst 0 0 20 VectorConst 50 0 20", false, "starts inside: no entry ahead"},
    };
    for (const FCase& Case : Cases)
        EXPECT_EQ(Hits((std::string("VectorConst 0 0 0 VectorConst 10 10 20 ") + Case.Segment).c_str()),
                  Case.bHits)
            << Case.Why;
}

} // namespace
