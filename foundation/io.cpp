// File access and the resource archive.
//
// The archive is one file: member data, then the table of contents, then a
// 13-byte trailer. The table is read once at init, descrambled and checked
// whole, so that nothing later has to trust a byte of it again. A member is
// opened as its own stream on the archive file; every position the caller
// sees is relative to the member and every byte is descrambled with the
// member's key.

#include "foundation/io.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "display/dsp.h"
#include "foundation/error.h"
#include "foundation/io_internal.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t ARCHIVE_MAGIC = 0xBABEFACEu;
constexpr long ARCHIVE_TRAILER_SIZE = 13;
constexpr uint32_t ARCHIVE_RECORD_SIZE = 13;  // offset, size, reserved, key
// The smallest entry: two empty names and a record.
constexpr uint32_t ARCHIVE_MIN_ENTRY_SIZE = 2 + ARCHIVE_RECORD_SIZE;

const char* const kq_io_messages[] = {
    "malloc failed",
    "Could not open file",
    "Could not write to file",
    "Could not read from file",
    "Could not close file",
    "Could not rename file",
    "Could not remove file",
    "Passed NULL file pointer to kq_io_file_deinit",
    "One or more files were not closed",
    "Could not initialize the resource file",
    "Not enough memory for the resource table of content",
    "Could not open file in the resource",
    "",
    "Can't find the section in the string file",
    "Can't find the key in the string file",
    "Size of the key in the string file is greater than the size of the buffer",
    "Not enough free memory",
    "Buffer passed to this function is too small",
    "Invalid mode in call to kq_io_fopen",
    "This file is open in READ_ONLY",
    "This file is open in WRITE_ONLY",
    "Passed a NULL filename to kq_io_ini_set_mode()",
    "Called kq_io_ini_set_mode (KEEP_OPEN) with a file that is already open",
    "Called kq_io_ini_set_mode (KEEP_CLOSE) with a file that is not open",
    "Tried to write past the end of a file in the resource.",
    "Attempting to write into the resource. This is not allowed.",
};
static_assert(sizeof(kq_io_messages) / sizeof(kq_io_messages[0]) == KQ_IO_ERR_WRITE_RESOURCE + 1);

// One loaded table entry. The names point into the descrambled table; the
// record's fields are decoded at load, since the table is byte-packed.
struct KQ_IO_RES_ENTRY {
    char* name1;  // NULL ends the array
    char* name2;
    uint32_t offset;
    uint32_t size;
    uint8_t key;
};

struct IoState {
    const KQ_IO_SETUP* setup = nullptr;  // kept past deinit (the bare INI name)
    int running = 0;
    int module = -1;
    KQ_LIST* files = nullptr;
    std::string start_dir;
    char* table = nullptr;
    KQ_IO_RES_ENTRY* entries = nullptr;
    int open_alert = 1;
    long read_count = 0;
};

IoState io;

int show_flag() { return io.setup ? io.setup->show : 0; }

void set_detail(const char* format, const char* name) {
    kq_error_set_text(format, name ? name : "(null)");
}

// Most codes name the file they are about in the detail line.
void raise_about(int code, const char* name) {
    set_detail("%s", name);
    kq_io_raise(code);
}

// ASCII only, the rule kq_str_upper applies to the table at load, so the
// caller's locale can never make a name match or miss.
inline unsigned char ascii_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool name_matches(const char* upper_name, const char* caller) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(upper_name);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(caller);
    for (;; ++a, ++b) {
        if (*a != ascii_upper(*b)) return false;
        if (*a == '\0') return true;
    }
}

uint32_t get_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t parse_mode(const char* mode, const char* name) {
    uint32_t bits = 0;
    if (std::strpbrk(mode, "+wa")) bits |= KQ_IO_WRITE;
    if (std::strchr(mode, 'r') || std::strstr(mode, "w+")) bits |= KQ_IO_READ;
    if (!bits) raise_about(KQ_IO_ERR_MODE, name);
    return bits;
}

