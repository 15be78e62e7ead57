#!/usr/bin/env bash
# Builds the program and opens a demo node in a real window: a file whose
# attributes cover every known type, one unknown type and one unreadable
# value (scripts/make-demo-node.sh).
#
# With a display, the program runs there until you close its window. Without
# one, it runs on a virtual X server with a window manager, a screenshot is
# saved and its path printed, and the program is ended.
#
# KESTRINE_RUN_BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KESTRINE_RUN_BUILD_DIR:-build}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kestrine
program=$root/$build/src/app/kestrine

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrine-run.XXXXXX")
pids=()
cleanup() {
	for pid in "${pids[@]}"; do
		kill "$pid" 2>/dev/null || true
	done
	for pid in "${pids[@]}"; do
		wait "$pid" 2>/dev/null || true
	done
	rm -rf "$work"
}
trap cleanup EXIT

node=$work/demo-node
bash scripts/make-demo-node.sh "$node"

if [ -n "${DISPLAY:-}" ]; then
	"$program" "$node"
	exit 0
fi

# No display: a virtual one, with a window manager, and a runtime directory
# of our own so that no other instance takes the start.
# Xvfb writes the display number it chose to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
	3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
number=""
for _ in $(seq 100); do
	number=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
	[ -n "$number" ] && break
	sleep 0.1
done
if [ -z "$number" ]; then
	echo "run: the virtual X server did not start (see $work/xvfb.log)" >&2
	exit 1
fi
export DISPLAY=":$number"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

"$program" "$node" >"$work/kestrine.log" 2>&1 &
app=$!
pids+=("$app")

title="Attributes of $node"
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1 || true)
if [ -z "$window" ]; then
	echo "run: no window appeared (see $work/kestrine.log)" >&2
	exit 1
fi
# Let the window manager frame it and the program draw it.
sleep 1

shot=$(mktemp "${TMPDIR:-/tmp}/kestrine-screenshot.XXXXXX")
mv "$shot" "$shot.png"
shot=$shot.png
import -window root "$shot"
echo "$shot"

# "Close all" (Ctrl+Q) ends the program as a user would.
xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+q 2>/dev/null || true
for _ in $(seq 50); do
	kill -0 "$app" 2>/dev/null || break
	sleep 0.1
done
