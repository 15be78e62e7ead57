// Rows drawn on the headless display: where each column's text starts, the
// baseline, the background of selected rows and the red data text of rows
// with an error.

#include <AttributeItem.h>
#include <TypeConstants.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "TextWidth.h"
#include "Watchdog.h"

using namespace kestrine_test;

namespace {

const rgb_color kViewColor = {240, 240, 240, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const int32 kWidth = 400;

// The row's frame inside its view; its left edge is not where columns start.
const BRect kFrame(40, 10, kWidth - 1, 25);


class PaintView : public BView {
public:
	PaintView(BRect frame, std::function<void(BView*)> paint)
		:
		BView(frame, "paint", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
		fPaint(std::move(paint))
	{
		SetViewColor(kViewColor);
	}

	void Draw(BRect) override { fPaint(this); }

private:
	std::function<void(BView*)> fPaint;
};


// Text, as opposed to the row's background or the view's colour around it.
bool
IsInk(rgb_color pixel, rgb_color background)
{
	return pixel != background && pixel != kViewColor;
}


// Leftmost x in [from, to) where the row's band has ink, or -1.
int32
FirstInk(const kserver::FrameBuffer& pixels, int32 top, int32 bottom, int32 from, int32 to,
	rgb_color background)
{
	for (int32 x = from; x < to; x++) {
		for (int32 y = top; y <= bottom; y++) {
			if (IsInk(PixelAt(pixels, x, y), background))
				return x;
		}
	}
	return -1;
}


class AttributeItemDrawTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// Positions below are in pixels, one per unit.
		unsetenv("KESTRINE_SCALE");
		UseHeadlessDisplay();
	}

	void TearDown() override
	{
		if (fWindow != nullptr) {
			fWindow->Lock();
			fWindow->Quit();
		}
	}

	// Shows a window holding two views of the same size, one above the
	// other: the first paints with top, the second with bottom. The views
	// own what the painters capture.
	kserver::FrameBuffer Paint(std::function<void(BView*)> top,
		std::function<void(BView*)> bottom = [](BView*) {})
	{
		fWindow = new BWindow(BRect(100, 100, 100 + kWidth - 1, 100 + 79), "Rows",
			B_TITLED_WINDOW, 0);
		fWindow->AddChild(new PaintView(BRect(0, 0, kWidth - 1, 39), std::move(top)));
		fWindow->AddChild(new PaintView(BRect(0, 40, kWidth - 1, 79), std::move(bottom)));
		fWindow->Show();
		return WindowPixels(fWindow);
	}

	Watchdog fWatchdog{std::chrono::seconds(60)};
	BWindow* fWindow = nullptr;
};


std::shared_ptr<AttributeItem>
MakeRow(const char* name, uint32 type, uint32 size, const uint8* data, AttribReadError read,
	bool selected)
{
	Attribute record(name, type, size, data, read);
	auto row = std::make_shared<AttributeItem>(&record, AttrNoError, LittleEndian,
		DataViewDefault, TypeViewDefault);
	if (selected)
		row->Select();
	return row;
}

}	// namespace