const KQ_IO_RES_ENTRY* member_of(const KQ_FILE* file) {
    return file->archive_index ? &io.entries[file->archive_index - 1] : nullptr;
}

// Position within the member (may be past its end after a seek).
long member_position(const KQ_FILE* file, const KQ_IO_RES_ENTRY* m) {
    return std::ftell(file->stream) - static_cast<long>(m->offset);
}

long member_remaining(const KQ_FILE* file, const KQ_IO_RES_ENTRY* m) {
    long pos = member_position(file, m);
    return pos < 0 || pos >= static_cast<long>(m->size) ? 0 : static_cast<long>(m->size) - pos;
}

bool refuse_unreadable(KQ_FILE* file, const char* where) {
    if (file->mode & KQ_IO_READ) return false;
    set_detail(where, file->name);
    kq_io_raise(KQ_IO_ERR_WRITE_ONLY);
    return true;
}

bool refuse_member_write(KQ_FILE* file) {
    if (!file->archive_index) return false;
    set_detail("%s", file->name);
    kq_io_raise_always(KQ_IO_ERR_WRITE_RESOURCE);
    return true;
}

// The record and its name, off the open-file list.
void file_release(KQ_FILE* file) {
    if (!file) {
        kq_io_raise(KQ_IO_ERR_NULL_FILE);
        return;
    }
    kq_list_remove(io.files, file);
    if (file->name) kq_str_destroy(file->name);
    kq_mem_free(file);
}

void free_table() {
    if (io.table) kq_mem_free(io.table);
    if (io.entries) kq_mem_free(io.entries);
    io.table = nullptr;
    io.entries = nullptr;
}

// Reads and checks the whole table of contents. Every count, offset and
// length in it is checked against the bytes actually there before it is
// used; any doubt and the archive is not used at all.
int load_archive(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    if (size < ARCHIVE_TRAILER_SIZE) return 0;

    unsigned char trailer[ARCHIVE_TRAILER_SIZE];
    if (std::fseek(f, size - ARCHIVE_TRAILER_SIZE, SEEK_SET) != 0 ||
        std::fread(trailer, 1, sizeof trailer, f) != sizeof trailer)
        return 0;
    const uint32_t magic = get_u32(trailer);
    const uint32_t toc_offset = get_u32(trailer + 4);
    const uint32_t count = get_u32(trailer + 8);
    const unsigned char toc_key = trailer[12];
    const long toc_end = size - ARCHIVE_TRAILER_SIZE;
    if (magic != ARCHIVE_MAGIC || static_cast<long>(toc_offset) >= toc_end) return 0;
    const long length = toc_end - static_cast<long>(toc_offset);
    if (length > static_cast<long>(UINT32_MAX) ||
        static_cast<uint64_t>(count) > static_cast<uint64_t>(length) / ARCHIVE_MIN_ENTRY_SIZE)
        return 0;
    size_t entry_bytes;
    if (__builtin_mul_overflow(static_cast<size_t>(count) + 1, sizeof(KQ_IO_RES_ENTRY), &entry_bytes)) return 0;

    io.table = static_cast<char*>(kq_mem_malloc(static_cast<size_t>(length)));
    if (io.table) io.entries = static_cast<KQ_IO_RES_ENTRY*>(kq_mem_malloc(entry_bytes));
    if (!io.table || !io.entries) {
        kq_io_raise(KQ_IO_ERR_RESOURCE_MEMORY);
        return 0;
    }
    const uint32_t table_length = static_cast<uint32_t>(length);
    std::memset(io.entries, 0, entry_bytes);
    if (std::fseek(f, static_cast<long>(toc_offset), SEEK_SET) != 0 ||
        std::fread(io.table, 1, table_length, f) != table_length)
        return 0;
    for (uint32_t i = 0; i < table_length; ++i) io.table[i] = static_cast<char>(io.table[i] ^ toc_key);

    uint32_t pos = 0;
    for (uint32_t e = 0; e < count; ++e) {
        char* names[2];
        for (char*& name : names) {
            void* nul = std::memchr(io.table + pos, '\0', table_length - pos);
            if (!nul) return 0;
            name = io.table + pos;
            pos = static_cast<uint32_t>(static_cast<char*>(nul) - io.table) + 1;
        }
        if (table_length - pos < ARCHIVE_RECORD_SIZE) return 0;
        const unsigned char* record = reinterpret_cast<unsigned char*>(io.table + pos);
        pos += ARCHIVE_RECORD_SIZE;
        KQ_IO_RES_ENTRY& entry = io.entries[e];
        entry.offset = get_u32(record);
        entry.size = get_u32(record + 4);
        entry.key = record[12];
        if (static_cast<uint64_t>(entry.offset) + entry.size > toc_offset) return 0;
        kq_str_upper(names[0]);
        kq_str_upper(names[1]);
        entry.name1 = names[0];
        entry.name2 = names[1];
    }
    // The reader refuses an empty table: a table that names nothing is
    // rather a damaged one than an archive.
    return count > 0;
}

