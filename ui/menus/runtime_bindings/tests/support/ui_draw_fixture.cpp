/*
 * Builds the viewport, canvas and textures the drawing tests need and measures what a draw call
 * wrote by comparing batch pointers. Engine objects are made inside a ScopedEngineHeap block, and
 * the batch is freed under one too. BeginPass remembers the write pointer, Written copies from
 * there up to the current one, and WrittenBy wraps both around a callback.
 */
#include "ui/menus/runtime_bindings/tests/support/ui_draw_fixture.h"

#include "engine/render/canvas.h"
#include "engine/render/texture.h"
#include "platform/psp/tests/support/display_list_test.h"

#include <string>

namespace menus::test
{
namespace
{
// Constructs T inside the named package, which is created if absent. Callers hold a
// ScopedEngineHeap around the call.
template <class T> T* MakeDrawObject(const char* Package, const char* Name)
{
    return new (UObject::FindOrCreatePackage(nullptr, FName::FromText(Package, 2)), FName::FromText(Name, 2))
        T;
}
} // namespace

void UiDrawTest::SetUp()
{
    MenuTest::SetUp();
    ResetDisplayListTest();
    PSPDisplayListManager::Init();
    {
        ScopedEngineHeap Objects(*this);
        Viewport = MakeDrawObject<UTestViewport>("UiDrawTests", "Viewport");
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->RenderInterface = &RI;
        Canvas = MakeDrawObject<UCanvas>("UiDrawTests", "Canvas");
        Canvas->Batch = nullptr;
        Canvas->Init(Viewport);
        Viewport->Canvas = Canvas;
    }
    Manager->SetViewport(Viewport);
    PSPDisplayListManager::Start();
}

void UiDrawTest::TearDown()
{
    // A test that leaves its pass open has it ended here, before the display list closes.
    if (Canvas->Batch->bDirectDrawing) EndPass();
    EndDisplayListTest();
    {
        ScopedEngineHeap Objects(*this);
        delete Canvas->Batch;
        Canvas->Batch = nullptr;
    }
    MenuTest::TearDown();
}

UTexture* UiDrawTest::MakeUiTexture(const char* Package, const char* Name, s32 U, s32 V)
{
    ScopedEngineHeap Objects(*this);
    auto* Texture = MakeDrawObject<UTexture>(Package, Name);
    Texture->USize = U;
    Texture->VSize = V;
    return Texture;
}

void UiDrawTest::MakeUiPackages(const char* Owner)
{
    ScopedEngineHeap Objects(*this);
    // Owner "hv_common" gives the package "hv_common_pyl" and the group "hv_common_pyl.Font".
    const std::string Name = std::string(Owner) + "_pyl";
    UPackage* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(Name.c_str(), 2));
    UObject::FindOrCreatePackage(Package, FName::FromText("Font", 2));
}

void UiDrawTest::BeginPass()
{
    Batch().Attach(Viewport, &RI);
    Batch().bVirtualResolution = 1;
    Batch().BeginDrawing();
    PassStart = Batch().WritePointer;
}

void UiDrawTest::EndPass()
{
    Batch().EndDrawing();
}

FDrawBatch& UiDrawTest::Batch()
{
    return *Canvas->Batch;
}

std::vector<FDirectBatchVertex> UiDrawTest::Written() const
{
    const FDirectBatchVertex* End = Canvas->Batch->WritePointer;
    return std::vector<FDirectBatchVertex>(PassStart, End);
}

std::vector<FDirectBatchVertex> UiDrawTest::WrittenBy(const std::function<void()>& Draw)
{
    BeginPass();
    Draw();
    // Copied while the pass is still open, so the result does not depend on what EndDrawing does
    // to the write pointer.
    std::vector<FDirectBatchVertex> Out = Written();
    EndPass();
    return Out;
}
} // namespace menus::test
