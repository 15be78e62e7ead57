/*
 * Builds a private directory tree, starts a headless sway in it and gives tests the means to run
 * the program there, send it input and look at the result. The order in SetUp matters: sway starts
 * only once its user, directories and configuration exist, and the display names it reports are
 * needed by everything that connects to it afterwards. Sway and the program run through _AsUser,
 * while helper commands go through Run as the test's own user. Input travels as one line to a
 * helper process that answers each command with one line, which keeps both sides in step.
 */
#include "SwayProgramTest.h"

#include <pwd.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BuildPaths.h"
#include "Pixmap.h"
#include "ShellCommand.h"
#include "Wait.h"

namespace kestrine_test {

namespace {

// The user sway and the program run as when the test runs as root.
const char* const kUser = "kestrine-sway";
// SetUp splits this list at the spaces and also shows it whole in the skip message.
const char* const kTools = "sway Xwayland swaymsg grim wl-copy wl-paste xdotool xhost xrdb xmodmap"
	" import getfattr python3 setpriv";


// Makes text one shell word in single quotes. A quote inside it ends the quoted part, adds an
// escaped quote and starts again, so it's becomes 'it'\''s'. Empty text becomes '' and is still an
// argument.
std::string
Quoted(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}


std::string
SourcePath(const std::string& relative)
{
	const char* source = std::getenv("KESTRINE_SOURCE_DIR");
	return std::string(source != nullptr ? source : KESTRINE_SOURCE_FALLBACK) + "/" + relative;
}


// The compositor's user, made when the machine has none; false when it
// cannot be had.
bool
FindUser(uid_t* uid, gid_t* gid, std::string* why)
{
	// Two lookups with one useradd between them. The second pass only looks, and its result
	// decides, not the exit status of useradd.
	for (int attempt = 0; attempt < 2; attempt++) {
		if (passwd* entry = getpwnam(kUser)) {
			*uid = entry->pw_uid;
			*gid = entry->pw_gid;
			return true;
		}
		if (attempt == 0) {
			// Another test may be making it at the same moment: looked up
			// again either way.
			std::system((std::string("useradd --system --no-create-home --home-dir /nonexistent"
				" --shell /usr/sbin/nologin --user-group ") + kUser + " >/dev/null 2>&1").c_str());
		}
	}
	*why = std::string("no unprivileged user ") + kUser + " could be made (useradd failed)";
	return false;
}

}	// namespace


SwayProgramTest::SwayProgramTest(int outputScale)
	:
	fScale(outputScale)
{
}


void
SwayProgramTest::SetUp()
{
	// Chains one command -v per tool, so a single shell run tells whether all of them are there;
	// true gives the chain its first operand.
	std::string check = "true";
	std::stringstream tools(kTools);
	for (std::string tool; tools >> tool;)
		check += " && command -v " + tool + " > /dev/null";
	if (std::system(check.c_str()) != 0)
		GTEST_SKIP() << "the compositor tier needs " << kTools;
	// Only root can become another user. For anyone else fUid stays -1, which makes _AsUser,
	// _CopyProgram and the chown calls below leave things as they are.
	if (geteuid() == 0) {
		std::string why;
		if (!FindUser(&fUid, &fGid, &why))
			GTEST_SKIP() << why;
	}
	// A helper that dies must fail its command, not the test.
	signal(SIGPIPE, SIG_IGN);

	// Where every user can reach and run programs: /dev/shm unless it is
	// mounted noexec.
	struct statvfs shm = {};
	// A failing statvfs counts like noexec, so a machine without /dev/shm gets /tmp.
	const bool shmRuns = statvfs("/dev/shm", &shm) == 0 && (shm.f_flag & ST_NOEXEC) == 0;
	std::string pattern = shmRuns ? "/dev/shm/kestrine-sway-XXXXXX" : "/tmp/kestrine-sway-XXXXXX";
	// mkdtemp writes the real name over the X characters in place, so fRoot can be set only after
	// it.
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	fRoot = pattern;
	namespace fs = std::filesystem;
	// mkdtemp leaves the directory open to its owner alone; the compositor's user must be able to
	// pass through it to its own directories.
	fs::permissions(fRoot, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
		| fs::perms::others_read | fs::perms::others_exec);
	for (const char* directory : {"runtime", "home", "nodes"}) {
		fs::create_directories(fRoot / directory);
		if (fUid != static_cast<uid_t>(-1)) {
			ASSERT_EQ(chown((fRoot / directory).c_str(), fUid, fGid), 0);
		}
	}
	// The XDG specification wants a runtime directory closed to everyone but its owner. That owner
	// is already the compositor's user here, and root may still change the mode.
	fs::permissions(fRoot / "runtime", fs::perms::owner_all);
	ASSERT_EQ(_CopyProgram(), B_OK);

	std::string runtime = (fRoot / "runtime").string();
	{
		// Both streams live in this block, so they are flushed and closed before sway reads the
		// files. The script writes ready.tmp and then renames it: a rename within one directory is
		// atomic, so whoever sees ready also sees all three lines.
		std::ofstream ready(fRoot / "ready.sh");
		// Written by sway's child once sway is up, with what its clients
		// need to reach it.
		ready << "printf '%s\\n%s\\n%s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$SWAYSOCK\" > "
			<< runtime << "/ready.tmp && mv " << runtime << "/ready.tmp " << runtime
			<< "/ready\n";
		std::ofstream config(fRoot / "config");
		// With a scale of 2 the mode is 2048x1536, which sway shows as a layout of 1024x768. The
		// layout therefore matches LogicalWidth and LogicalHeight at each scale.
		config << "xwayland enable\n"
			<< "output HEADLESS-1 mode " << 1024 * fScale << "x" << 768 * fScale
			<< " position 0 0 scale " << fScale << "\n"
			<< "default_border none\n"
			<< "default_floating_border none\n"
			<< "focus_follows_mouse no\n"
			<< "floating_maximum_size -1 x -1\n"
			// Activation requests from a visible workspace bring the window
			// up; sway's default only marks it urgent.
			<< "focus_on_window_activation smart\n"
			<< "for_window [class=\"Kestrine\"] floating enable\n"
			<< "exec sh " << (fRoot / "ready.sh").string() << "\n";
	}
	std::vector<std::string> environment = _Environment();
	// The headless backend needs no screen and pixman draws without a GPU. The empty display names
	// override those of a desktop the test may have been started from.
	environment.insert(environment.end(), {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
		"WLR_RENDERER=pixman", "WAYLAND_DISPLAY=", "DISPLAY="});
	// Its log stays out of the test's output; a failure shows its end.
	fSwayLog = (fRoot / "runtime" / "sway.log").string();
	// Through exec, sway takes the place of the shell and keeps its pid, so the signal in TearDown
	// reaches sway itself. The shell opens the log as the compositor's user, who owns the runtime
	// directory.
	ASSERT_EQ(fSway.Start(_AsUser({"sh", "-c", "exec sway -c " + Quoted((fRoot / "config").string())
		+ " 2>" + Quoted(fSwayLog)}), environment), B_OK);
	std::filesystem::path ready = fRoot / "runtime" / "ready";
	ASSERT_TRUE(WaitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(30)))
		<< "sway did not start: " << SwayLog();
	// The same order as the printf in ready.sh. An unset variable still prints an empty line, so
	// the later values keep their places.
	std::ifstream lines(ready);
	std::getline(lines, fWaylandDisplay);
	std::getline(lines, fXDisplay);
	std::getline(lines, fSwaySocket);
	// A sway that gives its children no SWAYSOCK: its socket in the
	// runtime directory.
	for (const auto& entry : fs::directory_iterator(fRoot / "runtime")) {
		// rfind from position 0 matches only at the start of the name. Once a socket is known,
		// from the script or an earlier entry, the rest of the loop changes nothing.
		if (fSwaySocket.empty() && entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
			fSwaySocket = entry.path().string();
	}
	ASSERT_FALSE(fSwaySocket.empty()) << "sway has no IPC socket";
	ASSERT_FALSE(fWaylandDisplay.empty());
	ASSERT_FALSE(fXDisplay.empty()) << "sway runs without XWayland";
	if (fUid != static_cast<uid_t>(-1)) {
		// XWayland lets only its own user in; the first client also starts
		// it.
		Subprocess xhost;
		// The command must come from a user the server already admits, so it goes through _AsUser
		// and names the test's user, for whom Run's commands then work.
		passwd* self = getpwuid(geteuid());
		ASSERT_NE(self, nullptr);
		ASSERT_EQ(xhost.Start(_AsUser({"sh", "-c", "exec xhost +si:localuser:"
			+ std::string(self->pw_name) + " >/dev/null"}), _Environment()), B_OK);
		ASSERT_EQ(xhost.Wait(30000), 0);
	}
	// Shows that the test's own user reaches XWayland before a test relies on it. Without a user
	// switch no xhost ran, so this is the first client and has to allow for XWayland's start as
	// well.
	ASSERT_EQ(Run("xdotool getdisplaygeometry >/dev/null", nullptr, 30), 0);

	// Taken anew because the displays are known only now. The helper is started without _AsUser
	// and with a pipe as its input, which _Send writes to.
	std::vector<std::string> inputEnvironment = _Environment();
	ASSERT_EQ(fInput.Start({BuildPath("tests/wayland/kestrine-wayland-input")},
		inputEnvironment, true), B_OK);
	std::string line;
	// Reading this line also takes it out of the stream; otherwise the first _Send would get it as
	// the answer to its command.
	ASSERT_TRUE(fInput.ReadLine(&line, 20000));
	ASSERT_EQ(line, "ready");
}


std::string
SwayProgramTest::SwayLog() const
{
	// A log that cannot be opened gives an empty string; a long one is cut to its last 2000 bytes,
	// where the reason for a failure is most likely to be.
	std::ifstream log(fSwayLog);
	std::stringstream text;
	text << log.rdbuf();
	std::string all = text.str();
	return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}


// GoogleTest calls this after a skip or a failed assertion in SetUp too, so the checks on the pid
// and on fRoot cover a fixture that got only part of the way.
void
SwayProgramTest::TearDown()
{
	fInput.Kill();
	if (fSway.Pid() > 0) {
		// Its clients go with it: XWayland and the program lose their
		// display, wl-copy its clipboard.
		kill(fSway.Pid(), SIGTERM);
		// SIGTERM lets sway shut down in its own order. A negative result covers both a sway that
		// still runs after ten seconds and one that a signal ended.
		if (fSway.Wait(10000) < 0)
			fSway.Kill();
	}
	// With an error code, remove_all does not throw when something in the tree cannot be removed.
	std::error_code ignored;
	if (!fRoot.empty())
		std::filesystem::remove_all(fRoot, ignored);
}


status_t
SwayProgramTest::_CopyProgram()
{
	fProgram = KestrinePath();
	if (fUid == static_cast<uid_t>(-1))
		return B_OK;
	// The build may sit in a private checkout: the compositor's user runs
	// a copy, with the module where the executable looks for it.
	namespace fs = std::filesystem;
	std::error_code error;
	fs::path executable = fs::canonical(KestrinePath(), error);
	fs::path module = fs::canonical(KESTRINE_GUI_MODULE_FILE, error);
	if (error)
		return B_ENTRY_NOT_FOUND;
	fs::path place = fRoot / "app" / "bin";
	// Keeps the module where it was relative to the executable. With /b/bin/kestrine and
	// /b/lib/m.so the relative path is ../lib/m.so, and the copy goes to app/lib/m.so. The two
	// levels of app/bin leave room for a path that climbs twice and still ends inside fRoot.
	fs::path moduleCopy
		= (place / fs::relative(module, executable.parent_path())).lexically_normal();
	fs::create_directories(place);
	fs::create_directories(moduleCopy.parent_path());
	fs::copy_file(executable, place / "kestrine", error);
	if (!error)
		fs::copy_file(module, moduleCopy, error);
	if (error)
		return B_ERROR;
	// New directories get their mode through the umask, which may shut the other user out. The
	// walk goes from the module's directory up to fRoot, whose mode SetUp has already set.
	for (fs::path directory = moduleCopy.parent_path(); directory != fRoot;
			directory = directory.parent_path())
		fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read
			| fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
	// The executable's directory need not lie on the module's path, so it is opened separately.
	fs::permissions(place, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
		| fs::perms::others_read | fs::perms::others_exec);
	fProgram = (place / "kestrine").string();
	return B_OK;
}


std::vector<std::string>
SwayProgramTest::_AsUser(std::vector<std::string> argv) const
{
	if (fUid == static_cast<uid_t>(-1))
		return argv;
	// setpriv changes the ids and then execs argv in the same process, so the pid a Subprocess
	// holds is the program's own. The supplementary groups of root are dropped, and -- keeps argv
	// from being read as options of setpriv.
	std::vector<std::string> prefix{"setpriv", "--reuid=" + std::to_string(fUid),
		"--regid=" + std::to_string(fGid), "--clear-groups", "--"};
	prefix.insert(prefix.end(), argv.begin(), argv.end());
	return prefix;
}


std::vector<std::string>
SwayProgramTest::_Environment() const
{
	std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + (fRoot / "runtime").string(),
		"HOME=" + (fRoot / "home").string()};
	// These three are still empty when SetUp starts sway and are filled in afterwards, so one
	// function serves both sway and its clients.
	if (!fWaylandDisplay.empty())
		environment.push_back("WAYLAND_DISPLAY=" + fWaylandDisplay);
	if (!fXDisplay.empty())
		environment.push_back("DISPLAY=" + fXDisplay);
	if (!fSwaySocket.empty())
		environment.push_back("SWAYSOCK=" + fSwaySocket);
	return environment;
}


