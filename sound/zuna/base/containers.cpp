/*
 * Backs the containers with allocation through the sound engine's object functions and with the
 * linking and rebalancing of red-black trees. The tree code neither compares keys nor frees nodes:
 * the caller supplies the insertion point and gets the unlinked node back from an erase. Insert
 * and erase keep a header node whose pParent is the root, pLeft the leftmost and pRight the
 * rightmost node, and stepping past either end relies on those links.
 */
#include "sound/zuna/base/containers.h"

namespace
{
constexpr const char* kAssertFile = "rk/sound/zuna/private/engine/common/src/ObjectManagerBase";
constexpr s32 kAssertLine = 265;
} // namespace

void* CZunaPublicAllocator::operator new(size_t ulSize)
{
    void* Block = SND_fn_pAllocObject(ulSize);
    if (!Block) ZunaNexoContainerInterface::Assert("cond");
    return Block;
}

void CZunaPublicAllocator::operator delete(void* pBlock)
{
    SND_fn_vFreeObject(pBlock);
}

// Reports the same fixed file and line for every failure, so only szText tells them apart.
void ZunaNexoContainerInterface::Assert(const char* szText)
{
    SND_fn_vAssertFailed(szText, kAssertFile, kAssertLine);
}

namespace Nexo
{
namespace
{
// Child on one side; Left false names the right child. The rebalancing steps
// below are written once for a side and its mirror.
SacRBNodeBase*& Child(SacRBNodeBase* N, bool Left)
{
    return Left ? N->pLeft : N->pRight;
}

// Rotates X towards the side Left (a left rotation lifts X's right child).
void Rotate(SacRBNodeBase* X, bool Left, SacRBNodeBase*& Root)
{
    SacRBNodeBase* Y = Child(X, !Left);
    Child(X, !Left) = Child(Y, Left);
    if (Child(Y, Left)) Child(Y, Left)->pParent = X;
    Y->pParent = X->pParent;
    // The root is tested first because its parent is the header, whose pLeft and pRight are the
    // tree's extremes, not children.
    if (X == Root)
        Root = Y;
    else if (X == X->pParent->pLeft)
        X->pParent->pLeft = Y;
    else
        X->pParent->pRight = Y;
    Child(Y, Left) = X;
    X->pParent = Y;
}

bool IsBlack(const SacRBNodeBase* N)
{
    return !N || N->ulColour == C_ulBlack;
}

SacRBNodeBase* Minimum(SacRBNodeBase* X)
{
    while (X->pLeft)
        X = X->pLeft;
    return X;
}

SacRBNodeBase* Maximum(SacRBNodeBase* X)
{
    while (X->pRight)
        X = X->pRight;
    return X;
}
} // namespace

SacRBNodeBase* SacRBIncrement(SacRBNodeBase* X)
{
    if (X->pRight) return Minimum(X->pRight);
    SacRBNodeBase* Y = X->pParent;
    while (X == Y->pRight)
    {
        X = Y;
        Y = Y->pParent;
    }
    // Stepping past the rightmost node of a one-node tree lands on the header.
    if (X->pRight != Y) X = Y;
    return X;
}

// The header must stay red: the root is its own grandparent through the header too, and only its
// black colour tells them apart.
SacRBNodeBase* SacRBDecrement(SacRBNodeBase* X)
{
    // The header (red, its root's parent is itself): the rightmost node.
    if (X->ulColour == C_ulRed && X->pParent && X->pParent->pParent == X) return X->pRight;
    if (X->pLeft == X) return X; // the header of an empty tree
    if (X->pLeft) return Maximum(X->pLeft);
    SacRBNodeBase* Y = X->pParent;
    while (X == Y->pLeft)
    {
        X = Y;
        Y = Y->pParent;
    }
    return Y;
}

// P must have the chosen side free. The first node needs bLeft true with the header as P, since
// only that branch sets the root.
void SacRBInsertAndRebalance(bool bLeft, SacRBNodeBase* X, SacRBNodeBase* P, SacRBNodeBase& Header)
{
    SacRBNodeBase*& Root = Header.pParent;
    X->pParent = P;
    X->pLeft = X->pRight = nullptr;
    X->ulColour = C_ulRed;
    if (bLeft)
    {
        P->pLeft = X; // also leftmost = X when P is the header
        if (P == &Header)
        {
            Header.pParent = X;
            Header.pRight = X;
        }
        else if (P == Header.pLeft)
            Header.pLeft = X;
    }
    else
    {
        P->pRight = X;
        if (P == Header.pRight) Header.pRight = X;
    }
    while (X != Root && X->pParent->ulColour == C_ulRed)
    {
        SacRBNodeBase* XPP = X->pParent->pParent;
        const bool ParentLeft = X->pParent == XPP->pLeft;
        SacRBNodeBase* Uncle = Child(XPP, !ParentLeft);
        if (Uncle && Uncle->ulColour == C_ulRed)
        {
            // Recolouring keeps the black counts but may leave the grandparent red under a red
            // parent, so the check resumes there.
            X->pParent->ulColour = C_ulBlack;
            Uncle->ulColour = C_ulBlack;
            XPP->ulColour = C_ulRed;
            X = XPP;
            continue;
        }
        // An inner child is first turned into an outer one: after 10 and 20, inserting 15 rotates
        // 20 below 15 here, and the last rotation lifts 15 above 10.
        if (X == Child(X->pParent, !ParentLeft))
        {
            X = X->pParent;
            Rotate(X, ParentLeft, Root);
        }
        X->pParent->ulColour = C_ulBlack;
        XPP->ulColour = C_ulRed;
        Rotate(XPP, !ParentLeft, Root);
    }
    Root->ulColour = C_ulBlack;
}

// Unlinks Z by relinking nodes, never by copying contents, so pointers to the other nodes stay
// valid. The node returned is Z itself.
SacRBNodeBase* SacRBEraseAndRebalance(SacRBNodeBase* Z, SacRBNodeBase& Header)
{
    SacRBNodeBase*& Root = Header.pParent;
    SacRBNodeBase*& Leftmost = Header.pLeft;
    SacRBNodeBase*& Rightmost = Header.pRight;
    SacRBNodeBase* Y = Z;
    SacRBNodeBase* X = nullptr;
    SacRBNodeBase* XParent = nullptr;
    if (!Y->pLeft)
        X = Y->pRight;
    else if (!Y->pRight)
        X = Y->pLeft;
    else
    {
        // Two children: the in-order successor takes Z's place.
        Y = Minimum(Y->pRight);
        X = Y->pRight;
    }
    if (Y != Z)
    {
        Z->pLeft->pParent = Y;
        Y->pLeft = Z->pLeft;
        if (Y != Z->pRight)
        {
            XParent = Y->pParent;
            if (X) X->pParent = Y->pParent;
            Y->pParent->pLeft = X;
            Y->pRight = Z->pRight;
            Z->pRight->pParent = Y;
        }
        else
            XParent = Y;
        if (Root == Z)
            Root = Y;
        else if (Z->pParent->pLeft == Z)
            Z->pParent->pLeft = Y;
        else
            Z->pParent->pRight = Y;
        Y->pParent = Z->pParent;
        // Y takes Z's colour along with its place, so the colour lost to the tree is the one Y
        // had.
        std::swap(Y->ulColour, Z->ulColour);
        Y = Z; // Y now names the node actually removed
    }
    else
    {
        XParent = Y->pParent;
        if (X) X->pParent = Y->pParent;
        if (Root == Z)
            Root = X;
        else if (Z->pParent->pLeft == Z)
            Z->pParent->pLeft = X;
        else
            Z->pParent->pRight = X;
        // A node with two children is never an extreme, so only this branch updates them. Erasing
        // the last node points both back at the header.
        if (Leftmost == Z) Leftmost = Z->pRight ? Minimum(X) : Z->pParent;
        if (Rightmost == Z) Rightmost = Z->pLeft ? Maximum(X) : Z->pParent;
    }
    // Removing a red node leaves the black counts intact. After a black one, paths through X are
    // one black short; XParent is tracked separately because X may be null.
    if (Y->ulColour != C_ulRed)
    {
        while (X != Root && IsBlack(X))
        {
            const bool XLeft = X == XParent->pLeft;
            SacRBNodeBase* W = Child(XParent, !XLeft);
            if (W->ulColour == C_ulRed)
            {
                W->ulColour = C_ulBlack;
                XParent->ulColour = C_ulRed;
                Rotate(XParent, XLeft, Root);
                W = Child(XParent, !XLeft);
            }
            if (IsBlack(W->pLeft) && IsBlack(W->pRight))
            {
                // Reddening the sibling makes its side equally short, which moves the shortage up
                // to the parent.
                W->ulColour = C_ulRed;
                X = XParent;
                XParent = XParent->pParent;
                continue;
            }
            if (IsBlack(Child(W, !XLeft)))
            {
                if (Child(W, XLeft)) Child(W, XLeft)->ulColour = C_ulBlack;
                W->ulColour = C_ulRed;
                Rotate(W, !XLeft, Root);
                W = Child(XParent, !XLeft);
            }
            W->ulColour = XParent->ulColour;
            XParent->ulColour = C_ulBlack;
            if (Child(W, !XLeft)) Child(W, !XLeft)->ulColour = C_ulBlack;
            Rotate(XParent, XLeft, Root);
            break;
        }
        // A red X makes up for the missing black by turning black; at the root the shortage is
        // common to all paths and needs no repair.
        if (X) X->ulColour = C_ulBlack;
    }
    return Y;
}
} // namespace Nexo
