#!/usr/bin/env bash
# Fails when any file that an install of the project writes is on this
# machine: STAGE holds such an install (DESTDIR=STAGE cmake --install ...),
# and each of its files is looked for at its place outside the stage.
#   tests/install/nothing_installed.sh STAGE
set -euo pipefail
stage=$1
found=0
while IFS= read -r -d '' file; do
  path=${file#"$stage"}
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "installed on this machine: $path"
    found=1
  fi
done < <(find "$stage" ! -type d -print0)
if [ "$found" -ne 0 ]; then
  echo "nothing_installed: files of the project are installed (above); the suite must pass without them" >&2
  exit 1
fi
echo "nothing_installed: none of the $(find "$stage" ! -type d | wc -l) files of an install is on this machine"