std::string
SwayProgramTest::Node(const std::string& name)
{
	std::filesystem::path path = fRoot / "nodes" / name;
	// Append mode creates a missing file and leaves the content of an existing one alone.
	FILE* file = fopen(path.c_str(), "a");
	if (file != nullptr)
		fclose(file);
	// With a user switch, a file that could not be created fails here too, and the caller gets an
	// empty path.
	if (fUid != static_cast<uid_t>(-1) && chown(path.c_str(), fUid, fGid) != 0)
		return std::string();
	return path.string();
}


status_t
SwayProgramTest::Start(Subprocess& program, const std::vector<std::string>& paths,
	const std::vector<std::string>& environment)
{
	std::vector<std::string> argv{fProgram};
	argv.insert(argv.end(), paths.begin(), paths.end());
	std::vector<std::string> all = _Environment();
	// The environment names a Wayland display as well as an X display; this asks for the X one, so
	// that the program comes through XWayland.
	all.push_back("KESTRINE_DISPLAY_BACKEND=x11");
	all.insert(all.end(), environment.begin(), environment.end());
	return program.Start(_AsUser(argv), all);
}


int
SwayProgramTest::Run(const std::string& command, std::string* output, int timeoutSeconds)
{
	std::string line;
	// Puts each entry before the command as a shell assignment: HOME=/a b becomes HOME='/a b'. The
	// split is at the first equals sign, so a value may contain more of them.
	for (const std::string& entry : _Environment())
		line += entry.substr(0, entry.find('=') + 1) + Quoted(entry.substr(entry.find('=') + 1))
			+ " ";
	// The command is quoted as a whole, so its pipes and redirections belong to the inner shell
	// and fall under the time limit. A command that ignores SIGTERM gets SIGKILL two seconds
	// later.
	line += "timeout -k 2 " + std::to_string(timeoutSeconds) + " sh -c " + Quoted(command);
	return RunShellLine(line, output);
}


