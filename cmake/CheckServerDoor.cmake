# cmake -DSOURCE_DIR=<tree> -P CheckServerDoor.cmake
# Fails when a kit includes a server header other than the door
# (ServerDoor.h), or when the application (src/) includes any server
# header at all: the kits reach the server through the door alone, and
# the application reaches it through the kits.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
	message(FATAL_ERROR "SOURCE_DIR not set")
endif()

file(GLOB_RECURSE server_headers RELATIVE ${SOURCE_DIR}/server ${SOURCE_DIR}/server/*.h)
file(GLOB_RECURSE kit_headers ${SOURCE_DIR}/kits/*.h)
set(kit_names)
foreach(header ${kit_headers})
	get_filename_component(name ${header} NAME)
	list(APPEND kit_names ${name})
endforeach()
# A server header is known by its name and by its path below server/ or
# server/include/ (x11/X11Keyboard.h); a kit header of the same name is
# the kit's.
set(server_names)
foreach(header ${server_headers})
	get_filename_component(name ${header} NAME)
	if(NOT name IN_LIST kit_names)
		list(APPEND server_names ${name})
	endif()
	string(REGEX REPLACE "^include/" "" relative ${header})
	list(APPEND server_names ${relative})
endforeach()
list(REMOVE_DUPLICATES server_names)

set(failures "")
function(check_tree tree allowed)
	file(GLOB_RECURSE files ${SOURCE_DIR}/${tree}/*.h ${SOURCE_DIR}/${tree}/*.cpp)
	foreach(file ${files})
		file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
		foreach(line ${lines})
			string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1"
				included "${line}")
			string(REGEX REPLACE "^(\\.\\./)+" "" stripped "${included}")
			string(REGEX REPLACE "^server/" "" stripped "${stripped}")
			string(REGEX REPLACE "^include/" "" stripped "${stripped}")
			if(NOT stripped STREQUAL "${allowed}"
					AND (stripped IN_LIST server_names OR included MATCHES "(^|/)server/"))
				file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
				string(APPEND failures "\n  ${where}: ${line}")
			endif()
		endforeach()
	endforeach()
	set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_tree(kits "ServerDoor.h")
check_tree(src "")

if(failures)
	message(FATAL_ERROR "Only ServerDoor.h of the display server may be included by a kit, "
		"and nothing of it by the application:${failures}")
endif()
