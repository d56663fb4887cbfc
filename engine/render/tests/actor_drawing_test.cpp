// Actor drawing: each draw type goes to its drawer with the record, the view
// and the record's lights; actors asking for deferred drawing go to the
// deferred list (newest first) as fully updated transient records; actors
// on a skeletal mesh's bones are placed and drawn after it with its lights
// and inherited flag; applicator 6 draws a pawn's mesh its controller
// declines; an emitter draw type without an emitter actor is a reported
// check.
#include "engine/render/actor_render_record.h"

#include "core/base/program_variant.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/static_mesh.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/runtime/tests/support/test_scene_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// One call of a drawer: what was drawn, with which record, view and lights.
struct FDrawCall
{
    std::string What;
    AActor* Actor;
    // Null for "mesh" and "view" entries, whose callbacks are not handed a record; Flags is then 0
    // and says nothing about the actor.
    FActorRenderRecord* Record;
    void* View;
    // Compared by address only: a test asks whether the same list was handed on, not what is in
    // it.
    const void* Lights;
    u32 Flags; // the record's, at the call (records on the call stack die after it)
};

// The hook lambdas capture nothing, so they find the running test's log through Current() instead.
// SetUp points it at the fixture's log and TearDown clears it.
struct FDrawLog
{
    std::vector<FDrawCall> Calls;
    std::set<AActor*> Declined;       // the view's filter turns these down
    std::vector<u32> OnBoneWhenAsked; // AF_OnBone of each actor the filter was asked about
    const FMeshRenderContext* Context = nullptr;

    // Returns a reference to the static pointer so that the fixture can assign through the call.
    // Add dereferences it unchecked, so a drawer may only run between SetUp and TearDown.
    static FDrawLog*& Current()
    {
        static FDrawLog* Active = nullptr;
        return Active;
    }
    static void Add(const char* What, AActor* Actor, FActorRenderRecord* Record, void* View,
                    const void* Lights)
    {
        Current()->Calls.push_back({What, Actor, Record, View, Lights, Record ? Record->Flags : 0});
    }
    // One "drawer name" string per call, in call order, so a single vector comparison checks what
    // was drawn, by which drawer and in which sequence. The names carry the builder's prefix: a
    // static mesh actor added as "Plain" reads "static ADPlain".
    std::vector<std::string> Whats() const
    {
        std::vector<std::string> Out;
        for (const FDrawCall& C : Calls)
            Out.push_back(C.What + " " + C.Actor->GetName());
        return Out;
    }
};

// The fixture holds one as a member and makes no further call to install it, so it has to live for
// as long as a test draws static meshes.
class FLoggingStaticMeshDraw : public FLayeredRenderBackend
{
public:
    FLoggingStaticMeshDraw() : FLayeredRenderBackend(RBP_StaticMeshDraw) {}
    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh) override
    {
        // Runs in every test that reaches this drawer, so a wrong mesh fails there even if the log
        // looks right.
        EXPECT_EQ(Mesh, Record->Actor->StaticMesh);
        FDrawLog::Add("static", Record->Actor, Record, View, Lights);
    }
};

// An actor whose skinned draw reports itself (the draw's last step).
class ADrawingActor : public ATestActor
{
    DECLARE_CLASS(ADrawingActor, ATestActor, 0, Core)
public:
    ADrawingActor() {}
    // This callback receives the lights alone, so record and view are logged as null and tests
    // must not compare them for "mesh" entries.
    void OnMeshDrawn(const void* Lights) override { FDrawLog::Add("mesh", this, nullptr, nullptr, Lights); }
};

// Repeats the logging override on the pawn base, because the controller test needs an actor with a
// Controller field.
class ADrawingPawn : public ATestPawn
{
    DECLARE_CLASS(ADrawingPawn, ATestPawn, 0, Core)
public:
    ADrawingPawn() {}
    void OnMeshDrawn(const void* Lights) override { FDrawLog::Add("mesh", this, nullptr, nullptr, Lights); }
};

