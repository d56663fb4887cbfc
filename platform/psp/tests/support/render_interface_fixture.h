// Test support: a render interface over a fresh GE with the frame's list
// open, and the commands written since a mark, decoded.
#pragma once

#include "core/base/runtime_helpers.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/tests/support/display_list_test.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Base is the test class to build on, so the render setup can be stacked on another fixture. Its
// SetUp runs first and its TearDown last.
template <class Base = testing::Test> class TRenderInterfaceFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        ResetDisplayListTest();
        PSPDisplayListManager::Init();
        RI = std::make_unique<FPSPRenderInterface>(nullptr);
        RI->Init();
        FPSPRenderInterface::GFirstFrameDone = 1;
        PSPDisplayListManager::Start();
        // Marking after Start keeps the commands written during setup out of the first Since().
        Mark();
    }
    void TearDown() override
    {
        // The clock is a global, so a value set by one test would otherwise carry over into the
        // next.
        GClockSeconds = 0.0f;
        EndDisplayListTest();
        // The render interface is destroyed while what Base set up still exists.
        RI.reset();
        Base::TearDown();
    }
    // Commands written from here on are what Since() returns.
    void Mark() { From = host::GuWriteAddress(); }
    // Decodes the current list from its start up to the write position, then keeps the commands at
    // or after From. The mark is a plain address, so it only makes sense for the list it was taken
    // in.
    std::vector<host::ge::Decoded> Since() const
    {
        host::ge::DecodedList D = host::ge::DecodeList(
            host::GeAddress(PSPDisplayListManager::m_displayLists[PSPDisplayListManager::m_currentList]),
            host::GuWriteAddress());
        std::vector<host::ge::Decoded> Out;
        for (const host::ge::Decoded& C : D.Commands)
            if (C.Address >= From) Out.push_back(C);
        return Out;
    }
    // Keeps the commands whose opcode is Op, in the order they were written.
    static std::vector<host::ge::Decoded> Only(const std::vector<host::ge::Decoded>& Commands, uint8_t Op)
    {
        std::vector<host::ge::Decoded> Out;
        for (const host::ge::Decoded& C : Commands)
            if (C.Op == Op) Out.push_back(C);
        return Out;
    }
    static std::vector<uint8_t> Ops(const std::vector<host::ge::Decoded>& Commands)
    {
        std::vector<uint8_t> Out;
        for (const host::ge::Decoded& C : Commands)
            Out.push_back(C.Op);
        return Out;
    }
    // Converts a float to a command argument and back, giving the value a test should expect after
    // the precision lost in the command word.
    static float Ge24(float Value) { return host::ge::ArgumentFloat(host::ge::FloatArgument(Value)); }
    // The twelve data words of a 4 x 3 matrix upload (world, view, bone
    // register): three columns of each row.
    static std::vector<uint32_t> MatrixRowWords(const FMatrix& M)
    {
        std::vector<uint32_t> Out;
        // Column 3 of each row is left out. The element at Row and Column lands at index Row * 3 +
        // Column, so M[3][1] is word 10 of 0 to 11.
        for (int Row = 0; Row < 4; ++Row)
            for (int Column = 0; Column < 3; ++Column)
                Out.push_back(host::ge::FloatArgument(M.M[Row][Column]));
        return Out;
    }

    std::unique_ptr<FPSPRenderInterface> RI;
    uint32_t From = 0;
};
using RenderInterfaceFixture = TRenderInterfaceFixture<>;
