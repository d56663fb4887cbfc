// The single-player switch. One source tree builds both programs: with the
// switch off, the multiplayer program HALVORN_PSP_M; with it on, the
// single-player program HALVORN_PSP. There is no run-time test of the
// configuration: code that differs compiles differently.
#pragma once

#if defined(HALVORN_SINGLE_PLAYER) && HALVORN_SINGLE_PLAYER
#define HALVORN_SP 1
#else
#define HALVORN_SP 0
#endif

constexpr bool GSinglePlayerBuild = HALVORN_SP != 0;
