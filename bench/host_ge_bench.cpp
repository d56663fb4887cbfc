// The software GE: the sample disc's main menu as the multiplayer program
// draws it (a recorded list, below), a synthetic menu frame heavier on
// sprites (the copy of the last frame into the 16-bit display buffer in
// eight dithered, filtered strips, a clear, a stretched background, blended
// panels and 400 blended glyphs from a 4-bit font) and a frame of 10,000
// textured, lit, fogged, depth-tested triangles (an indexed grid in
// perspective, 16-bit positions, 8-bit normals, a swizzled 8-bit texture,
// one directional and one point light). Items are frames. The floor is a
// plain fill of the 480 x 272 32-bit frame buffer; the interleaved
// comparison prints each frame's ratio to it.
//
// host_ge_bench_front_end.inc holds the main menu's list (with the memory it
// reads) as the GE recorded it in a headless run of the front end:
//   HALVORN_ROOT=out/disc HALVORN_PAD_SCRIPT=out/disc/front_end.pad HALVORN_SCREEN=headless
//   HALVORN_GE_CAPTURE=front_end.bin HALVORN_GE_CAPTURE_LIST=150
//   out/programs/HALVORN_PSP_M LvS00A1_Menu.vnt -framelimit 300
//   xxd -i front_end.bin > bench/host_ge_bench_front_end.inc
// HALVORN_GE_BENCH_PNG=<file> writes the menu frame the replay draws;
// HALVORN_GE_BENCH_HASH=1 prints a hash of video memory after each frame
// kind, drawn once in a fresh process (a change to the GE that should not
// change its output keeps the three hashes).
// The recorded frame (BM_RecordedFrame, hashed too) is the list that
// HALVORN_GE_BENCH_CAPTURE=<file> names, recorded as above; without it, the
// single-player program of this build records its 150th list at start-up,
// drawing the sample disc's box room headless on a copy of the disc (a level
// frame with its screen effects: too large a recording to keep here).
#include "bench/peer_comparison.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_executor.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
#include "bench/host_ge_bench_front_end.inc"

// The vertices that sceGuGetMemory hands out come from this memory too, so it must hold a frame's
// commands and its sprites: the 800 glyph vertices alone take 12,800 bytes.
constexpr uint32_t kListBytes = 1024 * 1024;
// The three buffers follow one another without a gap, each 512 pixels by 272 rows: the 16-bit
// display buffer takes 512 * 272 * 2 = 0x44000 bytes, the 32-bit draw buffer the next 0x88000,
// which ends at 0xCC000, where the 16-bit depth buffer starts. A change to one size or format
// moves the offsets after it.
constexpr uint32_t kDrawOffset = 0x44000, kDisplayOffset = 0, kDepthOffset = 0xCC000;

// Hands out pieces of one block in order and takes none back, so callers keep what they take for
// the life of the program, and all they take together must fit the 4 MiB that Scratch carves.
struct Memory
{
    uint32_t* List;
    uint8_t* Data;
    size_t Used = 0;
    template <typename T> T* Take(size_t Bytes)
    {
        // Rounds the offset up to the next multiple of 64 (103,020 becomes 103,040). The block
        // itself starts on a 64-byte boundary, so each address does too, which covers the 16 bytes
        // the GE wants for textures and palettes.
        Used = (Used + 63) & ~size_t(63);
        T* At = reinterpret_cast<T*>(Data + Used);
        Used += Bytes;
        return At;
    }
};

// Carved at the first call and shared by both drawn frames, which record into the same list in
// turn. The first call has to come after host::MemoryInit.
Memory& Scratch()
{
    static Memory M{static_cast<uint32_t*>(host::CarveUserMemory(kListBytes, 64, "GE bench list")),
                    static_cast<uint8_t*>(host::CarveUserMemory(4 * 1024 * 1024, 64, "GE bench data"))};
    return M;
}

