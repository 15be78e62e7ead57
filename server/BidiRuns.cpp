/*
 * Takes the embedding level of each code point from FriBidi, cuts the text into runs of one level
 * and puts the runs in screen order. Inside a right-to-left run the positions stay logical, so
 * whoever draws it has to reverse it.
 */
#include "BidiRuns.h"

#include <algorithm>

#include <fribidi.h>

namespace kserver {

bool
IsRightToLeft(uint32_t codePoint)
{
	// No right-to-left character lies below the Hebrew block, so such text skips the FriBidi
	// lookup.
	if (codePoint < 0x0590)
		return false;
	FriBidiCharType type = fribidi_get_bidi_type(codePoint);
	return FRIBIDI_IS_RTL(type) || type == FRIBIDI_TYPE_RLE || type == FRIBIDI_TYPE_RLO
		|| type == FRIBIDI_TYPE_RLI;
}


std::vector<BidiRun>
VisualRuns(const std::vector<uint32_t>& text)
{
	std::vector<BidiRun> runs;
	if (text.empty())
		return runs;
	const auto length = static_cast<FriBidiStrIndex>(text.size());
	std::vector<FriBidiCharType> types(text.size());
	std::vector<FriBidiBracketType> brackets(text.size());
	std::vector<FriBidiLevel> levels(text.size());
	const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
	fribidi_get_bidi_types(chars, length, types.data());
	fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
	FriBidiParType direction = FRIBIDI_PAR_ON;
	if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
			levels.data()) == 0) {
		// Without levels the whole line becomes one left-to-right run.
		runs.push_back(BidiRun{0, text.size(), false});
		return runs;
	}

	// Logical runs of one level, then the rule for reordering: from the
	// highest level down to the lowest odd one, reverse every sequence of
	// runs at that level or above.
	std::vector<FriBidiLevel> runLevels;
	for (size_t i = 0; i < text.size(); i++) {
		if (runs.empty() || levels[i] != runLevels.back()) {
			runs.push_back(BidiRun{i, 0, (levels[i] & 1) != 0});
			runLevels.push_back(levels[i]);
		}
		runs.back().length++;
	}
	FriBidiLevel highest = *std::max_element(runLevels.begin(), runLevels.end());
	FriBidiLevel lowestOdd = highest;
	for (FriBidiLevel level : runLevels) {
		if ((level & 1) != 0)
			lowestOdd = std::min(lowestOdd, level);
	}
	// Runs A B C D at levels 0 1 2 1: level 2 reverses C alone, level 1 reverses B C D, giving A D
	// C B.
	for (int level = highest; level >= lowestOdd && level > 0; level--) {
		for (size_t i = 0; i < runs.size();) {
			if (runLevels[i] < level) {
				i++;
				continue;
			}
			size_t end = i;
			while (end < runs.size() && runLevels[end] >= level)
				end++;
			std::reverse(runs.begin() + i, runs.begin() + end);
			// The levels move with their runs, since the next pass tests them by position.
			std::reverse(runLevels.begin() + i, runLevels.begin() + end);
			i = end;
		}
	}
	return runs;
}

}	// namespace kserver
