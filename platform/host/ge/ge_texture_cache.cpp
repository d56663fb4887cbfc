// The decoded copies of small textures in main memory that filtered spans
// read: up to sixteen, each keyed by the texture's address, size, format,
// layout and palette and holding the bytes it was decoded from. Draws write
// only video memory, so a copy stays right until a transfer or the program
// writes; then the epoch moves on and each copy is compared with memory
// before its next use and decoded again if it differs.
#include "platform/host/ge/ge_texel.h"

#include "platform/host/ge/ge_executor.h"
#include "platform/host/kernel/host_memory.h"

#include <cstring>

namespace host::ge
{
#if defined(HALVORN_GE_SIMD)
namespace
{
// The decoded copies: the key they were made for, the source bytes and
// palette colours they were decoded from, and the texels.
struct DecodedTexture
{
    bool Used = false;
    uint64_t Id = 0;      // changes with every decoding
    uint64_t Checked = 0; // the epoch in which Source last matched memory
    uint64_t LastUse = 0;
    const uint8_t* Data = nullptr;
    uint32_t Bytes = 0, BufferWidth = 0;
    int32_t Format = 0, Width = 0, Height = 0;
    bool Swizzled = false;
    uint32_t Lookup[256];
    alignas(16) uint8_t Source[kDecodedSource];
    alignas(16) uint32_t Texels[(kDecodedSide + 1) * (kDecodedSide + 1)];
};
constexpr int32_t kDecodedSlots = 16;
DecodedTexture GDecoded[kDecodedSlots];
// Keyed by console addresses, as a hardware cache is, and compared with
// memory before a use once anything may have written there.
const bool GDecodedIsHardware = (host::MarkHardwareState(GDecoded, sizeof(GDecoded)), true);
uint64_t GEpoch = 1, GDecodedUses = 0, GDecodings = 0;
bool GDecodedAllowed = false;

// Entries of Lookup an indexed format reads.
inline uint32_t LookupEntries(int32_t Format)
{
    return Format == 4 ? 16 : Format == 5 ? 256 : 0;
}

template <int Format, bool Swizzled> void DecodeTexels(const TextureUnit& T, uint32_t* Into)
{
    const uint32_t Width = uint32_t(T.Width), Stride = Width + 1;
    for (uint32_t Y = 0; Y < uint32_t(T.Height); ++Y)
    {
        uint32_t* Row = Into + Y * Stride;
        for (uint32_t X = 0; X < Width; ++X)
            Row[X] = FetchT<Format, Swizzled>(T, X, Y);
        Row[Width] = Row[0];
    }
    std::memcpy(Into + uint32_t(T.Height) * Stride, Into, Stride * 4);
}

template <int Format> void DecodeTexels(const TextureUnit& T, uint32_t* Into)
{
    if (T.Swizzled)
        DecodeTexels<Format, true>(T, Into);
    else
        DecodeTexels<Format, false>(T, Into);
}

// E made T's copy from T's bytes as they are now.
void Decode(DecodedTexture& E, const TextureUnit& T)
{
    ++Counters().Decodings;
    E.Used = true;
    E.Id = ++GDecodings;
    E.Checked = GEpoch;
    E.Data = T.Data;
    E.Bytes = T.Bytes;
    E.BufferWidth = T.BufferWidth;
    E.Format = T.Format;
    E.Width = T.Width;
    E.Height = T.Height;
    E.Swizzled = T.Swizzled;
    std::memcpy(E.Lookup, T.Lookup, LookupEntries(T.Format) * 4);
    std::memcpy(E.Source, T.Data, T.Bytes);
    switch (T.Format)
    {
    case 0:
        return DecodeTexels<0>(T, E.Texels);
    case 1:
        return DecodeTexels<1>(T, E.Texels);
    case 2:
        return DecodeTexels<2>(T, E.Texels);
    case 3:
        return DecodeTexels<3>(T, E.Texels);
    case 4:
        return DecodeTexels<4>(T, E.Texels);
    default:
        return DecodeTexels<5>(T, E.Texels);
    }
}

bool Matches(const DecodedTexture& E, const TextureUnit& T)
{
    return E.Used && E.Data == T.Data && E.Bytes == T.Bytes && E.BufferWidth == T.BufferWidth &&
           E.Format == T.Format && E.Width == T.Width && E.Height == T.Height && E.Swizzled == T.Swizzled &&
           std::memcmp(E.Lookup, T.Lookup, LookupEntries(T.Format) * 4) == 0;
}
} // namespace

// T's decoded copy, up to date: the one it used last while that was not
// decoded again for another, else one made for the same bytes and palette,
// else a new one in the slot used longest ago. A copy not compared with
// memory in this epoch is compared first and decoded again if it differs.
const uint32_t* DecodedTexels(const TextureUnit& T)
{
    DecodedTexture* Found = nullptr;
    if (T.DecodedSlot >= 0 && GDecoded[T.DecodedSlot].Used && GDecoded[T.DecodedSlot].Id == T.DecodedId)
        Found = &GDecoded[T.DecodedSlot];
    for (int32_t I = 0; !Found && I < kDecodedSlots; ++I)
        if (Matches(GDecoded[I], T)) Found = &GDecoded[I];
    if (!Found)
    {
        Found = &GDecoded[0];
        for (DecodedTexture& E : GDecoded)
            if (!E.Used || (Found->Used && E.LastUse < Found->LastUse)) Found = &E;
        Decode(*Found, T);
    }
    else if (Found->Checked != GEpoch)
    {
        if (std::memcmp(Found->Source, T.Data, T.Bytes) == 0)
            Found->Checked = GEpoch;
        else
            Decode(*Found, T);
    }
    Found->LastUse = ++GDecodedUses;
    T.DecodedSlot = int32_t(Found - GDecoded);
    T.DecodedId = Found->Id;
    T.Decoded = Found->Texels;
    return Found->Texels;
}

bool DecodedTexturesAllowed()
{
    return GDecodedAllowed;
}
#endif

void TexturesMayHaveChanged()
{
#if defined(HALVORN_GE_SIMD)
    ++GEpoch;
#endif
}

bool AllowDecodedTextures(bool Allow)
{
#if defined(HALVORN_GE_SIMD)
    const bool Was = GDecodedAllowed;
    GDecodedAllowed = Allow;
    return Was;
#else
    (void)Allow;
    return false;
#endif
}

void ForgetDecodedTextures()
{
#if defined(HALVORN_GE_SIMD)
    for (DecodedTexture& E : GDecoded)
        E.Used = false;
    ++GEpoch;
#endif
}
} // namespace host::ge
