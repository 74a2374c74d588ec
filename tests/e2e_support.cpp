// The end-to-end fixture: see e2e_support.h.
#include "tests/e2e_support.h"

#include "hostsim/formats/script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace e2e {

namespace {

const char* kTempVariable =
#ifdef _WIN32
    "TMP";
#else
    "TMPDIR";
#endif

void setTempVariable(const std::string& value)
{
#ifdef _WIN32
    _putenv_s("TMP", value.c_str());
    _putenv_s("TEMP", value.c_str());
#else
    if (value.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", value.c_str(), 1);
#endif
}

} // namespace

std::string ModuleName(const fs::path& path)
{
    std::string name = path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string ShownName(const fs::path& path)
{
    std::string name = path.string();
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int MifBodyPages(const fs::path& path)
{
    std::string mif = ReadFile(path);
    int pages = 0;
    for (size_t at = mif.find("<PageType BodyPage>"); at != std::string::npos;
         at = mif.find("<PageType BodyPage>", at + 1))
        ++pages;
    return pages;
}

std::string ChooseAndType(const fs::path& folder)
{
    return "choose \"Convert FM files to MIF files...\"\ntype 2 " +
           hostsim::ScriptQuote(folder.string()) + "\n";
}

hostsim::DocumentData Document(int bodyPages, std::vector<hostsim::DocFlag> flags)
{
    hostsim::DocumentData doc;
    doc.title = "Test document";
    doc.flags = std::move(flags);
    doc.pages.push_back({hostsim::PageKind::Master, "Right", {"master text"}});
    for (int i = 0; i < bodyPages; ++i)
        doc.pages.push_back({hostsim::PageKind::Body, "", {"Body page " + std::to_string(i + 1)}});
    return doc;
}

void E2eTest::SetUp()
{
    std::random_device random;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    // TORVANE_E2E_SCRATCH names a folder that the runner makes and removes itself (under Wine
    // a folder on the Linux side, where removing 20,000 files takes a second, not a minute).
    const char* scratch = std::getenv("TORVANE_E2E_SCRATCH");
    removeTree_ = scratch == nullptr || *scratch == '\0';
    fs::path base = (removeTree_ ? fs::temp_directory_path() : fs::path(scratch)) /
                    ("torvane-e2e-" + name + "-" + std::to_string(random()));
    root_ = base / "tree";
    temp_ = base / "temp";
    fs::create_directories(root_);
    fs::create_directories(temp_);
    const char* saved = std::getenv(kTempVariable);
    savedTemp_ = saved != nullptr ? saved : "";
    setTempVariable(temp_.string());
}

void E2eTest::TearDown()
{
    CheckClean();
    host_.reset();
    setTempVariable(savedTemp_);
    if (removeTree_) {
        std::error_code ignored;
        fs::remove_all(root_.parent_path(), ignored);
    }
}

void E2eTest::CheckClean(bool hostMayHoldObjects)
{
    if (host_ != nullptr) {
        hostsim::Host& h = *host_;
        EXPECT_EQ(TvKitLiveObjects(h.kitCounters()), "") << "kit objects leaked";
        if (!hostMayHoldObjects) {
            EXPECT_EQ(h.documents().openNow, 0) << "a document was left open";
            EXPECT_LE(h.documents().maxOpen, 1) << "two documents were open at once";
            EXPECT_EQ(h.openDialogs(), 0) << "a dialog resource was not closed";
        }
        EXPECT_EQ(h.liveAllocations(), 0u) << "host memory was not handed back";
        EXPECT_FALSE(h.modalDialogOpen());
        EXPECT_TRUE(h.faults().empty()) << "the module broke the host contract: "
                                        << (h.faults().empty() ? "" : h.faults().front());
    }
    if (checkTempEmpty) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(temp_))
            left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "left in the temporary folder: " << left.front();
    }
    for (const auto& [path, bytes] : fmFiles_)
        EXPECT_EQ(ReadFile(path), bytes) << path << " changed";
}

hostsim::Host& E2eTest::Load(hostsim::HostOptions options)
{
    host_.reset();
    if (options.modulePath.empty())
        options.modulePath = hostsim::DefaultModulePath();
    host_ = std::make_unique<hostsim::Host>(std::move(options));
    bool loaded = host_->load();
    EXPECT_TRUE(loaded) << host_->loadError();
    return *host_;
}

fs::path E2eTest::WriteDoc(const std::string& relative, int bodyPages,
                           std::vector<hostsim::DocFlag> flags)
{
    fs::path path = root_ / fs::path(relative);
    fs::create_directories(path.parent_path());
    const hostsim::DocumentData document = Document(bodyPages, std::move(flags));
    EXPECT_TRUE(hostsim::WriteDocumentFile(path.string(), document));
    // The bytes written, for the check at the end that the batch left the file as it was.
    fmFiles_[path] = hostsim::WriteDocument(document);
    return path;
}

fs::path E2eTest::WriteFile(const std::string& relative, const std::string& bytes)
{
    fs::path path = root_ / fs::path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".fm")
        fmFiles_[path] = bytes;
    return path;
}

fs::path E2eTest::MakeFolder(const std::string& relative)
{
    fs::path path = root_ / fs::path(relative);
    fs::create_directories(path);
    return path;
}

std::vector<std::string> E2eTest::Convert(const std::string& folder, bool recurse, bool overwrite)
{
    if (host_ == nullptr)
        Load();
    hostsim::ConvertRequest request;
    request.folder = folder.empty() ? std::string() : (root_ / fs::path(folder)).string();
    if (folder == ".")
        request.folder = root_.string();
    request.recurse = recurse;
    request.overwrite = overwrite;
    lastExit = host_->convert(request);
    std::vector<std::string> shown = host_->resultsTexts();
    return shown.empty() ? std::vector<std::string>() : Lines(shown.back());
}

} // namespace e2e
