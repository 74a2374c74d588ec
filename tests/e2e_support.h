// The fixture of the end-to-end tests: a private folder tree and temporary folder for each
// test, the real module loaded into hostsim, and the checks that every test ends with:
// nothing leaked, no document open, no temporary log left, every FM file as it was.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/formats/document.h"
#include "hostsim/host.h"

namespace e2e {

namespace fs = std::filesystem;

// The path name as the module holds it: the platform's path with backslashes.
std::string ModuleName(const fs::path& path);
// The path name as a dialog shows it: with slashes.
std::string ShownName(const fs::path& path);
// The lines of a text, each without its line feed.
std::vector<std::string> Lines(const std::string& text);
std::string ReadFile(const fs::path& path);
// The number of body pages in a MIF file that hostsim wrote.
int MifBodyPages(const fs::path& path);
// The start of a script: choose the command and type folder into the folder box.
std::string ChooseAndType(const fs::path& folder);

// A document of hostsim's format with that many body pages (and one master page).
hostsim::DocumentData Document(int bodyPages, std::vector<hostsim::DocFlag> flags = {});

class E2eTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The checks that end every test: nothing leaked in the module or the host, no
    // document or dialog open, no temporary log left, every FM file as it was.
    // With hostMayHoldObjects, documents and dialogs that the host failed to close are
    // the host's own failure and not counted against the module.
    void CheckClean(bool hostMayHoldObjects = false);

    // A new host over the real module, loaded; fails the test when it does not load.
    hostsim::Host& Load(hostsim::HostOptions options = {});
    hostsim::Host& host() { return *host_; }

    // Files of the test's tree, relative to root(); FM files are remembered byte for byte.
    fs::path root() const { return root_; }
    fs::path WriteDoc(const std::string& relative, int bodyPages,
                      std::vector<hostsim::DocFlag> flags = {});
    fs::path WriteFile(const std::string& relative, const std::string& bytes);
    fs::path MakeFolder(const std::string& relative);

    // Runs `convert` on folder (relative to root) and returns the log lines that the
    // results dialog showed (empty when it did not open).
    std::vector<std::string> Convert(const std::string& folder, bool recurse = false,
                                     bool overwrite = false);
    int lastExit = -1;

    // The temporary folder that the module's kit uses during this test.
    fs::path tempDir() const { return temp_; }

    // Turned off by tests that leave a temporary log on purpose (none should).
    bool checkTempEmpty = true;

  private:
    fs::path root_;
    fs::path temp_;
    std::string savedTemp_;
    bool removeTree_ = true; // false when the runner removes its scratch folder itself
    std::map<fs::path, std::string> fmFiles_;
    std::unique_ptr<hostsim::Host> host_;
};

} // namespace e2e
