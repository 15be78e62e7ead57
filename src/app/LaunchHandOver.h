#pragma once

// A start's attempt to hand its paths to the instance already running on
// its display, made before anything of the display is loaded. It follows
// the application object's single launch (kits/app/Application.h): paths
// become references as there, each one that cannot is reported in the same
// words, and the request, the answer and the retries are the same.
//
// Contract: one thread; Try once. A start that was handed over prints
// Failures() and ends; any other start leaves the reporting to the
// application object, which resolves the paths again.

#include <string>
#include <vector>

class LaunchHandOver {
public:
	enum class Outcome {
		// The running instance took the request: this start is done.
		kHandedOver,
		// Nobody runs: this start is to be the instance (it let go of the
		// place again, for the application object to take).
		kRunHere,
		// The instance did not take the request in time, or there is no
		// usable place to meet: this start runs alone.
		kRunAlone,
	};

	// program: argv[0]; paths: the path arguments.
	LaunchHandOver(const char* program, const std::vector<const char*>& paths);

	// display: the DISPLAY value (null or empty: headless).
	Outcome Try(const char* signature, const char* display);

	// "program: path: reason" for each path that made no reference, one per
	// line, in the order given.
	const std::vector<std::string>& Failures() const { return fFailures; }

private:
	std::vector<std::string> fPaths;
	std::vector<std::string> fFailures;
};
