/*
 * Checks the draw state's four stacks (mask, colour, text, bitmap), the depths that go with
 * masking, colour packing and the reset at frame start. The last two tests cover the host's matrix
 * stack, through a fake that records its calls. Tests that look at Changed clear it first, so that
 * a non-zero value can only come from the call under test.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
class UiDrawStateTest : public UiTest
{
protected:
    DrawState State;
};

TEST_F(UiDrawStateTest, MaskPushAndPopRestoreTheDepthStep)
{
    ASSERT_TRUE(State.PushMask());
    // Entering a mask level cuts the depth step to a tenth, 0.01 to 0.001, and saves the depth of
    // the level being left. The pop has to bring the step back to 0.01.
    EXPECT_FLOAT_EQ(State.DepthStep, 0.001f);
    EXPECT_EQ(State.MaskLevel, 1);
    EXPECT_EQ(State.SavedDepths[0], 1.0f);
    ASSERT_TRUE(State.PopMask());
    EXPECT_FLOAT_EQ(State.DepthStep, 0.01f);
    EXPECT_EQ(State.MaskLevel, 0);
}

TEST_F(UiDrawStateTest, SetMaskLowersTheDepthOnce)
{
    State.SetMaskMode(MASK_Set);
    State.SetMaskMode(MASK_Set);
    // The first call moves the depth one step down, 1.0 - 0.01 = 0.99, and keeps 1.0 as the
    // previous depth. The second finds the mode already set; a further step would give 0.98.
    EXPECT_FLOAT_EQ(State.CurrentDepth, 0.99f);
    EXPECT_EQ(State.PreviousDepth, 1.0f);

    // Masked content inside a mask level draws against the enclosing mask.
    State.Changed = 0;
    ASSERT_TRUE(State.PushMask());
    // The new level starts with the mode of the level below, so the switch to MASK_Use that
    // follows has a mask to draw against. The depth therefore stays at 0.99.
    EXPECT_EQ(State.MaskModes[1], MASK_Set);
    State.SetMaskMode(MASK_Use);
    EXPECT_EQ(State.Changed, 1);
    EXPECT_FLOAT_EQ(State.CurrentDepth, 0.99f);
    EXPECT_EQ(State.PreviousMaskModes[1], MASK_Set);
}

TEST_F(UiDrawStateTest, UseMaskWithoutAMaskChangesNothing)
{
    State.Changed = 0;
    State.SetMaskMode(MASK_Use);
    // With no mask set there is nothing to draw against: the mode stays MASK_None and no change is
    // reported to the host.
    EXPECT_EQ(State.MaskModes[0], MASK_None);
    EXPECT_EQ(State.Changed, 0);
}

TEST_F(UiDrawStateTest, UseMaskLevelsSaveAndRestoreTheDepth)
{
    State.SetMaskMode(MASK_Set); // depth 0.99, previous 1.0
    State.SetMaskMode(MASK_Use);
    ASSERT_TRUE(State.PushMask());
    EXPECT_EQ(State.CurrentDepth, 1.0f); // the enclosing depth
    // The depth in use before the push, 0.99, is kept in the slot of the level that was left, and
    // the pop takes it from there.
    EXPECT_FLOAT_EQ(State.SavedDepths[0], 0.99f);
    ASSERT_TRUE(State.PopMask());
    EXPECT_FLOAT_EQ(State.CurrentDepth, 0.99f);
    EXPECT_EQ(State.PreviousDepth, 1.0f);
}

TEST_F(UiDrawStateTest, ColoursPackIntoArgb)
{
    // Channels are rounded, not truncated: 0.5 * 255 = 127.5 becomes 0x80.
    EXPECT_EQ((UiColor{1.0f, 0.5f, 0.0f, 1.0f}).ToPacked(), 0xFFFF8000u);
    // Values outside 0 to 1 are clamped before scaling, so 2.0 gives 0xFF and -1.0 gives 0x00.
    // 0.25 * 255 = 63.75 rounds to 0x40.
    EXPECT_EQ((UiColor{2.0f, -1.0f, 0.25f, 0.0f}).ToPacked(), 0x00FF0040u);
    EXPECT_EQ(UiColor().ToPacked(), 0xFFFFFFFFu);
}

TEST_F(UiDrawStateTest, StackPushesCopyTheLevelBelow)
{
    State.TopColor() = UiColor{0.5f, 0.5f, 0.5f, 1.0f};
    ASSERT_TRUE(State.PushColor());
    EXPECT_EQ(State.TopColor().R, 0.5f);
    // Changes only the copy on the upper level; the 0.5 below must still be there after the pop.
    State.TopColor().R = 0.0f;
    ASSERT_TRUE(State.PopColor());
    EXPECT_EQ(State.TopColor().R, 0.5f);

    const char16_t* Label = u"Play";
    State.TopText() = Label;
    ASSERT_TRUE(State.PushText());
    // Compares pointers: the push hands on the same text address.
    EXPECT_EQ(State.TopText(), Label);
    ASSERT_TRUE(State.PushBitmap());
    EXPECT_EQ(State.TopBitmap(), nullptr);
}

// Each stack holds ten levels: nine pushes fit, the tenth is refused with an
// error and changes nothing; a pop at the first level is refused too.
TEST_F(UiDrawStateTest, EveryStackRefusesToLeaveItsTenLevels)
{
    struct Stack
    {
        const char* Name;
        bool (DrawState::*Push)();
        bool (DrawState::*Pop)();
        u8 DrawState::*Level;
    } Stacks[] = {
        {"mask", &DrawState::PushMask, &DrawState::PopMask, &DrawState::MaskLevel},
        {"colour", &DrawState::PushColor, &DrawState::PopColor, &DrawState::ColorLevel},
        {"text", &DrawState::PushText, &DrawState::PopText, &DrawState::TextLevel},
        {"bitmap", &DrawState::PushBitmap, &DrawState::PopBitmap, &DrawState::BitmapLevel},
    };
    for (const Stack& S : Stacks)
    {
        // A new state for each stack, so that every one starts at its first level.
        DrawState Fresh;
        EXPECT_FALSE((Fresh.*S.Pop)()) << S.Name;
        EXPECT_TRUE(Errors.Raised()) << S.Name;
        Errors.Reset();
        for (int I = 0; I < 9; ++I)
            ASSERT_TRUE((Fresh.*S.Push)()) << S.Name;
        // Taken after nine pushes. A mask push changes the step, so a refused one must be shown to
        // leave it alone.
        const float Step = Fresh.DepthStep;
        EXPECT_FALSE((Fresh.*S.Push)()) << S.Name;
        // The error message has to contain the name of the stack that refused.
        EXPECT_NE(Errors.Message().find(S.Name), std::string::npos) << Errors.Message();
        EXPECT_EQ(Fresh.*S.Level, 9) << S.Name;
        EXPECT_EQ(Fresh.DepthStep, Step) << S.Name;
        Errors.Reset();
    }
}

TEST_F(UiDrawStateTest, FrameStartResetsTheDepths)
{
    State.SetMaskMode(MASK_Set);
    ASSERT_TRUE(State.PushMask());
    State.HostWords[1] = 7;
    State.Changed = 0;
    // Called with a mask level still pushed, so the reset must not depend on balanced pops. The
    // step is compared exactly because it is set again, not scaled back.
    State.BeginFrame();
    EXPECT_EQ(State.CurrentDepth, 1.0f);
    EXPECT_EQ(State.DepthStep, 0.01f);
    EXPECT_EQ(State.MaskModes[1], MASK_None);
    EXPECT_EQ(State.HostWords[1], -1);
    EXPECT_EQ(State.Changed, 1);
}

TEST_F(UiDrawStateTest, HostMatrixStackRefusesAPushPastSixteenLevels)
{
    pyrel::test::RecordingMatrixStack Stack;
    // The first of the sixteen levels is in use from the start, which leaves room for fifteen
    // pushes.
    for (int I = 0; I < 15; ++I)
        ASSERT_TRUE(Stack.Push());
    EXPECT_FALSE(Errors.Raised());
    EXPECT_FALSE(Stack.Push());
    EXPECT_TRUE(Errors.Raised());
    EXPECT_EQ(Stack.Depth(), 15u);
}

TEST_F(UiDrawStateTest, MatrixPushTranslatePopRestoresTheTop)
{
    pyrel::test::RecordingMatrixStack Stack;
    Stack.Translate(5, 6, 0);
    Stack.Rotate(3, 4, 0, 0.0f);
    // Copies the sixteen floats, because Top points at the live matrix that later calls change.
    const std::vector<float> Before(Stack.Top(), Stack.Top() + 16);
    ASSERT_TRUE(Stack.Push());
    Stack.Translate(1, 2, 0);
    Stack.Rotate(10, 10, 0, 90.0f);
    Stack.Pop();
    EXPECT_EQ(std::vector<float>(Stack.Top(), Stack.Top() + 16), Before);
    EXPECT_EQ(Stack.Calls.front(), "Translate 5 6 0");
}
} // namespace
