// Settings files. Reading goes through the file module, so a settings file
// may be an archive member; writing rebuilds a disk file beside the original
// and renames it into place, so a failure at any point leaves the old file
// whole. Numbers are written with "%d" and "%f" and read with atoi and
// "%f": the program never changes LC_NUMERIC from "C", so a decimal point is
// always a '.'.
#include "foundation/ini.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/io_internal.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/os/os.h"

namespace {

// Lines are read in pieces of at most LINE_SIZE - 1 characters; the rest of
// a longer line arrives as the next piece and is judged as a line of its own.
constexpr int LINE_SIZE = 255;

// A settings file held open between reads, with the section found last.
struct KQ_IO_INI_KEEP {
    KQ_FILE* file;
    char* section;  // tracked copy; NULL until a section has been found
    long offset;    // of the line after that section's header
};

KQ_LIST* kept_files;
int quiet;
int last_result;
char* ini_path;

// kq_mem_free reports a NULL block; an absent name or path is no error.
void release(char*& block) {
    if (block) kq_mem_free(block);
    block = nullptr;
}

bool is_header(const char* line, const char* section) {
    size_t n = strlen(section);
    return line[0] == '[' && strncmp(line + 1, section, n) == 0 && line[n + 1] == ']';
}

bool is_key_line(const char* line, const char* key) {
    size_t n = strlen(key);
    return strncmp(line, key, n) == 0 && line[n] == '=';
}

// The writers match names as prefixes: "[Sect" is the header of "Sect"
// with or without its bracket, and "KEY2=" is a line of "KEY".
bool starts_header(const char* line, const char* section) {
    return line[0] == '[' && strncmp(line + 1, section, strlen(section)) == 0;
}

bool starts_key(const char* line, const char* key) {
    return strncmp(line, key, strlen(key)) == 0;
}

KQ_IO_INI_KEEP* find_kept(const char* file) {
    if (!kept_files) return nullptr;
    // A walk of our own: the list's cursor belongs to its callers.
    for (KQ_LIST_NODE* node = kept_files->head; node; node = node->next) {
        auto* keep = static_cast<KQ_IO_INI_KEEP*>(node->data);
        if (keep->file->name && strcmp(keep->file->name, file) == 0) return keep;
    }
    return nullptr;
}

void cache_section(KQ_IO_INI_KEEP* keep, const char* section, long offset) {
    release(keep->section);
    size_t n = strlen(section) + 1;
    // Without the copy the next read just looks for the section again.
    keep->section = static_cast<char*>(kq_mem_malloc(n));
    if (keep->section) memcpy(keep->section, section, n);
    keep->offset = offset;
}

// Places the stream on the line after the section's header. A kept file
// searches from its start too, and takes its cached section from the cached
// offset, so it gives the same first section and first key as a fresh open.
bool seek_section(KQ_FILE* f, KQ_IO_INI_KEEP* keep, const char* section, char* line) {
    if (keep && keep->section && strcmp(keep->section, section) == 0)
        return kq_io_fseek(f, keep->offset, SEEK_SET) == 0;
    if (keep) kq_io_rewind(f);
    while (kq_io_fgets(line, LINE_SIZE, f)) {
        if (!is_header(line, section)) continue;
        if (keep) cache_section(keep, section, kq_io_ftell(f));
        return true;
    }
    return false;
}

bool find_key(KQ_FILE* f, const char* key, char* line) {
    while (kq_io_fgets(line, LINE_SIZE, f)) {
        if (line[0] == '[') return false;
        if (is_key_line(line, key)) return true;
    }
    return false;
}

int miss(int code, const char* file, const char* section, const char* key, KQ_FILE* opened) {
    if (code != KQ_IO_ERR_NO_KEY || !quiet) {
        kq_error_set_text("%s,[%s]%s", file, section, key);
        kq_io_raise(code);
    }
    last_result = 1;
    if (opened) kq_io_fclose(opened);
    return 0;
}

// --- The disk writer ---------------------------------------------------------

// Reads like fgets on a text-mode stream, where CR LF arrives as LF. Returns
// the piece's length (0 at the end); bytes after a NUL are kept.
size_t read_piece(FILE* in, char* line) {
    size_t n = 0;
    while (n < LINE_SIZE - 1) {
        int c = getc(in);
        if (c == EOF) break;
        if (c == '\r') {
            int next = getc(in);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, in);
        }
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[n] = '\0';
    return n;
}

// Writes text as a text-mode stream would, every LF as CR LF, and remembers
// whether the last piece written left its line open.
struct Writer {
    FILE* out;
    bool ok = true;
    bool line_open = false;

