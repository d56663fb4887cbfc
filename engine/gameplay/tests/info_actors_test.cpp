// The info actors: zone iteration, sound factors and AI hearing between
// zones, the level info's URL natives, screen filters and rotation effect,
// and the game info's game-event lists.
#include "engine/gameplay/info.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/gameplay/mover.h"
#include "engine/render/model.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Compares all sixteen elements and names the row and column of a mismatch.
void ExpectMatrixNear(const FMatrix& A, const FMatrix& B, float Tolerance)
{
    for (s32 Row = 0; Row < 4; Row++)
        for (s32 Column = 0; Column < 4; Column++)
            EXPECT_NEAR(A.M[Row][Column], B.M[Row][Column], Tolerance) << Row << "," << Column;
}

// A zone whose native 4020 Note(actor) records the actor it is given.
class ATestZone : public TNeutralActorSlots<AZoneInfo>
{
    DECLARE_CLASS(ATestZone, AZoneInfo, 0, Core)
public:
    ATestZone() {}
    DECLARE_NATIVE(Note)
    static std::vector<AActor*>& Noted()
    {
        // One list shared by all test zones and by all tests in the process, so SetUp and each
        // walk clear it first.
        static std::vector<AActor*> All;
        return All;
    }
};
u32 ATestZone::execNote(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // A null actor is recorded too; the walk test relies on this to see what the loop variable
    // holds afterwards.
    Noted().push_back(Actor);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(ATestZone, Note, 4020)

class ATestMover : public TNeutralActorSlots<AMover>
{
    DECLARE_CLASS(ATestMover, AMover, 0, Core)
public:
    ATestMover() {}
    // Goes straight to the actor's matrix, past the versions of the classes in between.
    FMatrix GetLocalToWorldMatrix() override { return AActor::GetLocalToWorldMatrix(); }
};

// A level info that counts its level hook.
class AHookedLevelInfo : public TNeutralActorSlots<ALevelInfo>
{
    DECLARE_CLASS(AHookedLevelInfo, ALevelInfo, 0, Core)
public:
    AHookedLevelInfo() {}
    void LevelHook() override { Hooks++; }
    s32 Hooks = 0;
};

// Gives each test a fresh level, with helpers that add zones, join them by one-way sound links and
// call a native directly with operands written as bytecode text.
class InfoActors : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        // Needs the package, so the base SetUp has to run first. TearDown goes the other way round
        // and drops the builder before the base cleans up.
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "IA");
        Level = Builder->Level;
        ATestZone::Noted().clear();
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    // Creates a named object in the test package without adding it to the level.
    template <class T> T* Make(const char* Name) { return new (Pkg, N(Name)) T; }
    ATestZone* Zone(const char* Name)
    {
        ATestZone* Z = Builder->AddActor<ATestZone>(Name);
        // A zone lies in itself, so a walk over its actors can find the zone too.
        Z->Zone = Z;
        return Z;
    }
    // A sound link of From toward To.
    UZoneInfoLink* SoundLink(AZoneInfo* From, AZoneInfo* To, float Factor)
    {
        // The counter gives each link a name of its own, Link0, Link1 and so on, since they all
        // live in one package.
        UZoneInfoLink* Link = Make<UZoneInfoLink>(("Link" + std::to_string(Links++)).c_str());
        Link->LinkZone = To;
        Link->SoundFactor = Factor;
        // Only From stores the link, so a path back needs a second link.
        From->SoundLinks.AddItem(Link);
        return Link;
    }
    FNativeCallResult Call(UObject* Object, FNativeFunction Native, const char* Operands, void* Result)
    {
        // Each call gets a new harness, so no script state carries over from one native call to
        // the next.
        FNativeCallHarness Harness(Resolver());
        return Harness.Call(Object, Native, Operands, Result);
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    s32 Links = 0;
};

