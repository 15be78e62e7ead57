#pragma once

// Limits of names and paths, each counting the terminating NUL.

#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH 256
