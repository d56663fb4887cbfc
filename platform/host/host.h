// Everything of the host layer with one include.
#pragma once

#include "platform/host/host_clock.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_audio.h"
#include "platform/host/psp_ctrl.h"
#include "platform/host/psp_display.h"
#include "platform/host/psp_ge.h"
#include "platform/host/psp_gu.h"
#include "platform/host/psp_io.h"
#include "platform/host/psp_kernel.h"
#include "platform/host/psp_mpeg.h"
#include "platform/host/psp_power.h"
#include "platform/host/psp_rtc.h"
#include "platform/host/psp_types.h"
#include "platform/host/psp_umd.h"
