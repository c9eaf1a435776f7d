#!/usr/bin/env bash
# `make deps` against stand-ins for dpkg, apt-get and sudo: it installs
# exactly the listed packages that are missing, in one apt-get call after an
# update, and calls apt-get not at all when none is missing.
#   make_deps_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
log=$work/apt.log

# dpkg -s PACKAGE succeeds for the packages named in $INSTALLED.
cat >"$work/bin/dpkg" <<'STUB'
#!/usr/bin/env bash
[ "$1" = -s ] && [[ " $INSTALLED " == *" $2 "* ]]
STUB
cat >"$work/bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$log"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
chmod +x "$work/bin/"*

listed=()
while read -r package _; do
  case "$package" in '' | '#'*) continue ;; esac
  listed+=("$package")
done <"$source_dir/tools/debian_packages.txt"
[ ${#listed[@]} -gt 0 ] || { echo "no packages listed"; exit 1; }

fail() { echo "FAILED: $*"; [ -f "$log" ] && cat "$log"; exit 1; }

# Everything installed: nothing to do.
PATH="$work/bin:$PATH" INSTALLED="${listed[*]}" make -s -C "$source_dir" deps >/dev/null
[ ! -e "$log" ] || fail "apt-get was called with every package installed"

# The first and the last listed package missing.
last=$((${#listed[@]} - 1))
present="${listed[*]:1:$((last - 1))}"
PATH="$work/bin:$PATH" INSTALLED="$present" make -s -C "$source_dir" deps >/dev/null
expected="update
install -y --no-install-recommends ${listed[0]} ${listed[$last]}"
[ "$(cat "$log")" = "$expected" ] || fail "expected apt-get calls:
$expected"
echo "make deps installs the missing packages of ${#listed[@]} listed"
