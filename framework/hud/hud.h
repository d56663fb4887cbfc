// The framework's HUD family: the main HUD and its bridge to the UI
// manager's pages, the script timer it counts down, the texture managers
// that hold its icons and the canvas that draws its text and frames.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/canvas.h"
#include "engine/world/controller.h"
#include "engine/world/collision/trace_hit.h"

class AEMainHUD : public AHUD
{
    DECLARE_CLASS(AEMainHUD, AHUD, CLASS_Config, Tarsis)
public:
    AEMainHUD() {}

    u32 MainHudScriptWord;
    UObject* ResetClipZoneTarget; // receives "ResetClipZone" after the message is drawn
    // Placed after the fields above: what the HUD page reads. Its eleven
    // settings, in this order (script sets them), copied whenever the page
    // opens.
    s32 LowGaugePercent;        // gauges' warning threshold
    s32 LowAmmoPercent;         // the ammo counter's warning threshold
    float LevelRate;            // levels per second
    s32 RefillPercentPerSecond; // of the maximum
    s32 RefillNoticeHoldMs;
    s32 MessageBaseMs;
    s32 MessagePerCharMs;
    s32 MessagePromptDelayMs; // before a pausing message's continue prompt
    s32 CaptionMs;
    float HealthRefillRate; // fraction per second
    float EnergyRefillRate; // the energy gauge's second rate
    // The single-player HUD's countdown; null when none.
    class AETimer* Countdown;
    u32 FullInventoryRequest; // 1 while the HUD asks the scripts to leave the game for the goal page
    u32 HudHostPadding;       // keeps subclasses from packing into the tail
};

// ATarsisMainHUD::MessageFlags bits.
constexpr u32 MAINHUD_ShowMessage = 0x10;
// ATarsisMainHUD::MessageOptions bits.
enum EMainHudMessageOptions : u32
{
    MAINHUD_MessageOption = 0x1, // handed to the HUD page with the message
    MAINHUD_MessagePauses = 0x2, // the page pauses the game while the message shows
    MAINHUD_CaptionOption = 0x8, // handed with the item caption
};
// ATarsisMainHUD::CaptionFlags bit 0: a caption waits to be handed over.
constexpr u32 MAINHUD_CaptionPending = 0x1;

// The framework's HUD: the script's bridge to the UI manager's pages (open
// and close by name), the HUD page's message, item caption and mode icon,
// and the message drawn on the canvas. Each distinct message reaches the
// page once; a frame costs a string compare.
class ATarsisMainHUD : public AEMainHUD
{
    DECLARE_CLASS(ATarsisMainHUD, AEMainHUD, CLASS_Config, Tarsis)
public:
    ATarsisMainHUD();

    // Hands a message that differs (case aside) from the last one handed
    // over to the HUD page.
    void RefreshMessage();
    // MessageText in MessageColor at the message origin and clip, then
    // "ResetClipZone" to ResetClipZoneTarget.
    void DrawMessage(UCanvas* Canvas);
    // bShowMessage, outside the "QuickInventory" state.
    bool IsMessageActive();
    // The HUD page's mode icon for HudModeFlags.
    s32 ModeIconValue() const;

    DECLARE_NATIVE(ClosePagesDownTo)    // 1810
    DECLARE_NATIVE(CloseTopPage)        // 1809
    DECLARE_NATIVE(OpenPageExWithParam) // 1808
    DECLARE_NATIVE(OpenPageEx)          // 1807
    DECLARE_NATIVE(OpenPageWithParam)   // 1806
    DECLARE_NATIVE(OpenPage)            // 1805
    DECLARE_NATIVE(UpdateModeIcon)      // 1210
    DECLARE_NATIVE(EmptyHudHook)        // 671
    DECLARE_NATIVE(DrawHudMessages)     // 670
    DECLARE_NATIVE(RefreshMessage)      // 667
    DECLARE_NATIVE(DrawMessage)         // 666

    u8 HudScriptBlockA[12];
    u32 HudModeFlags; // bits 0-6 choose the mode icon
    u8 HudScriptBlockB[12];
    u32 MessageFlags; // MAINHUD_ShowMessage
    FString MessageText;
    s32 MessageDuration; // seconds; 0 from the text's length; negative until replaced
    s32 MessageValue;
    u32 MessageOptions; // EMainHudMessageOptions
    FString CaptionText;
    u32 CaptionFlags; // MAINHUD_CaptionPending
    u32 HudScriptWordC;
    FString LastMessageText; // the message last handed to the HUD page
    FColor MessageColor;
    float MessageOriginX, MessageOriginY;
    float MessageClipX, MessageClipY;
    u8 HudScriptBlockD[8];
};

// AETimer::CountdownFlags bit 0: the countdown runs (the HUD shows it).
constexpr u32 ETIMER_Active = 0x1;

// A script timer; as the main HUD's countdown its three words are what the
// single-player HUD shows.
class AETimer : public AActor
{
    DECLARE_CLASS(AETimer, AActor, 0, Tarsis)
public:
    AETimer() {}

