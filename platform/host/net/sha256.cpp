/*
 * Hashes a byte string in 64-byte blocks, each folded into eight 32-bit words that carry the
 * result from block to block. Sha256 sets those words, runs Compress over the whole blocks in
 * place, then over a padded copy of the rest, so blocks must go in order. It keeps no state
 * between calls.
 */
#include "platform/host/net/sha256.h"

#include <cstring>

namespace host
{
namespace
{
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// N must stay within 1 to 31, since a shift by 32 is undefined; the callers here pass 2 to 25.
uint32_t Rotate(uint32_t V, int N)
{
    return (V >> N) | (V << (32 - N));
}

void Compress(uint32_t (&State)[8], const uint8_t* Block)
{
    uint32_t W[64];
    // Built byte by byte, so neither the host's byte order nor the alignment of Block matters.
    for (int I = 0; I < 16; ++I)
        W[I] = uint32_t(Block[4 * I]) << 24 | uint32_t(Block[4 * I + 1]) << 16 |
               uint32_t(Block[4 * I + 2]) << 8 | uint32_t(Block[4 * I + 3]);
    for (int I = 16; I < 64; ++I)
    {
        const uint32_t S0 = Rotate(W[I - 15], 7) ^ Rotate(W[I - 15], 18) ^ (W[I - 15] >> 3);
        const uint32_t S1 = Rotate(W[I - 2], 17) ^ Rotate(W[I - 2], 19) ^ (W[I - 2] >> 10);
        W[I] = W[I - 16] + S0 + W[I - 7] + S1;
    }
    uint32_t A = State[0], B = State[1], C = State[2], D = State[3], E = State[4], F = State[5], G = State[6],
             H = State[7];
    for (int I = 0; I < 64; ++I)
    {
        const uint32_t T1 =
            H + (Rotate(E, 6) ^ Rotate(E, 11) ^ Rotate(E, 25)) + ((E & F) ^ (~E & G)) + kRound[I] + W[I];
        const uint32_t T2 = (Rotate(A, 2) ^ Rotate(A, 13) ^ Rotate(A, 22)) + ((A & B) ^ (A & C) ^ (B & C));
        // The order matters: each word takes its neighbour's old value before that neighbour is
        // overwritten.
        H = G;
        G = F;
        F = E;
        E = D + T1;
        D = C;
        C = B;
        B = A;
        A = T1 + T2;
    }
    const uint32_t Add[8] = {A, B, C, D, E, F, G, H};
    for (int I = 0; I < 8; ++I)
        State[I] += Add[I];
}
} // namespace

std::array<uint8_t, 32> Sha256(const uint8_t* Bytes, size_t Size)
{
    uint32_t State[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    size_t Done = 0;
    // Done never passes Size, so the subtraction cannot wrap.
    for (; Size - Done >= 64; Done += 64)
        Compress(State, Bytes + Done);
    // The tail, the 0x80 marker, zeros and the length in bits (big-endian).
    uint8_t Tail[128] = {};
    const size_t Left = Size - Done;
    // With Size 0, Bytes is never read and may be null.
    if (Left) std::memcpy(Tail, Bytes + Done, Left);
    Tail[Left] = 0x80;
    // The marker and length need 9 bytes: 55 left over fill one block, 56 need a second.
    const size_t TailSize = Left < 56 ? 64 : 128;
    const uint64_t Bits = uint64_t(Size) * 8;
    for (int I = 0; I < 8; ++I)
        Tail[TailSize - 1 - I] = uint8_t(Bits >> (8 * I));
    for (size_t At = 0; At < TailSize; At += 64)
        Compress(State, Tail + At);
    std::array<uint8_t, 32> Digest;
    // High byte first: a word 0xba7816bf comes out as ba 78 16 bf.
    for (int I = 0; I < 8; ++I)
        for (int J = 0; J < 4; ++J)
            Digest[size_t(4 * I + J)] = uint8_t(State[I] >> (24 - 8 * J));
    return Digest;
}
} // namespace host
