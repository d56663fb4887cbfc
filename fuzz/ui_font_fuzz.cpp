// Fuzz target: a UI font file (".pyf") loads into a font resource as the
// resource manager loads it, with the runtime's own TGA page reader. The
// fixture file system serves the same bytes under every path, so the page
// images read the input too.
#include "core/tests/support/memory_file_manager.h"
#include "tools/pyrel_fixtures/scene_host.h"

#include <cstdint>

using namespace pyrel;

namespace
{
FCLibraryAllocator GFontAllocator;

class FuzzFont final : public FontResource
{
public:
    void DrawText(const char16_t*, s32, s32, const TextDrawParams&, u32, bool, float) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    GAllocator = &GFontAllocator;
    fixtures::SpanFileSystem Files(Data, Size);
    SceneManager* Manager = fixtures::StartSceneRuntime(Files);
    {
        UiPath Path;
        Path.Set("ui\\fonts\\Menu.pyf");
        FuzzFont* Font = new FuzzFont;
        if (Font) Font->Load(&Path, "Menu", nullptr);
        delete Font;
    }
    fixtures::StopSceneRuntime(Manager);
    return 0;
}
