/*
 * Sends each object the default factories return through a visitor to learn its class, and checks
 * that kinds without a class yield null. One table of kinds feeds both the element test and the
 * behaviour test. The fixture installs a registry, notes how many heap blocks are then live, and
 * clears it again before the base teardown, so a test must free what it creates. Injected
 * allocation failures check what is left of half-made objects. The last test has no fixture
 * because it installs and clears registries itself.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/tests/support/ui_host_fakes.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_scene_loader.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/files/ui_typed_reader.h"

using namespace pyrel;
using pyrel::test::ScopedDefaultRegistry;
using pyrel::test::UiTest;

namespace
{
// The visitor index an object's Accept reaches (-1 for null).
s32 IndexOf(UiObject* Object)
{
    // The macro turns the list of visited classes into one override per class, each storing that
    // class's index, so a class added to the list is covered without a change here.
    struct Recorder : UiVisitor
    {
#define PYREL_RECORD_VISIT(Index, Class)                                                                     \
    void Visit##Class(Class*) override                                                                       \
    {                                                                                                        \
        Last = Index;                                                                                        \
    }
        PYREL_FOR_EACH_VISITED_CLASS(PYREL_RECORD_VISIT)
#undef PYREL_RECORD_VISIT
        s32 Last = -1;
    } Visitor;
    if (Object) Object->Accept(Visitor);
    return Visitor.Last;
}

class UiFactoryRegistryTest : public UiTest
{
protected:
    // The registry has to be cleared here, ahead of the base teardown, because the Registry member
    // is destroyed only after TearDown has returned.
    void TearDown() override
    {
        ClearFactoryRegistry();
        UiTest::TearDown();
    }

    // Has to stay declared ahead of Baseline: members are initialised in declaration order, so the
    // count is taken with the registry's blocks already live.
    ScopedDefaultRegistry Registry;
    // The registry's own blocks.
    const u32 Baseline = Heap.LiveBlocks();
};

// Kind, element visitor index, key visitor index (-1: none), behaviour index.
struct KindCase
{
    s32 Kind;
    s32 ElementIndex;
    s32 KeyIndex;
    s32 BehaviourIndex;
};
// A row with three -1 entries is a kind for which nothing is created. The last two rows pass bare
// numbers, 14 and -1, that must be turned down the same way.
const KindCase GKindCases[] = {
    {ELEMENT_AreaInstance, VISIT_AreaInstance, VISIT_ScaleKey, VISIT_ElementBehaviour},
    {ELEMENT_AutonomousAreaInstance, VISIT_AutonomousAreaInstance, VISIT_ScaleKey, VISIT_ElementBehaviour},
    {ELEMENT_ButtonInstance, VISIT_ButtonInstance, VISIT_ScaleKey, VISIT_InteractiveBehaviour},
    {ELEMENT_CheckBoxInstance, VISIT_CheckBoxInstance, VISIT_ScaleKey, VISIT_CheckBoxBehaviour},
    {ELEMENT_RadioButtonInstance, VISIT_RadioButtonInstance, VISIT_ScaleKey, VISIT_RadioButtonBehaviour},
    {ELEMENT_Image, VISIT_ImageElement, VISIT_ImageKey, VISIT_ElementBehaviour},
    {ELEMENT_RectShape, VISIT_RectShapeElement, VISIT_ShapeKey, VISIT_ElementBehaviour},
    {ELEMENT_Movie, -1, -1, -1},
    {ELEMENT_Text, VISIT_TextElement, VISIT_TextKey, VISIT_ElementBehaviour},
    {ELEMENT_EditBox, VISIT_EditBoxElement, VISIT_ScaleKey, VISIT_InteractiveBehaviour},
    {ELEMENT_List, VISIT_ListElement, VISIT_ScaleKey, VISIT_InteractiveBehaviour},
    {ELEMENT_Placeholder, VISIT_PlaceholderElement, VISIT_RectKey, VISIT_ElementBehaviour},
    {ELEMENT_Slider, -1, -1, -1},
    {ELEMENT_RichText, -1, -1, -1},
    {14, -1, -1, -1},
    {-1, -1, -1, -1},
};

TEST_F(UiFactoryRegistryTest, ElementsComeWithTheKeyOfTheirKind)
{
    for (const KindCase& Case : GKindCases)
    {
        Element* Created = Registry->CreateElement(Case.Kind);
        EXPECT_EQ(IndexOf(Created), Case.ElementIndex) << "kind " << Case.Kind;
        if (Created)
        {
            EXPECT_EQ(Created->GetKind(), Case.Kind);
            EXPECT_EQ(IndexOf(Created->CurrentKey), Case.KeyIndex) << "kind " << Case.Kind;
        }
        // Deleting null is allowed, so refused kinds take the same path. For the count to return
        // to Baseline, the key must be freed along with its element.
        delete Created;
        EXPECT_EQ(Heap.LiveBlocks(), Baseline);
    }
    // Of the kinds in the table, just the image and the rect shape leave a name in the log, in
    // table order; swapping those two rows would change this vector.
    EXPECT_EQ(Registry.Created, (std::vector<std::string>{"IMAGE", "RECTSHAPE"}));
}

TEST_F(UiFactoryRegistryTest, BehavioursPlaceANewElementOfTheKind)
{
    for (const KindCase& Case : GKindCases)
    {
        // The allocation total is compared rather than the live blocks, so an object made and
        // freed again for a refused kind would still show up.
        const u32 AllocationsBefore = Heap.Allocations();
        ElementBehaviour* Created = Registry->CreateBehaviour(Case.Kind);
        EXPECT_EQ(IndexOf(Created), Case.BehaviourIndex) << "kind " << Case.Kind;
        if (Created)
            EXPECT_EQ(IndexOf(Created->PlacedElement), Case.ElementIndex) << "kind " << Case.Kind;
        else
            EXPECT_EQ(Heap.Allocations(), AllocationsBefore) << "kind " << Case.Kind; // nothing was created
        delete Created;
    }
    auto* CheckBox = static_cast<CheckBoxBehaviour*>(Registry->CreateBehaviour(ELEMENT_CheckBoxInstance));
    EXPECT_EQ(CheckBox->Ticked, 0);
    delete CheckBox;
}

TEST_F(UiFactoryRegistryTest, KeysAndKeyframesByType)
{
    // Type 6 lies between two valid types and still gives null, as do 0 and 1.
    const struct
    {
        s32 Type;
        s32 KeyIndex;
    } Cases[] = {{2, VISIT_ScaleKey},
                 {3, VISIT_RectKey},
                 {4, VISIT_ImageKey},
                 {5, VISIT_ShapeKey},
                 {7, VISIT_TextKey},
                 {6, -1},
                 {0, -1},
                 {1, -1}};
    for (const auto& Case : Cases)
    {
        ColorKey* Key = Registry->CreateKey(Case.Type);
        EXPECT_EQ(IndexOf(Key), Case.KeyIndex) << "type " << Case.Type;
        delete Key;
    }

    Keyframe* Frame = Registry->CreateKeyframe(ELEMENT_Text);
    EXPECT_EQ(IndexOf(Frame), VISIT_Keyframe);
    EXPECT_EQ(IndexOf(Frame->Key), VISIT_TextKey);
    delete Frame;
    // A kind without a key still gives a key frame, with Key null, whereas CreateElement returns
    // null for the same kind.
    Frame = Registry->CreateKeyframe(ELEMENT_Movie);
    EXPECT_EQ(Frame->Key, nullptr);
    delete Frame;
}

TEST_F(UiFactoryRegistryTest, SymbolsByObjectKind)
{
    const s32 Expected[] = {VISIT_Page, VISIT_Area, VISIT_Button, VISIT_CheckBox, VISIT_Cursor};
    for (s32 Kind = 0; Kind < 5; ++Kind)
    {
        Area* Symbol = Registry->CreateSymbol(Kind);
        EXPECT_EQ(IndexOf(Symbol), Expected[Kind]) << Kind;
        delete Symbol;
    }
    Cursor* Pointer = static_cast<Cursor*>(Registry->CreateSymbol(OBJECT_Cursor));
    EXPECT_EQ(Pointer->HotSpotX, 0);
    EXPECT_EQ(Pointer->HotSpotY, 0);
    EXPECT_EQ(Pointer->Header, 255);
    delete Pointer;
}

// Counts its calls; every creator answers null.
struct CountingSymbolFactory : SymbolFactory
{
    Area* CreateArea() override { return Count(); }
    Button* CreateButton() override { return Count(); }
    Cursor* CreateCursor() override { return Count(); }
    Page* CreatePage() override { return Count(); }
    CheckBox* CreateCheckBox() override { return Count(); }
    // Returns std::nullptr_t because that converts to any pointer type, which lets one helper
    // serve five creators with different return types.
    std::nullptr_t Count()
    {
        ++Calls;
        return nullptr;
    }
    // Static, so it can be read without a pointer to the installed factory; it also outlives that
    // object and has to be zeroed before use.
    static inline int Calls = 0;
};

TEST_F(UiFactoryRegistryTest, UnknownSymbolKindsCallNoFactory)
{
    // The default factory must be freed before its pointer is overwritten, or nothing would hold
    // it any more.
    UiFree(Registry->Symbols);
    Registry->Symbols = new CountingSymbolFactory;
    CountingSymbolFactory::Calls = 0;
    EXPECT_EQ(Registry->CreateSymbol(5), nullptr);
    EXPECT_EQ(Registry->CreateSymbol(-1), nullptr);
    EXPECT_EQ(CountingSymbolFactory::Calls, 0);
    // A valid kind reaches the factory once, which shows that the zero above did not come from a
    // counter that cannot move.
    Registry->CreateSymbol(OBJECT_Cursor);
    EXPECT_EQ(CountingSymbolFactory::Calls, 1);
}

TEST_F(UiFactoryRegistryTest, TheOtherCreators)
{
    Scene* NewScene = Registry->CreateScene();
    EXPECT_EQ(IndexOf(NewScene), VISIT_Scene);

    EventHandler* Handler = Registry->CreateEventHandler(HANDLER_ActionEventHandler);
    EXPECT_EQ(IndexOf(Handler), VISIT_ActionEventHandler);
    EXPECT_EQ(Handler->Enabled, 1);
    UiRelease(Handler);
    EXPECT_EQ(Registry->CreateEventHandler(HANDLER_ClientDefined), nullptr);

    TypedReader* Reader = Registry->CreateReader();
    ASSERT_NE(Reader, nullptr);
    // The low byte comes first, so 0 + 1 * 256 gives 0x100. Source lives on the stack and the
    // reader merely points at it, so the reader is deleted while Source still exists.
    test::MemoryByteSource Source({0, 1});
    Reader->Source = &Source;
    u16 Value = 0;
    Reader->ReadU16(&Value);
    EXPECT_EQ(Value, 0x100); // little-endian
    delete Reader;

    UiPath Base;
    SceneList Scenes;
    // The loader keeps the addresses it was given, so it is deleted before NewScene and before the
    // two locals go out of scope.
    auto* Loader = static_cast<SceneLoader*>(Registry->CreateSceneLoader(NewScene, &Base, &Scenes));
    EXPECT_EQ(Loader->LoadedScene, NewScene);
    EXPECT_EQ(Loader->BasePath, &Base);
    EXPECT_EQ(Loader->Scenes, &Scenes);
    delete Loader;
    delete NewScene;

    Bitmap* Image = Registry->CreateBitmap();
    EXPECT_EQ(IndexOf(Image), VISIT_Bitmap);
    EXPECT_EQ(Registry.Created.back(), "Bitmap");
    delete Image;
    StringTable* Table = Registry->CreateStringTable();
    EXPECT_EQ(IndexOf(Table), VISIT_StringTable);
    // Once added, the entry belongs to the table and is freed by the table's delete below.
    StringEntry* Entry = Registry->CreateStringEntry();
    EXPECT_EQ(IndexOf(Entry), VISIT_StringEntry);
    EXPECT_TRUE(Table->AddEntry(Entry));
    EXPECT_EQ(Registry->CreateAction(0), nullptr); // no action factory installed
    delete Table;
}

TEST_F(UiFactoryRegistryTest, UnusedSlotsAnswerNullWithoutAllocating)
{
    const u32 Before = Heap.Allocations();
    EXPECT_EQ(Registry->Keys->CreateSpareKey(), nullptr);
    EXPECT_EQ(Registry->Elements->CreateSpare5(), nullptr);
    EXPECT_EQ(Registry->Elements->CreateSpare13(), nullptr);
    VisitorFactory& Visitors = *Registry->Visitors;
    for (UiVisitor* (VisitorFactory::*Slot)() :
         {&VisitorFactory::CreateSpareVisitor2, &VisitorFactory::CreateSpareVisitor3,
          &VisitorFactory::CreateSpareVisitor4, &VisitorFactory::CreateSpareVisitor5,
          &VisitorFactory::CreateSpareVisitor6, &VisitorFactory::CreateSpareVisitor7,
          &VisitorFactory::CreateSpareVisitor8})
        EXPECT_EQ((Visitors.*Slot)(), nullptr);
    EXPECT_EQ(Registry->Spare->Create(), nullptr);
    EXPECT_EQ(Heap.Allocations(), Before);
}

TEST_F(UiFactoryRegistryTest, FailedAllocationsLeaveNothingBehind)
{
    // The element is made, its behaviour is not: the element is freed.
    Heap.FailAfter(2);
    // Two allocations succeed, the element and its key, and the third, for the behaviour, fails.
    EXPECT_EQ(Registry->CreateBehaviour(ELEMENT_ButtonInstance), nullptr);
    // The key is made, the key frame is not.
    Heap.FailAfter(1);
    EXPECT_EQ(Registry->CreateKeyframe(ELEMENT_Text), nullptr);
    // The element is made, its key is not.
    Heap.FailAfter(1);
    // A missing key does not undo the element: the caller gets it with CurrentKey null and has to
    // allow for that.
    Element* Bare = Registry->CreateElement(ELEMENT_Text);
    ASSERT_NE(Bare, nullptr);
    EXPECT_EQ(Bare->CurrentKey, nullptr);
    Heap.FailAfter(-1);
    delete Bare;
    EXPECT_EQ(Heap.LiveBlocks(), Baseline);
}

TEST(UiFactoryRegistryLifetimeTest, InstallAndClear)
{
    test::ScopedUiHeap Heap;
    ClearFactoryRegistry(); // none installed: only clears
    EXPECT_EQ(GetFactoryRegistry(), nullptr);

    // A record without a visitor factory frees every other field.
    InstallFactoryRegistry(new DefaultSceneFactory, new DefaultSymbolFactory, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, new DefaultReaderFactory, nullptr,
                           new DefaultStringTableFactory);
    ASSERT_NE(GetFactoryRegistry(), nullptr);
    EXPECT_EQ(GetFactoryRegistry()->CreateElement(ELEMENT_Text), nullptr); // no element factory
    EXPECT_EQ(GetFactoryRegistry()->CreateBehaviour(ELEMENT_Text), nullptr);
    ClearFactoryRegistry();
    EXPECT_EQ(GetFactoryRegistry(), nullptr);
    EXPECT_EQ(Heap.LiveBlocks(), 0u);

    // The record cannot be allocated: nothing is installed.
    Heap.FailAfter(0);
    InstallFactoryRegistry(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
    // The very first allocation fails. The arguments are all null, so no factory is left without
    // an owner.
    EXPECT_EQ(GetFactoryRegistry(), nullptr);
}
} // namespace
