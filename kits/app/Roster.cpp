#include <Roster.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const BRoster sRoster;

// type "/" subtype, both non-empty, printable, no spaces.
bool
IsMimeType(const char* type)
{
	const char* slash = strchr(type, '/');
	if (slash == nullptr || slash == type || slash[1] == '\0'
		|| strchr(slash + 1, '/') != nullptr)
		return false;
	for (const char* c = type; *c != '\0'; c++) {
		if (*c <= ' ' || *c >= 0x7f)
			return false;
	}
	return true;
}

status_t
LaunchStatus(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOENT: return B_LAUNCH_FAILED_APP_NOT_FOUND;
		case EACCES:
		case ENOEXEC:
		case EPERM:
			return B_LAUNCH_FAILED_EXECUTABLE;
		default: return status_from_errno(error);
	}
}

// Runs in the thread that then waits for the child.
std::pair<status_t, pid_t>
Spawn(const std::vector<std::string>& arguments)
{
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	if (posix_spawn_file_actions_init(&actions) != 0)
		return {B_NO_MEMORY, -1};
	if (posix_spawnattr_init(&attributes) != 0) {
		posix_spawn_file_actions_destroy(&actions);
		return {B_NO_MEMORY, -1};
	}
	sigset_t none;
	sigset_t all;
	sigemptyset(&none);
	sigfillset(&all);
	int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (error == 0)
		error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	if (error == 0)
		error = posix_spawn_file_actions_adddup2(&actions, 1, 2);
	// Descriptors made without close-on-exec (by us or a library) stay ours.
	if (error == 0)
		error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	// The handler outlives us and our terminal: a session of its own, and
	// signals as a freshly started program has them.
	if (error == 0)
		error = posix_spawnattr_setflags(&attributes,
			POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
	if (error == 0)
		error = posix_spawnattr_setsigmask(&attributes, &none);
	if (error == 0)
		error = posix_spawnattr_setsigdefault(&attributes, &all);
	pid_t pid = -1;
	if (error == 0)
		error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0)
		return {LaunchStatus(error), -1};
	return {B_OK, pid};
}

}	// namespace

const BRoster* be_roster = &sRoster;


status_t
BRoster::Launch(const char* mimeType, int argc, const char* const* args,
	team_id* appTeam) const
{
	if (mimeType == nullptr || !IsMimeType(mimeType) || argc < 0
		|| (argc > 0 && args == nullptr))
		return B_BAD_VALUE;
	std::vector<std::string> arguments;
	if (strcasecmp(mimeType, "text/html") == 0)
		arguments.emplace_back("xdg-open");
	else
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;
	for (int i = 0; i < argc; i++) {
		if (args[i] == nullptr)
			return B_BAD_VALUE;
		arguments.emplace_back(args[i]);
	}

	// The thread that starts the child also reaps it; we wait only for the
	// start. It is detached: the child may well outlive our interest.
	std::promise<std::pair<status_t, pid_t>> started;
	std::future<std::pair<status_t, pid_t>> result = started.get_future();
	try {
		std::thread([arguments = std::move(arguments),
				started = std::move(started)]() mutable {
			std::pair<status_t, pid_t> spawned = Spawn(arguments);
			started.set_value(spawned);
			if (spawned.first != B_OK)
				return;
			while (waitpid(spawned.second, nullptr, 0) < 0 && errno == EINTR) {
			}
		}).detach();
	} catch (const std::system_error&) {
		return B_NO_MORE_THREADS;
	}
	std::pair<status_t, pid_t> spawned = result.get();
	if (spawned.first == B_OK && appTeam != nullptr)
		*appTeam = spawned.second;
	return spawned.first;
}
