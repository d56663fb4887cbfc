// The UI's transform stack over the engine's matrix math: sixteen levels of
// FMatrix (row vectors, A x B applies A first). Every operation multiplies its
// elementary matrix in front of the top, so an element's own transform
// applies before its parents'. The scene manager creates one and installs it
// for the runtime's element drawing.
// The levels are kept as plain floats: the stack comes from the UI heap,
// whose blocks need not meet FMatrix's 16-byte alignment; each product works
// on aligned copies.
// Costs: a translate or scale is one matrix product, a rotation three.
#pragma once

#include "core/math/matrix.h"
#include "ui/pyrel/base/ui_matrix_stack.h"

class GameMatrixStack final : public pyrel::MatrixStack
{
public:
    static constexpr u32 kLevels = 16;

    // Every level the identity, level 0 the top.
    GameMatrixStack();

    void GetTop(const float** Out) override;
    // A push past the sixteenth level is refused with an error and answers
    // false: the caller skips what it would have drawn and does not pop.
    bool Push() override;
    // A pop at level 0 is refused with an error and changes nothing.
    void Pop() override;
    void Translate(float X, float Y, float Z) override;
    void Scale(float X, float Y, float Z) override;
    // About the z axis through the pivot; exactly 0 degrees changes nothing.
    // The angle becomes rotation units as degrees x 65535 / 360, truncated.
    void Rotate(float PivotX, float PivotY, float PivotZ, float Degrees) override;

    // A copy of the top matrix.
    FMatrix Top() const;
    // Degrees to the engine's rotation units, as Rotate converts them.
    static s32 DegreesToUnits(float Degrees);

    float Matrices[kLevels][16];
    u32 Index = 0;

private:
    // Top := Local x Top.
    void Compose(const FMatrix& Local);
};
