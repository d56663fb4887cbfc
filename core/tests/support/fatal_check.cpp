#include "core/tests/support/fatal_check.h"
