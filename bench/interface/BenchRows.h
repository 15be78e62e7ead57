#pragma once

// The rows both start-up programs draw, so that they draw the same.

#include <cstdio>

constexpr int kBenchRows = 1000;
constexpr int kBenchWidth = 600;
constexpr int kBenchHeight = 800;

inline void
BenchRowText(int row, char* text, size_t size)
{
	std::snprintf(text, size, "demo:attribute %04d   CSTR   18   Hello, attributes %d", row,
		row * 7);
}
