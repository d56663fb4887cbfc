// The byte-code verifier: checks a structure's script once, when it is loaded
// (and when tests build one in memory), so that the interpreter can run it
// without checking each token. Every token must decode inside the script;
// jump, case, skip and loop targets and label offsets must lie inside it;
// property operands must be locals of the function (and fit its frame) or
// properties of the class chain (and fit the object), a member under a
// context a property of the context expression's static class; function,
// delegate, class and structure operands must be of their kind; names must be
// in the name table and native and cast numbers registered. A numbered native
// declared in a class other than Object reads the object it runs on as one of
// that class: it may run only where the code's class (or a context's static
// class) lies below the class of every declaration of its number.
//
// It also types every expression: each token has a result type and size (a
// variable its property's, a native or cast the one of its table entry or of
// its declaring function, a script call its function's return value), and
// every place a value is written to has one too (an assignment's variable, a
// parameter, the function's return value, the operand a native reads, the
// variable an operator changes). A value wider than its target, of another
// kind where either holds pointers (strings, objects, arrays, delegates,
// structures with such members), an object of a class outside the target's,
// or one whose type cannot be known where a typed target needs it, fails.
// Overrides must keep the parameters of the function they override, so a call
// found by name at run time gets the parameters checked here.
//
// A script that fails is dropped, with one message naming the function and
// the offset: a function then returns its zero result, state code never runs.
// Cost: one walk over the script's tokens; the first native that is not
// Core's makes one pass over the object table to find declared natives.
#pragma once

#include "core/object/class.h"

// The offset of the first fault in Node's script and its reason, or -1 when
// the script is sound.
s32 appFindScriptFault(UStruct* Node, const char** Reason);

// Verifies Node's script and drops it when it fails. True when it was sound.
bool appVerifyScript(UStruct* Node);

// Verifies the script of a loaded class and of every function and state in
// it (the loader's hook, once the class and its fields are laid out).
void appVerifyClassScripts(UClass* Class);
