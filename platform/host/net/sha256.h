// SHA-256 (FIPS 180-4) of a byte string, for the host's ad hoc beacons: a
// station proves its leaving with the preimage of the key its beacons
// carried. One call per digest; about a microsecond for a short input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host
{
std::array<uint8_t, 32> Sha256(const uint8_t* Bytes, size_t Size);
} // namespace host