TEST_F(InfoActors, SoundFactors)
{
    ATestZone* A = Zone("A");
    ATestZone* B = Zone("B");
    ATestZone* C = Zone("C");
    ATestZone* D = Zone("D");
    ATestZone* Lone = Zone("Lone");

    EXPECT_FLOAT_EQ(A->GetSoundFactor(A), 1.0f);
    // One link, no doors: its factor.
    SoundLink(A, B, 0.7f);
    EXPECT_FLOAT_EQ(A->GetSoundFactor(B), 0.7f);
    // Without a path the answer is 1, full sound, and not 0.
    EXPECT_FLOAT_EQ(B->GetSoundFactor(A), 1.0f); // links are one-way: no path back
    // One door entry: nothing gets through.
    SoundLink(B, C, 0.9f)->DoorFactors.AddItem({nullptr, 0.5f});
    EXPECT_FLOAT_EQ(B->GetSoundFactor(C), 0.0f);
    // Through a third zone: 0.5 × 0.4.
    SoundLink(C, D, 0.5f);
    SoundLink(D, Lone, 0.4f);
    // C has no direct link to Lone yet, so the factor is the product along C, D, Lone.
    EXPECT_FLOAT_EQ(C->GetSoundFactor(Lone), 0.2f);
    // No path at all.
    EXPECT_FLOAT_EQ(Lone->GetSoundFactor(A), 1.0f);
    // Links do lead from A through B, C and D to Lone, with B to C at 0. The answer is still the 1
    // of a missing path, not a product of the factors.
    EXPECT_FLOAT_EQ(A->GetSoundFactor(Lone), 1.0f);
    // A negative direct factor gives way to the best path.
    SoundLink(C, Lone, -1.0f);
    // The -1 is neither returned nor multiplied in: the path through D still gives 0.2.
    EXPECT_FLOAT_EQ(C->GetSoundFactor(Lone), 0.2f);
}

TEST_F(InfoActors, DoorsAfterTheFirstMustAllBeOpenMovers)
{
    ATestZone* A = Zone("A");
    ATestZone* B = Zone("B");
    ATestMover* Open1 = Builder->AddActor<ATestMover>("Open1");
    ATestMover* Open2 = Builder->AddActor<ATestMover>("Open2");
    ATestMover* Shut = Builder->AddActor<ATestMover>("Shut");
    AActor* Crate = Builder->AddActor<ATestActor>("Crate");
    // Flag 0x20 is what makes a mover count as open here; Shut carries 0x1 instead.
    Open1->MoverStateFlags = Open2->MoverStateFlags = 0x20;
    Shut->MoverStateFlags = 0x1;
    UZoneInfoLink* Link = SoundLink(A, B, 0.8f);
    struct FCase
    {
        std::vector<UZoneInfoLink::FDoorFactor> Doors;
        float Factor;
    };
    // In the first case both movers after the first entry are open, and their 0.6 replaces the
    // link's 0.8. A shut mover, an empty door or an actor that is no mover after the first entry
    // brings back the link's own 0.8. A lone open door with -0.5 gives 0, not a negative factor.
    const FCase Cases[] = {
        {{{Shut, 0.9f}, {Open1, 0.3f}, {Open2, 0.6f}}, 0.6f}, // the first entry is never looked at
        {{{nullptr, 0.0f}, {Open1, 0.3f}, {Shut, 0.6f}}, 0.8f},
        {{{nullptr, 0.0f}, {Open1, 0.3f}, {nullptr, 0.6f}}, 0.8f},
        {{{nullptr, 0.0f}, {Crate, 0.3f}}, 0.8f},
        {{{nullptr, 0.0f}, {Open1, -0.5f}}, 0.0f},
    };
    for (const FCase& Case : Cases)
    {
        // The link is shared by all cases, so the doors of the last one have to go first.
        Link->DoorFactors.Empty();
        for (const auto& Door : Case.Doors)
            Link->DoorFactors.AddItem(Door);
        // Case is a reference into the array, so the subtraction gives its index for the failure
        // message.
        EXPECT_FLOAT_EQ(A->GetSoundFactor(B), Case.Factor) << &Case - Cases;
    }
}

