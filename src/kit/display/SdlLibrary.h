#pragma once
// SDL2, loaded when a desktop window is opened instead of at start-up: with
// its sound, Wayland and X11 libraries it is a large set, and the headless,
// snapshot and first-frame runs never open a window. The functions the
// window host calls, as typed pointers named after them.

#include <SDL.h>

#include <string>

// The functions of SDL2 the window host uses.
#define KIT_SDL_FUNCTIONS(X)     \
    X(SDL_GetError)              \
    X(SDL_SetHint)               \
    X(SDL_getenv)                \
    X(SDL_InitSubSystem)         \
    X(SDL_QuitSubSystem)         \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_CreateWindow)          \
    X(SDL_DestroyWindow)         \
    X(SDL_CreateRenderer)        \
    X(SDL_DestroyRenderer)       \
    X(SDL_GetRendererOutputSize) \
    X(SDL_SetRenderDrawColor)    \
    X(SDL_RenderClear)           \
    X(SDL_RenderCopy)            \
    X(SDL_RenderPresent)         \
    X(SDL_CreateTexture)         \
    X(SDL_DestroyTexture)        \
    X(SDL_UpdateTexture)         \
    X(SDL_StartTextInput)        \
    X(SDL_StopTextInput)         \
    X(SDL_SetTextInputRect)      \
    X(SDL_WaitEventTimeout)      \
    X(SDL_PollEvent)             \
    X(SDL_PushEvent)

namespace kit {

struct SdlLibrary {
    // The library's runtime name.
    static constexpr const char* kSoname = "libSDL2-2.0.so.0";

    // Loads SDL2 the first time (main thread); nullptr with *error naming
    // what failed when it cannot be loaded.
    static const SdlLibrary* get(std::string* error);

#define KIT_SDL_POINTER(name) decltype(&::name) name = nullptr;
    KIT_SDL_FUNCTIONS(KIT_SDL_POINTER)
#undef KIT_SDL_POINTER
};

}  // namespace kit