// A controller that answers whether its pawn's mesh is drawn.
class ADrawingController : public ATestPlayerController
{
    DECLARE_CLASS(ADrawingController, ATestPlayerController, 0, Core)
public:
    ADrawingController() {}
    // Answers from a field so that a test can change the reply between draws: 1, the default, lets
    // the pawn's mesh be drawn and 0 declines it.
    s32 ControllerQuery() override { return bDrawsPawnMesh; }
    s32 bDrawsPawnMesh = 1;
};

class ActorDrawing : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The counter is a global shared with other tests; TearDown puts the saved value back.
        SavedFrame = GFrameCounter;
        GFrameCounter = 3;
        Builder = std::make_unique<FTestLevelBuilder>(Outer(), "AD");
        // The draw stamps this time into LastDrawnTime. 12.5 has an exact float value, so the test
        // can compare with plain equality.
        Builder->Level->LevelTime = 12.5f;
        FDrawLog::Current() = &Log;
        Context.RI = &RI;
        Log.Context = &Context;
        GActorDrawHooks.ShouldDrawActor = [](FLevelRenderView*, AActor* Actor)
        {
            FDrawLog& L = *FDrawLog::Current();
            // Read at the moment of the question, because the flag differs before, during and
            // after the filter call; looking at the actor afterwards would not show what the
            // filter saw.
            L.OnBoneWhenAsked.push_back(Actor->AttachFlags & AF_OnBone);
            // An actor absent from Declined counts 0 and gets 1, draw it; a listed one counts 1
            // and gets 0.
            return s32(L.Declined.count(Actor) == 0);
        };
        // Ignores its view argument, which matters because the tests' view is only a tag address.
        GActorDrawHooks.MeshContext = [](FLevelRenderView*) { return FDrawLog::Current()->Context; };
        GActorDrawHooks.SetupMemberDraws = [](AStaticMeshGroup* Group, FActorRenderRecord* Record,
                                              FLevelRenderView* View, FLightNode* Lights)
        { FDrawLog::Add("group", Group, Record, View, Lights); };
        GActorDrawHooks.RenderEmitters =
            [](AEmitter* Emitter, FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights)
        { FDrawLog::Add("emitter", Emitter, Record, View, Lights); };
        GActorDrawHooks.PerViewDraw = [](AController* Controller, FLevelRenderView* View)
        { FDrawLog::Add("view", Controller, nullptr, View, nullptr); };
        // Transient records made during a test live on this stack, so they stay readable until
        // TearDown pops the mark.
        Mark = std::make_unique<FSceneMemoryMark>(GSceneMemoryStack);
        SkeletalMesh = new (Outer(), Name("Skeleton")) USkeletalMesh;
        // The order gives the bone indices: Root 0, Spine 1, Head 2. The attachment test relies on
        // it when it asks for the coordinates of bone 1.
        BuildTestSkeleton(*SkeletalMesh, {"Root", "Spine", "Head"});
        StaticMesh = new (Outer(), Name("Block")) UStaticMesh;
    }
    void TearDown() override
    {
        Mark->Pop();
        // The hooks go back to their defaults before the log pointer is cleared, since the test
        // hooks dereference that pointer.
        GActorDrawHooks = DefaultActorDrawHooks();
        FDrawLog::Current() = nullptr;
        Builder.reset();
        GFrameCounter = SavedFrame;
        ObjectSystemTest::TearDown();
    }
    UObject* Outer()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("ActorDrawingTests", 1));
    }
    FName Name(const std::string& Text) { return FName::FromText(("AD" + Text).c_str(), 1); }

    // Only DT_StaticMesh actors get the shared mesh. A test that wants a static mesh actor without
    // one has to clear the field after this call.
    template <class T> T* Add(const char* ActorName, u8 DrawType)
    {
        T* Actor = Builder->AddActor<T>(ActorName);
        Actor->DrawType = DrawType;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        if (DrawType == DT_StaticMesh) Actor->StaticMesh = StaticMesh;
        return Actor;
    }
    // A skeletal actor in its reference pose.
    template <class T = ADrawingActor> T* AddSkeletal(const char* ActorName)
    {
        T* Actor = Add<T>(ActorName, DT_Mesh);
        Actor->Mesh = SkeletalMesh;
        USkeletalMeshInstance* Instance =
            USkeletalMeshInstance::CastObject(SkeletalMesh->GetInstanceForActor(Actor));
        // The channel has to exist before the next line indexes it.
        Instance->EnsureChannel(0);
        // With no animation on the channel the bones stay in the reference pose, so the bone
        // positions a test expects are fixed numbers.
        Instance->Channels[0].AnimIndex = -1;
        return Actor;
    }
    // A null Bone leaves the bone name empty but still sets AF_OnBone, which gives the case of an
    // actor attached to the base as a whole. The order of the calls is the order in which
    // attachments are drawn.
    void Attach(AActor* Base, AActor* Attached, const char* Bone)
    {
        Base->Attached.AddItem(Attached);
        Attached->AttachBone = Bone ? FName::FromText(Bone, 1) : FName();
        Attached->AttachFlags |= AF_OnBone;
    }
    // The vector holds pointers, so a record keeps its address while later calls grow the vector;
    // tests can hold several at once and compare them. The lights are set after the update and are
    // the same list for each record.
    FActorRenderRecord* Record(AActor* Actor)
    {
        Records.push_back(std::make_unique<FActorRenderRecord>(Actor));
        Records.back()->Update(1);
        Records.back()->Lights = &LightList;
        return Records.back().get();
    }
    // The address of an integer passed off as a view. It may be handed on and compared, but
    // nothing may read through it.
    FLevelRenderView* View() { return reinterpret_cast<FLevelRenderView*>(&ViewTag); }
    // Collects the nodes head first, so index 0 is the latest one pushed.
    static std::vector<FDeferredDrawNode*> Nodes(FDeferredDrawNode* Head)
    {
        std::vector<FDeferredDrawNode*> Out;
        for (; Head; Head = Head->Next)
            Out.push_back(Head);
        return Out;
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    FDrawLog Log;
    FFakeRenderInterface RI;
    FMeshRenderContext Context;
    FLoggingStaticMeshDraw StaticDraw;
    USkeletalMesh* SkeletalMesh = nullptr;
    UStaticMesh* StaticMesh = nullptr;
    std::vector<std::unique_ptr<FActorRenderRecord>> Records;
    FLightNode LightList{nullptr, nullptr};
    std::unique_ptr<FSceneMemoryMark> Mark;
    s32 ViewTag = 0;

private:
    u64 SavedFrame = 0;
};

