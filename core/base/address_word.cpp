#include "core/base/address_word.h"

#include <cstdio>
#include <cstdlib>

void appAddressWordFault(const void* Address)
{
    std::fprintf(stderr, "address %p does not fit in a 32-bit word\n", Address);
    std::abort();
}
