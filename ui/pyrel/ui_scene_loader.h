// The scene loader: the visitor that reads one scene file's records into the
// objects the factories make. It lives for one file.
#pragma once

#include "ui/pyrel/ui_symbols.h"

namespace pyrel
{
class UiPathBase;

class SceneLoader : public UiVisitor
{
public:
    // Scene: the scene being read; BasePath: the scene file's path, against
    // which the file's relative names resolve; Scenes: the loaded scenes that
    // references may name. None is owned.
    SceneLoader(Scene* InScene, UiPathBase* InBasePath, SceneList* InScenes)
        : LoadedScene(InScene), BasePath(InBasePath), Scenes(InScenes)
    {
    }

    Scene* LoadedScene;
    UiPathBase* BasePath;
    SceneList* Scenes;
};
} // namespace pyrel
