// The iterator natives run as script loops: the candidate sets and filters of
// each, break through IteratorPop, the end offset check, the memory-stack
// mark of the query-based iterators and the records of destroyed actors.
#include "engine/world/actor_iterators.h"

#include "core/natives/natives_operands.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Native 4030 Note(actor) records its operand; 4031 Kill(actor) destroys it;
// 4032 NoteVector(vector) records a vector operand.
class AIterActor : public ACollisionActor
{
    DECLARE_CLASS(AIterActor, ACollisionActor, 0, Core)
public:
    AIterActor() {}
    DECLARE_NATIVE(Note)
    DECLARE_NATIVE(Kill)
    DECLARE_NATIVE(NoteVector)
    static inline std::vector<AActor*> Noted;
    // Unlike Noted, this list is not cleared by Run. A test that counts vectors over more than one
    // run has to clear it in between.
    static inline std::vector<FVector> NotedVectors;
};
// Records the operand even when it is None. The tests rely on this: the value of A after a loop
// shows up as a closing nullptr in Noted.
u32 AIterActor::execNote(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    Noted.push_back(ReadParam<AActor*>(Stack));
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AIterActor, Note, 4030)
u32 AIterActor::execKill(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Victim = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // A None operand destroys nothing. The level is that of the actor running the code, so the
    // walker needs its Level set before a body may call Kill.
    if (Victim) Level->DestroyActor(Victim, 0);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AIterActor, Kill, 4031)
u32 AIterActor::execNoteVector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    NotedVectors.push_back(ReadVectorParam(Stack));
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AIterActor, NoteVector, 4032)

class AOtherActor : public ACollisionActor
{
    DECLARE_CLASS(AOtherActor, ACollisionActor, 0, Core)
public:
    AOtherActor() {}
};

// Passes the loop variable A to Note. Loop also puts this after the IteratorPop, so a full walk
// ends with one record more than the passes it made.
const char* const kNote = "Native 4030 LocalVariable A EndFunctionParms";

class ActorIterators : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        AIterActor::Noted.clear();
        AIterActor::NotedVectors.clear();
        Scene = std::make_unique<FCollisionTestScene>(Pkg, "It");
        Level = Scene->Builder.Level;
        Info = Scene->Builder.Info;
        Class = MakeClass("Walker", AIterActor::StaticClass());
        // ObjectConst operands refer to objects by these keys, so an entry has to exist before the
        // code that names it is assembled.
        Symbols["OtherClass"] = AOtherActor::StaticClass();
        Symbols["IterClass"] = AIterActor::StaticClass();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp. Level and Info are plain pointers taken
        // from the scene's builder and must not be used after this.
        Scene.reset();
        EventRecorderTest::TearDown();
    }

    // A loop function: Iterator, Native N with Operands around the out actor A (written
    // as "A" in Operands), then Body, IteratorNext, and after the loop one
    // more Note of A. The end offset is patched in.
    UFunction* Loop(const char* Name, s32 NativeIndex, const std::string& Operands, const std::string& Body,
                    bool TraceOutputs = false)
    {
        UFunction* Function = AddFunction(Class, Name);
        AddProperty<UObjectProperty>(Function, "A");
        if (TraceOutputs)
        {
            // Four ints make 16 bytes of local storage, room for the vector that the trace
            // iterator writes and that NoteVector reads back as one value.
            AddProperty<UIntProperty>(Function, "HitL")->ArrayDim = 4;
            AddProperty<UIntProperty>(Function, "HitN")->ArrayDim = 4;
        }
        const std::string Call =
            "Iterator Native " + std::to_string(NativeIndex) + " " + Operands + " EndFunctionParms ";
        const std::string Rest = Body + " IteratorNext end: IteratorPop " + kNote + " Return ReturnNothing";
        // The code is assembled twice. This draft has two zero bytes in place of the end offset
        // and serves only to learn where the label falls. The final code has two bytes there as
        // well, so the label does not move between the passes.
        const FAssembledCode Draft = AssembleBytecode((Call + "Raw 0 Raw 0 " + Rest).c_str(), Resolver());
        EXPECT_TRUE(Draft.Ok()) << Draft.Error;
        const s32 End = Draft.Labels.at("end");
        // The offset is stored low byte first. An End of 300, for example, becomes Raw 44 Raw 1,
        // since 300 & 0xFF is 44 and 300 >> 8 is 1.
        FinishFunction(Function, (Call + "Raw " + std::to_string(End & 0xFF) + " Raw " +
                                  std::to_string(End >> 8) + " " + Rest)
                                     .c_str());
        return Function;
    }
    // The walker (after FinishClass), in the level's list.
    AIterActor* MakeSelf(const FVector& Location = V(0, 0))
    {
        // The class is closed here, so a test makes all its functions with Loop or AddFunction
        // before it calls MakeSelf.
        FinishClass(Class);
        AIterActor* Self = static_cast<AIterActor*>(Spawn(Class, "Self"));
        Self->Level = Level;
        Self->LevelInfo = Info;
        Self->Location = Location;
        // AddItem answers the slot it filled. The walker thus sits behind Info and ahead of
        // whatever the test adds later, and the expected lists depend on that order.
        Self->LevelIndex = Level->Actors.AddItem(Self);
        return Self;
    }
    // Runs the function as an event on Self and returns a copy of the records, so a later run that
    // clears Noted does not change an earlier result.
    std::vector<AActor*> Run(AActor* Self, UFunction* Function)
    {
        AIterActor::Noted.clear();
        alignas(16) u8 Parms[64] = {};
        Self->CallEvent(Function, Parms);
        return AIterActor::Noted;
    }
    template <class T = ACollisionActor> T* Add(const char* Name, const FVector& Location = V(0, 0))
    {
        T* Actor = Scene->Builder.AddActor<T>(Name, 3);
        Actor->Location = Location;
        return Actor;
    }

    std::unique_ptr<FCollisionTestScene> Scene;
    UTestLevel* Level = nullptr;
    ALevelInfo* Info = nullptr;
    UClass* Class = nullptr;
};