TEST_F(ActorDrawing, EachDrawTypeGoesToItsDrawerWithTheRecordViewAndLights)
{
    struct FCase
    {
        AActor* Actor;
        const char* Drawer; // null: nothing is drawn
    };
    // Built ahead of the table because Add gives it the shared mesh, which must be taken away
    // again for this case.
    AActor* NoMesh = Add<ADrawingActor>("NoStaticMesh", DT_StaticMesh);
    NoMesh->StaticMesh = nullptr;
    // The group has the same draw type and mesh as the "Static" case and still must reach the
    // group hook: the actor's class decides between the two, not the draw type.
    const FCase Cases[] = {
        {Add<ATestStaticMeshGroup>("Group", DT_StaticMesh), "group"},
        {Add<ADrawingActor>("Static", DT_StaticMesh), "static"},
        {NoMesh, nullptr},
        {AddSkeletal("Skinned"), "mesh"},
        {Add<ATestEmitter>("Emitter", DT_Emitter), "emitter"},
        {Add<ADrawingActor>("Brush", DT_Brush), nullptr},
        {Add<ADrawingActor>("None", 0), nullptr},
    };
    for (const FCase& C : Cases)
    {
        Log.Calls.clear();
        FActorRenderRecord* R = Record(C.Actor);
        RenderActorAndAttachments(R, View(), 0, nullptr);
        // Checked before the split on Drawer: the time is stamped even for the brush, the typeless
        // actor and the missing mesh, which draw nothing.
        EXPECT_EQ(C.Actor->LastDrawnTime, 12.5f) << C.Actor->GetName();
        if (!C.Drawer)
        {
            EXPECT_TRUE(Log.Calls.empty()) << C.Actor->GetName();
            continue;
        }
        // An assert, not an expectation, because the next line indexes the first call.
        ASSERT_EQ(Log.Calls.size(), 1u) << C.Actor->GetName();
        const FDrawCall& Call = Log.Calls[0];
        EXPECT_EQ(Call.What, C.Drawer);
        EXPECT_EQ(Call.Actor, C.Actor);
        EXPECT_EQ(Call.Lights, &LightList) << C.Drawer;
        if (Call.What != "mesh")
        {
            EXPECT_EQ(Call.Record, R) << C.Drawer;
            EXPECT_EQ(Call.View, View()) << C.Drawer;
        }
    }
}