TEST_F(AttributeItemDrawTest, ColumnsBaselineAndColoursFollowTheLayout)
{
	const uint8 one[] = {1, 0, 0, 0};
	struct Case {
		const char* label;
		uint32 type;
		uint32 size;
		const uint8* data;
		AttribReadError read;
		bool selected;
		const char* sizeText;
		rgb_color background;
		rgb_color dataColor;
	} cases[] = {
		{"good", B_INT32_TYPE, 4, one, ReadNoError, false, "4", kViewColor, kBlack},
		{"good, selected", B_INT32_TYPE, 4, one, ReadNoError, true, "4", SelectionColor,
			kBlack},
		{"unreadable", B_INT32_TYPE, 0, nullptr, ReadDataError, false, "-", kViewColor,
			ErrTextColor},
		{"no information, selected", 0, 0, nullptr, ReadInfoError, true, "-",
			SelectionColor, ErrTextColor},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::shared_ptr<AttributeItem> row = MakeRow("Name", c.type, c.size, c.data, c.read,
			c.selected);
		// What the row must look like, drawn step by step in the second view.
		auto reference = [row, c](BView* view) {
			font_height height;
			view->GetFontHeight(&height);
			float y = std::trunc(kFrame.top
				+ ((kFrame.bottom - kFrame.top) + height.ascent - height.descent) * 0.5f + 1);
			view->SetHighColor(c.background);
			view->FillRect(kFrame);
			view->SetDrawingMode(B_OP_OVER);
			view->SetHighColor(kBlack);
			view->DrawString("Name", BPoint(2, y));
			view->DrawString(row->TypeText().String(), BPoint(120, y));
			view->DrawString(c.sizeText, BPoint(170, y));
			view->SetHighColor(c.dataColor);
			view->DrawString(row->DataText().String(), BPoint(200, y));
		};
		kserver::FrameBuffer pixels = Paint(
			[row](BView* view) { row->DrawItem(view, kFrame, true); }, reference);
		fWindow->Lock();
		fWindow->Quit();
		fWindow = nullptr;

		int32 mismatches = 0;
		for (int32 y = 0; y < 40; y++) {
			for (int32 x = 0; x < kWidth; x++) {
				if (PixelAt(pixels, x, y) != PixelAt(pixels, x, y + 40) && mismatches++ < 5)
					ADD_FAILURE() << "pixel " << x << "," << y << " differs";
			}
		}

		// Independent of the reference: the background fills the frame only,
		// and each column's text starts at its own x.
		int32 top = static_cast<int32>(kFrame.top), bottom = static_cast<int32>(kFrame.bottom);
		EXPECT_EQ(PixelAt(pixels, kWidth - 2, top), c.background);
		EXPECT_EQ(PixelAt(pixels, kWidth - 2, bottom), c.background);
		EXPECT_EQ(PixelAt(pixels, kWidth - 2, top - 1), kViewColor);
		EXPECT_EQ(PixelAt(pixels, kWidth - 2, bottom + 1), kViewColor);
		struct Column {
			int32 from, to, start;
		} columns[] = {{0, 100, 2}, {100, 160, 120}, {160, 190, 170}, {190, kWidth, 200}};
		for (const Column& column : columns) {
			if (column.start == 120 && row->TypeText().IsEmpty())
				continue;
			int32 ink = FirstInk(pixels, top, bottom, column.from, column.to, c.background);
			EXPECT_GE(ink, column.start) << "column at " << column.start;
			EXPECT_LE(ink, column.start + 3) << "column at " << column.start;
		}
	}
}


TEST_F(AttributeItemDrawTest, ErrorDataIsRedSelectedOrNot)
{
	const uint8 ref[] = {1, 2, 3};
	for (bool selected : {false, true}) {
		SCOPED_TRACE(selected ? "selected" : "not selected");
		// A type known but not handled: an error status whatever the view.
		std::shared_ptr<AttributeItem> row = MakeRow("Name", B_REF_TYPE, 3, ref, ReadNoError,
			selected);
		std::shared_ptr<AttributeItem> hex = MakeRow("Name", B_REF_TYPE, 3, ref, ReadNoError,
			selected);
		ASSERT_TRUE(hex->SetDataViewStyle(DataViewHex));
		kserver::FrameBuffer pixels = Paint(
			[row](BView* view) { row->DrawItem(view, kFrame); },
			[hex](BView* view) { hex->DrawItem(view, kFrame); });

		rgb_color background = selected ? SelectionColor : kViewColor;
		for (int32 offset : {0, 40}) {
			int32 top = static_cast<int32>(kFrame.top) + offset;
			int32 bottom = static_cast<int32>(kFrame.bottom) + offset;
			// Black over grey stays grey; red over grey keeps green equal to blue
			// with red above them.
			// Left of the data column only black text; from it on (a glyph may
			// reach a pixel to the left) only red.
			int32 red = 0, grey = 0, other = 0;
			for (int32 y = top; y <= bottom; y++) {
				for (int32 x = 0; x < kWidth; x++) {
					rgb_color pixel = PixelAt(pixels, x, y);
					if (!IsInk(pixel, background))
						continue;
					bool neutral = pixel.red == pixel.green && pixel.green == pixel.blue;
					bool reddish = pixel.red > pixel.green && pixel.green == pixel.blue;
					if (x < 190 ? neutral : reddish)
						(x < 190 ? grey : red)++;
					else
						other++;
				}
			}
			EXPECT_GT(grey, 0) << "name, type and size in black";
			EXPECT_GT(red, 0) << "data in red";
			EXPECT_EQ(other, 0);
		}
	}
}


