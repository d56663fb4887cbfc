/*
 * Copies matrices between the aligned and unaligned layouts element for element, and resets a
 * record before modifiers are gathered.
 */
#include "engine/render/material_record.h"

#include <cstring>

PSPMatrix PSPMatrix::Identity()
{
    // The braces zero all sixteen elements; the loop writes only the diagonal.
    PSPMatrix Result{};
    for (s32 I = 0; I < 4; ++I)
        Result.M[I][I] = 1.0f;
    return Result;
}

PSPMatrix PSPMatrix::From(const FMatrix& Source)
{
    PSPMatrix Result;
    std::memcpy(Result.M, Source.M, sizeof(Result.M));
    return Result;
}

FMatrix PSPMatrix::ToFMatrix() const
{
    FMatrix Result;
    std::memcpy(Result.M, M, sizeof(M));
    return Result;
}

void PSPMaterialRecord::Init()
{
    TextureMatrix = PSPMatrix::Identity();
    TexCoordSource = 0;
    TexCoordSecond = 0;
    BlendMode = 0;
    AlphaRef = 0;
    DepthTest = 1;
    Word = 0;
    // Plain assignment also drops every presence bit left from earlier use.
    Flags = kDepthWrite;
}
