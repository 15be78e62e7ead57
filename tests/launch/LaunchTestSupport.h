#pragma once

// Shared by the launch tests: a private runtime directory and display name
// per test, the single-launch flag set for the test's duration, an
// in-process application that records what reaches it, and the second
// instance (launch_instance) run as a child process.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Application.h>
#include <EntryRef.h>

#include <gtest/gtest.h>

namespace launch_test {

inline const char* kSignature = "application/x-vnd.kestrine-launch-test";

// One launch message that reached the application.
struct Event {
	uint32 what;
	std::vector<entry_ref> refs;
	bool operator==(const Event& other) const = default;
};

void PrintTo(const Event& event, std::ostream* out);

class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication(kSignature) {}

	void RefsReceived(BMessage* message) override;
	void MessageReceived(BMessage* message) override;

	bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(15));
	std::vector<Event> Events();

	// A message that keeps the application thread until Release.
	static constexpr uint32 kHold = 'hold';
	bool WaitUntilHeld(std::chrono::milliseconds limit = std::chrono::seconds(15));
	void Release();

	// Runs the application's loop in this thread while scenario runs in
	// another; the application quits when the scenario is done.
	void RunWhile(const std::function<void()>& scenario);

private:
	void _Record(Event event);

	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<Event> fEvents;
	bool fHeld = false;
};

struct InstanceResult {
	std::vector<std::string> lines;
	int exitStatus = -1;
};

class LaunchTest : public testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	std::string File(const char* name) const { return (fFiles / name).string(); }
	entry_ref Ref(const char* name) const;
	std::string SocketDirectory() const;
	std::string SocketPath(const std::string& display) const;
	std::string SocketPath() const { return SocketPath(fDisplay); }
	// A socket file at SocketPath() that nobody listens on, as an instance
	// that was killed leaves it.
	void PlaceStaleSocket() const;

	// Runs launch_instance with these arguments (in the files directory)
	// and extra environment to its end.
	InstanceResult Instance(const std::vector<std::string>& arguments,
		const std::vector<std::string>& environment = {}) const;
	static std::vector<std::string> InstanceCommand(const std::vector<std::string>& arguments);

	std::filesystem::path fRoot;
	std::filesystem::path fRuntime;
	std::filesystem::path fFiles;
	std::string fDisplay;

private:
	struct Saved {
		const char* name;
		bool set;
		std::string value;
	};
	std::vector<Saved> fSavedEnvironment;
};

// Connects to the socket at path and sends bytes, then ends the stream.
status_t SendRaw(const std::string& path, const std::vector<uint8>& bytes);
// A launch request for these paths, as a second start sends it.
std::vector<uint8> Request(const std::vector<std::string>& paths);

}	// namespace launch_test
