#!/usr/bin/env bash
# Checks of the archive packer that share nothing with the game's reader.
#
#   archive_oracles.sh members  MANIFEST ARCHIVE   Python reader: list and extract
#   archive_oracles.sh offsets  MANIFEST ARCHIVE   key-0 members located by dd
#   archive_oracles.sh repeat   PACKER MANIFEST WORKDIR   same bytes twice
#   archive_oracles.sh refusals PACKER WORKDIR     bad manifests leave no file
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
reader="$here/read_archive.py"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    s=${s%"${s##*[![:space:]]}"}
    printf '%s' "$s"
}

# Prints one line per member of a manifest, in manifest order:
# name1 TAB name2 TAB key (0xKK) TAB source path (resolved)
manifest_members() {
    local manifest=$1 dir line body n1 n2 key src
    dir=$(cd "$(dirname "$manifest")" && pwd)
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%$'\r'}
        body=$(trim "$line")
        [[ -z $body || $body == \#* ]] && continue
        [[ $(trim "${body%%=*}") == member ]] || continue
        IFS='|' read -r n1 n2 key src <<<"${body#*=}"
        n1=$(trim "$n1")
        n2=$(trim "$n2")
        key=$(trim "$key")
        src=$(trim "$src")
        [[ -z $n2 ]] && n2=$n1
        [[ $src == /* ]] || src="$dir/$src"
        printf '%s\t%s\t0x%02X\t%s\n' "$n1" "$n2" "$((key))" "$src"
    done <"$manifest"
}

check_members() {
    local manifest=$1 archive=$2 n1 n2 key src offset=0 size expected
    expected=""
    while IFS=$'\t' read -r n1 n2 key src; do
        size=$(stat -c %s "$src")
        expected+=$(printf '%s\t%s\t%d\t%d\t%s' "$n1" "$n2" "$offset" "$size" "$key")$'\n'
        offset=$((offset + size))
        # Either name finds the member, in any case.
        python3 "$reader" extract "$archive" "$n1" | cmp - "$src" || fail "member $n1 differs from $src"
        python3 "$reader" extract "$archive" "${n2,,}" | cmp - "$src" || fail "member $n2 (lower case) differs"
    done < <(manifest_members "$manifest")
    [[ -n $expected ]] || fail "no members in $manifest"
    diff <(printf '%s' "$expected") <(python3 "$reader" list "$archive") || fail "list differs from the manifest"
}

check_offsets() {
    local manifest=$1 archive=$2 n1 n2 key src offset=0 size checked=0
    while IFS=$'\t' read -r n1 n2 key src; do
        size=$(stat -c %s "$src")
        if [[ $key == 0x00 ]]; then
            dd if="$archive" bs=1 skip="$offset" count="$size" status=none | cmp - "$src" ||
                fail "$n1 is not at offset $offset"
            checked=$((checked + 1))
        fi
        offset=$((offset + size))
    done < <(manifest_members "$manifest")
    ((checked > 0)) || fail "no key-0 member to check"
}

check_repeat() {
    local packer=$1 manifest=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    "$packer" -o "$work/a.dat" "$manifest"
    "$packer" -o "$work/b.dat" "$manifest"
    cmp "$work/a.dat" "$work/b.dat" || fail "two runs gave different archives"
}

# Each case: a manifest body (after the toc_key line) that must be refused.
check_refusals() {
    local packer=$1 work=$2 name body status
    rm -rf "$work" && mkdir -p "$work"
    printf 'a' >"$work/a.txt"
    printf 'b' >"$work/b.txt"
    # Sizes are taken before any byte is read, so sparse files stand in for
    # sources too large for 32-bit offsets.
    truncate -s 4294967296 "$work/huge.bin"
    truncate -s 2147483648 "$work/half.bin"

    local -a cases=(
        "empty manifest|"
        "empty name 1|member =  | B.TXT | 0 | a.txt"
        "slash in a name|member = DATA/A.TXT | | 0 | a.txt"
        "slash in name 2|member = A.TXT | DATA/A.TXT | 0 | a.txt"
        $'byte 0x80 in a name|member = \xc3\xa9.TXT | | 0 | a.txt'
        "names equal upper-cased|member = A.TXT | | 0 | a.txt"$'\n'"member = a.txt | | 0 | b.txt"
        "name 2 equal to another name 1|member = A.TXT | | 0 | a.txt"$'\n'"member = B.TXT | a.TXT | 0 | b.txt"
        "member size beyond u32|member = H.BIN | | 0 | huge.bin"
        "offset beyond u32|member = H1.BIN | | 0 | half.bin"$'\n'"member = H2.BIN | | 0 | half.bin"$'\n'"member = A.TXT | | 0 | a.txt"
        "key not a byte|member = A.TXT | | 256 | a.txt"
        "missing source|member = A.TXT | | 0 | nothing.txt"
        "missing field|member = A.TXT | 0 | a.txt"
    )
    for entry in "${cases[@]}"; do
        name=${entry%%|*}
        body=${entry#*|}
        printf 'toc_key = 0x11\n%s\n' "$body" >"$work/manifest.txt"
        status=0
        "$packer" -o "$work/out/x.dat" "$work/manifest.txt" 2>/dev/null || status=$?
        ((status != 0)) || fail "$name: accepted"
        [[ ! -e $work/out/x.dat ]] || fail "$name: left an archive"
        if compgen -G "$work/out/.pack_archive-*" >/dev/null; then fail "$name: left a temporary file"; fi
    done

    # A NUL cannot be written into the cases above.
    printf 'toc_key = 0\nmember = A\0B | | 0 | a.txt\n' >"$work/manifest.txt"
    status=0
    "$packer" -o "$work/out/x.dat" "$work/manifest.txt" 2>/dev/null || status=$?
    ((status != 0)) && [[ ! -e $work/out/x.dat ]] || fail "NUL in a name: accepted"

    # And the same set-up packs when the manifest is sound (the same name
    # twice in one entry included), so the refusals above are the ones meant.
    printf 'toc_key = 0x11\nmember = A.TXT | a.txt | 0 | a.txt\nmember = B.TXT | | 0 | b.txt\n' >"$work/manifest.txt"
    "$packer" -o "$work/out/x.dat" "$work/manifest.txt" || fail "sound manifest refused"
    python3 "$reader" extract "$work/out/x.dat" b.txt | cmp - "$work/b.txt" || fail "sound manifest packed wrongly"
    rm -f "$work/huge.bin" "$work/half.bin"
}

case ${1:-} in
members) check_members "$2" "$3" ;;
offsets) check_offsets "$2" "$3" ;;
repeat) check_repeat "$2" "$3" "$4" ;;
refusals) check_refusals "$2" "$3" ;;
*)
    echo "usage: $0 members|offsets|repeat|refusals ..." >&2
    exit 2
    ;;
esac
