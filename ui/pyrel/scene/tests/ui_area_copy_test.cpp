/*
 * Scenes written by SceneWriter are loaded through the fixture, and the tests check which symbols
 * and children were duplicated and where the links of the duplicates lead. SetUp loads the library
 * first, so a menu loaded later finds area 7 there; the copies join the library's symbols, while
 * g_LinkRegistry lists them in the entry of the scene that asked for them. Two tests call
 * CopySymbol or CopyBehaviour directly and must delete the results no scene took over. The others
 * watch what Load, and in some UnloadScene, does to the scenes.
 */
#include "ui/pyrel/tests/support/ui_scene_fakes.h"
#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/scene/ui_area_copy.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_link_registry.h"

using namespace pyrel;
using namespace pyrel::fixtures;
using pyrel::test::BeginScene;
using pyrel::test::EndScene;
using pyrel::test::SceneFileTest;

namespace
{
// A copy's id comes from a text made of the source id and a running number, such as "7_copy1"; the
// tests build the same text to look a copy up by its numeric id.
u32 CopyId(const char* Text)
{
    return NameToId(Text);
}

// With an empty ScenePath the link stays in the scene that holds it, as the library's links to
// areas 8 and 11 do.
LinkFields To(u32 AreaId, bool Instantiate = false, const std::string& ScenePath = "")
{
    LinkFields Link;
    Link.AreaId = AreaId;
    Link.Instantiate = Instantiate;
    Link.ScenePath = ScenePath;
    return Link;
}

// Copy sets the child's copy flag: a flagged child is duplicated with its area, an unflagged one
// is shared between the area and its copies. MenuScene passes false since its page is never the
// thing copied.
void InstanceChild(SceneWriter& W, u32 Id, const LinkFields& Link, bool Copy = true)
{
    W.Child(KIND_AreaInstance, Id, true, 0, false, Copy).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).AreaInstance(u"", false, 0, "", &Link);
}

// The library scene: area 7 with a deep-copied shape whose key frame jumps
// area 7 and area 8, a shared placeholder, two deep-copied buttons that are
// each other's neighbours and show check box 11, and an instance of a
// missing area; check box 11; area 8.
std::vector<u8> LibraryScene()
{
    SceneWriter W = BeginScene(3, "Lib");
    W.Symbol(SYMBOL_Area, 7, 10, 2, 5);
    W.Child(KIND_RectShape, 20, false, 1, false, true).Keyframe(0, 0).ShapeKey({}, 2, 0xFF00FF00u);
    // The two jumps differ only in target: area 7 is the area being copied, so that link must
    // follow the copy, while the link to area 8 must stay where it is. Frame numbers 3 and 1 tell
    // the actions apart.
    W.ActionCount(2).GotoFrameAction(To(7), 3).GotoFrameAction(To(8), 1).RectShapeElement(0, 1);
    // No copy flag is passed here, which makes child 21 the one shared child of area 7.
    W.Child(KIND_Placeholder, 21, true, 0).Keyframe(0, 0).RectKey({}).ActionCount(0).PlaceholderElement();
    for (u32 Id : {22u, 23u})
    {
        W.Child(KIND_ButtonInstance, Id, true, 0, false, true)
            .Keyframe(0, 0)
            .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
        const LinkFields Box = To(11);
        W.ActionCount(0).AreaInstance(u"B", false, 0, "", &Box);
        // The second neighbour slot is the one read back as FOCUS_Down: button 22 names 23 and
        // button 23 names 22. The closing 1 is the number of handlers that follow.
        W.InteractiveTail({0, Id == 22 ? 23u : 22u, 0, 0}, false, 1).ActionEventHandler({1});
    }
    // Area 99 exists in no scene of these tests, so this link stays unresolved both in the source
    // and in its copy.
    InstanceChild(W, 24, To(99));
    W.Symbol(SYMBOL_CheckBox, 11, 10, 0, 0).CheckBoxFrames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    W.Symbol(SYMBOL_Area, 8, 10, 0, 0);
    return EndScene(W);
}

// A page whose instances link to area 7 of the library, instantiating or not.
std::vector<u8> MenuScene(std::initializer_list<bool> Instantiate)
{
    SceneWriter W = BeginScene(1);
    W.Symbol(SYMBOL_Page, 1, 10, 0, s32(Instantiate.size()));
    u32 Id = 3;
    // Each flag yields one child, numbered from 3: {true, true} gives instances 3 and 4, both
    // linking to area 7. The page's child count above comes from the same list, so the two agree.
    for (bool Each : Instantiate)
        InstanceChild(W, Id++, To(7, Each, "lib.pyb"), false);
    return EndScene(W);
}