// The pictures are computed once and reused, so a frame's cost is the drawing and not the making
// of its textures.
struct FrontEnd
{
    uint32_t* Background; // 256 x 256 T8
    uint8_t* Font;        // 256 x 128 T4
    uint32_t* Palette;    // 256 entries
    FrontEnd()
    {
        Memory& M = Scratch();
        Palette = M.Take<uint32_t>(1024);
        // Red is I, green 255 - I, blue the low byte of 3 * I. The alpha of the first 16 entries
        // climbs from 0 to 255 in steps of 17, which gives the 4-bit font see-through and solid
        // texels; entry 5 is 0x550FFA05. The rest are opaque.
        for (uint32_t I = 0; I < 256; ++I)
            Palette[I] = I | (255 - I) << 8 | (I * 3 & 255) << 16 | (I < 16 ? I * 17 : 255u) << 24;
        auto* Bg = M.Take<uint8_t>(256 * 256);
        // Each texel is its row xor its column (row 3, column 5 gives 6), stored in plain row
        // order to match the unswizzled texture mode it is drawn with.
        for (uint32_t I = 0; I < 256 * 256; ++I)
            Bg[I] = uint8_t((I >> 8) ^ I);
        Background = reinterpret_cast<uint32_t*>(Bg);
        Font = M.Take<uint8_t>(256 * 128 / 2);
        // 256 * 64 bytes hold the 256 x 128 texels, two to a byte. The product wraps at 32 bits
        // and its top byte is kept, so neighbouring texels differ: I = 1 gives 0x9E.
        for (uint32_t I = 0; I < 256 * 64; ++I)
            Font[I] = uint8_t(I * 2654435761u >> 24);
    }
};

// The GE reads texture coordinates, colour and position in this fixed order. The colour aligns the
// vertex to 4 bytes, so its 14 bytes of data are padded to 16.
struct Vtx16
{
    uint16_t U, V;
    uint32_t Color;
    int16_t X, Y, Z, Pad;
};
// Must describe Vtx16 field for field. With GU_TRANSFORM_2D the positions are screen pixels and U
// and V are texels, and no matrix or light is applied.
constexpr uint32_t kVtx16 = GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_TRANSFORM_2D;