TEST_F(ActorIterators, AllActorsAndDynamicActorsWalkTheListInOrder)
{
    UFunction* All = Loop("All", 304, "NoObject LocalVariable A", kNote);
    // The extra operand filters by Tag, not by object name. First passes as well as Door, because
    // both are given the tag Door below.
    UFunction* Tagged = Loop("Tagged", 304, "NoObject LocalVariable A NameConst Door", kNote);
    UFunction* Others = Loop("Others", 304, "ObjectConst OtherClass LocalVariable A", kNote);
    UFunction* Dynamic = Loop("Dynamic", 313, "NoObject LocalVariable A", kNote);
    AIterActor* Self = MakeSelf();
    AActor* First = Add("First");
    // An empty slot in the middle of the list. The walk has to step over it and still reach Door
    // and Last, without running the body for it.
    Level->Actors.AddItem(nullptr);
    AActor* Door = Add<AOtherActor>("Door");
    AActor* Last = Add("Last");
    First->Tag = Door->Tag = N("Door");
    Last->Tag = N("Window");
    Self->Tag = N("Self");
    Info->Tag = N("Info");

    // The closing nullptr is the Note behind the loop: A is None once the candidates have run out.
    EXPECT_EQ(Run(Self, All), (std::vector<AActor*>{Info, Self, First, Door, Last, nullptr}));
    EXPECT_EQ(Run(Self, Tagged), (std::vector<AActor*>{First, Door, nullptr}));
    EXPECT_EQ(Run(Self, Others), (std::vector<AActor*>{Door, nullptr}));
    // The dynamic walk begins at this list index, so Info, Self and First, which stand before
    // Door, are left out.
    Level->FirstDynamicActor = Door->LevelIndex;
    EXPECT_EQ(Run(Self, Dynamic), (std::vector<AActor*>{Door, Last, nullptr}));
    // A start index equal to the list's length leaves no candidate. The body never runs and only
    // the Note behind the loop is recorded.
    Level->FirstDynamicActor = Level->Actors.Num();
    EXPECT_EQ(Run(Self, Dynamic), (std::vector<AActor*>{nullptr}));
}

TEST_F(ActorIterators, IteratorPopLeavesJustPastTheToken)
{
    // After the break the code goes on right after the IteratorPop: one Note
    // of None, then Return; the loop's own end is never reached.
    UFunction* First =
        Loop("FirstOnly", 304, "NoObject LocalVariable A",
             std::string(kNote) + " IteratorPop Native 4030 NoObject EndFunctionParms Return ReturnNothing");
    AIterActor* Self = MakeSelf();
    Add("Other");
    // Info is first in the list and its pass breaks the loop, so Self and Other are not reached.
    // The nullptr here is the NoObject operand of the second Note, not the value of A.
    EXPECT_EQ(Run(Self, First), (std::vector<AActor*>{Info, nullptr}));
}