TEST_F(InfoActors, AIHearing)
{
    ATestZone* A = Zone("A");
    ATestZone* B = Zone("B");
    ATestZone* C = Zone("C");
    // Attenuation runs opposite to the sound factor: 0 means nothing is lost and 1 means nothing
    // is heard. The zone itself and a null zone both give 0.
    EXPECT_FLOAT_EQ(A->GetAIAttenuation(A), 0.0f);
    EXPECT_TRUE(A->CanHearZone(A));
    EXPECT_FLOAT_EQ(A->GetAIAttenuation(nullptr), 0.0f);
    // No AI link leads to B yet, so everything is lost and CanHearZone fails.
    EXPECT_FLOAT_EQ(A->GetAIAttenuation(B), 1.0f);
    EXPECT_FALSE(A->CanHearZone(B));

    // AI links sit in a list of their own, so the SoundLink helper does not fit and the link is
    // built by hand.
    UZoneInfoLink* Link = Make<UZoneInfoLink>("AILink");
    Link->LinkZone = B;
    Link->AIAttenuation = 0.6f;
    A->AILinks.AddItem(Link);
    EXPECT_FLOAT_EQ(A->GetAIAttenuation(B), 0.6f);
    // A partial loss of 0.6 still counts as hearing.
    EXPECT_TRUE(A->CanHearZone(B));
    EXPECT_FALSE(A->CanHearZone(C));
    // A listener whose event does not run answers the preset 0.
    Link->AIListeners.AddItem(nullptr);
    // The empty listener entry is passed over and the link's 0.6 stands.
    EXPECT_FLOAT_EQ(A->GetAIAttenuation(B), 0.6f);
    Link->AIListeners.AddItem(Make<UZoneInfoLink>("Deaf"));
    // The listener's 0 wins over the link's 0.6.
    EXPECT_FLOAT_EQ(A->GetAIAttenuation(B), 0.0f);
}

TEST_F(InfoActors, ZoneActorsWalksTheLevelInOrder)
{
    // The script class derives from the test zone, so its functions can call native 4020 on
    // themselves.
    UClass* Class = MakeClass("ZoneWalker", ATestZone::StaticClass());
    UFunction* Walk = AddFunction(Class, "Walk");
    // Each function needs its own A, the variable the loop writes the current actor to and the
    // body reads.
    AddProperty<UObjectProperty>(Walk, "A");
    UFunction* WalkMovers = AddFunction(Class, "WalkMovers");
    AddProperty<UObjectProperty>(WalkMovers, "A");
    UFunction* FirstOnly = AddFunction(Class, "FirstOnly");
    AddProperty<UObjectProperty>(FirstOnly, "A");
    Symbols["MoverClass"] = ATestMover::StaticClass();
    // The loop's end offset (the IteratorPop at "end") follows the call.
    auto Listing = [this](const char* ClassOperand, const char* Body)
    {
        // Native 308 is the iterator under test. Its class operand is either NoObject, for actors
        // of any class, or a class to filter by.
        std::string Text =
            std::string("Iterator Native 308 ") + ClassOperand + " LocalVariable A EndFunctionParms ";
        // After the loop the listing notes A once more, which shows the value the loop leaves in
        // it.
        const std::string Rest = std::string(Body) + " IteratorNext end: IteratorPop "
                                                     "Native 4020 LocalVariable A EndFunctionParms "
                                                     "Return ReturnNothing";
        // The first pass uses two zero bytes where the end offset belongs, just to learn where
        // "end" falls. The real offset takes two bytes as well, so the label does not move in the
        // second pass.
        const FAssembledCode Draft = AssembleBytecode((Text + "Raw 0 Raw 0 " + Rest).c_str(), Resolver());
        EXPECT_TRUE(Draft.Ok()) << Draft.Error;
        const s32 End = Draft.Labels.at("end");
        // The offset is written low byte first: 300 becomes 44 and 1.
        return Text + "Raw " + std::to_string(End & 0xFF) + " Raw " + std::to_string(End >> 8) + " " + Rest;
    };
    const std::string Note = "Native 4020 LocalVariable A EndFunctionParms";
    FinishFunction(Walk, Listing("NoObject", Note.c_str()).c_str());
    FinishFunction(WalkMovers, Listing("ObjectConst MoverClass", Note.c_str()).c_str());
    // This body pops the iterator and returns after its first note, so the note behind the loop is
    // not reached.
    FinishFunction(FirstOnly,
                   Listing("NoObject", (Note + " IteratorPop Return ReturnNothing").c_str()).c_str());
    FinishClass(Class);

    ATestZone* Here = static_cast<ATestZone*>(Spawn(Class, "Here"));
    // This zone is spawned from the script class and not added through the builder, so its level,
    // level info, zone and index in the actor list are set by hand.
    Here->Level = Level;
    Here->LevelInfo = Builder->Info;
    Here->Zone = Here;
    Here->LevelIndex = Level->Actors.AddItem(Here);
    ATestZone* Elsewhere = Zone("Elsewhere");
    AActor* InHere = Builder->AddActor<ATestActor>("InHere");
    AActor* Outside = Builder->AddActor<ATestActor>("Outside");
    ATestMover* Door = Builder->AddActor<ATestMover>("Door");
    AActor* Everywhere = Builder->AddActor<ATestActor>("Everywhere");
    // The door shares the zone with InHere, so the class filter has something to leave out.
    InHere->Zone = Door->Zone = Here;
    Outside->Zone = Elsewhere;
    // Actors in the level info's zone belong to the walk of any zone, so this one is expected
    // although its zone is not Here.
    Everywhere->Zone = Builder->Info;
    // The level info must lie in its own zone to be found by the walk itself.
    Builder->Info->Zone = Builder->Info;
    // An empty slot in the actor list has to be skipped: if it were visited, a second null would
    // turn up in the results.
    Level->Actors.AddItem(nullptr);

    auto Run = [&](UFunction* Function)
    {
        // Clearing first keeps the notes of one walk out of the next.
        ATestZone::Noted().clear();
        alignas(16) u8 Parms[64] = {};
        Here->CallEvent(Function, Parms);
        return ATestZone::Noted();
    };
    // Every actor of the zone and of the level info's zone (the level info
    // itself included), then the null the loop leaves behind.
    EXPECT_EQ(Run(Walk), (std::vector<AActor*>{Builder->Info, Here, InHere, Door, Everywhere, nullptr}));
    // The filter keeps the mover alone; the null is again the note after the loop.
    EXPECT_EQ(Run(WalkMovers), (std::vector<AActor*>{Door, nullptr}));
    // A break leaves the loop at once.
    EXPECT_EQ(Run(FirstOnly), (std::vector<AActor*>{Builder->Info}));
    (void)Outside;
}

