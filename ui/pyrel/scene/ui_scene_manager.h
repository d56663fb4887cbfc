// The scene manager: the root of the UI runtime. It owns the loaded scenes,
// the page stack and the runtime's global services (draw state, time-mode
// table, string-table registry, link registry), and it is the host's entry
// point for loading and unloading scene files. The host derives its own
// manager (adding a viewport), creates exactly one and publishes it as the
// active scene manager, through which page handlers and timeline actions
// reach the page stack.
// Costs: a load reads the file once; lookups of loaded scenes are linear.
#pragma once

#include "ui/pyrel/scene/ui_page_stack.h"

namespace pyrel
{
class UiPathBase;

// Results of a scene load.
enum ESceneLoadError : s32
{
    SCENELOAD_Ok = 0,
    SCENELOAD_NoLoader = 1,   // no scene loader could be created
    SCENELOAD_CannotOpen = 2, // the file cannot be opened
    SCENELOAD_NoScene = 3,    // no scene could be created
    SCENELOAD_BadMagic = 4,   // the file does not start with "PYREL"
    SCENELOAD_BadVersion = 5, // the version is not 17
    SCENELOAD_BadMark = 6,    // the mark's high byte is not 0xAB
    SCENELOAD_LinkFile = 7,   // a ".pyl" path: not a scene file
    SCENELOAD_BadRecords = 8, // a record is truncated or names a kind that does not exist
};

class SceneManager : public UiAllocated
{
public:
    // Creates the draw state, the time-mode table, the string-table registry
    // and the link registry and publishes them.
    SceneManager();
    // Destroys every scene with its copies, then the global services.
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Loads FileName resolved against BasePath.
    virtual Scene* LoadSceneRelative(UiPathBase& BasePath, const char* FileName, s32& Error);
    // Loads File, whose relative names resolve against BasePath; null with
    // Error set (ESceneLoadError) when the load fails, which leaves nothing
    // behind.
    virtual Scene* LoadScene(UiPathBase& BasePath, UiPathBase& File, s32& Error);
    // File is its own base path.
    virtual Scene* LoadSceneFile(UiPathBase& File, s32& Error);
    // Destroys the scene (whose pages are off the page stack), removes it
    // from the list and the registries and sets the pointer to null.
    virtual void UnloadScene(Scene*& Loaded);
    // The game's viewport; the runtime's manager keeps none.
    virtual void SetViewport(void* Viewport) { (void)Viewport; }
    virtual void* GetViewport() { return nullptr; }

    // Of the last load that made a scene: its unresolved references and the
    // file of the first shared font that could not be loaded (empty when all
    // loaded), for the host to report or refuse.
    u32 LastUnresolved = 0;
    UiString LastUnloadedFont;

    // In load order; owned.
    SceneList Scenes;
    PageStack Pages{true, true};
    u32 VirtualWidth = 640;
    u32 VirtualHeight = 480;
};
} // namespace pyrel
