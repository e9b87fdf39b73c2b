/*
 * Packs test archives by running the project's packer as a child process. Member bytes and a
 * manifest go into a fresh temporary directory, the child reads them and writes the target, and
 * the directory is removed whatever the outcome.
 */
#include "support/io_archive.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/scratch.h"

int pack_archive(const std::string& out, const std::vector<ArchiveMember>& members, int toc_key) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorblin-pack-XXXXXX";
    // mkdtemp replaces the X's in place, so dir holds the real name from here on.
    if (!mkdtemp(dir.data())) return -1;

    char line[64];
    std::snprintf(line, sizeof line, "toc_key = 0x%02X\n", toc_key & 0xFF);
    std::string manifest = line;
    for (size_t i = 0; i < members.size(); ++i) {
        const ArchiveMember& m = members[i];
        // Sources are named by position, so backslashes or repeated member names cannot upset the
        // files on disk.
        const std::string source = "m" + std::to_string(i) + ".bin";
        write_file(dir + "/" + source, m.bytes);
        manifest += "member = " + m.name1 + " | " + m.name2 + " | " + std::to_string(m.key) + " | " + source + "\n";
    }
    write_file(dir + "/manifest.txt", manifest);

    const std::string packer = ZORBLIN_BINARY_DIR "/tools/pack_archive";
    const std::string target = std::filesystem::absolute(out).string();
    pid_t pid = fork();
    if (pid == 0) {
        execl(packer.c_str(), packer.c_str(), "-o", target.c_str(), (dir + "/manifest.txt").c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit keeps the child from flushing the parent's copied
        // buffers or running its exit handlers.
        _exit(127);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // A failed fork or a packer ended by a signal gives -1, apart from its exit codes.
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
