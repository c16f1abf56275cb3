#pragma once
// The files the task commands read and write, named relative to the caller's
// working folder (the program that runs the command may sit elsewhere).
#include <cstddef>
#include <filesystem>
#include <string>

namespace vornix {

// `name` as a path: absolute as given, relative ones in workingDirectory.
// False (with error) when a relative name comes without an absolute folder.
bool ResolveCommandPath(const std::string& name, const std::filesystem::path& workingDirectory,
                        std::filesystem::path& out, std::string& error);

// Reads a regular file of at most maxBytes; never blocks on a pipe or device.
bool ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out,
                   std::string& error);

// Reads an open pipe, file or socket to its end, at most maxBytes of it: more
// is refused once maxBytes + 1 have come. `name` says what it is in an error.
bool ReadStream(int fd, const std::string& name, std::size_t maxBytes, std::string& out, std::string& error);

// Replaces the file in one step: it is either the old file or the whole new
// one. A new file is readable by the user only; an existing one keeps its mode.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error);

}  // namespace vornix