TEST_F(AttributeItemDrawTest, LongNameRunsOnAcrossTheNextColumns)
{
	// An unknown type leaves the type column empty, so the name shows there.
	std::shared_ptr<AttributeItem> row = MakeRow(std::string(40, 'W').c_str(), 0, 0, nullptr,
		ReadNoError, false);
	ASSERT_TRUE(row->TypeText().IsEmpty());
	kserver::FrameBuffer pixels = Paint([row](BView* view) { row->DrawItem(view, kFrame); });
	int32 top = static_cast<int32>(kFrame.top), bottom = static_cast<int32>(kFrame.bottom);
	EXPECT_NE(FirstInk(pixels, top, bottom, 121, 169, kViewColor), -1);
}


TEST_F(AttributeItemDrawTest, ARowIsAsWideAsItsLongestColumnTextInItsViews)
{
	BFont font;
	const uint8 one[] = {1, 0, 0, 0};
	const std::string bytes(300, '\x41');
	const auto* data = reinterpret_cast<const uint8*>(bytes.data());
	auto exact = [&font](float left, const BString& text) {
		return left + font.StringWidth(text.String(), text.Length());
	};

	// Short texts: the data column ends the row.
	std::shared_ptr<AttributeItem> row = MakeRow("n", B_INT32_TYPE, 4, one, ReadNoError, false);
	row->Update(nullptr, &font);
	EXPECT_EQ(row->Width(), std::ceil(exact(AttributeItem::kDataLeft, "1")));

	// A long UTF-8 name is laid out by the font: its end is exact.
	const char* name = "Gr\xc3\xbc\xc3\x9f""e aus M\xc3\xbcnchen, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
		" und noch viel mehr Text im Namen";
	row = MakeRow(name, B_INT32_TYPE, 4, one, ReadNoError, false);
	row->Update(nullptr, &font);
	EXPECT_EQ(row->Width(), std::ceil(exact(AttributeItem::kNameLeft, name)));

	// A long value, then its hex dump, three times as long: the row ends
	// where its text does, or a little after.
	row = MakeRow("v", B_RAW_TYPE, 300, data, ReadNoError, false);
	row->Update(nullptr, &font);
	ASSERT_TRUE(row->SetDataViewStyle(DataViewString));
	const float string = row->Width();
	EXPECT_GE(string, exact(AttributeItem::kDataLeft, row->DataText()));
	EXPECT_LE(string, exact(AttributeItem::kDataLeft, row->DataText()) + 4);
	ASSERT_TRUE(row->SetDataViewStyle(DataViewHex));
	const float hex = exact(AttributeItem::kDataLeft, row->DataText());
	EXPECT_GE(row->Width(), hex);
	EXPECT_LE(row->Width(), hex + 2 + hex / 200);
	EXPECT_GT(row->Width(), 2 * string);
}