TEST_F(ActorDrawing, DeferredActorsGoToTheHeadOfTheListAsTransientRecords)
{
    // One static and one skinned actor, so that deferral is shown for both draw types and the
    // later draw has to pick the right drawer for each.
    ADrawingActor* A = Add<ADrawingActor>("DeferredA", DT_StaticMesh);
    ADrawingActor* B = AddSkeletal("DeferredB");
    ADrawingActor* Plain = Add<ADrawingActor>("Plain", DT_StaticMesh);
    A->MotionFlags |= MF_DeferredDraw;
    B->MotionFlags |= MF_DeferredDraw;
    FActorRenderRecord* RA = Record(A);
    FActorRenderRecord* RB = Record(B);
    FDeferredDrawNode* Head = nullptr;
    // Drawn in the order A, Plain, B. A is pushed first and B goes in front of it, so the list
    // reads B, A, while Plain is drawn at once.
    for (FActorRenderRecord* R : {RA, Record(Plain), RB})
        RenderActorAndAttachments(R, View(), 1, &Head);

    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"static ADPlain"}));
    const std::vector<FDeferredDrawNode*> List = Nodes(Head);
    ASSERT_EQ(List.size(), 2u);
    EXPECT_EQ(List[0]->Record->Actor, B) << "the newest first";
    EXPECT_EQ(List[1]->Record->Actor, A);
    for (FDeferredDrawNode* Node : List)
    {
        // The list must hold new records, not the ones passed in, since a caller's record may be
        // gone by the time the list is drawn.
        EXPECT_NE(Node->Record, RA);
        EXPECT_NE(Node->Record, RB);
        EXPECT_EQ(Node->Record->Lights, &LightList) << "given the drawn record's lights";
        EXPECT_TRUE(Node->Record->Flags & ARR_Built) << "fully updated";
    }

    // The level renderer draws the list later with the flag clear.
    for (FDeferredDrawNode* Node : List)
        RenderActorAndAttachments(Node->Record, View(), 0, nullptr);
    EXPECT_EQ(Log.Whats(),
              (std::vector<std::string>{"static ADPlain", "mesh ADDeferredB", "static ADDeferredA"}));
}

