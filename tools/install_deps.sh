#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) need; does nothing
# when they are all present. Usage: tools/install_deps.sh build [test]
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblcms2-dev nlohmann-json3-dev zlib1g-dev libdeflate-dev libzstd-dev libvips-dev
  libvips-tools binutils
)
test_packages=(
  clang libclang-rt-14-dev locales-all
  imagemagick python3-psd-tools python3-skimage universal-ctags
)

wanted=()
for set in "$@"; do
  case "$set" in
    build) wanted+=("${build_packages[@]}") ;;
    test) wanted+=("${test_packages[@]}") ;;
    *) echo "unknown package set: $set" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# Runs apt-get; while another program (an unattended upgrade, a second set-up) holds the package
# manager's lock, says so and tries again every 5 seconds, for at most an hour. apt-get speaks
# English here so that its lock message can be recognised.
lock_wait_limit=3600
apt_get() {
  local errors waited=0 status
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo_cmd[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q -e 'Could not get lock' -e 'Unable to lock' -e 'Unable to acquire' "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ "$waited" -ge "$lock_wait_limit" ]; then
      cat "$errors" >&2
      echo "gave up: the package manager stayed locked for ${lock_wait_limit} seconds" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ $((waited % 60)) -eq 0 ]; then
      echo "waiting for another package installation to finish (the apt/dpkg lock is held; ${waited}s so far)..." >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
