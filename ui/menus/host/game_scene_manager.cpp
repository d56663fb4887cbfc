#include "ui/menus/host/game_scene_manager.h"

#include "ui/menus/host/game_file_system.h"
#include "ui/pyrel/ui_actions.h"
#include "ui/pyrel/ui_curves.h"
#include "ui/pyrel/ui_element.h"
#include "ui/pyrel/ui_file_system.h"

using namespace pyrel;

GameSceneManager::GameSceneManager(SceneFactory* Scenes, SymbolFactory* Symbols, BehaviourFactory* Behaviours,
                                   KeyframeFactory* Keyframes, KeyFactory* Keys, ElementFactory* Elements,
                                   VisitorFactory* Visitors, ActionFactory* Actions, ReaderFactory* Readers,
                                   SpareFactory* Spare, StringTableFactory* StringTables, UiFileSystem* Files,
                                   ResourceFactory* Resources)
{
    InstallFactoryRegistry(Scenes, Symbols, Behaviours, Keyframes, Keys, Elements, Visitors, Actions, Readers,
                           Spare, StringTables);
    // Stand-in: no matrix stack is installed until the game's 16-level
    // matrix stack lands; elements are then drawn without transforms.
    g_UiCurveTables = new CurveTables;
    CreateResourceManager(Resources);
    InstallFileSystem(Files);
}

GameSceneManager::~GameSceneManager()
{
    // The clears only null their globals: what was installed is deleted here.
    DestroyResourceManager();
    delete g_UiCurveTables;
    g_UiCurveTables = nullptr;
    ClearFactoryRegistry();
    delete g_UiFileSystem;
    ClearFileSystem();
}

void GameSceneManager::SetViewport(void* InViewport)
{
    if (InViewport) Viewport = static_cast<UViewport*>(InViewport);
}

Element* GameElementFactory::CreateImage()
{
    // Stand-in: the runtime's IMAGE, which draws nothing, until the game's
    // image element lands.
    return new ImageElement;
}

Element* GameElementFactory::CreateRectShape()
{
    // Stand-in: the runtime's RECTSHAPE, which draws nothing, until the
    // game's rectangle element lands.
    return new RectShapeElement;
}

Bitmap* GameElementFactory::CreateBitmap()
{
    // Stand-in until the engine bitmap lands: no bitmap, so a scene that
    // carries bitmaps does not load.
    return nullptr;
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
        // Stand-in until the game's font lands: no font, so texts of a font
        // file are laid out and drawn without one.
        return nullptr;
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
    return Given ? Given : new Default;
}
} // namespace

GameSceneManager* CreateUiRuntime(SceneFactory* Scenes, SymbolFactory* Symbols, BehaviourFactory* Behaviours,
                                  KeyframeFactory* Keyframes, KeyFactory* Keys, ElementFactory* Elements,
                                  VisitorFactory* Visitors, ActionFactory* Actions, ReaderFactory* Readers,
                                  SpareFactory* Spare, StringTableFactory* StringTables, UiFileSystem* Files,
                                  ResourceFactory* Resources)
{
    Scenes = OrDefault<DefaultSceneFactory>(Scenes);
    Symbols = OrDefault<DefaultSymbolFactory>(Symbols);
    Behaviours = OrDefault<DefaultBehaviourFactory>(Behaviours);
    Keyframes = OrDefault<DefaultKeyframeFactory>(Keyframes);
    Keys = OrDefault<DefaultKeyFactory>(Keys);
    Elements = OrDefault<GameElementFactory>(Elements);
    Visitors = OrDefault<GameVisitorFactory>(Visitors);
    Actions = OrDefault<DefaultActionFactory>(Actions);
    Readers = OrDefault<DefaultReaderFactory>(Readers);
    Spare = OrDefault<DefaultSpareFactory>(Spare);
    StringTables = OrDefault<DefaultStringTableFactory>(StringTables);
    Files = OrDefault<GameFileSystem>(Files);
    Resources = OrDefault<GameResourceFactory>(Resources);
    GameSceneManager* Manager =
        new GameSceneManager(Scenes, Symbols, Behaviours, Keyframes, Keys, Elements, Visitors, Actions,
                             Readers, Spare, StringTables, Files, Resources);
    if (Manager) return Manager;
    // Nothing owns the host objects without a manager: they go, as the
    // runtime's uninstalls would have deleted them.
    for (void* Plain :
         {static_cast<void*>(Scenes), static_cast<void*>(Symbols), static_cast<void*>(Behaviours),
          static_cast<void*>(Keyframes), static_cast<void*>(Keys), static_cast<void*>(Elements),
          static_cast<void*>(Actions), static_cast<void*>(Spare), static_cast<void*>(StringTables),
          static_cast<void*>(Resources)})
        UiFree(Plain);
    delete Visitors;
    delete Readers;
    delete Files;
    return nullptr;
}
