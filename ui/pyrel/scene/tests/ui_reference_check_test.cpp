/*
 * Writes binary scenes, loads them, and checks how names and area ids stored in a file turn into
 * pointers to fonts, areas and scenes. A target may sit in the same scene or in another one that
 * is already loaded, so shared scenes are read before the ones that refer to them. A link without
 * a target adds to the error count and stays null, but the scene still loads. The first test also
 * runs the check by hand after a shared scene has gone.
 */
#include "ui/pyrel/tests/support/ui_scene_fakes.h"
#include "ui/pyrel/scene/ui_reference_check.h"

using namespace pyrel;
using namespace pyrel::fixtures;
using pyrel::test::BeginScene;
using pyrel::test::EndScene;
using pyrel::test::LoaderResult;
using pyrel::test::SceneFileTest;

namespace
{
void ScaleKeyFrame(SceneWriter& W)
{
    // Ends the key frame with no actions, so the caller has to write the element's own block next.
    W.Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
}

LinkFields LinkTo(u32 AreaId, std::string_view Scene = "")
{
    LinkFields Link;
    Link.AreaId = AreaId;
    Link.ScenePath = Scene;
    return Link;
}

class UiReferenceCheckTest : public SceneFileTest
{
};

TEST_F(UiReferenceCheckTest, ATextLosesANamedFontWhoseSceneWasUnloaded)
{
    SceneWriter Fonts;
    Fonts.Header().SceneStart("Fonts").Count(0).Count(1).EmbeddedExternalFont("Sans", "Sans", 10, 0).Count(0);
    Fonts.Count(1).NamedFont("Body", "Sans").DiscardedBlock().Count(0);
    LoaderResult Shared = Read(EndScene(Fonts), "ui\\fonts.pyb");
    ASSERT_NE(Shared.Loaded, nullptr) << Shared.Error;

    SceneWriter W = BeginScene(1, "Menu");
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Text, 2, true, 0).Keyframe(0, 0);
    // The font is asked for in "FONTS" while the scene was named "Fonts" and read from fonts.pyb;
    // the match does not depend on letter case.
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"x", "Body", "FONTS");
    const LoaderResult Result = Read(EndScene(W));
    ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
    EXPECT_EQ(Result.ErrorCount, 0u);
    auto* Text = static_cast<TextElement*>(Result.Loaded->Symbols[0]->Children[0]->PlacedElement);
    EXPECT_EQ(Text->Font, Shared.Loaded->NamedFonts[0]);

    // Checked again after the font's scene went: the pointer is cleared.
    Manager->Scenes.RemoveFirst(Result.Loaded);
    // Frees the font that Text still points at, so Text->Font must not be followed until the check
    // below has cleared it.
    Manager->UnloadScene(Shared.Loaded);
    ReferenceCheckVisitor Check(Result.Loaded, &Manager->Scenes);
    Result.Loaded->Accept(Check);
    EXPECT_EQ(Check.Failures, 1);
    EXPECT_EQ(Text->Font, nullptr);
    // The scene was taken out of the manager's list above, so the test has to delete it itself.
    delete Result.Loaded;
}

