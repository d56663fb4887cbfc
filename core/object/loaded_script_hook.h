// The loader's hook for byte code whose loading has finished: a function's
// or state's code is checked once everything loaded with it is laid out (its
// class may be loaded after it, or not at all). The script machine installs
// its verifier here; until then loaded code is not checked.
#pragma once

class UStruct;

// True when the code is sound (a failing one is dropped).
extern bool (*GVerifyScriptHook)(UStruct* Struct);
