#!/usr/bin/env bash
# Installs the Debian packages listed in tools/debian_packages.txt that are not
# installed yet (with sudo unless run as root); does nothing when none is
# missing. `make deps` runs it.
set -euo pipefail
list="$(dirname "$0")/debian_packages.txt"

missing=()
while read -r package _; do
  case "$package" in '' | '#'*) continue ;; esac
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done <"$list"

if [ ${#missing[@]} -eq 0 ]; then
  echo "install_deps: every package the build needs is installed"
  exit 0
fi
echo "install_deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
