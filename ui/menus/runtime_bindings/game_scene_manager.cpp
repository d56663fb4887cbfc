/*
 * Builds the set of objects the UI runtime works with and ties their life to one scene manager.
 * CreateUiRuntime fills the empty host slots and passes the full set to the GameSceneManager
 * constructor, which installs it in the runtime's globals; the destructor takes it down again. In
 * between, the factories decide which game classes stand behind images, rectangles, bitmaps, fonts
 * and scene loaders. Because the installed state is global, it belongs to one manager at a time.
 */
#include "ui/menus/runtime_bindings/game_scene_manager.h"

#include "ui/menus/runtime_bindings/game_drawing.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/menus/runtime_bindings/game_matrix_stack.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/base/ui_curves.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/files/ui_file_system.h"

using namespace pyrel;

GameSceneManager::GameSceneManager(const UiHostObjects& Host)
{
    // Takes eleven of the thirteen host objects; Resources and Files are installed by their own
    // calls below.
    InstallFactoryRegistry(Host.Scenes, Host.Symbols, Host.Behaviours, Host.Keyframes, Host.Keys,
                           Host.Elements, Host.Visitors, Host.Actions, Host.Readers, Host.Spare,
                           Host.StringTables);
    Matrices = new GameMatrixStack;
    InstallMatrixStack(Matrices);
    g_UiCurveTables = new CurveTables;
    CreateResourceManager(Host.Resources);
    InstallFileSystem(Host.Files);
}

GameSceneManager::~GameSceneManager()
{
    // The clears only null their globals: what was installed is deleted here.
    // The matrix stack global is cleared only while it still holds this
    // manager's stack.
    if (g_UiMatrixStack == Matrices) ClearMatrixStack();
    // The global was compared and cleared first, so it is not left pointing at this stack once the
    // memory is gone.
    delete Matrices;
    Matrices = nullptr;
    DestroyResourceManager();
    delete g_UiCurveTables;
    g_UiCurveTables = nullptr;
    ClearFactoryRegistry();
    // The delete has to come before ClearFileSystem: once the global is null, the pointer to the
    // file system would be lost and the object would leak.
    delete g_UiFileSystem;
    ClearFileSystem();
}

void GameSceneManager::SetViewport(void* InViewport)
{
    // The cast is unchecked, so the caller must pass a UViewport. Once one is stored, this method
    // can replace it but not clear it.
    if (InViewport) Viewport = static_cast<UViewport*>(InViewport);
}

Element* GameElementFactory::CreateImage()
{
    return new GameImageElement;
}

Element* GameElementFactory::CreateRectShape()
{
    return new GameRectShapeElement;
}

Bitmap* GameElementFactory::CreateBitmap()
{
    // A new bitmap has a null Texture until its Load finds one.
    return new EngineBitmap;
}

UiVisitor* GameVisitorFactory::CreateSceneLoader(Scene* LoadedScene, UiPathBase* BasePath, SceneList* Scenes)
{
    return new GameSceneLoader(LoadedScene, BasePath, Scenes);
}

FontBase* GameResourceFactory::CreateResource(s32 Kind)
{
    switch (Kind)
    {
    case FONT_Pixmap:
        // A GameFont starts without a page table; its LoadPageImages builds one on the first call.
        return new GameFont;
    case FONT_External:
        return new ExternalFont;
    default:
        return nullptr;
    }
}

namespace
{
// The argument itself, or a new default object when it is null.
template <class Default, class Interface> Interface* OrDefault(Interface* Given)
{
    // Interface is deduced from the argument's pointer type, so a null argument still selects the
    // right slot type, and nothing is allocated for a slot the caller filled.
    return Given ? Given : new Default;
}
} // namespace

GameSceneManager* CreateUiRuntime(SceneFactory* Scenes, SymbolFactory* Symbols, BehaviourFactory* Behaviours,
                                  KeyframeFactory* Keyframes, KeyFactory* Keys, ElementFactory* Elements,
                                  VisitorFactory* Visitors, ActionFactory* Actions, ReaderFactory* Readers,
                                  SpareFactory* Spare, StringTableFactory* StringTables, UiFileSystem* Files,
                                  ResourceFactory* Resources)
{
    // The entries must follow the field order of UiHostObjects. Example: a null Elements becomes a
    // GameElementFactory, so images in scenes are made as GameImageElement, while a caller's own
    // factory is kept as it is.
    const UiHostObjects Host{OrDefault<DefaultSceneFactory>(Scenes),
                             OrDefault<DefaultSymbolFactory>(Symbols),
                             OrDefault<DefaultBehaviourFactory>(Behaviours),
                             OrDefault<DefaultKeyframeFactory>(Keyframes),
                             OrDefault<DefaultKeyFactory>(Keys),
                             OrDefault<GameElementFactory>(Elements),
                             OrDefault<GameVisitorFactory>(Visitors),
                             OrDefault<DefaultActionFactory>(Actions),
                             OrDefault<DefaultReaderFactory>(Readers),
                             OrDefault<DefaultSpareFactory>(Spare),
                             OrDefault<DefaultStringTableFactory>(StringTables),
                             OrDefault<GameFileSystem>(Files),
                             OrDefault<GameResourceFactory>(Resources)};
    // On success the manager's destructor answers for the host objects. The cleanup below runs
    // only when new gave null, before any constructor code installed something.
    if (GameSceneManager* Manager = new GameSceneManager(Host)) return Manager;
    // Nothing owns the host objects without a manager: they go, as the
    // runtime's uninstalls would have deleted them.
    for (void* Plain : {static_cast<void*>(Host.Scenes), static_cast<void*>(Host.Symbols),
                        static_cast<void*>(Host.Behaviours), static_cast<void*>(Host.Keyframes),
                        static_cast<void*>(Host.Keys), static_cast<void*>(Host.Elements),
                        static_cast<void*>(Host.Actions), static_cast<void*>(Host.Spare),
                        static_cast<void*>(Host.StringTables), static_cast<void*>(Host.Resources)})
        UiFree(Plain);
    // These three are released with delete, which runs their destructors, while the objects in the
    // list above only have their memory handed back through UiFree. A slot that is null is skipped
    // by delete.
    delete Host.Visitors;
    delete Host.Readers;
    delete Host.Files;
    return nullptr;
}
