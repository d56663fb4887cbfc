// Everything of the host layer with one include.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/kernel/psp_rtc.h"
#include "platform/host/kernel/psp_types.h"
#include "platform/host/files/psp_umd.h"
