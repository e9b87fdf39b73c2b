// One running copy per window class. From the window's creation to its
// destruction the first copy holds an exclusive lock on a file named after
// the class, with a datagram socket beside it; a later copy finds the window
// through the lock, reads its minimised state from the file and asks it, by
// datagram, to come forward. The lock dies with its process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/window_internal.h"

namespace {

// The directory for the lock: the session's runtime directory, else one of
// our own under /tmp that nobody else can have prepared for us.
bool runtime_dir(std::string* dir) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) {
        *dir = xdg;
        return true;
    }
    const uid_t uid = getuid();
    *dir = "/tmp/zorblin-" + std::to_string(uid);
    mkdir(dir->c_str(), 0700);
    struct stat st;
    return lstat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// The class name comes from data: letters and digits stay, every other
// byte becomes %XX, so no name can leave the directory or hide a file.
std::string encoded(const std::string& class_name) {
    std::string out;
    for (unsigned char c : class_name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

bool paths_for(const std::string& class_name, std::string* lock, std::string* socket_path) {
    std::string dir;
    if (!runtime_dir(&dir)) return false;
    const std::string base = dir + "/" + encoded(class_name);
    *lock = base + ".lock";
    *socket_path = base + ".sock";
    return true;
}

bool socket_address(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// 1 while another open file description holds the lock on the file.
bool lock_held(const std::string& lock) {
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
    close(fd);
    return held;
}

void carry_out(WindowEntry* e, const char* command) {
    const PLAT_HWND h = e->handle;
    char verb[16];
    int value = 0;
    if (std::sscanf(command, "%15s %d", verb, &value) != 2) return;
    if (std::strcmp(verb, "raise") == 0) {
        plat_bring_window_to_top(h);
    } else if (std::strcmp(verb, "foreground") == 0) {
        plat_set_foreground_window(h);
    } else if (std::strcmp(verb, "show") == 0) {
        const bool iconic = plat_is_iconic(h) != 0;
        plat_show_window(h, value);
        // A minimised window shown for another copy is also restored, and
        // the program hears of it as of the user's restore.
        if (iconic) plat_post_message(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

}  // namespace

void instance_acquire(WindowEntry* e) {
    std::string lock, socket_path;
    if (!paths_for(e->class_name, &lock, &socket_path)) return;
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);  // another copy runs; this window is not the first
        return;
    }
    e->lock_fd = fd;
    instance_note_iconic(e);
    sockaddr_un address;
    if (!socket_address(socket_path, &address)) return;
    // A socket file left by a copy that died is ours to replace: we hold the lock.
    unlink(socket_path.c_str());
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return;
    }
    e->socket_fd = s;
    e->socket_path = socket_path;
}

void instance_release(WindowEntry* e) {
    if (e->socket_fd >= 0) {
        unlink(e->socket_path.c_str());
        close(e->socket_fd);
        e->socket_fd = -1;
    }
    if (e->lock_fd >= 0) {
        close(e->lock_fd);
        e->lock_fd = -1;
    }
}

void instance_note_iconic(WindowEntry* e) {
    if (e->lock_fd < 0) return;
    const char state = e->state == PLAT_NATIVE_MINIMISED ? '1' : '0';
    if (pwrite(e->lock_fd, &state, 1, 0) != 1) return;  // the state is a hint; the lock is what counts
}

PLAT_HWND instance_find_remote(const char* class_name) {
    std::string lock, socket_path;
    if (!paths_for(class_name, &lock, &socket_path) || !lock_held(lock)) return nullptr;
    for (WindowEntry* e : window_all())
        if (e->remote && e->class_name == class_name) return e->handle;
    WindowEntry* e = window_new_entry();
    if (!e) return nullptr;
    e->remote = true;
    e->class_name = class_name;
    return e->handle;
}

int instance_remote_alive(const WindowEntry* remote) {
    std::string lock, socket_path;
    return paths_for(remote->class_name, &lock, &socket_path) && lock_held(lock) ? 1 : 0;
}

int instance_remote_iconic(const WindowEntry* remote) {
    std::string lock, socket_path;
    if (!paths_for(remote->class_name, &lock, &socket_path)) return 0;
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char state = '0';
    const bool read_one = pread(fd, &state, 1, 0) == 1;
    close(fd);
    return read_one && state == '1' ? 1 : 0;
}

int instance_remote_command(const WindowEntry* remote, const char* command, int value) {
    std::string lock, socket_path;
    sockaddr_un address;
    if (!paths_for(remote->class_name, &lock, &socket_path) || !socket_address(socket_path, &address)) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", command, value);
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    const ssize_t sent = sendto(s, text, std::strlen(text), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(s);
    return sent == static_cast<ssize_t>(std::strlen(text)) ? 1 : 0;
}

void instance_poll() {
    for (size_t i = 0; i < window_slot_count(); ++i) {
        WindowEntry* e = window_in_slot(i);
        if (!e || e->socket_fd < 0) continue;
        char text[32];
        ssize_t n;
        // Handles stay checked: a command may end up destroying the window.
        const PLAT_HWND h = e->handle;
        while (window_lookup(h) && (n = recv(e->socket_fd, text, sizeof text - 1, 0)) > 0) {
            text[n] = '\0';
            carry_out(e, text);
        }
    }
}