void SyntheticMenuFrame()
{
    // Filled before the list is started, on the first call only.
    static FrontEnd F;
    uint8_t* Edram = static_cast<uint8_t*>(sceGeEdramGetAddr());
    // Every frame records over the same list memory. That works because the frame ends with a
    // sync, so the GE has finished with the last list by now.
    sceGuStart(GU_DIRECT, Scratch().List, kListBytes);
    // The copy of the last frame into the 5-6-5 display buffer.
    sceGuDisable(GU_DEPTH_TEST);
    // The GE's state outlives a list, so what another frame kind may have left on is turned off
    // here: the copy must overwrite the display buffer, not mix with it.
    sceGuDisable(GU_BLEND);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    sceGuEnable(GU_DITHER);
    // A 4 x 4 pattern added to the colours before they are cut to 5-6-5 bits. Each value from -4
    // to 3 occurs twice, so the rounding spreads over neighbouring pixels instead of forming
    // bands.
    const int32_t Dither[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
    sceGuSetDither(Dither);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    // The draw buffer itself is the texture, so this reads whatever frame was drawn there last.
    // The sizes are powers of two, as the GE needs; only the first 272 rows are sampled.
    sceGuTexImage(0, 512, 512, 512, Edram + kDrawOffset);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuColor(0xFFFFFFFF);
    // Drawing goes to the display buffer for the copy alone. It ends where the draw buffer begins,
    // so the copy never writes over what it is reading.
    sceGuDrawBuffer(GU_PSM_5650, kDisplayOffset, 512);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_SCISSOR_TEST);
    // Each strip is 64 pixels wide and copied one texel to a pixel. The eighth runs from 448 to
    // 512, and the scissor cuts it at 480.
    for (int16_t Strip = 0; Strip < 8; ++Strip)
    {
        // A sprite is two opposite corners. Its vertices live inside the list, so they need no
        // freeing and last until the list is recorded again.
        auto* V = static_cast<Vtx16*>(sceGuGetMemory(2 * sizeof(Vtx16)));
        V[0] = {uint16_t(Strip * 64), 0, 0xFFFFFFFF, int16_t(Strip * 64), 0, 0, 0};
        V[1] = {uint16_t(Strip * 64 + 64), 272, 0xFFFFFFFF, int16_t(Strip * 64 + 64), 272, 0, 0};
        sceGuDrawArray(GU_SPRITES, kVtx16, 2, nullptr, V);
    }
    // Only the 16-bit target needs dithering; the new frame is drawn in 32 bits.
    sceGuDisable(GU_DITHER);
    // The new frame.
    sceGuDrawBuffer(GU_PSM_8888, kDrawOffset, 512);
    sceGuDepthBuffer(kDepthOffset, 512);
    sceGuClearColor(0xFF102030);
    // Must come after the copy, which still needed the old picture. The stencil is cleared along
    // with the colour because it lives in the alpha byte of the 32-bit buffer.
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    // The count is in blocks of eight 32-bit colours: 32 * 8 = 256 entries.
    sceGuClutLoad(32, F.Palette);
    sceGuTexMode(GU_PSM_T8, 0, 0, 0);
    sceGuTexImage(0, 256, 256, 256, F.Background);
    {
        auto* V = static_cast<Vtx16*>(sceGuGetMemory(2 * sizeof(Vtx16)));
        V[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
        // 256 x 256 texels spread over 480 x 272 pixels, 1.875 times across and 1.0625 down, so
        // the linear filter still set from the copy has real work to do.
        V[1] = {256, 256, 0xFFFFFFFF, 480, 272, 0, 0};
        sceGuDrawArray(GU_SPRITES, kVtx16, 2, nullptr, V);
    }
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    sceGuDisable(GU_TEXTURE_2D);
    // Untextured panels of 400 x 40 pixels, 50 apart, from y = 40 to y = 230. Their alpha of 0x80
    // lets about half of the background through.
    for (int16_t Panel = 0; Panel < 4; ++Panel)
    {
        auto* V = static_cast<Vtx16*>(sceGuGetMemory(2 * sizeof(Vtx16)));
        V[0] = {0, 0, 0x80202020, 40, int16_t(40 + Panel * 50), 0, 0};
        V[1] = {0, 0, 0x80202020, 440, int16_t(80 + Panel * 50), 0, 0};
        sceGuDrawArray(GU_SPRITES, kVtx16, 2, nullptr, V);
    }
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    // The mask keeps the index within the first 16 entries of the palette already loaded, the ones
    // with the climbing alpha, so no second load is needed.
    sceGuClutMode(GU_PSM_8888, 0, 0x0F, 0);
    sceGuTexMode(GU_PSM_T4, 0, 0, 0);
    sceGuTexImage(0, 256, 128, 256, F.Font);
    auto* Glyphs = static_cast<Vtx16*>(sceGuGetMemory(800 * sizeof(Vtx16)));
    for (int32_t G = 0; G < 400; ++G)
    {
        // Forty glyphs to a row, 9 pixels apart, so the 8-pixel cells don't overlap. G = 45 lands
        // at X = 50 + 5 * 9 = 95, Y = 45 + 20 = 65, and reads the font from U = 13 * 8 = 104, V =
        // 16.
        const int16_t X = int16_t(50 + (G % 40) * 9), Y = int16_t(45 + (G / 40) * 20);
        const uint16_t U = uint16_t((G % 32) * 8), V = uint16_t((G / 32 % 8) * 16);
        Glyphs[2 * G] = {U, V, 0xFFE0E0E0, X, Y, 0, 0};
        // Uses the top 12 rows of the font's 16-row cell, at one texel to a pixel.
        Glyphs[2 * G + 1] = {
            uint16_t(U + 8), uint16_t(V + 12), 0xFFE0E0E0, int16_t(X + 8), int16_t(Y + 12), 0, 0};
    }
    sceGuDrawArray(GU_SPRITES, kVtx16, 800, nullptr, Glyphs);
    sceGuDisable(GU_BLEND);
    sceGuFinish();
    // Waits until the list has been drawn, so the time measured includes the drawing and the list
    // memory is free for the next frame.
    sceGuSync(0, 0);
}

// The two recordings may use the same console memory: a recording's memory
// is put back when it is run after the other.
bool LoadRecording(const host::ge::Capture& C)
{
    // Recordings are told apart by address, so each must be one object that stays in place for the
    // whole run. Replaying the same one again skips the reload.
    static const host::ge::Capture* Loaded = nullptr;
    if (Loaded == &C) return true;
    Loaded = &C;
    return host::ge::LoadCaptureMemory(C);
}

// The recorded main menu: memory is put back before the first frame (and
// after the other recording ran); each frame restores the registers and
// runs the list (the copy reads what the last run drew: the
// same work).
const host::ge::Capture& MainMenu()
{
    // Parsed once, at the first use. Being static also gives it the fixed address that
    // LoadRecording compares.
    static const host::ge::Capture C = []
    {
        host::ge::Capture Parsed;
        if (!host::ge::ParseCapture(front_end_bin, front_end_bin_len, Parsed))
        {
            std::fprintf(stderr, "host_ge_bench: the recorded main menu does not load\n");
            std::exit(1);
        }
        return Parsed;
    }();
    return C;
}

// A failure ends the program, since timing a replay that draws nothing would give a meaningless
// figure.
void MainMenuFrame()
{
    if (!LoadRecording(MainMenu()) || !host::ge::RunCapture(MainMenu()))
    {
        std::fprintf(stderr, "host_ge_bench: the recorded main menu broke\n");
        std::exit(1);
    }
}

// Does nothing unless the variable is set. It draws the menu itself first, so it doesn't depend on
// any earlier frame.
void WriteMainMenuPng()
{
    const char* Path = std::getenv("HALVORN_GE_BENCH_PNG");
    if (!Path) return;
    MainMenuFrame();
    const uint8_t* Edram = static_cast<uint8_t*>(sceGeEdramGetAddr());
    host::RgbaImage Image = host::FrameToRgba(Edram + kDrawOffset, 512, 3, 480, 272);
    for (size_t I = 3; I < Image.Pixels.size(); I += 4)
        Image.Pixels[I] = 255; // the alpha bytes hold the stencil
    std::string Error;
    if (!host::WritePng(Path, Image, &Error)) std::fprintf(stderr, "host_ge_bench: %s\n", Error.c_str());
}

// 101 x 51 = 5,151 vertices shared by 5,000 squares of two triangles each, so the largest index,
// 5,150, fits in 16 bits.
struct Grid
{
    static constexpr int32_t kColumns = 100, kRows = 50; // 10,000 triangles
    // Laid out as the GE reads it: texture coordinates, normal, position. The floats align the
    // vertex to 4 bytes, so the 3-byte normal is padded to 4 and the 6-byte position to 8, 20 in
    // all. The GE steps by that size, so another size would garble every vertex after the first.
    struct MeshVertex
    {
        float U, V;
        int8_t Nx, Ny, Nz, Pad;
        int16_t X, Y, Z, Pad2;
    };
    static_assert(sizeof(MeshVertex) == 20);
    MeshVertex* Vertices;
    uint16_t* Indices;
    uint8_t* Texture; // 256 x 256 T8, swizzled
    uint32_t* Palette;
    Grid()
    {
        Memory& M = Scratch();
        Vertices = M.Take<MeshVertex>(sizeof(MeshVertex) * (kColumns + 1) * (kRows + 1));
        for (int32_t Y = 0; Y <= kRows; ++Y)
            for (int32_t X = 0; X <= kColumns; ++X)
            {
                const float Fx = float(X) / kColumns, Fy = float(Y) / kRows;
                const float Height = 0.05f * std::sin(Fx * 20.0f) * std::cos(Fy * 13.0f);
                // U and V run from 0 to 4, so the texture repeats four times each way. The GE
                // reads 16-bit positions as fractions of 32768, so the grid spans about -0.49 to
                // 0.49. The normal's fixed 100 keeps it pointing mostly along Y, and its other
                // parts stay within 40, inside the signed byte.
                Vertices[Y * (kColumns + 1) + X] = {Fx * 4.0f,
                                                    Fy * 4.0f,
                                                    int8_t(std::sin(Fx * 20.0f) * 40.0f),
                                                    100,
                                                    int8_t(std::cos(Fy * 13.0f) * 40.0f),
                                                    0,
                                                    int16_t((Fx - 0.5f) * 32000.0f),
                                                    int16_t(Height * 32000.0f),
                                                    int16_t((Fy - 0.5f) * 32000.0f),
                                                    0};
            }
        Indices = M.Take<uint16_t>(2 * 6 * kColumns * kRows);
        uint16_t* I = Indices;
        for (int32_t Y = 0; Y < kRows; ++Y)
            for (int32_t X = 0; X < kColumns; ++X)
            {
                // A and B are neighbours on one row, C and D those on the next: X = 2, Y = 1 gives
                // 103, 104, 204 and 205. Both triangles, A C B and B C D, wind the same way and
                // share the edge between B and C.
                const uint16_t A = uint16_t(Y * (kColumns + 1) + X), B = uint16_t(A + 1),
                               C = uint16_t(A + kColumns + 1), D = uint16_t(C + 1);
                *I++ = A, *I++ = C, *I++ = B, *I++ = B, *I++ = C, *I++ = D;
            }
        Texture = M.Take<uint8_t>(256 * 256);
        // Written straight in storage order, with no swizzling step: the GE is told the bytes are
        // swizzled and the picture is only a pattern. T = 512 gives 0 xor 1 = 1.
        for (uint32_t T = 0; T < 256 * 256; ++T)
            Texture[T] = uint8_t(T * 7 ^ T >> 9);
        Palette = M.Take<uint32_t>(1024);
        // All entries are opaque; P = 100 gives blue 100, green 244 (500 less 256) and red 155.
        for (uint32_t P = 0; P < 256; ++P)
            Palette[P] = 0xFF000000u | P << 16 | (P * 5 & 255) << 8 | (255 - P);
    }
};

void TriangleFrame()
{
    static Grid G;
    sceGuStart(GU_DIRECT, Scratch().List, kListBytes);
    sceGuDrawBuffer(GU_PSM_8888, kDrawOffset, 512);
    sceGuDepthBuffer(kDepthOffset, 512);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_SCISSOR_TEST);
    // The GE places vertices in a 4096 x 4096 space. The viewport is centred on 2048, 2048, and
    // this offset moves that centre to pixel 240, 136, the middle of the screen.
    sceGuOffset(2048 - 240, 2048 - 136);
    sceGuViewport(2048, 2048, 480, 272);
    // Depth is reversed: nearer points get larger values. The clear to 0 and the GU_GEQUAL test
    // below belong to this choice, and the three must change together.
    sceGuDepthRange(65535, 0);
    sceGuClearColor(0xFF000000);
    sceGuClearDepth(0);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    // A perspective camera looking down at the grid from above its near edge.
    const float Near = 0.1f, Far = 20.0f, Aspect = 480.0f / 272.0f, Focal = 1.0f / std::tan(0.6f);
    // Stored column by column. The 1 copies the view depth into w, so depth grows forwards along
    // positive z, and the depth after division is 0 at Near and 1 at Far.
    const float Projection[16] = {Focal / Aspect,
                                  0,
                                  0,
                                  0,
                                  0,
                                  Focal,
                                  0,
                                  0,
                                  0,
                                  0,
                                  Far / (Far - Near),
                                  1,
                                  0,
                                  0,
                                  -Near * Far / (Far - Near),
                                  0};
    const float C = std::cos(0.7f), S = std::sin(0.7f);
    // A turn of 0.7 radians about X, then a shift of 0.75 in depth. The grid then lies at view
    // depths of roughly 0.35 to 1.15, wholly beyond the near plane at 0.1.
    const float View[16] = {1, 0, 0, 0, 0, C, S, 0, 0, -S, C, 0, 0, -0.05f, 0.75f, 1};
    const float World[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    sceGuSetMatrix(GU_PROJECTION, Projection);
    sceGuSetMatrix(GU_VIEW, View);
    sceGuSetMatrix(GU_MODEL, World);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_GEQUAL);
    sceGuEnable(GU_LIGHTING);
    sceGuEnable(GU_LIGHT0);
    sceGuEnable(GU_LIGHT1);
    const float Sun[3] = {0.3f, 0.8f, 0.5f}, Lamp[3] = {0.0f, 0.3f, 0.0f};
    sceGuLight(0, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, Sun);
    sceGuLightColor(0, GU_DIFFUSE, 0xFF808080);
    sceGuLight(1, GU_POINTLIGHT, GU_AMBIENT_AND_DIFFUSE, Lamp);
    sceGuLightColor(1, GU_DIFFUSE, 0xFF4080FF);
    // The lamp fades as 1 / (0.5 + distance), with no squared term.
    sceGuLightAtt(1, 0.5f, 1.0f, 0.0f);
    sceGuAmbient(0xFF303030);
    // The vertices carry no colour, so the material supplies it for both the ambient and the
    // diffuse light.
    sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, 0xFFFFFFFF);
    sceGuEnable(GU_FOG);
    // Fog from view depth 1 (none) to 3 (all).
    sceGuSendCommandi(host::ge::FCOL, 0x404040);
    // The fog factor is (depth + FOG1) * FOG2: at depth 1, (1 - 3) * -0.5 = 1, the plain colour;
    // at depth 3 it is 0, all fog. Both numbers are negative because view depth is positive here.
    sceGuSendCommandi(host::ge::FOG1, host::ge::FloatArgument(-3.0f));
    sceGuSendCommandi(host::ge::FOG2, host::ge::FloatArgument(-0.5f));
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    // Needed for coordinates up to 4; clamping would smear the texture's edge over most of the
    // grid.
    sceGuTexWrap(GU_REPEAT, GU_REPEAT);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    sceGuClutLoad(32, G.Palette);
    sceGuTexMode(GU_PSM_T8, 0, 0, 1);
    sceGuTexImage(0, 256, 256, 256, G.Texture);
    sceGuTexScale(1.0f, 1.0f);
    sceGuTexOffset(0.0f, 0.0f);
    // The flags must match MeshVertex and the 16-bit indices. Without GU_TRANSFORM_2D the vertices
    // go through the matrices, lights and fog set above.
    sceGuDrawArray(GU_TRIANGLES, GU_TEXTURE_32BITF | GU_NORMAL_8BIT | GU_VERTEX_16BIT | GU_INDEX_16BIT,
                   6 * Grid::kColumns * Grid::kRows, G.Indices, G.Vertices);
    // Turned off again because the state would otherwise carry over into the next list.
    sceGuDisable(GU_LIGHTING);
    sceGuDisable(GU_FOG);
    sceGuDisable(GU_DEPTH_TEST);
    sceGuFinish();
    sceGuSync(0, 0);
}

