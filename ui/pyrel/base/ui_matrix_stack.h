// The matrix stack: every element's draw composes its transform through this
// host-installed interface (push, translate by the position, rotate about the
// pivot, scale, draw, pop); the host keeps the matrices. Pushes and pops are
// balanced within one draw. A host stack refuses a push past its depth with an
// error and answers false; the caller then skips what it would have drawn and
// does not pop.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_alloc.h"

namespace pyrel
{
class MatrixStack : public UiAllocated
{
public:
    virtual ~MatrixStack() = default;
    // Points Out at the current matrix (16 floats).
    virtual void GetTop(const float** Out) = 0;
    // The new top is a copy of the previous top.
    virtual bool Push() = 0;
    // Back to the matrix current before the matching Push.
    virtual void Pop() = 0;
    // The top becomes the transform composed before the top, so it applies in
    // the element's local space.
    virtual void Translate(float X, float Y, float Z) = 0;
    virtual void Scale(float X, float Y, float Z) = 0;
    // Rotation about the screen's depth axis through the pivot; an angle of 0
    // changes nothing.
    virtual void Rotate(float PivotX, float PivotY, float PivotZ, float Degrees) = 0;
};

// The installed stack (null when none); the runtime never destroys it.
extern MatrixStack* g_UiMatrixStack;
void InstallMatrixStack(MatrixStack* Stack);
void ClearMatrixStack();
} // namespace pyrel
