// Windows-style paths on a POSIX file system, and the standard streams,
// removal and renaming through them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/os/os.h"
#include "platform/os/os_internal.h"

namespace {

// Turns backslash paths into names on disk and passes them to the C library and POSIX calls.
// Resolution goes component by component, and the spelling found for one directory is the base for
// the next lookup. Opening, removing and renaming first reject null arguments, then resolve, then
// check the read-only marks, and only after that reach the real call. Refusals set errno and
// return the C library's usual failure value, so callers handle them like real ones.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (plat_ascii_lower(a[i]) != plat_ascii_lower(b[i])) return false;
    return true;
}

bool entry_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as an entry and keeps its name.
    return lstat(path.c_str(), &st) == 0;
}

// The spelling of `name` inside the directory `dir` ("" for the current
// directory, else ending in '/'): the name itself when it exists, else the
// case-insensitive match that comes first in byte order. False when none.
bool match_component(const std::string& dir, const std::string& name, std::string* found) {
    if (entry_exists(dir + name)) {
        *found = name;
        return true;
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (const dirent* e = readdir(d)) {
        std::string_view entry = e->d_name;
        // The scan runs to the end because readdir promises no order. With "data" and "Data" on
        // disk, a request for "DATA" gets "Data", as 'D' (0x44) sorts before 'd' (0x64).
        if (entry == "." || entry == "..") continue;
        // string_view compares bytes as unsigned, like memcmp.
        if (ascii_iequal(entry, name) && (!any || entry < std::string_view(*found))) {
            *found = entry;
            any = true;
        }
    }
    closedir(d);
    return any;
}

// The injected write failure, reported as the C library reports a failed write.
bool write_fails() {
    if (!plat_should_fail(PLAT_FAIL_WRITE)) return false;
    errno = EIO;
    return true;
}

}  // namespace

std::string plat_resolve_path(const char* path) {
    if (!path) return std::string();
    std::string given(path);
    for (char& c : given)
        if (c == '\\') c = '/';

    std::string out;
    size_t i = 0;
    // The root slash is copied here because the loop drops empty components; without this an
    // absolute path would turn relative.
    if (!given.empty() && given[0] == '/') {
        out = "/";
        i = 1;
    }
    // Once a component is missing nothing below it can exist: the rest keeps
    // its spelling.
    bool searching = true;
    // With "data/save.dat" on disk, "Data\SAVE.DAT" first finds "data", then looks inside "data/"
    // and finds "save.dat". If no spelling of "data" exists, the result is "Data/SAVE.DAT".
    while (i < given.size()) {
        size_t end = given.find('/', i);
        if (end == std::string::npos) end = given.size();
        std::string component = given.substr(i, end - i);
        i = end + 1;
        if (component.empty()) continue;  // "a//b" is "a/b"
        // Dot components are copied as they stand and left for the system to interpret.
        if (searching && component != "." && component != "..") {
            std::string found;
            if (match_component(out, component, &found))
                component = found;
            else
                searching = false;
        }
        out += component;
        // The slash gives match_component the directory form it expects. One at the end of the
        // given path is kept too.
        if (end < given.size()) out += '/';
    }
    return out;
}

FILE* plat_fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string posix_mode;
    for (const char* m = mode; *m; ++m)
        if (*m != 't') posix_mode += *m;
    // A mode such as "r+" writes but does not create, so a read-only mark stops it while
    // PLAT_FAIL_CREATE does not count it.
    const bool writes = posix_mode.find_first_of("wa+") != std::string::npos;
    const bool creates = posix_mode.find_first_of("wa") != std::string::npos;

    const std::string real = plat_resolve_path(path);
    if (writes && plat_is_read_only(real)) {
        errno = EACCES;
        return nullptr;
    }
    // This comes after the mark check, so an open refused there does not use up an injected
    // failure.
    if (creates && plat_should_fail(PLAT_FAIL_CREATE)) {
        errno = ENOSPC;
        return nullptr;
    }
    return std::fopen(real.c_str(), posix_mode.c_str());
}

int plat_fclose(FILE* f) {
    return f ? std::fclose(f) : EOF;
}

size_t plat_fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (write_fails()) return 0;
    return std::fwrite(data, size, count, f);
}

int plat_fputs(const char* text, FILE* f) {
    if (write_fails()) return EOF;
    return std::fputs(text, f);
}

int plat_fputc(int c, FILE* f) {
    if (write_fails()) return EOF;
    return std::fputc(c, f);
}

int plat_fflush(FILE* f) {
    if (write_fails()) return EOF;
    return std::fflush(f);
}

int plat_remove(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const std::string real = plat_resolve_path(path);
    if (plat_is_read_only(real)) {
        errno = EACCES;
        return -1;
    }
    return std::remove(real.c_str());
}

int plat_rename(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    const std::string real_from = plat_resolve_path(from);
    // A target that matches an existing entry in another case resolves to that entry, so the
    // rename replaces it instead of adding a second spelling.
    const std::string real_to = plat_resolve_path(to);
    if (plat_is_read_only(real_from) || plat_is_read_only(real_to)) {
        errno = EACCES;
        return -1;
    }
    if (plat_should_fail(PLAT_FAIL_RENAME)) {
        errno = EIO;
        return -1;
    }
    return std::rename(real_from.c_str(), real_to.c_str());
}

int plat_exists(const char* path) {
    if (!path || !*path) return 0;
    struct stat st;
    // stat follows links, so a dangling link gives 0 here although resolution accepts its name.
    return stat(plat_resolve_path(path).c_str(), &st) == 0 ? 1 : 0;
}

std::string plat_current_dir() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            // Cuts the zero padding after the path, so the string's length is that of the path.
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        // ERANGE means the buffer was too small, so it grows from 256 to 512 and on; other errors
        // give up with an empty string.
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}
