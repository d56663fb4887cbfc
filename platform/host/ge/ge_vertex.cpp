// The GE's vertex stage and primitive assembly: reads vertices in the format
// VTYPE names (weights, texture coordinates, colour, normal, position, each
// aligned to its own size), skins them with the bone matrices, transforms
// them by the world, view and projection matrices (or takes them as screen
// coordinates in through mode), lights them, computes fog and texture
// coordinates, clips triangles at the near plane, maps them through the
// viewport and the screen offset, culls back faces and hands them to the
// rasteriser.
#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_draw.h"

#include "platform/host/ge/ge_executor.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace host::ge
{
namespace
{
// Turns one PRIM command into rasteriser calls. DrawPrimitive obtains the decoded state through
// CurrentSetup and CurrentPixels, which rebuild it when the state generation has moved, then finds
// the range of vertices the draw uses and runs ProcessVertex once over that range. Results go to
// shared buffers: clip-space vertices, their screen versions, and a flag saying whether the screen
// version exists. Assembler and the loops for points, lines and sprites then pick vertices out of
// these buffers by rebased index. Buffers and kept state are file-wide globals, so one draw must
// finish before the next begins.
struct VertexLayout
{
    int32_t Stride = 0;
    int32_t WeightOffset = 0, WeightType = 0, WeightCount = 0;
    int32_t TexOffset = 0, TexType = 0;
    int32_t ColorOffset = 0, ColorType = 0;
    int32_t NormalOffset = 0, NormalType = 0;
    int32_t PositionOffset = 0, PositionType = 0;
    int32_t Morphs = 1;
    int32_t IndexType = 0;
    bool Through = false;
};

// Offsets are built in storage order by a running cursor. Worked example: three 8-bit weights take
// bytes 0 to 2, 16-bit texture coordinates are rounded up from 3 to 4 and end at 8, a float
// position takes 8 to 19, and the stride is 20.
VertexLayout DecodeLayout(uint32_t T)
{
    static constexpr int32_t kSize[4] = {0, 1, 2, 4};
    // Colour types 1 to 3 have no size, so they take no room in the vertex, and VertexColor
    // answers them with all zeroes.
    static constexpr int32_t kColorSize[8] = {0, 0, 0, 0, 2, 2, 2, 4};
    VertexLayout L;
    L.TexType = int32_t(T & 3);
    L.ColorType = int32_t((T >> 2) & 7);
    L.NormalType = int32_t((T >> 5) & 3);
    L.PositionType = int32_t((T >> 7) & 3);
    L.WeightType = int32_t((T >> 9) & 3);
    L.IndexType = int32_t((T >> 11) & 3);
    L.WeightCount = L.WeightType ? int32_t((T >> 14) & 7) + 1 : 0;
    L.Morphs = int32_t((T >> 18) & 7) + 1;
    L.Through = (T >> 23) & 1;
    int32_t Offset = 0, Align = 1;
    auto Place = [&](int32_t Size, int32_t Count)
    {
        // An absent component gets offset 0, which is harmless because the readers return 0 for
        // type 0 without touching memory. Returning here also keeps the rounding below from seeing
        // a size of zero.
        if (Size == 0) return 0;
        // Rounding up with a mask works because each size in the tables is a power of two.
        Offset = (Offset + Size - 1) & ~(Size - 1);
        const int32_t At = Offset;
        Offset += Size * Count;
        if (Size > Align) Align = Size;
        return At;
    };
    // The order of these calls is the order of the components in memory; swapping two of them
    // would misplace everything after them.
    L.WeightOffset = Place(kSize[L.WeightType], L.WeightCount);
    L.TexOffset = Place(kSize[L.TexType], 2);
    L.ColorOffset = Place(kColorSize[L.ColorType], 1);
    L.NormalOffset = Place(kSize[L.NormalType], 3);
    L.PositionOffset = Place(kSize[L.PositionType], 3);
    // The stride is rounded to the largest component so that the next vertex starts aligned too:
    // 14 bytes holding a 4-byte colour become 16.
    L.Stride = (Offset + Align - 1) & ~(Align - 1);
    return L;
}

// Copying the bytes avoids a misaligned or wrongly typed pointer access, since a vertex or index
// address may be any byte address.
template <typename T> inline T Load(const uint8_t* P)
{
    T V;
    std::memcpy(&V, P, sizeof(T));
    return V;
}

// Component Index of a vector of three (or two) in Type; Scale normalises
// the 8- and 16-bit forms.
inline float ReadSigned(const uint8_t* P, int32_t Type, int32_t Index, bool Normalise)
{
    switch (Type)
    {
    case 1:
        // The divisor is 128, so -128 becomes exactly -1 while 127 becomes 0.992, just short of 1.
        return float(Load<int8_t>(P + Index)) * (Normalise ? 1.0f / 128.0f : 1.0f);
    case 2:
        return float(Load<int16_t>(P + 2 * Index)) * (Normalise ? 1.0f / 32768.0f : 1.0f);
    case 3:
        return Load<float>(P + 4 * Index);
    default:
        return 0.0f;
    }
}

// Used for weights, texture coordinates and through-mode depth. The divisor is that of the signed
// form, so normalised values run to almost 2: the byte 128 gives 1.0 and 255 gives about 1.99.
inline float ReadUnsigned(const uint8_t* P, int32_t Type, int32_t Index, bool Normalise)
{
    switch (Type)
    {
    case 1:
        return float(Load<uint8_t>(P + Index)) * (Normalise ? 1.0f / 128.0f : 1.0f);
    case 2:
        return float(Load<uint16_t>(P + 2 * Index)) * (Normalise ? 1.0f / 32768.0f : 1.0f);
    case 3:
        return Load<float>(P + 4 * Index);
    default:
        return 0.0f;
    }
}

struct Vec3
{
    float X, Y, Z;
};
inline Vec3 operator+(Vec3 A, Vec3 B)
{
    return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}
inline Vec3 operator-(Vec3 A, Vec3 B)
{
    return {A.X - B.X, A.Y - B.Y, A.Z - B.Z};
}
inline Vec3 operator*(Vec3 A, float S)
{
    return {A.X * S, A.Y * S, A.Z * S};
}
inline float Dot(Vec3 A, Vec3 B)
{
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}
inline Vec3 Normalised(Vec3 A)
{
    const float L = std::sqrt(Dot(A, A));
    // A zero vector comes back unchanged instead of turning into NaN, so a missing normal stays
    // zero and simply receives no diffuse light.
    return L > 0.0f ? A * (1.0f / L) : A;
}

// A 4 x 3 matrix (rows: x, y, z axes and translation) applied to a point or
// a direction (row vector on the left).
inline Vec3 Point43(const float* M, Vec3 P)
{
    return {P.X * M[0] + P.Y * M[3] + P.Z * M[6] + M[9], P.X * M[1] + P.Y * M[4] + P.Z * M[7] + M[10],
            P.X * M[2] + P.Y * M[5] + P.Z * M[8] + M[11]};
}
// Leaves out the translation row M[9] to M[11], because moving an object must not change where its
// normals point.
inline Vec3 Direction43(const float* M, Vec3 P)
{
    return {P.X * M[0] + P.Y * M[3] + P.Z * M[6], P.X * M[1] + P.Y * M[4] + P.Z * M[7],
            P.X * M[2] + P.Y * M[5] + P.Z * M[8]};
}

struct Color4
{
    float R, G, B, A; // 0..1
};
// Red sits in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque red. Callers that
// mask a register to 24 bits get an alpha of 0.
inline Color4 ColorOf(uint32_t C)
{
    return {float(C & 0xFF) / 255.0f, float((C >> 8) & 0xFF) / 255.0f, float((C >> 16) & 0xFF) / 255.0f,
            float(C >> 24) / 255.0f};
}

struct Light
{
    int32_t Type = 0; // 0 directional, 1 point, 2 spot
    bool Specular = false;
    // For a directional light, Position holds the unit vector towards the light rather than a
    // place.
    Vec3 Position{}, Direction{};
    // K0, K1 and K2 are the constant, linear and quadratic terms of the attenuation divisor.
    // Cutoff is compared with a cosine, not with an angle.
    float K0 = 1, K1 = 0, K2 = 0, Exponent = 0, Cutoff = 0;
    Color4 Ambient{}, Diffuse{}, SpecularColor{};
};

// The state one PRIM reads, decoded once.
struct DrawSetup
{
    VertexLayout Layout;
    float Wvp[16];       // world x view x projection (4 x 4, row vectors)
    float WorldView[12]; // world x view, for the fog depth
    bool Lighting = false;
    int32_t MaterialFromVertex = 0;
    Color4 Emissive{}, Ambient{}, MaterialAmbient{}, Diffuse{}, Specular{};
    float SpecularPower = 0;
    bool SeparateSpecular = false;
    bool ReverseNormals = false;
    // Enabled lights are packed at the front, and only the first LightCount entries belong to the
    // current state; later ones may be left from an earlier decode.
    Light Lights[4];
    int32_t LightCount = 0;
    bool Fog = false;
    float FogEnd = 0, FogScale = 0;
    int32_t MapMode = 0, ProjectionSource = 0;
    float UScale = 1, VScale = 1, UOffset = 0, VOffset = 0;
    float TexWidth = 1, TexHeight = 1;
    Vec3 EnvU{}, EnvV{};
    float XScale = 0, YScale = 0, ZScale = 0, XPos = 0, YPos = 0, ZPos = 0, OffsetX = 0, OffsetY = 0;
};

// Row-vector product of a 4 x 3 (padded to 4 x 4) and a 4 x 4 matrix.
void Multiply43x44(const float* A, const float* B, float* Out)
{
    for (int32_t Row = 0; Row < 4; ++Row)
        for (int32_t Column = 0; Column < 4; ++Column)
        {
            float Sum = Row == 3 ? B[12 + Column] : 0.0f;
            for (int32_t K = 0; K < 3; ++K)
                Sum += A[Row * 3 + K] * B[K * 4 + Column];
            Out[Row * 4 + Column] = Sum;
        }
}

void Multiply43x43(const float* A, const float* B, float* Out)
{
    for (int32_t Row = 0; Row < 4; ++Row)
        for (int32_t Column = 0; Column < 3; ++Column)
        {
            float Sum = Row == 3 ? B[9 + Column] : 0.0f;
            for (int32_t K = 0; K < 3; ++K)
                Sum += A[Row * 3 + K] * B[K * 3 + Column];
            Out[Row * 3 + Column] = Sum;
        }
}

Vec3 VectorRegister(uint8_t First)
{
    return {RegFloat(First), RegFloat(uint8_t(First + 1)), RegFloat(uint8_t(First + 2))};
}

void Prepare(DrawSetup& D, uint32_t VertexType)
{
    const Registers& R = Regs();
    const uint32_t* V = R.Value;
    D.Layout = DecodeLayout(VertexType);
    if (D.Layout.Morphs > 1) NoteUnimplementedOnce(VTYPE, "morphing (the first morph target is drawn)");
    D.XScale = RegFloat(XSCALE);
    D.YScale = RegFloat(YSCALE);
    D.ZScale = RegFloat(ZSCALE);
    D.XPos = RegFloat(XPOS);
    D.YPos = RegFloat(YPOS);
    D.ZPos = RegFloat(ZPOS);
    // The offsets are fixed point with four fraction bits: 0x7880 is 30848, which divided by 16
    // gives 1928 pixels.
    D.OffsetX = float(V[OFFSETX] & 0xFFFF) / 16.0f;
    D.OffsetY = float(V[OFFSETY] & 0xFFFF) / 16.0f;
    float ViewProjection[16];
    float ViewPadded[12];
    std::memcpy(ViewPadded, R.View, sizeof(ViewPadded));
    // View and projection are joined first and the world matrix goes in front below, so each
    // vertex needs a single matrix product to reach clip space.
    Multiply43x44(ViewPadded, R.Projection, ViewProjection);
    // World x (view x projection): the world matrix padded with (0,0,0,1).
    for (int32_t Row = 0; Row < 4; ++Row)
        for (int32_t Column = 0; Column < 4; ++Column)
        {
            float Sum = Row == 3 ? ViewProjection[12 + Column] : 0.0f;
            for (int32_t K = 0; K < 3; ++K)
                Sum += R.World[Row * 3 + K] * ViewProjection[K * 4 + Column];
            D.Wvp[Row * 4 + Column] = Sum;
        }
    Multiply43x43(R.World, R.View, D.WorldView);

    D.Lighting = (V[LTE] & 1) != 0 && !D.Layout.Through;
    // Without a vertex colour the selection bits are dropped. ProcessVertex falls back to the
    // ambient material for its colour, so keeping the bits would replace the diffuse and specular
    // materials with the ambient one.
    D.MaterialFromVertex = D.Layout.ColorType ? int32_t(V[CMAT] & 7) : 0;
    D.Emissive = ColorOf(V[EMC] & 0xFFFFFF);
    // The alpha lives in a register of its own and is shifted into the top byte to form one packed
    // colour.
    D.Ambient = ColorOf((V[ALC] & 0xFFFFFF) | (V[ALA] & 0xFF) << 24);
    D.MaterialAmbient = ColorOf((V[AMC] & 0xFFFFFF) | (V[AMA] & 0xFF) << 24);
    D.Diffuse = ColorOf(V[DMC] & 0xFFFFFF);
    D.Specular = ColorOf(V[SMC] & 0xFFFFFF);
    D.SpecularPower = RegFloat(SPOW);
    D.SeparateSpecular = (V[LMODE] & 1) != 0;
    D.ReverseNormals = (V[RNORM] & 1) != 0;
    D.LightCount = 0;
    if (D.Lighting)
        for (int32_t I = 0; I < 4; ++I)
        {
            if (!(V[LTE0 + I] & 1)) continue;
            // Lights are compacted as they are found: with lights 1 and 3 enabled they land in
            // entries 0 and 1, and LightCount is 2. From here on the entry number no longer names
            // the hardware light.
            Light& L = D.Lights[D.LightCount++];
            L.Type = int32_t((V[LTYPE0 + I] >> 8) & 3);
            L.Specular = (V[LTYPE0 + I] & 3) == 1;
            if ((V[LTYPE0 + I] & 3) == 2)
                NoteUnimplementedOnce(uint8_t(LTYPE0 + I), "powered diffuse lights (lit as diffuse)");
            L.Position = VectorRegister(uint8_t(LX0 + 3 * I));
            L.Direction = Normalised(VectorRegister(uint8_t(LDX0 + 3 * I)));
            L.K0 = RegFloat(uint8_t(LKA0 + 3 * I));
            L.K1 = RegFloat(uint8_t(LKA0 + 3 * I + 1));
            L.K2 = RegFloat(uint8_t(LKA0 + 3 * I + 2));
            L.Exponent = RegFloat(uint8_t(LKS0 + I));
            L.Cutoff = RegFloat(uint8_t(LKO0 + I));
            L.Ambient = ColorOf(V[LAC0 + 3 * I] & 0xFFFFFF);
            L.Diffuse = ColorOf(V[LDC0 + 3 * I] & 0xFFFFFF);
            L.SpecularColor = ColorOf(V[LSC0 + 3 * I] & 0xFFFFFF);
            // ProcessVertex uses this vector directly as the direction to the light, so it needs
            // unit length for the dot products. Point and spot positions must keep their real
            // coordinates for the distance.
            if (L.Type == 0) L.Position = Normalised(L.Position);
        }
    D.Fog = (V[FGE] & 1) != 0 && !D.Layout.Through;
    D.FogEnd = RegFloat(FOG1);
    D.FogScale = RegFloat(FOG2);
    D.MapMode = int32_t(V[TMAP] & 3);
    D.ProjectionSource = int32_t((V[TMAP] >> 8) & 3);
    D.UScale = RegFloat(USCALE);
    D.VScale = RegFloat(VSCALE);
    D.UOffset = RegFloat(UOFFSET);
    D.VOffset = RegFloat(VOFFSET);
    // Sizes are stored as powers of two, with the width in the low nibble and the height eight
    // bits up: 0x0807 means 128 by 256.
    D.TexWidth = float(1 << (V[TSIZE0] & 0xF));
    D.TexHeight = float(1 << ((V[TSIZE0] >> 8) & 0xF));
    if (D.MapMode == 2)
    {
        // Environment mapping borrows light positions as its two reference axes. They are read
        // straight from the registers, so the chosen lights need not be enabled, nor lighting
        // switched on.
        D.EnvU = Normalised(VectorRegister(uint8_t(LX0 + 3 * (V[TENV] & 3))));
        D.EnvV = Normalised(VectorRegister(uint8_t(LX0 + 3 * ((V[TENV] >> 8) & 3))));
    }
}

Color4 VertexColor(const uint8_t* P, int32_t Type)
{
    switch (Type)
    {
    case 4:
        return ColorOf(Widen565(Load<uint16_t>(P)));
    case 5:
        return ColorOf(Widen5551(Load<uint16_t>(P)));
    case 6:
        return ColorOf(Widen4444(Load<uint16_t>(P)));
    case 7:
        return ColorOf(Load<uint32_t>(P));
    default:
        return {0, 0, 0, 0};
    }
}

inline float Saturate(float V)
{
    return V < 0.0f ? 0.0f : V > 1.0f ? 1.0f : V;
}

// One vertex: clip coordinates (screen coordinates in through mode),
// texture coordinates in texels, colours 0..255, fog.
void ProcessVertex(const DrawSetup& D, const uint8_t* P, Vertex& Out)
{
    const VertexLayout& L = D.Layout;
    const Registers& R = Regs();
    // This is the colour of a vertex that carries none; a stored colour replaces it on the next
    // line.
    Color4 Color = D.MaterialAmbient;
    if (L.ColorType) Color = VertexColor(P + L.ColorOffset, L.ColorType);
    // Set before the through-mode return, so that every path leaves a defined secondary colour
    // (none) and fog factor (1, no fog).
    Out.SR = Out.SG = Out.SB = 0.0f;
    Out.Fog = 1.0f;
    if (L.Through)
    {
        Out.X = ReadSigned(P + L.PositionOffset, L.PositionType, 0, false);
        Out.Y = ReadSigned(P + L.PositionOffset, L.PositionType, 1, false);
        // Depth is unsigned although X and Y are signed: the bytes FF FF give 65535, not -1.
        Out.Z = L.PositionType == 2 ? float(Load<uint16_t>(P + L.PositionOffset + 4))
                                    : ReadUnsigned(P + L.PositionOffset, L.PositionType, 2, false);
        Out.W = 1.0f;
        // Through-mode texture coordinates are already in texels, so they skip the normalising and
        // the scaling by texture size done at the end.
        Out.U = ReadUnsigned(P + L.TexOffset, L.TexType, 0, false);
        Out.V = ReadUnsigned(P + L.TexOffset, L.TexType, 1, false);
        Out.R = Color.R * 255.0f;
        Out.G = Color.G * 255.0f;
        Out.B = Color.B * 255.0f;
        Out.A = Color.A * 255.0f;
        return;
    }
    Vec3 Position{ReadSigned(P + L.PositionOffset, L.PositionType, 0, true),
                  ReadSigned(P + L.PositionOffset, L.PositionType, 1, true),
                  ReadSigned(P + L.PositionOffset, L.PositionType, 2, true)};
    Vec3 Normal{0, 0, 0};
    if (L.NormalType)
        Normal = {ReadSigned(P + L.NormalOffset, L.NormalType, 0, true),
                  ReadSigned(P + L.NormalOffset, L.NormalType, 1, true),
                  ReadSigned(P + L.NormalOffset, L.NormalType, 2, true)};
    if (L.WeightCount)
    {
        // Skinning: the weighted sum of the point under each bone matrix.
        Vec3 SkinnedP{0, 0, 0}, SkinnedN{0, 0, 0};
        // The weights are used as stored and are not rescaled to a sum of 1. Two 8-bit weights of
        // 64 give half of each bone's result; a smaller sum pulls the point towards the origin.
        for (int32_t I = 0; I < L.WeightCount; ++I)
        {
            const float W = ReadUnsigned(P + L.WeightOffset, L.WeightType, I, true);
            // Besides saving work, this keeps an unused bone matrix out of the sum: zero times an
            // infinite entry would make the whole position NaN.
            if (W == 0.0f) continue;
            SkinnedP = SkinnedP + Point43(R.Bones[I], Position) * W;
            SkinnedN = SkinnedN + Direction43(R.Bones[I], Normal) * W;
        }
        Position = SkinnedP;
        Normal = SkinnedN;
    }
    // Flipped after skinning, so lighting, normal-based texture projection and environment mapping
    // all see the same reversed normal.
    if (D.ReverseNormals) Normal = Normal * -1.0f;
    const float* M = D.Wvp;
    Out.X = Position.X * M[0] + Position.Y * M[4] + Position.Z * M[8] + M[12];
    Out.Y = Position.X * M[1] + Position.Y * M[5] + Position.Z * M[9] + M[13];
    Out.Z = Position.X * M[2] + Position.Y * M[6] + Position.Z * M[10] + M[14];
    Out.W = Position.X * M[3] + Position.Y * M[7] + Position.Z * M[11] + M[15];

    if (D.Lighting)
    {
        const Vec3 WorldP = Point43(R.World, Position);
        // Normalised after the matrix, since the world matrix and the skinning may both change the
        // length. A zero normal stays zero, which leaves only the emissive and ambient parts.
        const Vec3 N = Normalised(Direction43(R.World, Normal));
        const Color4 MatA = (D.MaterialFromVertex & 1) ? Color : D.MaterialAmbient;
        const Color4 MatD = (D.MaterialFromVertex & 2) ? Color : D.Diffuse;
        const Color4 MatS = (D.MaterialFromVertex & 4) ? Color : D.Specular;
        float Cr = D.Emissive.R + D.Ambient.R * MatA.R, Cg = D.Emissive.G + D.Ambient.G * MatA.G,
              Cb = D.Emissive.B + D.Ambient.B * MatA.B;
        float Sr = 0, Sg = 0, Sb = 0;
        for (int32_t I = 0; I < D.LightCount; ++I)
        {
            const Light& Li = D.Lights[I];
            Vec3 ToLight;
            float Factor = 1.0f;
            if (Li.Type == 0)
                ToLight = Li.Position;
            else
            {
                const Vec3 Delta = Li.Position - WorldP;
                const float Distance = std::sqrt(Dot(Delta, Delta));
                // A vertex exactly at the light has no direction to it; a fixed unit vector avoids
                // dividing by zero.
                ToLight = Distance > 0.0f ? Delta * (1.0f / Distance) : Vec3{0, 0, 1};
                const float Denominator = Li.K0 + Li.K1 * Distance + Li.K2 * Distance * Distance;
                // With K0 = 1, K1 = 0 and K2 = 0.01, a distance of 10 gives a divisor of 2 and a
                // factor of 0.5. A divisor that is zero or negative counts as no attenuation, and
                // the factor is held to 1 so that a small divisor cannot brighten the light.
                Factor = Denominator > 0.0f ? 1.0f / Denominator : 1.0f;
                if (Factor > 1.0f) Factor = 1.0f;
                if (Li.Type == 2)
                {
                    // ToLight runs from the vertex to the light and Direction away from the light,
                    // hence the minus sign: a vertex on the axis gets 1. With a cutoff of 0.9, a
                    // cosine of 0.8 is outside the cone and gets nothing. Requiring a positive
                    // cosine keeps std::pow from a negative base.
                    const float Cosine = -Dot(ToLight, Li.Direction);
                    Factor *= Cosine >= Li.Cutoff && Cosine > 0.0f ? std::pow(Cosine, Li.Exponent) : 0.0f;
                }
            }
            // A light with no strength here is skipped whole, its ambient part included, because
            // that part is attenuated as well.
            if (Factor <= 0.0f) continue;
            const float NdotL = Dot(N, ToLight);
            const float Diffuse = NdotL > 0.0f ? NdotL : 0.0f;
            Cr += Factor * (Li.Ambient.R * MatA.R + Li.Diffuse.R * MatD.R * Diffuse);
            Cg += Factor * (Li.Ambient.G * MatA.G + Li.Diffuse.G * MatD.G * Diffuse);
            Cb += Factor * (Li.Ambient.B * MatA.B + Li.Diffuse.B * MatD.B * Diffuse);
            if (Li.Specular && NdotL > 0.0f)
            {
                // The viewer is taken to lie along (0, 0, 1) for every vertex, so no eye vector is
                // worked out. The half vector is normalised because the sum of two unit vectors is
                // not of unit length.
                const Vec3 Half = Normalised(ToLight + Vec3{0, 0, 1});
                const float NdotH = Dot(N, Half);
                if (NdotH > 0.0f)
                {
                    const float S = Factor * std::pow(NdotH, D.SpecularPower);
                    Sr += S * Li.SpecularColor.R * MatS.R;
                    Sg += S * Li.SpecularColor.G * MatS.G;
                    Sb += S * Li.SpecularColor.B * MatS.B;
                }
            }
        }
        // Folded in before the clamp, so the sum is limited as a whole: 0.75 of colour plus 0.5 of
        // highlight gives 1. Otherwise the highlight is clamped alone and goes out in SR, SG and
        // SB.
        if (!D.SeparateSpecular)
        {
            Cr += Sr, Cg += Sg, Cb += Sb;
            Sr = Sg = Sb = 0;
        }
        Out.R = Saturate(Cr) * 255.0f;
        Out.G = Saturate(Cg) * 255.0f;
        Out.B = Saturate(Cb) * 255.0f;
        // Alpha comes from the ambient material and the global ambient only; the lights never
        // change it.
        Out.A = Saturate(MatA.A * D.Ambient.A) * 255.0f;
        Out.SR = Saturate(Sr) * 255.0f;
        Out.SG = Saturate(Sg) * 255.0f;
        Out.SB = Saturate(Sb) * 255.0f;
    }
    else
    {
        Out.R = Color.R * 255.0f;
        Out.G = Color.G * 255.0f;
        Out.B = Color.B * 255.0f;
        Out.A = Color.A * 255.0f;
    }

    if (D.Fog)
    {
        const float ViewZ = Position.X * D.WorldView[2] + Position.Y * D.WorldView[5] +
                            Position.Z * D.WorldView[8] + D.WorldView[11];
        // View-space z is negative ahead of the eye, so adding it to FogEnd gives the distance
        // left before full fog. With FogEnd 100 and FogScale 0.02, z = -50 gives 1, z = -75 gives
        // 0.5, and z = -100 gives 0.
        Out.Fog = Saturate((D.FogEnd + ViewZ) * D.FogScale);
    }

    float U = ReadUnsigned(P + L.TexOffset, L.TexType, 0, true);
    float V = ReadUnsigned(P + L.TexOffset, L.TexType, 1, true);
    // Only this mode applies the scale and offset registers; the others derive U and V from the
    // texture matrix or from the normal.
    if (D.MapMode == 0)
    {
        U = U * D.UScale + D.UOffset;
        V = V * D.VScale + D.VOffset;
    }
    else if (D.MapMode == 1)
    {
        Vec3 Source;
        switch (D.ProjectionSource)
        {
        case 0:
            // The position used is the skinned one in model space, before the world matrix.
            Source = Position;
            break;
        case 1:
            Source = {U, V, 0.0f};
            break;
        case 2:
            Source = Normalised(Normal);
            break;
        default:
            Source = Normal;
            break;
        }
        const Vec3 T = Point43(R.Texture, Source);
        // The projected coordinates are divided by their third component; a zero there is replaced
        // by 1 to keep the result finite.
        const float Q = T.Z != 0.0f ? T.Z : 1.0f;
        U = T.X / Q;
        V = T.Y / Q;
    }
    else
    {
        const Vec3 N = Normalised(Direction43(R.World, Normal));
        // Maps a cosine from the range -1..1 to 0..1: a normal along the axis gives 1, one at
        // right angles to it gives 0.5.
        U = (1.0f + Dot(D.EnvU, N)) * 0.5f;
        V = (1.0f + Dot(D.EnvV, N)) * 0.5f;
    }
    // All three mapping modes end in units of the whole texture, so 0.5 on a 128-texel texture
    // becomes texel 64.
    Out.U = U * D.TexWidth;
    Out.V = V * D.TexHeight;
}

// Clip coordinates to screen: the perspective divide, the viewport and the
// screen offset; texture coordinates and q divided by w for perspective.
inline Vertex ToScreen(const DrawSetup& D, const Vertex& C)
{
    Vertex S = C;
    const float InvW = 1.0f / C.W;
    S.X = C.X * InvW * D.XScale + D.XPos - D.OffsetX;
    S.Y = C.Y * InvW * D.YScale + D.YPos - D.OffsetY;
    S.Z = C.Z * InvW * D.ZScale + D.ZPos;
    S.U = C.U * InvW;
    S.V = C.V * InvW;
    S.W = InvW;
    return S;
}

// Tests the near plane and the sign of w, nothing else. Assembler's clipping repeats the same
// condition, and the two must agree or a vertex could be taken as visible without a screen
// position. The sides of the view are not tested here; InRange bounds them after projection.
inline bool InFront(const Vertex& V)
{
    return V.W > 0.0f && V.Z >= -V.W;
}

// Screen positions far outside the GE's drawing space are not drawn.
inline bool InRange(const Vertex& S)
{
    // A NaN coordinate fails both comparisons, so it is rejected as well.
    return std::fabs(S.X) < 16384.0f && std::fabs(S.Y) < 16384.0f;
}

// Treats the vertex as a plain run of floats starting at X. X must therefore stay the first member
// and Vertex may hold nothing but floats; another kind of member would be blended as if it were
// one.
inline Vertex Lerp(const Vertex& A, const Vertex& B, float T)
{
    Vertex O;
    const float* Pa = &A.X;
    const float* Pb = &B.X;
    float* Po = &O.X;
    for (size_t K = 0; K < sizeof(Vertex) / sizeof(float); ++K)
        Po[K] = Pa[K] + (Pb[K] - Pa[K]) * T;
    return O;
}

// Borrows its pointers from the shared buffers, so it is valid only until they are next resized.
// Screen[i] is meaningful only where Front[i] is 1; elsewhere it may hold a vertex of an earlier
// draw.
struct Assembler
{
    const DrawSetup& D;
    const PixelState& S;
    const Vertex* Clip;   // clip space (screen space in through mode)
    const Vertex* Screen; // screen space
    const uint8_t* Front; // 1 when the vertex is in front of the near plane
    bool Cull = false;
    bool ClockwiseFront = false;

    // Draws unless culled; Odd flips the winding (odd triangles of a strip).
    void Triangle(const Vertex& A, const Vertex& B, const Vertex& C, bool Odd)
    {
        if (!InRange(A) || !InRange(B) || !InRange(C)) return;
        if (Cull)
        {
            // Clockwise on the screen (y down) gives a positive area.
            float Area = (B.X - A.X) * (C.Y - A.Y) - (C.X - A.X) * (B.Y - A.Y);
            if (Odd) Area = -Area;
            if (ClockwiseFront ? Area < 0.0f : Area > 0.0f) return;
        }
        DrawTriangle(S, A, B, C);
    }

    // Chooses between three cases: all corners in front use the cached screen vertices, none in
    // front draws nothing, and a mixture is clipped. The flags are exactly 0 or 1, so bitwise
    // operators combine them.
    void Triangle(uint32_t Ia, uint32_t Ib, uint32_t Ic, bool Odd)
    {
        if (D.Layout.Through || (Front[Ia] & Front[Ib] & Front[Ic]))
        {
            Triangle(Screen[Ia], Screen[Ib], Screen[Ic], Odd);
            return;
        }
        if (!(Front[Ia] | Front[Ib] | Front[Ic])) return;
        // Clip against the near plane z = -w (Sutherland-Hodgman): at most
        // four vertices, drawn as a fan.
        const Vertex* In[3] = {&Clip[Ia], &Clip[Ib], &Clip[Ic]};
        Vertex Out[4];
        int32_t Count = 0;
        for (int32_t I = 0; I < 3; ++I)
        {
            const Vertex& P = *In[I];
            const Vertex& Q = *In[(I + 1) % 3];
            // Dp and Dq are signed distances from the near plane, zero on it and positive in
            // front.
            const float Dp = P.Z + P.W, Dq = Q.Z + Q.W;
            const bool Pin = Dp >= 0.0f && P.W > 0.0f, Qin = Dq >= 0.0f && Q.W > 0.0f;
            if (Pin) Out[Count++] = P;
            // An edge that changes sides adds its crossing point: one corner in front yields three
            // vertices, two yield four. The count test keeps the write inside Out.
            if (Pin != Qin && Count < 4)
            {
                // Dp = 3 and Dq = -1 give T = 0.75, three quarters of the way from P to Q.
                // Blending happens before the divide by w, while the attributes are still linear
                // along the edge.
                const float T = Dp / (Dp - Dq);
                Out[Count] = Lerp(P, Q, T);
                // A crossing whose w is not positive cannot go through ToScreen. Leaving Count
                // alone lets the next vertex overwrite the slot.
                if (Out[Count].W <= 0.0f) continue;
                ++Count;
            }
        }
        if (Count < 3) return;
        Vertex S0 = ToScreen(D, Out[0]);
        // Four vertices become (0,1,2) and (0,2,3). Their order follows the original corners, so
        // the winding and Odd still hold for the culling test.
        for (int32_t I = 1; I + 1 < Count; ++I)
            Triangle(S0, ToScreen(D, Out[I]), ToScreen(D, Out[I + 1]), Odd);
    }
};

// Kept between draws so that their storage is reused. A resize does not clear entries already
// there, so old contents remain until overwritten.
std::vector<Vertex> GClipBuffer, GScreenBuffer;
std::vector<uint8_t> GFrontBuffer;
std::vector<uint32_t> GIndexBuffer;

// The vertex stage's and the pixel stage's decoded state, kept for the
// next draws while the state generation stays as it was. Not kept when
// decoding it noted something unimplemented (each draw counts that again)
// or while a capture records what each draw reads.
DrawSetup GSetup;
PixelState GPixels;
uint64_t GSetupGeneration = 0, GPixelsGeneration = 0; // 0: nothing kept

// VertexType is not compared with the kept one, so reuse depends on StateGeneration changing
// whenever VTYPE does.
const DrawSetup& CurrentSetup(uint32_t VertexType)
{
    const uint64_t Generation = StateGeneration();
    if (GSetupGeneration == Generation && !GCapturing) return GSetup;
    const uint64_t Notes = Counters().Unimplemented;
    Prepare(GSetup, VertexType);
    // If the counter of unimplemented features moved while decoding, generation 0 is stored, which
    // makes the next draw decode and count again.
    GSetupGeneration = Counters().Unimplemented == Notes ? Generation : 0;
    return GSetup;
}

const PixelState& CurrentPixels(bool Through)
{
    const uint64_t Generation = StateGeneration();
    // Through is compared separately because it is an input of its own to BuildPixelState, besides
    // the state generation.
    if (GPixelsGeneration == Generation && GPixels.Through == Through && !GCapturing) return GPixels;
    const uint64_t Notes = Counters().Unimplemented;
    BuildPixelState(GPixels, Through);
    GPixelsGeneration = Counters().Unimplemented == Notes && !GCapturing ? Generation : 0;
    return GPixels;
}
} // namespace

// Also moves the address registers, so that a following PRIM carries on where this one stopped:
// the index address for an indexed draw, the vertex address otherwise. The argument holds the kind
// in bits 16 to 18 and the count in the low 16 bits, so 0x00040006 is a strip of six vertices, or
// four triangles.
void DrawPrimitive(uint32_t Argument)
{
    Registers& R = Regs();
    const int32_t Kind = int32_t((Argument >> 16) & 7);
    const uint32_t Count = Argument & 0xFFFF;
    // Must come before the range is worked out, as Count - 1 would wrap around for an empty draw.
    if (Count == 0) return;
    const DrawSetup& D = CurrentSetup(R.Value[VTYPE]);
    const VertexLayout& L = D.Layout;
    if (L.Stride == 0 || L.PositionType == 0)
    {
        NoteUnimplementedOnce(VTYPE, "a vertex type without positions");
        return;
    }
    if (L.IndexType == 3)
    {
        NoteUnimplementedOnce(VTYPE, "32-bit indices");
        return;
    }
    // The indices (or the running count) of the vertices used.
    GIndexBuffer.resize(Count);
    // Filled through a local pointer: the compiler cannot tell that the
    // stores leave the vector's own pointer alone.
    uint32_t* const IndexAt = GIndexBuffer.data();
    uint32_t Lowest = 0, Highest = Count - 1;
    if (L.IndexType)
    {
        const uint32_t IndexBytes = L.IndexType == 1 ? 1 : 2;
        const auto* Indices = static_cast<const uint8_t*>(GeToHost(R.IndexAddress));
        // Both ends of the range are looked up: six 16-bit indices reach from IndexAddress to
        // IndexAddress + 11.
        if (!Indices || !GeToHost(R.IndexAddress + Count * IndexBytes - 1))
        {
            NoteUnimplementedOnce(IADDR, "indices outside console memory (the draw is dropped)");
            return;
        }
        NoteRead(R.IndexAddress, Count * IndexBytes);
        // Starting from an inverted range lets the first index set both bounds.
        Lowest = 0xFFFFFFFF;
        Highest = 0;
        if (IndexBytes == 1)
            for (uint32_t I = 0; I < Count; ++I)
                IndexAt[I] = Indices[I];
        else
            for (uint32_t I = 0; I < Count; ++I)
                IndexAt[I] = Load<uint16_t>(Indices + 2 * I);
        for (uint32_t I = 0; I < Count; ++I)
        {
            Lowest = std::min(Lowest, IndexAt[I]);
            Highest = std::max(Highest, IndexAt[I]);
        }
        R.IndexAddress += Count * IndexBytes;
    }
    else
        for (uint32_t I = 0; I < Count; ++I)
            IndexAt[I] = I;
    // All morph targets of a vertex lie together, so the step covers them all although only the
    // first target is read.
    const uint32_t Stride = uint32_t(L.Stride) * uint32_t(L.Morphs);
    // Only the used span is needed: indices 5 to 9 with a stride of 16 cover bytes 80 to 159 after
    // the vertex address.
    const auto* Vertices = static_cast<const uint8_t*>(GeToHost(R.VertexAddress + Lowest * Stride));
    if (!Vertices || !GeToHost(R.VertexAddress + (Highest + 1) * Stride - 1))
    {
        NoteUnimplementedOnce(VADDR, "vertices outside console memory (the draw is dropped)");
        // The address moves on even though nothing is drawn, so the next draw still finds its own
        // vertices.
        if (!L.IndexType) R.VertexAddress += Count * Stride;
        return;
    }
    NoteRead(R.VertexAddress + Lowest * Stride, (Highest - Lowest + 1) * Stride);
    const PixelState& S = CurrentPixels(L.Through);
    if (!S.Color)
    {
        // With no colour target there is nothing to draw into, but the address must advance as if
        // the draw had happened.
        if (!L.IndexType) R.VertexAddress += Count * Stride;
        return;
    }
    // Transform every vertex used once.
    const uint32_t Used = Highest - Lowest + 1;
    // Sized by the range and not by the count: the indices 0, 1, 2, 2, 1, 3 need four entries, and
    // shared vertices are processed once.
    GClipBuffer.resize(Used);
    GScreenBuffer.resize(Used);
    GFrontBuffer.resize(Used);
    Vertex* const ClipAt = GClipBuffer.data();
    Vertex* const ScreenAt = GScreenBuffer.data();
    uint8_t* const FrontAt = GFrontBuffer.data();
    for (uint32_t I = 0; I < Used; ++I)
    {
        Vertex& C = ClipAt[I];
        ProcessVertex(D, Vertices + I * Stride, C);
        if (L.Through)
        {
            ScreenAt[I] = C;
            FrontAt[I] = 1;
        }
        else
        {
            FrontAt[I] = InFront(C);
            // Vertices behind the near plane get no screen position, since w may be zero or
            // negative there; their clip coordinates are kept for the clipper.
            if (FrontAt[I]) ScreenAt[I] = ToScreen(D, C);
        }
    }
    if (!L.IndexType) R.VertexAddress += Count * Stride;
    if (Lowest != 0)
        for (uint32_t I = 0; I < Count; ++I)
            IndexAt[I] -= Lowest;

    // Filled by member order. Clip and Screen have the same type, so exchanging them in the struct
    // would still compile and swap the two spaces.
    Assembler A{D, S, GClipBuffer.data(), GScreenBuffer.data(), GFrontBuffer.data()};
    A.Cull = (R.Value[BCE] & 1) != 0;
    A.ClockwiseFront = (R.Value[FFACE] & 1) != 0;
    const uint32_t* Ix = GIndexBuffer.data();
    const Vertex* Sc = GScreenBuffer.data();
    const uint8_t* Fr = GFrontBuffer.data();
    switch (Kind)
    {
    case 0: // points
        // Points are not clipped: one behind the near plane or out of range is left out.
        for (uint32_t I = 0; I < Count; ++I)
            if (Fr[Ix[I]] && InRange(Sc[Ix[I]])) DrawPoint(S, Sc[Ix[I]]);
        break;
    case 1: // lines
    case 2: // line strip
    {
        // Separate lines use up two vertices each and a strip moves on by one: four vertices make
        // two lines or three.
        const uint32_t Step = Kind == 1 ? 2 : 1;
        for (uint32_t I = 0; I + 1 < Count; I += Step)
        {
            const uint32_t P = Ix[I], Q = Ix[I + 1];
            // Only triangles are cut at the near plane; a line with either end behind it is
            // dropped whole.
            if (Fr[P] && Fr[Q] && InRange(Sc[P]) && InRange(Sc[Q])) DrawLine(S, Sc[P], Sc[Q]);
        }
        break;
    }
    case 3:
        // Left-over vertices that do not fill a triangle are ignored: seven vertices draw two
        // triangles.
        for (uint32_t I = 0; I + 2 < Count; I += 3)
            A.Triangle(Ix[I], Ix[I + 1], Ix[I + 2], false);
        break;
    case 4:
        // Each step reuses two vertices, so five make (0,1,2), (1,2,3) and (2,3,4). The middle one
        // runs the other way round, which Odd corrects for culling.
        for (uint32_t I = 0; I + 2 < Count; ++I)
            A.Triangle(Ix[I], Ix[I + 1], Ix[I + 2], (I & 1) != 0);
        break;
    case 5:
        // All triangles share the first vertex: five vertices make (0,1,2), (0,2,3) and (0,3,4).
        for (uint32_t I = 1; I + 1 < Count; ++I)
            A.Triangle(Ix[0], Ix[I], Ix[I + 1], false);
        break;
    case 6: // sprites: pairs of corners
        for (uint32_t I = 0; I + 1 < Count; I += 2)
        {
            const uint32_t P = Ix[I], Q = Ix[I + 1];
            if (!Fr[P] || !Fr[Q] || !InRange(Sc[P]) || !InRange(Sc[Q])) continue;
            // A sprite's texture coordinates are not divided by w.
            Vertex Pa = Sc[P], Qa = Sc[Q];
            if (!L.Through)
            {
                // W holds 1/w by now, so dividing by it restores the texel coordinates
                // ProcessVertex produced. Through-mode vertices were never divided and must be
                // left alone.
                Pa.U /= Pa.W, Pa.V /= Pa.W;
                Qa.U /= Qa.W, Qa.V /= Qa.W;
            }
            DrawSprite(S, Pa, Qa);
        }
        break;
    // The kind has three bits, so 7 is the only value that can get here.
    default:
        NoteUnimplementedOnce(PRIM, "primitive kind 7");
        break;
    }
}
} // namespace host::ge
