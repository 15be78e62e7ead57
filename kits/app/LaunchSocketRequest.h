#pragma once

// What a second start sends to the running instance over the launch
// socket, and what the running instance makes of it.
//
// The request is a flattened message: what kLaunchRequest and one string
// "path" per path, each absolute (references hold only in the process
// that made them, so paths cross, not references), and the bool "answer"
// when the sender waits to learn whether the instance took it, and the
// string "startup id" when the sender was started with a startup
// identifier (DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN), for the
// instance to complete. Received
// bytes are untrusted: whatever does not parse as a request is dropped,
// and an identifier that is not a short line of printable text is left out.

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

class BMessage;

namespace BPrivate {

class LaunchSocketRequest {
public:
	static const uint32 kLaunchRequest = 'Klrq';

	// The request's and the application message's field for the startup
	// identifier.
	static constexpr const char* kStartupIdField = "startup id";
	static constexpr size_t kMaxStartupId = 1024;

	// This start's identifier: DESKTOP_STARTUP_ID, else the token a
	// Wayland launcher gives (XDG_ACTIVATION_TOKEN); null without either.
	static const char* StartupIdOfEnvironment();

	static status_t Flatten(const std::vector<std::string>& paths,
		std::vector<uint8>* bytes, bool awaitsAnswer = false, const char* startupId = nullptr);

	// The message for the application: B_REFS_RECEIVED with "refs" made
	// from the absolute paths whose directory exists, in their order;
	// B_SILENT_RELAUNCH when there is none; either with the startup
	// identifier (kStartupIdField) when the request had a valid one. Null for anything that is not
	// a request. awaitsAnswer, when given, tells whether the sender waits
	// for an answer. Safe from any thread.
	static std::unique_ptr<BMessage> MessageFor(const uint8* bytes, size_t size,
		bool* awaitsAnswer = nullptr);
};

}	// namespace BPrivate