TEST_F(InfoActors, LevelInfoURLNativesAndSlots)
{
    AHookedLevelInfo* Info = Builder->AddActor<AHookedLevelInfo>("Info2");
    Level->URL.Host = "";
    Level->URL.Port = 7777;
    Level->URL.Map = "Arena";
    Level->URL.Options.AddItem(FString("Name=B"));
    alignas(16) u8 Result[32] = {};
    // The zeroed bytes stand for an empty string that the natives write their result to. The
    // buffer is raw memory and runs no destructor, so the string is emptied by hand below before
    // other results use the same bytes.
    FString& Text = *reinterpret_cast<FString*>(Result);
    auto R = Call(Info, static_cast<FNativeFunction>(&ALevelInfo::execGetAddressURL), "", Result);
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_STREQ(*Text, ":7777");
    Level->URL.Host = "10.0.0.1";
    Call(Info, static_cast<FNativeFunction>(&ALevelInfo::execGetAddressURL), "", Result);
    EXPECT_STREQ(*Text, "10.0.0.1:7777");
    Call(Info, static_cast<FNativeFunction>(&ALevelInfo::execGetLocalURL), "", Result);
    // The parts come as host, colon and port, then a slash and the map, then a question mark and
    // the option.
    EXPECT_STREQ(*Text, "10.0.0.1:7777/Arena?Name=B");
    Text.Empty();

    R = Call(Info, static_cast<FNativeFunction>(&ALevelInfo::execCallLevelHook), "", Result);
    EXPECT_EQ(R.Code, u32(NR_NoValue));
    // The native reaches the override, so it calls the hook virtually.
    EXPECT_EQ(Info->Hooks, 1);

    GTickDeltaTime = 0.125f;
    // The member gets a different value on purpose: the native has to return the global tick time
    // of 0.125 and not this 9.
    Info->FrameDeltaTime = 9.0f;
    R = Call(Info, static_cast<FNativeFunction>(&ALevelInfo::execGetFrameDeltaTime), "", Result);
    EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(Result), 0.125f);
    // The tick time is global and would otherwise leak into later tests.
    GTickDeltaTime = 0.0f;

    // Slot 55: its own zone, the model's zone 0; not while being deleted.
    UModel* Model = Make<UModel>("ZonedModel");
    Level->Model = Model;
    // Zone, leaf and number start with wrong values, so the checks below prove that the call
    // writes all three.
    Info->Zone = nullptr;
    Info->ZoneLeaf = 4;
    Info->ZoneNumber = 3;
    // The qualified name calls the level info's own version and bypasses any override in the test
    // class.
    Info->ALevelInfo::UpdateZoneAndVolume(0, 0);
    EXPECT_EQ(Info->Zone, Info);
    EXPECT_EQ(Info->ZoneLeaf, -1);
    EXPECT_EQ(Info->ZoneNumber, 0);
    EXPECT_EQ(Model->Zones[0].ZoneActor, Info);
    // The pointers are cleared again so that the second call, made with the deleted flag set, can
    // be seen to write nothing.
    Model->Zones[0].ZoneActor = nullptr;
    Info->Zone = nullptr;
    Info->RuntimeFlags |= RF_Deleted;
    Info->ALevelInfo::UpdateZoneAndVolume(0, 0);
    EXPECT_EQ(Info->Zone, nullptr);
    EXPECT_EQ(Model->Zones[0].ZoneActor, nullptr);
    // The flag and the model are put back before the level is torn down.
    Info->RuntimeFlags &= ~RF_Deleted;
    Level->Model = nullptr;
}

