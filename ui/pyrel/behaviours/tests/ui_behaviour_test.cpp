/*
 * Drives ElementBehaviour without a scene: the tests add key frames, feed it time through Tick or
 * SetTime, and read the outcome from the element's recorded steps, its current key or the
 * fixture's Log. Every call uses a frame duration of 100, so frame 10 starts at time 1000. What a
 * test places it also deletes, and the behaviour takes its element and key frames with it. The
 * later cases cover which actions run, what visibility and missing key frames suppress, and how
 * drawing sets the mask mode.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"

using namespace pyrel;
using pyrel::test::LoggingAction;
using pyrel::test::RecordingElement;
using pyrel::test::TimelineTest;

namespace
{
class UiBehaviourTest : public TimelineTest
{
protected:
    // The cast is unchecked, so the behaviour must hold a RecordingElement.
    RecordingElement& ElementOf(ElementBehaviour& Behaviour)
    {
        return *static_cast<RecordingElement*>(Behaviour.PlacedElement);
    }
    // Valid only where the element's key is a RectKey; the area instance test at the end reads
    // ScaleKey instead.
    const RectKey& KeyOf(ElementBehaviour& Behaviour)
    {
        return *static_cast<RectKey*>(Behaviour.PlacedElement->CurrentKey);
    }
};

TEST_F(UiBehaviourTest, KeyFramesSortByFrameKeepingTheOrderOfEqualOnes)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    Keyframe* FirstFive = AddFrame(*Behaviour, 5);
    Keyframe* Zero = AddFrame(*Behaviour, 0);
    // Insertion passes every key frame of a lower or equal frame, so this one lands behind the
    // first 5 and the order becomes 0, 5, 5.
    Keyframe* SecondFive = AddFrame(*Behaviour, 5);
    ASSERT_EQ(Behaviour->Keyframes->Num(), 3u);
    EXPECT_EQ((*Behaviour->Keyframes)[0], Zero);
    EXPECT_EQ((*Behaviour->Keyframes)[1], FirstFive);
    EXPECT_EQ((*Behaviour->Keyframes)[2], SecondFive);
    delete Behaviour;
}

TEST_F(UiBehaviourTest, FindKeyIndexAnswersTheLastStartedKeyFrame)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    EXPECT_EQ(Behaviour->FindKeyIndex(0, 100), -1);
    AddFrame(*Behaviour, 10);
    AddFrame(*Behaviour, 20);
    // The key frames start at 1000 and 2000. Times before 1000 already answer 0 rather than -1,
    // and 1999 is the last time that still belongs to index 0.
    const struct
    {
        u32 Time;
        s32 Index;
    } Cases[] = {{0, 0}, {999, 0}, {1000, 0}, {1999, 0}, {2000, 1}, {99999, 1}};
    for (const auto& C : Cases)
        EXPECT_EQ(Behaviour->FindKeyIndex(C.Time, 100), C.Index) << C.Time;
    delete Behaviour;
}

TEST_F(UiBehaviourTest, TransitionsInterpolateOrHold)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    static_cast<RectKey*>(AddFrame(*Behaviour, 0)->Key)->Rect = {0, 10, 0, 10};
    // The curve sits on the later key frame, because UpdateKeys asks the end of a transition how
    // to reach it.
    Keyframe* Last = AddFrame(*Behaviour, 10, 1);
    static_cast<RectKey*>(Last->Key)->Rect = {100, 110, 0, 10};

    // Halfway between the starts 0 and 1000, so Left goes half the way from 0 to 100.
    Behaviour->Tick(500, 16, 100, true);
    ASSERT_EQ(ElementOf(*Behaviour).Steps.size(), 1u);
    EXPECT_EQ(ElementOf(*Behaviour).Steps[0].Length, 1000u);
    EXPECT_EQ(ElementOf(*Behaviour).Steps[0].Position, 500u);
    EXPECT_EQ(KeyOf(*Behaviour).Rect.Left, 50);
    EXPECT_EQ(ElementOf(*Behaviour).Countdown, 25); // marked changed

    // Past the last key frame there is nothing to interpolate towards: its key is copied as it
    // stands.
    Behaviour->Tick(1200, 16, 100, true);
    EXPECT_EQ(KeyOf(*Behaviour).Rect.Left, 100);
    EXPECT_EQ(Behaviour->GetKeyIndex(), 1);

    Last->SetCurve(0); // None: the first key holds until the second starts
    Behaviour->SetTime(999, 100, true);
    EXPECT_EQ(KeyOf(*Behaviour).Rect.Left, 0);
    Behaviour->SetTime(1000, 100, true);
    EXPECT_EQ(KeyOf(*Behaviour).Rect.Left, 100);
    delete Behaviour;
}

TEST_F(UiBehaviourTest, BeforeTheFirstKeyFrameTheFirstKeyShows)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    static_cast<RectKey*>(AddFrame(*Behaviour, 10)->Key)->Rect = {7, 10, 0, 10};
    AddFrame(*Behaviour, 20);
    // Time 0 lies before the first start at 1000. Position must be clamped to 0, as the unsigned
    // difference 0 - 1000 would wrap to a huge number.
    Behaviour->SetTime(0, 100, true);
    ASSERT_EQ(ElementOf(*Behaviour).Steps.size(), 1u);
    EXPECT_EQ(ElementOf(*Behaviour).Steps[0].Position, 0u);
    EXPECT_EQ(KeyOf(*Behaviour).Rect.Left, 7);
    delete Behaviour;
}

TEST_F(UiBehaviourTest, KeyFramesOnOneFrameHoldInsteadOfDividingByZero)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    static_cast<RectKey*>(AddFrame(*Behaviour, 5)->Key)->Rect = {3, 10, 0, 10};
    AddFrame(*Behaviour, 5);
    // Both key frames start at 500. Only an earlier time picks the first of them and so meets the
    // transition of length 0; from 500 on the second is the last key frame and is simply held.
    Behaviour->SetTime(0, 100, true);
    EXPECT_TRUE(ElementOf(*Behaviour).Steps.empty());
    EXPECT_EQ(KeyOf(*Behaviour).Rect.Left, 3);
    delete Behaviour;
}

TEST_F(UiBehaviourTest, CurvesOutsideTheTableAreClamped)
{
    Keyframe Frame(nullptr);
    // Without the clamp the signed 4-bit field would read 15 back as -1, and 7 would index one
    // past the seven curves.
    const struct
    {
        s32 Set, Read;
    } Cases[] = {{-1, 0}, {-8, 0}, {0, 0}, {3, 3}, {6, 6}, {7, 6}, {15, 6}};
    for (const auto& C : Cases)
    {
        Frame.SetCurve(C.Set);
        EXPECT_EQ(Frame.GetCurve(), C.Read) << C.Set;
    }
    // The frame shares its word with the curve. Only the low 12 bits of -3 are stored, so its sign
    // bits must not run into the curve, which still reads 6.
    Frame.SetFrame(-3);
    EXPECT_EQ(Frame.GetFrame(), -3);
    EXPECT_EQ(Frame.GetCurve(), 6);
}

TEST_F(UiBehaviourTest, ActionsRunForEveryKeyFramePassedUntilOneJumps)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    for (s32 Frame = 0; Frame < 4; ++Frame)
        AddFrame(*Behaviour, Frame)->AddAction(new LoggingAction("frame " + std::to_string(Frame), Log));
    Log.clear();
    // The key index starts at 0, so key frame 0 counts as reached and stays silent. Elapsed 300
    // exceeds one frame of 100, so all key frames from 1 to 3 run, before the element gets its own
    // Tick.
    Behaviour->Tick(300, 300, 100, true);
    EXPECT_EQ(Log, (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "Tick 300 300"}));

    // Back to 0 with a jump from key frame 2.
    Behaviour->SetTime(0, 100, false);
    LoggingAction* Jump = new LoggingAction("jump", Log);
    // The nested SetTime sets the key index from 3 back to 0. The loop in UpdateKeys notices that
    // after key frame 2 and leaves key frame 3 out.
    Jump->OnRun = [&] { Behaviour->SetTime(0, 100, false); };
    (*Behaviour->Keyframes)[2]->AddAction(Jump);
    Log.clear();
    Behaviour->Tick(300, 300, 100, true);
    // The jump ends only the action loop: the outer Tick still reaches the element with the time
    // it was called with.
    EXPECT_EQ(Log, (std::vector<std::string>{"frame 1", "frame 2", "jump", "SetTime 0", "Tick 300 300"}));
    delete Behaviour;
}

TEST_F(UiBehaviourTest, ShortTicksRunOnlyTheKeyFrameReached)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    for (s32 Frame = 0; Frame < 3; ++Frame)
        AddFrame(*Behaviour, Frame)->AddAction(new LoggingAction("frame " + std::to_string(Frame), Log));
    Log.clear();
    Behaviour->Tick(0, 0, 100, true); // the start: no change, no action
    // Elapsed 100 is not more than one frame, so only key frame 2, the one reached, runs and key
    // frame 1 is passed over.
    Behaviour->Tick(250, 100, 100, true);
    Behaviour->Tick(260, 10, 100, false); // no run-actions
    Behaviour->Tick(0, 100, 100, true);   // back to key frame 0
    EXPECT_EQ(Log, (std::vector<std::string>{"Tick 0 0", "frame 2", "Tick 250 100", "Tick 260 10", "frame 0",
                                             "Tick 0 100"}));
    delete Behaviour;
}

TEST_F(UiBehaviourTest, InvisibleOrEmptyPlacementsStayQuiet)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    AddFrame(*Behaviour, 0);
    Behaviour->SetVisible(false);
    Behaviour->Tick(100, 100, 100, true);
    Behaviour->SetTime(100, 100, true);
    Behaviour->Draw();
    EXPECT_TRUE(Log.empty());
    delete Behaviour;

    ElementBehaviour* Empty = Place(ELEMENT_Placeholder);
    // Reserving creates the list but leaves it empty, so this covers a list that exists without
    // key frames, not a null one.
    Empty->ReserveKeyframes(4);
    Empty->SetMaskMode(MASK_Use);
    Empty->Tick(0, 0, 100, true);
    EXPECT_EQ(Empty->GetKeyIndex(), -1);
    // Index -1 stops the drawing, although the Tick before was still passed on to the element.
    Empty->Draw();
    EXPECT_EQ(Log, (std::vector<std::string>{"Tick 0 0"}));
    delete Empty;
}

TEST_F(UiBehaviourTest, DrawSetsTheMaskModeFirst)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_Placeholder);
    Behaviour->SetMaskMode(MASK_Set);
    EXPECT_EQ(Behaviour->GetMaskMode(), MASK_Set);
    EXPECT_TRUE(Behaviour->IsVisible());
    // No key frames were added, yet this draws: the index starts at 0, and only -1 suppresses
    // drawing.
    Behaviour->Draw();
    EXPECT_EQ(g_UiDrawState->MaskModes[g_UiDrawState->MaskLevel], MASK_Set);
    EXPECT_EQ(Log, (std::vector<std::string>{"Draw"}));
    Behaviour->SetFixedKey();
    EXPECT_EQ(Behaviour->GetKeyIndex(), ElementBehaviour::kFixedKey);
    // With a null list UpdateKeys returns before it writes an index. An empty but existing list
    // would have set -1, as in the test above.
    Behaviour->Tick(500, 500, 100, true); // no key frames: the key stays
    EXPECT_EQ(Behaviour->GetKeyIndex(), ElementBehaviour::kFixedKey);
    delete Behaviour;
}

TEST_F(UiBehaviourTest, SetKeyPositionsMovesEveryKeyFrame)
{
    ElementBehaviour* Behaviour = Place(ELEMENT_AreaInstance);
    AddFrame(*Behaviour, 0);
    AddFrame(*Behaviour, 4);
    Behaviour->SetKeyPositions(UiPoint{16, 20}.Pack());
    for (Keyframe* Frame : *Behaviour->Keyframes)
    {
        EXPECT_EQ(static_cast<ScaleKey*>(Frame->Key)->Position.X, 16);
        EXPECT_EQ(static_cast<ScaleKey*>(Frame->Key)->Position.Y, 20);
    }
    delete Behaviour;
}
} // namespace
