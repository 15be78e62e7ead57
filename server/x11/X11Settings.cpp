/*
 * Turns raw desktop settings into one scale factor. ParseXSettings walks a binary block through a
 * bounds-checked Reader, XftDpiOfResources takes one value out of a resource string, and
 * DesktopScale chooses between the two results. Nothing here needs a Display, and each parser
 * reports failure by its return value, so a caller passes on whatever it did get and DesktopScale
 * ends at 1 when no source is usable.
 */
#include "X11Settings.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xresource.h>

namespace kserver {

namespace {

constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 8;

// Reads the property from the settings manager, another program: every
// length is checked against what is left.
class Reader {
public:
	Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

	bool SetOrder(uint8_t order)
	{
		if (order != 'l' && order != 'B')
			return false;
		fBigEndian = order == 'B';
		return true;
	}

	bool Skip(size_t count)
	{
		// Compared with what is left, not as fOffset + count, which could wrap for a huge count.
		if (count > fSize - fOffset)
			return false;
		fOffset += count;
		return true;
	}

	bool Byte(uint8_t* value)
	{
		if (fSize - fOffset < 1)
			return false;
		*value = fData[fOffset++];
		return true;
	}

	bool Card16(uint32_t* value) { return _Read(2, value); }
	bool Card32(uint32_t* value) { return _Read(4, value); }

	bool Bytes(size_t count, std::string_view* value)
	{
		if (count > fSize - fOffset)
			return false;
		*value = std::string_view(reinterpret_cast<const char*>(fData + fOffset), count);
		fOffset += count;
		return true;
	}

	// Skips the padding that takes length to a multiple of four.
	bool Pad(size_t length) { return Skip((4 - length % 4) % 4); }

	size_t Left() const { return fSize - fOffset; }

private:
	bool _Read(size_t count, uint32_t* value)
	{
		if (count > fSize - fOffset)
			return false;
		uint32_t result = 0;
		for (size_t i = 0; i < count; i++) {
			// Big-endian data is taken as it lies, little-endian last byte first: 00 80 01 00 with
			// order 'l' gives 0x00018000, 98304, which is 96 dpi in 1024ths.
			uint32_t byte = fData[fOffset + (fBigEndian ? i : count - 1 - i)];
			result = (result << 8) | byte;
		}
		fOffset += count;
		*value = result;
		return true;
	}

	const uint8_t* fData;
	size_t fSize;
	// Never above fSize, as each advance is checked first; the subtractions above rely on it.
	size_t fOffset = 0;
	bool fBigEndian = false;
};


enum : uint8_t {
	kInteger = 0,
	kString = 1,
	kColor = 2,
};

}	// namespace


bool
ParseXSettings(const uint8_t* data, size_t size, XSettingsScale* scale)
{
	if (data == nullptr || scale == nullptr)
		return false;
	Reader reader(data, size);
	uint8_t order = 0;
	uint32_t serial = 0;
	uint32_t count = 0;
	if (!reader.Byte(&order) || !reader.SetOrder(order) || !reader.Skip(3)
		|| !reader.Card32(&serial) || !reader.Card32(&count))
		return false;
	// Each setting takes at least 12 bytes: a count beyond that is a lie.
	if (count > reader.Left() / 12)
		return false;
	// Filled apart from *scale, so that a block that breaks off halfway leaves the caller's value
	// as it was.
	XSettingsScale found;
	for (uint32_t i = 0; i < count; i++) {
		uint8_t type = 0;
		uint32_t nameLength = 0;
		std::string_view name;
		uint32_t lastChange = 0;
		if (!reader.Byte(&type) || !reader.Skip(1) || !reader.Card16(&nameLength)
			|| !reader.Bytes(nameLength, &name) || !reader.Pad(nameLength)
			|| !reader.Card32(&lastChange))
			return false;
		switch (type) {
			case kInteger:
			{
				uint32_t value = 0;
				if (!reader.Card32(&value))
					return false;
				int32_t signedValue = static_cast<int32_t>(value);
				if (name == "Xft/DPI")
					found.xftDpi = signedValue;
				else if (name == "Gdk/WindowScalingFactor")
					found.windowScalingFactor = signedValue;
				break;
			}
			case kString:
			{
				uint32_t length = 0;
				if (!reader.Card32(&length) || !reader.Skip(length) || !reader.Pad(length))
					return false;
				break;
			}
			case kColor:
				if (!reader.Skip(8))
					return false;
				break;
			// The length of an unknown type is unknown too, so the next setting could not be
			// found.
			default:
				return false;
		}
	}
	*scale = found;
	return true;
}


std::optional<float>
XftDpiOfResources(std::string_view resources)
{
	XrmInitialize();
	// A string_view need not end in a NUL, which Xrm expects.
	std::string text(resources);
	XrmDatabase database = XrmGetStringDatabase(text.c_str());
	if (database == nullptr)
		return std::nullopt;
	std::optional<float> dpi;
	char* type = nullptr;
	XrmValue value;
	if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True
		&& value.addr != nullptr) {
		char* end = nullptr;
		float number = std::strtof(value.addr, &end);
		// strtof also accepts "inf" and "nan", hence the second test.
		if (end != value.addr && std::isfinite(number))
			dpi = number;
	}
	// value.addr points into the database, so this must come after the conversion.
	XrmDestroyDatabase(database);
	return dpi;
}


float
DesktopScale(std::optional<float> resourceDpi, const XSettingsScale* settings)
{
	// A value out of range is passed over, not clamped: a factor of 0 leaves the choice to the
	// next source.
	auto usable = [](float scale) { return scale >= kMinScale && scale <= kMaxScale; };
	if (settings != nullptr) {
		if (settings->xftDpi.has_value()) {
			// 147456 / 1024 is 144 dpi, and 144 / 96 gives a scale of 1.5.
			float scale = float(*settings->xftDpi) / 1024 / 96;
			if (usable(scale))
				return scale;
		}
		if (settings->windowScalingFactor.has_value()) {
			float scale = float(*settings->windowScalingFactor);
			if (usable(scale))
				return scale;
		}
	}
	if (resourceDpi.has_value()) {
		float scale = *resourceDpi / 96;
		if (usable(scale))
			return scale;
	}
	return 1;
}

}	// namespace kserver
