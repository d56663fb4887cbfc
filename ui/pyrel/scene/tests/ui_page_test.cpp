/*
 * Sends keys, ticks and cover events to a page holding one button and reads the order of calls
 * from a shared log. Handlers sit on an interactive child and listeners on the page. Both are
 * asked newest first, and an answer of true stops the older ones. A key goes to the page's
 * listeners and then to the focused child, whatever the listeners answered. Tests clear the log
 * before the step they measure, because focus changes are logged too.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

using namespace pyrel;
using pyrel::test::ScriptedHandler;
using pyrel::test::ScriptedListener;
using pyrel::test::TimelineTest;

namespace
{
class UiPageTest : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        Screen = new Page;
        Button = static_cast<InteractiveBehaviour*>(Place(ELEMENT_ButtonInstance, 1));
        // The page owns its children from here on, so TearDown deletes Screen and not Button.
        Screen->AddChild(Button);
    }

    void TearDown() override
    {
        delete Screen;
        TimelineTest::TearDown();
    }

    Page* Screen = nullptr;
    InteractiveBehaviour* Button = nullptr;
    const UiKeyEvent Key{65};
};

TEST_F(UiPageTest, HandlersAreCalledNewestFirstUntilOneAnswers)
{
    Button->AddHandler(new ScriptedHandler("first", Log));
    Button->AddHandler(new ScriptedHandler("second", Log, true));
    Button->AddHandler(new ScriptedHandler("third", Log));
    EXPECT_TRUE(Button->DispatchKeyDown(&Key));
    EXPECT_EQ(Log, (std::vector<std::string>{"third KeyDown", "second KeyDown"}));

    Log.clear();
    // Handlers are stored in the order they were added, so 1 is "second" and 2 is "third";
    // disabled ones are passed over.
    Button->Handlers[1]->Enabled = 0;
    Button->Handlers[2]->Enabled = 0;
    EXPECT_FALSE(Button->DispatchActivate());
    EXPECT_EQ(Log, (std::vector<std::string>{"first Activate"}));
    Button->Handlers[0]->Enabled = 0;
    Log.clear();
    EXPECT_FALSE(Button->DispatchEscape());
    EXPECT_TRUE(Log.empty());
}

TEST_F(UiPageTest, AListenerThatConsumesATickHidesItFromOlderOnes)
{
    Screen->AddListener(new ScriptedListener("old", Log));
    Screen->AddListener(new ScriptedListener("new", Log, true));
    Screen->Tick(16);
    EXPECT_EQ(Log, (std::vector<std::string>{"Tick 16 16", "new Tick"}));

    PageListener* Top = nullptr;
    Screen->GetTopListener(Top);
    ASSERT_NE(Top, nullptr);
    // One reference is the page's and one was added by GetTopListener, so the caller has to
    // release what it gets.
    EXPECT_EQ(Top->RefCount, 2u);
    UiRelease(Top);
}

TEST_F(UiPageTest, KeysReachListenersThenTheFocusedElement)
{
    Page* Empty = new Page;
    // Starts as a non-null dummy to show that the call writes null when there is no listener,
    // rather than leaving the argument alone.
    PageListener* None = reinterpret_cast<PageListener*>(1);
    Empty->GetTopListener(None);
    EXPECT_EQ(None, nullptr);
    Empty->AddListener(new ScriptedListener("listener", Log, true));
    EXPECT_EQ(Empty->DispatchKeyDown(&Key), 0u); // nothing focused
    EXPECT_EQ(Log, (std::vector<std::string>{"listener KeyDown"}));
    delete Empty;

    Log.clear();
    Screen->AddListener(new ScriptedListener("listener", Log, true));
    Button->AddHandler(new ScriptedHandler("handler", Log, true));
    Screen->SetFocus(Button);
    EXPECT_EQ(Screen->Focused, Button);
    Log.clear();
    EXPECT_NE(Screen->DispatchKeyDown(&Key), 0u);
    EXPECT_EQ(Log, (std::vector<std::string>{"listener KeyDown", "handler KeyDown"}));

    Button->SetEnabled(false); // a disabled focus gets key-up but not key-down
    Log.clear();
    EXPECT_EQ(Screen->DispatchKeyDown(&Key), 0u);
    EXPECT_NE(Screen->DispatchKeyUp(&Key), 0u);
    EXPECT_EQ(Log, (std::vector<std::string>{"listener KeyDown", "listener KeyUp", "handler KeyUp"}));
}

TEST_F(UiPageTest, CoveringKillsTheFocusOnlyUnderAFocusablePage)
{
    Button->AddHandler(new ScriptedHandler("handler", Log));
    Screen->SelectDefaultFocus();
    Page* Plain = new Page;
    // A placeholder cannot take the focus, so covering with this page leaves the button selected.
    Plain->AddChild(Place(ELEMENT_Placeholder));
    Log.clear();
    Screen->OnCovered(Plain);
    EXPECT_TRUE(Button->IsSelected());
    EXPECT_TRUE(Log.empty());

    Page* Focusable = new Page;
    Focusable->AddChild(Place(ELEMENT_ButtonInstance));
    Screen->OnCovered(Focusable);
    EXPECT_FALSE(Button->IsSelected());
    EXPECT_EQ(Screen->Focused, Button); // the pointer stays
    // Works from the Focused pointer that covering left in place, which is how the same button
    // gets its selection back.
    Screen->OnUncovered(Focusable);
    EXPECT_TRUE(Button->IsSelected());
    EXPECT_EQ(Log, (std::vector<std::string>{"handler KillFocus", "handler SetFocus"}));
    delete Plain;
    delete Focusable;
}

TEST_F(UiPageTest, AttachedHandlersReachEveryInteractiveChild)
{
    InteractiveBehaviour* Other = static_cast<InteractiveBehaviour*>(Place(ELEMENT_List, 2));
    Screen->AddChild(Other);
    Screen->AddChild(Place(ELEMENT_Placeholder, 3));
    ScriptedHandler* Shared = new ScriptedHandler("shared", Log);
    Screen->AttachListener(Shared);
    // The two interactive children hold one reference each and the placeholder none. No reference
    // is left for the test, so Shared must not be used after DetachListeners.
    EXPECT_EQ(Shared->RefCount, 2u);
    EXPECT_EQ(Other->Handlers.Num(), 1u);
    Screen->DetachListeners(); // the last release destroys it
    EXPECT_EQ(Button->Handlers.Num(), 0u);
    EXPECT_EQ(Other->Handlers.Num(), 0u);
}
} // namespace