TEST_F(UiReferenceCheckTest, ListAndEditBoxLinksResolveAndTheCaretStartsHidden)
{
    for (bool MissingArrow : {false, true})
    {
        // The 4 counts the symbols that follow: buttons 10, 11 and 12 become Symbols[0] to [2] and
        // the page becomes Symbols[3].
        SceneWriter W = BeginScene(4, "Menu");
        for (u32 Id : {10u, 11u, 12u})
            W.Symbol(SYMBOL_Button, Id, 10, 0, 0).ButtonFrames({0, 1, 2, 3, 4});
        W.Symbol(SYMBOL_Page, 1, 10, 0, 2);
        // No symbol has id 99, so in the second pass the down arrow alone stays unresolved and
        // gives the single error.
        const LinkFields Row = LinkTo(10), Up = LinkTo(11), Down = LinkTo(MissingArrow ? 99 : 12);
        W.Child(KIND_List, 2, true, 0);
        ScaleKeyFrame(W);
        W.ListElement(3, 1, 0, 1, 4, 1, &Row, &Up, &Down).InteractiveTail({}, false, 0);
        const LinkFields Box = LinkTo(10), Caret = LinkTo(12);
        W.Child(KIND_EditBox, 3, true, 0);
        ScaleKeyFrame(W);
        W.EditBoxElement(0x10020, u'*', &Box, &Caret).InteractiveTail({}, false, 0);
        // Each pass has its own path, as the first scene is not unloaded before the second is
        // read.
        const LoaderResult Result = Read(EndScene(W), MissingArrow ? "ui\\b.pyb" : "ui\\a.pyb");
        ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
        EXPECT_EQ(Result.ErrorCount, MissingArrow ? 1u : 0u);

        Area* Menu = Result.Loaded->Symbols[3];
        auto* List = static_cast<ListElement*>(Menu->Children[0]->PlacedElement);
        EXPECT_EQ(List->RowLink.TargetArea, Result.Loaded->Symbols[0]);
        EXPECT_EQ(List->UpArrowLink.TargetArea, Result.Loaded->Symbols[1]);
        EXPECT_EQ(List->DownArrowLink.TargetArea, MissingArrow ? nullptr : Result.Loaded->Symbols[2]);
        EXPECT_EQ(List->RowGap, 3);
        EXPECT_EQ(List->RowsPerPage, 4);
        EXPECT_EQ(List->Switches, ListElement::LISTSWITCH_Wrap);
        EXPECT_NE(List->Flags & ListElement::LIST_Horizontal, 0);
        EXPECT_EQ(List->ArrowPlacement, 1);

        auto* Edit = static_cast<EditBoxElement*>(Menu->Children[1]->PlacedElement);
        // Only the low 16 bits are kept: 0x10020 becomes 0x20.
        EXPECT_EQ(Edit->MaxLength, 0x20); // stored from 32 bits
        EXPECT_EQ(Edit->MaskCharacter, u'*');
        EXPECT_EQ(Edit->TextBoxLink.TargetArea, Result.Loaded->Symbols[0]);
        ASSERT_EQ(Edit->CaretLink.TargetArea, Result.Loaded->Symbols[2]);
        // The button that the caret link points at is itself hidden, not a copy of it.
        EXPECT_FALSE(Result.Loaded->Symbols[2]->IsVisible());
    }
}

TEST_F(UiReferenceCheckTest, ActionAndInstanceLinksResolveAcrossLoadedScenes)
{
    SceneWriter Common = BeginScene(1, "Common");
    Common.Symbol(SYMBOL_Page, 7, 10, 0, 0);
    // Read first and left loaded, so it is Manager->Scenes[0] when the menu's links are resolved.
    ASSERT_NE(Read(EndScene(Common), "ui\\common.pyb").Loaded, nullptr);

    SceneWriter W = BeginScene(1, "Menu");
    W.Symbol(SYMBOL_Page, 1, 10, 0, 1).Child(KIND_Placeholder, 2, false, 1);
    W.Keyframe(0, 0).RectKey({}).ActionCount(5);
    W.PushPageAction(LinkTo(7, "common.pyb"), 1, 2).GotoFrameAction(LinkTo(1), 3).StopAction(LinkTo(8));
    W.ContinueAction(LinkTo(7, "gone.pyb")).PopPageAction(1);
    const LoaderResult Result = Read(EndScene(W));
    ASSERT_NE(Result.Loaded, nullptr) << Result.Error;
    EXPECT_EQ(Result.ErrorCount, 2u); // area 8 here, and a scene never loaded

    const UiHeapVector<Action*>& Actions = *(*Result.Loaded->Symbols[0]->Children[0]->Keyframes)[0]->Actions;
    // The casts below rely on the actions keeping the order in which they were written: push,
    // goto, stop, continue, pop.
    auto* Push = static_cast<PushPageAction*>(Actions[0]);
    EXPECT_EQ(Push->Target.TargetScene, Manager->Scenes[0]);
    EXPECT_EQ(Push->Target.TargetArea, Manager->Scenes[0]->Symbols[0]);
    EXPECT_EQ(Push->Modal, 1);
    EXPECT_EQ(Push->Layer, 2);
    EXPECT_EQ(static_cast<GotoFrameAction*>(Actions[1])->Target.TargetArea, Result.Loaded->Symbols[0]);
    EXPECT_EQ(static_cast<StopAction*>(Actions[2])->Target.TargetArea, nullptr);
    EXPECT_EQ(static_cast<ContinueAction*>(Actions[3])->Target.TargetScene, nullptr);
    // Every resolved link lets go of its reference.
    const AreaLink* Links[] = {&Push->Target, &static_cast<GotoFrameAction*>(Actions[1])->Target,
                               &static_cast<StopAction*>(Actions[2])->Target,
                               &static_cast<ContinueAction*>(Actions[3])->Target};
    // The last two links found no target, so Reference is null after a failed lookup as well. The
    // pop action is left out because it was written without a link.
    for (u32 I = 0; I < 4; ++I)
        EXPECT_EQ(Links[I]->Reference, nullptr) << I;
}
} // namespace
