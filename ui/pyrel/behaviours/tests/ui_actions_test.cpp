/*
 * Checks the actions that the default factory creates: their kind and visitor dispatch, then their
 * effect on areas and on the page stack. Each test makes its actions through Create, fills in the
 * target by hand and calls Execute or ExecuteAtKeyFrame directly. Expectations then read the
 * area's time and playing state, the fixture's log or the manager's page entries. The tests delete
 * the actions, areas and pages they make.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

using namespace pyrel;
using pyrel::test::ScriptedListener;
using pyrel::test::TimelineTest;

namespace
{
class UiActionsTest : public TimelineTest
{
protected:
    // Takes the action's kind-specific fields as the scene loader would.
    template <class T> T* Create(s32 Kind)
    {
        Action* Created = Factory.CreateAction(Kind);
        // These checks do not stop the helper, which returns a value and so cannot use the ASSERT
        // forms; the next line therefore guards against null itself.
        EXPECT_NE(Created, nullptr);
        EXPECT_EQ(Created ? Created->GetKind() : -1, Kind);
        // The cast is unchecked, so T must be the class that belongs to Kind.
        return static_cast<T*>(Created);
    }

    DefaultActionFactory Factory;
};

TEST_F(UiActionsTest, TheFactoryCreatesEachKind)
{
    const s32 Kinds[] = {ACTION_GotoFrame, ACTION_Stop, ACTION_Continue, ACTION_PushPage, ACTION_PopPage};
    const s32 Indexes[] = {VISIT_GotoFrameAction, VISIT_StopAction, VISIT_ContinueAction,
                           VISIT_PushPageAction, VISIT_PopPageAction};
    for (u32 I = 0; I < 5; ++I)
    {
        struct Recorder : UiVisitor
        {
            void VisitGotoFrameAction(GotoFrameAction*) override { Index = VISIT_GotoFrameAction; }
            void VisitStopAction(StopAction*) override { Index = VISIT_StopAction; }
            void VisitContinueAction(ContinueAction*) override { Index = VISIT_ContinueAction; }
            void VisitPushPageAction(PushPageAction*) override { Index = VISIT_PushPageAction; }
            void VisitPopPageAction(PopPageAction*) override { Index = VISIT_PopPageAction; }
            // Stays -1 if Accept reaches an operation that is not overridden here, so a wrong
            // dispatch fails the comparison.
            s32 Index = -1;
        } Visitor;
        Action* Created = Create<Action>(Kinds[I]);
        Created->Accept(Visitor);
        EXPECT_EQ(Visitor.Index, Indexes[I]);
        delete Created;
    }
    EXPECT_EQ(Factory.CreateAction(5), nullptr);
    EXPECT_EQ(Factory.CreateAction(-1), nullptr);
}

TEST_F(UiActionsTest, GotoStopAndContinueMoveTheTargetArea)
{
    Area* Target = new Area;
    Target->FrameDuration = 40;
    Target->AddChild(Place(ELEMENT_Placeholder));

    GotoFrameAction* Goto = Create<GotoFrameAction>(ACTION_GotoFrame);
    Goto->Frame = 3;
    Goto->Execute(); // no target yet: nothing
    Goto->Target.TargetArea = Target;
    Goto->Execute();
    // Frame 3 at a duration of 40 per frame gives 120. The single log entry also shows that the
    // call without a target set no time.
    EXPECT_EQ(Target->Time, 120);
    EXPECT_EQ(Log, (std::vector<std::string>{"SetTime 120"}));

    StopAction* Stop = Create<StopAction>(ACTION_Stop);
    Stop->Target.TargetArea = Target;
    Stop->Execute();
    EXPECT_FALSE(Target->IsPlaying());
    ContinueAction* Continue = Create<ContinueAction>(ACTION_Continue);
    Continue->Target.TargetArea = Target;
    Continue->Execute();
    // The area was stopped just above, so only the continue action can have set it playing again.
    EXPECT_TRUE(Target->IsPlaying());

    delete Goto;
    delete Stop;
    delete Continue;
    delete Target;
}

TEST_F(UiActionsTest, StopAtAKeyFrameHaltsOnItOnlyInItsOwnArea)
{
    Area* Own = new Area;
    Area* Other = new Area;
    ElementBehaviour* Child = Place(ELEMENT_Placeholder);
    Own->AddChild(Child);
    ElementBehaviour* Elsewhere = Place(ELEMENT_Placeholder);
    Other->AddChild(Elsewhere);
    // Both areas stand 50 past the key frame at 300, so a move back to it is visible.
    Own->Time = Other->Time = 350;

    StopAction* Stop = Create<StopAction>(ACTION_Stop);
    Stop->Target.TargetArea = Own;
    Stop->ExecuteAtKeyFrame(Child, 300);
    EXPECT_FALSE(Own->IsPlaying());
    EXPECT_EQ(Own->Time, 300);

    Stop->Target.TargetArea = Other;
    Stop->ExecuteAtKeyFrame(Child, 300); // a key frame of another area's element
    // The stop itself still applies to the target, but 300 is a time in the area that holds Child,
    // so Other keeps its 350.
    EXPECT_FALSE(Other->IsPlaying());
    EXPECT_EQ(Other->Time, 350);

    delete Stop;
    delete Own;
    delete Other;
}

TEST_F(UiActionsTest, PushAndPopPagesOnTheActiveStack)
{
    PushPageAction* Push = Create<PushPageAction>(ACTION_PushPage);
    Push->Execute(); // unresolved: nothing is pushed
    EXPECT_TRUE(Manager->Pages.Entries.IsEmpty());

    // A target that is set but is a plain area must be refused just like a missing one.
    Area* NotAPage = new Area;
    Push->Target.TargetArea = NotAPage;
    Push->Execute();
    EXPECT_TRUE(Manager->Pages.Entries.IsEmpty());

    Page* Base = new Page;
    Page* Low = new Page;
    Page* Lower = new Page;
    // The last argument is the layer. Pushing 0, -2, -1 makes the push order differ from the layer
    // order, so the checks below can tell sorting from appending.
    Manager->Pages.Push(Base, true, 0);
    Manager->Pages.Push(Low, false, -2);
    Manager->Pages.Push(Lower, false, -1);
    Page* Opened = new Page;
    ElementBehaviour* Button = Place(ELEMENT_ButtonInstance);
    Opened->AddChild(Button);
    Push->Target.TargetArea = Opened;
    Push->Layer = 3;
    Push->Execute();
    ASSERT_EQ(Manager->Pages.Entries.Num(), 4u);
    // Layer 3 is the highest of the four, so the new page comes last.
    EXPECT_EQ(Manager->Pages.Entries[3].Entry, Opened);
    EXPECT_EQ(Opened->Focused, Button); // the default focus is chosen

    // Layers sort as [Low -2, Lower -1, Base 0, Opened 3]; layer -1 removes Lower only.
    PopPageAction* Pop = Create<PopPageAction>(ACTION_PopPage);
    Pop->Layer = -1;
    Pop->Execute();
    // The neighbours at -2 and 0 both remain, so the pop matches its layer exactly instead of
    // clearing all entries above or below it.
    ASSERT_EQ(Manager->Pages.Entries.Num(), 3u);
    EXPECT_EQ(Manager->Pages.Entries[0].Entry, Low);
    EXPECT_EQ(Manager->Pages.Entries[1].Entry, Base);
    EXPECT_EQ(Manager->Pages.Entries[2].Entry, Opened);

    delete Push;
    delete Pop;
    delete NotAPage;
    // Lower is deleted here as well, since popping a page takes it off the stack without
    // destroying it.
    for (Page* P : {Base, Low, Lower, Opened})
        delete P;
}
} // namespace
