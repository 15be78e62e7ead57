#include <EntryRef.h>

#include <cstdlib>
#include <cstring>
#include <utility>

entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
	:
	device(device),
	directory(directory)
{
	set_name(name);
}


entry_ref::entry_ref(const entry_ref& other)
	:
	device(other.device),
	directory(other.directory)
{
	set_name(other.name);
}


entry_ref::entry_ref(entry_ref&& other) noexcept
	:
	device(other.device),
	directory(other.directory),
	name(std::exchange(other.name, nullptr))
{
}


entry_ref::~entry_ref()
{
	free(name);
}


entry_ref&
entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		set_name(other.name);
	}
	return *this;
}


entry_ref&
entry_ref::operator=(entry_ref&& other) noexcept
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		free(name);
		name = std::exchange(other.name, nullptr);
	}
	return *this;
}


status_t
entry_ref::set_name(const char* newName)
{
	char* copy = nullptr;
	if (newName != nullptr) {
		copy = strdup(newName);
		if (copy == nullptr)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	return B_OK;
}


bool
entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}
