/*
 * Turns a frame buffer into a complete PNG in memory and writes it to a path. EncodePng builds the
 * header, the filtered rows and the zlib stream in separate byte vectors, and PutChunk frames each
 * finished part with its length and checksum. WritePng encodes before it opens the file, so an
 * existing file is truncated only once the new bytes are ready.
 */
#include "PngWriter.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace kserver {

namespace {

const std::array<uint32_t, 256>&
CrcTable()
{
	// Built on the first call and shared afterwards; initialization of a local static is
	// thread-safe.
	static const std::array<uint32_t, 256> table = [] {
		std::array<uint32_t, 256> result{};
		for (uint32_t n = 0; n < 256; n++) {
			uint32_t c = n;
			for (int k = 0; k < 8; k++)
				c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
			result[n] = c;
		}
		return result;
	}();
	return table;
}


uint32_t
Crc(const uint8_t* data, size_t length, uint32_t crc = 0xffffffffu)
{
	const auto& table = CrcTable();
	for (size_t i = 0; i < length; i++)
		crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
	return crc;
}


void
PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
	out.push_back(uint8_t(value >> 24));
	out.push_back(uint8_t(value >> 16));
	out.push_back(uint8_t(value >> 8));
	out.push_back(uint8_t(value));
}


void
PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
	PutBigEndian(out, static_cast<uint32_t>(data.size()));
	size_t typeStart = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	// The checksum covers the type and the data but not the length, hence typeStart. Crc leaves
	// out the final inversion, so it is applied here.
	PutBigEndian(out, Crc(out.data() + typeStart, data.size() + 4) ^ 0xffffffffu);
}

}	// namespace


std::vector<uint8_t>
EncodePng(const FrameBuffer& frame)
{
	std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

	std::vector<uint8_t> header;
	PutBigEndian(header, static_cast<uint32_t>(frame.Width()));
	PutBigEndian(header, static_cast<uint32_t>(frame.Height()));
	header.insert(header.end(), {8, 2, 0, 0, 0});	// 8-bit RGB
	PutChunk(png, "IHDR", header);

	// Filter type 0 before each row, then the RGB bytes.
	std::vector<uint8_t> raw;
	raw.reserve(size_t(frame.Height()) * (size_t(frame.Width()) * 3 + 1));
	for (int32_t y = 0; y < frame.Height(); y++) {
		raw.push_back(0);
		const uint32_t* row = frame.Row(y);
		for (int32_t x = 0; x < frame.Width(); x++) {
			// A pixel of 0x00112233 gives the bytes 11 22 33; the top eight bits are dropped.
			raw.push_back(uint8_t(row[x] >> 16));
			raw.push_back(uint8_t(row[x] >> 8));
			raw.push_back(uint8_t(row[x]));
		}
	}

	std::vector<uint8_t> zlib = {0x78, 0x01};
	uint32_t adlerA = 1;
	uint32_t adlerB = 0;
	size_t offset = 0;
	// A stored block holds at most 65535 bytes: 70000 raw bytes make blocks of 65535 and 4465, the
	// second marked last. Testing at the end gives even empty data its one final block.
	do {
		size_t length = std::min<size_t>(raw.size() - offset, 65535);
		bool last = offset + length == raw.size();
		zlib.push_back(last ? 1 : 0);
		zlib.push_back(uint8_t(length));
		zlib.push_back(uint8_t(length >> 8));
		// The length is repeated as its one's complement, low byte first like the length itself.
		zlib.push_back(uint8_t(~length));
		zlib.push_back(uint8_t(~length >> 8));
		for (size_t i = 0; i < length; i++) {
			uint8_t byte = raw[offset + i];
			zlib.push_back(byte);
			adlerA = (adlerA + byte) % 65521;
			adlerB = (adlerB + adlerA) % 65521;
		}
		offset += length;
	} while (offset < raw.size());
	// Unlike the block lengths, the Adler-32 sum of the raw bytes goes high byte first.
	PutBigEndian(zlib, (adlerB << 16) | adlerA);
	PutChunk(png, "IDAT", zlib);
	PutChunk(png, "IEND", {});
	return png;
}


status_t
WritePng(const FrameBuffer& frame, const std::string& path)
{
	std::vector<uint8_t> png = EncodePng(frame);
	std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
	if (!file)
		return status_from_errno(errno);
	if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size())
		return status_from_errno(errno);
	// Buffered bytes may fail to reach the file only at close, so the result counts. Releasing
	// first keeps the unique_ptr from closing the file twice.
	if (std::fclose(file.release()) != 0)
		return status_from_errno(errno);
	return B_OK;
}

}	// namespace kserver
