// pack_archive: builds the game's resource archive from a manifest.
//
//   pack_archive -o OUT MANIFEST
//
// Manifest (text, LF or CR LF; blank lines and lines starting with '#' are
// skipped):
//
//   toc_key = 0x5A
//   member  = DATA\TEXTS.TXT | | 0x00 | data/texts.txt
//
// A member line holds name 1, name 2 (empty: the same as name 1), the member
// key and the source file, separated by '|' and trimmed of blanks. Keys are
// bytes, decimal or 0x-hex. Source paths are relative to the manifest's
// folder unless absolute.
//
// Output, in this order: every member's bytes XOR its key, in manifest order
// from offset 0; the table of contents XOR the TOC key (per member: name 1,
// NUL, name 2, NUL, u32 offset, u32 size, u32 reserved 0, u8 key); the
// 13-byte trailer (u32 magic, u32 TOC offset, u32 entry count, u8 TOC key).
// Integers are little-endian. The same manifest and sources always give the
// same bytes.
//
// Anything the game's reader would refuse, or could not tell apart, is
// refused here instead: the tool then exits non-zero and leaves no file.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ARCHIVE_MAGIC = 0xBABEFACEu;
constexpr uint64_t TRAILER_SIZE = 13;
constexpr uint64_t U32_LIMIT = 0xFFFFFFFFull;

struct Member {
    std::string name1;
    std::string name2;
    uint8_t key = 0;
    std::filesystem::path source;
    uint64_t size = 0;
    uint64_t offset = 0;
    int line = 0;
};

struct Manifest {
    std::vector<Member> members;
    uint8_t toc_key = 0;
    bool has_toc_key = false;
};

struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string where(const std::string& manifest, int line) {
    return manifest + ":" + std::to_string(line) + ": ";
}

uint8_t parse_byte(const std::string& text, const std::string& at) {
    if (text.empty()) throw Refusal(at + "missing key");
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFF || text[0] == '-' || text[0] == '+')
        throw Refusal(at + "key '" + text + "' is not a byte (0..255)");
    return static_cast<uint8_t>(v);
}

// The game compares upper-cased names byte for byte and turns '\' into the
// system's separator only on disk, so a '/' could never be looked up; bytes
// of 0x80 and above would be upper-cased differently by different readers.
void check_name(const std::string& name, const std::string& at) {
    if (name.empty()) throw Refusal(at + "empty member name");
    for (unsigned char c : name) {
        if (c == '\0') throw Refusal(at + "NUL byte in member name");
        if (c == '/') throw Refusal(at + "'/' in member name '" + name + "' (use '\\')");
        if (c >= 0x80) throw Refusal(at + "byte of 0x80 or above in member name");
    }
}

std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(trim(s.substr(start, p == std::string::npos ? std::string::npos : p - start)));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

Manifest read_manifest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refusal("cannot read manifest " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::filesystem::path base = std::filesystem::path(path).parent_path();

    Manifest m;
    std::map<std::string, size_t> names;  // upper-cased name -> member index
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string at = where(path, number);
        const std::string body = trim(line);
        if (body.empty() || body[0] == '#') continue;

        size_t eq = body.find('=');
        if (eq == std::string::npos) throw Refusal(at + "expected 'toc_key = K' or 'member = ...'");
        const std::string word = trim(body.substr(0, eq));
        const std::string value = trim(body.substr(eq + 1));
        if (word == "toc_key") {
            if (m.has_toc_key) throw Refusal(at + "toc_key given twice");
            m.toc_key = parse_byte(value, at);
            m.has_toc_key = true;
            continue;
        }
        if (word != "member") throw Refusal(at + "unknown entry '" + word + "'");

        const std::vector<std::string> f = split(value, '|');
        if (f.size() != 4) throw Refusal(at + "a member needs name 1 | name 2 | key | source");
        Member mem;
        mem.line = number;
        mem.name1 = f[0];
        mem.name2 = f[1].empty() ? f[0] : f[1];
        check_name(mem.name1, at);
        check_name(mem.name2, at);
        mem.key = parse_byte(f[2], at);
        if (f[3].empty()) throw Refusal(at + "missing source path");
        std::filesystem::path src(f[3]);
        mem.source = src.is_absolute() ? src : base / src;

        // A lookup takes the first entry whose either name matches, so a name
        // that two entries share would hide one member for good.
        for (const std::string* n : {&mem.name1, &mem.name2}) {
            auto [it, fresh] = names.emplace(upper(*n), m.members.size());
            if (!fresh && it->second != m.members.size())
                throw Refusal(at + "name '" + *n + "' equals a name of line " +
                              std::to_string(m.members[it->second].line) + " when upper-cased");
        }
        m.members.push_back(std::move(mem));
    }
    if (!m.has_toc_key) throw Refusal(path + ": no toc_key line");
    // The game's reader refuses an archive with an empty table of contents.
    if (m.members.empty()) throw Refusal(path + ": no members");
    return m;
}

