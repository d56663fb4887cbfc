#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <algorithm>
#include <array>
#include <string>

using namespace pyrel;
using pyrel::test::RecordingElement;
using pyrel::test::RecordingMatrixStack;
using pyrel::test::ScriptedHandler;
using pyrel::test::TimelineTest;

namespace
{
// The time of a visual state in a symbol with the default state frames and
// frame duration.
constexpr s32 StateTime(s32 State)
{
    return State * 10 * 100;
}

// A list at (10, 20) on a page, placed by an interactive behaviour with a
// handler that logs "list <event>", and a button above it. Its symbols: rows
// of 100 x 20, arrows of 40 x 10; rows per page 3, row gap 2. Laid out
// "Top and Bottom": up arrow (40, 80, 20, 30), rows (10, 110, 30, 94) with
// slots at y 30, 52 and 74, down arrow (40, 80, 94, 104).
class UiListTest : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        InstallMatrixStack(&Matrices);
        RowSymbol = Symbol<Button>(100, 20);
        UpSymbol = Symbol<Button>(40, 10);
        DownSymbol = Symbol<Button>(40, 10);
        List = new ListElement(false, true, false);
        auto* Key = new ScaleKey;
        Key->Position = {10, 20};
        List->CurrentKey = Key;
        List->RowsPerPage = 3;
        List->RowGap = 2;
        List->RowLink.SetTarget(nullptr, RowSymbol);
        List->UpArrowLink.SetTarget(nullptr, UpSymbol);
        List->DownArrowLink.SetTarget(nullptr, DownSymbol);
        Placement = new InteractiveBehaviour(List);
        Placement->Id = 1;
        Placement->NeighbourIds[FOCUS_Up] = 2;
        Placement->AddHandler(new ScriptedHandler("list", Log));
        Above = static_cast<InteractiveBehaviour*>(Place(ELEMENT_ButtonInstance, 2));
        Screen->AddChild(Placement);
        Screen->AddChild(Above);
        ResolveNeighbourLinks(*Screen);
    }

    void TearDown() override
    {
        // The page goes first: a list never frees the symbols its links reach.
        delete Screen;
        EXPECT_FALSE(RowSymbol->Children.IsEmpty());
        delete RowSymbol;
        delete UpSymbol;
        delete DownSymbol;
        ClearMatrixStack();
        TimelineTest::TearDown();
    }

    // A symbol with one shape child (id ChildId) of Width x Height at the origin.
    template <class T> T* Symbol(s16 Width, s16 Height, u32 ChildId = 5)
    {
        T* Created = new T;
        ElementBehaviour* Child = Place(ELEMENT_RectShape, ChildId);
        static_cast<RectKey*>(Child->PlacedElement->CurrentKey)->Rect = {0, Width, 0, Height};
        Created->AddChild(Child);
        return Created;
    }

    void AddRows(s32 Count)
    {
        for (s32 I = 0; I < Count; ++I)
            ASSERT_EQ(List->AddRow(std::u16string(1, char16_t(u'a' + I)).c_str(), uintptr_t(I)), I);
    }

    bool KeyDown(u32 Code)
    {
        const UiKeyEvent Key{Code};
        return List->OnKeyDown(Placement, &Key);
    }

    bool KeyUp(u32 Code)
    {
        const UiKeyEvent Key{Code};
        return List->OnKeyUp(Placement, &Key);
    }

    bool Down(s16 X, s16 Y)
    {
        const UiPointerEvent Event{{X, Y}};
        return List->OnMouseDown(Placement, &Event);
    }

    bool Up(s16 X, s16 Y)
    {
        const UiPointerEvent Event{{X, Y}};
        return List->OnMouseUp(Placement, &Event);
    }

    // How often the handler saw the event since the log was cleared.
    u32 Seen(const std::string& Event) const
    {
        return u32(std::count(Log.begin(), Log.end(), "list " + Event));
    }

    RecordingMatrixStack Matrices;
    Page* Screen = new Page;
    Button* RowSymbol = nullptr;
    Button* UpSymbol = nullptr;
    Button* DownSymbol = nullptr;
    ListElement* List = nullptr;
    InteractiveBehaviour* Placement = nullptr;
    InteractiveBehaviour* Above = nullptr;
};

