// The engine package's static start-up: everything the engine needs before
// the program's main routine that C++ does not construct by itself.
#include "engine/runtime/engine_package.h"

#include "core/math/math_constants.h"
#include "engine/render/scene_memory_stack.h"

#include <cstdlib>

namespace
{
constexpr float kHalfRoot2 = 0.70710677f;
} // namespace

const FEngineConstants GEngineConstants = {
    {0.0f, 0.0f, 0.0f, 262144.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}},
    {{kHalfRoot2, kHalfRoot2, 0, 0},
     {-kHalfRoot2, kHalfRoot2, 0, 0},
     {-kHalfRoot2, -kHalfRoot2, 0, 0},
     {kHalfRoot2, -kHalfRoot2, 0, 0}},
};

FMatrix GEngineMatrix;

namespace
{
// The scene memory stack exists before the engine starts and gives its unused
// chunks back at exit. The event names, the native registrations, the map
// table and the solid-colour textures are C++ objects of their own units.
struct FEnginePackageStart
{
    FEnginePackageStart()
    {
        SceneMemoryStack::Construct();
        std::atexit([] { SceneMemoryStack::Destruct(&GSceneMemoryStack, 0); });
        InitMathConstantTables(); // the identity may not be written yet
        GEngineMatrix = GIdentityMatrix;
    }
} GEnginePackageStart;
} // namespace
