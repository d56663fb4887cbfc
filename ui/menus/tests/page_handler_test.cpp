// The part of the page handler the UI manager drives: element lookup through
// nested instances, the tickable slots and the child notification at the end
// of the opening.
#include "ui/menus/page_handler.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/pyrel/ui_behaviours.h"
#include "ui/pyrel/ui_symbols.h"

using namespace pyrel;
using namespace menus::test;

namespace
{
class PageHandlerTest : public MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        LoadTestScenes();
    }
};

struct CountingTickable final : Tickable
{
    explicit CountingTickable(std::vector<std::string>& InLog, const char* InName) : Log(InLog), Name(InName)
    {
    }
    void Tick(s32 Elapsed) override { Log.push_back(Name + std::to_string(Elapsed)); }
    std::vector<std::string>& Log;
    std::string Name;
};

class ParentHandler final : public PageHandler
{
public:
    void OnChildOpened() override { ++ChildrenOpened; }
    s32 ChildrenOpened = 0;
};

TEST_F(PageHandlerTest, ElementsAreFoundInsideInstancesToo)
{
    PageHandler* Handler = Manager->OpenPageByName("P_List");
    ASSERT_NE(Handler, nullptr);
    Page* Opened = Handler->Page;
    ElementBehaviour* List = PageHandler::FindElement(kListId, Opened);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->PlacedElement->GetKind(), ELEMENT_List);
    EXPECT_EQ(PageHandler::FindElement(0x51, Opened), Opened->Children[0]); // a direct child first
    EXPECT_EQ(PageHandler::FindElement(0x0badf00d, Opened), nullptr);
    EXPECT_EQ(PageHandler::FindElement(kListId, nullptr), nullptr);
}

TEST_F(PageHandlerTest, TickablesTickInSlotOrderAfterTheEntryAnimations)
{
    PageHandler* Handler = Manager->OpenPageByName("P_PressStart");
    std::vector<std::string> Log;
    CountingTickable Last(Log, "last"), First(Log, "first"), Replaced(Log, "replaced");
    Handler->SetTickable(PageHandler::kTickableSlots - 1, &Last);
    Handler->SetTickable(3, &Replaced);
    Handler->SetTickable(3, &First);
    Manager->TickUi(0.02f);
    EXPECT_EQ(Log, (std::vector<std::string>{"first20", "last20"}));
    Handler->SetTickable(3, nullptr);
    Handler->SetTickable(PageHandler::kTickableSlots - 1, nullptr);
}

TEST_F(PageHandlerTest, AChildTellsItsParentWhenItsOpeningIsDone)
{
    auto* Parent = new ParentHandler;
    UiAddRef(Parent);
    PageHandler* Child = Manager->OpenPageByName("P_PressStart");
    Child->IsChild = true;
    Child->Parent = Parent;
    Child->OnOpeningDone();
    EXPECT_EQ(Parent->ChildrenOpened, 0); // not the active child
    g_ActiveChildHandler = Child;
    Child->OnOpeningDone();
    EXPECT_EQ(Parent->ChildrenOpened, 1);
    EXPECT_FALSE(Child->Opening);
    g_ActiveChildHandler = nullptr;
    Child->Parent = nullptr;
    UiRelease(Parent);
}
} // namespace
