#include "LaunchHandOver.h"

#include <EntryRef.h>
#include <Errors.h>
#include <Path.h>
#include <Roster.h>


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
	// A roster of its own: be_roster would bring the launching of other
	// programs into the executable.
	status_t status = BRoster().HandOverLaunch(signature, fPaths, display);
	if (status == B_OK)
		return Outcome::kHandedOver;
	if (status == B_NAME_NOT_FOUND)
		return Outcome::kRunHere;
	return Outcome::kRunAlone;
}