TEST_F(UiListTest, ColumnsRowsAndCells)
{
    EXPECT_EQ(List->AddColumn(70), 0);
    EXPECT_EQ(List->AddColumn(71), 1);
    EXPECT_EQ(List->AddColumn(70), 0); // present already: no growth
    EXPECT_EQ(List->GetColumnCount(), 2u);
    EXPECT_EQ(List->AddColumn(72), 2);

    // The first row becomes the selection and disables the down arrow; the
    // second keeps the selection and enables it again.
    EXPECT_EQ(List->AddRow(u"first", 1), 0);
    EXPECT_EQ(List->Selection, 0);
    EXPECT_EQ(List->DownArrowTime, StateTime(ListElement::STATE_Disabled));
    const uintptr_t Pointer = uintptr_t(0x123456789ABCull); // menus keep pointers here
    EXPECT_EQ(List->AddRow(u"second", Pointer), 1);
    EXPECT_EQ(List->Selection, 0);
    EXPECT_EQ(List->DownArrowTime, StateTime(ListElement::STATE_Enabled));
    EXPECT_EQ(List->GetRow(1)->UserValue, Pointer);
    EXPECT_EQ(std::u16string(List->GetRow(1)->Label.CStr()), u"second");

    // A write to a cell-less row gives it a cell per column.
    UiWideString Text;
    Text.Set(u"mid");
    ASSERT_TRUE(List->SetCellTextWide(1, 1, Text));
    const ListRow& Row = *List->GetRow(1);
    ASSERT_EQ(Row.Cells.Num(), 3u);
    EXPECT_EQ(Row.Cells[0]->Text.Length(), 0u);
    EXPECT_EQ(std::u16string(Row.Cells[1]->Text.CStr()), u"mid");
    EXPECT_EQ(Row.Cells[2]->Text.Length(), 0u);
    ASSERT_TRUE(List->SetCellValue(1, 2, Pointer));
    EXPECT_EQ(Row.Cells[2]->Value, Pointer);
    EXPECT_EQ(List->GetRow(0)->Cells.Num(), 0u);

    // Clear keeps the columns.
    List->FirstVisibleRow = 1;
    List->Clear();
    EXPECT_EQ(List->GetRowCount(), 0u);
    EXPECT_EQ(List->GetColumnCount(), 3u);
    EXPECT_EQ(List->Selection, -1);
    EXPECT_EQ(List->FirstVisibleRow, 0);
    EXPECT_EQ(List->VisibleRowCount, 0);
}

TEST_F(UiListTest, RowAndColumnIndicesOutsideAreRefused)
{
    List->AddColumn(70);
    List->AddColumn(71);
    AddRows(2);
    // A column of 200 was a signed byte of -56; -1 and 2 name no column either.
    const struct
    {
        s32 Row, Column;
    } Outside[] = {{2, 0}, {-1, 0}, {0, -1}, {0, 2}, {0, 200}};
    for (const auto& Case : Outside)
    {
        EXPECT_FALSE(List->SetCellText(Case.Row, Case.Column, u"x")) << Case.Row << " " << Case.Column;
        EXPECT_FALSE(List->SetCellValue(Case.Row, Case.Column, 1));
    }
    EXPECT_EQ(List->GetRow(0)->Cells.Num(), 0u);
    EXPECT_EQ(List->GetRow(2), nullptr);

    for (s32 Row : {2, -2, 0x7FFF})
        EXPECT_FALSE(List->SetSelection(Row, true, true)) << Row;
    EXPECT_EQ(List->Selection, 0);
    EXPECT_TRUE(List->SetSelection(-1, false, false));
    EXPECT_FALSE(List->SetFirstVisibleRow(2));
    EXPECT_FALSE(List->SetFirstVisibleRow(-1));
    EXPECT_TRUE(List->SetFirstVisibleRow(1));
}

