#include <DirectoryRegistry.h>
#include <EntryRef.h>
#include <Node.h>
#include <Path.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "Watchdog.h"

// Window threads make and resolve references at the same time, over more
// directories than the registry holds descriptors for, so that releasing
// and reopening race with lookups.
TEST(RegistryThreadTest, ConcurrentReferencesResolveToTheirOwnDirectories)
{
	// A deadlock fails instead of stalling.
	kestrine_test::Watchdog watchdog{std::chrono::seconds(120)};
	TempDir temp;
	ASSERT_TRUE(temp.IsValid());
	char* real = realpath(temp.Path().c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	const std::string root = real;
	free(real);
	const int directories = static_cast<int>(DirectoryRegistry::kMaxHeld) + 100;
	for (int i = 0; i < directories; i++)
		ASSERT_EQ(mkdir((root + "/" + std::to_string(i)).c_str(), 0755), 0);

	std::atomic<int> wrong{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([&, t]() {
			for (int round = 0; round < 3; round++) {
				for (int k = 0; k < directories; k++) {
					const int i = (k * (t + 1) + round) % directories;
					const std::string path = root + "/" + std::to_string(i) + "/x";
					entry_ref ref;
					if (get_ref_for_path(path.c_str(), &ref) != B_OK) {
						wrong++;
						continue;
					}
					BPath resolved(&ref);
					if (resolved.Path() == nullptr || path != resolved.Path())
						wrong++;
					// A missing entry in an existing directory.
					if (BNode(&ref).InitCheck() != B_ENTRY_NOT_FOUND)
						wrong++;
				}
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_LE(DirectoryRegistry::Default().CountHeld(), DirectoryRegistry::kMaxHeld);
}
