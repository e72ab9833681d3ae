/*
 * Connects the window system to an SDL window. Open initialises SDL, rejects a screenless fallback
 * driver and installs the screen configuration. It then makes a window zoomed by an integer
 * factor, a software renderer and a texture at the unzoomed screen size, and only then registers
 * itself as display driver; Close undoes this in reverse. While waiting, WaitForInput hands every
 * SDL event to Handle, which divides mouse positions by the zoom and turns keys and text into
 * injected phone input. OnIdle and window exposure call Present, which composes the screen bitmap
 * and copies it into the texture.
 */
#include "platform/display/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/display/compositor.h"
#include "platform/gdi/gdi.h"
#include "platform/shellui/desktop_focus.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/clipboard.h"
#include "platform/win/messages.h"

namespace platform {

// Owned SDL objects, all null before Open and after Close. width and height are the unzoomed
// screen size the texture was made for; Present compares them with the screen to notice a turn.
struct SdlDisplay::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* waitCursor = nullptr;
    SDL_Cursor* arrowCursor = nullptr;
    Uint32 wakeEvent = 0;
    int zoom = 1;
    int width = 0;
    int height = 0;
};

namespace {

// Ctrl+V and Shift+Insert paste: the focused control hears the character Ctrl+V makes.
constexpr wchar_t kPasteChar = 0x16;

bool IsPasteKey(const SDL_Keysym& key) {
    return (key.sym == SDLK_v && (key.mod & KMOD_CTRL)) ||
           (key.sym == SDLK_INSERT && (key.mod & KMOD_SHIFT));
}

// Fills `text` only when the desktop clipboard has text; the SDL-allocated copy is freed after
// conversion.
bool ReadDesktopClipboard(std::wstring* text) {
    if (!SDL_HasClipboardText()) {
        return false;
    }
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) {
        return false;
    }
    *text = Utf8ToWide(utf8);
    SDL_free(utf8);
    return true;
}

// When the desktop cannot be reached (no X server, or one regenerating after its last client
// left) SDL quietly falls back to a driver with no screen; a window there is never seen and
// takes no input, so unless the user asked for such a driver the display did not open.
bool FellBackToNoScreen(std::string* error) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) {
        *error = "no video driver";
        return true;
    }
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
        return false;
    }
    // A fallback the user chose through the video-driver hint, found by substring match, is
    // accepted.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked && std::strstr(asked, driver)) {
        return false;
    }
    *error = std::string("the desktop's display could not be reached (SDL fell back to its ") +
             driver + " driver)";
    return true;
}

}  // namespace

SdlDisplay::SdlDisplay() : impl_(std::make_unique<Impl>()) {}

SdlDisplay::~SdlDisplay() {
    Close();
}

bool SdlDisplay::Open(const ScreenConfig& config, int zoom, const std::string& title,
                      std::string* error) {
    // Any earlier window is closed first, so Open can be called again.
    Close();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) {
            *error = SDL_GetError();
        }
        return false;
    }
    std::string noScreen;
    if (FellBackToNoScreen(&noScreen)) {
        // SDL was initialised above, so it is shut down again before the failure is reported.
        SDL_Quit();
        if (error) {
            *error = noScreen;
        }
        return false;
    }
    SetScreenConfig(config);
    // A zoom below 1 is taken as 1. A 480 by 640 screen at zoom 2 opens a 960 by 1280 window.
    impl_->zoom = std::max(zoom, 1);
    impl_->width = config.width;
    impl_->height = config.height;
    // "0" asks for nearest-pixel scaling, so each screen pixel becomes a sharp zoom-by-zoom block.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A phone's screen has no focusing click: the tap that brings the window the focus is a
    // tap like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     config.width * impl_->zoom, config.height * impl_->zoom, 0);
    if (impl_->window) {
        impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (impl_->renderer) {
        impl_->texture =
            SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                              config.width, config.height);
    }
    // Whichever of window, renderer or texture failed, the later ones were not tried; Close frees
    // what was made.
    if (!impl_->texture) {
        if (error) {
            *error = SDL_GetError();
        }
        Close();
        return false;
    }
    impl_->wakeEvent = SDL_RegisterEvents(1);
    impl_->waitCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    impl_->arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_StartTextInput();
    SetClipboardTextSource(ReadDesktopClipboard);
    // Registered last, once every object it uses exists.
    SetDisplayDriver(this);
    return true;
}

void SdlDisplay::Close() {
    // When nothing is open, a second Close, including the destructor's, returns here.
    if (!impl_->window && !impl_->renderer && !impl_->texture) {
        return;
    }
    SetDisplayDriver(nullptr);
    SetClipboardTextSource(nullptr);
    if (impl_->waitCursor) {
        SDL_FreeCursor(impl_->waitCursor);
    }
    if (impl_->arrowCursor) {
        SDL_FreeCursor(impl_->arrowCursor);
    }
    if (impl_->texture) {
        SDL_DestroyTexture(impl_->texture);
    }
    if (impl_->renderer) {
        SDL_DestroyRenderer(impl_->renderer);
    }
    if (impl_->window) {
        SDL_DestroyWindow(impl_->window);
    }
    SDL_Quit();
    *impl_ = Impl{};
}