TEST_F(UiListTest, ARowThatCannotBeMadeLeavesTheListAsItWas)
{
    AddRows(1);
    List->AddColumn(70);
    for (s32 Allowed : {0, 1, 2})
    {
        Heap.FailAfter(Allowed);
        EXPECT_EQ(List->AddRow(u"late", 9), -1) << Allowed;
        Heap.FailAfter(-1);
        EXPECT_EQ(List->GetRowCount(), 1u);
    }
    Heap.FailAfter(0);
    EXPECT_FALSE(List->SetCellText(0, 0, u"x"));
    Heap.FailAfter(-1);
    EXPECT_TRUE(List->SetCellText(0, 0, u"x"));
}

TEST_F(UiListTest, ScrollingMinimalAndCentred)
{
    List->RowsPerPage = 5;
    AddRows(20);
    ASSERT_EQ(List->VisibleRowCount, 5);
    const struct
    {
        bool Centred;
        s16 First, Selected, Expected;
    } Cases[] = {
        {false, 4, 10, 6}, {false, 4, 2, 2}, {false, 4, 6, 4},  {false, 4, -1, 0},
        {true, 0, 1, 0},   {true, 0, 10, 8}, {true, 0, 19, 15},
    };
    for (const auto& Case : Cases)
    {
        List->Flags = Case.Centred ? u8(List->Flags | ListElement::LIST_CentredScrolling)
                                   : u8(List->Flags & ~ListElement::LIST_CentredScrolling);
        ASSERT_TRUE(List->SetFirstVisibleRow(Case.First));
        ASSERT_TRUE(List->SetSelection(Case.Selected, false, true));
        EXPECT_EQ(List->FirstVisibleRow, Case.Expected) << Case.Centred << " " << Case.Selected;
    }
}

TEST_F(UiListTest, LayoutPlacesArrowsAndRowsAndGivesTheBounds)
{
    AddRows(2);
    UiRect Bounds;
    List->GetBounds(Bounds);
    EXPECT_EQ((std::array<s16, 4>{List->UpArrowRect.Left, List->UpArrowRect.Right, List->UpArrowRect.Top,
                                  List->UpArrowRect.Bottom}),
              (std::array<s16, 4>{40, 80, 20, 30}));
    EXPECT_EQ((std::array<s16, 4>{List->RowsRect.Left, List->RowsRect.Right, List->RowsRect.Top,
                                  List->RowsRect.Bottom}),
              (std::array<s16, 4>{10, 110, 30, 94}));
    EXPECT_EQ((std::array<s16, 4>{List->DownArrowRect.Left, List->DownArrowRect.Right,
                                  List->DownArrowRect.Top, List->DownArrowRect.Bottom}),
              (std::array<s16, 4>{40, 80, 94, 104}));
    EXPECT_EQ((std::array<s16, 4>{Bounds.Left, Bounds.Right, Bounds.Top, Bounds.Bottom}),
              (std::array<s16, 4>{10, 110, 20, 104}));
    EXPECT_EQ(List->VisibleRowCount, 2);
    // Two rows of a three-row page are centred along the axis: (62 - 62 x 2 / 3) / 2 = 10.
    EXPECT_EQ(List->GetRowOrigin(), (UiPoint{10, 30}).Pack());

    // Side by side, with arrows left and right that are taller than the rows.
    List->Flags |= ListElement::LIST_Horizontal;
    List->ArrowPlacement = ListElement::ARROWS_LeftAndRight;
    static_cast<RectKey*>(UpSymbol->Children[0]->PlacedElement->CurrentKey)->Rect = {0, 10, 0, 40};
    static_cast<RectKey*>(DownSymbol->Children[0]->PlacedElement->CurrentKey)->Rect = {0, 10, 0, 40};
    List->Layout();
    EXPECT_EQ((std::array<s16, 4>{List->RowsRect.Left, List->RowsRect.Right, List->RowsRect.Top,
                                  List->RowsRect.Bottom}),
              (std::array<s16, 4>{20, 324, 30, 50}));
    EXPECT_EQ(List->DownArrowRect.Left, 324);
    EXPECT_EQ(List->UpArrowRect.Top, 20);

    // Without symbols everything is an empty rectangle at the key position.
    List->RowLink.SetTarget(nullptr, nullptr);
    List->UpArrowLink.SetTarget(nullptr, nullptr);
    List->DownArrowLink.SetTarget(nullptr, nullptr);
    List->GetLocalBounds(Bounds);
    EXPECT_EQ((std::array<s16, 4>{Bounds.Left, Bounds.Right, Bounds.Top, Bounds.Bottom}),
              (std::array<s16, 4>{0, 0, 0, 0}));
    EXPECT_EQ(List->VisibleRowCount, 0);
}

