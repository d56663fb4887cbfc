/*
 * Builds scene bytes for tests and feeds them to the runtime by two routes. Both put the bytes
 * into the in-memory file system first and then name them by path. Load leaves the work to the
 * scene manager, while Read drives a loader step by step to keep its counters. The fixture's
 * registry and resource manager must be in place before either runs.
 */
#include "ui/pyrel/tests/support/ui_scene_fakes.h"

#include "tools/pyrel_fixtures/scene_host.h"

#include "ui/pyrel/scene/ui_link_registry.h"
#include "ui/pyrel/scene/ui_scene_loader.h"

namespace pyrel::test
{
fixtures::SceneWriter BeginScene(u32 Symbols, std::string_view Name)
{
    fixtures::SceneWriter Writer;
    // Symbols is only written as a count; the test adds that many symbols itself before calling
    // EndScene.
    Writer.Header().SceneStart(Name).Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(Symbols);
    return Writer;
}

std::vector<u8> EndScene(fixtures::SceneWriter& Writer)
{
    Writer.StringTableFlag(0).SceneEnd();
    return Writer.Bytes;
}

void SceneFileTest::SetUp()
{
    SceneTest::SetUp();
    InstallFactoryRegistry(new DefaultSceneFactory, new DefaultSymbolFactory, new DefaultBehaviourFactory,
                           new DefaultKeyframeFactory, new DefaultKeyFactory,
                           new RecordingElementFactory(Created), new DefaultVisitorFactory,
                           new DefaultActionFactory, new DefaultReaderFactory, new DefaultSpareFactory,
                           new DefaultStringTableFactory);
    CreateResourceManager(new fixtures::ExternalFontFactory);
}

void SceneFileTest::TearDown()
{
    // The scenes go before the fonts they share and the factories.
    ClearActiveSceneManager();
    delete Manager;
    Manager = nullptr;
    DestroyResourceManager();
    ClearFactoryRegistry();
    SceneTest::TearDown();
}

Scene* SceneFileTest::Load(const std::vector<u8>& Bytes, s32& Error, const std::string& Path)
{
    Files.Put(Path, Bytes);
    UiPath File;
    File.Set(Path.c_str());
    return Manager->LoadSceneFile(File, Error);
}

LoaderResult SceneFileTest::Read(const std::vector<u8>& Bytes, const std::string& Path)
{
    Files.Put(Path, Bytes);
    UiPath File;
    File.Set(Path.c_str());
    LoaderResult Result;
    Scene* Loaded = g_UiFactoryRegistry->CreateScene();
    // The cast relies on the registry's loader being a SceneLoader, which gives access to its
    // failure state and counters.
    auto* Loader =
        static_cast<SceneLoader*>(g_UiFactoryRegistry->CreateSceneLoader(Loaded, &File, &Manager->Scenes));
    Result.Error = Loader->OpenSceneFile(File);
    if (Result.Error == SCENELOAD_Ok)
    {
        Loaded->Accept(*Loader);
        Loader->CloseSceneFile();
        // Records can fail after a successful open, so the loader is asked again once the scene
        // has been walked.
        if (Loader->HasFailed()) Result.Error = SCENELOAD_BadRecords;
    }
    // Copied out now because the loader is deleted next.
    Result.ErrorCount = Loader->ErrorCount;
    Result.ScratchCapacity = Loader->ScratchCapacity;
    delete Loader;
    if (Result.Error != SCENELOAD_Ok)
    {
        g_LinkRegistry->BeginScene();
        delete Loaded;
        return Result;
    }
    // Only a scene read whole gets here; a failed one was deleted above and Loaded stays null in
    // the result.
    Manager->Scenes.Add(Loaded);
    Result.Loaded = Loaded;
    return Result;
}
} // namespace pyrel::test