void SdlDisplay::Present() {
    if (!impl_->texture) {
        return;
    }
    const ScreenConfig config = GetScreenConfig();
    if (config.width != impl_->width || config.height != impl_->height) {
        // The screen was turned: the window and its texture take the new shape.
        SDL_DestroyTexture(impl_->texture);
        impl_->texture =
            SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                              config.width, config.height);
        impl_->width = config.width;
        impl_->height = config.height;
        SDL_SetWindowSize(impl_->window, config.width * impl_->zoom, config.height * impl_->zoom);
        // Turned in place, a window placed for the upright shape would hang off the desktop.
        SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        if (!impl_->texture) {
            return;
        }
    }
    ComposeScreen();
    BITMAP screen{};
    GetObject(GetScreenBitmap(), sizeof(screen), &screen);
    // The bitmap is copied only when it has pixels and matches the texture's size, using the
    // bitmap's own row pitch; otherwise the texture keeps its previous picture.
    if (screen.bmBits && screen.bmWidth == impl_->width && screen.bmHeight == impl_->height) {
        SDL_UpdateTexture(impl_->texture, nullptr, screen.bmBits, screen.bmWidthBytes);
    }
    SDL_RenderClear(impl_->renderer);
    SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
    SDL_RenderPresent(impl_->renderer);
    // The cursor follows WaitCursorCount after each frame, as CursorChanged does between frames.
    SDL_SetCursor(WaitCursorCount() > 0 ? impl_->waitCursor : impl_->arrowCursor);
}

void SdlDisplay::OnIdle() {
    Present();
}

void SdlDisplay::Raise() {
    if (impl_->window) {
        SDL_RestoreWindow(impl_->window);
        SDL_RaiseWindow(impl_->window);
    }
}

void SdlDisplay::Minimize() {
    if (impl_->window) {
        SDL_MinimizeWindow(impl_->window);
    }
}

void SdlDisplay::CursorChanged() {
    if (impl_->window) {
        SDL_SetCursor(WaitCursorCount() > 0 ? impl_->waitCursor : impl_->arrowCursor);
    }
}

void SdlDisplay::WindowOrigin(int* x, int* y, int* zoom) const {
    *x = *y = 0;
    if (impl_->window) {
        SDL_GetWindowPosition(impl_->window, x, y);
    }
    *zoom = impl_->zoom;
}

bool SdlDisplay::ShowsWaitCursor() const {
    return impl_->waitCursor && SDL_GetCursor() == impl_->waitCursor;
}

// The registered event only makes a waiting SDL_WaitEvent return; Handle ignores it through its
// default case.
void SdlDisplay::Wake() {
    if (!impl_->wakeEvent) {
        return;
    }
    SDL_Event event{};
    event.type = impl_->wakeEvent;
    SDL_PushEvent(&event);
}

void SdlDisplay::WaitForInput(std::int64_t deadlineMs) {
    SDL_Event event;
    int got;
    // A negative deadline waits with no limit. Otherwise the wait lasts until the deadline on the
    // program clock: a deadline of 1500 at 1000 waits at most 500 ms. A passed deadline only
    // polls, and the wait is capped at 2^30 ms to fit SDL's int.
    if (deadlineMs < 0) {
        got = SDL_WaitEvent(&event);
    } else {
        const std::int64_t left = deadlineMs - GetClock().MonotonicMs();
        got = left <= 0 ? SDL_PollEvent(&event)
                        : SDL_WaitEventTimeout(
                              &event, static_cast<int>(std::min<std::int64_t>(left, 1 << 30)));
    }
    // After the first event, every pending one is handled before returning, without waiting again.
    while (got) {
        Handle(&event);
        got = SDL_PollEvent(&event);
    }
}

namespace {

// Turns the phone between portrait and landscape.
constexpr SDL_Keycode kRotateKey = SDLK_F9;

// Only these SDL keys map to phone keys; 0 means Handle ignores the key.
UINT VirtualKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_TBACK;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_F1:
            return VK_TSOFT1;
        case SDLK_F2:
            return VK_TSOFT2;
        default:
            return 0;
    }
}

}  // namespace

void SdlDisplay::Handle(const void* raw) {
    const auto& event = *static_cast<const SDL_Event*>(raw);
    // Window pixels become screen pixels by integer division: at zoom 3, window point (301, 45) is
    // screen point (100, 15).
    const int zoom = impl_->zoom;
    switch (event.type) {
        case SDL_QUIT:
            PostQuitMessage(0);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                InjectPointer(PointerAction::Down, event.button.x / zoom, event.button.y / zoom);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                InjectPointer(PointerAction::Up, event.button.x / zoom, event.button.y / zoom);
            }
            break;
        case SDL_MOUSEMOTION:
            // Motion counts only while the left button is held, as a drag on the phone's screen.
            if (event.motion.state & SDL_BUTTON_LMASK) {
                InjectPointer(PointerAction::Move, event.motion.x / zoom, event.motion.y / zoom);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.keysym.sym == kRotateKey) {
                // Only the first press turns the screen; its release and key repeats do nothing.
                if (event.type == SDL_KEYDOWN && !event.key.repeat) {
                    RotateScreen();
                }
                break;
            }
            // Paste acts on key down only; the release of V or Insert finds no virtual key and is
            // dropped.
            if (event.type == SDL_KEYDOWN && IsPasteKey(event.key.keysym)) {
                InjectChar(kPasteChar);
            } else if (UINT vk = VirtualKey(event.key.keysym.sym)) {
                InjectKey(vk, event.type == SDL_KEYDOWN);
            }
            break;
        case SDL_TEXTINPUT:
            for (wchar_t ch : Utf8ToWide(event.text.text)) {
                InjectChar(ch);
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                Present();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                SetDesktopFocus(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            }
            break;
        default:
            break;  // wake-ups and the rest: the caller looks at the queue again
    }
}

// Reads the renderer's output at its full zoomed size as 4-byte ARGB8888 pixels, with rows width *
// 4 bytes apart. `image` is left untouched when reading fails.
bool SdlDisplay::ReadBack(DecodedImage* image) {
    if (!impl_->renderer || !image) {
        return false;
    }
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(impl_->renderer, &width, &height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * 4) != 0) {
        return false;
    }
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    return true;
}

}  // namespace platform
