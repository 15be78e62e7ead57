#pragma once

// A line between groups of items. It cannot be chosen or enabled.

#include <MenuItem.h>

class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	~BSeparatorItem() override;

	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(menu_layout layout, float* width, float* height) const override;
	void DrawItem(BView* view, BRect frame, bool highlighted,
		menu_layout layout) const override;
	bool IsSelectable() const override { return false; }
};
