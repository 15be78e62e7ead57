#include "Pixmap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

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


// Inflate (RFC 1951), after the shape of zlib's "puff" reference decoder.
class Inflater {
public:
	Inflater(const uint8* data, size_t size) : fData(data), fSize(size) {}

	bool Run(std::vector<uint8>& out)
	{
		int last;
		do {
			last = _Bits(1);
			int type = _Bits(2);
			bool ok = type == 0 ? _Stored(out) : type == 1 ? _Fixed(out)
				: type == 2 ? _Dynamic(out) : false;
			if (!ok || fError)
				return false;
		} while (!last);
		return true;
	}

private:
	struct Huffman {
		short count[16] = {};
		short symbol[320] = {};
	};

	int _Bits(int need)
	{
		long value = fBitBuffer;
		while (fBitCount < need) {
			if (fPosition >= fSize) {
				fError = true;
				return 0;
			}
			value |= long(fData[fPosition++]) << fBitCount;
			fBitCount += 8;
		}
		fBitBuffer = int(value >> need);
		fBitCount -= need;
		return int(value & ((1L << need) - 1));
	}

	bool _Stored(std::vector<uint8>& out)
	{
		fBitBuffer = 0;
		fBitCount = 0;
		if (fPosition + 4 > fSize)
			return false;
		unsigned length = fData[fPosition] | (fData[fPosition + 1] << 8);
		unsigned check = fData[fPosition + 2] | (fData[fPosition + 3] << 8);
		fPosition += 4;
		if (length != (~check & 0xffff) || fPosition + length > fSize)
			return false;
		out.insert(out.end(), fData + fPosition, fData + fPosition + length);
		fPosition += length;
		return true;
	}

	static bool _Build(Huffman& h, const short* lengths, int n)
	{
		for (short& c : h.count)
			c = 0;
		for (int i = 0; i < n; i++)
			h.count[lengths[i]]++;
		short offsets[16];
		offsets[1] = 0;
		for (int len = 1; len < 15; len++)
			offsets[len + 1] = short(offsets[len] + h.count[len]);
		for (int i = 0; i < n; i++) {
			if (lengths[i] != 0)
				h.symbol[offsets[lengths[i]]++] = short(i);
		}
		return true;
	}

	int _Decode(const Huffman& h)
	{
		int code = 0;
		int first = 0;
		int index = 0;
		for (int len = 1; len < 16; len++) {
			code |= _Bits(1);
			int count = h.count[len];
			if (code - count < first)
				return h.symbol[index + (code - first)];
			index += count;
			first += count;
			first <<= 1;
			code <<= 1;
			if (fError)
				return -1;
		}
		return -1;
	}

	bool _Codes(std::vector<uint8>& out, const Huffman& lengthCodes, const Huffman& distCodes)
	{
		static const short base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
			35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
		static const short extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3,
			3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
		static const short distBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
			193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385,
			24577};
		static const short distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
			8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
		for (;;) {
			int symbol = _Decode(lengthCodes);
			if (symbol < 0 || fError)
				return false;
			if (symbol < 256) {
				out.push_back(uint8(symbol));
				continue;
			}
			if (symbol == 256)
				return true;
			symbol -= 257;
			if (symbol >= 29)
				return false;
			int length = base[symbol] + _Bits(extra[symbol]);
			int distSymbol = _Decode(distCodes);
			if (distSymbol < 0 || distSymbol >= 30)
				return false;
			size_t distance = size_t(distBase[distSymbol] + _Bits(distExtra[distSymbol]));
			if (distance > out.size())
				return false;
			for (int i = 0; i < length; i++)
				out.push_back(out[out.size() - distance]);
		}
	}

	bool _Fixed(std::vector<uint8>& out)
	{
		short lengths[320];
		int i = 0;
		for (; i < 144; i++)
			lengths[i] = 8;
		for (; i < 256; i++)
			lengths[i] = 9;
		for (; i < 280; i++)
			lengths[i] = 7;
		for (; i < 288; i++)
			lengths[i] = 8;
		Huffman lengthCodes;
		_Build(lengthCodes, lengths, 288);
		for (i = 0; i < 30; i++)
			lengths[i] = 5;
		Huffman distCodes;
		_Build(distCodes, lengths, 30);
		return _Codes(out, lengthCodes, distCodes);
	}

	bool _Dynamic(std::vector<uint8>& out)
	{
		static const short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
			14, 1, 15};
		int nlen = _Bits(5) + 257;
		int ndist = _Bits(5) + 1;
		int ncode = _Bits(4) + 4;
		if (nlen > 286 || ndist > 30)
			return false;
		short lengths[320] = {};
		for (int i = 0; i < ncode; i++)
			lengths[order[i]] = short(_Bits(3));
		Huffman codeCodes;
		_Build(codeCodes, lengths, 19);
		int index = 0;
		while (index < nlen + ndist) {
			int symbol = _Decode(codeCodes);
			if (symbol < 0 || fError)
				return false;
			if (symbol < 16) {
				lengths[index++] = short(symbol);
				continue;
			}
			short repeat = 0;
			int times;
			if (symbol == 16) {
				if (index == 0)
					return false;
				repeat = lengths[index - 1];
				times = 3 + _Bits(2);
			} else if (symbol == 17)
				times = 3 + _Bits(3);
			else
				times = 11 + _Bits(7);
			if (index + times > nlen + ndist)
				return false;
			while (times-- > 0)
				lengths[index++] = repeat;
		}
		Huffman lengthCodes;
		Huffman distCodes;
		_Build(lengthCodes, lengths, nlen);
		_Build(distCodes, lengths + nlen, ndist);
		return _Codes(out, lengthCodes, distCodes);
	}

	const uint8* fData;
	size_t fSize;
	size_t fPosition = 0;
	int fBitBuffer = 0;
	int fBitCount = 0;
	bool fError = false;
};


