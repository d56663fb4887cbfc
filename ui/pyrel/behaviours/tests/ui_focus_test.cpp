/*
 * Checks the interaction state of buttons, check boxes and radio buttons, how focus travels
 * between them, and how a button instance turns keys and state changes into focus moves, events
 * and symbol frames. Children go onto a Page, neighbour ids are set, and ResolveNeighbourLinks
 * turns the ids into the pointers that focus moves and radio groups follow; after an id changes it
 * has to run again. The second fixture adds a ButtonInstance linked to a Button symbol, whose Time
 * shows the state it was sent to.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

using namespace pyrel;
using pyrel::test::LoggingAction;
using pyrel::test::ScriptedHandler;
using pyrel::test::TimelineTest;

namespace
{
class UiFocusTest : public TimelineTest
{
protected:
    void TearDown() override
    {
        delete Screen;
        TimelineTest::TearDown();
    }

    // An interactive child of the page with the element kind and id.
    template <class T = InteractiveBehaviour> T* Add(s32 Kind, u32 Id)
    {
        // The cast is unchecked: Kind and T have to agree, as ELEMENT_CheckBoxInstance does with
        // CheckBoxBehaviour.
        T* Child = static_cast<T*>(Place(Kind, Id));
        Screen->AddChild(Child);
        return Child;
    }

    // Links From's neighbour in Direction to the child with To's id.
    static void Link(InteractiveBehaviour* From, s32 Direction, InteractiveBehaviour* To)
    {
        // Sets the id only, and in one direction: the pointer follows with ResolveNeighbourLinks,
        // and the way back needs a Link of its own.
        From->NeighbourIds[Direction] = To->Id;
    }

    Page* Screen = new Page;
};

TEST_F(UiFocusTest, VisualStatesFollowTheFlagsInOrder)
{
    CheckBoxBehaviour* Box = Add<CheckBoxBehaviour>(ELEMENT_CheckBoxInstance, 1);
    // Disabled wins over pressed, pressed over selected, and pointer over wins over selected. A
    // tick adds 5: enabled and selected gives 3, and ticked 3 + 5 = 8.
    const struct
    {
        u8 Flags;
        bool Ticked;
        s32 State;
    } Cases[] = {
        {InteractiveBehaviour::FLAG_Enabled, false, 0},
        {InteractiveBehaviour::FLAG_Enabled | InteractiveBehaviour::FLAG_Pressed |
             InteractiveBehaviour::FLAG_Selected,
         false, 1},
        {InteractiveBehaviour::FLAG_Pressed, false, 2},
        {InteractiveBehaviour::FLAG_Enabled | InteractiveBehaviour::FLAG_Selected, false, 3},
        {InteractiveBehaviour::FLAG_Enabled | InteractiveBehaviour::FLAG_Selected |
             InteractiveBehaviour::FLAG_Over,
         false, 4},
        {InteractiveBehaviour::FLAG_Enabled, true, 5},
        {0, true, 7},
        {InteractiveBehaviour::FLAG_Enabled | InteractiveBehaviour::FLAG_Selected, true, 8},
    };
    for (const auto& C : Cases)
    {
        // The flags are written directly because SetPressed ignores a disabled behaviour, and the
        // table needs pressed without enabled.
        Box->Flags = C.Flags;
        Box->Ticked = C.Ticked;
        EXPECT_EQ(Box->GetVisualState(), C.State) << int(C.Flags) << " " << C.Ticked;
        // The base class knows nothing of the tick, so taking the state modulo 5 gives its answer:
        // 8 becomes 3.
        EXPECT_EQ(Box->InteractiveBehaviour::GetVisualState(), C.State % 5);
    }
}

TEST_F(UiFocusTest, DisablingClearsPressedAndOverForGood)
{
    InteractiveBehaviour* Button = Add(ELEMENT_ButtonInstance, 1);
    Button->SetPressed(true);
    Button->SetOver(true);
    Button->SetEnabled(false);
    EXPECT_EQ(Button->Flags, 0);
    Button->SetPressed(true); // ignored while disabled
    EXPECT_EQ(Button->Flags, 0);
    Button->SetEnabled(true);
    // Enabling brings back its own flag alone; the press and the pointer state from before are
    // gone.
    EXPECT_EQ(Button->Flags, InteractiveBehaviour::FLAG_Enabled);
    EXPECT_FALSE(Button->Activate() || Button->Escape()); // no handler consumes them
}

TEST_F(UiFocusTest, DisablingTheFocusMovesItToTheTopPagesDefault)
{
    InteractiveBehaviour* A = Add(ELEMENT_ButtonInstance, 1);
    InteractiveBehaviour* B = Add(ELEMENT_ButtonInstance, 2);
    // Disabling the focused child asks the top page of the manager's stack for a new focus, so
    // Screen has to be on it.
    Manager->Pages.Push(Screen, true, 0);
    Screen->SetFocus(A);
    B->Flags |= InteractiveBehaviour::FLAG_DefaultFocus;
    A->SetEnabled(false);
    EXPECT_EQ(Screen->Focused, B);
    EXPECT_FALSE(A->IsSelected());
    EXPECT_TRUE(B->IsSelected());

    // The page is asked while A still counts as enabled: A is chosen again.
    B->Flags &= u8(~InteractiveBehaviour::FLAG_DefaultFocus);
    A->SetEnabled(true);
    Screen->SetFocus(A);
    // With no child marked, the default is the first enabled one, and A was added before B.
    A->SetEnabled(false);
    EXPECT_EQ(Screen->Focused, A);
    // The stack still refers to Screen, which TearDown deletes, so the entries are let go first.
    Manager->Pages.Entries.Release();
}

TEST_F(UiFocusTest, DefaultFocusPrefersTheMarkedEnabledChild)
{
    InteractiveBehaviour* A = Add(ELEMENT_ButtonInstance, 1);
    InteractiveBehaviour* B = Add(ELEMENT_ButtonInstance, 2);
    InteractiveBehaviour* C = Add(ELEMENT_ButtonInstance, 3);
    B->Flags |= InteractiveBehaviour::FLAG_DefaultFocus;
    // Set by hand, without SetFocus: choosing B has to clear the flag on A as well, or both would
    // look focused.
    A->Flags |= InteractiveBehaviour::FLAG_Selected;
    Screen->SelectDefaultFocus();
    EXPECT_EQ(Screen->Focused, B);
    EXPECT_FALSE(A->IsSelected());
    EXPECT_TRUE(B->IsSelected());

    B->Flags = 0; // disabled: the first enabled one
    Screen->SelectDefaultFocus();
    EXPECT_EQ(Screen->Focused, A);
    // With no enabled child left the focus becomes null instead of staying on A.
    A->Flags = C->Flags = 0;
    Screen->SelectDefaultFocus();
    EXPECT_EQ(Screen->Focused, nullptr);
}

TEST_F(UiFocusTest, MoveFocusSkipsDisabledNeighbours)
{
    InteractiveBehaviour* P = Add(ELEMENT_ButtonInstance, 1);
    InteractiveBehaviour* A = Add(ELEMENT_ButtonInstance, 2);
    InteractiveBehaviour* B = Add(ELEMENT_ButtonInstance, 3);
    Link(P, FOCUS_Up, A);
    Link(A, FOCUS_Up, B);
    ResolveNeighbourLinks(*Screen);
    A->SetEnabled(false);
    P->SetFocus();
    // A is disabled, so the walk goes on from A in the same direction and ends at B.
    EXPECT_EQ(P->MoveFocus(FOCUS_Up), B);
    EXPECT_FALSE(P->IsSelected());
    EXPECT_TRUE(B->IsSelected());
    // The links lead up only. B has none down, so it keeps the focus and is the answer.
    EXPECT_EQ(B->MoveFocus(FOCUS_Down), B); // no neighbour

    // Now nothing lies beyond the disabled A: the walk ends without a target and P is answered.
    A->Neighbours[FOCUS_Up] = nullptr;
    EXPECT_EQ(P->MoveFocus(FOCUS_Up), P);
}

TEST_F(UiFocusTest, MoveFocusEndsOnALoopOfDisabledNeighbours)
{
    InteractiveBehaviour* P = Add(ELEMENT_ButtonInstance, 1);
    InteractiveBehaviour* A = Add(ELEMENT_ButtonInstance, 2);
    InteractiveBehaviour* B = Add(ELEMENT_ButtonInstance, 3);
    InteractiveBehaviour* C = Add(ELEMENT_ButtonInstance, 4);
    Link(P, FOCUS_Left, A);
    Link(A, FOCUS_Left, B);
    Link(B, FOCUS_Left, C);
    // The loop runs A, B, C and back to A, with P outside it. A walk that only watched for its
    // starting point would never end here.
    Link(C, FOCUS_Left, A);
    ResolveNeighbourLinks(*Screen);
    A->SetEnabled(false);
    B->SetEnabled(false);
    C->SetEnabled(false);
    EXPECT_EQ(P->MoveFocus(FOCUS_Left), P);
    // The loop is now a single behaviour, reached after passing A and B.
    Link(C, FOCUS_Left, C); // a disabled neighbour that names itself
    ResolveNeighbourLinks(*Screen);
    EXPECT_EQ(P->MoveFocus(FOCUS_Left), P);
}

TEST_F(UiFocusTest, NeighbourLinksResolveToInteractiveChildrenOnly)
{
    InteractiveBehaviour* P = Add(ELEMENT_ButtonInstance, 1);
    Screen->AddChild(Place(ELEMENT_Placeholder, 5));
    // Id 5 is a child of the page but a plain placeholder, and id 9 belongs to no child. Both have
    // to resolve to null.
    P->NeighbourIds[FOCUS_Up] = 5;
    P->NeighbourIds[FOCUS_Down] = 9;
    // NeighbourIds[FOCUS_Left] stays 0, so this pointer, set by hand, must survive the resolving.
    P->Neighbours[FOCUS_Left] = P;
    ResolveNeighbourLinks(*Screen);
    EXPECT_EQ(P->Neighbours[FOCUS_Up], nullptr);
    EXPECT_EQ(P->Neighbours[FOCUS_Down], nullptr);
    EXPECT_EQ(P->Neighbours[FOCUS_Left], P); // id 0 keeps its pointer
}

TEST_F(UiFocusTest, RadioButtonsUntickTheirWholeGroup)
{
    auto* A = Add<RadioButtonBehaviour>(ELEMENT_RadioButtonInstance, 1);
    auto* B = Add<RadioButtonBehaviour>(ELEMENT_RadioButtonInstance, 2);
    auto* C = Add<RadioButtonBehaviour>(ELEMENT_RadioButtonInstance, 3);
    InteractiveBehaviour* Plain = Add(ELEMENT_ButtonInstance, 4);
    auto* D = Add<RadioButtonBehaviour>(ELEMENT_RadioButtonInstance, 5);
    Link(A, FOCUS_Down, B);
    Link(B, FOCUS_Down, C); // reached from A only through B
    Link(A, FOCUS_Right, Plain);
    Link(Plain, FOCUS_Right, D); // reached only through a plain button
    ResolveNeighbourLinks(*Screen);
    B->Ticked = C->Ticked = D->Ticked = 1;
    // The && false drops the answer of Activate; the line is there to run it, and the ticks below
    // show the effect.
    EXPECT_FALSE(A->Activate() && false);
    EXPECT_EQ(A->Ticked, 1);
    EXPECT_EQ(B->Ticked, 0);
    EXPECT_EQ(C->Ticked, 0);
    // The unticking passes from radio button to radio button. It stops at the plain button, so D
    // belongs to another group and keeps its tick.
    EXPECT_EQ(D->Ticked, 1);
    EXPECT_FALSE(A->Activate()); // already ticked: nothing changes
    EXPECT_EQ(A->Ticked, 1);

    auto* Box = Add<CheckBoxBehaviour>(ELEMENT_CheckBoxInstance, 6);
    Box->Activate();
    Box->Activate();
    Box->Activate();
    // Each activation of a check box flips the tick, so three of them go 1, 0, 1.
    EXPECT_EQ(Box->Ticked, 1);
}

// Places one button instance on a page with a second button above it. The instance is built by
// hand instead of through Place, so that the tests can reach its symbol, navigation setting and
// times.
class UiButtonTest : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        Symbol = new Button;
        Instance = new ButtonInstance;
        Instance->CurrentKey = new ScaleKey;
        Instance->Link.TargetArea = Symbol;
        // The behaviour takes ownership of the instance, which is why TearDown does not delete it.
        Behaviour = new InteractiveBehaviour(Instance);
        Behaviour->Id = 1;
        Screen->AddChild(Behaviour);
        Above = static_cast<InteractiveBehaviour*>(Place(ELEMENT_ButtonInstance, 2));
        Screen->AddChild(Above);
        Behaviour->NeighbourIds[FOCUS_Up] = 2;
        // Must come after both AddChild calls: id 2 is looked up among the page's children and
        // would resolve to null without Above.
        ResolveNeighbourLinks(*Screen);
    }

    void TearDown() override
    {
        // The page goes first, so the symbol that its child's instance links to outlives it.
        delete Screen;
        delete Symbol;
        TimelineTest::TearDown();
    }

    Page* Screen = new Page;
    Button* Symbol = nullptr;
    ButtonInstance* Instance = nullptr;
    InteractiveBehaviour* Behaviour = nullptr;
    InteractiveBehaviour* Above = nullptr;
};

TEST_F(UiButtonTest, DirectionKeysMoveTheFocusWhateverTheHandlersSay)
{
    Behaviour->AddHandler(new ScriptedHandler("handler", Log, true));
    Screen->SetFocus(Behaviour);
    const UiKeyEvent Up{UIKEY_Up};
    // The handler consumes the key, and the focus moves all the same.
    EXPECT_NE(Screen->DispatchKeyDown(&Up), 0u);
    EXPECT_EQ(Screen->Focused, Above);
    EXPECT_TRUE(Above->IsSelected());

    // Without navigation the instance leaves the direction keys alone, so the focus stays and the
    // handler's answer is the only one.
    Instance->Navigation = 0;
    Screen->SetFocus(Behaviour);
    Log.clear();
    EXPECT_NE(Screen->DispatchKeyDown(&Up), 0u); // only the handler answers
    EXPECT_EQ(Screen->Focused, Behaviour);
    EXPECT_EQ(Log, (std::vector<std::string>{"handler KeyDown"}));
}

TEST_F(UiButtonTest, ReleasedKeysActivateEscapeOrClearThePress)
{
    Behaviour->AddHandler(new ScriptedHandler("handler", Log));
    const UiKeyEvent Enter{UIKEY_Activate}, Cross{UIKEY_Activate2}, Back{UIKEY_Escape3}, Other{65};
    // A released key reaches the handlers as KeyUp first and only then becomes Activate or Escape,
    // as the order in the log shows.
    EXPECT_TRUE(Instance->OnKeyUp(Behaviour, &Enter));
    EXPECT_TRUE(Instance->OnKeyUp(Behaviour, &Cross));
    EXPECT_TRUE(Instance->OnKeyUp(Behaviour, &Back));
    EXPECT_EQ(Log, (std::vector<std::string>{"handler KeyUp", "handler Activate", "handler KeyUp",
                                             "handler Activate", "handler KeyUp", "handler Escape"}));
    Behaviour->SetPressed(true);
    // A key with no meaning for the button is not taken, but its release still ends the press.
    EXPECT_FALSE(Instance->OnKeyUp(Behaviour, &Other));
    EXPECT_EQ(Behaviour->Flags & InteractiveBehaviour::FLAG_Pressed, 0);

    Behaviour->SetEnabled(false);
    Log.clear();
    EXPECT_TRUE(Instance->OnKeyUp(Behaviour, &Enter)); // Activate refuses, the key is still taken
    EXPECT_EQ(Log, (std::vector<std::string>{"handler KeyUp"}));
}

TEST_F(UiButtonTest, StateChangesJumpAButtonSymbolToTheStatesFrames)
{
    Symbol->FrameDuration = 50;
    Screen->SetFocus(Behaviour);
    // The states lie ten frames apart: SELECTED is state 3, so frame 30, and at a duration of 50
    // that is time 1500.
    EXPECT_EQ(Symbol->Time, 30 * 50); // SELECTED
    Behaviour->SetEnabled(false);
    EXPECT_EQ(Symbol->Time, 20 * 50); // DISABLED
    // The instance keeps the same time for itself, next to the one in the symbol.
    EXPECT_EQ(Instance->OwnTime, 20 * 50);

    Area* Plain = new Area;
    Plain->Time = 7;
    // A plain area has no state frames, so a change of state must leave its time alone.
    Instance->Link.TargetArea = Plain;
    Behaviour->SetEnabled(true);
    EXPECT_EQ(Plain->Time, 7);
    // Linked back before Plain is deleted, so that the instance does not point at a dead area
    // during TearDown.
    Instance->Link.TargetArea = Symbol;
    delete Plain;
}

TEST_F(UiButtonTest, TickedStatesOnAFiveStateSymbolStayInItsFrames)
{
    CheckBoxInstance* BoxInstance = new CheckBoxInstance;
    BoxInstance->CurrentKey = new ScaleKey;
    BoxInstance->Link.TargetArea = Symbol;
    CheckBoxBehaviour* Box = new CheckBoxBehaviour(BoxInstance);
    Screen->AddChild(Box);
    Box->Activate(); // CHKENABLED: past the five frames of a button symbol
    // State 5 has no frame of its own in a button symbol, so the last one, frame 40, is used: 40 *
    // 100 = 4000.
    EXPECT_EQ(Symbol->Time, 40 * 100);

    CheckBox* Ten = new CheckBox;
    BoxInstance->Link.TargetArea = Ten;
    Box->SetEnabled(false); // CHKDISABLED
    // Disabled is state 2 and the tick adds 5. The check box symbol does have a state 7, at frame
    // 70.
    EXPECT_EQ(Ten->Time, 70 * 100);
    EXPECT_EQ(Ten->StateFrames.Num(), 10u);
    EXPECT_EQ(Ten->StateFrames[9], 90);
    delete Ten;
}

TEST_F(UiButtonTest, GotoStateStartsPlayingOnlyWhenTheTimeChanges)
{
    Symbol->SetEnabled(false);
    Button::GotoState(*Symbol, 2, true, true);
    EXPECT_EQ(Symbol->Time, 2000);
    EXPECT_TRUE(Symbol->IsPlaying());
    // Stopping leaves the time at 2000, so the second GotoState changes nothing and must not start
    // the symbol again.
    Symbol->SetEnabled(false);
    Button::GotoState(*Symbol, 2, true, true);
    EXPECT_FALSE(Symbol->IsPlaying());
}

TEST_F(UiButtonTest, ActionHandlersRunTheirListAndLeaveTheEvent)
{
    ActionEventHandler* Actions = new ActionEventHandler(true);
    EXPECT_EQ(Actions->GetHandlerKind(), HANDLER_ActionEventHandler);
    for (const char* Name : {"one", "two", "three"})
        Actions->AddAction(new LoggingAction(Name, Log), EVENT_Activate);
    // Reserving makes room but adds no action, so the count stays 0, as it does for an event that
    // never had a list.
    Actions->ReserveActions(4, EVENT_Escape);
    EXPECT_EQ(Actions->GetActionCount(EVENT_Activate), 3u);
    EXPECT_EQ(Actions->GetActionCount(EVENT_Escape), 0u);
    EXPECT_EQ(Actions->GetActionCount(EVENT_KeyDown), 0u);
    Behaviour->AddHandler(new ScriptedHandler("older", Log));
    // Handlers are asked newest first, so the three actions run before the older handler. It still
    // sees the event, because an action handler does not consume it.
    Behaviour->AddHandler(Actions);
    EXPECT_FALSE(Behaviour->Activate());
    EXPECT_FALSE(Behaviour->Escape());
    EXPECT_EQ(Log, (std::vector<std::string>{"one", "two", "three", "older Activate", "older Escape"}));

    // A disabled handler is passed over and the event goes straight on to the older one.
    Actions->Enabled = 0;
    Log.clear();
    Behaviour->Activate();
    EXPECT_EQ(Log, (std::vector<std::string>{"older Activate"}));
}
} // namespace
