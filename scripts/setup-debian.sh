#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, then fetches the
# packages that only carry third-party test files and unpacks them into the
# build tree without installing them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

mapfile -t packages < <(grep -v '^[[:space:]]*\(#\|$\)' "$here/packages-debian.txt")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

updated=0
apt_update_once() {
  if [ "$updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update
    updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  apt_update_once
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Third-party sample files: downloaded as .deb files and unpacked, never installed.
third="$top/build/third-party"
mkdir -p "$third/debs"
while read -r p; do
  case "$p" in ''|'#'*) continue ;; esac
  [ -e "$third/$p/.unpacked" ] && continue
  if ! ls "$third/debs/${p}"_*.deb >/dev/null 2>&1; then
    apt_update_once
    (cd "$third/debs" && apt-get download "$p") || { echo "setup: could not download $p; its tests will be skipped" >&2; continue; }
  fi
  mkdir -p "$third/$p"
  dpkg-deb -x "$(ls "$third/debs/${p}"_*.deb | head -n 1)" "$third/$p"
  touch "$third/$p/.unpacked"
done < "$here/third-party-debian.txt"
