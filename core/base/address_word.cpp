/*
 * Turns an address that does not fit a 32-bit word into a fatal error that prints it.
 */
#include "core/base/address_word.h"

#include "core/base/trace.h"

void appAddressWordFault(const void* Address)
{
    appFatalError("address %p does not fit in a 32-bit word", Address);
}
