// The zorblin program: the real device backend, the game's resources, and
// the entry that runs the game.
#include <cstdio>
#include <string>

#include "game/startup.h"
#include "platform/backend/backend.h"
#include "platform/win/resources.h"
#include "resources/resources.h"

namespace {

// The instance is only ever handed back to the layer; nothing looks inside.
char instance_token;

}  // namespace

int main(int argc, char** argv) {
    if (!plat_backend_select(PLAT_BACKEND_SDL)) {
        std::fprintf(stderr, "zorblin: this build has no display backend (SDL2 was not built in)\n");
        return 1;
    }
    plat_resources_install(&zorblin_resources);
    // The arguments are kept, as the command line, and never read.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return WinMain(reinterpret_cast<PLAT_HINSTANCE>(&instance_token), nullptr, command_line.data(), SW_SHOWNORMAL);
}
