// A minimal host of the UI runtime for programs that load scene files
// outside the game (fuzz targets, benchmarks): a file system that serves one
// byte span under every path, a bitmap that loads nothing, an element
// factory completed with the runtime's IMAGE and RECTSHAPE classes, a
// resource factory of external and named fonts, and the set-up of the
// runtime's globals around one scene manager.
#pragma once

#include "ui/pyrel/scene/ui_default_factories.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/scene/ui_scene_manager.h"

#include <cstddef>

namespace pyrel::fixtures
{
// Every file it opens holds the same bytes, which it does not own.
class SpanFileSystem final : public UiFileSystem
{
public:
    SpanFileSystem(const u8* InData, size_t InSize) : Data(InData), Size(InSize) {}
    UiFile* CreateFile(s32 Kind) override;
    UiPathBase* CreatePath(s32 Kind) override;

private:
    const u8* Data;
    size_t Size;
};

// Loads nothing; its image is 64 x 64 pixels.
class FixtureBitmap final : public Bitmap
{
public:
    bool Load(Scene* Owner, UiPathBase* BasePath, const char* FileName) override;
    void OnCurrentBitmapChanged(Bitmap*, Bitmap*) override {}
};

class FixtureElementFactory final : public DefaultElementFactory
{
public:
    Element* CreateImage() override { return new ImageElement; }
    Element* CreateRectShape() override { return new RectShapeElement; }
    Bitmap* CreateBitmap() override { return new FixtureBitmap; }
};

// External fonts for kind 2, no font for any other kind, plain named fonts.
class ExternalFontFactory final : public ResourceFactory
{
public:
    FontBase* CreateResource(s32 Kind) override;
    NamedFont* CreateNamedFont() override { return new NamedFont; }
};

// Installs the file system, the runtime's factories (with the fixture
// element factory and the runtime's action factory), the curve tables and a
// resource manager of ExternalFontFactory, and creates a scene manager.
SceneManager* StartSceneRuntime(UiFileSystem& Files);
// Destroys the manager, then the rest, in reverse order.
void StopSceneRuntime(SceneManager* Manager);
} // namespace pyrel::fixtures
