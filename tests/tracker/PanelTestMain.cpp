// The open panel's tests run as an ordinary user: as root every directory
// is readable, and the unreadable directory's error row would never show.
// Run as root, the process becomes "nobody" before anything starts.

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

int
main(int argc, char** argv)
{
	if (geteuid() == 0) {
		const uid_t nobody = 65534;
		if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0) {
			// Changing users made the process undumpable, which would hide
			// /proc/self from it.
			prctl(PR_SET_DUMPABLE, 1);
		}
	}
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