TEST_F(ActorIterators, AnEndOffsetOutsideTheCodeStopsTheFunction)
{
    UFunction* Bad = AddFunction(Class, "Bad");
    AddProperty<UObjectProperty>(Bad, "A");
    // Written out by hand because Loop would patch in a valid end. The two raw bytes read low byte
    // first give 0x7FF0, or 32752, far past the end of this short code.
    FinishFunction(Bad,
                   (std::string("Native 304 NoObject LocalVariable A EndFunctionParms Raw 0xF0 Raw 0x7F ") +
                    kNote + " IteratorNext IteratorPop Return ReturnNothing")
                       .c_str());
    AIterActor* Self = MakeSelf();
    // There is no Note behind the loop in this function, so an empty record means that the body
    // did not run even once.
    EXPECT_TRUE(Run(Self, Bad).empty());
}

TEST_F(ActorIterators, RadiusBasedChildAndTouchingSets)
{
    // No centre is given, so the walker's own location is used. With radius 0 an actor counts only
    // if its own collision radius is greater than its distance.
    UFunction* Radius0 = Loop("Radius0", 310, "NoObject LocalVariable A FloatConst 0.0", kNote);
    // Here the centre is (100, 0, 0), and an actor counts when its distance is below 50 plus its
    // own radius: Covers 70 < 81, Short 70 < 80, Near 40 < 50. The walker, 100 away with radius 0,
    // stays out.
    UFunction* Radius50 =
        Loop("Radius50", 310, "NoObject LocalVariable A FloatConst 50.0 VectorConst 100 0 0", kNote);
    UFunction* Based = Loop("Based", 306, "NoObject LocalVariable A", kNote);
    UFunction* Children = Loop("Children", 305, "ObjectConst IterClass LocalVariable A", kNote);
    UFunction* Touching = Loop("Touching", 307, "ObjectConst OtherClass LocalVariable A", kNote);
    AIterActor* Self = MakeSelf(V(0, 0));
    // With radius 0 the walker fails its own test, as distance 0 is not below 0. Otherwise it
    // would appear in the first list.
    Self->CollisionRadius = 0.0f;
    Info->CollisionRadius = 0.0f;
    Info->Location = V(1000, 0);
    AActor* Covers = Add("Covers", V(30, 0));
    Covers->CollisionRadius = 31.0f; // 30 away: its radius covers the origin
    AActor* Short = Add("Short", V(30, 0));
    Short->CollisionRadius = 30.0f; // exactly at the distance: outside
    AActor* Near = Add("Near", V(140, 0));
    Near->CollisionRadius = 0.0f;

    EXPECT_EQ(Run(Self, Radius0), (std::vector<AActor*>{Covers, nullptr}));
    EXPECT_EQ(Run(Self, Radius50), (std::vector<AActor*>{Covers, Short, Near, nullptr}));

    Covers->Base = Self;
    // Near stands on Covers, not on the walker. Only a direct Base counts, so it is missing from
    // the result.
    Near->Base = Covers;
    EXPECT_EQ(Run(Self, Based), (std::vector<AActor*>{Covers, nullptr}));

    // The owner chain starts with the candidate: the walker itself comes
    // first; a cycle of owners elsewhere ends.
    AIterActor* Child = Add<AIterActor>("Child");
    AIterActor* Grandchild = Add<AIterActor>("Grandchild");
    Child->Owner = Self;
    Grandchild->Owner = Child;
    Covers->Owner = Short;
    Short->Owner = Covers;
    // Covers and Short own each other too, but they are not of IterClass. LoopA and LoopB are, so
    // the class filter lets them through and their owner chain never meets the walker. Without a
    // stop on the cycle the run would hang.
    AIterActor* LoopA = Add<AIterActor>("LoopA");
    AIterActor* LoopB = Add<AIterActor>("LoopB");
    LoopA->Owner = LoopB;
    LoopB->Owner = LoopA;
    EXPECT_EQ(Run(Self, Children), (std::vector<AActor*>{Self, Child, Grandchild, nullptr}));

    AActor* TouchA = Add<AOtherActor>("TouchA");
    // Three entries, one result: Covers is of the wrong class, the empty entry is skipped, and
    // TouchA remains.
    Self->Touching.AddItem(Covers);
    Self->Touching.AddItem(nullptr);
    Self->Touching.AddItem(TouchA);
    EXPECT_EQ(Run(Self, Touching), (std::vector<AActor*>{TouchA, nullptr}));
}

