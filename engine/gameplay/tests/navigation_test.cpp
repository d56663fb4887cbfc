// The small engine objects' native steps: the player's destruction step,
// the level summary's localised title, the group AI's alert native, and the
// HUD's line.
#include "core/base/launcher_services.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "engine/gameplay/navigation.h"
#include "engine/render/frustum_planes.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <string>

// A player that is not a viewport: the destruction tests delete it, and the HUD test uses it as a
// player that cannot be drawn through.
class UNavTestPlayer : public UPlayer
{
    DECLARE_CLASS(UNavTestPlayer, UPlayer, 0, Core)
public:
    UNavTestPlayer() {}
    void Serialize(const char*, FName) override {}
};

// The override stores its arguments instead of acting on them, so the test can see what the script
// native unpacked.
class ANavTestGroup : public TNeutralActorSlots<AGroupAI>
{
    DECLARE_CLASS(ANavTestGroup, AGroupAI, 0, Core)
public:
    ANavTestGroup() {}
    void AlertNearGrenadeLanding(AActor* Actor, u8 Value) override
    {
        Alerted = Actor;
        AlertValue = Value;
    }
    AActor* Alerted = nullptr;
    // A u8 cannot hold -1, so this value means the slot was not called.
    s32 AlertValue = -1;
};

class ANavTestHUD : public TNeutralActorSlots<AHUD>
{
    DECLARE_CLASS(ANavTestHUD, AHUD, 0, Core)
public:
    ANavTestHUD() {}
};

// A game's controller access whose keep word a test sets.
class FKeepWordAccess : public FPlayerControllerAccess
{
public:
    // Every controller gets the address of the same word, so a test changes the answer by writing
    // Keep before it destroys the player.
    s32* GetKeepWord(APlayerController*) override { return &Keep; }
    s32 Keep = 0;
};

class SmallEngineObjects : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        // The tests overwrite this global, and TearDown puts it back even when an assertion ends a
        // test early.
        SavedMainLoop = GMainLoopRunning;
    }
    void TearDown() override
    {
        GMainLoopRunning = SavedMainLoop;
        ActorNativeTest::TearDown();
    }
    // A player driving a controller with a pawn.
    UNavTestPlayer* PlayerWithPawn(const char* Name)
    {
        auto* Player = new (Package(), Named(Name)) UNavTestPlayer;
        // Controller and Pawn are overwritten by each call, so the checks after a call look at the
        // newest pair. The names are built from the player's, which is why each call needs a
        // different one.
        Controller = Builder->AddActor<ATestPlayerController>((std::string(Name) + "Ctl").c_str());
        Pawn = Builder->AddActor<ATestPawn>((std::string(Name) + "Pawn").c_str());
        Controller->Pawn = Pawn;
        Controller->Player = Player;
        // The link runs both ways: destroying the player finds the controller through Actor, and
        // Controller->Player is what the tests check for clearing.
        Player->Actor = Controller;
        return Player;
    }
    // The flag is read from the actor itself, so this needs the actor's memory to outlast its
    // destruction.
    static bool Destroyed(AActor* Actor) { return (Actor->RuntimeFlags & RF_Deleted) != 0; }

    s32 SavedMainLoop = 0;
    ATestPlayerController* Controller = nullptr;
    ATestPawn* Pawn = nullptr;
};

TEST_F(SmallEngineObjects, APlayerDestroyedOutsideTheMainLoopLeavesItsControllerAlone)
{
    GMainLoopRunning = 0;
    UNavTestPlayer* Player = PlayerWithPawn("P0");
    UObject::DeleteObject(Player, 3);
    EXPECT_FALSE(Destroyed(Controller));
    EXPECT_FALSE(Destroyed(Pawn));
    // The pointer is compared but not followed, since the player it names has just been deleted.
    EXPECT_EQ(Controller->Player, Player) << "not cleared outside the main loop";
}

TEST_F(SmallEngineObjects, APlayerDestroyedInTheMainLoopTakesItsControllerAndPawnAlong)
{
    GMainLoopRunning = 1;
    UNavTestPlayer* Player = PlayerWithPawn("P1");
    UObject::DeleteObject(Player, 3);
    EXPECT_TRUE(Destroyed(Controller));
    EXPECT_TRUE(Destroyed(Pawn));
    EXPECT_EQ(Controller->Player, nullptr);

    // A controller whose keep word holds 20 or 21 stays; its pawn goes.
    FKeepWordAccess Access;
    FPlayerControllerAccess* Saved = GPlayerControllerAccess;
    // Access lives on this function's stack, so the saved pointer has to be restored before the
    // test returns.
    GPlayerControllerAccess = &Access;
    // 22 lies just past the two keeping values and shows that a nonzero word alone does not spare
    // the controller.
    for (s32 Keep : {20, 21, 22})
    {
        Access.Keep = Keep;
        Player = PlayerWithPawn(("PK" + std::to_string(Keep)).c_str());
        UObject::DeleteObject(Player, 3);
        EXPECT_EQ(Destroyed(Controller), Keep == 22) << Keep;
        EXPECT_TRUE(Destroyed(Pawn)) << Keep;
        // The link to the player is cleared for a controller that stays too, so it is not left
        // pointing at a deleted object.
        EXPECT_EQ(Controller->Player, nullptr);
    }
    GPlayerControllerAccess = Saved;
}