TEST_F(InfoActors, ScreenFilterModes)
{
    AHookedLevelInfo* Info = Builder->AddActor<AHookedLevelInfo>("Info2");
    const auto Native = static_cast<FNativeFunction>(&ALevelInfo::execSet2DFilterEffectMode);
    alignas(16) u8 Result[32] = {};
    // The optional operands are left out, so the color and the alpha checked below are the
    // native's defaults.
    auto R = Call(Info, Native, "ByteConst 0 True", Result);
    EXPECT_EQ(R.Code, u32(NR_NoValue));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(Info->FilterColor, (FColor{0, 255, 128, 0}));
    EXPECT_FLOAT_EQ(Info->FilterAlpha, 0.5f);
    // Mode 0 owns bit 28 of the first word.
    EXPECT_EQ(Info->FilterEnableBits, 0x10000000u);

    // Nothing stands for a skipped optional operand. Mode 3 then falls back to 15 and 20, and the
    // next call passes both values explicitly.
    Call(Info, Native, "ByteConst 3 True Nothing Nothing Nothing", Result);
    EXPECT_EQ(Info->FilterValue3, 15u);
    EXPECT_FLOAT_EQ(Info->FilterScale3, 20.0f);
    Call(Info, Native, "ByteConst 3 True Nothing Nothing Nothing IntConst 7 FloatConst 1.5", Result);
    EXPECT_EQ(Info->FilterValue3, 7u);
    EXPECT_FLOAT_EQ(Info->FilterScale3, 1.5f);
    // Mode 2 takes its value one operand earlier than mode 3 does.
    Call(Info, Native, "ByteConst 2 True Nothing Nothing IntConst 9", Result);
    EXPECT_EQ(Info->FilterValue2, 9u);
    Call(Info, Native, "ByteConst 1 True", Result);
    // With modes 0 to 3 all switched on, the top four bits are set, one for each mode.
    EXPECT_EQ(Info->FilterEnableBits, 0xF0000000u);
    Call(Info, Native, "ByteConst 0 False", Result);
    // Switching mode 0 off clears bit 28 and leaves the other three modes on.
    EXPECT_EQ(Info->FilterEnableBits, 0xE0000000u);

    Call(Info, Native, "ByteConst 4 True", Result);
    EXPECT_EQ(Info->FilterLevel4, 100);
    // The level is given and the scale is not, so FilterLevel5 becomes 40 while FilterScale5 takes
    // its default of 2.
    Call(Info, Native, "ByteConst 5 True Nothing Nothing Nothing Nothing Nothing ByteConst 40", Result);
    EXPECT_EQ(Info->FilterLevel5, 40);
    EXPECT_FLOAT_EQ(Info->FilterScale5, 2.0f);
    // Modes 4 and 5 use the two lowest bits of the second word, not the first.
    EXPECT_EQ(Info->FilterEnableBits2, 0x3u);

    // Modes 6 and above change nothing.
    const u32 Before[2] = {Info->FilterEnableBits, Info->FilterEnableBits2};
    for (const char* Mode : {"ByteConst 6 True", "ByteConst 255 False", "ByteConst 36 True"})
    {
        R = Call(Info, Native, Mode, Result);
        // An unknown mode must still read its operands to the end, or the script would go on in
        // the middle of them.
        EXPECT_TRUE(R.EndStepped) << Mode;
        EXPECT_EQ(Info->FilterEnableBits, Before[0]) << Mode;
        EXPECT_EQ(Info->FilterEnableBits2, Before[1]) << Mode;
    }
}