// Opens the archive for a member. Writes are refused per call, but the
// stream still has to accept the caller's mode; it is opened for update,
// never in a mode that could create or truncate the archive.
FILE* open_member(const KQ_IO_RES_ENTRY& entry, const char* mode) {
    const bool update = std::strpbrk(mode, "wa+") != nullptr;
    FILE* f = plat_fopen(io.setup->archive, update ? "r+b" : "rb");
    if (f && std::fseek(f, static_cast<long>(entry.offset), SEEK_SET) != 0) {
        plat_fclose(f);
        f = nullptr;
    }
    return f;
}

int file_close(KQ_FILE* file) {
    const int result = file->stream ? plat_fclose(file->stream) : 0;
    file->stream = nullptr;
    if (result != 0) raise_about(KQ_IO_ERR_CLOSE, file->name);
    // The stream is gone whatever the close reported, so the record goes too.
    file_release(file);
    return result;
}

// The current directory with the trailing backslash that names are joined
// to, whatever its length.
std::string start_directory() {
    std::string dir = plat_current_dir();
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return dir;
}

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

std::recursive_mutex& kq_io_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

int kq_io_running() { return io.running; }

const KQ_IO_SETUP* kq_io_setup() { return io.setup; }

const char* kq_io_start_directory() { return io.running ? io.start_dir.c_str() : ""; }

void kq_io_raise(int code) { kq_error_raise(io.module, code, show_flag()); }

void kq_io_raise_always(int code) { kq_error_raise(io.module, code, 1); }

int kq_io_init(KQ_IO_SETUP* setup) {
    Lock lock(kq_io_mutex());
    io = IoState{};
    io.setup = setup;
    io.module = kq_error_add_module("File I/O", kq_io_messages);
    kq_io_ini_reset();
    if (!kq_list_create(&io.files)) io.files = nullptr;
    io.start_dir = start_directory();
    io.running = 1;

    if (!setup || !setup->archive) return 1;

    // Straight to disk: no table is loaded yet, and a missing archive gets
    // its own always-shown alert below rather than the open alert.
    FILE* f = plat_fopen(setup->archive, "rb");
    if (!f) {
        set_detail("%s", setup->archive);
        kq_io_raise_always(KQ_IO_ERR_OPEN);
        return 0;
    }
    const int loaded = load_archive(f);
    plat_fclose(f);
    if (!loaded) {
        free_table();
        kq_io_raise(KQ_IO_ERR_RESOURCE_INIT);
        return 0;
    }
    return 1;
}

