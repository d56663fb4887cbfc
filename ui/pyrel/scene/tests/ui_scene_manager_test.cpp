/*
 * Checks how the scene manager loads, lists and unloads scenes, and which global services exist
 * while it lives. Small files built in memory go into the fake file system, and loads run through
 * the manager, which appends each scene to its list and takes the screen size from it. Unloading
 * removes the scene and its string table again. The remaining tests make a load fail through a
 * refused path, an absent factory or a failed allocation, and expect a distinct code or an
 * unchanged list.
 */
#include "ui/pyrel/tests/support/ui_scene_fakes.h"
#include "ui/pyrel/pyrel.h"

using namespace pyrel;
using namespace pyrel::fixtures;
using pyrel::test::SceneFileTest;
using pyrel::test::UiTest;

namespace
{
std::vector<u8> EmptyScene(s16 Width, s16 Height, bool WithTable = false, u32 TableId = 3)
{
    SceneWriter W;
    W.Header().SceneStart("S", Width, Height).Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(0);
    // The flag and the table must agree: with a 1 and no table, the loader would read the scene's
    // end as a table.
    W.StringTableFlag(WithTable ? 1 : 0);
    if (WithTable) W.StringTable(TableId, {{1, u"one"}});
    W.SceneEnd();
    return W.Bytes;
}

class UiSceneManagerTest : public SceneFileTest
{
};

TEST_F(UiSceneManagerTest, TheManagerPublishesItsServicesForItsLifetime)
{
    EXPECT_NE(g_UiDrawState, nullptr);
    EXPECT_NE(g_UiStringTableRegistry, nullptr);
    EXPECT_NE(g_LinkRegistry, nullptr);
    ASSERT_NE(g_UiTimeModeTable, nullptr);
    EXPECT_EQ(g_UiTimeModeTable->Get(2)->GetMode(), 2);
    EXPECT_EQ(Manager->VirtualWidth, 640u);
    EXPECT_EQ(Manager->VirtualHeight, 480u);
    EXPECT_EQ(Manager->GetViewport(), nullptr);
    Manager->SetViewport(this);
    // The viewport passed in is not kept, and the getter still returns null.
    EXPECT_EQ(Manager->GetViewport(), nullptr);

    // Scenes still loaded go with the manager.
    s32 Error = -1;
    ASSERT_NE(Load(EmptyScene(320, 240, true), Error), nullptr);
    ClearActiveSceneManager();
    delete Manager;
    // The fixture's pointer must not go on naming the deleted manager.
    Manager = nullptr;
    EXPECT_EQ(g_UiDrawState, nullptr);
    EXPECT_EQ(g_UiStringTableRegistry, nullptr);
    EXPECT_EQ(g_LinkRegistry, nullptr);
    EXPECT_EQ(g_UiTimeModeTable, nullptr);
}

TEST_F(UiSceneManagerTest, LoadsJoinTheListAndSetTheScreenSizeUnloadsUndoIt)
{
    s32 Error = -1;
    Scene* First = Load(EmptyScene(320, 240, true, 3), Error, "ui\\a.pyb");
    // The table ids differ so that the lookups after the unload can tell whose table was removed.
    Scene* Second = Load(EmptyScene(480, 272, true, 4), Error, "ui\\b.pyb");
    ASSERT_NE(First, nullptr);
    ASSERT_NE(Second, nullptr);
    // The latest load sets the screen size, 480 by 272, and replaces the first scene's 320 by 240.
    EXPECT_EQ(g_UiDrawState->ScreenWidth, 480);
    EXPECT_EQ(g_UiDrawState->ScreenHeight, 272);
    ASSERT_EQ(Manager->Scenes.Num(), 2u);
    EXPECT_EQ(Manager->Scenes[0], First);
    EXPECT_EQ(g_UiStringTableRegistry->Tables.Num(), 2u);

    Manager->UnloadScene(First);
    // The unload takes the pointer by reference and clears it, so a copy held elsewhere would
    // dangle.
    EXPECT_EQ(First, nullptr);
    ASSERT_EQ(Manager->Scenes.Num(), 1u);
    EXPECT_EQ(Manager->Scenes[0], Second);
    EXPECT_EQ(g_UiStringTableRegistry->Find(StringKey{3, 1}), nullptr);
    EXPECT_NE(g_UiStringTableRegistry->Find(StringKey{4, 1}), nullptr);

    // A scene the manager never loaded is still destroyed.
    Scene* Stray = new Scene;
    Manager->UnloadScene(Stray);
    EXPECT_EQ(Stray, nullptr);
    EXPECT_EQ(Manager->Scenes.Num(), 1u);
}

TEST_F(UiSceneManagerTest, RelativeAndLinkFilePaths)
{
    Files.Put("ui\\menus\\b.pyb", EmptyScene(100, 50));
    UiPath Base;
    // Only the folder of this path is used: a.pyb does not exist, and its name is replaced by
    // "b.pyb".
    Base.Set("ui\\menus\\a.pyb");
    s32 Error = -1;
    Scene* Loaded = Manager->LoadSceneRelative(Base, "b.pyb", Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    UiString Path;
    Loaded->GetPathText(Path);
    EXPECT_STREQ(Path.CStr(), "ui\\menus\\b.pyb");

    // The file exists, so the refusal comes from its extension, which is recognised in upper case
    // too.
    Files.Put("ui\\menus\\c.PYL", EmptyScene(100, 50));
    EXPECT_EQ(Manager->LoadSceneRelative(Base, "c.PYL", Error), nullptr);
    EXPECT_EQ(Error, SCENELOAD_LinkFile);
    EXPECT_EQ(Manager->Scenes.Num(), 1u);
    EXPECT_EQ(Files.Opened.size(), 1u); // the ".pyl" file is never opened
}

TEST_F(UiSceneManagerTest, MissingFactoriesAreReportedByTheirOwnCodes)
{
    Files.Put("ui\\a.pyb", EmptyScene(100, 50));
    UiPath File;
    File.Set("ui\\a.pyb");
    FactoryRegistry* Registry = g_UiFactoryRegistry;

    // No scene can be made: the load says so.
    SceneFactory* Scenes = Registry->Scenes;
    // The registry is global, so the factory must be put back. The checks in between use EXPECT,
    // because an ASSERT would return early and leave it out.
    Registry->Scenes = nullptr;
    s32 Error = -1;
    EXPECT_EQ(Manager->LoadSceneFile(File, Error), nullptr);
    EXPECT_EQ(Error, SCENELOAD_NoScene);
    Registry->Scenes = Scenes;

    VisitorFactory* Visitors = Registry->Visitors;
    Registry->Visitors = nullptr;
    Error = -1;
    EXPECT_EQ(Manager->LoadSceneFile(File, Error), nullptr);
    EXPECT_EQ(Error, SCENELOAD_NoLoader);
    Registry->Visitors = Visitors;
    EXPECT_EQ(Manager->Scenes.Num(), 0u);
}

TEST_F(UiSceneManagerTest, AFailedAllocationFailsTheLoadWithoutLeaking)
{
    const std::vector<u8> Bytes = GoldenPageWithText();
    Files.Put("ui\\menu.pyb", Bytes);
    UiPath File;
    File.Set("ui\\menu.pyb");
    // Let the n-th runtime allocation of the load fail, for every n until
    // the load gets through.
    for (s32 Allowed = 0;; ++Allowed)
    {
        // With 0 the very first allocation fails, with 1 the second, and so on, so each round gets
        // one step further into the load.
        Heap.FailAfter(Allowed);
        s32 Error = -1;
        Scene* Loaded = Manager->LoadSceneFile(File, Error);
        // Switched off before anything is checked, so that only allocations made by the load can
        // fail.
        Heap.FailAfter(-1);
        if (Loaded)
        {
            EXPECT_EQ(Error, SCENELOAD_Ok);
            break;
        }
        EXPECT_NE(Error, SCENELOAD_Ok) << Allowed;
        EXPECT_EQ(Manager->Scenes.Num(), 0u) << Allowed;
        // Ends the otherwise unbounded loop if the load never succeeds.
        ASSERT_LT(Allowed, 500);
    }
}
} // namespace