std::vector<SwayView>
SwayProgramTest::Views()
{
	std::string out;
	// The exit status is not needed: a failed query prints no lines and gives an empty list, and a
	// caller that polls asks again.
	Run("swaymsg -t get_tree -r 2>/dev/null | python3 " + SourcePath("tests/wayland/sway_tree.py"),
		&out);
	std::vector<SwayView> views;
	std::stringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		std::stringstream fields(line);
		SwayView view;
		int focused = 0, urgent = 0;
		if (!(fields >> focused >> urgent >> view.x >> view.y >> view.width >> view.height
				>> view.app))
			continue;
		view.focused = focused != 0;
		view.urgent = urgent != 0;
		std::getline(fields, view.title);
		// Extraction stops before the separating space. Just that one is removed, so a title keeps
		// spaces of its own.
		if (!view.title.empty() && view.title[0] == ' ')
			view.title.erase(0, 1);
		views.push_back(view);
	}
	return views;
}


bool
SwayProgramTest::WaitForView(const std::string& title, SwayView* view,
	std::chrono::milliseconds limit)
{
	// Counts the matches instead of taking the first, so two windows with the same title keep the
	// wait going until one is left. A width of 0 does not count as shown. The view may have been
	// written even when the result is false.
	return WaitUntil([&] {
		int found = 0;
		for (const SwayView& candidate : Views()) {
			if (candidate.title == title && candidate.width > 0) {
				*view = candidate;
				found++;
			}
		}
		return found == 1;
	}, limit);
}


