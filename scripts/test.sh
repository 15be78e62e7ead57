#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer included),
# the same suite again under ThreadSanitizer, and short libFuzzer runs
# with every input a long run has kept or found.
# Installs what it needs first. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/install-deps.sh || { echo "test: installing dependencies failed" >&2; exit 1; }

jobs=$(nproc)
failed=0
summaries=()

stage() {
	# stage NAME BUILD_DIR CMAKE_ARGS... -- BUILD_TARGET CTEST_ARGS...
	local name=$1 dir=$2
	shift 2
	local cmake_args=()
	while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
	shift
	local target=$1
	shift
	local started=$SECONDS
	echo "=== $name: configure and build ($dir)"
	if ! cmake -S "$top" -B "$dir" -G Ninja "${cmake_args[@]}" >"$dir.configure.log" 2>&1; then
		cat "$dir.configure.log"
		summaries+=("$name: configure FAILED")
		failed=1
		return
	fi
	if ! cmake --build "$dir" --target "$target" -j "$jobs" >"$dir.build.log" 2>&1; then
		tail -n 60 "$dir.build.log"
		summaries+=("$name: build FAILED")
		failed=1
		return
	fi
	if grep -q 'warning:' "$dir.build.log"; then
		grep -A3 'warning:' "$dir.build.log" | head -n 40
		summaries+=("$name: build has WARNINGS")
		failed=1
	fi
	echo "=== $name: run"
	ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$dir.ctest.log"
	local rc=${PIPESTATUS[0]}
	local line
	line=$(grep -E 'tests passed|No tests were found' "$dir.ctest.log" | tail -n 1)
	summaries+=("$name: ${line:-no summary} ($((SECONDS - started)) s)")
	[ "$rc" -eq 0 ] || failed=1
}

mkdir -p build
stage "normal" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- all
stage "asan+ubsan" build-asan -DCMAKE_BUILD_TYPE=Debug \
	"-DKESTRINE_SANITIZE=address,undefined" -DKESTRINE_BENCH=OFF -- all
stage "tsan" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DKESTRINE_SANITIZE=thread -DKESTRINE_BENCH=OFF -- all

started=$SECONDS
echo "=== fuzz: configure and build (build-fuzz)"
if CC=clang CXX=clang++ cmake -S "$top" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKESTRINE_FUZZ=ON >build-fuzz.configure.log 2>&1 \
	&& cmake --build build-fuzz -j "$jobs" >build-fuzz.build.log 2>&1; then
	if bash fuzz/run-short.sh build-fuzz; then
		summaries+=("fuzz: short runs passed ($((SECONDS - started)) s)")
	else
		summaries+=("fuzz: short runs FAILED")
		failed=1
	fi
	# Each input kept in fuzz/corpus and fuzz/regressions, run once.
	if ctest --test-dir build-fuzz/fuzz --output-on-failure -j "$jobs" >build-fuzz.ctest.log 2>&1; then
		summaries+=("fuzz: $(grep -E 'tests passed' build-fuzz.ctest.log | tail -n 1)")
	else
		tail -n 60 build-fuzz.ctest.log
		summaries+=("fuzz: inputs FAILED")
		failed=1
	fi
else
	tail -n 60 build-fuzz.configure.log build-fuzz.build.log
	summaries+=("fuzz: build FAILED")
	failed=1
fi

echo
echo "=== summary (${SECONDS} s in all)"
printf '%s\n' "${summaries[@]}"
exit $failed