TEST_F(UiListTest, RowAndArrowStatesFollowSelectionPointerAndFocus)
{
    AddRows(3);
    auto RowTime = [this](s32 Row) { return List->GetRow(Row)->SymbolTime; };
    // Shown only while focused (the factory's lists).
    EXPECT_EQ(RowTime(0), StateTime(ListElement::STATE_Enabled));
    Placement->SetFocus();
    EXPECT_NE(List->Flags & ListElement::LIST_HasFocus, 0);
    EXPECT_EQ(RowTime(0), StateTime(ListElement::STATE_Selected));
    List->SetHoverItem(1);
    EXPECT_EQ(RowTime(1), StateTime(ListElement::STATE_Over));
    List->SetPressedItem(1);
    EXPECT_EQ(RowTime(1), StateTime(ListElement::STATE_Pressed));
    List->SetPressedItem(-1);
    List->SetHoverItem(-1);
    EXPECT_EQ(RowTime(1), StateTime(ListElement::STATE_Enabled));
    Placement->KillFocus();
    EXPECT_EQ(RowTime(0), StateTime(ListElement::STATE_Enabled));

    // The arrows: disabled at their end of the list.
    EXPECT_EQ(List->UpArrowTime, StateTime(ListElement::STATE_Disabled));
    List->SetSelection(1, false, true);
    EXPECT_EQ(List->UpArrowTime, StateTime(ListElement::STATE_Enabled));
    List->SetHoverItem(ListElement::ITEM_UpArrow);
    EXPECT_EQ(List->UpArrowTime, StateTime(ListElement::STATE_Over));
    List->SetPressedItem(ListElement::ITEM_DownArrow);
    EXPECT_EQ(List->DownArrowTime, StateTime(ListElement::STATE_Pressed));
    List->SetPressedItem(-1);
    List->SetHoverItem(-1);

    // Page-dependent arrows with no more rows than a page are both disabled.
    List->Flags |= ListElement::LIST_PageArrows;
    List->SetSelection(1, true, false);
    EXPECT_EQ(List->UpArrowTime, StateTime(ListElement::STATE_Disabled));
    EXPECT_EQ(List->DownArrowTime, StateTime(ListElement::STATE_Disabled));
    List->AddRow(u"d", 3);
    EXPECT_EQ(List->DownArrowTime, StateTime(ListElement::STATE_Enabled));

    // Shown without focus too.
    List->Flags |= ListElement::LIST_ShowSelectionUnfocused;
    List->SetSelection(1, true, false);
    EXPECT_EQ(RowTime(1), StateTime(ListElement::STATE_Selected));
}