int kq_io_deinit() {
    Lock lock(kq_io_mutex());
    if (io.files && kq_list_count(io.files) > 0) {
        kq_io_raise(KQ_IO_ERR_NOT_CLOSED);
        while (KQ_FILE* file = static_cast<KQ_FILE*>(kq_list_first(io.files))) {
            if (show_flag() || kq_error_force) {
                std::string text = std::string("Name: '") + (file->name ? file->name : "") + "' File not closed.";
                kq_dsp_message_box(text.c_str(), "File I/O Info", 0);
            }
            file_close(file);
        }
    }
    kq_io_ini_release();
    if (io.files) kq_list_destroy(io.files);
    io.files = nullptr;
    free_table();
    io.running = 0;
    io.start_dir.clear();
    return 1;
}

KQ_FILE* kq_io_fopen(const char* name, const char* mode) {
    Lock lock(kq_io_mutex());
    if (!name || !*name || !mode) {
        raise_about(KQ_IO_ERR_OPEN, name && *name ? name : nullptr);
        return nullptr;
    }
    KQ_FILE* file = static_cast<KQ_FILE*>(kq_mem_malloc_counted(sizeof(KQ_FILE), KQ_FILE_SIZE));
    if (!file) {
        kq_io_raise(KQ_IO_ERR_MALLOC);
        return nullptr;
    }
    std::memset(file, 0, sizeof *file);
    if (!io.files || !kq_list_add_node(io.files, file) || !kq_str_create(&file->name, name, 0)) {
        file_release(file);
        kq_io_raise(KQ_IO_ERR_MALLOC);
        return nullptr;
    }

    for (int i = 0; io.entries && io.entries[i].name1; ++i) {
        const KQ_IO_RES_ENTRY& entry = io.entries[i];
        if (!name_matches(entry.name1, name) && !name_matches(entry.name2, name)) continue;
        file->stream = open_member(entry, mode);
        if (!file->stream) {
            raise_about(KQ_IO_ERR_RESOURCE_OPEN, name);
            continue;
        }
        file->archive_index = i + 1;
        break;
    }
    // Beware: a member that could not be opened for update (a read-only
    // archive) falls through to a disk file of the same name, which is then
    // the one written.
    if (!file->stream) file->stream = plat_fopen(name, mode);

    if (!file->stream) {
        if (io.open_alert) raise_about(KQ_IO_ERR_OPEN, name);
        file_release(file);
        return nullptr;
    }
    file->open = 1;
    file->mode = parse_mode(mode, name);
    return file;
}

int kq_io_fclose(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file) {
        kq_io_raise(KQ_IO_ERR_NULL_FILE);
        return EOF;
    }
    return file_close(file);
}

size_t kq_io_fread(void* buffer, size_t size, size_t count, KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !buffer || !file->stream) return 0;
    if (refuse_unreadable(file, "File: %s in kq_io_fread")) return 0;
    if (size == 0 || count == 0) return 0;

    const KQ_IO_RES_ENTRY* m = member_of(file);
    if (!m) {
        size_t items = std::fread(buffer, size, count, file->stream);
        io.read_count += static_cast<long>(items * size);
        return items;
    }
    // Whole items only, and never past the member into its neighbour.
    const size_t fit = static_cast<size_t>(member_remaining(file, m)) / size;
    const size_t wanted = (count < fit ? count : fit) * size;
    const size_t got = std::fread(buffer, 1, wanted, file->stream);
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < got; ++i) bytes[i] ^= m->key;
    io.read_count += static_cast<long>(got);
    return got / size;
}

long kq_io_fwrite(const void* buffer, size_t size, size_t count, KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return 0;
    if (refuse_member_write(file)) return -1;
    return static_cast<long>(plat_fwrite(buffer, size, count, file->stream));
}

int kq_io_fgetc(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return EOF;
    if (refuse_unreadable(file, "File: %s in kq_io_fgetc")) return 0;
    const KQ_IO_RES_ENTRY* m = member_of(file);
    if (m && member_remaining(file, m) == 0) return EOF;
    int c = std::fgetc(file->stream);
    if (c == EOF) return EOF;
    ++io.read_count;
    return m ? (c ^ m->key) : c;
}