class UiAreaCopyTest : public SceneFileTest
{
protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        s32 Error = -1;
        // The library must be loaded before any menu, and being first it takes entry 0 of
        // g_LinkRegistry->Copies; a menu loaded by a test then takes entry 1.
        Library = Load(LibraryScene(), Error, "ui\\lib.pyb");
        ASSERT_NE(Library, nullptr) << Error;
        Source = Library->FindPageById(7);
    }

    Scene* Library = nullptr;
    Area* Source = nullptr;
};

TEST_F(UiAreaCopyTest, CopyIdsCountUpPastTakenOnes)
{
    // A time other than the starting 0 shows that the copy takes over the source's current time.
    Source->Time = 250;
    SymbolCopyVisitor Visitor;
    CopySymbol(Visitor, Library, Source);
    ASSERT_NE(Visitor.Result, nullptr);
    EXPECT_EQ(Visitor.Result->Id, CopyId("7_copy1"));
    EXPECT_EQ(Visitor.TargetScene, nullptr);
    EXPECT_EQ(Visitor.Result->Children.Num(), 0u); // children are not the symbol's
    EXPECT_EQ(Visitor.Result->Time, 250);
    // CopySymbol only builds the symbol. Adding it to the library is what makes "7_copy1" taken,
    // so the next call has to move on to "7_copy2".
    ASSERT_TRUE(Library->AddSymbol(Visitor.Result));
    CopySymbol(Visitor, Library, Source);
    EXPECT_EQ(Visitor.Result->Id, CopyId("7_copy2"));
    // The second copy was never added to a scene, so the test still owns it; the first one now
    // belongs to the library.
    delete Visitor.Result;

    // The check box's copy keeps its ten frames.
    CopySymbol(Visitor, Library, Library->FindPageById(11));
    ASSERT_NE(Visitor.Result, nullptr);
    EXPECT_EQ(Visitor.Result->GetSymbolKind(), OBJECT_CheckBox);
    const auto& Frames = static_cast<CheckBox*>(Visitor.Result)->StateFrames;
    EXPECT_EQ((std::vector<s32>(Frames.begin(), Frames.end())),
              (std::vector<s32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    delete Visitor.Result;
}

TEST_F(UiAreaCopyTest, WithoutInstantiateFlagsNothingIsCopied)
{
    s32 Error = -1;
    Scene* Menu = Load(MenuScene({false, false}), Error);
    ASSERT_NE(Menu, nullptr) << Error;
    // One entry per loaded scene, library and menu, even when the scene made no copies; its Pairs
    // list is then empty.
    ASSERT_EQ(g_LinkRegistry->Copies.Num(), 2u);
    EXPECT_EQ(g_LinkRegistry->Copies[1].Loaded, Menu);
    EXPECT_EQ(g_LinkRegistry->Copies[1].Pairs->Num(), 0u);
    EXPECT_EQ(Library->Symbols.Num(), 3u);
}

TEST_F(UiAreaCopyTest, EachInstantiatingLinkGetsACopyThatUnloadingTakesAway)
{
    s32 Error = -1;
    // Both links name the same area 7, yet each asks for its own copy, so the two instances must
    // not end up sharing one.
    Scene* Menu = Load(MenuScene({true, true}), Error);
    ASSERT_NE(Menu, nullptr) << Error;
    Area* Page = Menu->FindPageById(1);
    auto* First = static_cast<AreaInstance*>(Page->Children[0]->PlacedElement);
    auto* Second = static_cast<AreaInstance*>(Page->Children[1]->PlacedElement);

    ASSERT_NE(First->Link.TargetArea, nullptr);
    Area* Copy1 = Library->FindPageById(CopyId("7_copy1"));
    Area* Copy2 = Library->FindPageById(CopyId("7_copy2"));
    ASSERT_NE(Copy1, nullptr);
    ASSERT_NE(Copy2, nullptr);
    EXPECT_EQ(First->Link.TargetArea, Copy1);
    EXPECT_EQ(Second->Link.TargetArea, Copy2);
    // The flag is cleared once the link has its copy, so a later pass over the link does not see a
    // request for another.
    EXPECT_EQ(First->Link.Flags & AreaLink::LINK_Instantiate, 0);
    EXPECT_EQ(Second->Link.Flags & AreaLink::LINK_Instantiate, 0);
    // The copies' buttons share one copy of check box 11 per copy of area 7.
    EXPECT_NE(Library->FindPageById(CopyId("11_copy1")), nullptr);
    // The buttons' links to check box 11 carry no instantiate flag, yet the target is copied along
    // with area 7.
    EXPECT_NE(Library->FindPageById(CopyId("11_copy2")), nullptr);
    // Two links times two symbols, area 7 and check box 11, make 4 pairs; with the library's own 3
    // symbols that gives 7.
    ASSERT_EQ(g_LinkRegistry->Copies[1].Pairs->Num(), 4u);
    EXPECT_EQ(Library->Symbols.Num(), 7u);

    // Deep copies own new objects; the placeholder is shared.
    ASSERT_EQ(Copy1->Children.Num(), 5u);
    EXPECT_NE(Copy1->Children[0], Source->Children[0]);
    // The same pointer sits in both child lists, so destroying a copy must leave this child alone;
    // the checks after the unload read it again through the source.
    EXPECT_EQ(Copy1->Children[1], Source->Children[1]);
    EXPECT_EQ(Copy1->Time, Source->Time);

    // Unloading the menu removes and destroys the copies; the library keeps
    // its areas and their children.
    Manager->UnloadScene(Menu);
    EXPECT_EQ(Library->Symbols.Num(), 3u);
    EXPECT_EQ(Source->Children.Num(), 5u);
    EXPECT_EQ(Source->Children[1]->Id, 21u);
    EXPECT_EQ(g_LinkRegistry->Copies.Num(), 1u);
}

TEST_F(UiAreaCopyTest, DeepCopiesRetargetLinksAndRemapNeighbours)
{
    // Only pages resolve their neighbours on load: let the area's buttons
    // point at each other as a page's would.
    ResolveNeighbourLinks(*Source);
    s32 Error = -1;
    ASSERT_NE(Load(MenuScene({true}), Error), nullptr) << Error;
    Area* Copy = Library->FindPageById(CopyId("7_copy1"));
    ASSERT_NE(Copy, nullptr);

    // The shape: key, element switches and both actions, one retargeted.
    ElementBehaviour* Shape = Copy->Children[0];
    EXPECT_EQ(Shape->Id, 20u);
    EXPECT_TRUE(Shape->GetCopyFlag());
    ASSERT_EQ(Shape->Keyframes->Num(), 1u);
    Keyframe* Frame = (*Shape->Keyframes)[0];
    EXPECT_NE(Frame, (*Source->Children[0]->Keyframes)[0]);
    EXPECT_EQ(static_cast<ShapeKey*>(Frame->Key)->BorderWidth, 2);
    EXPECT_EQ(static_cast<ShapeKey*>(Frame->Key)->BorderColor, 0xFF00FF00u);
    EXPECT_TRUE(static_cast<RectShapeElement*>(Shape->PlacedElement)->IsOutlined());
    ASSERT_EQ(Frame->Actions->Num(), 2u);
    auto* ToSelf = static_cast<GotoFrameAction*>((*Frame->Actions)[0]);
    auto* ToOther = static_cast<GotoFrameAction*>((*Frame->Actions)[1]);
    EXPECT_EQ(ToSelf->Target.TargetArea, Copy);
    EXPECT_EQ(ToSelf->Frame, 3u);
    // Only a jump to the copied area itself is retargeted; area 8 is neither copied nor replaced.
    EXPECT_EQ(ToOther->Target.TargetArea, Library->FindPageById(8));
    // The source keeps its own target.
    auto* SourceGoto = static_cast<GotoFrameAction*>((*(*Source->Children[0]->Keyframes)[0]->Actions)[0]);
    EXPECT_EQ(SourceGoto->Target.TargetArea, Source);

    // The buttons: neighbours within the copy, fresh ids and flags, handlers copied.
    auto* A = static_cast<InteractiveBehaviour*>(Copy->Children[2]);
    auto* B = static_cast<InteractiveBehaviour*>(Copy->Children[3]);
    // Pointers to the source's children 22 and 23 are mapped to the children made for them in the
    // copy. Had they been carried over as they were, focus would leave the copy for the source
    // area.
    EXPECT_EQ(A->Neighbours[FOCUS_Down], B);
    EXPECT_EQ(B->Neighbours[FOCUS_Down], A);
    // The copy holds its neighbours as pointers, so the id that the file gave is not carried over
    // and there is nothing left to resolve.
    EXPECT_EQ(A->NeighbourIds[FOCUS_Down], 0u);
    EXPECT_EQ(A->Flags, InteractiveBehaviour::FLAG_Enabled);
    ASSERT_EQ(A->Handlers.Num(), 1u);
    EXPECT_NE(A->Handlers[0], static_cast<InteractiveBehaviour*>(Source->Children[2])->Handlers[0]);
    EXPECT_EQ(static_cast<ActionEventHandler*>(A->Handlers[0])->GetActionCount(EVENT_Activate), 1u);
    auto* Button = static_cast<ButtonInstance*>(A->PlacedElement);
    // The copied button leads to the copied check box, not to the library's check box 11.
    EXPECT_EQ(Button->Link.TargetArea, Library->FindPageById(CopyId("11_copy1")));
    // The source's buttons still point at each other.
    auto* SourceA = static_cast<InteractiveBehaviour*>(Source->Children[2]);
    EXPECT_EQ(SourceA->Neighbours[FOCUS_Down], Source->Children[3]);

    // The instance of a missing area stays as a new instance is built.
    auto* Unresolved = static_cast<AreaInstance*>(Copy->Children[4]->PlacedElement);
    EXPECT_EQ(Unresolved->Link.TargetArea, nullptr);
    EXPECT_NE(Unresolved->Link.Reference, nullptr);
}

TEST_F(UiAreaCopyTest, ListsAndEditBoxesCopyTheirSettingsAndLinksButNoRowsOrText)
{
    SceneWriter W = BeginScene(3, "Forms");
    W.Symbol(SYMBOL_Button, 72, 10, 0, 0).ButtonFrames({0, 1, 2, 3, 4});
    W.Symbol(SYMBOL_Button, 73, 10, 0, 0).ButtonFrames({0, 1, 2, 3, 4});
    W.Symbol(SYMBOL_Area, 70, 10, 0, 2);
    const LinkFields Row = To(72), Arrow = To(73), Self = To(70);
    W.Child(KIND_List, 80, true, 0, false, true).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 5, 6, 1, 1);
    W.ActionCount(0).ListElement(4, 1, 1, 1, 6, 1, &Row, &Arrow, nullptr).InteractiveTail({}, false, 0);
    W.Child(KIND_EditBox, 81, true, 0, false, true).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).EditBoxElement(12, u'#', &Row, &Self).InteractiveTail({}, false, 0);
    s32 Error = -1;
    Scene* Forms = Load(EndScene(W), Error, "ui\\forms.pyb");
    ASSERT_NE(Forms, nullptr) << Error;
    Area* Form = Forms->FindPageById(70);
    auto* List = static_cast<ListElement*>(Form->Children[0]->PlacedElement);
    // The row, the column and the typed text exist in the source only so that their absence from
    // the copies below proves something.
    List->AddColumn(3);
    List->AddRow(u"row", 1);
    auto* Edit = static_cast<EditBoxElement*>(Form->Children[1]->PlacedElement);
    Edit->SetText(u"typed");

    Area Target;
    // The visitor is given the new area first and the source second: a link to Form becomes a link
    // to Target, and other links keep their targets. Nothing adds the copied children to Target,
    // so the test deletes them itself.
    ElementCopyVisitor Visitor(&Target, Form);
    ElementBehaviour* ListCopy = CopyBehaviour(Visitor, Form->Children[0]);
    ElementBehaviour* EditCopy = CopyBehaviour(Visitor, Form->Children[1]);
    ASSERT_NE(ListCopy, nullptr);
    ASSERT_NE(EditCopy, nullptr);

    auto* NewList = static_cast<ListElement*>(ListCopy->PlacedElement);
    EXPECT_EQ(static_cast<ScaleKey*>(NewList->CurrentKey)->Position.X, 5);
    EXPECT_EQ(NewList->RowGap, 4);
    EXPECT_EQ(NewList->RowsPerPage, 6);
    EXPECT_EQ(NewList->Switches, ListElement::LISTSWITCH_Wrap | ListElement::LISTSWITCH_Second);
    EXPECT_TRUE(NewList->IsHorizontal());
    EXPECT_EQ(NewList->ArrowPlacement, ListElement::ARROWS_LeftAndRight);
    EXPECT_EQ(NewList->RowLink.TargetArea, Forms->FindPageById(72));
    EXPECT_EQ(NewList->UpArrowLink.TargetArea, Forms->FindPageById(73));
    // The scene was written with no down arrow link, and the copy has none either.
    EXPECT_EQ(NewList->DownArrowLink.TargetArea, nullptr);
    EXPECT_EQ(NewList->GetRowCount(), 0u);
    EXPECT_EQ(NewList->GetColumnCount(), 0u);

    auto* NewEdit = static_cast<EditBoxElement*>(EditCopy->PlacedElement);
    EXPECT_EQ(NewEdit->MaxLength, 12);
    EXPECT_EQ(NewEdit->MaskCharacter, u'#');
    // The mask is in force before any text is set: the displayed string is already the masked one,
    // and "ab" then shows as "##".
    EXPECT_EQ(&NewEdit->GetDisplayed(), &NewEdit->MaskedText);
    EXPECT_EQ(NewEdit->Text.Length(), 0u);
    NewEdit->SetText(u"ab");
    EXPECT_EQ(std::u16string(NewEdit->GetDisplayed().CStr()), u"##");
    EXPECT_EQ(NewEdit->TextBoxLink.TargetArea, Forms->FindPageById(72));
    EXPECT_EQ(NewEdit->CaretLink.TargetArea, &Target); // a link to the copied area follows the copy
    delete ListCopy;
    delete EditCopy;
}

