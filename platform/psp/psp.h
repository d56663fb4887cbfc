// Everything of the console platform layer with one include: launcher, client
// and viewport, save data, network, movies, render device (the engine comes
// with it).
#pragma once

#include "engine/engine.h"

#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/launcher/launcher_memory.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/base/memory_image.h"
#include "platform/psp/movie/movie_files.h"
#include "platform/psp/movie/movie_player.h"
#include "platform/psp/movie/subtitle_manager.h"
#include "platform/psp/psp_client.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_device.h"
#include "platform/psp/render/render_effects.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_lighting.h"
#include "platform/psp/render/render_palette.h"
#include "platform/psp/render/render_state.h"
#include "platform/psp/render/render_backend.h"
