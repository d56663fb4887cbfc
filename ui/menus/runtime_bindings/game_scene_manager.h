// The game's side of the UI runtime's host contract: the scene manager
// subclass that installs the host objects (factory registry, resource
// manager, file system, curve tables) for its life and keeps the viewport the
// UI draws into, the game's element, visitor and resource factories, and
// CreateUiRuntime, which fills every host slot left null with its default.
// Every object here comes from UiAlloc ("PYREL"); the runtime owns what it
// is given and deletes it when the scene manager goes.
#pragma once

#include "ui/pyrel/scene/ui_default_factories.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/scene/ui_scene_loader.h"
#include "ui/pyrel/scene/ui_scene_manager.h"

class GameMatrixStack;
class UViewport;

// The thirteen host objects of the runtime, in CreateUiRuntime's order.
struct UiHostObjects
{
    pyrel::SceneFactory* Scenes;
    pyrel::SymbolFactory* Symbols;
    pyrel::BehaviourFactory* Behaviours;
    pyrel::KeyframeFactory* Keyframes;
    pyrel::KeyFactory* Keys;
    pyrel::ElementFactory* Elements;
    pyrel::VisitorFactory* Visitors;
    pyrel::ActionFactory* Actions;
    pyrel::ReaderFactory* Readers;
    pyrel::SpareFactory* Spare;
    pyrel::StringTableFactory* StringTables;
    pyrel::UiFileSystem* Files;
    pyrel::ResourceFactory* Resources;
};

class GameSceneManager final : public pyrel::SceneManager
{
public:
    // Installs the eleven factories as the factory registry, the game's
    // matrix stack, the curve tables, the resource manager over the resource
    // factory and the file system.
    explicit GameSceneManager(const UiHostObjects& Host);
    // Deletes what it installed and clears the globals, in the reverse order.
    ~GameSceneManager() override;

    // A null viewport keeps the stored one.
    void SetViewport(void* InViewport) override;
    void* GetViewport() override { return Viewport; }

    UViewport* Viewport = nullptr;
    // Owned; null when it could not be allocated.
    GameMatrixStack* Matrices = nullptr;
};

// The runtime's element factory with the game's images, rectangles and
// bitmaps (game_drawing.h, game_textures.h).
class GameElementFactory final : public pyrel::DefaultElementFactory
{
public:
    pyrel::Element* CreateImage() override;
    pyrel::Element* CreateRectShape() override;
    pyrel::Bitmap* CreateBitmap() override;
};

// The runtime's scene loader, unchanged: scene files load as it reads them.
class GameSceneLoader final : public pyrel::SceneLoader
{
public:
    using SceneLoader::SceneLoader;
};

class GameVisitorFactory final : public pyrel::VisitorFactory
{
public:
    pyrel::UiVisitor* CreateSceneLoader(pyrel::Scene* LoadedScene, pyrel::UiPathBase* BasePath,
                                        pyrel::SceneList* Scenes) override;
    pyrel::UiVisitor* CreateSpareVisitor2() override { return nullptr; }
    pyrel::UiVisitor* CreateSpareVisitor3() override { return nullptr; }
    pyrel::UiVisitor* CreateSpareVisitor4() override { return nullptr; }
    pyrel::UiVisitor* CreateSpareVisitor5() override { return nullptr; }
    pyrel::UiVisitor* CreateSpareVisitor6() override { return nullptr; }
    pyrel::UiVisitor* CreateSpareVisitor7() override { return nullptr; }
    pyrel::UiVisitor* CreateSpareVisitor8() override { return nullptr; }
};

// Fonts of kind 0 and image files of kind 2; null for every other kind.
class GameResourceFactory final : public pyrel::ResourceFactory
{
public:
    pyrel::FontBase* CreateResource(s32 Kind) override;
    pyrel::NamedFont* CreateNamedFont() override { return new pyrel::NamedFont; }
};

// The game's scene manager over the thirteen host objects in the order of
// GameSceneManager's constructor; a null argument gets its default object (a
// failed allocation leaves it null). Null when the manager itself cannot be
// allocated.
GameSceneManager* CreateUiRuntime(pyrel::SceneFactory* Scenes, pyrel::SymbolFactory* Symbols,
                                  pyrel::BehaviourFactory* Behaviours, pyrel::KeyframeFactory* Keyframes,
                                  pyrel::KeyFactory* Keys, pyrel::ElementFactory* Elements,
                                  pyrel::VisitorFactory* Visitors, pyrel::ActionFactory* Actions,
                                  pyrel::ReaderFactory* Readers, pyrel::SpareFactory* Spare,
                                  pyrel::StringTableFactory* StringTables, pyrel::UiFileSystem* Files,
                                  pyrel::ResourceFactory* Resources);