bool
SwayProgramTest::IsFocused(const std::string& title)
{
	// Looks once, without waiting. The first window with the title decides, and a missing one
	// counts as not focused.
	for (const SwayView& view : Views()) {
		if (view.title == title)
			return view.focused;
	}
	return false;
}


bool
SwayProgramTest::_Send(const std::string& command)
{
	// Each command's answer is read before the next command is sent, or it would be taken for the
	// answer to a later one. Silence for 20 seconds and answers other than ok are failures.
	std::string answer;
	return fInput.WriteLine(command) && fInput.ReadLine(&answer, 20000) && answer == "ok";
}


bool
SwayProgramTest::Key(const std::string& combo)
{
	return _Send("key " + combo);
}


bool
SwayProgramTest::Keys(const std::vector<std::string>& combos)
{
	// Stops at the first failure; the keys before it have already been sent.
	for (const std::string& combo : combos) {
		if (!Key(combo))
			return false;
	}
	return true;
}


bool
SwayProgramTest::MoveTo(int x, int y)
{
	// The layout size goes along as the extent the point is measured in, so the output scale plays
	// no part: MoveTo(10, 20) sends move 10 20 1024 768.
	return _Send("move " + std::to_string(x) + " " + std::to_string(y) + " "
		+ std::to_string(LogicalWidth()) + " " + std::to_string(LogicalHeight()));
}


