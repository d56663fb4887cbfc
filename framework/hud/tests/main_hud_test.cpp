// The framework's main HUD: the page natives through the UI host, the mode
// icon rules, the message handed to the HUD page once per distinct text (and
// again after the "QuickInventory" state), its drawing on the canvas with
// "ResetClipZone" after it, and the item caption handed over once.
#include "framework/tarsis.h"
#include "framework/tests/support/hud_canvas.h"

#include "engine/runtime/tests/support/fake_engine.h"
#include "core/object/class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Drives the HUD's natives the way script would: the fixture wraps this class in a script class,
// Run passes operand text to one native, and the checks read what the call left in the fake UI
// host, the canvas and the recorder target. Those objects live for a whole test, so the expected
// lists are cumulative over its frames unless a step clears them. Each test sets the HUD's fields
// first and then draws, because the natives take their message, caption and mode from those fields
// and not from operands.
class ATestMainHUD : public TNeutralActorSlots<ATarsisMainHUD>
{
    DECLARE_CLASS(ATestMainHUD, ATarsisMainHUD, 0, Core)
public:
    ATestMainHUD() {}
};

// Notes the events raised on it (the function's name and the canvas
// parameter) without running them.
class UClipZoneRecorder : public UObject
{
    DECLARE_CLASS(UClipZoneRecorder, UObject, 0, Core)
public:
    UClipZoneRecorder() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        // Parms is read as a block that begins with a canvas pointer, so this recorder suits only
        // events whose first parameter is a canvas. A null function is not recorded.
        if (Function) Events.push_back({*Function->GetFName(), *static_cast<UCanvas**>(Parms)});
    }
    struct FEvent
    {
        std::string Name;
        UCanvas* Canvas;
    };
    std::vector<FEvent> Events;
};

class MainHudTest : public HudCanvasTest
{
protected:
    void SetUp() override
    {
        HudCanvasTest::SetUp();
        RegisterTarsisEventNames();
        UClass* HudClass = MakeClass("MainHudScript", ATestMainHUD::StaticClass());
        // The state's code is a bare "Stop", so entering it runs nothing and only the HUD's
        // reaction to the state is tested. It is finished before the class that holds it.
        FinishState(AddState(HudClass, "QuickInventory"), "Stop");
        FinishClass(HudClass);
        HudClass->Defaults = ATestMainHUD::StaticClass()->Defaults;
        Hud = static_cast<ATestMainHUD*>(Spawn(HudClass, "Hud"));
        UClass* TargetClass = MakeClass("ClipTarget", UClipZoneRecorder::StaticClass());
        // The event needs a function of this name on the target's class. Its body stays empty, as
        // the recorder's CallEvent override notes the call instead.
        AddFunction(TargetClass, "ResetClipZone");
        FinishClass(TargetClass);
        Target = static_cast<UClipZoneRecorder*>(Spawn(TargetClass, "ClipTarget"));
        Hud->ResetClipZoneTarget = Target;
    }
    // Locals is passed on every call, so "LocalVariable" operands read from that buffer. The
    // operands are also the failure text, which tells apart the many calls made from loops.
    void Run(u32 (ATarsisMainHUD::*Native)(FScriptFrame&, void*), const char* Operands = "")
    {
        EXPECT_TRUE(Call(Hud, static_cast<FNativeFunction>(Native), Operands, Locals).EndStepped) << Operands;
    }
    void DrawFrame() { Run(&ATarsisMainHUD::execDrawHudMessages, "ObjectConst Canvas"); }

    FFakeUiHost Ui;
    ATestMainHUD* Hud = nullptr;
    UClipZoneRecorder* Target = nullptr;
    // Raw zeroed bytes, aligned for whatever variable a test places in them. Nothing destroys such
    // a variable automatically.
    alignas(16) u8 Locals[32] = {};
};

