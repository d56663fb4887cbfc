#include "engine/render/platform_render.h"
#include "engine/render/projector_render_info.h"

FTransformStateHost* GTransformState = nullptr;
FRenderPaletteHost* GRenderPalette = nullptr;
FOfflineDisplayListHost* GOfflineDisplayLists = nullptr;
FTextureSetUpHost* GTextureSetUp = nullptr;
FStaticMeshDrawHost* GStaticMeshDrawHost = nullptr;

