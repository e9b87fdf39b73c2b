/*
 * Ends the process and waits for a console key, handing either job to the hook when one is set.
 */
#include "platform/os/exit.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<PLAT_EXIT_HOOK> exit_hook{nullptr};

}  // namespace

void plat_set_exit_hook(PLAT_EXIT_HOOK hook) {
    exit_hook.store(hook);
}

void plat_exit(int code) {
    // A hook that returns falls through to the real exit below.
    if (PLAT_EXIT_HOOK hook = exit_hook.load()) hook(PLAT_EXIT_PROCESS, code);
    std::fflush(nullptr);
    std::exit(code);
}

void plat_console_wait_key() {
    if (PLAT_EXIT_HOOK hook = exit_hook.load()) {
        hook(PLAT_EXIT_CONSOLE_WAIT, 0);
        return;
    }
    if (!isatty(STDIN_FILENO)) return;
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    // Without ICANON one byte arrives without Enter; signal keys keep working because ISIG stays
    // set.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    unsigned char key;
    ssize_t got = read(STDIN_FILENO, &key, 1);
    (void)got;  // any outcome ends the wait
    // Terminal settings outlive the process, so they are restored.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