TEST_F(ActorDrawing, BoneAttachmentsArePlacedAndDrawnAfterTheirBase)
{
    ADrawingActor* Base = AddSkeletal("Base");
    Base->Location = V(100, 0, 0);
    ADrawingActor* Rider = Add<ADrawingActor>("Rider", DT_StaticMesh);
    ADrawingActor* Loose = Add<ADrawingActor>("Loose", DT_StaticMesh);
    ADrawingActor* Declined = Add<ADrawingActor>("Declined", DT_StaticMesh);
    ADrawingActor* Invisible = Add<ADrawingActor>("Invisible", 0);
    ATestEmitter* Sparks = Add<ATestEmitter>("Sparks", DT_Emitter);
    // An empty slot in the attachment array must be passed over without ending the walk.
    Base->Attached.AddItem(nullptr);
    Attach(Base, Loose, nullptr); // on the base as a whole
    // Attached ahead of Rider, so the test also shows that a declined actor does not stop those
    // after it.
    Attach(Base, Declined, "Spine");
    Attach(Base, Rider, "Spine");
    Attach(Base, Invisible, "Head");
    Attach(Base, Sparks, "Head");
    Log.Declined.insert(Declined);
    FActorRenderRecord* R = Record(Base);
    // Set by hand after the update, so that finding it on an attachment's record proves it was
    // passed down from the base.
    R->Flags |= ARR_Inherited;

    RenderActorAndAttachments(R, View(), 0, nullptr);
    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"mesh ADBase", "static ADRider", "emitter ADSparks"}));
    // Attach set AF_OnBone on each actor it added, yet the filter sees it clear: the draw takes
    // the flag off for the question and sets it again afterwards.
    EXPECT_EQ(Log.OnBoneWhenAsked, (std::vector<u32>{0, 0, 0, 0})) << "asked as if free";
    EXPECT_TRUE(Declined->AttachFlags & AF_OnBone) << "the flag is set again";
    const FCoords Spine =
        USkeletalMeshInstance::CastObject(SkeletalMesh->GetInstanceForActor(Base))->GetBoneCoords(1);
    EXPECT_NEAR(Rider->Location.X, Spine.Origin.X, 1e-3f) << "placed on its bone";
    // The base stands at X 100 and Spine lies 10 along X in the reference pose, giving 110. The
    // check above ties Rider to the bone; this one ties the bone to a known number.
    EXPECT_NEAR(Rider->Location.X, 110.0f, 1e-3f);
    const FDrawCall& Drawn = Log.Calls[1];
    EXPECT_EQ(Drawn.Lights, &LightList) << "the base's lights";
    EXPECT_TRUE(Drawn.Flags & ARR_Inherited) << "and its inherited flag";
    EXPECT_TRUE(Drawn.Flags & ARR_Built);

    // While the deferred list fills, the emitter goes there, flag and all.
    Log.Calls.clear();
    FDeferredDrawNode* Head = nullptr;
    // Sparks does not have MF_DeferredDraw set. An emitter on a bone is deferred whenever the list
    // is being filled, while the static Rider is still drawn at once.
    RenderActorAndAttachments(R, View(), 1, &Head);
    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"mesh ADBase", "static ADRider"}));
    const std::vector<FDeferredDrawNode*> List = Nodes(Head);
    ASSERT_EQ(List.size(), 1u);
    EXPECT_EQ(List[0]->Record->Actor, Sparks);
    EXPECT_TRUE(List[0]->Record->Flags & ARR_Inherited);
    // Unlike an actor deferred by its own flag, whose new record gets the drawn record's lights, a
    // deferred bone emitter gets none.
    EXPECT_EQ(List[0]->Record->Lights, nullptr);
}

TEST_F(ActorDrawing, AStaticMeshOnABoneDrawsItsOwnBoneAttachments)
{
    ADrawingActor* Holder = Add<ADrawingActor>("Holder", DT_StaticMesh);
    // Set by hand with no base behind it: the flag on the holder is enough to make a static mesh
    // draw its own attachments.
    Holder->AttachFlags |= AF_OnBone;
    ADrawingActor* Held = Add<ADrawingActor>("Held", DT_StaticMesh);
    ADrawingActor* Hidden = Add<ADrawingActor>("Hidden", DT_StaticMesh);
    ADrawingActor* Free = Add<ADrawingActor>("Free", DT_StaticMesh);
    ATestEmitter* Glow = Add<ATestEmitter>("Glow", DT_Emitter);
    Attach(Holder, Held, "Spine");
    Attach(Holder, Hidden, "Spine");
    Hidden->MotionFlags |= MF_Hidden;
    // Added directly instead of through Attach, so its AF_OnBone stays clear and it is not drawn
    // with the holder.
    Holder->Attached.AddItem(Free); // not on a bone
    Attach(Holder, Glow, "Spine");
    FActorRenderRecord* R = Record(Holder);
    FDeferredDrawNode* Head = nullptr;
    RenderActorAndAttachments(R, View(), 1, &Head);
    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"static ADHolder", "static ADHeld"}));
    EXPECT_EQ(Log.Calls[1].Lights, &LightList);
    ASSERT_EQ(Nodes(Head).size(), 1u);
    EXPECT_EQ(Head->Record->Actor, Glow);

    // A static mesh that hangs on no bone leaves its attachments alone.
    Log.Calls.clear();
    // The same record is drawn again with no Update here, and only the actor's flag has changed.
    // Glow is not drawn either, although no list is being filled this time.
    Holder->AttachFlags &= ~AF_OnBone;
    RenderActorAndAttachments(R, View(), 0, nullptr);
    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"static ADHolder"}));
}

