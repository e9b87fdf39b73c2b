// Resource archives for tests, made by the project's packer (tools/), so the
// game's reader is always checked against an independent writer.
#pragma once

#include <string>
#include <vector>

struct ArchiveMember {
    std::string name1;
    std::string name2;  // empty: the same as name 1
    int key;
    std::string bytes;
};

// Packs the members, in order, into the archive `out` (a real path). The
// sources and the manifest live in a directory of their own, removed
// afterwards. Returns the packer's exit status (0 on success).
int pack_archive(const std::string& out, const std::vector<ArchiveMember>& members, int toc_key = 0x5A);