TEST_F(UiListTest, ARowSymbolWithoutStatesKeepsItsTimes)
{
    Area* Plain = Symbol<Area>(100, 20);
    List->RowLink.SetTarget(nullptr, Plain);
    AddRows(2);
    Placement->SetFocus();
    List->SetHoverItem(1);
    List->Draw();
    EXPECT_EQ(List->GetRow(0)->SymbolTime, 0);
    EXPECT_EQ(List->GetRow(1)->SymbolTime, 0);
    EXPECT_EQ(static_cast<RecordingElement*>(Plain->Children[0]->PlacedElement)->DrawnTexts.size(), 2u);
    List->RowLink.SetTarget(nullptr, nullptr);
    delete Plain;
}

TEST_F(UiListTest, AFirstRowOnItsOwnClockStartsFromTheFocusedLook)
{
    List->RowLink.SetTimeMode(1);
    AddRows(1);
    EXPECT_EQ(List->GetRow(0)->SymbolTime, StateTime(ListElement::STATE_Selected));
    EXPECT_EQ(List->Flags & ListElement::LIST_HasFocus, 0);

    // Each row and arrow advances its own saved clock.
    List->AddRow(u"b", 1);
    List->UpArrowLink.SetTimeMode(1);
    const s32 UpBefore = List->UpArrowTime;
    List->Tick(0, 50);
    EXPECT_EQ(List->GetRow(0)->SymbolTime, StateTime(ListElement::STATE_Selected) + 50);
    EXPECT_EQ(List->GetRow(1)->SymbolTime, 50);
    EXPECT_EQ(List->UpArrowTime, UpBefore + 50);
    EXPECT_EQ(List->DownArrowTime, StateTime(ListElement::STATE_Enabled)); // no clock of its own
}

TEST_F(UiListTest, DrawingPlacesArrowsAndRowsAndShowsLabelsAndCells)
{
    List->RowsPerPage = 2;
    AddRows(3);
    List->Draw();
    std::vector<std::string> Translations;
    for (const std::string& Call : Matrices.Calls)
        if (Call.rfind("Translate", 0) == 0) Translations.push_back(Call);
    const std::vector<std::string> Expected = {"Translate 10 20 0", "Translate 30 0 0", "Translate 0 10 0",
                                               "Translate 0 32 0", "Translate 30 52 0"};
    EXPECT_EQ(Translations, Expected);
    EXPECT_EQ(Matrices.Depth(), 0u);
    auto* Shown = static_cast<RecordingElement*>(RowSymbol->Children[0]->PlacedElement);
    ASSERT_EQ(Shown->DrawnTexts.size(), 2u);
    EXPECT_EQ(std::u16string(Shown->DrawnTexts[0]), u"a");
    EXPECT_EQ(std::u16string(Shown->DrawnTexts[1]), u"b");
    EXPECT_EQ(g_UiDrawState->TextLevel, 0);
    EXPECT_EQ(g_UiDrawState->MaskLevel, 0);

    // Columns: the child with a column's id shows the cell, the others the
    // label; a row without cells shows them empty.
    ElementBehaviour* CellChild = Place(ELEMENT_RectShape, 100);
    RowSymbol->AddChild(CellChild);
    auto* Cell = static_cast<RecordingElement*>(CellChild->PlacedElement);
    List->AddColumn(100);
    test::RecordingBitmap Image;
    List->SetCellText(0, 0, u"cell");
    List->SetCellValue(0, 0, reinterpret_cast<uintptr_t>(&Image));
    Shown->DrawnTexts.clear();
    List->Draw();
    ASSERT_EQ(Cell->DrawnTexts.size(), 2u);
    EXPECT_EQ(std::u16string(Cell->DrawnTexts[0]), u"cell");
    EXPECT_EQ(Cell->DrawnBitmaps[0], &Image);
    EXPECT_EQ(std::u16string(Cell->DrawnTexts[1]), u"");
    EXPECT_EQ(Cell->DrawnBitmaps[1], nullptr);
    ASSERT_EQ(Shown->DrawnTexts.size(), 2u);
    EXPECT_EQ(std::u16string(Shown->DrawnTexts[1]), u"b");
    EXPECT_EQ(g_UiDrawState->BitmapLevel, 0);
}