TEST_F(ActorDrawing, ApplicatorSixDrawsAPawnsMeshItsControllerDeclines)
{
    ADrawingPawn* Pawn = AddSkeletal<ADrawingPawn>("Pawn");
    Pawn->KindFlags |= KF_PlayerKind;
    ADrawingController* Controller = Builder->AddActor<ADrawingController>("Controller");
    Pawn->Controller = Controller;
    Controller->bDrawsPawnMesh = 0;
    ADrawingActor* Rider = Add<ADrawingActor>("Rider", DT_StaticMesh);
    Attach(Pawn, Rider, "Spine");
    // A marker position: the base is at the origin and Spine at X 10, so -7 afterwards means Rider
    // was never placed and 10 means it was.
    Rider->Location = V(-7, 0, 0);
    FActorRenderRecord* R = Record(Pawn);

    RenderActorAndAttachments(R, View(), 0, nullptr);
    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"view ADController"}))
        << "the mesh is skipped, so are its attachments; the per-view draw still runs";
    EXPECT_EQ(Log.Calls[0].View, View());

    Log.Calls.clear();
    RI.Applicator = 6;
    RenderActorAndAttachments(R, View(), 0, nullptr);
    // The order matters: the per-view draw comes after the pawn's own mesh but before its
    // attachments.
    EXPECT_EQ(Log.Whats(), (std::vector<std::string>{"mesh ADPawn", "view ADController", "static ADRider"}));
    // A pawn's attachments are placed only by the single-player build.
    if (GBuildSinglePlayer)
        EXPECT_NEAR(Rider->Location.X, 10.0f, 1e-3f);
    else
        EXPECT_EQ(Rider->Location.X, -7.0f);

    // A deferred pawn with a controller ends at the push.
    Log.Calls.clear();
    Pawn->MotionFlags |= MF_DeferredDraw;
    FDeferredDrawNode* Head = nullptr;
    RenderActorAndAttachments(R, View(), 1, &Head);
    // Neither the controller's per-view draw nor the attached Rider may run now, though both did
    // in the draw above with the same applicator.
    EXPECT_TRUE(Log.Calls.empty());
    ASSERT_NE(Head, nullptr);
    EXPECT_EQ(Head->Record->Actor, Pawn);
    EXPECT_EQ(Head->Next, nullptr);
}

TEST_F(ActorDrawing, AnEmitterDrawTypeWithoutAnEmitterIsReported)
{
    ADrawingActor* Fake = Add<ADrawingActor>("FakeEmitter", DT_Emitter);
    // Must be in place before the draw, so that the failed check is collected here and the test
    // can go on to inspect it.
    FGuardedErrorDevice Errors;
    RenderActorAndAttachments(Record(Fake), View(), 0, nullptr);
    // Matches the text of the checked expression, so rewording that cast in the drawing code means
    // changing this string too.
    EXPECT_TRUE(Errors.Reported("Cast<AEmitter>(Actor)")) << GErrorHistory;
    EXPECT_TRUE(Log.Calls.empty());
}
} // namespace