TEST_F(ActorIterators, CollidingRadiusActorsReleasesTheStackAndSkipsDestroyedActors)
{
    std::vector<AActor*> Near;
    for (s32 i = 0; i < 3; i++)
        Near.push_back(Scene->Add(V(10.0f * (i + 1), 0)));
    AActor* OtherA = Add<AOtherActor>("OtherA", V(-20, 0));
    AActor* OtherB = Add<AOtherActor>("OtherB", V(-30, 0));
    // Gives the two others what the radius query needs to find them: a primitive, a size, the
    // colliding flag and an entry in the collision structure.
    for (AActor* Other : {OtherA, OtherB})
    {
        static_cast<ACollisionActor*>(Other)->Primitive = Scene->Cylinder;
        Other->CollisionRadius = Other->CollisionHeight = 10.0f;
        Other->CollisionFlags |= CF_CollideActors;
        Scene->Structure->AddActor(Other);
    }
    Scene->Add(V(500, 0)); // out of reach
    // Both names must be known before Killer is assembled, since its body refers to them as
    // ObjectConst operands.
    Symbols["VictimA"] = OtherA;
    Symbols["VictimB"] = OtherB;
    UFunction* Walk = Loop("Walk", 321, "NoObject LocalVariable A FloatConst 100.0", kNote);
    // Each pass destroys both others: only the first is yielded.
    UFunction* Killer = Loop("Killer", 321, "ObjectConst OtherClass LocalVariable A FloatConst 100.0",
                             std::string(kNote) + " Native 4031 ObjectConst VictimA EndFunctionParms" +
                                 " Native 4031 ObjectConst VictimB EndFunctionParms");
    // The walker is in the level's list but is not entered in the collision structure, which is
    // why it is not among the actors found below.
    AIterActor* Self = MakeSelf(V(0, 0));

    // Puts something on the stack before Top is noted, so the iterator has to return to a mark
    // above other data and not merely to an empty stack.
    GMainMemoryStack.PushBytes(16, 16);
    const u8* Top = GMainMemoryStack.Top;
    std::vector<AActor*> Seen = Run(Self, Walk);
    EXPECT_EQ(GMainMemoryStack.Top, Top);
    // Five actors in reach plus the None after the loop. The size is asserted because back() below
    // needs an element.
    ASSERT_EQ(Seen.size(), 6u);
    EXPECT_EQ(Seen.back(), nullptr);
    // Only membership is checked, as the order in which the collision structure hands out its
    // actors is not part of the test.
    for (AActor* Actor : {Near[0], Near[1], Near[2], OtherA, OtherB})
        EXPECT_NE(std::find(Seen.begin(), Seen.end(), Actor), Seen.end());

    // Whichever of the two comes first destroys the other, which is not
    // yielded afterwards.
    Seen = Run(Self, Killer);
    EXPECT_EQ(GMainMemoryStack.Top, Top);
    // One pass and the closing None. The second actor was alive when the loop began, so its
    // absence shows that destroyed candidates are passed over during the walk.
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_TRUE(Seen[0] == OtherA || Seen[0] == OtherB);
    EXPECT_EQ(Seen[1], nullptr);
}

