// BRoster::HandOverLaunch: apart from Roster.cpp, so that a start that only
// hands its paths over links none of the launching of other programs.

#include <Roster.h>

#include <unistd.h>

#include "LaunchSocket.h"
#include "LaunchSocketRequest.h"

namespace {

// B_NAME_NOT_FOUND says that nobody runs; no failure may look like it.
status_t
Failure(status_t status)
{
	return status == B_NAME_NOT_FOUND ? B_ERROR : status;
}

}	// namespace


status_t
BRoster::HandOverLaunch(const char* signature, const std::vector<std::string>& paths,
	const char* display) const
{
	std::vector<uint8> request;
	bigtime_t deadline = system_time() + BPrivate::LaunchSocket::Timeout();
	for (;;) {
		BPrivate::LaunchSocket socket;
		status_t status = socket.Claim(signature, display);
		if (status == B_OK)
			return B_NAME_NOT_FOUND;
		if (status != B_ALREADY_RUNNING)
			return Failure(status);

		if (request.empty()) {
			status = BPrivate::LaunchSocketRequest::Flatten(paths, &request, true,
				BPrivate::LaunchSocketRequest::StartupIdOfEnvironment());
			if (status != B_OK)
				return Failure(status);
		}
		status = socket.Forward(request.data(), request.size(), deadline);
		if (status == B_OK)
			return B_OK;
		// Refused or hung up on: the instance is quitting; once it has let
		// go of the place this start takes it, or asks the one that did.
		if (status != B_CANCELED)
			return Failure(status);
		if (system_time() >= deadline)
			return B_TIMED_OUT;
		usleep(2000);
	}
}