    void put(const char* text, size_t n) {
        size_t start = 0;
        for (size_t i = 0; i <= n && ok; ++i) {
            if (i < n && text[i] != '\n') continue;
            if (i > start && plat_fwrite(text + start, 1, i - start, out) != i - start) ok = false;
            if (i < n && ok && plat_fwrite("\r\n", 1, 2, out) != 2) ok = false;
            start = i + 1;
        }
        if (n) line_open = text[n - 1] != '\n';
    }
    void put(const char* text) { put(text, strlen(text)); }
    // The original's last line may lack its line end; what is appended after
    // it must not run on into it.
    void end_line() {
        if (line_open) put("\n");
    }
    void put_section(const char* section) {
        put("[");
        put(section);
        put("]\n");
    }
    void put_key(const char* key, const char* value) {
        put(key);
        put("=");
        put(value);
        put("\n");
    }
};

// A name beside the target that names nothing yet (in any case spelling, as
// the layer matches names).
std::string temporary_name(const std::string& target) {
    for (int i = 0; i < 1000; ++i) {
        std::string name = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(i);
        if (!plat_exists(name.c_str())) return name;
    }
    return std::string();
}

// Copies the original into out with the key set: replaced where the section
// holds it, else added at the section's end (before a blank line that ends
// it), else appended in a section of its own.
void copy_with_key(FILE* in, Writer& w, const char* section, const char* key, const char* value) {
    char line[LINE_SIZE];
    size_t n;
    bool found = false;
    while (!found && (n = read_piece(in, line)) > 0) {
        w.put(line, n);
        found = starts_header(line, section);
    }
    if (!found) {
        w.end_line();
        w.put("\n");
        w.put_section(section);
        w.put_key(key, value);
        return;
    }
    bool stopped = false;
    bool at_end = true;
    while ((n = read_piece(in, line)) > 0) {
        at_end = false;
        if (line[0] == '\n' || line[0] == '\r' || line[0] == '[') {
            stopped = true;
            break;
        }
        if (starts_key(line, key)) break;  // the old line is dropped
        w.put(line, n);
        at_end = true;
    }
    if (at_end) w.end_line();
    w.put_key(key, value);
    if (stopped) w.put(line, n);
    while ((n = read_piece(in, line)) > 0) w.put(line, n);
}

int rewrite_on_disk(const char* section, const char* key, const char* value, const char* file) {
    std::string target = plat_resolve_path(file);
    FILE* in = plat_fopen(target.c_str(), "rb");
    if (!in && plat_exists(target.c_str())) return 0;  // there but unreadable: keep it
    std::string temporary = temporary_name(target);
    FILE* out = temporary.empty() ? nullptr : plat_fopen(temporary.c_str(), "wb");
    if (!out) {
        if (in) plat_fclose(in);
        return 0;
    }
    Writer w{out};
    if (in) {
        copy_with_key(in, w, section, key, value);
        if (ferror(in)) w.ok = false;  // a short copy must never replace the original
        plat_fclose(in);
    } else {
        w.put_section(section);
        w.put_key(key, value);
    }
    if (plat_fclose(out) != 0) w.ok = false;
    if (w.ok && plat_rename(temporary.c_str(), target.c_str()) != 0) w.ok = false;
    if (!w.ok) plat_remove(temporary.c_str());
    return w.ok ? 1 : 0;
}

}  // namespace

// --- Reading -----------------------------------------------------------------

