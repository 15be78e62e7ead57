#pragma once

// Test helpers that look at xattrs from outside the kit: raw system calls
// and the attr package's getfattr and setfattr.

#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <SupportDefs.h>

inline std::string
shell_quote(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}


// Runs command through the shell; its exit status, and its output in output.
inline int
run_command(const std::string& command, std::string* output = nullptr)
{
	FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
	if (pipe == nullptr)
		return -1;
	std::string text;
	char buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		text.append(buffer, count);
	int status = pclose(pipe);
	if (output != nullptr)
		*output = text;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


inline bool
have_attr_tools()
{
	return run_command("command -v getfattr && command -v setfattr") == 0;
}


inline std::string
to_hex(const std::string& bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string hex = "0x";
	for (unsigned char c : bytes) {
		hex += digits[c >> 4];
		hex += digits[c & 0xf];
	}
	return hex;
}


// Every xattr of path as getfattr -e hex dumps it: name to value bytes.
inline std::map<std::string, std::string>
getfattr_dump(const std::string& path)
{
	std::string output;
	std::map<std::string, std::string> values;
	if (run_command("getfattr --absolute-names -d -m - -e hex " + shell_quote(path),
			&output) != 0)
		return values;
	size_t start = 0;
	while (start < output.size()) {
		size_t end = output.find('\n', start);
		if (end == std::string::npos)
			end = output.size();
		const std::string line = output.substr(start, end - start);
		start = end + 1;
		const size_t equals = line.rfind('=');
		if (line.empty() || line[0] == '#' || equals == std::string::npos)
			continue;
		// getfattr writes unusual name bytes as \ooo.
		std::string name;
		for (size_t i = 0; i < equals; i++) {
			if (line[i] == '\\' && i + 3 < equals + 1) {
				name += static_cast<char>(std::stoi(line.substr(i + 1, 3), nullptr, 8));
				i += 3;
			} else
				name += line[i];
		}
		std::string value;
		const std::string hex = line.substr(equals + 1);
		for (size_t i = 2; i + 1 < hex.size(); i += 2)
			value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
		values[name] = value;
	}
	return values;
}


// The xattr names of path itself, in the file system's order.
inline std::vector<std::string>
raw_xattr_names(const std::string& path)
{
	std::vector<std::string> names;
	std::vector<char> buffer(XATTR_LIST_MAX);
	ssize_t size = llistxattr(path.c_str(), buffer.data(), buffer.size());
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&buffer[i])) + 1)
		names.emplace_back(&buffer[i]);
	return names;
}


inline std::string
typed_value(type_code type, const std::string& data)
{
	return std::string(reinterpret_cast<const char*>(&type), sizeof(type)) + data;
}


inline bool
set_raw(const std::string& path, const std::string& name, const std::string& value)
{
	return lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}


// Runs body in a child process without the right to override file
// permissions (as "nobody" when we are root), and returns its exit status.
// What body reaches must be reachable by every user: see
// TempDir::Reach::Everyone.
inline int
run_unprivileged(const std::function<int()>& body)
{
	pid_t child = fork();
	if (child < 0)
		return -1;
	if (child == 0) {
		if (geteuid() == 0
			&& (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
			_exit(100);
		_exit(body());
	}
	int status = 0;
	if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}