TEST_F(ActorIterators, TraceActorsYieldsHitsAndRunsTheBodyForEveryRecord)
{
    UFakeModel* Model = new (Pkg, N("ItModel")) UFakeModel;
    // The scripted hit below names Item 0, so the model gets one zeroed node and one zeroed
    // surface.
    Model->Nodes.AddZeroed(1);
    Model->Surfaces.AddZeroed(1);
    Level->Model = Model;
    // The level geometry at X = 50, time 0.75 of the segment -100..100.
    Model->Script.LineResult = 0;
    Model->Script.HitTemplate = FTraceHit();
    Model->Script.HitTemplate.Time = 0.75f;
    Model->Script.HitTemplate.Item = 0;
    Model->Script.HitTemplate.Location = V(50, 0);
    const std::string Body = std::string(kNote) + " Native 4032 LocalVariable HitL EndFunctionParms";
    // The end of the segment comes before its start in the operands: 100, then -100. The trace
    // runs from X = -100 over 200 units, so time 0.75 lies at -100 + 150 = 50.
    UFunction* Any = Loop("Any", 309,
                          "NoObject LocalVariable A LocalVariable HitL LocalVariable HitN VectorConst 100 0 "
                          "0 VectorConst -100 0 0",
                          Body, true);
    UFunction* Narrow = Loop(
        "Narrow", 309,
        "ObjectConst OtherClass LocalVariable A LocalVariable HitL LocalVariable HitN VectorConst 100 0 0 "
        "VectorConst -100 0 0",
        Body, true);
    AIterActor* Self = MakeSelf(V(-100, 0));
    AActor* Hit = Scene->Add(V(0, 0));

    std::vector<AActor*> Seen = Run(Self, Any);
    // Records come in order along the segment: the actor at X = 0, then the level geometry, which
    // is reported as Info.
    EXPECT_EQ(Seen, (std::vector<AActor*>{Hit, Info, nullptr}));
    // The Note after the loop records no vector, so there are two entries for the two passes. The
    // second holds the location of the level hit.
    ASSERT_EQ(AIterActor::NotedVectors.size(), 2u);
    EXPECT_EQ(AIterActor::NotedVectors[1].X, 50.0f);

    // A narrower class: no record qualifies, yet the body runs once per
    // record with the outputs as the caller left them.
    AIterActor::NotedVectors.clear();
    Seen = Run(Self, Narrow);
    // Two passes with A still None, then the Note behind the loop.
    EXPECT_EQ(Seen, (std::vector<AActor*>{nullptr, nullptr, nullptr}));
    EXPECT_EQ(AIterActor::NotedVectors.size(), 2u);
    Level->Model = nullptr;
}

} // namespace

namespace
{

TEST_F(ActorIterators, VisibleIteratorsTraceToEachCandidate)
{
    UFunction* Visible = Loop("Visible", 311, "NoObject LocalVariable A FloatConst 0.0", kNote);
    UFunction* Near = Loop("Near", 311, "NoObject LocalVariable A FloatConst 60.0", kNote);
    // Nothing leaves an optional operand out, so the ones after it keep their positions.
    UFunction* Colliding = Loop(
        "Colliding", 312, "NoObject LocalVariable A FloatConst 500.0 Nothing True FloatConst 0.0", kNote);
    UFunction* Targetable = Loop("Targetable", 1208, "LocalVariable A FloatConst 500.0 Nothing True", kNote);
    AIterActor* Self = MakeSelf(V(0, 0));
    // Far above everything else: Info still turns up when the radius is 0, but drops out at radius
    // 60.
    Info->Location = V(0, 0, 5000);
    // A wall between the walker and Hidden; Behind stands clear on the other side.
    ACollisionActor* Wall = Scene->Add(V(50, 0));
    // The flag makes this actor block the sight traces. It is still yielded itself, as nothing
    // stands before it.
    Wall->RuntimeFlags |= RF_WorldGeometry;
    ACollisionActor* Hidden = Scene->Add(V(100, 0));
    ACollisionActor* Clear = Scene->Add(V(-40, 0));
    ACollisionActor* Parked = Scene->Add(V(0, 100));
    // Nothing stands between Parked and the walker, so this flag alone keeps it out of the
    // results.
    Parked->RuntimeFlags |= RF_Dormant;

    // Radius 0: every actor, at any distance, by trace; the parked one never.
    std::vector<AActor*> Seen = Run(Self, Visible);
    EXPECT_EQ(Seen, (std::vector<AActor*>{Info, Self, Wall, Clear, nullptr}));
    EXPECT_EQ(Run(Self, Near), (std::vector<AActor*>{Self, Wall, Clear, nullptr}));

    Seen = Run(Self, Colliding);
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.back(), nullptr);
    Seen.pop_back();
    // The colliding set has no fixed order, so both sides are sorted before they are compared.
    // Info and Self are absent because they are not in the collision structure.
    std::sort(Seen.begin(), Seen.end());
    std::vector<AActor*> Want{Wall, Clear};
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Seen, Want);

    // Only flagged actors are targetable; the parked one is skipped.
    Clear->ListFlags |= LF_RadiusQueryAll;
    Parked->ListFlags |= LF_RadiusQueryAll;
    EXPECT_EQ(Run(Self, Targetable), (std::vector<AActor*>{Clear, nullptr}));
    (void)Hidden;
}

} // namespace
