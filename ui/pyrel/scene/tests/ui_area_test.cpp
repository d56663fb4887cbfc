/*
 * Areas and pages built by hand are ticked, drawn and stacked, and the tests compare Log with the
 * exact sequence of calls expected. Recording elements and scripted listeners both append to that
 * one log, so a test clears it just before the step it checks. In the page stack, index 0 is the
 * bottom, a higher layer lies above a lower one, and FirstDrawn is the index of the lowest page
 * not hidden by a modal page above it.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

using namespace pyrel;
using pyrel::test::RecordingElement;
using pyrel::test::ScriptedListener;
using pyrel::test::TimelineTest;

namespace
{
class UiAreaTest : public TimelineTest
{
protected:
    // A child whose element reports Bounds (an instance kind at the origin).
    ElementBehaviour* ChildWithBounds(UiRect Bounds, u32 Id = 0)
    {
        ElementBehaviour* Child = Place(ELEMENT_AreaInstance, Id);
        static_cast<RecordingElement*>(Child->PlacedElement)->LocalBounds = Bounds;
        return Child;
    }
};

TEST_F(UiAreaTest, ANewAreaPlaysAndShows)
{
    Area Fresh;
    EXPECT_EQ(Fresh.FrameDuration, 100);
    EXPECT_EQ(Fresh.Time, 0);
    EXPECT_TRUE(Fresh.IsPlaying());
    EXPECT_TRUE(Fresh.IsVisible());
    EXPECT_EQ(Fresh.GetSymbolKind(), OBJECT_Area);
}

// A logged tick shows the area's time and then the elapsed time. The first tick gives "30 30";
// after the area is disabled, a tick of 50 gives "30 50", so the child still hears of it while the
// area's time stands still.
TEST_F(UiAreaTest, TicksAdvanceOnlyWhilePlayingButChildrenAlwaysTick)
{
    Area* Owner = new Area;
    Owner->AddChild(Place(ELEMENT_Placeholder));
    Owner->Tick(30);
    Owner->SetEnabled(false);
    Owner->SetEnabled(false); // unchanged: no child is told
    Owner->Tick(50);
    EXPECT_EQ(Owner->Time, 30);
    EXPECT_EQ(Log, (std::vector<std::string>{"Tick 30 30", "SetPlaying 0", "Tick 30 50"}));

    Log.clear();
    // The area is already disabled, so passing false changes only the time and no SetPlaying is
    // logged. Of the two draws that follow, only the one made while the area is visible reaches
    // the child.
    Owner->SetState(70, false);
    Owner->Draw();
    Owner->SetVisible(false, false);
    Owner->Draw();
    EXPECT_EQ(Log, (std::vector<std::string>{"SetTime 70", "Draw"}));
    Owner->SetVisible(true, true);
    EXPECT_TRUE(Owner->Children[0]->IsVisible());
    Owner->SetVisible(true, false);
    delete Owner;
}

TEST_F(UiAreaTest, BoundsJoinTheChildrenWithTheOrigin)
{
    Area* Owner = new Area;
    // The ones must be overwritten: an area without children reports an empty rectangle at the
    // origin.
    UiRect Bounds{1, 1, 1, 1};
    Owner->GetBounds(Bounds);
    EXPECT_EQ(Bounds.Left, 0);
    EXPECT_EQ(Bounds.Right, 0);
    EXPECT_EQ(Bounds.Top, 0);
    EXPECT_EQ(Bounds.Bottom, 0);

    // The initialiser order is left, right, top, bottom. Joined with the origin, left 10 and top
    // 30 give way to 0, while right 20 and bottom 40 remain.
    Owner->AddChild(ChildWithBounds({10, 20, 30, 40}));
    Owner->GetBounds(Bounds);
    EXPECT_EQ(Bounds.Left, 0);
    EXPECT_EQ(Bounds.Right, 20);
    EXPECT_EQ(Bounds.Top, 0);
    EXPECT_EQ(Bounds.Bottom, 40);

    // Left -5 and top -6 now widen the result, while right 3 lies inside the 20 already reached.
    Owner->AddChild(ChildWithBounds({-5, 3, -6, 2}));
    Owner->GetBounds(Bounds);
    EXPECT_EQ(Bounds.Left, -5);
    EXPECT_EQ(Bounds.Top, -6);
    EXPECT_EQ(Bounds.Right, 20);
    delete Owner;
}

TEST_F(UiAreaTest, ChildrenAreFoundByIdAndPointer)
{
    Area* Owner = new Area;
    // Both children get id 7 on purpose: a search by id answers the first in list order, so only
    // the pointer tells them apart.
    ElementBehaviour* First = Place(ELEMENT_Placeholder, 7);
    ElementBehaviour* Second = Place(ELEMENT_Placeholder, 7);
    Owner->ReserveChildren(2);
    Owner->AddChild(First);
    Owner->AddChild(Second);
    EXPECT_EQ(Owner->FindChildById(7), First);
    EXPECT_EQ(Owner->FindChildById(8), nullptr);
    EXPECT_EQ(Owner->IndexOfChild(Second), 1);
    // Removal hands the child back without destroying it, so the test deletes First itself; Second
    // moves from index 1 to 0 and goes with its owner.
    EXPECT_EQ(Owner->RemoveChild(First), First);
    EXPECT_EQ(Owner->RemoveChild(First), nullptr);
    EXPECT_EQ(Owner->IndexOfChild(Second), 0);
    delete First;
    delete Owner;
}

class UiPageStackTest : public TimelineTest
{
protected:
    // A page whose listener logs as Name.
    Page* NewPage(const char* Name)
    {
        Page* Created = new Page;
        Created->AddListener(new ScriptedListener(Name, Log));
        Pages.push_back(Created);
        return Created;
    }

    std::vector<Page*> Order() const
    {
        std::vector<Page*> Result;
        for (const PageStackEntry& Entry : Stack.Entries)
            Result.push_back(Entry.Entry);
        return Result;
    }

    void TearDown() override
    {
        // The stack outlives this function as a member of the fixture, so it drops its entries
        // before the pages they point to are deleted.
        Stack.Entries.Release();
        for (Page* P : Pages)
            delete P;
        TimelineTest::TearDown();
    }

    PageStack Stack{true, true};
    std::vector<Page*> Pages;
};

TEST_F(UiPageStackTest, PushesFollowLayersAndModality)
{
    Page* A = NewPage("A");
    Page* B = NewPage("B");
    Page* C = NewPage("C");
    A->Time = 500;
    A->SetEnabled(false);
    Stack.Push(A, false, 5);
    EXPECT_EQ(Stack.Entries[0].Modal, 1); // the first page is modal
    EXPECT_EQ(A->Time, 0);                // restarted and playing
    EXPECT_TRUE(A->IsPlaying());
    // Layer 0 lies below layer 5, so B goes in under A although it came later. A is modal and
    // hides it, hence FirstDrawn is 1.
    Stack.Push(B, false, 0);
    EXPECT_EQ(Order(), (std::vector<Page*>{B, A}));
    EXPECT_EQ(Stack.FirstDrawn, 1);
    EXPECT_EQ(Stack.FindTop(false, 0), B);
    EXPECT_EQ(Stack.FindTop(false, 5), A);
    // The first argument asks for modal pages only: B is the sole page on layer 0 and is not
    // modal, so nothing is found there.
    EXPECT_EQ(Stack.FindTop(true, 0), nullptr);
    EXPECT_EQ(Stack.FindTop(true, 5), A);

    Log.clear();
    Stack.Push(C, true, 5);
    // B hears nothing, since A had hidden it already. The tick below likewise reaches only C, the
    // page from FirstDrawn up.
    EXPECT_EQ(Log, (std::vector<std::string>{"A Deactivated", "C Activated"}));
    EXPECT_EQ(Stack.FirstDrawn, 2);
    Log.clear();
    Stack.Tick(10);
    EXPECT_EQ(Log, (std::vector<std::string>{"C Tick"}));
}

TEST_F(UiPageStackTest, NonModalPushesCoverAndRemovalsUncover)
{
    Page* A = NewPage("A");
    Page* B = NewPage("B");
    Page* C = NewPage("C");
    Page* D = NewPage("D");
    Stack.Push(A, true, 0);
    Stack.Push(B, true, 0);
    Stack.Push(C, false, 0);
    Log.clear();
    Stack.Push(D, false, 0);
    // Covering runs downwards from the old top and stops at the nearest modal page, B; A lies
    // hidden beneath it and is not told. Removing D uncovers the same two pages in the same order.
    EXPECT_EQ(Log, (std::vector<std::string>{"C Covered", "B Covered", "D Activated"}));
    Log.clear();
    Stack.Remove(false, 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"D Deactivated", "C Uncovered", "B Uncovered"}));
    EXPECT_EQ(Order(), (std::vector<Page*>{A, B, C}));
}

TEST_F(UiPageStackTest, UntilModalRemovesDownToTheModalPage)
{
    Page* A = NewPage("A");
    Page* B = NewPage("B");
    Page* C = NewPage("C");
    Stack.Push(A, true, 0);
    Stack.Push(B, false, 0);
    Stack.Push(C, false, 0);
    Log.clear();
    Stack.Remove(true, 0);
    // Pages go one at a time, each removal uncovering what is left, so B and A are uncovered
    // before B itself is taken off. The modal page A is removed too, which leaves the stack empty.
    EXPECT_EQ(Log, (std::vector<std::string>{"C Deactivated", "B Uncovered", "A Uncovered", "B Deactivated",
                                             "A Uncovered", "A Deactivated"}));
    EXPECT_TRUE(Stack.Entries.IsEmpty());
}

TEST_F(UiPageStackTest, RemovingAModalPageReactivatesWhatItHid)
{
    Page* A = NewPage("A");
    Page* B = NewPage("B");
    Page* Top = NewPage("Top");
    Stack.Push(A, true, 0);
    Stack.Push(B, false, 0);
    Stack.Push(Top, true, 0);
    A->Time = B->Time = 300;
    A->SetEnabled(false);
    Log.clear();
    Stack.Remove(false, 0);
    // The pages that Top hid are activated from the bottom up, and their time starts again at 0.
    // Unlike a push, this does not set a stopped page playing.
    EXPECT_EQ(Log, (std::vector<std::string>{"Top Deactivated", "A Activated", "B Activated"}));
    EXPECT_EQ(A->Time, 0);
    EXPECT_FALSE(A->IsPlaying()); // restarted, but the playing flag is left alone
    EXPECT_EQ(Stack.FirstDrawn, 0);
}

TEST_F(UiPageStackTest, DrawsFromTheFirstDrawnPageAndReleasesThePointer)
{
    Page* A = NewPage("A");
    Page* B = NewPage("B");
    A->AddChild(Place(ELEMENT_Placeholder));
    B->AddChild(Place(ELEMENT_Placeholder));
    Stack.Push(A, true, 0);
    Stack.Push(B, false, 0);
    Log.clear();
    Stack.DrawScenes();
    EXPECT_EQ(Log, (std::vector<std::string>{"Draw", "Draw"}));

    // The answer is false both without a pointer page and after B was released below, so it does
    // not tell whether a page was notified.
    EXPECT_FALSE(Stack.ReleasePointerPage());
    EXPECT_EQ(Stack.PointerX, 32767);
    EXPECT_EQ(Stack.PointerY, 32767);
    Stack.PointerPage = B;
    Log.clear();
    EXPECT_FALSE(Stack.ReleasePointerPage());
    EXPECT_EQ(Log, (std::vector<std::string>{"B PointerReleased"}));
    EXPECT_EQ(Stack.PointerPage, nullptr);
}
} // namespace
