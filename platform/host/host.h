// Everything of the host layer with one include.
#pragma once

#include "platform/host/host_clock.h"
#include "platform/host/host_memory.h"