TEST_F(InfoActors, RotationEffect)
{
    AHookedLevelInfo* Info = Builder->AddActor<AHookedLevelInfo>("Info2");
    // Both globals start at no rotation, because starting an effect folds the previous rotation
    // into them.
    GRotationEffectMatrix = FMatrix::FromRotator({0, 0, 0});
    GRotationEffectQuat = {0, 0, 0, 1};
    alignas(16) u8 Result[32] = {};
    auto R = Call(Info, static_cast<FNativeFunction>(&ALevelInfo::execStartRotationEffect),
                  "IntConst 2 IntConst 2500 IntConst 60", Result);
    EXPECT_TRUE(R.EndStepped);
    // A full turn is 65536 units, so 60 degrees are 10922.67, cut to 10922.
    EXPECT_EQ(Info->RotationEffectAngle, 10922);
    // The angle over the duration, 10922 / 2500 = 4.37, cut to 4.
    EXPECT_EQ(Info->RotationEffectStep, 4);
    EXPECT_EQ(Info->RotationEffectType, 2);
    EXPECT_EQ(Info->RotationEffectDuration, 2500);
    EXPECT_EQ(Info->RotationEffectFlags, 0x4u);

    // The running effect's rotation is folded into the globals.
    Info->RotationEffectRotation = {0, 16384, 0};
    // Time and phase are set to non-zero values so that their reset by the next start can be seen.
    Info->RotationEffectTime = 100;
    Info->RotationEffectPhase = 2;
    Info->StartRotationEffect(7, 0, 90);
    // Type 7 accepts a duration of 0: its step is a fixed 16 and not a quotient.
    EXPECT_EQ(Info->RotationEffectStep, 16);
    EXPECT_EQ(Info->RotationEffectAngle, 16384);
    // Starting type 7 adds 0x8 and leaves the 0x4 of the earlier type 2 in place.
    EXPECT_EQ(Info->RotationEffectFlags, 0xCu);
    EXPECT_EQ(Info->RotationEffectTime, 0);
    EXPECT_EQ(Info->RotationEffectPhase, 0);
    EXPECT_EQ(Info->RotationEffectRotation, (FRotator{0, 0, 0}));
    // The 16384 units, a quarter turn, have moved from the effect into the global matrix, and the
    // effect's own rotation is back at zero.
    ExpectMatrixNear(GRotationEffectMatrix, FMatrix::FromRotator({0, 16384, 0}), 1e-5f);
    const FQuat Turned = FQuat::FromRotator({0, 16384, 0});
    EXPECT_NEAR(GRotationEffectQuat.Y, Turned.Y, 1e-6f);
    EXPECT_NEAR(GRotationEffectQuat.W, Turned.W, 1e-6f);

    Info->StartRotationEffect(6, 1, 90);
    // Type 6 has the fixed step too: 16384 over a duration of 1 would give 16384.
    EXPECT_EQ(Info->RotationEffectStep, 16);
    // A small angle over a long time still turns.
    Info->StartRotationEffect(3, 100000, 1);
    // One degree is 182 units. Over 100000 the quotient is cut to 0 and then raised to 1, or the
    // effect would not move.
    EXPECT_EQ(Info->RotationEffectAngle, 182);
    EXPECT_EQ(Info->RotationEffectStep, 1);
    Info->StartRotationEffect(3, 100000, 0);
    // The raise to 1 applies to a non-zero angle only; with nothing to turn the step stays 0.
    EXPECT_EQ(Info->RotationEffectStep, 0);

    // Type 4 starts the accumulated matrix afresh, not the quaternion.
    Info->RotationEffectRotation = {0, 0, 0};
    Info->StartRotationEffect(4, 10, 45);
    ExpectMatrixNear(GRotationEffectMatrix, FMatrix::FromRotator({0, 0, 0}), 1e-6f);
    // The quaternion still holds the quarter turn folded in earlier, although the matrix is back
    // at no rotation.
    EXPECT_NEAR(GRotationEffectQuat.Y, Turned.Y, 1e-6f);

    // Duration 0 would divide by zero: refused, nothing changes.
    Info->RotationEffectRotation = {0, 500, 0};
    Info->StartRotationEffect(2, 0, 60);
    // The type from the previous start and the rotation of 500 both survive, so the refusal comes
    // before anything is folded or reset.
    EXPECT_EQ(Info->RotationEffectType, 4);
    EXPECT_EQ(Info->RotationEffectRotation, (FRotator{0, 500, 0}));
    // Takes the quarter turn out of the global quaternion for later tests. The matrix needs no
    // such step, since type 4 has reset it.
    GRotationEffectQuat = {0, 0, 0, 1};
}