// The processor writes the pixels directly, with no list and no GE, which makes this the least
// work that could fill a frame.
void FillFrame()
{
    // A new value for each frame, so no fill repeats the one before it.
    static uint32_t Color = 0;
    auto* Base = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(sceGeEdramGetAddr()) + kDrawOffset);
    ++Color;
    for (int32_t Y = 0; Y < 272; ++Y)
    {
        // Rows are 512 pixels apart though only 480 are written.
        uint32_t* Row = Base + Y * 512;
        for (int32_t X = 0; X < 480; ++X)
            Row[X] = Color;
    }
    // Makes the compiler treat the pixels as read, so it can't drop or merge fills that a later
    // one overwrites.
    benchmark::ClobberMemory();
}

// Mixes in every byte of video memory in order, so the display and depth buffers count as well as
// the picture. The value is only good for comparing one run with another.
uint64_t VideoMemoryHash()
{
    const auto* Edram = static_cast<const uint8_t*>(sceGeEdramGetAddr());
    uint64_t Hash = 1469598103934665603ull;
    for (uint32_t I = 0; I < sceGeEdramGetSize(); ++I)
        Hash = (Hash ^ Edram[I]) * 1099511628211ull;
    return Hash;
}

// The level frame recorded by this build's single-player program into
// File; false when the program or the recording fails.
bool RecordLevelFrame(const std::string& File)
{
#if defined(HALVORN_SP_PROGRAM) && defined(HALVORN_SAMPLE_DISC)
    std::error_code Error;
    // The process number in the name keeps runs side by side from sharing a copy.
    const std::filesystem::path Disc =
        std::filesystem::temp_directory_path() / ("host_ge_bench_disc_" + std::to_string(getpid()));
    std::filesystem::copy(HALVORN_SAMPLE_DISC, Disc, std::filesystem::copy_options::recursive, Error);
    if (Error) return false;
    // Text still in the buffer would be copied into the child by fork and printed twice.
    std::fflush(stdout);
    const pid_t Child = fork();
    if (Child == 0)
    {
        // From here the child leaves only by execl or _exit, so it never runs the parent's exit
        // handlers.
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        setenv("HALVORN_ROOT", Disc.c_str(), 1);
        setenv("HALVORN_SCREEN", "headless", 1);
        setenv("HALVORN_GE_CAPTURE", File.c_str(), 1);
        setenv("HALVORN_GE_CAPTURE_LIST", "150", 1);
        // Settings inherited from the caller's environment that could change what the child does
        // are removed.
        unsetenv("HALVORN_PAD_SCRIPT");
        unsetenv("HALVORN_VRAM_FILE");
        execl(HALVORN_SP_PROGRAM, HALVORN_SP_PROGRAM, "BoxRoom.vnt", "-framelimit", "200", nullptr);
        // Reached only when execl fails; the non-zero status makes the parent report failure.
        _exit(127);
    }
    int Status = 0;
    // The test of Child comes first because fork gives -1 on failure, and waitpid with -1 would
    // wait for any child at all.
    const bool Ran =
        Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    std::filesystem::remove_all(Disc, Error);
    return Ran;
#else
    (void)File;
    return false;
#endif
}

