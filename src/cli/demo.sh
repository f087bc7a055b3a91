#!/bin/sh
# The demo: the reference server with its demo desk, and dorvex pointed at it from a profile of
# its own under the build tree (never the user's settings or data).
#
#   src/cli/demo.sh BUILD_DIR
#
# Starts dorvex-server in the background (a server from an earlier run of this script is stopped
# first), points the demo profile at it, runs `dorvex --yes sync` and `dorvex tickets`. The server
# keeps running so that the window can synchronise too; its process id is in
# BUILD_DIR/demo/server.pid. BUILD_DIR/demo/env holds the profile's environment for the window:
#   . BUILD_DIR/demo/env && BUILD_DIR/bin/DorvexMobile
set -eu

build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
server="$build/server/dorvex-server"
dorvex="$build/src/cli/dorvex"
demo="$build/demo"
mkdir -p "$demo"

if [ -f "$demo/server.pid" ]; then
    kill "$(cat "$demo/server.pid")" 2>/dev/null || true
    rm -f "$demo/server.pid"
fi

XDG_CONFIG_HOME="$demo/config"
XDG_DATA_HOME="$demo/data"
export XDG_CONFIG_HOME XDG_DATA_HOME
printf 'XDG_CONFIG_HOME=%s\nXDG_DATA_HOME=%s\nexport XDG_CONFIG_HOME XDG_DATA_HOME\n' \
    "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" > "$demo/env"

# The server takes a free loopback port and names its address in its second line.
"$server" --seed demo --host 127.0.0.1 --port 0 > "$demo/server.log" 2>&1 &
pid=$!
url=
tries=0
while [ -z "$url" ] && [ $tries -lt 200 ]; do
    url=$(sed -n 's/^server address: //p' "$demo/server.log" 2>/dev/null || true)
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
    tries=$((tries + 1))
done
if [ -z "$url" ]; then
    kill "$pid" 2>/dev/null || true
    echo "demo: dorvex-server did not start (see $demo/server.log)" >&2
    exit 1
fi
echo "$pid" > "$demo/server.pid"
echo "demo: dorvex-server (demo desk) at $url, log in $demo/server.log"

"$dorvex" config set url "$url"
"$dorvex" config set user demo
echo demo | "$dorvex" config password
"$dorvex" --yes sync
"$dorvex" tickets
