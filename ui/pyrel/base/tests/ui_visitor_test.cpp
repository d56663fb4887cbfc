/*
 * Checks the double dispatch between elements, keys, symbols and visitors: Accept must call
 * exactly one slot, the one numbered for the object's own class. A recorder with an override for
 * each listed class collects the indexes, and a helper reduces them to one number that the tests
 * compare. The other tests cover the kind query, the inert base visitor and forwarding between
 * slots.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <vector>

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
// Records the index of every Visit it receives.
class IndexRecorder : public UiVisitor
{
public:
// Each override stores the index from its own list entry; the override keyword stops the build if
// UiVisitor has no matching virtual method.
#define PYREL_RECORD_VISIT(Index, Class)                                                                     \
    void Visit##Class(Class*) override                                                                       \
    {                                                                                                        \
        Indexes.push_back(Index);                                                                            \
    }
    PYREL_FOR_EACH_VISITED_CLASS(PYREL_RECORD_VISIT)
#undef PYREL_RECORD_VISIT

    std::vector<s32> Indexes;
};

class UiVisitorTest : public UiTest
{
};

// Answers -1 both for no visit and for several, so an Accept that also called a second slot fails
// the comparison instead of passing on its first index. T must be default constructible.
template <class T> s32 VisitIndexOf()
{
    T Object;
    IndexRecorder Recorder;
    Object.Accept(Recorder);
    return Recorder.Indexes.size() == 1 ? Recorder.Indexes[0] : -1;
}

TEST_F(UiVisitorTest, EachClassReachesTheSlotOfItsIndex)
{
    // Literal numbers, not VISIT_ constants, so a renumbered class list fails here.
    EXPECT_EQ(VisitIndexOf<CheckBoxInstance>(), 13);
    EXPECT_EQ(VisitIndexOf<RadioButtonInstance>(), 14);
    EXPECT_EQ(VisitIndexOf<ButtonInstance>(), 12);
    EXPECT_EQ(VisitIndexOf<AutonomousAreaInstance>(), 11);
    EXPECT_EQ(VisitIndexOf<AreaInstance>(), 10);
    EXPECT_EQ(VisitIndexOf<ColorKey>(), 22);
    EXPECT_EQ(VisitIndexOf<ScaleKey>(), 25);
    EXPECT_EQ(VisitIndexOf<TextScrollKey>(), 26); // keeps the rectangle key's index
    EXPECT_EQ(VisitIndexOf<TextKey>(), 28);
    EXPECT_EQ(VisitIndexOf<ShapeKey>(), 30);
}

TEST_F(UiVisitorTest, InstanceKindsFollowTheirClass)
{
    EXPECT_EQ(CheckBoxInstance().GetKind(), ELEMENT_CheckBoxInstance);
    EXPECT_EQ(RadioButtonInstance().GetKind(), ELEMENT_RadioButtonInstance);
    EXPECT_EQ(ButtonInstance().GetKind(), ELEMENT_ButtonInstance);
}

TEST_F(UiVisitorTest, TheBaseVisitorDoesNothing)
{
    UiVisitor* Visitor = new UiVisitor;
    ASSERT_NE(Visitor, nullptr);
    CheckBoxInstance Instance;
    Instance.CurrentKey = new ScaleKey;
    Instance.Accept(*Visitor);
    Instance.CurrentKey->Accept(*Visitor);
    EXPECT_EQ(Instance.Header, 255);
    EXPECT_EQ(Instance.Countdown, 2);
    Instance.MarkChanged(); // an instance passes it on to its target's children; it has none
    EXPECT_EQ(Instance.Countdown, 2);
    Instance.CurrentKey->MarkChanged();
    EXPECT_EQ(Instance.CurrentKey->Countdown, 25);
    delete Visitor; // returns to the UI heap; the element frees its key
}

// Symbols reach their own slot: a visitor that handles areas sees pages only
// when it forwards them itself.
TEST_F(UiVisitorTest, PagesReachTheAreaSlotOnlyWhenForwarded)
{
    struct AreaCounter : UiVisitor
    {
        void VisitArea(Area*) override { ++Areas; }
        int Areas = 0;
    } Counter;
    // Inherits the counter, so the forwarded page lands in the same Areas field; the plain counter
    // has no VisitPage override and stays at 0.
    struct ForwardingCounter : AreaCounter
    {
        void VisitPage(Page* Visited) override { VisitArea(Visited); }
    } Forwarding;
    Page Visited;
    Visited.Accept(Counter);
    Visited.Accept(Forwarding);
    EXPECT_EQ(Counter.Areas, 0);
    EXPECT_EQ(Forwarding.Areas, 1);
    EXPECT_EQ(VisitIndexOf<Cursor>(), VISIT_Cursor);
    EXPECT_EQ(VisitIndexOf<CheckBox>(), VISIT_CheckBox);
}

TEST_F(UiVisitorTest, SlotsFollowTheIndexTable)
{
    // Pins the constants themselves: a comparison of a recorded index with a VISIT_ name cannot
    // notice when both move together.
    EXPECT_EQ(VISIT_Scene, 1);
    EXPECT_EQ(VISIT_Area, 15);
    EXPECT_EQ(VISIT_Keyframe, 21);
    EXPECT_EQ(VISIT_AreaLink, 34);
    EXPECT_EQ(VISIT_ActionEventHandler, 41);
    EXPECT_EQ(VISIT_StringEntry, 47);
}
} // namespace
