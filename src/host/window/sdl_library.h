// SDL2, loaded when a window is first asked for. The program links no SDL:
// a run that never opens a window (--render, headless, the terminal) does
// not pay for loading the graphics and sound libraries SDL brings along,
// which would take longer than a whole PNG export.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace host {

// clang-format off
#define VORN_SDL_FUNCTIONS(X)                                                                          \
  X(SDL_Init) X(SDL_GetCurrentVideoDriver) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_Quit)        \
  X(SDL_GetError) X(SDL_SetHint) X(SDL_GetDisplayUsableBounds) X(SDL_CreateWindow) X(SDL_DestroyWindow) \
  X(SDL_SetWindowMinimumSize) X(SDL_GetWindowSize) X(SDL_SetWindowSize) X(SDL_GetWindowPosition) X(SDL_SetWindowPosition) X(SDL_GetWindowFlags) X(SDL_SetWindowFullscreen)     \
  X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_SetRenderDrawColor) X(SDL_RenderClear)             \
  X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_GetRendererOutputSize) X(SDL_CreateTexture)              \
  X(SDL_DestroyTexture) X(SDL_SetTextureScaleMode) X(SDL_GetWindowSurface) X(SDL_LockTexture) X(SDL_UnlockTexture) X(SDL_PollEvent) \
  X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice) X(SDL_GetRendererInfo)         \
  X(SDL_GL_GetProcAddress) X(SDL_SetWindowTitle) X(SDL_SetWindowBordered) X(SDL_GetWindowDisplayIndex)     \
  X(SDL_GetDisplayBounds) X(SDL_GetWindowWMInfo) X(SDL_WaitEventTimeout) X(SDL_PushEvent) X(SDL_RegisterEvents)
// clang-format on

struct SdlLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is a declarator, which takes no parentheses
#define VORN_SDL_POINTER(name) decltype(&::name) name = nullptr;
  VORN_SDL_FUNCTIONS(VORN_SDL_POINTER)
#undef VORN_SDL_POINTER
};

// The library, loaded once for the process; nullptr with `error` set when
// it is not installed or lacks a function.
const SdlLibrary* LoadSdlLibrary(std::string& error);

}  // namespace host
