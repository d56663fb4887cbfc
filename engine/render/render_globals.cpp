/*
 * Defines the global render backend pointer, which starts out null.
 */
#include "engine/render/platform_render.h"
#include "engine/render/projector_render_info.h"

FRenderBackend* GRenderBackend = nullptr;
