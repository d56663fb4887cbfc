/*
 * Runs a selectable list in which one row symbol serves all rows and two more symbols serve as
 * arrows. Since the symbols are shared, each row and arrow saves its own symbol time and playing
 * flag; the refresh methods write them, Tick passes them on, and drawing puts the symbol back to
 * the saved time. Layout turns the key position, symbol sizes and row count into three rectangles,
 * which drawing, hit testing and bounds rely on, so it runs before them. Input handlers change the
 * selection, pressed item or hover item, and the setters refresh the looks affected.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
namespace
{
// A rectangle of Size's width and height with its top left corner at At.
UiRect PlaceRect(UiPoint At, const UiRect& Size)
{
    // The edges are listed as left, right, top, bottom: a size of 50 by 8 placed at (10, 20) gives
    // {10, 60, 20, 28}.
    return {At.X, s16(At.X + (Size.Right - Size.Left)), At.Y, s16(At.Y + (Size.Bottom - Size.Top))};
}

UiRect EmptyRect(UiPoint At)
{
    // It has no size but does have a place, so a missing arrow does not stretch the union in
    // GetLocalBounds towards (0, 0).
    return {At.X, At.X, At.Y, At.Y};
}

// Moves Rect along the axis (x for horizontal lists) by Distance.
void Shift(UiRect& Rect, bool Horizontal, s32 Distance)
{
    if (Horizontal)
        Rect.MoveTo(s16(Rect.Left + Distance), Rect.Top);
    else
        Rect.MoveTo(Rect.Left, s16(Rect.Top + Distance));
}

UiRect Union(const UiRect& A, const UiRect& B)
{
    return {A.Left < B.Left ? A.Left : B.Left, A.Right > B.Right ? A.Right : B.Right,
            A.Top < B.Top ? A.Top : B.Top, A.Bottom > B.Bottom ? A.Bottom : B.Bottom};
}

// Centres the arrow across the list axis against the rows rectangle: the
// narrower of the two moves onto the other's centre.
void CentreAcross(UiRect& Arrow, UiRect& Rows, s32 Placement)
{
    if (Placement == ListElement::ARROWS_TopAndBottom)
    {
        const s32 ArrowWidth = Arrow.Right - Arrow.Left, RowsWidth = Rows.Right - Rows.Left;
        // With rows 100 wide starting at 10 and an arrow 20 wide, the arrow moves to 10 + 80 / 2 =
        // 50.
        if (ArrowWidth < RowsWidth)
            Arrow.MoveTo(s16(Rows.Left + (RowsWidth - ArrowWidth) / 2), Arrow.Top);
        else
            Rows.MoveTo(s16(Arrow.Left + (ArrowWidth - RowsWidth) / 2), Rows.Top);
    }
    else if (Placement == ListElement::ARROWS_LeftAndRight)
    {
        const s32 ArrowHeight = Arrow.Bottom - Arrow.Top, RowsHeight = Rows.Bottom - Rows.Top;
        if (ArrowHeight < RowsHeight)
            Arrow.MoveTo(Arrow.Left, s16(Rows.Top + (RowsHeight - ArrowHeight) / 2));
        else
            Rows.MoveTo(Rows.Left, s16(Arrow.Top + (ArrowHeight - RowsHeight) / 2));
    }
}
} // namespace

ListRow::~ListRow()
{
    // The row owns the cells that PrepareCell created for it.
    for (ListCell* Cell : Cells)
        delete Cell;
}

ListElement::~ListElement()
{
    // The links are members and go with the list; the symbols they reach
    // belong to their scenes (the links never owned them).
    for (ListRow* Row : Rows)
        delete Row;
}

const ListRow* ListElement::GetRow(s32 Row) const
{
    return Row >= 0 && u32(Row) < Rows.Num() ? Rows[u32(Row)] : nullptr;
}

s32 ListElement::AddColumn(u32 Key)
{
    // A key is the id of a child in the row symbol, which is how DrawRow finds the column. Adding
    // a known key returns its existing index, and -1 means the column could not be added.
    const s32 Found = Columns.Find(Key);
    if (Found >= 0) return Found;
    if (!Columns.Add(Key)) return -1;
    return s32(Columns.Num() - 1);
}

s32 ListElement::AddRow(const char16_t* Label, uintptr_t UserValue)
{
    return AppendRow(Label, UiStrLen16(Label ? Label : u""), UserValue);
}

s32 ListElement::AddRowWide(const UiWideString& Label, uintptr_t UserValue)
{
    return AppendRow(Label.CStr(), Label.Length(), UserValue);
}

s32 ListElement::AppendRow(const char16_t* Label, u32 Length, uintptr_t UserValue)
{
    // Selections and row indices are 16 bits wide.
    if (Rows.Num() >= kMaxRows) return -1;
    ListRow* Row = new ListRow;
    if (!Row) return -1;
    Row->UserValue = UserValue;
    // The list owns the row only once Add has succeeded. Until then a failure deletes it here and
    // leaves the list as it was.
    if (!Row->Label.Set(Label, Length) || !Rows.Add(Row))
    {
        delete Row;
        return -1;
    }
    if (Rows.Num() == 1)
    {
        // A row symbol on its own clock starts the first row from the focused look.
        const bool LendFocus = RowLink.HasOwnClock() && !(Flags & LIST_HasFocus);
        if (LendFocus) Flags |= LIST_HasFocus;
        // The first row is selected at once. Selecting row 0 also refreshes both arrows, so this
        // branch needs no arrow refresh of its own.
        SetSelection(0, false, false);
        if (LendFocus) Flags &= u8(~LIST_HasFocus);
        if (!(RowMode & ROWMODE_WholeRow)) FocusedColumn = 0;
    }
    else if (Rows.Num() == 2 || (Flags & LIST_PageArrows))
    {
        // With one row the selected row was also the last, which disabled the down arrow; a second
        // row gives it somewhere to go. With LIST_PageArrows the state also depends on whether the
        // rows fit on a page.
        RefreshDownArrow();
    }
    Layout();
    return s32(Rows.Num() - 1);
}

void ListElement::Clear()
{
    for (ListRow* Row : Rows)
        delete Row;
    // The array is emptied before the selection is reset, so that RefreshRow finds no row at the
    // old index instead of reaching a deleted one.
    Rows.Release();
    SetSelection(ITEM_None, false, false);
    FirstVisibleRow = 0;
    VisibleRowCount = 0;
    Layout();
}

bool ListElement::SetSelection(s32 Row, bool ForceRefresh, bool Scroll)
{
    // Rows are checked: an index outside the list would be refreshed and drawn from past the array.
    if (Row < ITEM_None || Row >= s32(Rows.Num())) return false;
    const s32 Old = Selection;
    // Stored before the refreshes, because RefreshRow and the arrow methods read Selection to
    // choose a look.
    Selection = s16(Row);
    if (Scroll) ScrollToSelection();
    if (Old != Row || ForceRefresh)
    {
        RefreshRow(Old);
        RefreshRow(Row);
    }
    const s32 Last = s32(Rows.Num()) - 1;
    // The up arrow's state changes when row 0 is entered or left, and the down arrow's when the
    // last row is. In page mode both are refreshed on each call.
    if ((Flags & LIST_PageArrows) || Row == 0 || Old == 0) RefreshUpArrow();
    if ((Flags & LIST_PageArrows) || Row == Last || Old == Last) RefreshDownArrow();
    return true;
}

void ListElement::ScrollToSelection()
{
    const s32 Count = s32(Rows.Num());
    const s32 Visible = VisibleRowCount;
    if (Flags & LIST_CentredScrolling)
    {
        // Keeps the selection in the middle, held within both ends. With 20 rows and 5 visible,
        // selection 10 gives first row 10 - 2 = 8, selection 1 gives 0, and selection 18 gives 20
        // - 5 = 15 because 16 + 5 would pass the end.
        const s16 Half = s16(Selection - Visible / 2);
        if (Half < 0)
            FirstVisibleRow = 0;
        else
            FirstVisibleRow = s16(Half + Visible < Count ? Half : Count - Visible);
        return;
    }
    // Scrolls just far enough to show the selection. With rows 0 to 4 visible, selecting row 7
    // makes row 3 the first, so 7 is the last one shown.
    if (Selection == ITEM_None)
        FirstVisibleRow = 0;
    else if (Selection < FirstVisibleRow)
        FirstVisibleRow = Selection;
    else if (Selection > FirstVisibleRow + Visible - 1)
        FirstVisibleRow = s16(Selection + 1 - Visible);
}

bool ListElement::SetFirstVisibleRow(s32 Row)
{
    // Row 0 stays valid for an empty list.
    if (Row < 0 || (Row > 0 && Row >= s32(Rows.Num()))) return false;
    // With centred scrolling this lasts only until the next Layout, which works out the first row
    // from the selection again.
    FirstVisibleRow = s16(Row);
    return true;
}

ListCell* ListElement::PrepareCell(s32 Row, s32 Column)
{
    // Both indices are checked: the column is no longer cut to a signed byte.
    if (Row < 0 || u32(Row) >= Rows.Num() || Column < 0 || u32(Column) >= Columns.Num()) return nullptr;
    UiVector<ListCell*>& Cells = Rows[u32(Row)]->Cells;
    // Fills in all missing cells, not only the one asked for, so that a cell's index equals its
    // column's index. This also lets columns be added after rows. Cells added before a failure
    // stay, and the next call carries on from them.
    while (Cells.Num() < Columns.Num())
    {
        ListCell* Cell = new ListCell;
        if (!Cell) return nullptr;
        if (!Cells.Add(Cell))
        {
            delete Cell;
            return nullptr;
        }
    }
    return Cells[u32(Column)];
}

bool ListElement::SetCellTextWide(s32 Row, s32 Column, const UiWideString& Text)
{
    ListCell* Cell = PrepareCell(Row, Column);
    return Cell && Cell->Text.Set(Text.CStr(), Text.Length());
}

bool ListElement::SetCellText(s32 Row, s32 Column, const char16_t* Text)
{
    ListCell* Cell = PrepareCell(Row, Column);
    return Cell && Cell->Text.Set(Text);
}

bool ListElement::SetCellValue(s32 Row, s32 Column, uintptr_t Value)
{
    ListCell* Cell = PrepareCell(Row, Column);
    if (!Cell) return false;
    // DrawRow hands this value on as a Bitmap pointer, so for a column that is drawn it has to be
    // a bitmap's address or zero.
    Cell->Value = Value;
    return true;
}

u32 ListElement::GetRowOrigin()
{
    // The pair -100, -100 means that no origin has been set. The key's position is then stored,
    // and later calls keep it even if the key moves.
    if (RowsOriginX == -100 && RowsOriginY == -100)
    {
        UiPoint Position;
        if (CurrentKey) CurrentKey->GetPosition(Position);
        RowsOriginX = Position.X;
        RowsOriginY = Position.Y;
    }
    UiPoint Origin{RowsOriginX, RowsOriginY};
    const s32 Count = s32(Rows.Num());
    const s32 PerPage = RowsPerPage;
    if (PerPage > 0 && Count < PerPage)
    {
        // A list shorter than a page is shifted by half of the unused part. With a span of 100, 5
        // rows per page and 3 rows, the used part is 60 and the offset 20. RowsRect is read as the
        // last Layout left it.
        const s32 Extent = IsHorizontal() ? RowsRect.Right - RowsRect.Left : RowsRect.Bottom - RowsRect.Top;
        const s32 Span = Extent - RowGap;
        const s32 Offset = (Span - Span * Count / PerPage) / 2;
        if (IsHorizontal())
            Origin.X = s16(Origin.X + Offset);
        else
            Origin.Y = s16(Origin.Y + Offset);
    }
    return Origin.Pack();
}

s32 ListElement::RowExtent(const UiRect& SymbolBounds) const
{
    return IsHorizontal() ? SymbolBounds.Right - SymbolBounds.Left : SymbolBounds.Bottom - SymbolBounds.Top;
}

void ListElement::Layout()
{
    // Places the up arrow, the rows and the down arrow one after another, with At as the running
    // corner. With the arrows above and below, a key at y 100 and an up arrow 20 high, the rows
    // start at 120. Symbol bounds supply only the sizes.
    UiPoint At;
    if (CurrentKey) CurrentKey->GetPosition(At);
    // Past a rectangle along the arrow placement's axis; other placements do not advance.
    auto Advance = [this, &At](const UiRect& Past)
    {
        if (ArrowPlacement == ARROWS_TopAndBottom)
            At.Y = s16(At.Y + (Past.Bottom - Past.Top));
        else if (ArrowPlacement == ARROWS_LeftAndRight)
            At.X = s16(At.X + (Past.Right - Past.Left));
    };

    Area* Up = UpArrowLink.TargetArea;
    Area* Row = RowLink.TargetArea;
    Area* Down = DownArrowLink.TargetArea;
    UiRect Bounds;
    if (Up)
    {
        Up->GetBounds(Bounds);
        UpArrowRect = PlaceRect(At, Bounds);
        Advance(UpArrowRect);
    }
    else
    {
        UpArrowRect = EmptyRect(At);
    }

    if (Row)
    {
        const s32 Count = s32(Rows.Num());
        VisibleRowCount = u8(RowsPerPage < Count ? RowsPerPage : Count);
        // Needs the VisibleRowCount just set, since centring halves it.
        if (Flags & LIST_CentredScrolling) ScrollToSelection();
        if (FirstVisibleRow + VisibleRowCount > Count) --FirstVisibleRow;
        Row->GetBounds(Bounds);
        RowsRect = PlaceRect(At, Bounds);
        // Sized for a full page rather than for the rows present, so the down arrow stays put in a
        // short list. Four rows of 30 with a gap of 2 take 4 * 30 + 3 * 2 = 126.
        const s32 Span = RowsPerPage * RowExtent(Bounds) + RowGap * (RowsPerPage - 1);
        if (IsHorizontal())
            RowsRect.Right = s16(RowsRect.Left + Span);
        else
            RowsRect.Bottom = s16(RowsRect.Top + Span);
        Advance(RowsRect);
    }
    else
    {
        VisibleRowCount = 0;
        FirstVisibleRow = 0;
        RowsRect = EmptyRect(At);
    }

    if (Down)
    {
        Down->GetBounds(Bounds);
        DownArrowRect = PlaceRect(At, Bounds);
        CentreAcross(DownArrowRect, RowsRect, ArrowPlacement);
    }
    else
    {
        DownArrowRect = EmptyRect(At);
    }
    // Comes after the down arrow's turn, because centring a wide down arrow may have moved the
    // rows.
    if (Up) CentreAcross(UpArrowRect, RowsRect, ArrowPlacement);
}

void ListElement::GetLocalBounds(UiRect& Out)
{
    Layout();
    Out = Union(Union(UpArrowRect, RowsRect), DownArrowRect);
    UiPoint Position;
    if (CurrentKey) CurrentKey->GetPosition(Position);
    // Layout's rectangles include the key's position, which is taken out here to get local
    // coordinates.
    Out.MoveTo(s16(Out.Left - Position.X), s16(Out.Top - Position.Y));
}

void ListElement::ApplyState(const AreaLink& Link, s32 State, s32& Time, u8& Playing)
{
    Area* Symbol = Link.TargetArea;
    // The symbol is only borrowed to work out the state: its resulting time and playing flag are
    // saved for the one row or arrow, and the next caller may move it elsewhere.
    Button::GotoState(*Symbol, State, true, Link.HasOwnClock());
    Time = Symbol->Time;
    Playing = Symbol->IsPlaying();
}

void ListElement::RefreshRow(s32 Row)
{
    if (Row < 0 || u32(Row) >= Rows.Num() || !IsButtonSymbol(RowLink.TargetArea)) return;
    s32 State = STATE_Enabled;
    // Pressed comes before hover and hover before selected, so a selected row under the pointer
    // shows the hover look. The selected look also needs LIST_ShowSelection, and focus unless the
    // list shows its selection unfocused.
    if (Row == PressedItem)
        State = STATE_Pressed;
    else if (Row == HoverItem)
        State = STATE_Over;
    else if (Row == Selection && (Flags & LIST_ShowSelection) &&
             (Flags & (LIST_ShowSelectionUnfocused | LIST_HasFocus)))
        State = STATE_Selected;
    ListRow& Shown = *Rows[u32(Row)];
    ApplyState(RowLink, State, Shown.SymbolTime, Shown.SymbolPlaying);
}

void ListElement::RefreshUpArrow()
{
    if (!IsButtonSymbol(UpArrowLink.TargetArea)) return;
    s32 State = STATE_Enabled;
    // Disabled is tested first, so an arrow that is pressed or under the pointer still shows it.
    // In page mode both arrows are disabled while all rows fit on one page.
    if (Selection == 0 || Rows.IsEmpty() || ((Flags & LIST_PageArrows) && Rows.Num() <= RowsPerPage))
        State = STATE_Disabled;
    else if (PressedItem == ITEM_UpArrow)
        State = STATE_Pressed;
    else if (HoverItem == ITEM_UpArrow)
        State = STATE_Over;
    ApplyState(UpArrowLink, State, UpArrowTime, UpArrowPlaying);
}

void ListElement::RefreshDownArrow()
{
    if (!IsButtonSymbol(DownArrowLink.TargetArea)) return;
    s32 State = STATE_Enabled;
    if (Selection == s32(Rows.Num()) - 1 || Rows.IsEmpty() ||
        ((Flags & LIST_PageArrows) && Rows.Num() <= RowsPerPage))
        State = STATE_Disabled;
    else if (PressedItem == ITEM_DownArrow)
        State = STATE_Pressed;
    else if (HoverItem == ITEM_DownArrow)
        State = STATE_Over;
    ApplyState(DownArrowLink, State, DownArrowTime, DownArrowPlaying);
}

void ListElement::RefreshItem(s32 Item)
{
    // Rows and arrows share one number range: zero and up are rows, and the arrows have values of
    // their own. ITEM_None matches no case and refreshes nothing.
    if (Item >= 0)
        RefreshRow(Item);
    else if (Item == ITEM_UpArrow)
        RefreshUpArrow();
    else if (Item == ITEM_DownArrow)
        RefreshDownArrow();
}

void ListElement::SetPressedItem(s32 Item)
{
    const s32 Old = PressedItem;
    // The new item is stored first, so that refreshing the old one no longer finds it pressed.
    PressedItem = s16(Item);
    if (Old == Item) return;
    RefreshItem(Old);
    RefreshItem(Item);
}

void ListElement::SetHoverItem(s32 Item)
{
    const s32 Old = HoverItem;
    HoverItem = s16(Item);
    if (Old == Item) return;
    RefreshItem(Old);
    RefreshItem(Item);
}

void ListElement::Tick(s32 Time, s32 Elapsed)
{
    if (Area* Up = UpArrowLink.TargetArea; Up && UpArrowLink.Mode)
        UpArrowLink.Mode->TickSaved(Up, UpArrowTime, UpArrowPlaying, Time, Elapsed);
    if (Area* Row = RowLink.TargetArea; Row && RowLink.Mode)
        for (ListRow* Each : Rows)
            RowLink.Mode->TickSaved(Row, Each->SymbolTime, Each->SymbolPlaying, Time, Elapsed);
    if (Area* Down = DownArrowLink.TargetArea; Down && DownArrowLink.Mode)
        DownArrowLink.Mode->TickSaved(Down, DownArrowTime, DownArrowPlaying, Time, Elapsed);
}

void ListElement::CopyFrom(const Element& Other)
{
    Element::CopyFrom(Other);
    const ListElement& From = static_cast<const ListElement&>(Other);
    // Only layout settings are taken over here. Rows, columns, selection and the remaining flags
    // stay those of this list.
    RowGap = From.RowGap;
    Switches = u8((Switches & ~(LISTSWITCH_Wrap | LISTSWITCH_Second)) |
                  (From.Switches & (LISTSWITCH_Wrap | LISTSWITCH_Second)));
    RowsPerPage = From.RowsPerPage;
    Flags = u8((Flags & ~LIST_Horizontal) | (From.Flags & LIST_Horizontal));
    ArrowPlacement = From.ArrowPlacement;
}

void ListElement::DrawArrow(Area* Symbol, s32 Time, const UiRect& Rect, UiPoint Origin)
{
    if (!Symbol) return;
    Symbol->SetState(Time, false);
    if (!g_UiMatrixStack->Push()) return;
    // The rectangle includes the key's position, while drawing happens inside the key's transform,
    // so Origin takes the position out again.
    g_UiMatrixStack->Translate(float(Rect.Left - Origin.X), float(Rect.Top - Origin.Y), 0.0f);
    if (g_UiDrawState->PushMask())
    {
        Symbol->Draw();
        g_UiDrawState->PopMask();
    }
    g_UiMatrixStack->Pop();
}

void ListElement::UpdateCellState(s32 Row, s32 Column, ElementBehaviour& Child)
{
    Area* Symbol = RowLink.TargetArea;
    if (!IsButtonSymbol(Symbol)) return;
    const bool Shown =
        (Flags & LIST_ShowSelection) && (Flags & (LIST_HasFocus | LIST_ShowSelectionUnfocused));
    // Only the cell where the selected row and the focused column meet gets the selected look.
    const s32 State = Row == Selection && Column == FocusedColumn && Shown ? STATE_Selected : STATE_Enabled;
    s32 Time = 0;
    // If the symbol has no time for the state, the child keeps the time it had.
    if (Button::FindStateTime(*Symbol, State, Time)) Child.SetTime(u32(Time), Symbol->FrameDuration, true);
}

void ListElement::DrawRow(s32 Row, float X, float Y)
{
    Area* Symbol = RowLink.TargetArea;
    if (!Symbol || Row < 0 || u32(Row) >= Rows.Num()) return;
    const ListRow& Shown = *Rows[u32(Row)];
    // The row before this one may have left the symbol at another time. When cells are focused
    // singly, UpdateCellState sets the times of the column children instead.
    if (RowMode & ROWMODE_WholeRow) Symbol->SetState(Shown.SymbolTime, false);
    DrawState& State = *g_UiDrawState;
    if (!g_UiMatrixStack->Push()) return;
    g_UiMatrixStack->Translate(X, Y, 0.0f);
    if (State.PushText())
    {
        // The label is the text for the whole symbol, and also for children that are not columns.
        // Column children get their cell's text on a further level.
        State.TopText() = Shown.Label.CStr();
        if (State.PushMask())
        {
            if (Columns.IsEmpty())
            {
                Symbol->Draw();
            }
            else
            {
                for (u32 I = 0; I < Symbol->Children.Num(); ++I)
                {
                    ElementBehaviour* Child = Symbol->Children[I];
                    const s32 Column = Columns.Find(Child->Id);
                    if (Column < 0)
                    {
                        Child->Draw();
                        continue;
                    }
                    if (!State.PushText()) continue;
                    if (!State.PushBitmap())
                    {
                        State.PopText();
                        continue;
                    }
                    // A row that was never given cells shows them empty.
                    const ListCell* Cell =
                        u32(Column) < Shown.Cells.Num() ? Shown.Cells[u32(Column)] : nullptr;
                    State.TopText() = Cell ? Cell->Text.CStr() : u"";
                    State.TopBitmap() = Cell ? reinterpret_cast<Bitmap*>(Cell->Value) : nullptr;
                    if (!(RowMode & ROWMODE_WholeRow)) UpdateCellState(Row, Column, *Child);
                    Child->Draw();
                    State.PopBitmap();
                    State.PopText();
                }
            }
            State.PopMask();
        }
        State.PopText();
    }
    g_UiMatrixStack->Pop();
}

void ListElement::Draw()
{
    // A refresh asked for earlier is carried out once, before the arrows are drawn with their
    // saved times.
    if (Flags & LIST_ArrowsNeedRefresh)
    {
        RefreshUpArrow();
        RefreshDownArrow();
        Flags &= u8(~LIST_ArrowsNeedRefresh);
    }
    Layout();
    if (!g_UiMatrixStack || !g_UiDrawState || !CurrentKey) return;
    const ScaleKey& Key = *static_cast<const ScaleKey*>(CurrentKey);
    if (!PushKeyTransform(Key)) return;
    if (g_UiDrawState->PushColor(Key.Color))
    {
        DrawArrow(UpArrowLink.TargetArea, UpArrowTime, UpArrowRect, Key.Position);
        if (Area* Symbol = RowLink.TargetArea)
        {
            UiRect Bounds;
            Symbol->GetBounds(Bounds);
            // From the start of one row to the start of the next: rows of 30 with a gap of 2 start
            // at 0, 32 and 64.
            const s32 Step = RowExtent(Bounds) + RowGap;
            s32 X = RowsRect.Left - Key.Position.X;
            s32 Y = RowsRect.Top - Key.Position.Y;
            for (s32 I = 0; I < VisibleRowCount; ++I)
            {
                DrawRow(FirstVisibleRow + I, float(X), float(Y));
                (IsHorizontal() ? X : Y) += Step;
            }
        }
        DrawArrow(DownArrowLink.TargetArea, DownArrowTime, DownArrowRect, Key.Position);
        g_UiDrawState->PopColor();
    }
    g_UiMatrixStack->Pop();
}

UiPoint ListElement::ToListPoint(UiPoint Point) const
{
    if (!CurrentKey) return Point;
    // The inverse gives a point relative to the key. Adding the position brings it into the
    // coordinates of Layout's rectangles, so it can be compared with them directly.
    CurrentKey->InverseTransform(Point);
    UiPoint Position;
    CurrentKey->GetPosition(Position);
    return {s16(Point.X + Position.X), s16(Point.Y + Position.Y)};
}

s32 ListElement::RowAtPoint(UiPoint Point)
{
    Area* Symbol = RowLink.TargetArea;
    // Relies on the caller having run Layout. A point in the gap between two rows lies in no slot
    // and gives ITEM_None: with rows of 30 and a gap of 2, that is the case 31 below the top of
    // the first row.
    if (!Symbol || VisibleRowCount == 0 || !RowsRect.Contains(Point)) return ITEM_None;
    UiRect Bounds;
    Symbol->GetBounds(Bounds);
    UiRect Slot = PlaceRect({RowsRect.Left, RowsRect.Top}, Bounds);
    const s32 Step = RowExtent(Bounds) + RowGap;
    for (s32 I = 0; I < VisibleRowCount; ++I, Shift(Slot, IsHorizontal(), Step))
    {
        if (!Slot.Contains(Point)) continue;
        // Slots past the last row name no row.
        const s32 Row = FirstVisibleRow + I;
        return Row >= 0 && Row < s32(Rows.Num()) ? Row : ITEM_None;
    }
    return ITEM_None;
}

s32 ListElement::HitTestItem(UiPoint Point)
{
    Layout();
    const UiPoint Local = ToListPoint(Point);
    // An arrow is not hit while the selection is already at its end of the list. The point is then
    // tried against the rows.
    if (UpArrowLink.TargetArea && Selection != 0 && UpArrowRect.Contains(Local)) return ITEM_UpArrow;
    if (DownArrowLink.TargetArea && Selection != s32(Rows.Num()) - 1 && DownArrowRect.Contains(Local))
        return ITEM_DownArrow;
    return RowAtPoint(Local);
}

bool ListElement::MovePrevious()
{
    if (Rows.IsEmpty()) return false;
    // No selection counts as the first row: one step back would name no row.
    if (Selection > 0)
    {
        SetSelection(Selection - 1, false, true);
        return true;
    }
    // False tells the caller that the selection had nowhere to go, which lets OnKeyDown move the
    // focus out of the list. With wrapping, a list of one row returns true without selecting
    // again.
    if (!(Switches & LISTSWITCH_Wrap)) return false;
    const s32 Last = s32(Rows.Num()) - 1;
    if (Selection != Last) SetSelection(Last, false, true);
    return true;
}

bool ListElement::MoveNext()
{
    if (Rows.IsEmpty()) return false;
    const s32 Last = s32(Rows.Num()) - 1;
    if (Selection != Last)
    {
        SetSelection(Selection + 1, false, true);
        return true;
    }
    if (!(Switches & LISTSWITCH_Wrap)) return false;
    if (Selection != 0) SetSelection(0, false, true);
    return true;
}

void ListElement::ClearPointerItems()
{
    SetPressedItem(ITEM_None);
    SetHoverItem(ITEM_None);
}

void ListElement::AfterUserMove(InteractiveBehaviour* Behaviour)
{
    Behaviour->SetFocus();
    // Hover and pressed looks outrank the selected look in RefreshRow, so a pointer resting on the
    // new row would otherwise hide the selection.
    ClearPointerItems();
}

void ListElement::SelectForUser(InteractiveBehaviour* Behaviour, s32 Row)
{
    SetSelection(Row, false, true);
    AfterUserMove(Behaviour);
}

void ListElement::MoveSideways(InteractiveBehaviour* Behaviour, bool Next)
{
    // In a vertical list, left and right leave the list; in a horizontal one they step through the
    // rows.
    if (!IsHorizontal())
        Behaviour->MoveFocus(Next ? FOCUS_Right : FOCUS_Left);
    else if (Next ? MoveNext() : MovePrevious())
        AfterUserMove(Behaviour);
}

bool ListElement::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    const bool Result = Behaviour->DispatchKeyDown(Key);
    if (!(Flags & LIST_Interactive)) return Result;
    const s32 Last = s32(Rows.Num()) - 1;
    const bool CellMode = !(RowMode & ROWMODE_WholeRow);
    switch (Key->Code)
    {
    case UIKEY_End:
        if (Last >= 0 && Selection != Last) SelectForUser(Behaviour, Last);
        return true;
    case UIKEY_Home:
        if (Last >= 0 && Selection != 0) SelectForUser(Behaviour, 0);
        return true;
    case UIKEY_Left:
        // The focused column is checked against the columns before it moves.
        if (CellMode && Last >= 0 && FocusedColumn > 0 && FocusedColumn < Columns.Num())
        {
            --FocusedColumn;
            Behaviour->SetFocus();
            return true;
        }
        MoveSideways(Behaviour, false);
        return true;
    case UIKEY_Right:
        // 255 stands for no focused column: the column before it is the last one it can reach.
        if (CellMode && u32(FocusedColumn) + 1 < Columns.Num() && FocusedColumn < 254)
        {
            ++FocusedColumn;
            Behaviour->SetFocus();
            return true;
        }
        MoveSideways(Behaviour, true);
        return true;
    case UIKEY_Up:
    case UIKEY_Down:
    {
        const bool Up = Key->Code == UIKEY_Up;
        // Up and down move the selection only in a vertical list. At its end without wrapping, or
        // in a horizontal list, they move the focus to another element.
        if (!IsHorizontal() && (Up ? MovePrevious() : MoveNext()))
        {
            AfterUserMove(Behaviour);
            return true;
        }
        Behaviour->MoveFocus(Up ? FOCUS_Up : FOCUS_Down);
        return true;
    }
    default:
        return Result;
    }
}

bool ListElement::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    const bool Result = Behaviour->DispatchKeyUp(Key);
    if (!(Flags & LIST_Interactive)) return Result;
    switch (Key->Code)
    {
    case UIKEY_Activate:
    case UIKEY_Activate2:
        // The pointer items are cleared after the activation, so they still hold their values
        // while it runs.
        Behaviour->Activate();
        ClearPointerItems();
        return true;
    case UIKEY_Escape:
    case UIKEY_Escape2:
    case UIKEY_Escape3:
        Behaviour->Escape();
        ClearPointerItems();
        return true;
    default:
        return Result;
    }
}

bool ListElement::OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    Behaviour->DispatchMouseDown(Event);
    // Unlike the key handlers, the mouse handlers ignore what the behaviour's handler returned:
    // they give true when the list is not interactive and false once it has dealt with the event.
    if (!(Flags & LIST_Interactive)) return true;
    const s32 Item = HitTestItem(Event->Point);
    SetPressedItem(Item);
    SetHoverItem(Item);
    return false;
}

bool ListElement::OnMouseMove(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    Behaviour->DispatchMouseMove(Event);
    if (!(Flags & LIST_Interactive)) return true;
    const s32 Item = HitTestItem(Event->Point);
    SetHoverItem(Item);
    // Moving off the pressed item cancels the press, and moving back does not restore it.
    if (Item != PressedItem) SetPressedItem(ITEM_None);
    return false;
}

bool ListElement::OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    Behaviour->DispatchMouseUp(Event);
    if (!(Flags & LIST_Interactive)) return true;
    Layout();
    const UiPoint Local = ToListPoint(Event->Point);
    if (UpArrowLink.TargetArea && PressedItem == ITEM_UpArrow)
    {
        // An arrow acts only if both the press and the release are on it.
        if (UpArrowRect.Contains(Local) && MovePrevious()) Behaviour->SetFocus();
    }
    else if (DownArrowLink.TargetArea && PressedItem == ITEM_DownArrow)
    {
        if (DownArrowRect.Contains(Local) && MoveNext()) Behaviour->SetFocus();
    }
    else
    {
        // A release over no row selects nothing, even after a press over no row.
        const s32 Row = RowAtPoint(Local);
        if (Row >= 0 && Row == PressedItem)
        {
            // The selection is set before Activate, so code that runs on activation reads the new
            // row. Nothing is scrolled here, so without centred scrolling the clicked row stays
            // under the pointer.
            SetSelection(Row, false, false);
            Behaviour->SetFocus();
            Behaviour->Activate();
        }
    }
    // Cleared last, because the tests above compare the release with the pressed item.
    SetPressedItem(ITEM_None);
    return false;
}

bool ListElement::OnMouseLeave(InteractiveBehaviour* Behaviour)
{
    Behaviour->DispatchMouseLeave();
    if (!(Flags & LIST_Interactive)) return true;
    // Both items go, so that no row or arrow keeps a hover or pressed look after the pointer has
    // left.
    ClearPointerItems();
    return false;
}

void ListElement::OnBehaviourChanged(ElementBehaviour* Behaviour)
{
    const InteractiveBehaviour* Interactive = AsInteractive(Behaviour);
    if (!Interactive) return;
    const u8 Focus = Interactive->IsSelected() ? LIST_HasFocus : 0;
    if ((Flags & LIST_HasFocus) == Focus) return;
    // Changed before the refresh, which reads the flag. Only the selected row is refreshed, as no
    // other row's look depends on the focus.
    Flags = u8((Flags & ~LIST_HasFocus) | Focus);
    RefreshRow(Selection);
}

u32 ListElement::GetAnchor()
{
    Layout();
    Area* Symbol = RowLink.TargetArea;
    // Without a row symbol or a selected row there is no slot to point at, so the element's
    // general anchor is used.
    if (!Symbol || Selection < 0) return Element::GetAnchor();
    UiRect Bounds;
    Symbol->GetBounds(Bounds);
    UiRect Slot = PlaceRect({RowsRect.Left, RowsRect.Top}, Bounds);
    Shift(Slot, IsHorizontal(), (Selection - FirstVisibleRow) * RowExtent(Bounds));
    UiPoint Anchor;
    // The anchor is halfway across the slot and a quarter of its height above the bottom: a slot
    // of 100 by 40 at (0, 0) gives (50, 30).
    Anchor.X = s16(Slot.Left + (Slot.Right - Slot.Left) / 2);
    Anchor.Y = s16(Slot.Bottom - (Slot.Bottom - Slot.Top) / 4);
    return Anchor.Pack();
}
} // namespace pyrel
