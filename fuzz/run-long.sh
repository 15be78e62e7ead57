#!/usr/bin/env bash
# Long libFuzzer runs, by hand, outside CI:
#     fuzz/run-long.sh TARGET... [SECONDS]
# TARGET is a fuzzer's name (fuzz_message_unflatten) or "all"; SECONDS is
# each target's budget (default 1200). Every target runs at the same time,
# pinned to a CPU of its own (KESTRINE_FUZZ_CPUS="3 4 5" chooses them; by
# default the last CPUs this shell may use). The fuzzers come from
# KESTRINE_FUZZ_BUILD (default build-fuzz, a -DKESTRINE_FUZZ=ON build).
#
# Corpora grow in a work folder that is kept between runs
# (KESTRINE_FUZZ_WORK, default build-fuzz/long/<target>/corpus), seeded from
# fuzz/corpus/<target>/. A fuzzer that stops on a finding is started again
# until its budget is spent, so that one finding does not end the run. At
# the end:
#   - each artifact is run once more (-runs=1); those that fail again are
#     copied to fuzz/regressions/<target>/, which the fuzz build's tests
#     replay, so the fault must be mended before they are committed;
#   - the inputs of the work corpus that add coverage to fuzz/corpus/<target>/
#     are merged into it (libFuzzer -merge=1: only what adds features).
# <work>/<target>/summary holds executions, coverage and the time of the
# last new coverage and of the last finding, in seconds from the start.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${KESTRINE_FUZZ_BUILD:-$top/build-fuzz}
work=${KESTRINE_FUZZ_WORK:-$build/long}

seconds=1200
targets=()
for arg in "$@"; do
	if [[ $arg =~ ^[0-9]+$ ]]; then seconds=$arg; else targets+=("$arg"); fi
done
[ ${#targets[@]} -gt 0 ] || { echo "usage: run-long.sh TARGET... [SECONDS]" >&2; exit 2; }
if [ "${targets[*]}" = all ]; then
	targets=()
	for bin in $(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort); do
		targets+=("$(basename "$bin")")
	done
fi

declare -A binary
for name in "${targets[@]}"; do
	bin=$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
	[ -n "$bin" ] || { echo "run-long: no fuzzer $name in $build" >&2; exit 2; }
	binary[$name]=$bin
done

# The CPUs this shell may run on, as a list.
allowed=()
for range in $(taskset -pc $$ | sed 's/.*: //' | tr ',' ' '); do
	if [[ $range == *-* ]]; then
		for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
	else
		allowed+=("$range")
	fi
done
read -r -a cpus <<<"${KESTRINE_FUZZ_CPUS:-${allowed[*]: -${#targets[@]}}}"
[ ${#cpus[@]} -ge ${#targets[@]} ] \
	|| { echo "run-long: ${#targets[@]} targets but CPUs ${cpus[*]}" >&2; exit 2; }

# run_target NAME CPU: the fuzzer again and again until its budget is spent.
run_target() {
	local name=$1 cpu=$2 bin=${binary[$1]}
	local dir=$work/$name
	mkdir -p "$dir/corpus" "$dir/artifacts"
	[ -d "$here/corpus/$name" ] && cp -n "$here/corpus/$name"/* "$dir/corpus/" 2>/dev/null
	: >"$dir/log"
	local start=$SECONDS executions=0 runs=0 last_new=0 last_finding=none findings=0
	local coverage=0 features=0
	while [ $((SECONDS - start)) -lt "$seconds" ]; do
		runs=$((runs + 1))
		local before began=$SECONDS
		# Findings are counted from the log: one found again keeps its
		# artifact's name.
		before=$(grep -c 'Test unit written to' "$dir/log")
		taskset -c "$cpu" "$bin" -max_total_time=$((seconds - (SECONDS - start))) \
			-timeout=30 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
			"$dir/corpus" 2>&1 | while IFS= read -r line; do
				printf '%d %s\n' $((SECONDS - start)) "$line"
			done >>"$dir/log"
		local count
		count=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -n 1 \
			| awk '{print $2}')
		executions=$((executions + ${count:-0}))
		# A run that ends without its final stats counts to its last pulse.
		[ -n "$count" ] || executions=$((executions + $(grep -oE '#[0-9]+' "$dir/log" \
			| tail -n 1 | tr -d '#')))
		if [ "$(grep -c 'Test unit written to' "$dir/log")" -gt "$before" ]; then
			last_finding=$((SECONDS - start))
			findings=$((findings + 1))
		fi
		# Counted: the next run's count is the next one in the log.
		sed -i 's/stat::number_of_executed_units/stat::counted_executed_units/' "$dir/log"
		# A fuzzer that cannot start, or an input of the corpus that fails
		# at once, would only do so again.
		if [ $((SECONDS - began)) -lt 5 ]; then
			echo "$((SECONDS - start)) run-long: stopped, the fuzzer ended at once" >>"$dir/log"
			break
		fi
	done
	last_new=$(grep -E '^[0-9]+ #[0-9]+[[:space:]]+NEW' "$dir/log" | tail -n 1 | awk '{print $1}')
	read -r coverage features < <(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$dir/log" | tail -n 1 \
		| awk '{print $2, $4}')
	{
		echo "target $name"
		echo "seconds $((SECONDS - start))"
		echo "starts $runs"
		echo "executions $executions"
		echo "coverage ${coverage:-0}"
		echo "features ${features:-0}"
		echo "last_new_coverage ${last_new:-none}"
		echo "findings $findings (distinct inputs: $(ls "$dir/artifacts" | wc -l))"
		echo "last_finding $last_finding"
		echo "corpus $(ls "$dir/corpus" | wc -l)"
	} >"$dir/summary"
}

echo "run-long: ${targets[*]} for $seconds s each on CPUs ${cpus[*]}; work in $work"
pids=()
for i in "${!targets[@]}"; do
	run_target "${targets[$i]}" "${cpus[$i]}" &
	pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
for name in "${targets[@]}"; do
	bin=${binary[$name]}
	dir=$work/$name
	echo "=== $name"
	cat "$dir/summary"
	for artifact in "$dir"/artifacts/*; do
		[ -f "$artifact" ] || continue
		replay=$dir/replays/$(basename "$artifact")
		mkdir -p "$dir/replays"
		if "$bin" -runs=1 -artifact_prefix="$replay-" "$artifact" >"$replay.log" 2>&1; then
			echo "finding $(basename "$artifact"): does not fail again"
		else
			mkdir -p "$here/regressions/$name"
			cp "$artifact" "$here/regressions/$name/"
			echo "finding $(basename "$artifact"): fails again, copied to fuzz/regressions/$name/"
			grep -m 1 -E 'SUMMARY|runtime error|ERROR' "$replay.log"
			status=1
		fi
	done
	mkdir -p "$here/corpus/$name"
	before=$(ls "$here/corpus/$name" | wc -l)
	if [ "$(ls "$dir/corpus" | wc -l)" -gt "$before" ]; then
		taskset -c "${cpus[0]}" "$bin" -merge=1 "$here/corpus/$name" "$dir/corpus" \
			>"$dir/merge.log" 2>&1 || { tail -n 20 "$dir/merge.log"; status=1; }
	fi
	echo "committed corpus: $before -> $(ls "$here/corpus/$name" | wc -l) inputs"
done
exit $status
