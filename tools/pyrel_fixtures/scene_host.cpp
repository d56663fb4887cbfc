/*
 * Sets up and takes down the UI runtime around one block of bytes. The file system hands out files
 * that all read that block, so a scene and anything it opens see the same data. Start installs the
 * globals before it creates the manager, and each start needs a matching stop.
 */
#include "tools/pyrel_fixtures/scene_host.h"

#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/base/ui_curves.h"

#include <cstring>

namespace pyrel::fixtures
{
namespace
{
class SpanFile final : public UiFile
{
public:
    SpanFile(const u8* InData, size_t InSize) : Data(InData), Size(InSize) {}
    s32 Open(UiPathBase&) override
    {
        // Rewinds, so a file opened again reads from the beginning.
        At = 0;
        return 1;
    }
    void Close() override {}
    s32 Read(void* Buffer, u32 Count) override
    {
        // Clipped to what is left: with 10 bytes, 8 of them read, a request for 4 delivers 2 and
        // the next one 0. At never passes Size, so the subtraction cannot wrap.
        const size_t Delivered = Count < Size - At ? Count : Size - At;
        if (Delivered) std::memcpy(Buffer, Data + At, Delivered);
        At += Delivered;
        return s32(Delivered);
    }
    // A span too large for the signed result reports -1.
    s32 GetSize() override { return Size <= 0x7FFFFFFF ? s32(Size) : -1; }

private:
    const u8* Data;
    size_t Size;
    size_t At = 0;
};
} // namespace

UiFile* SpanFileSystem::CreateFile(s32)
{
    return new SpanFile(Data, Size);
}

UiPathBase* SpanFileSystem::CreatePath(s32)
{
    return new UiPath;
}

bool FixtureBitmap::Load(Scene*, UiPathBase*, const char*)
{
    // A fixed size gives elements usable dimensions without any image being read.
    Width = 64;
    Height = 64;
    return true;
}

FontBase* ExternalFontFactory::CreateResource(s32 Kind)
{
    return Kind == FONT_External ? new ExternalFont : nullptr;
}

SceneManager* StartSceneRuntime(UiFileSystem& Files)
{
    InstallFileSystem(&Files);
    InstallFactoryRegistry(new DefaultSceneFactory, new DefaultSymbolFactory, new DefaultBehaviourFactory,
                           new DefaultKeyframeFactory, new DefaultKeyFactory, new FixtureElementFactory,
                           new DefaultVisitorFactory, new DefaultActionFactory, new DefaultReaderFactory,
                           new DefaultSpareFactory, new DefaultStringTableFactory);
    g_UiCurveTables = new CurveTables;
    CreateResourceManager(new ExternalFontFactory);
    return new SceneManager;
}

void StopSceneRuntime(SceneManager* Manager)
{
    delete Manager;
    DestroyResourceManager();
    delete g_UiCurveTables;
    // Cleared so that the global does not keep pointing at the deleted tables.
    g_UiCurveTables = nullptr;
    ClearFactoryRegistry();
    ClearFileSystem();
}
} // namespace pyrel::fixtures
