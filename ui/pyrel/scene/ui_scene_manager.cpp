/*
 * Loads scene files into the list of live scenes, unloads them, and starts and ends the runtime's
 * global services. A load makes an empty scene, lets a loader fill it by visiting it, and lists it
 * only after its records were read without failure. Until then the load owns the scene, so an
 * early exit has to delete it and set the error code. The services are published before a load can
 * run and deleted after the scenes.
 */
#include "ui/pyrel/scene/ui_scene_manager.h"

#include "ui/pyrel/elements/ui_area_link.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/scene/ui_factory_registry.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/scene/ui_link_registry.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/scene/ui_scene_loader.h"
#include "ui/pyrel/text/ui_string_table.h"

namespace pyrel
{
SceneManager::SceneManager()
{
    g_UiDrawState = new DrawState;
    g_UiTimeModeTable =
        new TimeModeTable(new NoTimeChangeMode, new IndependentTimeMode, new SynchronizedTimeMode);
    g_UiStringTableRegistry = new StringTableRegistry;
    g_LinkRegistry = new LinkRegistry;
}

SceneManager::~SceneManager()
{
    // Copies live in other scenes than the one that caused them: take every
    // copy out before any scene goes, so none is destroyed with its holder.
    if (g_LinkRegistry)
        for (Scene* Loaded : Scenes)
            g_LinkRegistry->ReleaseCopies(Loaded);
    for (Scene* Loaded : Scenes)
        delete Loaded;
    Scenes.Release();
    // The services go only after the scenes, and each global becomes null so that a null check on
    // it does not see a deleted object.
    delete g_LinkRegistry;
    g_LinkRegistry = nullptr;
    delete g_UiDrawState;
    g_UiDrawState = nullptr;
    delete g_UiTimeModeTable;
    g_UiTimeModeTable = nullptr;
    delete g_UiStringTableRegistry;
    g_UiStringTableRegistry = nullptr;
}

Scene* SceneManager::LoadSceneRelative(UiPathBase& BasePath, const char* FileName, s32& Error)
{
    UiPathBase* Path = g_UiFileSystem ? g_UiFileSystem->CreatePath(UIFILE_Scene) : nullptr;
    if (!Path)
    {
        Error = SCENELOAD_CannotOpen;
        return nullptr;
    }
    // Only the file's own path is built here. Names inside the file still resolve against the
    // caller's BasePath, not against the new path.
    Path->SetRelative(BasePath, FileName);
    Scene* Loaded = LoadScene(BasePath, *Path, Error);
    delete Path;
    return Loaded;
}

Scene* SceneManager::LoadScene(UiPathBase& BasePath, UiPathBase& File, s32& Error)
{
    // Reset first, so a load that stops before the records are read reports 0 and no font instead
    // of the previous load's results.
    LastUnresolved = 0;
    LastUnloadedFont.Clear();
    Scene* Loaded = g_UiFactoryRegistry ? g_UiFactoryRegistry->CreateScene() : nullptr;
    // A scene that cannot be made is a failed load, reported as such.
    if (!Loaded)
    {
        Error = SCENELOAD_NoScene;
        return nullptr;
    }
    if (File.GetKind() == PATH_Pyl)
    {
        delete Loaded;
        Error = SCENELOAD_LinkFile;
        return nullptr;
    }
    UiString Text;
    File.GetText(Text);
    Loaded->SetPath(Text.CStr());

    SceneLoader* Loader =
        static_cast<SceneLoader*>(g_UiFactoryRegistry->CreateSceneLoader(Loaded, &BasePath, &Scenes));
    if (!Loader)
    {
        delete Loaded;
        Error = SCENELOAD_NoLoader;
        return nullptr;
    }
    Error = Loader->OpenSceneFile(File);
    // A failed open has already closed the file, so this exit does not call CloseSceneFile.
    if (Error != SCENELOAD_Ok)
    {
        delete Loaded;
        delete Loader;
        return nullptr;
    }
    Loaded->Accept(*Loader);
    // The loader's destructor expects a closed file, and its results must be taken before it is
    // deleted.
    Loader->CloseSceneFile();
    const bool Failed = Loader->HasFailed();
    LastUnresolved = Loader->ErrorCount;
    LastUnloadedFont.Set(Loader->UnloadedFont.CStr());
    delete Loader;
    // A truncated or malformed file leaves no half-read scene behind, and no pending link into it.
    if (Failed)
    {
        if (g_LinkRegistry)
        {
            g_LinkRegistry->BeginScene();
            g_LinkRegistry->ReleaseCopies(Loaded);
        }
        delete Loaded;
        Error = SCENELOAD_BadRecords;
        return nullptr;
    }

    // Listing the scene passes its ownership to the manager. When the list cannot grow, the scene
    // is still held here and must be deleted.
    if (!Scenes.Add(Loaded))
    {
        if (g_LinkRegistry) g_LinkRegistry->ReleaseCopies(Loaded);
        delete Loaded;
        Error = SCENELOAD_NoScene;
        return nullptr;
    }
    if (g_UiDrawState)
    {
        // The last successful load sets the screen size: after a 640x480 scene and then an 800x600
        // one it is 800x600, and unloading does not restore it.
        g_UiDrawState->ScreenWidth = Loaded->Width;
        g_UiDrawState->ScreenHeight = Loaded->Height;
    }
    if (Loaded->Strings && g_UiStringTableRegistry) g_UiStringTableRegistry->Add(Loaded->Strings);
    return Loaded;
}

Scene* SceneManager::LoadSceneFile(UiPathBase& File, s32& Error)
{
    return LoadScene(File, File, Error);
}

void SceneManager::UnloadScene(Scene*& Loaded)
{
    if (Loaded && Loaded->Strings && g_UiStringTableRegistry)
        g_UiStringTableRegistry->Remove(Loaded->Strings);
    // Repeats until no entry is left, so a scene listed twice leaves no pointer to deleted memory.
    while (Scenes.RemoveFirst(Loaded))
    {
    }
    if (g_LinkRegistry)
    {
        g_LinkRegistry->ReleaseCopies(Loaded);
        // Copies it holds for other scenes would go with it, shared children and all.
        g_LinkRegistry->ReleaseCopiesHeldBy(Loaded);
    }
    delete Loaded;
    Loaded = nullptr;
}
} // namespace pyrel
