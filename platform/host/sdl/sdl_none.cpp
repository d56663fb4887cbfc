// The desk without SDL2: no window and no sound card, so programs run headless.
#include "platform/host/sdl/sdl_desk.h"

namespace host::sdl
{
std::unique_ptr<DeskWindow> OpenWindow(const WindowOptions&, std::string& Why)
{
    Why = "built without SDL2";
    return nullptr;
}

std::unique_ptr<DeskAudio> OpenAudio(std::string& Why)
{
    Why = "built without SDL2";
    return nullptr;
}

DeskBackend Backend()
{
    return {};
}
} // namespace host::sdl
