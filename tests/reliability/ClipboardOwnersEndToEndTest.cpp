// The real binary while other programs put bad data on the clipboard: an
// owner that quits in the middle of the INCR transfer a paste started,
// garbage under the private target, and tens of megabytes of it. Such an
// owner offers the private target, so Paste is on; Ctrl+V is answered by
// the paste's error and writes nothing, the program keeps answering, and
// the next good attributes from xclip paste.

#include <fstream>
#include <random>
#include <thread>

#include <Message.h>
#include <TypeConstants.h>

#include "Wait.h"
#include "X11Owners.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using namespace reliability_test;
using kestrine_test::Subprocess;

namespace {

const char* const kPrivateTarget = "application/x-kestrine-attribute";


std::string
Flattened(const std::vector<std::pair<std::string, std::string>>& attributes)
{
	BMessage data;
	for (const auto& [name, bytes] : attributes) {
		BMessage attribute;
		attribute.AddString("name", name.c_str());
		attribute.AddInt32("type", B_RAW_TYPE);
		attribute.AddInt32("size", static_cast<int32>(bytes.size()));
		attribute.AddData("data", B_RAW_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size()));
		data.AddMessage(kPrivateTarget, &attribute);
	}
	std::vector<uint8> flat;
	EXPECT_EQ(data.Flatten(&flat), B_OK);
	return std::string(flat.begin(), flat.end());
}


std::string
RandomBytes(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	std::string bytes(size, '\0');
	for (char& byte : bytes)
		byte = static_cast<char>(random());
	return bytes;
}


class ClipboardOwnersEndToEndTest : public XvfbProgramTest {
protected:
	void TearDown() override
	{
		fXclip.Kill();
		fXclip.Wait();
		XvfbProgramTest::TearDown();
	}

	// xclip owns the clipboard with bytes under the private target.
	void OfferWithXclip(const std::string& bytes)
	{
		fXclip.Kill();
		fXclip.Wait();
		std::string file = (fRoot / "payload").string();
		std::ofstream(file, std::ios::binary).write(bytes.data(),
			static_cast<std::streamsize>(bytes.size()));
		ASSERT_EQ(fXclip.Start({"sh", "-c", "exec xclip -quiet -selection clipboard -t "
			+ std::string(kPrivateTarget) + " -i " + file + " 2>/dev/null"},
			{"DISPLAY=" + fX.Display()}), B_OK);
		ASSERT_TRUE(ClipboardOffersAttributes());
	}

	// xclip offers one good attribute named name, and Ctrl+V pastes it:
	// Paste is on.
	void PasteGood(const std::string& window, const std::string& path, const std::string& name)
	{
		const std::string bytes(300, 'g');
		OfferWithXclip(Flattened({{name, bytes}}));
		EXPECT_TRUE(WaitUntil([&] {
			Type(window, "ctrl+v");
			return WaitUntil([&] { return TypedAttributes(path).contains(name); }, 5s);
		}, 20s)) << "good attributes did not paste";
		EXPECT_EQ(TypedAttributes(path)[name], (TypedValue{B_RAW_TYPE, bytes}));
		EXPECT_TRUE(Windows("PasteExists").empty());
	}

	// Ctrl+V on bad data: the paste's error comes, is dismissed, and the
	// node stays as it was.
	void ExpectPasteRefused(const std::string& window, const std::string& path)
	{
		const auto before = TypedAttributes(path);
		// Again until Paste is on: the probe of the new owner may not have
		// been answered yet.
		std::string error;
		EXPECT_TRUE(WaitUntil([&] {
			Type(window, "ctrl+v");
			error = WaitForWindow("Error", 10s);
			return !error.empty();
		}, 40s));
		ASSERT_FALSE(error.empty()) << "bad data brought no error";
		EXPECT_EQ(Type(error, "Return"), 0);
		EXPECT_TRUE(WaitUntil([&] { return Windows("Error").empty(); }));
		EXPECT_TRUE(Windows("PasteExists").empty());
		EXPECT_EQ(TypedAttributes(path), before);
	}

	Subprocess fXclip;
};

}	// namespace


TEST_F(ClipboardOwnersEndToEndTest, BadClipboardsAreAnsweredByThePasteErrorAndTheNextGoodOnePastes)
{
	IgnoreXErrors();
	std::string path = Node("node");
	ASSERT_TRUE(SetTypedAttribute(path, "mine", B_INT32_TYPE, std::string("\1\0\0\0", 4)));
	const auto before = TypedAttributes(path);
	Subprocess program;
	ASSERT_EQ(Start(program, {path}), B_OK);
	std::string window = WaitForWindow(TitleOf(path));
	ASSERT_FALSE(window.empty());

	PasteGood(window, path, "good1");
	{
		// The paste starts the transfer; the owner quits in it.
		HalfwayOwner owner;
		ASSERT_EQ(owner.Start(fX.Display(), Flattened({{"big", std::string(1 << 20, 'b')}}), 2),
			B_OK);
		ExpectPasteRefused(window, path);
		EXPECT_TRUE(owner.Vanished()) << "the paste never fetched the data";
	}
	PasteGood(window, path, "good2");
	OfferWithXclip(RandomBytes(4096, 1));
	ExpectPasteRefused(window, path);
	PasteGood(window, path, "good3");
	OfferWithXclip(RandomBytes(24 << 20, 2));
	ExpectPasteRefused(window, path);

	// Still answering, and nothing of the bad data arrived.
	PasteGood(window, path, "good4");
	EXPECT_EQ(TypedAttributes(path).size(), 5u);
	EXPECT_EQ(TypedAttributes(path)["mine"], before.at("mine"));
	EXPECT_TRUE(Windows("Error").empty());

	ASSERT_EQ(Type(window, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
