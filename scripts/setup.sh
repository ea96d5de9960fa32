#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing. Idempotent.
# With --sanitizers, also clang and its sanitizer and libFuzzer runtimes.
set -euo pipefail

packages=(
  cmake g++ make pkg-config tzdata
  qt6-base-dev
  libmuparser-dev libmuparserx-dev
  libasmjit-dev
  libsnappy-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
if [[ ${1:-} == --sanitizers ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