// The recorded list that HALVORN_GE_BENCH_CAPTURE names, or the level frame
// recorded now; null when neither can be had.
const host::ge::Capture* NamedCapture()
{
    // Runs once and remembers the answer, null included, so a failed recording isn't tried again
    // and the calls made for each frame cost almost nothing.
    static const host::ge::Capture* C = []() -> const host::ge::Capture*
    {
        std::string Path;
        if (const char* Named = std::getenv("HALVORN_GE_BENCH_CAPTURE"))
            Path = Named;
        else
        {
            Path = (std::filesystem::temp_directory_path() /
                    ("host_ge_bench_level_" + std::to_string(getpid()) + ".bin"))
                       .string();
            if (!RecordLevelFrame(Path))
            {
                std::fprintf(stderr, "host_ge_bench: no level frame could be recorded\n");
                return nullptr;
            }
        }
        std::FILE* F = std::fopen(Path.c_str(), "rb");
        std::vector<uint8_t> Bytes;
        // A file that can't be opened leaves Bytes empty, which is reported below together with
        // files that don't parse.
        if (F)
        {
            uint8_t Block[65536];
            for (size_t Got; (Got = std::fread(Block, 1, sizeof(Block), F)) > 0;)
                Bytes.insert(Bytes.end(), Block, Block + Got);
            std::fclose(F);
        }
        // Deletes only the temporary recording made above; a file the user named is kept.
        if (!std::getenv("HALVORN_GE_BENCH_CAPTURE")) std::remove(Path.c_str());
        // Static because its address is returned and used for the rest of the run.
        static host::ge::Capture Parsed;
        if (Bytes.empty() || !host::ge::ParseCapture(Bytes.data(), Bytes.size(), Parsed))
        {
            std::fprintf(stderr, "host_ge_bench: %s does not load\n", Path.c_str());
            std::exit(1);
        }
        return &Parsed;
    }();
    return C;
}

