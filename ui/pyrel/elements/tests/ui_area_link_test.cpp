/*
 * Checks how an area link finds the area that a reference names by path and id, how it writes its
 * target back into the reference, and how its time modes run the target's clock. The fixture holds
 * the scene list that is searched and the two results, so what one Resolve call found is still
 * there when the next one starts. The clock tests need no scene: they tick a bare area through the
 * mode objects.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"

using namespace pyrel;
using pyrel::test::SceneTest;

namespace
{
class UiAreaLinkTest : public SceneTest
{
protected:
    void TearDown() override
    {
        // Only scenes made by Listed are in the list. A scene made by NewScene alone has to be
        // deleted by its own test.
        for (Scene* Loaded : Scenes)
            delete Loaded;
        Scenes.Release();
        SceneTest::TearDown();
    }

    // Resolves a reference to Path and Id from Current.
    bool Resolve(const char* Path, u32 Id, Scene* Current)
    {
        AreaReference Reference;
        Reference.Path->Set(Path);
        Reference.AreaId = Id;
        return AreaLink::Resolve(Reference, FoundScene, FoundArea, Current, Scenes);
    }

    // A scene of the list with an area of the id.
    Scene* Listed(const char* Path, u32 Id)
    {
        Scene* Created = NewScene(Path);
        Area* Symbol = new Area;
        Symbol->Id = Id;
        Created->AddSymbol(Symbol);
        Scenes.Add(Created);
        return Created;
    }

    SceneList Scenes;
    Scene* FoundScene = nullptr;
    Area* FoundArea = nullptr;
};

TEST_F(UiAreaLinkTest, ReferencesResolveInTheCurrentSceneFirst)
{
    // Two scenes hold an area 5 under the same path, so only the search order decides which is
    // found. Current is not in Scenes, and its backslash has to match the slash of the reference.
    Scene* Current = NewScene("menus\\main.pyb");
    Area* Own = new Area;
    Own->Id = 5;
    Current->AddSymbol(Own);
    Scene* Other = Listed("menus/main.pyb", 5);
    Scene* Common = Listed("common.pyb", 9);

    EXPECT_TRUE(Resolve("menus/main.pyb", 5, Current));
    EXPECT_EQ(FoundScene, Current);
    EXPECT_EQ(FoundArea, Own);
    // Paths match whatever their case, and a scene that is not the current one comes from the
    // list.
    EXPECT_TRUE(Resolve("COMMON.pyb", 9, Current));
    EXPECT_EQ(FoundScene, Common);
    EXPECT_FALSE(Resolve("common.pyb", 5, Current)); // no such area there
    EXPECT_EQ(FoundScene, Common);
    EXPECT_EQ(FoundArea, nullptr);

    EXPECT_TRUE(Resolve("", 0, Current)); // a reference to nothing
    EXPECT_EQ(FoundScene, nullptr);
    EXPECT_FALSE(Resolve("", 5, Current));
    EXPECT_FALSE(Resolve("absent.pyb", 0, Current));
    // Id 0 asks for no area, so finding the scene is enough, and the current scene may be null.
    EXPECT_TRUE(Resolve("common.pyb", 0, nullptr));
    EXPECT_EQ(FoundScene, Common);
    (void)Other;
    delete Current;
}

TEST_F(UiAreaLinkTest, SetTargetRenamesTheReference)
{
    Scene* Common = Listed("common.pyb", 9);
    AreaLink Link;
    // Symbols[0] is the area with id 9 that Listed added.
    Link.SetTarget(Common, Common->Symbols[0]);
    UiString Text;
    Link.Reference->Path->GetText(Text);
    EXPECT_STREQ(Text.CStr(), "common.pyb");
    EXPECT_EQ(Link.Reference->AreaId, 9u);
    Link.SetTarget(nullptr, nullptr);
    Link.Reference->Path->GetText(Text);
    EXPECT_STREQ(Text.CStr(), "");
    EXPECT_EQ(Link.Reference->AreaId, 0u);
    EXPECT_EQ(Link.TargetArea, nullptr);
}

TEST_F(UiAreaLinkTest, TimeModesDriveTheTargetClock)
{
    AreaLink Link;
    EXPECT_EQ(Link.Mode->GetMode(), 0);
    Link.SetTimeMode(3); // refused: the mode stays
    EXPECT_TRUE(Errors.Raised());
    EXPECT_EQ(Link.Mode->GetMode(), 0);

    Area* Target = new Area;
    // Mode 0 uses neither number, so the target's time stays where it was.
    Link.Mode->Tick(Target, 500, 16);
    EXPECT_EQ(Target->Time, 0);

    Link.SetTimeMode(2);
    EXPECT_FALSE(Link.Mode->HasOwnClock());
    // Mode 2 has no clock of its own: it takes over the 500 and ignores the step of 16.
    Link.Mode->Tick(Target, 500, 16);
    EXPECT_EQ(Target->Time, 500);
    // This stop outlasts the change of mode and is what holds the clock still in the first mode 1
    // tick below.
    Link.Mode->SetPlaying(Target, false);
    EXPECT_FALSE(Target->IsPlaying());

    Link.SetTimeMode(1);
    EXPECT_TRUE(Link.Mode->HasOwnClock());
    Link.Mode->Tick(Target, 9999, 16); // stopped: the elapsed time is not added
    EXPECT_EQ(Target->Time, 500);
    Target->SetEnabled(true);
    // Running again, the own clock adds just the step: 500 + 16 = 516, whatever the 9999 says.
    Link.Mode->Tick(Target, 9999, 16);
    EXPECT_EQ(Target->Time, 516);
    delete Target;
}

TEST_F(UiAreaLinkTest, AutonomousClocksAreSavedPerInstance)
{
    Area* Target = new Area;
    TimeMode* Independent = g_UiTimeModeTable->Get(1);
    s32 FirstTime = 100, SecondTime = 0;
    u8 FirstPlaying = 1, SecondPlaying = 0;
    // Two instances share one target, so each passes in its own time and playing flag. The running
    // one goes from 100 to 120.
    Independent->TickSaved(Target, FirstTime, FirstPlaying, 0, 20);
    EXPECT_EQ(FirstTime, 120);
    Independent->TickSaved(Target, SecondTime, SecondPlaying, 0, 20);
    EXPECT_EQ(SecondTime, 0); // stopped
    EXPECT_EQ(SecondPlaying, 0);

    TimeMode* Synchronized = g_UiTimeModeTable->Get(2);
    // Mode 2 overrides the saved clock: 700 goes to both the saved time and the target, though the
    // saved playing flag is 0.
    Synchronized->TickSaved(Target, SecondTime, SecondPlaying, 700, 20);
    EXPECT_EQ(SecondTime, 700);
    EXPECT_EQ(Target->Time, 700);
    delete Target;
}
} // namespace
