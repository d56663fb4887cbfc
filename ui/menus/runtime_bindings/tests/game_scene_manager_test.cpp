// The host binding: CreateUiRuntime's defaults and given objects, what the
// game scene manager installs and takes down, the element, visitor and
// resource factories, and the viewport hook.
#include "ui/menus/runtime_bindings/game_drawing.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/menus/runtime_bindings/game_matrix_stack.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/base/ui_curves.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

using namespace pyrel;

namespace
{
// Checks what CreateUiRuntime builds from its thirteen pointer arguments and what remains after
// the manager is deleted or fails to allocate. A null argument asks for a default, and the results
// are inspected through the registry, the resource manager and the other UI globals. Allocation
// counts and forced failures go through the fixture's Heap. The factory tests need no runtime:
// they call the factories directly and check the kind or real class of what comes back.
class HostBindingTest : public test::UiTest
{
protected:
    GameSceneManager* CreateWithDefaults()
    {
        return CreateUiRuntime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

// T is named by the caller and U deduced from the pointer. An object of a class derived from T
// passes too, and null gives false.
template <class T, class U> bool Is(U* Object)
{
    return Object && dynamic_cast<T*>(Object) != nullptr;
}

TEST_F(HostBindingTest, NullArgumentsInstallTheGameAndRuntimeDefaults)
{
    GameSceneManager* Manager = CreateWithDefaults();
    ASSERT_NE(Manager, nullptr);
    FactoryRegistry* Registry = g_UiFactoryRegistry;
    ASSERT_NE(Registry, nullptr);
    // Of the eleven registry slots, Elements and Visitors default to the game's own classes and
    // the other nine to the runtime's.
    EXPECT_TRUE(Is<DefaultSceneFactory>(Registry->Scenes));
    EXPECT_TRUE(Is<DefaultSymbolFactory>(Registry->Symbols));
    EXPECT_TRUE(Is<DefaultBehaviourFactory>(Registry->Behaviours));
    EXPECT_TRUE(Is<DefaultKeyframeFactory>(Registry->Keyframes));
    EXPECT_TRUE(Is<DefaultKeyFactory>(Registry->Keys));
    EXPECT_TRUE(Is<GameElementFactory>(Registry->Elements));
    EXPECT_TRUE(Is<GameVisitorFactory>(Registry->Visitors));
    EXPECT_TRUE(Is<DefaultActionFactory>(Registry->Actions));
    EXPECT_TRUE(Is<DefaultReaderFactory>(Registry->Readers));
    EXPECT_TRUE(Is<DefaultSpareFactory>(Registry->Spare));
    EXPECT_TRUE(Is<DefaultStringTableFactory>(Registry->StringTables));
    EXPECT_TRUE(Is<GameFileSystem>(g_UiFileSystem));
    ASSERT_NE(GetResourceManager(), nullptr);
    EXPECT_TRUE(Is<GameResourceFactory>(GetResourceManager()->Factory));
    ASSERT_NE(g_UiCurveTables, nullptr);
    EXPECT_EQ(g_UiCurveTables->SampleCount, kCurveSamples);
    EXPECT_TRUE(Is<GameMatrixStack>(g_UiMatrixStack));
    // The global and the manager must share one stack, or a push made through one would not be
    // seen through the other.
    EXPECT_EQ(g_UiMatrixStack, Manager->Matrices);

    delete Manager;
    // Deleting the manager has to clear all five globals; one left set would dangle into whatever
    // runs next.
    EXPECT_EQ(g_UiMatrixStack, nullptr);
    EXPECT_EQ(g_UiFactoryRegistry, nullptr);
    EXPECT_EQ(g_UiFileSystem, nullptr);
    EXPECT_EQ(GetResourceManager(), nullptr);
    EXPECT_EQ(g_UiCurveTables, nullptr);
}

TEST_F(HostBindingTest, GivenObjectsAreInstalledUnchanged)
{
    // Baseline: the number of allocations one complete default runtime makes.
    const u32 Start = Heap.Allocations();
    delete CreateWithDefaults();
    const u32 Whole = Heap.Allocations() - Start;

    auto* Scenes = new DefaultSceneFactory;
    auto* Files = new GameFileSystem;
    // Counted from after the two objects above are made, so their own allocations stay out of the
    // comparison.
    const u32 Before = Heap.Allocations();
    GameSceneManager* Manager = CreateUiRuntime(Scenes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, Files, nullptr);
    EXPECT_EQ(g_UiFactoryRegistry->Scenes, Scenes);
    EXPECT_EQ(g_UiFileSystem, Files);
    // No default object for the two given slots.
    EXPECT_EQ(Heap.Allocations() - Before, Whole - 2);
    // Only the manager is deleted here: Scenes and Files were handed over in the call.
    delete Manager;
}

TEST_F(HostBindingTest, AFailedManagerLeavesNothingBehind)
{
    // No allocation succeeds, so the very first one fails. Passing -1 afterwards lets allocations
    // through again.
    Heap.FailAfter(0);
    EXPECT_EQ(CreateWithDefaults(), nullptr);
    Heap.FailAfter(-1);
    EXPECT_EQ(Heap.LiveBlocks(), 0u);

    // The thirteen defaults succeed, the manager does not.
    Heap.FailAfter(13);
    // Allocation fourteen, the manager itself, fails. The caller receives only null and cannot
    // reach the thirteen finished defaults, so CreateUiRuntime must free them. The count given to
    // FailAfter relies on one allocation per default: with one more default, the failure would
    // land on a default and the manager's case would go untested.
    EXPECT_EQ(CreateWithDefaults(), nullptr);
    Heap.FailAfter(-1);
    EXPECT_EQ(Heap.LiveBlocks(), 0u);
}

TEST_F(HostBindingTest, TheElementFactoryMakesEveryKindButTheTwoSpares)
{
    GameElementFactory Factory;
    const struct
    {
        Element* (GameElementFactory::*Create)();
        s32 Kind;
    } Cases[] = {
        {&GameElementFactory::CreateImage, ELEMENT_Image},
        {&GameElementFactory::CreateText, ELEMENT_Text},
        {&GameElementFactory::CreateRectShape, ELEMENT_RectShape},
        {&GameElementFactory::CreatePlaceholder, ELEMENT_Placeholder},
        {&GameElementFactory::CreateButtonInstance, ELEMENT_ButtonInstance},
        {&GameElementFactory::CreateCheckBoxInstance, ELEMENT_CheckBoxInstance},
        {&GameElementFactory::CreateRadioButtonInstance, ELEMENT_RadioButtonInstance},
        {&GameElementFactory::CreateAreaInstance, ELEMENT_AreaInstance},
        {&GameElementFactory::CreateAutonomousAreaInstance, ELEMENT_AutonomousAreaInstance},
        {&GameElementFactory::CreateList, ELEMENT_List},
        {&GameElementFactory::CreateEditBox, ELEMENT_EditBox},
    };
    for (const auto& Case : Cases)
    {
        // The outer parentheses are required, since a call binds tighter than the member pointer
        // operator.
        Element* Made = (Factory.*Case.Create)();
        ASSERT_NE(Made, nullptr) << Case.Kind;
        EXPECT_EQ(Made->GetKind(), Case.Kind);
        // The kind does not tell which class was made, so images and rectangles, which the game
        // draws with its own classes, are checked by type as well.
        if (Case.Kind == ELEMENT_Image)
        {
            EXPECT_TRUE(Is<GameImageElement>(Made));
        }
        if (Case.Kind == ELEMENT_RectShape)
        {
            EXPECT_TRUE(Is<GameRectShapeElement>(Made));
        }
        delete Made;
    }
    auto* List = static_cast<ListElement*>(Factory.CreateList());
    // The mask keeps three flags and ignores the rest: a new list shows its selection, but neither
    // centres its scrolling nor shows the selection while unfocused.
    EXPECT_EQ(List->Flags & (ListElement::LIST_CentredScrolling | ListElement::LIST_ShowSelection |
                             ListElement::LIST_ShowSelectionUnfocused),
              ListElement::LIST_ShowSelection);
    delete List;
    EXPECT_EQ(Factory.CreateSpare5(), nullptr);
    EXPECT_EQ(Factory.CreateSpare13(), nullptr);
    Bitmap* Picture = Factory.CreateBitmap();
    EXPECT_TRUE(Is<EngineBitmap>(Picture));
    // A bitmap from the factory starts without a texture.
    EXPECT_EQ(Picture->GetTexture(), nullptr);
    delete Picture;
}

TEST_F(HostBindingTest, ResourcesAndLoadersByKind)
{
    GameResourceFactory Resources;
    // Kinds without a font class, a negative one included, give null instead of a fallback font.
    for (s32 Kind : {1, 3, -1})
        EXPECT_EQ(Resources.CreateResource(Kind), nullptr) << Kind;
    FontBase* Font = Resources.CreateResource(FONT_Pixmap);
    EXPECT_TRUE(Is<GameFont>(Font));
    EXPECT_TRUE(Font->IsScalable());
    EXPECT_EQ(Font->GetResourceKind(), FONT_Pixmap);
    delete Font;
    FontBase* External = Resources.CreateResource(FONT_External);
    EXPECT_TRUE(Is<ExternalFont>(External));
    delete External;
    NamedFont* Named = Resources.CreateNamedFont();
    EXPECT_NE(Named, nullptr);
    delete Named;

    GameVisitorFactory Visitors;
    // The loader is built from three nulls and deleted without being run, so neither its
    // constructor nor its destructor may need those arguments.
    UiVisitor* Loader = Visitors.CreateSceneLoader(nullptr, nullptr, nullptr);
    EXPECT_TRUE(Is<GameSceneLoader>(Loader));
    delete Loader;
    EXPECT_EQ(Visitors.CreateSpareVisitor2(), nullptr);
    EXPECT_EQ(Visitors.CreateSpareVisitor8(), nullptr);
}

TEST_F(HostBindingTest, ANullViewportKeepsTheStoredOne)
{
    GameSceneManager* Manager = CreateWithDefaults();
    EXPECT_EQ(Manager->GetViewport(), nullptr);
    // Only the address matters: the int stands in for a viewport and its value is never read here.
    int First = 0;
    Manager->SetViewport(&First);
    // Null is ignored instead of stored, so this setter cannot clear a viewport once one is set.
    Manager->SetViewport(nullptr);
    EXPECT_EQ(Manager->GetViewport(), &First);
    delete Manager;
}
} // namespace