// A data text that converts bytes is built only when asked for; the width
// the row took without it is the one its text gives, in every view and for
// bytes the sum cannot take (DEL, which the font lays out), and the text is
// the one GetDataString makes, with the status unchanged.
TEST_F(AttributeItemDrawTest, ARowsWidthIsThatOfTheTextsItShowsBeforeTheyAreBuilt)
{
	BFont font;
	const TextWidth* table = TextWidth::For(font);
	auto bytesOf = [](const std::string& text) {
		return reinterpret_cast<const uint8*>(text.data());
	};
	const std::string hello("Hello, attributes 70", 21);
	const std::string withDelete("a\x7F" "b", 4);
	const std::string high("\x80\xff\xe6\x97\xa5z", 7);
	const std::string escapes("\n\t\"%\\'\x01\x80q", 10);
	const std::string six("\x01\x00\x00\x00\x02\x00", 6);
	const std::string empty("", 1);
	const std::string longRaw(300, '\x5A');
	struct Case {
		const char* label;
		uint32 type;
		const std::string* data;
		AttributeError error;
		DataView view;
	} cases[] = {
		{"string", B_STRING_TYPE, &hello, AttrNoError, DataViewDefault},
		{"MIME", B_MIME_TYPE, &hello, AttrNoError, DataViewDefault},
		{"string with DEL", B_STRING_TYPE, &withDelete, AttrNoError, DataViewDefault},
		{"string of other bytes", B_STRING_TYPE, &high, AttrNoError, DataViewDefault},
		{"empty string", B_STRING_TYPE, &empty, AttrNoError, DataViewDefault},
		{"raw", B_RAW_TYPE, &six, AttrNoError, DataViewDefault},
		{"long raw", B_RAW_TYPE, &longRaw, AttrNoError, DataViewDefault},
		{"int32 typed", B_INT32_TYPE, &six, AttrNoError, DataViewDefault},
		{"int32 hex, more", B_INT32_TYPE, &six, AttrNoError, DataViewHex},
		{"int32 string, more", B_INT32_TYPE, &six, AttrNoError, DataViewString},
		{"C string", B_STRING_TYPE, &escapes, AttrNoError, DataViewCString},
		{"C string with DEL", B_STRING_TYPE, &withDelete, AttrNoError, DataViewCString},
		{"string view with DEL", B_RAW_TYPE, &withDelete, AttrNoError, DataViewString},
		{"not handled, hex", B_REF_TYPE, &six, AttrNoError, DataViewHex},
		{"not handled, typed", B_REF_TYPE, &six, AttrNoError, DataViewDefault},
		{"unknown, C string", 0x12345678, &escapes, AttrNoError, DataViewCString},
		{"long type name wins", B_MEDIA_PARAMETER_GROUP_TYPE, &empty, AttrNoError,
			DataViewHex},
		{"unchecked, typed", B_REF_TYPE, &six, AttrInfoError, DataViewDefault},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		Attribute record("name", c.type, static_cast<uint32>(c.data->size()),
			bytesOf(*c.data), ReadNoError);
		AttributeItem row(&record, c.error, LittleEndian, c.view, TypeViewDefault);
		const AttributeError status = row.Status();
		row.Update(nullptr, &font);
		const float width = row.Width();

		AttributeError rendered = status;
		EXPECT_EQ(row.DataText(), AttributeItem::GetDataString(*row.Record(), c.view,
			rendered));
		EXPECT_EQ(row.Status(), status);
		const BString size = row.SizeText();
		float widest = std::max({
			AttributeItem::kNameLeft + table->Of("name", 4),
			AttributeItem::kTypeLeft + table->Of(row.TypeText().String(),
				row.TypeText().Length()),
			AttributeItem::kSizeLeft + table->Of(size.String(), size.Length()),
			AttributeItem::kDataLeft + table->Of(row.DataText().String(),
				row.DataText().Length())});
		EXPECT_EQ(width, std::ceil(widest));
		// Measured again with its text built.
		row.Update(nullptr, &font);
		EXPECT_EQ(row.Width(), width);
	}
}