TEST_F(UiListTest, CellModeShowsTheFocusedColumnOnItsChild)
{
    std::vector<std::string> FirstLog, SecondLog;
    static_cast<RecordingElement*>(RowSymbol->Children[0]->PlacedElement)->Log = &FirstLog;
    ElementBehaviour* CellChild = Place(ELEMENT_RectShape, 100);
    static_cast<RecordingElement*>(CellChild->PlacedElement)->Log = &SecondLog;
    RowSymbol->AddChild(CellChild);
    List->RowMode = 0;
    List->AddColumn(5);
    List->AddColumn(100);
    AddRows(1);
    EXPECT_EQ(List->FocusedColumn, 0);
    Placement->SetFocus();
    FirstLog.clear();
    SecondLog.clear();
    List->Draw();
    // The focused column's child is at the selected look, the other not.
    const std::vector<std::string> Selected = {"SetTime 3000", "Draw"}, Plain = {"SetTime 0", "Draw"};
    EXPECT_EQ(FirstLog, Selected);
    EXPECT_EQ(SecondLog, Plain);

    Log.clear();
    EXPECT_TRUE(KeyDown(UIKEY_Right));
    EXPECT_EQ(List->FocusedColumn, 1);
    EXPECT_EQ(Seen("SetFocus"), 1u);
    EXPECT_TRUE(KeyDown(UIKEY_Right)); // the last column: the focus would move right, and there is none
    EXPECT_EQ(List->FocusedColumn, 1);
    EXPECT_TRUE(Placement->IsSelected());
    FirstLog.clear();
    SecondLog.clear();
    List->Draw();
    EXPECT_EQ(FirstLog, Plain);
    EXPECT_EQ(SecondLog, Selected);
    EXPECT_TRUE(KeyDown(UIKEY_Left));
    EXPECT_EQ(List->FocusedColumn, 0);
    // No focused column: Left moves nothing past it.
    List->FocusedColumn = 255;
    EXPECT_TRUE(KeyDown(UIKEY_Left));
    EXPECT_EQ(List->FocusedColumn, 255);
}

TEST_F(UiListTest, VerticalKeysMoveTheSelectionThenTheFocus)
{
    List->RowsPerPage = 2;
    AddRows(3);
    Placement->SetFocus();
    Log.clear();
    EXPECT_TRUE(KeyDown(UIKEY_Down));
    EXPECT_EQ(List->Selection, 1);
    EXPECT_TRUE(KeyDown(UIKEY_Down));
    EXPECT_EQ(List->Selection, 2);
    EXPECT_EQ(List->FirstVisibleRow, 1);
    EXPECT_EQ(Seen("SetFocus"), 2u); // handlers see each move
    EXPECT_TRUE(KeyDown(UIKEY_Home));
    EXPECT_EQ(List->Selection, 0);
    EXPECT_EQ(List->FirstVisibleRow, 0);
    EXPECT_TRUE(KeyDown(UIKEY_End));
    EXPECT_EQ(List->Selection, 2);
    EXPECT_TRUE(KeyDown(UIKEY_Home));

    // Up on the first row without wrap moves the focus to the element above.
    EXPECT_TRUE(KeyDown(UIKEY_Up));
    EXPECT_EQ(List->Selection, 0);
    EXPECT_TRUE(Above->IsSelected());
    EXPECT_FALSE(Placement->IsSelected());
    EXPECT_EQ(List->Flags & ListElement::LIST_HasFocus, 0);

    // With wrap it selects the last row and keeps the focus.
    Above->KillFocus();
    Placement->SetFocus();
    List->Switches |= ListElement::LISTSWITCH_Wrap;
    EXPECT_TRUE(KeyDown(UIKEY_Up));
    EXPECT_EQ(List->Selection, 2);
    EXPECT_TRUE(Placement->IsSelected());
    EXPECT_TRUE(KeyDown(UIKEY_Down));
    EXPECT_EQ(List->Selection, 0);

    // No selection counts as the first row: Up wraps to the last, or without
    // wrap leaves the list.
    List->SetSelection(-1, false, false);
    EXPECT_TRUE(KeyDown(UIKEY_Up));
    EXPECT_EQ(List->Selection, 2);
    List->Switches = 0;
    List->SetSelection(-1, false, false);
    EXPECT_TRUE(KeyDown(UIKEY_Up));
    EXPECT_EQ(List->Selection, -1);
    EXPECT_TRUE(Above->IsSelected());
}

