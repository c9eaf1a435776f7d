#!/usr/bin/env bash
# Builds the Debian packages from this tree (debian/, `dpkg-buildpackage -us
# -uc -b` in a copy of it), runs lintian on them (its errors fail), installs
# them on this machine with apt-get, checks the installed system as a user
# meets it, and purges them, leaving the machine as it was: the files the
# packages hold are absent before and after, and glibc's gconv cache is the
# same bytes before and after. Needs root (or sudo), and none of the packages
# installed beforehand. `make check-debs` runs it; .ci/run does.
#   [ICV_SUITE_BUILD=BUILD_DIR] tools/check_debs.sh [WORK_DIR]
# WORK_DIR (default: a new directory in TMPDIR, removed at the end) is kept
# when given. With ICV_SUITE_BUILD, the suite of that build tree runs again
# while the packages are installed.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
packages=(libicv1 icv-tools libicv-dev gconv-big5-icv python3-icv)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
cache="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/gconv/gconv-modules.cache"

step() { printf '\ncheck_debs: %s\n' "$*"; }
fail() { printf 'check_debs: FAILED: %s\n' "$*" >&2; exit 1; }

for package in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ]; then
    fail "$package is installed already; this check installs and purges its own packages only"
  fi
done

keep_work=${1:+yes}
work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/icv-debs.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
installed=0
cleanup() {
  status=$?
  if [ "$installed" -eq 1 ]; then
    echo "check_debs: purging the packages"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -q "${packages[@]}" >/dev/null || status=1
  fi
  [ -n "$keep_work" ] || rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

step "building the packages in $work"
# The tree as it stands, committed or not, without what git ignores.
mkdir -p "$work/icv"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -cf - -T -) | tar -xf - -C "$work/icv"
(cd "$work/icv" && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
  { tail -50 "$work/build.log"; fail "dpkg-buildpackage (the log: $work/build.log)"; }
debs=()
for package in "${packages[@]}"; do
  debs+=("$(ls "$work/${package}_"*.deb)")
done
ls -l "${debs[@]}"

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$work"/icv_*.changes ||
  fail "lintian reports errors"

# What the packages hold, and the gconv cache, before installing.
listing() {
  for deb in "${debs[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -tf - | sed 's|^\.||; s|/$||' | grep -v '^$'
  done | sort -u | while read -r path; do
    # Directories the system has anyway (/usr/lib, ...) are listed as they
    # are; the files are listed as present or absent.
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      printf 'dir %s %s\n' "$path" "$(stat -c %a "$path")"
    elif [ -e "$path" ] || [ -L "$path" ]; then
      printf 'present %s\n' "$path"
    fi
  done
  sha256sum "$cache"
}
listing >"$work/before.txt"
if grep -q '^present ' "$work/before.txt"; then
  grep '^present ' "$work/before.txt"
  fail "files of the packages are on the machine before installing them"
fi

step "installing ${packages[*]}"
installed=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${debs[@]}" ||
  fail "apt-get install"

step "checking the installed system"
# As a user's shell has it: nothing of a build tree in the environment.
run() { env -u ICV_MODULE_DIR -u PYTHONPATH -u LD_LIBRARY_PATH -u GCONV_PATH LC_ALL=C.UTF-8 "$@"; }
version=$(cat "$source_dir/VERSION")
run icvconv --version | grep -F "$version" >/dev/null || fail "icvconv --version does not name $version"
big5=$(printf '\xe6\x96\x87\xe5\xad\x97' | run icvconv -f UTF-8 -t BIG5 | od -An -tx1 | tr -d ' \n')
[ "$big5" = a4e5a672 ] || fail "icvconv wrote $big5 for 文字, not a4e5a672"
translit=$(printf 'caf\xc3\xa9' | run icvconv -f UTF-8 -t BIG5//TRANSLIT)
[ "$translit" = cafe ] || fail "icvconv //TRANSLIT wrote '$translit' for café (the plug-in)"
echo "icvconv: converts, and transliterates through the installed plug-in"

run man -w icvconv | grep '/man1/icvconv\.1' >/dev/null || fail "man -w icvconv finds no page"
run env MANPAGER=cat MANWIDTH=80 man icvconv 2>/dev/null | grep -e '--guess' >/dev/null ||
  fail "man icvconv does not show the page"
for page in 3/libicv 7/icv-kit; do
  run man -w "${page%/*}" "${page#*/}" >/dev/null || fail "man ${page%/*} ${page#*/} finds no page"
done
echo "man: icvconv(1), libicv(3) and icv-kit(7)"

run iconv -l | grep -w 'BIG5-ICV' >/dev/null || fail "iconv -l does not list BIG5-ICV"
grep -qa 'BIG5-ICV' "$cache" || fail "$cache does not hold BIG5-ICV"
big5=$(printf '\xe6\x96\x87\xe5\xad\x97' | run iconv -f UTF-8 -t BIG5-ICV | od -An -tx1 | tr -d ' \n')
[ "$big5" = a4e5a672 ] || fail "iconv -t BIG5-ICV wrote $big5 for 文字"
translit=$(printf 'caf\xc3\xa9' | run iconv -f UTF-8 -t BIG5-ICV//TRANSLIT)
[ "$translit" = cafe ] || fail "iconv -t BIG5-ICV//TRANSLIT wrote '$translit' for café"
echo "iconv: lists BIG5-ICV, converts and transliterates through it"

(cd / && run /usr/bin/python3 -c '
import icv
assert "文字".encode("icv-big5") == b"\xa4\xe5\xa6r"
assert b"\xa4\xe5\xa6r".decode("icv-big5") == "文字"
assert "café".encode("icv-big5", "icv-translit") == b"cafe"
print("python3: import icv,", ", ".join(sorted(icv.codec_names())))
') || fail "/usr/bin/python3 -c 'import icv' ..."

# The README's own line builds a C program through pkg-config.
mkdir -p "$work/app"
cat >"$work/app/app.c" <<'C'
#include <stdio.h>
#include <icv/framework.h>
int main(void) {
    icv_t cd = icv_open("BIG5", "UTF-8");
    if (cd == ICV_OPEN_FAILED) {
        fprintf(stderr, "app: %s\n", icv_open_error());
        return 1;
    }
    char in[] = "\xe6\x96\x87", out[4], *from = in, *to = out;
    size_t left = sizeof in - 1, room = sizeof out;
    size_t r = icv_iconv(cd, &from, &left, &to, &room);
    printf("%zu %02x%02x\n", r, (unsigned char)out[0], (unsigned char)out[1]);
    return icv_close(cd);
}
C
line=$(grep -E '^ +cc app\.c .*pkg-config --cflags --libs icv' "$source_dir/README.md" | sed 's/^ *//')
(cd "$work/app" && run sh -c "$line") || fail "the README's line: $line"
[ "$(run "$work/app/a.out")" = "0 a4e5" ] || fail "the program built by the README's line"
echo "pkg-config: the README's line built a program that converts"

# A CMake project through find_package(icv) and through pkg-config.
for use_pkg_config in OFF ON; do
  build="$work/consumer-$use_pkg_config"
  run cmake -S "$source_dir/tests/package_consumer" -B "$build" -DUSE_PKG_CONFIG=$use_pkg_config >/dev/null
  run cmake --build "$build" >/dev/null
  for program in consumer_c consumer_cpp; do
    [ "$(run "$build/$program")" = "$(printf '\x68\x43\x82\xb1' | run icvconv -f UCS-2BE | od -An -tx1 | tr -d ' \n')" ] ||
      fail "$program (USE_PKG_CONFIG=$use_pkg_config)"
  done
done
echo "cmake: find_package(icv) and pkg_check_modules(icv) build programs that convert"

# The suite of a build tree passes the same beside the installed packages.
if [ -n "${ICV_SUITE_BUILD:-}" ]; then
  step "the suite of $ICV_SUITE_BUILD beside the installed packages"
  ctest --test-dir "$ICV_SUITE_BUILD" --output-on-failure -j "$(nproc)" ||
    fail "the suite fails beside the installed packages"
fi

step "purging the packages"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -q "${packages[@]}" || fail "apt-get purge"
installed=0
listing >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" ||
  fail "the machine differs from before installing (above: - before, + after)"
if run iconv -l | grep -w 'BIG5-ICV' >/dev/null; then fail "iconv -l still lists BIG5-ICV"; fi
echo "check_debs: the packages installed, worked and left nothing behind; the gconv cache is as it was"