TEST_F(SmallEngineObjects, TheLevelSummaryTakesItsLocalisedTitleWhenThereIsOne)
{
    FMemoryFileManager Files;
    // The in-memory files have to be in place before Cache.Init and the title lookups read through
    // the file manager.
    ScopedMainFileManager UseFiles{Files};
    Files.SetText("Game.ini", "[Engine]\n");
    Files.SetText("SumMap.int", "[LevelInfo0]\nTitle=The Harbour\n");
    Files.SetText("SumBare.int", "[LevelInfo0]\nAuthor=Someone\n");
    FIniConfigCache Cache;
    Cache.Init("Game.ini", "GameUser.ini", 0);
    FConfigCache* SavedCache = GConfigCache;
    // The cache is a local object, so the global pointer is put back at the end of the test.
    GConfigCache = &Cache;

    UObject* Map = UObject::FindOrCreatePackage(nullptr, Named("SumMap"));
    // The package name picks the localisation file: a summary inside SumMap takes Title from the
    // LevelInfo0 section of SumMap.int when it finishes loading.
    auto* Summary = new (Map, Named("LevelSummary")) ULevelSummary;
    Summary->Title = "Saved title";
    Summary->FinishLoad();
    EXPECT_STREQ(*Summary->Title, "The Harbour");

    // SumBare.int has the section but no Title in it, so a failed lookup must leave the saved
    // title as it was.
    UObject* Bare = UObject::FindOrCreatePackage(nullptr, Named("SumBare"));
    auto* Kept = new (Bare, Named("LevelSummary")) ULevelSummary;
    Kept->Title = "Saved title";
    Kept->FinishLoad();
    EXPECT_STREQ(*Kept->Title, "Saved title");
    GConfigCache = SavedCache;
}

TEST_F(SmallEngineObjects, TheGroupAlertNativePassesItsArgumentsToTheSlot)
{
    auto* Group = Builder->AddActor<ANavTestGroup>("Group");
    // Symbols lets the script text name an object, so ObjectConst Noise passes Self as the actor.
    Symbols["Noise"] = Self;
    Call(Group, &AGroupAI::execAlertNearGrenadeLanding, "ObjectConst Noise ByteConst 3");
    EXPECT_EQ(Group->Alerted, Self);
    EXPECT_EQ(Group->AlertValue, 3);
}

TEST_F(SmallEngineObjects, TheHudLineIsDrawnAtOnceOnlyThroughAViewport)
{
    FFakeRenderInterface RI;
    UGlobalTempObjects* SavedTemps = GGlobalTempObjects;
    GGlobalTempObjects = ::CreateObject<UGlobalTempObjects>(UGlobalTempObjects::StaticClass(),
                                                            OUTER_Transient, FName(NAME_None), 0);
    // Both globals start out null so that the draw has to create the line material itself, which
    // the check on GLineFinalBlend depends on.
    GLineProxyMaterial = nullptr;
    GLineFinalBlend = nullptr;
    auto* Hud = Builder->AddActor<ANavTestHUD>("Hud");
    auto* Viewport = new (Package(), Named("HudViewport")) UTestViewport;
    Viewport->RenderInterface = &RI;
    auto* Ctl = Builder->AddActor<ATestPlayerController>("HudCtl");
    const FColor Color{10, 20, 30, 40};
    // With the lowest byte first, the integer is 10 + 20 x 256 + 30 x 65536 + 40 x 16777216 =
    // 673059850, the same bytes as Color in memory.
    const char* Line = "VectorConst 1 2 3 VectorConst 4 5 6 IntConst 673059850"; // the colour's four bytes

    // No controller, no player, a player that is no viewport: nothing drawn.
    Call(Hud, &AHUD::execDraw3DLine, Line);
    // Each step supplies one more link of the chain from HUD to controller to player, and the
    // single check after the third call covers the three attempts.
    Hud->OwningController = Ctl;
    Call(Hud, &AHUD::execDraw3DLine, Line);
    Ctl->Player = new (Package(), Named("HudPlayer")) UNavTestPlayer;
    Call(Hud, &AHUD::execDraw3DLine, Line);
    EXPECT_TRUE(RI.Calls.empty());

    Ctl->Player = Viewport;
    Call(Hud, &AHUD::execDraw3DLine, Line);
    ASSERT_EQ(RI.Primitives.size(), 1u);
    EXPECT_EQ(RI.Primitives[0].Count, 1);
    // One line is two vertices. The size is asserted before the copy, so memcpy cannot read past
    // the recorded bytes.
    ASSERT_EQ(RI.DrawnBytes.size(), 2 * sizeof(FLineVertex));
    FLineVertex Drawn[2];
    std::memcpy(Drawn, RI.DrawnBytes.data(), sizeof(Drawn));
    EXPECT_EQ(Drawn[0].Position, V(1, 2, 3));
    EXPECT_EQ(Drawn[1].Position, V(4, 5, 6));
    for (const FLineVertex& Vertex : Drawn)
        EXPECT_EQ(std::memcmp(&Vertex.Color, &Color, sizeof(FColor)), 0);
    ASSERT_NE(GLineFinalBlend, nullptr);
    EXPECT_EQ(RI.Materials.back(), GLineFinalBlend);
    EXPECT_EQ(GLineFinalBlend->ScriptByte, 0) << "the HUD's batch carries flag 0";

    // The materials made during this test are dropped along with its temporary objects, so later
    // code does not pick them up.
    GLineProxyMaterial = nullptr;
    GLineFinalBlend = nullptr;
    GGlobalTempObjects = SavedTemps;
}
