// The game as its entry runs it, on the SDL backend, printing player 1's
// control bytes (support/controls_line.h) on a line of their own whenever a
// frame finds them changed. The controls test drives it with xdotool.
// Usage: started in the data set's directory, like the program.
#include <cstdio>
#include <string>

#include "game/loop.h"
#include "game/startup.h"
#include "platform/backend/backend.h"
#include "platform/win/resources.h"
#include "resources/resources.h"
#include "support/controls_line.h"

namespace {

char instance_token;
std::string last_line = controls_line(KQ_PLAY_BLOCK{});

void print_changed_controls() {
    std::string line = controls_line(player1);
    if (line == last_line) return;
    // One write a line, flushed: the script reads the file as it grows.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    last_line = std::move(line);
}

}  // namespace

int main() {
    if (!plat_backend_select(PLAT_BACKEND_SDL)) {
        std::fprintf(stderr, "e2e_controls: this build has no display backend\n");
        return 1;
    }
    plat_resources_install(&zorblin_resources);
    frame_observer = print_changed_controls;
    char command_line[] = "";
    return WinMain(reinterpret_cast<PLAT_HINSTANCE>(&instance_token), nullptr, command_line, SW_SHOWNORMAL);
}
