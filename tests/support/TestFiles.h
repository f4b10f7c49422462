// Files for tests that work on disk.
#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

// An empty folder for the running test, named after prefix, the process and
// the test; whatever an earlier run left there is removed first.
std::filesystem::path FreshTestDir(const std::string& prefix);

// The whole content of a file; empty when it cannot be read.
std::string FileText(const std::filesystem::path& p);

}  // namespace testsupport
