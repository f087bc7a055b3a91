#!/usr/bin/env bash
# Builds the Debian packages of a build tree, has them checked by lintian, desktop-file-validate
# and appstreamcli (their verdicts stay in the output), installs them on this machine with apt-get,
# runs the installed programs (`dorvex --version`, a demo synchronisation against the installed
# server, the window's start-up offscreen), removes them again and checks that nothing of theirs
# is left behind but the user's data. Needs root (or sudo): it installs and removes packages.
#
#   scripts/package-check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: package-check.sh BUILD_DIR}" && pwd)
packages=(dorvexmobile dorvex-server)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
work=$(mktemp -d)
server_pid=""
window_pid=""
cleanup() {
  [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "package check FAILED: $*" >&2
  exit 1
}

# A run cut short earlier may have left them installed.
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y "$p"
  fi
done

rm -rf "$build/packages"
cmake --build "$build" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debs=()
for p in "${packages[@]}"; do
  deb=$(ls "$build"/packages/"${p}"_*.deb)
  debs+=("$deb")
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not version $version"
  echo "--- $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

echo "--- lintian"
# Errors fail the check; warnings stay visible here (README: "The Debian packages").
lintian --fail-on error --display-level ">=info" "${debs[@]}" || fail "lintian found errors"
echo "lintian: no errors"

echo "--- desktop-file-validate and appstreamcli"
dpkg-deb -x "${debs[0]}" "$work/unpacked"
desktop=$(ls "$work"/unpacked/usr/share/applications/*.desktop)
verdict=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$verdict" ] || { echo "$verdict"; fail "desktop-file-validate"; }
echo "desktop-file-validate $(basename "$desktop"): clean"
metainfo=$(ls "$work"/unpacked/usr/share/metainfo/*.metainfo.xml)
# --no-net: the validator would otherwise try the addresses it finds.
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name version $version"
for size in 16 22 24 32 36 48 64 72 96 128 192 256 512; do
  icon=$work/unpacked/usr/share/icons/hicolor/${size}x${size}/apps/dorvexmobile.png
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "no $size x $size icon"
done

echo "--- install"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${debs[@]}"
owned=$work/owned
dpkg -L "${packages[@]}" | sort -u > "$owned"

echo "--- the installed programs"
[ "$(dorvex --version)" = "dorvex $version" ] || fail "dorvex --version says $(dorvex --version)"
[ "$(dorvex-server --version)" = "dorvex-server $version" ] || fail "dorvex-server --version"
dorvex --version
for page in dorvex DorvexMobile dorvex-server; do
  [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done

# The demo (src/cli/demo.sh) run with the installed programs: a tree shaped like a build folder
# whose programs are links to them. dorvex finds its companion in /usr/libexec/dorvex from there.
demo_tree=$work/tree
mkdir -p "$demo_tree/server" "$demo_tree/src/cli"
ln -s "$(command -v dorvex-server)" "$demo_tree/server/dorvex-server"
ln -s "$(command -v dorvex)" "$demo_tree/src/cli/dorvex"
sh src/cli/demo.sh "$demo_tree"
server_pid=$(cat "$demo_tree/demo/server.pid")
# shellcheck disable=SC1091
. "$demo_tree/demo/env"
[ -f "$XDG_DATA_HOME/DorvexMobile/dm.db" ] || fail "the demo sync left no database"

# The window with the demo profile, offscreen: once it listens for a second start (past its
# language library), a second start hands over to it and ends with 0.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
DorvexMobile > "$work/window.log" 2>&1 &
window_pid=$!
for _ in $(seq 300); do
  [ -n "$(find "$XDG_RUNTIME_DIR" -type s)" ] && break
  kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log"; fail "the window ended at start-up"; }
  sleep 0.1
done
timeout 60 DorvexMobile || fail "a second start did not hand over to the running window"
kill -0 "$window_pid" 2>/dev/null || fail "the window did not keep running"
echo "DorvexMobile: started offscreen with the demo profile, and a second start handed over to it"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
kill "$server_pid"
server_pid=""

echo "--- remove"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y "${packages[@]}"
left=()
while read -r path; do
  # Folders such as /usr/bin are shared with other packages; files and links are theirs alone.
  if [ -L "$path" ] || [ -f "$path" ]; then left+=("$path"); fi
done < "$owned"
for dir in /usr/lib/dorvexmobile /usr/libexec/dorvex /usr/share/doc/dorvexmobile /usr/share/doc/dorvex-server; do
  [ ! -e "$dir" ] || left+=("$dir")
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
[ -f "$XDG_DATA_HOME/DorvexMobile/dm.db" ] || fail "the user's database went with the package"
echo "package check: installed, ran and removed cleanly; the user's data stayed"
