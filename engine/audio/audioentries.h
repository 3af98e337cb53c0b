#pragma once
// The entry points of the audio chain (SDL2, SDL2_mixer, and ALSA, which SDL
// reports through) that the audio engine calls, as one table of function
// pointers filled by AudioLibrary. Each member bears the C name of the entry
// it points to. Engine-internal: it needs the SDL and ALSA headers.

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>

// X(name) for every entry; AudioLibrary resolves them in this order.
#define QUENMAR_AUDIO_ENTRIES(X) \
    X(snd_lib_error_set_handler) \
    X(SDL_InitSubSystem)         \
    X(SDL_QuitSubSystem)         \
    X(SDL_GetError)              \
    X(SDL_TLSCleanup)            \
    X(SDL_SetHint)               \
    X(SDL_ResetHint)             \
    X(SDL_GetCurrentAudioDriver) \
    X(Mix_Init)                  \
    X(Mix_Quit)                  \
    X(Mix_OpenAudio)             \
    X(Mix_CloseAudio)            \
    X(Mix_QuerySpec)             \
    X(Mix_AllocateChannels)      \
    X(Mix_LoadWAV)               \
    X(Mix_FreeChunk)             \
    X(Mix_PlayChannel)           \
    X(Mix_HaltChannel)           \
    X(Mix_ExpireChannel)         \
    X(Mix_Pause)                 \
    X(Mix_Resume)                \
    X(Mix_Volume)                \
    X(Mix_ChannelFinished)       \
    X(Mix_LoadMUS)               \
    X(Mix_FreeMusic)             \
    X(Mix_PlayMusic)             \
    X(Mix_HaltMusic)             \
    X(Mix_PauseMusic)            \
    X(Mix_ResumeMusic)           \
    X(Mix_RewindMusic)           \
    X(Mix_PlayingMusic)          \
    X(Mix_PausedMusic)           \
    X(Mix_VolumeMusic)

namespace cocos2d {

struct AudioEntries {
#define QUENMAR_AUDIO_ENTRY_MEMBER(name) decltype(&::name) name = nullptr;
    QUENMAR_AUDIO_ENTRIES(QUENMAR_AUDIO_ENTRY_MEMBER)
#undef QUENMAR_AUDIO_ENTRY_MEMBER
};

} // namespace cocos2d