// Callers must first check that NamedCapture is not null, since it is dereferenced here.
void CapturedFrame()
{
    if (!LoadRecording(*NamedCapture()) || !host::ge::RunCapture(*NamedCapture()))
    {
        std::fprintf(stderr, "host_ge_bench: the recorded list broke\n");
        std::exit(1);
    }
}

// The order matters: each frame draws over what the one before left, and the synthetic menu even
// copies the earlier picture, so moving a frame changes the hashes after it. It ends the program,
// so no benchmark runs.
void PrintVideoMemoryHashes()
{
    if (!std::getenv("HALVORN_GE_BENCH_HASH")) return;
    MainMenuFrame();
    std::printf("video memory after the main menu: %016llx\n", (unsigned long long)VideoMemoryHash());
    SyntheticMenuFrame();
    std::printf("video memory after the synthetic menu: %016llx\n", (unsigned long long)VideoMemoryHash());
    TriangleFrame();
    std::printf("video memory after the triangles: %016llx\n", (unsigned long long)VideoMemoryHash());
    if (NamedCapture())
    {
        CapturedFrame();
        std::printf("video memory after the recorded list: %016llx\n", (unsigned long long)VideoMemoryHash());
    }
    std::exit(0);
}

void BM_MainMenuFrame(benchmark::State& State)
{
    // The counters are shared by all frames and keep adding up, and the library may call this
    // function several times with different iteration counts, so they start from zero each time.
    host::ge::Counters() = {};
    for (auto _ : State)
        MainMenuFrame();
    State.SetItemsProcessed(int64_t(State.iterations()));
    State.counters["pixels"] =
        benchmark::Counter(double(host::ge::Counters().Pixels) / double(State.iterations()));
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_SyntheticMenuFrame(benchmark::State& State)
{
    for (auto _ : State)
        SyntheticMenuFrame();
    State.SetItemsProcessed(int64_t(State.iterations()));
}
BENCHMARK(BM_SyntheticMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_TexturedLitTriangles(benchmark::State& State)
{
    host::ge::Counters() = {};
    for (auto _ : State)
        TriangleFrame();
    State.SetItemsProcessed(int64_t(State.iterations()));
    State.counters["triangles_drawn"] =
        benchmark::Counter(double(host::ge::Counters().Triangles) / double(State.iterations()));
    State.counters["pixels"] =
        benchmark::Counter(double(host::ge::Counters().Pixels) / double(State.iterations()));
}
BENCHMARK(BM_TexturedLitTriangles)->Unit(benchmark::kMicrosecond);

void BM_RecordedFrame(benchmark::State& State)
{
    // This first call may make the recording, which takes long, so it stands outside the timed
    // loop. Without a recording only this benchmark is skipped.
    if (!NamedCapture())
    {
        State.SkipWithError("no recorded frame");
        return;
    }
    host::ge::Counters() = {};
    for (auto _ : State)
        CapturedFrame();
    State.SetItemsProcessed(int64_t(State.iterations()));
    State.counters["triangles_drawn"] =
        benchmark::Counter(double(host::ge::Counters().Triangles) / double(State.iterations()));
    State.counters["pixels"] =
        benchmark::Counter(double(host::ge::Counters().Pixels) / double(State.iterations()));
}
BENCHMARK(BM_RecordedFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainFill(benchmark::State& State)
{
    for (auto _ : State)
        FillFrame();
    State.SetItemsProcessed(int64_t(State.iterations()));
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

// Both sides draw 20 frames per turn, so the ratio of the turns is also the ratio of single
// frames. The lambdas always return true; a replay that breaks exits the program instead.
void Compare()
{
    const bench::FPeer Fill{"fill", []
                            {
                                for (int I = 0; I < 20; ++I)
                                    FillFrame();
                                return true;
                            }};
    bench::CompareInterleaved("GE main menu frame (recorded) x 20",
                              []
                              {
                                  for (int I = 0; I < 20; ++I)
                                      MainMenuFrame();
                                  return true;
                              },
                              {Fill});
    bench::CompareInterleaved("GE synthetic menu frame x 20",
                              []
                              {
                                  for (int I = 0; I < 20; ++I)
                                      SyntheticMenuFrame();
                                  return true;
                              },
                              {Fill});
    bench::CompareInterleaved("GE 10,000 textured lit triangles x 20",
                              []
                              {
                                  for (int I = 0; I < 20; ++I)
                                      TriangleFrame();
                                  return true;
                              },
                              {Fill});
}
} // namespace

// Console memory is set up first because everything after it draws into or carves from it. The
// picture and the hashes come before the benchmarks, so they show frames drawn in a fresh process.
int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    bench::ChooseSummaryStream(argc, argv);
    WriteMainMenuPng();
    PrintVideoMemoryHashes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Compare();
    benchmark::Shutdown();
    return 0;
}