uint32
BigEndian(const uint8* p)
{
	return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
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
	std::vector<uint8> bytes;
	if (!ReadFile(path, &bytes))
		return B_ENTRY_NOT_FOUND;
	static const uint8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin()))
		return B_BAD_DATA;
	uint32 width = 0;
	uint32 height = 0;
	int channels = 0;
	std::vector<uint8> compressed;
	for (size_t position = 8; position + 12 <= bytes.size();) {
		uint32 length = BigEndian(&bytes[position]);
		if (length > bytes.size() - position - 12)
			return B_BAD_DATA;
		std::string type(reinterpret_cast<const char*>(&bytes[position + 4]), 4);
		const uint8* data = &bytes[position + 8];
		if (type == "IHDR" && length >= 13) {
			width = BigEndian(data);
			height = BigEndian(data + 4);
			if (data[8] != 8 || data[12] != 0 || (data[9] != 2 && data[9] != 6))
				return B_NOT_SUPPORTED;
			channels = data[9] == 2 ? 3 : 4;
		} else if (type == "IDAT")
			compressed.insert(compressed.end(), data, data + length);
		else if (type == "IEND")
			break;
		position += 12 + length;
	}
	if (width == 0 || height == 0 || width > 65536 || height > 65536 || compressed.size() < 6)
		return B_BAD_DATA;
	std::vector<uint8> raw;
	// Skip the two-byte zlib header; the checksum after the data is unread.
	Inflater inflater(compressed.data() + 2, compressed.size() - 2);
	if (!inflater.Run(raw))
		return B_BAD_DATA;
	size_t stride = size_t(width) * channels;
	if (raw.size() < (stride + 1) * height)
		return B_BAD_DATA;

	std::vector<uint8> previous(stride, 0);
	std::vector<uint8> row(stride);
	*image = kserver::FrameBuffer(int32(width), int32(height));
	for (uint32 y = 0; y < height; y++) {
		const uint8* line = &raw[y * (stride + 1)];
		uint8 filter = line[0];
		for (size_t i = 0; i < stride; i++) {
			int a = i >= size_t(channels) ? row[i - channels] : 0;
			int b = previous[i];
			int c = i >= size_t(channels) ? previous[i - channels] : 0;
			int predictor = 0;
			switch (filter) {
				case 1: predictor = a; break;
				case 2: predictor = b; break;
				case 3: predictor = (a + b) / 2; break;
				case 4:
				{
					int p = a + b - c;
					int pa = std::abs(p - a);
					int pb = std::abs(p - b);
					int pc = std::abs(p - c);
					predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
					break;
				}
				default: break;
			}
			row[i] = uint8(line[1 + i] + predictor);
		}
		for (uint32 x = 0; x < width; x++) {
			const uint8* p = &row[size_t(x) * channels];
			image->Row(int32(y))[x] = kserver::PackColor(p[0], p[1], p[2]);
		}
		previous.swap(row);
	}
	return B_OK;
}


int64
CountDifferentPixels(const kserver::FrameBuffer& a, const kserver::FrameBuffer& b,
	int tolerance)
{
	if (a.Width() != b.Width() || a.Height() != b.Height())
		return int64(std::max(a.Width(), b.Width())) * std::max(a.Height(), b.Height());
	int64 different = 0;
	for (int32 y = 0; y < a.Height(); y++) {
		for (int32 x = 0; x < a.Width(); x++) {
			uint32 p = a.PixelAt(x, y);
			uint32 q = b.PixelAt(x, y);
			for (int shift = 0; shift <= 16; shift += 8) {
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