TEST_F(UiListTest, HorizontalListsMoveWithLeftAndRight)
{
    List->Flags |= ListElement::LIST_Horizontal;
    AddRows(2);
    Placement->SetFocus();
    // Left on the first row without wrap stays on the list.
    EXPECT_TRUE(KeyDown(UIKEY_Left));
    EXPECT_EQ(List->Selection, 0);
    EXPECT_TRUE(Placement->IsSelected());
    EXPECT_TRUE(KeyDown(UIKEY_Right));
    EXPECT_EQ(List->Selection, 1);
    // Up and Down leave a horizontal list.
    EXPECT_TRUE(KeyDown(UIKEY_Up));
    EXPECT_TRUE(Above->IsSelected());
    EXPECT_EQ(List->Selection, 1);
}

TEST_F(UiListTest, ReleasedKeysActivateAndEscape)
{
    AddRows(1);
    Log.clear();
    EXPECT_TRUE(KeyUp(UIKEY_Activate));
    EXPECT_TRUE(KeyUp(UIKEY_Activate2));
    EXPECT_EQ(Seen("Activate"), 2u);
    for (u32 Code : {UIKEY_Escape, UIKEY_Escape2, UIKEY_Escape3})
        EXPECT_TRUE(KeyUp(Code));
    EXPECT_EQ(Seen("Escape"), 3u);
    EXPECT_FALSE(KeyUp(65)); // the handler's answer

    // A list that is not interactive only passes keys to its handlers.
    Log.clear();
    List->Flags &= u8(~ListElement::LIST_Interactive);
    EXPECT_FALSE(KeyDown(UIKEY_Down));
    EXPECT_FALSE(KeyUp(UIKEY_Activate));
    EXPECT_EQ(Seen("Activate"), 0u);
    EXPECT_TRUE(Down(50, 40)); // pointer events answer the inverse of the interactive bit
    EXPECT_EQ(List->PressedItem, -1);
}

TEST_F(UiListTest, PointerPressAndReleaseOnOneRowSelectsAndActivates)
{
    AddRows(2);
    EXPECT_FALSE(Down(50, 60)); // slot 1
    EXPECT_EQ(List->PressedItem, 1);
    EXPECT_EQ(List->HoverItem, 1);
    Log.clear();
    EXPECT_FALSE(Up(50, 60));
    EXPECT_EQ(List->Selection, 1);
    EXPECT_EQ(List->PressedItem, -1);
    EXPECT_EQ(Seen("SetFocus"), 1u);
    EXPECT_EQ(Seen("Activate"), 1u);

    // Released on another row: only the pressed item is cleared.
    Log.clear();
    Down(50, 40);
    EXPECT_EQ(List->PressedItem, 0);
    Up(50, 60);
    EXPECT_EQ(List->Selection, 1);
    EXPECT_EQ(List->PressedItem, -1);
    EXPECT_EQ(Seen("Activate"), 0u);

    // Moving off the pressed row clears it; leaving clears both.
    Down(50, 40);
    const UiPointerEvent Move{{50, 60}};
    EXPECT_FALSE(List->OnMouseMove(Placement, &Move));
    EXPECT_EQ(List->PressedItem, -1);
    EXPECT_EQ(List->HoverItem, 1);
    EXPECT_FALSE(List->OnMouseLeave(Placement));
    EXPECT_EQ(List->HoverItem, -1);

    // The arrows move the selection.
    EXPECT_EQ(List->HitTestItem({60, 25}), ListElement::ITEM_UpArrow);
    Down(60, 25);
    Up(60, 25);
    EXPECT_EQ(List->Selection, 0);
    EXPECT_EQ(List->HitTestItem({60, 25}), -1); // the first row is selected: no up arrow to press
    Down(60, 100);
    EXPECT_EQ(List->PressedItem, ListElement::ITEM_DownArrow);
    Up(60, 100);
    EXPECT_EQ(List->Selection, 1);
}

