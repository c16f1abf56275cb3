#pragma once
// A fresh program directory for one test: VORNIX_HOME points at a new
// temporary folder, removed again afterwards; the release page is a local
// address where nothing answers.
#include <cstdlib>
#include <filesystem>

#include "fakes/TempDir.h"

namespace vornix::test {

class TempHome {
public:
    TempHome() : dir_("vornix-home")
    {
        ::setenv("VORNIX_HOME", dir_.Dir().c_str(), 1);
        // An update check started by a test never leaves this machine: nothing
        // listens on the discard port.
        ::setenv("VORNIX_RELEASE_PAGE", "http://127.0.0.1:9/release.html", 1);
    }
    ~TempHome()
    {
        ::unsetenv("VORNIX_HOME");
        ::unsetenv("VORNIX_RELEASE_PAGE");
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Dir() const { return dir_.Dir(); }

private:
    TempDir dir_;
};

}  // namespace vornix::test