int kq_io_ini_get_string(const char* section, const char* key, char* buffer, int size, const char* file) {
    if (!section || !key || !buffer || size <= 0 || !file) return 0;
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    buffer[0] = '\0';
    KQ_IO_INI_KEEP* keep = find_kept(file);
    KQ_FILE* f = keep ? keep->file : kq_io_fopen(file, "rb");
    if (!f) {  // kq_io_fopen has raised code 1 with the name
        last_result = 1;
        return 0;
    }
    KQ_FILE* opened = keep ? nullptr : f;
    char line[LINE_SIZE];
    if (!seek_section(f, keep, section, line)) return miss(KQ_IO_ERR_NO_SECTION, file, section, key, opened);
    if (!find_key(f, key, line)) return miss(KQ_IO_ERR_NO_KEY, file, section, key, opened);
    if (opened) kq_io_fclose(opened);

    size_t end = strlen(line);
    for (int i = 0; i < 2 && end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'); ++i) line[--end] = '\0';
    const char* value = line + strlen(key) + 1;
    size_t length = strlen(value);
    size_t stored = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
    memcpy(buffer, value, stored);
    buffer[stored] = '\0';
    if (stored < length) {
        kq_error_set_text("[%s]%s=%s", section, key, value);
        kq_io_raise(KQ_IO_ERR_VALUE_TOO_BIG);
    }
    last_result = 0;
    return static_cast<int>(stored);
}

int kq_io_ini_get_int(const char* section, const char* key, int* value, const char* file) {
    if (!section || !key || !value || !file) return 0;
    char text[256];
    int result = kq_io_ini_get_string(section, key, text, sizeof text, file);
    kq_str_trim(text);
    *value = atoi(text);
    return result;
}

int kq_io_ini_get_float(const char* section, const char* key, float* value, const char* file) {
    if (!section || !key || !value || !file) return 0;
    char text[256];
    int result = kq_io_ini_get_string(section, key, text, sizeof text, file);
    kq_str_trim(text);
    sscanf(text, "%f", value);
    return result;
}

// --- Writing -----------------------------------------------------------------

int kq_io_ini_set_string(const char* section, const char* key, const char* value, const char* file) {
    // An empty key or section would match every line or header as a prefix
    // and overwrite a stranger's line.
    if (!section || !key || !value || !file || !*section || !*key) return 0;
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    if (kq_io_running() && kq_io_file_exists(file, KQ_IO_EXISTS_OPEN) == KQ_IO_EXISTS_OPEN)
        return kq_io_ini_replace_inplace(section, key, value, file);
    return rewrite_on_disk(section, key, value, file);
}

int kq_io_ini_set_int(const char* section, const char* key, int value, const char* file) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return kq_io_ini_set_string(section, key, text, file);
}

int kq_io_ini_set_float(const char* section, const char* key, float value, const char* file) {
    char text[64];  // FLT_MAX with "%f" takes 46 characters
    snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return kq_io_ini_set_string(section, key, text, file);
}

// Archive members cannot grow or shrink, so only a line of the same length
// can be replaced; the file module then refuses the write to a member
// (code 25), which is the result callers see.
int kq_io_ini_replace_inplace(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !key || !value || !file) return 0;
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    // On a read-only archive the "r+t" open of a member fails, and the file
    // module goes on to a disk file of the same name. Editing that file would
    // report success for a change that no read ever sees, since the member
    // shadows it: refuse it as the write into the member would be refused.
    KQ_FILE* f = kq_io_fopen(file, "r+t");
    if (!f) return 0;  // kq_io_fopen has raised code 1 with the name
    if (f->archive_index == 0 && kq_io_file_exists(file, KQ_IO_EXISTS_OPEN) == KQ_IO_EXISTS_OPEN) {
        kq_io_fclose(f);
        kq_error_set_text("%s", file);
        kq_io_raise_always(KQ_IO_ERR_WRITE_RESOURCE);
        return 0;
    }
    char line[LINE_SIZE];
    bool found = false;
    while (!found && kq_io_fgets(line, LINE_SIZE, f)) found = starts_header(line, section);
    if (!found) {
        kq_error_set_text("%s, [%s]", file, section);
        kq_io_raise(KQ_IO_ERR_NO_SECTION);
        kq_io_fclose(f);
        return 0;
    }
    long start = kq_io_ftell(f);
    found = false;
    while (kq_io_fgets(line, LINE_SIZE, f) && line[0] != '[') {
        if (starts_key(line, key)) {
            found = true;
            break;
        }
        start = kq_io_ftell(f);
    }
    if (!found) {
        kq_error_set_text("%s, [%s]%s", file, section, key);
        kq_io_raise(KQ_IO_ERR_NO_KEY);
        kq_io_fclose(f);
        return 0;
    }
    if (strlen(key) + 1 + strlen(value) != strlen(line)) {
        kq_error_set_text("%s, [%s]%s=%s", file, section, key, value);
        kq_io_raise(KQ_IO_ERR_VALUE_TOO_BIG);
        kq_io_fclose(f);
        return 0;
    }
    snprintf(line, sizeof line, "%s=%s", key, value);  // fits: the old line was as long
    int written = kq_io_fseek(f, start, SEEK_SET) == 0 && kq_io_fputs(line, f) >= 0;
    kq_io_fclose(f);
    return written;
}