char* kq_io_fgets(char* buffer, int n, KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !buffer || n < 1 || !file->stream) return nullptr;
    if (refuse_unreadable(file, "File: %s in kq_io_fgets")) return nullptr;

    const KQ_IO_RES_ENTRY* m = member_of(file);
    if (!m) {
        if (!std::fgets(buffer, n, file->stream)) return nullptr;
        size_t len = std::strlen(buffer);
        io.read_count += static_cast<long>(len);
        while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r')) buffer[--len] = '\0';
        return buffer;
    }

    long left = member_remaining(file, m);
    if (left == 0) return nullptr;
    int stored = 0;
    bool line_end = false;
    while (stored < n - 1 && left > 0) {
        int raw = std::fgetc(file->stream);
        if (raw == EOF) break;
        --left;
        ++io.read_count;
        const char c = static_cast<char>(raw ^ m->key);
        if (c != '\n' && c != '\r') {
            buffer[stored++] = c;
            continue;
        }
        line_end = true;
        // A CR LF or LF CR pair is one line end, but only when both bytes
        // belong to this member.
        if (left > 0) {
            int next = std::fgetc(file->stream);
            if (next != EOF) {
                if (static_cast<char>(next ^ m->key) == (c == '\n' ? '\r' : '\n'))
                    ++io.read_count;
                else
                    std::ungetc(next, file->stream);
            }
        }
        break;
    }
    buffer[stored] = '\0';
    return (stored > 0 || line_end || n == 1) ? buffer : nullptr;
}

int kq_io_fputc(int c, KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return EOF;
    if (refuse_member_write(file)) return -1;
    const int result = plat_fputc(c, file->stream);
    if (result != static_cast<unsigned char>(c)) raise_about(KQ_IO_ERR_WRITE, file->name);
    return result;
}

int kq_io_fputs(const char* text, KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !text || !file->stream) return EOF;
    if (refuse_member_write(file)) return -1;
    const int result = plat_fputs(text, file->stream);
    if (result == EOF) raise_about(KQ_IO_ERR_WRITE, file->name);
    return result;
}

int kq_io_fseek(KQ_FILE* file, long offset, int whence) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return -1;
    const KQ_IO_RES_ENTRY* m = member_of(file);
    if (!m) return std::fseek(file->stream, offset, whence);

    long base;
    switch (whence) {
    case SEEK_SET: base = static_cast<long>(m->offset); break;
    case SEEK_CUR: base = std::ftell(file->stream); break;
    case SEEK_END: base = static_cast<long>(m->offset) + static_cast<long>(m->size); break;
    default: return -1;
    }
    long target;
    // As a disk stream refuses a position before its start, a member refuses
    // one before its own, which would read its neighbour.
    if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < static_cast<long>(m->offset))
        return -1;
    return std::fseek(file->stream, target, SEEK_SET);
}

long kq_io_ftell(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return -1;
    const KQ_IO_RES_ENTRY* m = member_of(file);
    return m ? member_position(file, m) : std::ftell(file->stream);
}

void kq_io_rewind(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return;
    const KQ_IO_RES_ENTRY* m = member_of(file);
    if (m) {
        std::fseek(file->stream, static_cast<long>(m->offset), SEEK_SET);
        std::clearerr(file->stream);
    } else {
        std::rewind(file->stream);
    }
}

int kq_io_feof(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return 1;
    const KQ_IO_RES_ENTRY* m = member_of(file);
    if (m) return member_position(file, m) >= static_cast<long>(m->size);
    return std::feof(file->stream);
}

int kq_io_flush(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file || !file->stream) return EOF;
    if (!(file->mode & KQ_IO_WRITE)) {
        set_detail("File: %s in kq_io_flush", file->name);
        kq_io_raise(KQ_IO_ERR_READ_ONLY);
        return -1;
    }
    return plat_fflush(file->stream);
}

int kq_io_is_open(KQ_FILE* file) {
    Lock lock(kq_io_mutex());
    if (!file) {
        kq_io_raise(KQ_IO_ERR_NULL_FILE);
        return 0;
    }
    return file->open;
}