TEST_F(MainHudTest, PagesOpenAndCloseThroughTheUiHost)
{
    FString& Name = AddStringLocal(Locals, "HudLocals");
    Name = "Inventory";
    Run(&ATarsisMainHUD::execOpenPage, "LocalVariable S0");
    Run(&ATarsisMainHUD::execOpenPageWithParam, "LocalVariable S0 IntConst 3");
    Run(&ATarsisMainHUD::execOpenPageEx, "LocalVariable S0");
    Run(&ATarsisMainHUD::execOpenPageExWithParam, "LocalVariable S0 IntConst 4");
    // The natives without a parameter reach the host with 0, and the Ex pair goes to a separate
    // host call.
    EXPECT_EQ(Ui.Calls, (std::vector<std::string>{"OpenPageByNameWithParam Inventory 0",
                                                  "OpenPageByNameWithParam Inventory 3",
                                                  "OpenPageByNameWithParamEx Inventory 0",
                                                  "OpenPageByNameWithParamEx Inventory 4"}));
    // The string was placed in plain bytes, so its destructor has to be called by hand, after the
    // last native that reads S0.
    Name.~FString();

    struct FCase
    {
        const char* Operands;
        size_t PagesBefore, PagesAfter;
    };
    // A count of 0 or more is the depth to keep: 1 over 3 pages leaves 1, while 3 or 5 over 3
    // closes nothing. The value -1 closes just the top page, 3 to 2, and does nothing on an empty
    // stack.
    for (const FCase& C : {FCase{"IntConst -1", 3, 2}, FCase{"IntConst -1", 0, 0}, FCase{"IntConst 3", 3, 3},
                           FCase{"IntConst 5", 3, 3}, FCase{"IntConst 1", 3, 1}, FCase{"IntConst 0", 2, 0}})
    {
        // The stack is rebuilt for each case, so no case depends on what the one before it closed.
        Ui.PageStack.assign(C.PagesBefore, "Page");
        Run(&ATarsisMainHUD::execClosePagesDownTo, C.Operands);
        EXPECT_EQ(Ui.PageStack.size(), C.PagesAfter) << C.Operands << " over " << C.PagesBefore;
    }
    Ui.PageStack.assign(2, "Page");
    Run(&ATarsisMainHUD::execCloseTopPage);
    EXPECT_EQ(Ui.PageStack.size(), 1u);
}

// The combined flags show the precedence. 0x40 beats 0x1 (0x41 gives 0), and 0x1 beats 0x2 and
// 0x10 (0x13 gives 4). Alone, 0x10 gives 3, but adding 0x2 gives 2 and adding 0x20 gives 1. With
// no flag, or only 0x80, the icon is 0.
TEST_F(MainHudTest, TheModeIconFollowsTheFirstRuleThatApplies)
{
    struct FCase
    {
        u32 Flags;
        s32 Icon;
    };
    for (const FCase& C :
         {FCase{0x0, 0}, FCase{0x41, 0}, FCase{0x40, 0}, FCase{0x1, 4}, FCase{0x13, 4}, FCase{0x12, 2},
          FCase{0x4, 1}, FCase{0x8, 1}, FCase{0x30, 1}, FCase{0x10, 3}, FCase{0x80, 0}})
    {
        Hud->HudModeFlags = C.Flags;
        // No case expects -1, so a native that failed to set the icon would be noticed even where
        // the answer is 0.
        Ui.HudModeIcon = -1;
        Run(&ATarsisMainHUD::execUpdateModeIcon);
        EXPECT_EQ(Ui.HudModeIcon, C.Icon) << std::hex << C.Flags;
    }
}

TEST_F(MainHudTest, EachDistinctMessageReachesThePageOnce)
{
    Hud->MessageFlags = MAINHUD_ShowMessage;
    Hud->MessageText = "Find the key";
    Hud->MessageDuration = 4;
    for (s32 Frame = 0; Frame < 3; Frame++)
        DrawFrame();
    Hud->MessageText = "FIND THE KEY"; // a change of case only
    DrawFrame();
    // Four frames have been drawn, yet one entry is expected: the comparison with the last text
    // ignores case, so the capitals do not count as a new message.
    EXPECT_EQ(Ui.HudMessages, std::vector<std::string>{"Find the key"});
    EXPECT_EQ(Ui.HudMessageSeconds, std::vector<float>{4.0f});
    Hud->MessageText = "Open the door";
    DrawFrame();
    // The refresh native shares the remembered text with the frame draw. "Open the door" was
    // handed over just before, so this call adds nothing.
    Run(&ATarsisMainHUD::execRefreshMessage, "ObjectConst Canvas");
    EXPECT_EQ(Ui.HudMessages, (std::vector<std::string>{"Find the key", "Open the door"}));

    // Disabled: forgotten, and handed over again once shown again.
    Hud->MessageFlags = 0;
    DrawFrame();
    // The emptied text is what makes the next frame treat "Open the door" as new, giving the third
    // entry.
    EXPECT_STREQ(*Hud->LastMessageText, "");
    Hud->MessageFlags = MAINHUD_ShowMessage;
    DrawFrame();
    EXPECT_EQ(Ui.HudMessages.size(), 3u);
}

