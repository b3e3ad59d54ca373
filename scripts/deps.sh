#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# Sourced by run.sh and test.sh; `ped_ensure_packages` returns non-zero when
# it cannot install (not root) after printing the exact command to run.

PED_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev
  libmsgpack-cxx-dev libboost-dev libasio-dev libsodium-dev libcli11-dev libspdlog-dev libfmt-dev
  libsoci-dev libsqlite3-dev sqlite3 libpq-dev python3-msgpack
  # the throw-away PostgreSQL cluster of the tests and benchmarks (initdb, pg_ctl)
  postgresql
  # TLS on the wire (asio's SSL support over OpenSSL)
  libssl-dev
  qt6-base-dev xvfb xauth
  # the renderer's line chart
  qt6-charts-dev
  # Qt's own texts (system menus, edit menus) in Portuguese
  qt6-translations-l10n
  # the tests on a real X display: key events, a small window manager, window properties
  xdotool openbox x11-utils
  # the Debian packages (cpack -G DEB): their dependencies, their manual page, their checks
  # (systemd-analyze verify), and a clean Debian root to install them into by hand
  dpkg-dev fakeroot help2man systemd debootstrap
)

ped_ensure_packages() {
  local missing=()
  local p
  for p in "${PED_PACKAGES[@]}"; do
    if ! dpkg -s "$p" >/dev/null 2>&1; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing packages. Run:"
    echo "  sudo apt-get install ${missing[*]}"
    return 1
  fi
}
