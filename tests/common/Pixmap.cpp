/*
 * Converts PPM and PNG files to and from frame buffers and counts the pixels in which two buffers
 * differ. Pixels go to and from the files as red, green and blue; a pixel's top byte is neither
 * written nor compared. The readers assign the image after their checks have passed, so a read
 * that returns an error leaves the caller's image as it was.
 */
#include "Pixmap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <png.h>
#include <unistd.h>

namespace kestrine_test {

namespace {

bool
ReadFile(const std::string& path, std::vector<uint8>* bytes)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return false;
	bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	return true;
}

}	// namespace


status_t
ReadPpm(const std::string& path, kserver::FrameBuffer* image)
{
	std::vector<uint8> bytes;
	if (!ReadFile(path, &bytes))
		return B_ENTRY_NOT_FOUND;
	// Header: "P6", width, height, maxval, each after white space or
	// comments, then one white space byte.
	size_t position = 0;
	// Reads one decimal number, skipping white space and comments in front of it in any order.
	// Without a digit it gives -1, which the range checks below turn into B_BAD_DATA.
	auto token = [&]() -> long {
		for (;;) {
			while (position < bytes.size() && std::isspace(bytes[position]))
				position++;
			if (position < bytes.size() && bytes[position] == '#') {
				while (position < bytes.size() && bytes[position] != '\n')
					position++;
				continue;
			}
			break;
		}
		long value = 0;
		bool any = false;
		while (position < bytes.size() && std::isdigit(bytes[position])) {
			value = value * 10 + (bytes[position++] - '0');
			any = true;
		}
		return any ? value : -1;
	};
	if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
		return B_BAD_DATA;
	position = 2;
	long width = token();
	long height = token();
	long maxval = token();
	if (width <= 0 || height <= 0 || (maxval != 255 && maxval != 65535) || width > 65536
		|| height > 65536)
		return B_BAD_DATA;
	position++;
	// Samples of 16 bits are big-endian: their high byte is the 8-bit value.
	size_t sample = maxval == 255 ? 1 : 2;
	if (bytes.size() - position < size_t(width) * height * 3 * sample)
		return B_BAD_DATA;
	*image = kserver::FrameBuffer(int32(width), int32(height));
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			// A pixel takes 3 bytes with maxval 255 and 6 with 65535, where p[0], p[2] and p[4]
			// are the high bytes: pixel 2 of row 1 in a 16-bit image 10 wide starts (10 + 2) * 6 =
			// 72 bytes in.
			const uint8* p = &bytes[position + (size_t(y) * width + x) * 3 * sample];
			image->Row(y)[x] = kserver::PackColor(p[0], p[sample], p[2 * sample]);
		}
	}
	return B_OK;
}


status_t
WritePpm(const kserver::FrameBuffer& image, const std::string& path)
{
	FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return status_from_errno(errno);
	std::fprintf(file, "P6\n%d %d\n255\n", image.Width(), image.Height());
	for (int32 y = 0; y < image.Height(); y++) {
		for (int32 x = 0; x < image.Width(); x++) {
			uint32 pixel = image.PixelAt(x, y);
			uint8 rgb[3] = {uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel)};
			std::fwrite(rgb, 1, 3, file);
		}
	}
	return std::fclose(file) == 0 ? B_OK : B_IO_ERROR;
}


status_t
ReadPng(const std::string& path, kserver::FrameBuffer* image)
{
	png_image png{};
	png.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&png, path.c_str())) {
		// The failed call doesn't tell a missing file from one that libpng can't read, so the path
		// is looked up to choose the error.
		if (access(path.c_str(), F_OK) != 0)
			return B_ENTRY_NOT_FOUND;
		return B_BAD_DATA;
	}
	// Set between the two read calls: libpng then converts gray, palette or 16-bit input to 3
	// bytes a pixel, and the size and stride macros below count by this format.
	png.format = PNG_FORMAT_RGB;
	std::vector<uint8> pixels(PNG_IMAGE_SIZE(png));
	if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
		png_image_free(&png);
		return B_BAD_DATA;
	}
	*image = kserver::FrameBuffer(int32(png.width), int32(png.height));
	for (uint32 y = 0; y < png.height; y++) {
		const uint8* row = &pixels[size_t(y) * PNG_IMAGE_ROW_STRIDE(png)];
		for (uint32 x = 0; x < png.width; x++)
			image->Row(int32(y))[x] = kserver::PackColor(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
	}
	return B_OK;
}


status_t
WritePng(const kserver::FrameBuffer& frame, const std::string& path)
{
	std::vector<uint8> pixels(size_t(frame.Width()) * frame.Height() * 3);
	for (int32 y = 0; y < frame.Height(); y++) {
		for (int32 x = 0; x < frame.Width(); x++) {
			uint32 pixel = frame.PixelAt(x, y);
			uint8* rgb = &pixels[(size_t(y) * frame.Width() + x) * 3];
			rgb[0] = uint8(pixel >> 16);
			rgb[1] = uint8(pixel >> 8);
			rgb[2] = uint8(pixel);
		}
	}
	png_image png{};
	png.version = PNG_IMAGE_VERSION;
	png.width = png_uint_32(frame.Width());
	png.height = png_uint_32(frame.Height());
	png.format = PNG_FORMAT_RGB;
	// Cleared so that a value found after a failure comes from this write; a failure that sets no
	// errno becomes B_IO_ERROR.
	errno = 0;
	if (png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr))
		return B_OK;
	status_t status = errno != 0 ? status_from_errno(errno) : B_IO_ERROR;
	png_image_free(&png);
	return status;
}


int64
CountDifferentPixels(const kserver::FrameBuffer& a, const kserver::FrameBuffer& b,
	int tolerance)
{
	// Images of 100 x 50 and 80 x 60 count as 100 * 60 = 6000, so a wrong size can't pass for a
	// small difference.
	if (a.Width() != b.Width() || a.Height() != b.Height())
		return int64(std::max(a.Width(), b.Width())) * std::max(a.Height(), b.Height());
	int64 different = 0;
	for (int32 y = 0; y < a.Height(); y++) {
		for (int32 x = 0; x < a.Width(); x++) {
			uint32 p = a.PixelAt(x, y);
			uint32 q = b.PixelAt(x, y);
			for (int shift = 0; shift <= 16; shift += 8) {
				// Widened to int so that the difference can be negative. With tolerance 2, 200
				// against 203 counts and 200 against 202 doesn't; the break counts a pixel once
				// however many channels differ.
				if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > tolerance) {
					different++;
					break;
				}
			}
		}
	}
	return different;
}

}	// namespace kestrine_test
