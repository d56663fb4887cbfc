// The program's launcher for the tests that run its entry in-process (the
// program entry, programs/program_entry.h, which their program links): its
// entry LauncherMain, its main as SampleDiscProgramEntry, and the headers the
// launcher itself includes.
#pragma once

#include "programs/program_entry.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/core_startup.h"
#include "core/io/file_io.h"
#include "core/io/file_manager_psp.h"
#include "core/io/link_list.h"
#include "core/memory/heap_allocator.h"
#include "core/object/utility_classes.h"
#include "core/package/linker.h"
#include "core/script/script.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/names.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/engine_classes.h"
#include "engine/runtime/native_lookup.h"
#include "engine/runtime/net_session.h"
#include "engine/render/level_render_frame.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/world/controller.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/kernel/psp_rtc.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/render/black_frame.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/base/host_pipe.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/launcher_engine.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/launcher/launcher_memory.h"
#include "platform/psp/launcher/launcher_startup.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/psp_client.h"
#include "platform/psp/render/render_device.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/save/save_game_device.h"
#include "platform/psp/launcher/state_hash_log.h"
#include "platform/psp/launcher/streaming_loader.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/psp/snd_output.h"
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// The programs' main, ProgramEntry.
int SampleDiscProgramEntry(int argc, char** argv);
