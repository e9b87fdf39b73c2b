// The ways the program ends itself outside its main loop: the engine's fatal
// errors and the one console key wait that comes before some of them. Both
// go through one hook, so a test can see the code and carry on instead of
// losing its process.
#pragma once

// What the hook is asked to do.
enum PLAT_EXIT_EVENT {
    PLAT_EXIT_PROCESS,       // end the process with the code
    PLAT_EXIT_CONSOLE_WAIT,  // wait for one key on the console (code 0)
};

// Called in place of the real action. For PLAT_EXIT_PROCESS the hook must
// not return (a test throws); if it does, the process ends anyway.
typedef void (*PLAT_EXIT_HOOK)(PLAT_EXIT_EVENT event, int code);

// NULL puts back the real actions.
void plat_set_exit_hook(PLAT_EXIT_HOOK hook);

// Ends the process with the code, through the hook when one is set.
[[noreturn]] void plat_exit(int code);

// Reads one key from the console, unechoed. Returns at once when standard
// input is not a terminal, since nobody could ever press it.
void plat_console_wait_key();