TEST_F(InfoActors, GameEvents)
{
    ATestGameInfo* Game = Builder->AddActor<ATestGameInfo>("Game");
    EXPECT_EQ(Game->GameNames[0], FName(NAME_None));
    EXPECT_EQ(Game->GameNames[7], FName(NAME_None));
    alignas(16) u8 Result[32] = {};
    auto Do = [&](FNativeFunction Native, const char* Event)
    {
        // Filling the result with a pattern makes sure that the checked word was written by this
        // call and not left over from an earlier one.
        std::memset(Result, 0xAB, 4);
        const std::string Operands = std::string("NameConst ") + Event;
        auto R = Call(Game, Native, Operands.c_str(), Result);
        EXPECT_TRUE(R.EndStepped);
        return R.Code;
    };
    const auto Travel = static_cast<FNativeFunction>(&AGameInfo::execAddTravelGameEvent);
    const auto Local = static_cast<FNativeFunction>(&AGameInfo::execAddLocalGameEvent);
    const auto Registered = static_cast<FNativeFunction>(&AGameInfo::execGameEventRegistered);
    const auto Remove = static_cast<FNativeFunction>(&AGameInfo::execRemoveGameEvent);
    auto IsRegistered = [&](const char* Event)
    {
        EXPECT_EQ(Do(Registered, Event), u32(NR_Value));
        u32 Word;
        // Copies all four bytes, so an answer that wrote only the first would still carry the
        // pattern and fail.
        std::memcpy(&Word, Result, 4);
        return Word;
    };

    EXPECT_EQ(IsRegistered("DoorOpened"), 0u);
    Do(Travel, "DoorOpened");
    Do(Travel, "DoorOpened");
    // The second add of the same name is ignored.
    EXPECT_EQ(Game->TravelGameEvents.Num(), 1);
    Do(Local, "DoorOpened");
    Do(Local, "BossDown");
    // The two lists are independent: DoorOpened goes into the local one although the travel list
    // already has it.
    EXPECT_EQ(Game->LocalGameEvents.Num(), 2);
    // Event names compare without regard to case.
    EXPECT_EQ(IsRegistered("doorOPENED"), 1u);
    EXPECT_EQ(IsRegistered("BossDown"), 1u);
    Do(Remove, "DoorOpened");
    EXPECT_EQ(IsRegistered("DoorOpened"), 0u);
    EXPECT_EQ(Game->TravelGameEvents.Num(), 0);
    // One removal takes the name out of both lists, which leaves only BossDown.
    EXPECT_EQ(Game->LocalGameEvents.Num(), 1);
    // The entries go straight into the array, past the native, to get a duplicate into the list.
    Game->LocalGameEvents.AddItem(N("Twice"));
    Game->LocalGameEvents.AddItem(N("Twice"));
    Do(Remove, "Twice");
    // Both copies are gone, so the removal does not stop at the first match: three entries become
    // one.
    EXPECT_EQ(Game->LocalGameEvents.Num(), 1);
}

TEST_F(InfoActors, ZoneNamesStartAsNone)
{
    ATestZone* Z = Zone("Named");
    for (const FName& Name : Z->ZoneNames)
        EXPECT_EQ(Name, FName(NAME_None));
}
} // namespace
