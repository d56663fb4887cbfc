/*
 * Keeps the shared stack pointer; installing or clearing it only overwrites the pointer.
 */
#include "ui/pyrel/base/ui_matrix_stack.h"

namespace pyrel
{
MatrixStack* g_UiMatrixStack = nullptr;

void InstallMatrixStack(MatrixStack* Stack)
{
    g_UiMatrixStack = Stack;
}

void ClearMatrixStack()
{
    g_UiMatrixStack = nullptr;
}
} // namespace pyrel
