#include "engine/render/platform_render.h"

FTransformStateHost* GTransformState = nullptr;
FRenderPaletteHost* GRenderPalette = nullptr;
FOfflineDisplayListHost* GOfflineDisplayLists = nullptr;
FTextureSetUpHost* GTextureSetUp = nullptr;
