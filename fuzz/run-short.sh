#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a bounded number of executions from
# its committed corpus (fuzz/corpus/<fuzzer>/, grown by fuzz/run-long.sh)
# and the inputs that once failed (fuzz/regressions/<fuzzer>/). New inputs
# go to a scratch folder, never into the tree.
set -uo pipefail
build=${1:?usage: run-short.sh BUILD_DIR [RUNS]}
runs=${2:-${KESTRINE_FUZZ_RUNS:-20000}}
here=$(cd "$(dirname "$0")" && pwd)
status=0
found=0
for bin in $(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort); do
	found=1
	name=$(basename "$bin")
	scratch=$(mktemp -d)
	corpus=("$scratch")
	for kept in corpus regressions; do
		[ -d "$here/$kept/$name" ] && corpus+=("$here/$kept/$name")
	done
	echo "--- $name: $runs runs"
	if "$bin" -runs="$runs" -max_total_time=120 -print_final_stats=1 \
			-artifact_prefix="$scratch/" "${corpus[@]}" \
			>"$scratch.log" 2>&1; then
		grep -E 'stat::number_of_executed_units|Done' "$scratch.log" | tail -n 2
	else
		tail -n 40 "$scratch.log"
		echo "--- $name FAILED (the failing input is kept in $scratch/)"
		status=1
		rm -f "$scratch.log"
		continue
	fi
	rm -rf "$scratch" "$scratch.log"
done
[ $found -eq 1 ] || echo "--- no fuzzers built"
exit $status