// Sizes come from the file system before any byte is written, so an archive
// that could not be addressed with 32-bit offsets is refused up front.
uint64_t lay_out(Manifest& m, std::vector<uint8_t>& toc) {
    uint64_t offset = 0;
    for (Member& mem : m.members) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(mem.source, ec))
            throw Refusal("source " + mem.source.string() + " is not a readable file");
        mem.size = std::filesystem::file_size(mem.source, ec);
        if (ec) throw Refusal("cannot size " + mem.source.string());
        mem.offset = offset;
        offset += mem.size;
        if (mem.size > U32_LIMIT || offset > U32_LIMIT)
            throw Refusal("member '" + mem.name1 + "' lies beyond 4 GiB");
    }
    auto put32 = [&toc](uint64_t v) {
        for (int i = 0; i < 4; ++i) toc.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const Member& mem : m.members) {
        toc.insert(toc.end(), mem.name1.begin(), mem.name1.end());
        toc.push_back(0);
        toc.insert(toc.end(), mem.name2.begin(), mem.name2.end());
        toc.push_back(0);
        put32(mem.offset);
        put32(mem.size);
        put32(0);
        toc.push_back(mem.key);
    }
    const uint64_t toc_offset = offset;
    if (toc_offset + toc.size() + TRAILER_SIZE > U32_LIMIT)
        throw Refusal("the archive would be larger than 4 GiB");
    for (uint8_t& b : toc) b ^= m.toc_key;
    return toc_offset;
}

void write_all(FILE* out, const void* data, size_t n, const std::string& what) {
    if (n && std::fwrite(data, 1, n, out) != n) throw Refusal("cannot write " + what);
}

void write_archive(const Manifest& m, const std::vector<uint8_t>& toc, uint64_t toc_offset,
                   FILE* out, const std::string& out_name) {
    std::vector<uint8_t> buf(1 << 16);
    for (const Member& mem : m.members) {
        FILE* in = std::fopen(mem.source.c_str(), "rb");
        if (!in) throw Refusal("cannot open " + mem.source.string());
        uint64_t done = 0;
        size_t got;
        while ((got = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
            for (size_t i = 0; i < got; ++i) buf[i] ^= mem.key;
            done += got;
            if (done > mem.size) break;
            write_all(out, buf.data(), got, out_name);
        }
        const bool bad = std::ferror(in) != 0;
        std::fclose(in);
        if (bad || done != mem.size) throw Refusal("source " + mem.source.string() + " changed while packing");
    }
    write_all(out, toc.data(), toc.size(), out_name);
    uint8_t trailer[TRAILER_SIZE];
    const uint32_t fields[3] = {ARCHIVE_MAGIC, static_cast<uint32_t>(toc_offset),
                                static_cast<uint32_t>(m.members.size())};
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 4; ++i) trailer[4 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
    trailer[12] = m.toc_key;
    write_all(out, trailer, sizeof trailer, out_name);
}

int usage() {
    std::fprintf(stderr, "usage: pack_archive -o OUT MANIFEST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_name, manifest_name;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out_name = argv[++i];
        else if (argv[i][0] != '-' && manifest_name.empty())
            manifest_name = argv[i];
        else
            return usage();
    }
    if (out_name.empty() || manifest_name.empty()) return usage();

    // Built under a temporary name beside the output and renamed at the end,
    // so a refusal or a failed write never leaves a partial archive.
    std::string temp;
    try {
        Manifest m = read_manifest(manifest_name);
        std::vector<uint8_t> toc;
        const uint64_t toc_offset = lay_out(m, toc);

        std::filesystem::path dir = std::filesystem::path(out_name).parent_path();
        if (!dir.empty()) std::filesystem::create_directories(dir);
        temp = (dir.empty() ? std::string(".") : dir.string()) + "/.pack_archive-XXXXXX";
        int fd = mkstemp(temp.data());
        if (fd < 0) {
            temp.clear();
            throw Refusal("cannot create a file beside " + out_name);
        }
        FILE* out = fdopen(fd, "wb");
        if (!out) {
            close(fd);
            throw Refusal("cannot write " + out_name);
        }
        try {
            write_archive(m, toc, toc_offset, out, out_name);
        } catch (...) {
            std::fclose(out);
            throw;
        }
        if (std::fclose(out) != 0) throw Refusal("cannot write " + out_name);
        // mkstemp makes the file private; an archive is an ordinary data file.
        mode_t mask = umask(0);
        umask(mask);
        chmod(temp.c_str(), 0666 & ~mask);
        if (std::rename(temp.c_str(), out_name.c_str()) != 0) throw Refusal("cannot create " + out_name);
    } catch (const Refusal& r) {
        if (!temp.empty()) std::remove(temp.c_str());
        std::fprintf(stderr, "pack_archive: %s\n", r.what());
        return 1;
    } catch (const std::exception& e) {
        if (!temp.empty()) std::remove(temp.c_str());
        std::fprintf(stderr, "pack_archive: %s\n", e.what());
        return 1;
    }
    return 0;
}