TEST_F(MainHudTest, TheQuickInventoryStateHoldsTheMessageBack)
{
    Hud->MessageFlags = MAINHUD_ShowMessage;
    Hud->MessageText = "Hello";
    DrawFrame();
    ASSERT_EQ(Ui.HudMessages.size(), 1u);
    Hud->CreateStateFrame();
    // An assertion, because the checks below would mean nothing if the HUD had not entered the
    // state.
    ASSERT_EQ(Hud->GotoState(N("QuickInventory")), 1);
    // Drops the text drawn by the first frame, so the emptiness check covers only the frame drawn
    // inside the state.
    Canvas->Texts.clear();
    DrawFrame();
    EXPECT_STREQ(*Hud->LastMessageText, "");
    EXPECT_TRUE(Canvas->Texts.empty());
    EXPECT_EQ(Ui.HudMessages.size(), 1u);
    // NAME_None leaves the state. The remembered text was emptied meanwhile, so the unchanged
    // "Hello" is handed over a second time.
    Hud->GotoState(FName(NAME_None));
    DrawFrame();
    EXPECT_EQ(Ui.HudMessages, (std::vector<std::string>{"Hello", "Hello"}));
}

TEST_F(MainHudTest, TheMessageIsDrawnAtItsOriginThenTheClipZoneIsReset)
{
    UFont* Alt = new (Pkg, N("AltHudFont")) UFont;
    AddTestFontPage(Alt, Page).Characters['M'] = FGlyph{'M', 0, 10, 12};
    Canvas->AltFont = Alt;
    // Starts from a style other than the expected 1, so the check below proves that the draw sets
    // it.
    Canvas->DrawStyle = 0;
    Hud->MessageFlags = MAINHUD_ShowMessage;
    Hud->MessageText = "M";
    Hud->MessageColor = FColor{10, 20, 30, 40};
    Hud->MessageOriginX = 100.0f;
    Hud->MessageOriginY = 50.0f;
    Hud->MessageClipX = 200.0f;
    Hud->MessageClipY = 60.0f;
    // The pen starts away from zero to show that the draw moves it to 0, 0. The message's position
    // comes from the canvas origin alone.
    Canvas->PenX = Canvas->PenY = 7.0f;
    DrawFrame();
    ASSERT_EQ(Canvas->Texts.size(), 1u);
    EXPECT_EQ(Canvas->Texts[0].Text, "M");
    EXPECT_EQ(Canvas->Texts[0].PenX, 0.0f);
    EXPECT_EQ(Canvas->Texts[0].PenY, 0.0f);
    EXPECT_EQ(Canvas->Texts[0].OriginX, 100.0f);
    EXPECT_EQ(Canvas->Texts[0].OriginY, 50.0f);
    EXPECT_EQ(Canvas->Texts[0].ClipWidth, 200.0f);
    // Clip height, colour, font and style are read from the canvas after the call, so the draw
    // must leave them set.
    EXPECT_EQ(Canvas->ClipHeight, 60.0f);
    EXPECT_EQ(Canvas->DrawColor, (FColor{10, 20, 30, 40}));
    EXPECT_EQ(Canvas->Font, Alt);
    EXPECT_EQ(Canvas->DrawStyle, 1);
    ASSERT_EQ(Target->Events.size(), 1u);
    EXPECT_EQ(Target->Events[0].Name, "ResetClipZone");
    EXPECT_EQ(Target->Events[0].Canvas, Canvas);
    // Drawn on its own: the same steps.
    Run(&ATarsisMainHUD::execDrawMessage, "ObjectConst Canvas");
    EXPECT_EQ(Canvas->Texts.size(), 2u);
    EXPECT_EQ(Target->Events.size(), 2u);
}

TEST_F(MainHudTest, APendingCaptionIsHandedOverOnceEvenWithoutAMessage)
{
    // The hook takes two operands and must leave no trace in the host's calls, which are compared
    // in full below.
    Run(&ATarsisMainHUD::execEmptyHudHook, "IntConst 1 IntConst 2");
    Hud->CaptionText = "Keycard";
    Hud->CaptionFlags = MAINHUD_CaptionPending;
    // The option and the pending flag are both set, while MessageFlags is left untouched so that
    // no message is shown.
    Hud->MessageOptions = MAINHUD_CaptionOption;
    DrawFrame();
    // The second frame finds the pending bit already cleared by the first, so the caption is not
    // sent again.
    DrawFrame();
    EXPECT_EQ(Ui.Calls, std::vector<std::string>{"ShowHudItemCaption 1 Keycard"});
    EXPECT_EQ(Hud->CaptionFlags & MAINHUD_CaptionPending, 0u);
    EXPECT_TRUE(Ui.HudMessages.empty());
}

} // namespace