TEST_F(UiAreaCopyTest, LinkCyclesAndUnresolvedTargetsEnd)
{
    // Area 30 holds an instance of itself that asks for a copy: one copy,
    // whose own instance leads back to the area being copied.
    SceneWriter W = BeginScene(2, "Loop");
    W.Symbol(SYMBOL_Area, 30, 10, 0, 1);
    InstanceChild(W, 40, To(30, true));
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1);
    InstanceChild(W, 41, To(99, true), false);
    s32 Error = -1;
    Scene* Loop = Load(EndScene(W), Error, "ui\\loop.pyb");
    ASSERT_NE(Loop, nullptr) << Error;
    // Area 30, its single copy and page 1 make 3. The page's link asks for a copy of the missing
    // area 99 and adds nothing.
    EXPECT_EQ(Loop->Symbols.Num(), 3u);
    Area* Copy = Loop->FindPageById(CopyId("30_copy1"));
    ASSERT_NE(Copy, nullptr);
    // The inner link named area 30, the area being copied, so it is turned to the copy instead of
    // asking for a further one; this is what ends the cycle.
    EXPECT_EQ(static_cast<AreaInstance*>(Copy->Children[0]->PlacedElement)->Link.TargetArea, Copy);

    // Two areas that instantiate each other: the load ends.
    SceneWriter Pair = BeginScene(2, "Pair");
    Pair.Symbol(SYMBOL_Area, 50, 10, 0, 1);
    InstanceChild(Pair, 60, To(51, true));
    Pair.Symbol(SYMBOL_Area, 51, 10, 0, 1);
    InstanceChild(Pair, 61, To(50, true));
    Scene* Both = Load(EndScene(Pair), Error, "ui\\pair.pyb");
    ASSERT_NE(Both, nullptr) << Error;
    // Only the bounds are fixed: at least one copy joins areas 50 and 51, and the number stays
    // small. The exact count is left open.
    EXPECT_GT(Both->Symbols.Num(), 2u);
    EXPECT_LT(Both->Symbols.Num(), 10u);
    Manager->UnloadScene(Both);
    Manager->UnloadScene(Loop);
}

TEST_F(UiAreaCopyTest, TheSceneHoldingCopiesCanGoFirst)
{
    s32 Error = -1;
    Scene* Menu = Load(MenuScene({true}), Error);
    ASSERT_NE(Menu, nullptr) << Error;
    // One instantiating link gives two pairs, the copy of area 7 and the copy of check box 11.
    ASSERT_EQ(g_LinkRegistry->Copies[1].Pairs->Num(), 2u);
    // The library goes with its copies, which leave the menu's list; its
    // shared children are destroyed once, with the library.
    Manager->UnloadScene(Library);
    // With the library's entry gone the menu's entry has moved from index 1 to 0. Its list must be
    // empty, or unloading the menu next would reach copies that were already destroyed.
    EXPECT_EQ(g_LinkRegistry->Copies[0].Pairs->Num(), 0u);
    Manager->UnloadScene(Menu);
    EXPECT_EQ(g_LinkRegistry->Copies.Num(), 0u);
}
} // namespace