TEST_F(UiListTest, APointerPastTheLastRowSelectsNothing)
{
    AddRows(3);
    List->SetSelection(2, false, false);
    // Scrolled two rows down, a page of three is laid out one row back: its
    // last slot has no row.
    ASSERT_TRUE(List->SetFirstVisibleRow(2));
    EXPECT_EQ(List->HitTestItem({50, 80}), -1);
    EXPECT_EQ(List->FirstVisibleRow, 1);
    ASSERT_TRUE(List->SetFirstVisibleRow(2));
    EXPECT_EQ(List->HitTestItem({50, 60}), 2);
    ASSERT_TRUE(List->SetFirstVisibleRow(2));
    Log.clear();
    Down(50, 80);
    EXPECT_EQ(List->PressedItem, -1);
    Up(50, 80);
    EXPECT_EQ(List->Selection, 2);
    // A press and release over no row at all activates nothing either.
    Down(200, 200);
    Up(200, 200);
    EXPECT_EQ(Seen("Activate"), 0u);
    EXPECT_EQ(List->Selection, 2);
    // Drawing skips the slot past the rows.
    ASSERT_TRUE(List->SetFirstVisibleRow(2));
    List->Draw();
    EXPECT_EQ(static_cast<RecordingElement*>(RowSymbol->Children[0]->PlacedElement)->DrawnTexts.size(), 2u);
}

TEST_F(UiListTest, TheAnchorIsOnTheSelectedRow)
{
    AddRows(3);
    List->SetSelection(1, false, false);
    // The slot moves by whole row extents: (10, 110, 50, 70).
    EXPECT_EQ(List->GetAnchor(), (UiPoint{60, 65}).Pack());
    List->SetSelection(-1, false, false);
    // Without a selection: the element's anchor over its bounds (10, 110, 20, 104).
    EXPECT_EQ(List->GetAnchor(), (UiPoint{60, 83}).Pack());
}

TEST_F(UiListTest, ACopyTakesTheSettingsButNoRows)
{
    AddRows(2);
    List->Switches = ListElement::LISTSWITCH_Wrap | ListElement::LISTSWITCH_Second;
    List->Flags |= ListElement::LIST_Horizontal;
    List->ArrowPlacement = ListElement::ARROWS_LeftAndRight;
    ListElement Copy(true, false, false);
    Copy.CurrentKey = new ScaleKey;
    Copy.CopyFrom(*List);
    EXPECT_EQ(static_cast<ScaleKey*>(Copy.CurrentKey)->Position.X, 10);
    EXPECT_EQ(Copy.RowGap, 2);
    EXPECT_EQ(Copy.RowsPerPage, 3);
    EXPECT_EQ(Copy.Switches, List->Switches);
    EXPECT_TRUE(Copy.IsHorizontal());
    EXPECT_EQ(Copy.ArrowPlacement, ListElement::ARROWS_LeftAndRight);
    EXPECT_NE(Copy.Flags & ListElement::LIST_CentredScrolling, 0); // its own switches stay
    EXPECT_EQ(Copy.GetRowCount(), 0u);
    EXPECT_EQ(Copy.RowLink.TargetArea, nullptr);
}
} // namespace