    float CountdownRemaining; // seconds
    float CountdownWarning;   // seconds; the HUD warns from here down
    u32 CountdownFlags;       // ETIMER_*
    u32 HostPadding;          // keeps subclasses from packing into the tail
};

// One icon of a texture manager: a rectangle of a material, in texels.
struct FIconEntry
{
    FString IconName; // not read natively
    UMaterial* Material;
    float U, V;
    float USize, VSize;
};

class AETextureManager : public AActor
{
    DECLARE_CLASS(AETextureManager, AActor, 0, Tarsis)
public:
    AETextureManager() {}

    // The icon at Index, or null when Index lies outside Icons.
    FIconEntry* FindIcon(s32 Index);
    // DrawTileAtPen with the icon's material and the given source
    // rectangle offset from the icon's corner; nothing for a missing icon.
    void DrawIconRegion(UCanvas* Canvas, s32 Index, float Width, float Height, float UOffset, float VOffset,
                        float SourceWidth, float SourceHeight);

    DECLARE_NATIVE(DrawIcon)          // 658
    DECLARE_NATIVE(DrawIconRegion)    // 659
    DECLARE_NATIVE(DrawIconStretched) // 660
    DECLARE_NATIVE(GetIcon)           // 661
    DECLARE_NATIVE(GetIconUSize)      // 662
    DECLARE_NATIVE(GetIconVSize)      // 663
    DECLARE_NATIVE(GetIconU2)         // 664
    DECLARE_NATIVE(GetIconU)          // 665

    TArray<FIconEntry> Icons;
    s32 FillIconIndex; // the icon whose texture fills rectangles and frames
};

class AETICON : public AETextureManager
{
    DECLARE_CLASS(AETICON, AETextureManager, 0, Tarsis)
public:
    AETICON() {}
    u8 IconScriptBlock[16]; // script-declared
};

class AETGAME : public AETextureManager
{
    DECLARE_CLASS(AETGAME, AETextureManager, 0, Tarsis)
public:
    AETGAME() {}
};

// The framework's canvas: HUD text wrapped to the clip width and drawn
// left-, right- or centre-aligned, filled rectangles and frames from a
// texture manager's fill icon, the viewport's size and the HUD's localised
// texts. A wrap walks the text once per line (twice for each line drawn
// aligned: once to count, once to fetch).
class UECanvas : public UCanvas
{
    DECLARE_CLASS(UECanvas, UCanvas, CLASS_Transient, Tarsis)
public:
    UECanvas() {}

    // The lines Text wraps into, the first starting at the pen X; the pen X
    // is 0 after a text of more than one line. An empty text is one line.
    s32 CountWrappedLines(const char* Text, float Scale);
    // Line Number (from 1) of Text, every line starting at the pen X; ""
    // for a number below 1 or past the last line, or a negative clip. A word
    // too long for a line breaks one character earlier than in the count.
    FString GetWrappedLine(const char* Text, s32 Number, float Scale);
    // A rectangle of the manager's fill texel in Color (Alpha -1: the
    // colour's own alpha), the pen moved to (X, Y); nothing without Manager.
    void DrawFilledRect(s32 X, s32 Y, s32 Width, s32 Height, FColor Color, s32 Alpha,
                        AETextureManager* Manager);
    // Four filled rectangles: top, bottom, left, right, Thickness wide.
    void DrawRectFrame(s32 X, s32 Y, s32 Width, s32 Height, s32 Thickness, FColor Color, s32 Alpha,
                       AETextureManager* Manager);
    // Text wrapped from the pen: Alignment 0 left, 1 right (up to the pen),
    // 2 centred on the pen; the clip and origin come back as they were.
    void DrawAlignedText(const char* Text, u8 Alignment, float XScale, float YScale);

    DECLARE_NATIVE(DrawPlaceholder534)
    DECLARE_NATIVE(DrawPlaceholder535)
    DECLARE_NATIVE(DrawPlaceholder536)
    DECLARE_NATIVE(DrawText)
    DECLARE_NATIVE(DrawPlaceholder538)
    DECLARE_NATIVE(DrawPlaceholder539)
    DECLARE_NATIVE(DrawPlaceholder540)
    DECLARE_NATIVE(DrawPlaceholder541)
    DECLARE_NATIVE(DrawPlaceholder542)
    DECLARE_NATIVE(DrawPlaceholder543)
    DECLARE_NATIVE(CountWrappedLines)
    DECLARE_NATIVE(GetViewportWidth)
    DECLARE_NATIVE(GetViewportHeight)
    DECLARE_NATIVE(GetWrappedLine)
    DECLARE_NATIVE(DrawFilledRect)
    DECLARE_NATIVE(DrawRectFrame)
    DECLARE_NATIVE(DrawAlignedText)
    DECLARE_NATIVE(LocalizeHUD)
    DECLARE_NATIVE(RecordCampaignProgress) // 1320

    u8 ScriptBlock[16]; // script-declared, not read natively
};
