// Everything of the console platform layer with one include: launcher, client
// and viewport, save data, network, movies, render device (the engine comes
// with it).
#pragma once

#include "engine/engine.h"

#include "platform/psp/communication_structure.h"
#include "platform/psp/display_list_manager.h"
#include "platform/psp/launcher_arena.h"
#include "platform/psp/launcher_callbacks.h"
#include "platform/psp/launcher_command_line.h"
#include "platform/psp/launcher_main_loop.h"
#include "platform/psp/launcher_memory.h"
#include "platform/psp/loading_screen.h"
#include "platform/psp/memory_image.h"
#include "platform/psp/movie_files.h"
#include "platform/psp/movie_player.h"
#include "platform/psp/psp_client.h"
#include "platform/psp/render_backend.h"
#include "platform/psp/render_device.h"
#include "platform/psp/render_effects.h"
#include "platform/psp/render_ge_helpers.h"
#include "platform/psp/render_interface.h"
#include "platform/psp/render_lighting.h"
#include "platform/psp/render_palette.h"
#include "platform/psp/render_state.h"
#include "platform/psp/subtitle_manager.h"
