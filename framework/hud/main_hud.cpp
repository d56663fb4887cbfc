// The framework's main HUD: page opening and closing by name, the mode icon,
// and the message and item caption handed to the HUD page and drawn on the
// canvas.
#include "framework/framework_classes.h"
#include "framework/hud/hud.h"
#include "framework/tarsis.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/runtime/ui_host.h"

// The script-callable natives here pass page requests, the mode icon, messages and captions on to
// GUiHost, which may be null, so every use of it is guarded. In a frame, DrawHudMessages is the
// main path: it asks IsMessageActive, lets RefreshMessage compare MessageText with
// LastMessageText, then has DrawMessage put the text on the canvas and hands over a waiting
// caption. LastMessageText is the state that ties these steps together. Each native reads its
// operands in script order and calls FinishParms before it acts, so the script stream stays in
// step even when there is no host.
ATarsisMainHUD::ATarsisMainHUD()
{
    appClearActorNames(this);
}

bool ATarsisMainHUD::IsMessageActive()
{
    return (MessageFlags & MAINHUD_ShowMessage) && GetStateName() != FName::FromText("QuickInventory", 1);
}

s32 ATarsisMainHUD::ModeIconValue() const
{
    const u32 Flags = HudModeFlags & 0x7F;
    // The tests run in priority order, and 0x40 beats every other bit: 0x41 gives 0, while 0x05
    // gives 4 because bit 0 is tested before bit 2.
    if ((Flags & 0x40) || Flags == 0) return 0;
    if (Flags & 0x1) return 4;
    if (Flags & 0x2) return 2;
    if (Flags & (0x4 | 0x8 | 0x20)) return 1;
    if (Flags & 0x10) return 3;
    return 0;
}

void ATarsisMainHUD::RefreshMessage()
{
    // Only the text decides: a new duration, value or option with the same text is not handed
    // over. An empty MessageText also matches the "" that DrawHudMessages leaves behind, so it
    // never reaches the page from there.
    if (appStricmp(*LastMessageText, *MessageText) == 0) return;
    LastMessageText = MessageText;
    if (GUiHost)
        GUiHost->ShowHudMessage(*MessageText, float(MessageDuration),
                                (MessageOptions & MAINHUD_MessagePauses) != 0,
                                (MessageOptions & MAINHUD_MessageOption) != 0, MessageValue);
}

void ATarsisMainHUD::DrawMessage(UCanvas* Canvas)
{
    Canvas->SetDrawColor(MessageColor);
    // The origin and clip set here stay on the canvas; nothing in this method puts them back. The
    // event at the end tells the script's target that the message has been drawn.
    Canvas->SetOrigin(MessageOriginX, MessageOriginY);
    Canvas->SetPos(0.0f, 0.0f);
    Canvas->SetClip(MessageClipX, MessageClipY);
    Canvas->DrawText(*MessageText, 0);
    // Nothing to tell when script set no target.
    if (ResetClipZoneTarget) RaiseTarsisEvent(ResetClipZoneTarget, TARSIS_ResetClipZone, &Canvas);
}

u32 ATarsisMainHUD::execClosePagesDownTo(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Depth = ReadParam<s32>(Stack);
    FinishParms(Stack);
    if (GUiHost) GUiHost->CloseTopPages(Depth);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, ClosePagesDownTo, 1810)

u32 ATarsisMainHUD::execCloseTopPage(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (GUiHost) GUiHost->CloseTopPage();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, CloseTopPage, 1809)

namespace
{

// The page-opening natives: a page name, and the parameter when bParam.
template <bool bParam, bool bPushed> u32 OpenHudPage(FScriptFrame& Stack)
{
    const FTextOperand Name(Stack);
    // The parameter operand exists only for the WithParam natives. Reading it for the others would
    // consume whatever follows the name in the script stream.
    const s32 Parameter = bParam ? ReadParam<s32>(Stack) : 0;
    FinishParms(Stack);
    if (!GUiHost) return NR_NoValue;
    if (bPushed)
        GUiHost->OpenPageByNameWithParamEx(Name.Text, Parameter);
    else
        GUiHost->OpenPageByNameWithParam(Name.Text, Parameter);
    return NR_NoValue;
}

} // namespace

u32 ATarsisMainHUD::execOpenPageExWithParam(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return OpenHudPage<true, true>(Stack);
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, OpenPageExWithParam, 1808)

u32 ATarsisMainHUD::execOpenPageEx(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return OpenHudPage<false, true>(Stack);
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, OpenPageEx, 1807)

u32 ATarsisMainHUD::execOpenPageWithParam(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return OpenHudPage<true, false>(Stack);
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, OpenPageWithParam, 1806)

u32 ATarsisMainHUD::execOpenPage(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return OpenHudPage<false, false>(Stack);
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, OpenPage, 1805)

u32 ATarsisMainHUD::execUpdateModeIcon(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (GUiHost) GUiHost->SetHudModeIcon(ModeIconValue());
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, UpdateModeIcon, 1210)

u32 ATarsisMainHUD::execEmptyHudHook(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Both operands are read and dropped so that the script continues after them.
    ReadParam<s32>(Stack);
    ReadParam<s32>(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, EmptyHudHook, 671)

u32 ATarsisMainHUD::execDrawHudMessages(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UCanvas* Canvas = ReadParam<UCanvas*>(Stack);
    FinishParms(Stack);
    Canvas->DrawStyle = 1;
    // Taken once, so the handover and the drawing below agree within the frame.
    const bool bActive = IsMessageActive();
    // An inactive message is forgotten, so it is handed over again once
    // it shows again.
    if (bActive)
        RefreshMessage();
    else
        LastMessageText = "";
    // DrawMessage sets colour, origin, pen and clip but no font, so the font has to be chosen
    // before it runs.
    Canvas->Font = Canvas->AltFont;
    Canvas->DrawStyle = 1;
    if (bActive) DrawMessage(Canvas);
    if (CaptionFlags & MAINHUD_CaptionPending)
    {
        if (GUiHost) GUiHost->ShowHudItemCaption((MessageOptions & MAINHUD_CaptionOption) != 0, *CaptionText);
        // Cleared with or without a host, so a caption is offered once. This does not depend on
        // bActive: a caption passes even when no message shows.
        CaptionFlags &= ~MAINHUD_CaptionPending;
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, DrawHudMessages, 670)

u32 ATarsisMainHUD::execRefreshMessage(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<UCanvas*>(Stack); // read, not used
    FinishParms(Stack);
    // Unlike DrawHudMessages, this does not ask IsMessageActive, so a changed text goes to the
    // page even while the show flag is clear.
    RefreshMessage();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, RefreshMessage, 667)

u32 ATarsisMainHUD::execDrawMessage(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UCanvas* Canvas = ReadParam<UCanvas*>(Stack);
    FinishParms(Stack);
    // Draws with whatever font and style the canvas holds, and without the active check.
    DrawMessage(Canvas);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(ATarsisMainHUD, DrawMessage, 666)