bool
SwayProgramTest::Click(int x, int y)
{
	return _Send("click " + std::to_string(x) + " " + std::to_string(y) + " "
		+ std::to_string(LogicalWidth()) + " " + std::to_string(LogicalHeight()));
}


bool
SwayProgramTest::OpenNativeWindow(SwayView* view)
{
	// The helper's answer does not say where sway put the window, so the position and size come
	// from sway's tree.
	return _Send("window 320 240") && WaitForView("Native", view);
}


std::string
SwayProgramTest::NativeTyped()
{
	std::string answer;
	// _Send accepts nothing but a bare ok, while here the keys follow it directly: ok Escape gives
	// " Escape", and ok alone gives an empty string.
	if (!fInput.WriteLine("typed") || !fInput.ReadLine(&answer, 20000)
			|| answer.compare(0, 2, "ok") != 0)
		return "?";
	return answer.substr(2);
}


std::vector<std::string>
SwayProgramTest::ProgramWindowIds()
{
	std::string out;
	// A search that fails or finds nothing prints no ids, so both give an empty list.
	Run("xdotool search --onlyvisible --classname kestrine", &out, 10);
	std::stringstream words(out);
	std::vector<std::string> ids;
	for (std::string id; words >> id;)
		ids.push_back(id);
	return ids;
}


bool
SwayProgramTest::Settle()
{
	// With one window mapped, the count must reach 2 after F10 and return to 1 after Escape. It
	// works only while no other window of the program opens or closes.
	const size_t before = MappedProgramWindows();
	return Key("F10") && WaitUntil([&] { return MappedProgramWindows() == before + 1; })
		&& Key("Escape") && WaitUntil([&] { return MappedProgramWindows() == before; });
}


status_t
SwayProgramTest::Screenshot(int x, int y, int width, int height, kserver::FrameBuffer* image)
{
	std::string shot = (fRoot / "shot.ppm").string();
	// The form grim expects, such as 10,20 300x200. It contains a space and is therefore quoted
	// below.
	std::string geometry = std::to_string(x) + "," + std::to_string(y) + " "
		+ std::to_string(width) + "x" + std::to_string(height);
	if (Run("grim -t ppm -g " + Quoted(geometry) + " " + shot) != 0)
		return B_ERROR;
	status_t status = ReadPpm(shot, image);
	unlink(shot.c_str());
	return status;
}


status_t
SwayProgramTest::WindowImage(const std::string& title, kserver::FrameBuffer* image)
{
	std::string id;
	// The name is a regular expression, and the anchors demand the whole title: without them File
	// would also match File 2. The pipe's status is that of head, so a missing window shows as an
	// empty id.
	if (Run("xdotool search --onlyvisible --name " + Quoted("^" + title + "$") + " | head -n 1",
			&id, 10) != 0 || id.empty())
		return B_ENTRY_NOT_FOUND;
	// The newline would otherwise end up inside the quoted id.
	while (!id.empty() && id.back() == '\n')
		id.pop_back();
	return XWindowImage(id, image);
}


status_t
SwayProgramTest::XWindowImage(const std::string& id, kserver::FrameBuffer* image)
{
	std::string shot = (fRoot / "window.ppm").string();
	// Eight bits a channel keep each sample in the PPM file to one byte.
	if (Run("import -depth 8 -window " + Quoted(id) + " ppm:" + shot) != 0)
		return B_ERROR;
	status_t status = ReadPpm(shot, image);
	unlink(shot.c_str());
	return status;
}

}	// namespace kestrine_test
