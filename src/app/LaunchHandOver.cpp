#include "LaunchHandOver.h"

#include <cstdlib>

#include <unistd.h>

#include <EntryRef.h>
#include <Errors.h>
#include <LaunchSocket.h>
#include <LaunchSocketRequest.h>
#include <Path.h>


LaunchHandOver::LaunchHandOver(const char* program, const std::vector<const char*>& paths)
{
	std::string name = program != nullptr ? program : "";
	size_t slash = name.rfind('/');
	if (slash != std::string::npos)
		name.erase(0, slash + 1);

	// Absolute and resolved as the application object resolves them, so
	// that the instance sees the same entries.
	for (const char* argument : paths) {
		entry_ref ref;
		status_t status = get_ref_for_path(argument, &ref);
		if (status == B_OK) {
			BPath path(&ref);
			if (path.InitCheck() == B_OK)
				fPaths.emplace_back(path.Path());
			continue;
		}
		fFailures.push_back(name + ": " + argument + ": " + strerror_status(status));
	}
}


LaunchHandOver::Outcome
LaunchHandOver::Try(const char* signature, const char* display)
{
	std::vector<uint8> request;
	bigtime_t deadline = system_time() + BPrivate::LaunchSocket::Timeout();
	for (;;) {
		BPrivate::LaunchSocket socket;
		status_t status = socket.Claim(signature, display);
		if (status == B_OK)
			return Outcome::kRunHere;
		if (status != B_ALREADY_RUNNING)
			return Outcome::kRunAlone;

		if (request.empty()
			&& BPrivate::LaunchSocketRequest::Flatten(fPaths, &request, true,
				BPrivate::LaunchSocketRequest::StartupIdOfEnvironment()) != B_OK)
			return Outcome::kRunAlone;
		status = socket.Forward(request.data(), request.size(), deadline);
		if (status == B_OK)
			return Outcome::kHandedOver;
		// Refused or hung up on: the instance is quitting; once it has let
		// go of the place this start takes it, or asks the one that did.
		if (status != B_CANCELED || system_time() >= deadline)
			return Outcome::kRunAlone;
		usleep(2000);
	}
}
