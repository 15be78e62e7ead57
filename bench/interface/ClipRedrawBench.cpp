// Clipping pays: instructions of one full redraw of a 400x200 window whose
// view draws 10 lines of text, and of one whose view draws 5,000 (all but
// ten below the window), counted by callgrind in the same run. Goal: the
// second within 10% of the first (instructions_ratio <= 1.1).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string
BenchDir()
{
	char path[4096];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return ".";
	path[length] = '\0';
	std::string self(path);
	return self.substr(0, self.rfind('/'));
}


// The instructions callgrind collected for one run, or -1.
double
Instructions(int lines)
{
	std::string out = "/tmp/kestrine-callgrind-" + std::to_string(getpid()) + "-"
		+ std::to_string(lines) + ".out";
	std::string command = "valgrind --tool=callgrind --collect-atstart=no"
		" --instr-atstart=no --callgrind-out-file=" + out + " " + BenchDir()
		+ "/kestrine_clip_redraw " + std::to_string(lines) + " >/dev/null 2>&1";
	if (std::system(command.c_str()) != 0)
		return -1;
	std::ifstream file(out);
	std::string line;
	double total = -1;
	while (std::getline(file, line)) {
		if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
			total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
	}
	std::remove(out.c_str());
	return total;
}


void
BM_ClippedRedrawInstructions(benchmark::State& state)
{
	if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
		state.SkipWithError("valgrind is not installed");
		return;
	}
	double few = 0;
	double many = 0;
	for (auto _ : state) {
		few = Instructions(10);
		many = Instructions(5000);
		if (few <= 0 || many <= 0) {
			state.SkipWithError("callgrind gave no count");
			return;
		}
	}
	state.counters["instructions_10_lines"] = few;
	state.counters["instructions_5000_lines"] = many;
	state.counters["instructions_ratio"] = many / few;
}

}	// namespace

BENCHMARK(BM_ClippedRedrawInstructions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
