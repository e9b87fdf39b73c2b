/*
 * Writes small resource archives byte by byte, starts and stops the modules a settings file needs,
 * and turns file contents into comparable text. An archive is the scrambled members, then a
 * scrambled table of contents, then a plain trailer from which the table can be found. The
 * framework's setup records are filled by the constructor and handed over by address in start, so
 * the object has to outlive the modules' use of them.
 */
#include "support/ini_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/scratch.h"

namespace {

void put_u32(std::string& out, uint32_t v) {
    // Lowest byte first on any host: 0xBABEFACE is stored as CE FA BE BA.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void scramble(std::string& bytes, uint8_t key) {
    // XOR undoes itself with the same key and keeps the length; key 0 leaves the bytes as they
    // are.
    for (char& c : bytes) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
}

}  // namespace

void write_ini_archive(const std::string& path, const std::vector<IniArchiveMember>& members, uint8_t toc_key) {
    std::string data;
    std::string toc;
    for (const IniArchiveMember& m : members) {
        std::string stored = m.bytes;
        scramble(stored, m.key);
        toc += m.name;
        toc += '\0';
        toc += m.name;
        toc += '\0';
        // The member's offset is the data size so far, so this must come before its bytes are
        // appended. Members of 10 and 4 bytes get offsets 0 and 10.
        put_u32(toc, static_cast<uint32_t>(data.size()));
        put_u32(toc, static_cast<uint32_t>(m.bytes.size()));
        put_u32(toc, 0);
        toc += static_cast<char>(m.key);
        data += stored;
    }
    scramble(toc, toc_key);
    std::string archive = data + toc;
    put_u32(archive, 0xBABEFACE);
    // The data size is also where the table starts. The trailer is 13 bytes, three numbers and the
    // table's key, and stays unscrambled because the key is needed to read the table.
    put_u32(archive, static_cast<uint32_t>(data.size()));
    put_u32(archive, static_cast<uint32_t>(members.size()));
    archive += static_cast<char>(toc_key);
    write_file(path, archive);
}

std::vector<std::string> list_directory(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so tests can compare the list only once it is sorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::string to_crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        // A CR goes in before each LF without a look at what precedes it, so the input must not
        // hold CR LF already.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

IniFramework::IniFramework(int show, const char* archive, const char* ini) {
    error.show = show;
    list.show = show;
    mem.show = show;
    str.show = show;
    io.show = show;
    io.archive = archive;
    io.ini = ini;
}

int IniFramework::start() {
    kq_error_init(&error);
    kq_list_init(&list);
    kq_mem_init(&mem);
    kq_str_init(&str);
    return kq_io_init(&io);
}

int IniFramework::stop() {
    kq_io_deinit();
    kq_str_deinit();
    int memory = kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    return memory;
}