int kq_io_file_exists(const char* name, int where) {
    Lock lock(kq_io_mutex());
    if (!name) return 0;
    int found = 0;
    if (where & KQ_IO_EXISTS_OPEN) {
        io.open_alert = 0;
        KQ_FILE* f = kq_io_fopen(name, "rb");
        io.open_alert = 1;
        if (f) {
            found |= f->archive_index ? KQ_IO_EXISTS_OPEN : KQ_IO_EXISTS_DISK;
            kq_io_fclose(f);
        }
    }
    if (where & KQ_IO_EXISTS_DISK) {
        if (FILE* f = plat_fopen(name, "rb")) {
            found |= KQ_IO_EXISTS_DISK;
            plat_fclose(f);
        }
    }
    return found;
}

int kq_io_fgetdir(const char* path, char* output, int size) {
    if (!path || !output || size <= 0) return 0;
    int length = 0;
    // A separator in the first place is no directory ("\x" is a name).
    for (int i = 1; path[i]; ++i)
        if (path[i] == '\\' || path[i] == ':') length = i + 1;
    if (length + 1 > size) {
        output[0] = '\0';
        Lock lock(kq_io_mutex());
        set_detail("kq_io_fgetdir (%s)", path);
        kq_io_raise(KQ_IO_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(output, path, static_cast<size_t>(length));
    output[length] = '\0';
    return length;
}

namespace {

// The source of a copy: a file of the module (archive or disk) or a disk
// stream opened directly.
struct CopySource {
    KQ_FILE* file = nullptr;
    FILE* disk = nullptr;

    bool open(const char* name, int how) {
        if (how & 1) {
            file = kq_io_fopen(name, "rb");
        } else {
            disk = plat_fopen(name, "rb");
            if (!disk) file = kq_io_fopen(name, "rb");
        }
        return file || disk;
    }
    long size() {
        long n = -1;
        if (file && kq_io_fseek(file, 0, SEEK_END) == 0) {
            n = kq_io_ftell(file);
            kq_io_rewind(file);
        } else if (disk && std::fseek(disk, 0, SEEK_END) == 0) {
            n = std::ftell(disk);
            std::rewind(disk);
        }
        return n;
    }
    bool read(void* buffer, size_t n) {
        return (file ? kq_io_fread(buffer, 1, n, file) : std::fread(buffer, 1, n, disk)) == n;
    }
    void close() {
        if (file) kq_io_fclose(file);
        if (disk) plat_fclose(disk);
        file = nullptr;
        disk = nullptr;
    }
};

}  // namespace

int kq_io_fcopy(const char* destination, const char* source, int how) {
    Lock lock(kq_io_mutex());
    if (!destination || !source || !(how & 3)) return 0;
    CopySource src;
    if (!src.open(source, how)) return 0;
    const long size = src.size();
    void* data = size > 0 ? kq_mem_malloc(static_cast<size_t>(size)) : nullptr;
    if (size < 0 || (size > 0 && (!data || !src.read(data, static_cast<size_t>(size))))) {
        if (data) kq_mem_free(data);
        src.close();
        return 0;
    }
    src.close();

    int ok = 0;
    if (FILE* out = plat_fopen(destination, "wb")) {
        const bool written =
            size == 0 || plat_fwrite(data, 1, static_cast<size_t>(size), out) == static_cast<size_t>(size);
        ok = (plat_fclose(out) == 0 && written) ? 1 : 0;
        // A copy that failed half-way is no copy.
        if (!ok) plat_remove(destination);
    }
    if (data) kq_mem_free(data);
    return ok;
}

long kq_io_get_read_count() {
    Lock lock(kq_io_mutex());
    return io.read_count;
}

void kq_io_set_read_count(long value) {
    Lock lock(kq_io_mutex());
    io.read_count = value;
}

void kq_io_get_start_dir(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", start_directory().c_str());
}
