// The console's static-mesh actor draw as the engine reaches it: the actor
// drawing, the level frame and the static-mesh group call it through
// GStaticMeshDrawHost, and it hands the draw to the render interface. The
// render device installs it while its render interface exists.
#pragma once

#include "engine/render/platform_render.h"

class FPSPStaticMeshDrawHost final : public FStaticMeshDrawHost
{
public:
    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh) override;
};

extern FPSPStaticMeshDrawHost GPSPStaticMeshDrawHost;
