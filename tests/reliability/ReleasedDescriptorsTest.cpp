// A closed window keeps nothing open on the file system of its node, so
// that file system can be unmounted while the program goes on.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <TypeConstants.h>

#include <FileWindow.h>

#include "FaultSupport.h"
#include "OpenDescriptors.h"
#include "WindowTestFixture.h"

using namespace window_test;

namespace {

class ReleasedDescriptorsTest : public WindowTest {};

}	// namespace


TEST_F(ReleasedDescriptorsTest, AClosedWindowKeepsNothingOpenOnItsNodesDirectory)
{
	using kestrine_test::CountDescriptorsUnder;
	const std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_STRING_TYPE, "a"));
	char* real = realpath(std::filesystem::path(path).parent_path().c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	const std::string directory = real;
	free(real);

	{
		OpenWindow first(path);
		OpenWindow second(path, BRect(60, 60, 460, 260));
		ASSERT_EQ(first.Rows(), std::vector<std::string>{"a"});
		ASSERT_EQ(second.Rows(), std::vector<std::string>{"a"});
		EXPECT_GT(CountDescriptorsUnder(directory), 0) << "an open window names it";
	}
	EXPECT_EQ(CountDescriptorsUnder(directory), 0);
}
