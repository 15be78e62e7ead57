// The real binary while other programs put bad data on the clipboard: an
// owner that quits in the middle of the INCR transfer the program's probe
// started, garbage under the private target, and tens of megabytes of it.
// Paste stays off (Ctrl+V brings no alert and writes nothing), the program
// keeps answering, and the next good attributes from xclip paste.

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

	// Ctrl+V with Paste off: no alert ("Nothing to paste.") comes and the
	// node stays as it was. The window settles before the key (the probe's
	// answer reached it) and after it.
	void ExpectPasteOff(const std::string& window, const std::string& path)
	{
		const auto before = TypedAttributes(path);
		ASSERT_TRUE(Settle(window));
		EXPECT_EQ(Type(window, "ctrl+v"), 0);
		ASSERT_TRUE(Settle(window));
		EXPECT_TRUE(Windows("Error").empty()) << "Paste was on";
		EXPECT_TRUE(Windows("PasteExists").empty()) << "Paste was on";
		EXPECT_EQ(TypedAttributes(path), before);
	}

	// Another program owns the clipboard with bad bytes under the private
	// target; once this returns, the program's probe has fetched them all.
	void OfferBad(ServingOwner& owner, const std::string& bytes)
	{
		fXclip.Kill();
		fXclip.Wait();
		ASSERT_EQ(owner.Start(fX.Display(), bytes), B_OK);
		ASSERT_TRUE(WaitUntil([&] { return owner.Served() > 0; }, 30s))
			<< "the program's probe never fetched the data";
	}

	// A fetch whose owner went quiet (gone mid-transfer) ends at the
	// program's step deadline, 2 s after the last chunk; nothing outside
	// the program shows that end.
	static constexpr std::chrono::milliseconds kStalledFetch{3000};

	Subprocess fXclip;
};

}	// namespace


TEST_F(ClipboardOwnersEndToEndTest, BadClipboardsLeavePasteOffAndTheNextGoodOnePastes)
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
		// The probe of the change starts the transfer; the owner quits in it.
		HalfwayOwner owner;
		ASSERT_EQ(owner.Start(fX.Display(), Flattened({{"big", std::string(1 << 20, 'b')}}), 2),
			B_OK);
		ASSERT_TRUE(WaitUntil([&] { return owner.Vanished(); }, 15s))
			<< "the program never fetched the data";
		std::this_thread::sleep_for(kStalledFetch);
		ExpectPasteOff(window, path);
	}
	PasteGood(window, path, "good2");
	{
		ServingOwner garbage;
		OfferBad(garbage, RandomBytes(4096, 1));
		ExpectPasteOff(window, path);
	}
	PasteGood(window, path, "good3");
	{
		ServingOwner huge;
		OfferBad(huge, RandomBytes(24 << 20, 2));
		ExpectPasteOff(window, path);
	}

	// Still answering, and nothing of the bad data arrived.
	PasteGood(window, path, "good4");
	EXPECT_EQ(TypedAttributes(path).size(), 5u);
	EXPECT_EQ(TypedAttributes(path)["mine"], before.at("mine"));
	EXPECT_TRUE(Windows("Error").empty());

	ASSERT_EQ(Type(window, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