// --- Kept-open files and the rest ----------------------------------------------

int kq_io_ini_set_mode(const char* file, int mode) {
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    if (mode == KQ_IO_INI_QUIET_ON) {
        quiet = 1;
        return 1;
    }
    if (mode == KQ_IO_INI_QUIET_TOGGLE) {
        quiet = !quiet;
        return 1;
    }
    if (!file) {
        kq_io_raise(KQ_IO_ERR_INI_NULL_NAME);
        return 0;
    }
    if (!kept_files && !kq_list_create(&kept_files)) return 0;
    KQ_IO_INI_KEEP* keep = find_kept(file);
    if (mode == KQ_IO_INI_KEEP_OPEN) {
        if (keep) {
            kq_io_raise(KQ_IO_ERR_INI_ALREADY_OPEN);
            return 0;
        }
        keep = static_cast<KQ_IO_INI_KEEP*>(kq_mem_calloc(1, sizeof(KQ_IO_INI_KEEP)));
        if (!keep) return 0;
        const KQ_IO_SETUP* setup = kq_io_setup();
        if (setup && setup->show) kq_mem_name(keep, file);
        keep->file = kq_io_fopen(file, "rb");
        if (!keep->file || !kq_list_add_node(kept_files, keep)) {
            if (keep->file) kq_io_fclose(keep->file);
            kq_mem_free(keep);
            return 0;
        }
        return 1;
    }
    if (mode == KQ_IO_INI_KEEP_CLOSE) {
        if (!keep) {
            kq_io_raise(KQ_IO_ERR_INI_NOT_OPEN);
            return 0;
        }
        release(keep->section);
        kq_io_fclose(keep->file);
        kq_list_remove(kept_files, keep);
        kq_mem_free(keep);
        return 1;
    }
    return 0;
}

int kq_io_ini_get_error(int which) {
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    return which == 1 ? last_result : 0;
}

const char* kq_io_ini_get_path() {
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    const KQ_IO_SETUP* setup = kq_io_setup();
    if (!setup || !setup->ini || !*setup->ini) return nullptr;
    // Once the file module has stopped (the memory module writes its
    // statistics then), the bare name is relative to the current directory.
    if (!kq_io_running()) return setup->ini;
    if (ini_path) return ini_path;
    const char* directory = kq_io_start_directory();
    size_t dir_len = strlen(directory);
    size_t name_len = strlen(setup->ini);
    ini_path = static_cast<char*>(kq_mem_malloc(dir_len + name_len + 1));
    if (!ini_path) {
        kq_io_raise(KQ_IO_ERR_NO_MEMORY);
        return nullptr;
    }
    memcpy(ini_path, directory, dir_len);
    memcpy(ini_path + dir_len, setup->ini, name_len + 1);
    return ini_path;
}

void kq_io_ini_reset() {
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    // Whatever a run that was never stopped left belongs to its heap, not ours.
    kept_files = nullptr;
    ini_path = nullptr;
    quiet = 0;
    last_result = 0;
}

void kq_io_ini_release() {
    std::lock_guard<std::recursive_mutex> lock(kq_io_mutex());
    // The kept files themselves were on the open-file list, reported and
    // closed by kq_io_deinit before this.
    if (kept_files) {
        for (KQ_LIST_NODE* node = kept_files->head; node; node = node->next) {
            auto* keep = static_cast<KQ_IO_INI_KEEP*>(node->data);
            release(keep->section);
            kq_mem_free(keep);
        }
        kq_list_destroy(kept_files);
    }
    release(ini_path);
    kept_files = nullptr;
}
