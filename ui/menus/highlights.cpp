/*
 * Cross-fades a selection mark between two places. Each tick compares the watched row or focus
 * with the last one seen and updates NewPosition, OldPosition and Fade; the draw hook later turns
 * these into key positions and colours, so the pair is the state shared by ticking and drawing.
 * Binding looks the instances up in the handler's page, which must be set by then, and a tick does
 * nothing until both are bound.
 */
#include "ui/menus/highlights.h"

#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <algorithm>

using namespace pyrel;

namespace
{
UiPoint ElementPosition(const Element* Placed)
{
    UiPoint Position;
    if (Placed && Placed->CurrentKey) Placed->CurrentKey->GetPosition(Position);
    return Position;
}

bool operator!=(UiPoint A, UiPoint B)
{
    return A.X != B.X || A.Y != B.Y;
}
} // namespace

void HighlightPair::OnDrawHighlight(AutonomousAreaInstance* Instance, uintptr_t UserValue)
{
    // BindHighlight stored this address, so the pair must stay alive and unmoved while its
    // instances can still be drawn.
    auto* Pair = reinterpret_cast<HighlightPair*>(UserValue);
    ColorKey* Key = Instance->CurrentKey;
    if (!Key) return;
    if (Instance == Pair->NewHighlight)
    {
        Key->SetPosition(Pair->NewPosition);
        if (Pair->HidesNewHighlight()) Key->Color &= 0x00FFFFFFu;
    }
    if (Instance == Pair->FadingHighlight)
    {
        Key->SetPosition(Pair->OldPosition);
        // The top byte is alpha: 200 at a Fade of 0.5 becomes 100, and at 0 the highlight is
        // invisible.
        const u32 Alpha = u32(float(Key->Color >> 24) * Pair->Fade);
        Key->Color = (Key->Color & 0x00FFFFFFu) | (Alpha << 24);
    }
}

AutonomousAreaInstance* HighlightPair::BindHighlight(u32 Id)
{
    AutonomousAreaInstance* Instance =
        Handler ? PageHandler::FindAutonomousInstance(Id, Handler->Page) : nullptr;
    if (Instance)
    {
        Instance->Callback = &HighlightPair::OnDrawHighlight;
        Instance->UserValue = reinterpret_cast<uintptr_t>(this);
    }
    return Instance;
}

void HighlightPair::StartCrossFade()
{
    // The fading instance continues from the new one's animation time, so both callers start the
    // cross-fade before they set that time back to 0.
    FadingHighlight->OwnTime = NewHighlight->OwnTime;
    FadingHighlight->OwnPlaying = NewHighlight->OwnPlaying;
    Fade = 1.0f;
}

void HighlightPair::DecayFade(s32 Elapsed)
{
    if (Fade == 0.0f) return;
    Fade -= float(u32(Elapsed)) / kFadeMs;
    // The draw hook converts the scaled alpha to unsigned, so Fade must not go below 0.
    if (Fade < 0.0f) Fade = 0.0f;
}

void ListScroller::Init(PageHandler* InHandler, u32 ListId)
{
    Handler = InHandler;
    ListInstance = InHandler ? PageHandler::FindElement(ListId, InHandler->Page) : nullptr;
    List = GetInstanceList(ListInstance);
    LastRow = -2;
    LastPosition = {-1, -1};
    Fade = 0.0f;
}

void ListScroller::BindFirstArrow(u32 Id)
{
    NewHighlight = BindHighlight(Id);
}

void ListScroller::BindSecondArrow(u32 Id)
{
    FadingHighlight = BindHighlight(Id);
}

UiPoint ListScroller::RowPosition(s32 Row) const
{
    UiPoint Position = ElementPosition(List);
    if (!List) return Position;
    const bool Horizontal = List->IsHorizontal();
    const s32 Extent =
        Horizontal ? List->RowsRect.Right - List->RowsRect.Left : List->RowsRect.Bottom - List->RowsRect.Top;
    // The rows rectangle is laid out for a full page of rows: a list with
    // fewer rows than a page still steps by one row's extent and gap, so the
    // highlight stays on the selected row. A list that shows no rows has no
    // pitch (no division by zero).
    const s32 PageRows = std::max(s32(List->RowsPerPage), s32(List->VisibleRowCount));
    // One gap is added because n rows have only n - 1 gaps: an extent of 190, a gap of 10 and 5
    // rows give 40, so row 7 with row 5 first visible lies 80 along the axis.
    const s32 Pitch = List->VisibleRowCount && PageRows ? (Extent + List->RowGap) / PageRows : 0;
    const s32 Offset = (Row - List->FirstVisibleRow) * Pitch;
    if (Horizontal)
        Position.X = s16(Position.X + Offset);
    else
        Position.Y = s16(Position.Y + Offset);
    return Position;
}

void ListScroller::Tick(s32 Elapsed)
{
    if (!NewHighlight || !FadingHighlight) return;
    const s32 Row = List ? s32(List->Selection) : s32(ListElement::ITEM_None);
    const UiPoint Position = RowPosition(Row);
    if (Row != LastRow || Position != LastPosition || (NewPosition.X == 0 && NewPosition.Y == 0))
    {
        NewPosition = Position;
        if (Row < 0) NewPosition.Y = -50;
        // A negative LastRow, as after Init, has no place to fade from. The old row's place uses
        // the list's present scroll, so the fading mark sits where that row is now.
        if (LastRow >= 0)
        {
            OldPosition = RowPosition(LastRow);
            StartCrossFade();
        }
        NewHighlight->OwnTime = 0;
        LastRow = Row;
        LastPosition = Position;
    }
    DecayFade(Elapsed);
}

void FocusHighlight::Init(PageHandler* InHandler)
{
    Handler = InHandler;
    NewHighlight = BindHighlight(kNewFocusHighlightId);
    FadingHighlight = BindHighlight(kFadingHighlightId);
    Hidden = true;
    LastFocus = nullptr;
    Fade = 0.0f;
}

void FocusHighlight::Tick(s32 Elapsed)
{
    if (!NewHighlight || !FadingHighlight || !Handler || !Handler->Page) return;
    InteractiveBehaviour* Focused = Handler->Page->Focused;
    if (Focused != LastFocus)
    {
        // NewPosition is saved before it changes, and Hidden is tested below while it still
        // describes the previous focus. When the focus is lost, the mark therefore fades out where
        // it stood.
        OldPosition = NewPosition;
        // Without a focus the highlight stays where it was, hidden.
        if (Focused) NewPosition = ElementPosition(Focused->PlacedElement);
        if (LastFocus && !Hidden)
            StartCrossFade();
        else
            Fade = 0.0f;
        Hidden = !Focused || !Handler->ShowsFocusHighlight(Focused);
        NewHighlight->OwnTime = 0;
        LastFocus = Focused;
    }
    DecayFade(Elapsed);
}
