// Fuzz target: a UI scene file (".pyb") loads through the scene manager with
// the runtime's factories, as the game loads its menus: every record, the
// references between them, the reference check and the link registry. An
// input that loads is loaded a second time under another path, so that its
// references into an already loaded scene resolve too; then everything is
// unloaded.
#include "core/tests/support/memory_file_manager.h"
#include "tools/pyrel_fixtures/scene_host.h"

#include <cstdint>

using namespace pyrel;

namespace
{
// The UI runtime allocates through the engine allocator: serve it from the C library.
FCLibraryAllocator GSceneAllocator;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    GAllocator = &GSceneAllocator;
    fixtures::SpanFileSystem Files(Data, Size);
    SceneManager* Manager = fixtures::StartSceneRuntime(Files);

    UiPath First, Second;
    First.Set("ui\\menu.pyb");
    Second.Set("ui\\menus\\again.pyb");
    s32 Error = 0;
    if (Scene* Loaded = Manager->LoadSceneFile(First, Error))
    {
        Scene* Again = Manager->LoadSceneFile(Second, Error);
        Manager->UnloadScene(Loaded);
        if (Again) Manager->UnloadScene(Again);
    }
    fixtures::StopSceneRuntime(Manager);
    return 0;
}
