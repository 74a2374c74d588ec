// hostsim's platform layer on Windows: LoadLibraryA, and the thread's real message queue with
// a message-only window that performs the scripted user's actions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <memory>

#include "hostsim/platform/platform.h"

namespace hostsim::platform {

namespace {

class WinLibrary final : public Library {
  public:
    explicit WinLibrary(HMODULE module) : module_(module) {}
    ~WinLibrary() override { FreeLibrary(module_); }
    void* symbol(const char* name) const override
    {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }
    void* handle() const override { return module_; }

  private:
    HMODULE module_;
};

constexpr UINT kUserAction = WM_APP + 1;
constexpr const char* kWindowClass = "hostsim.actions";

class WinQueue final : public ActionQueue {
  public:
    explicit WinQueue(Perform perform) : perform_(std::move(perform))
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &WinQueue::Procedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc); // fails harmlessly when a previous queue registered it
        SetLastError(0);     // Wine's window-less failure sets no error of its own
        window_ = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
        if (window_ == nullptr)
            created_ = GetLastError();
        else
            SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~WinQueue() override
    {
        if (window_ != nullptr) {
            drain();
            SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
    }

    bool ready(std::string& why) const override
    {
        if (window_ != nullptr)
            return true;
        // Under Wine a process that makes its first window while the desktop's explorer is
        // still starting gets no window driver; Wine says so on its err channel and sets no
        // error code.
        why = "its message-only window could not be made (" +
              (created_ != 0 ? "error " + std::to_string(created_)
                             : std::string("no error code; under Wine: no window driver")) +
              ")";
        return false;
    }

    bool post(uint32_t action, std::string& why) override
    {
        if (window_ == nullptr)
            return ready(why); // false, with the reason
        if (PostMessageA(window_, kUserAction, action, 0) != 0)
            return true;
        why = "PostMessageA failed (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    bool deliverOne() override
    {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            return false;
        TranslateMessage(&m);
        DispatchMessageA(&m);
        return true;
    }
    std::vector<uint32_t> drain() override
    {
        std::vector<uint32_t> dropped;
        MSG m;
        while (window_ != nullptr && PeekMessageA(&m, window_, kUserAction, kUserAction, PM_REMOVE))
            dropped.push_back(static_cast<uint32_t>(m.wParam));
        return dropped;
    }
    bool servedThroughInterface() const override { return false; }

    // The module calls user32 itself on Windows; these serve a module that uses the
    // interface anyway, from the same thread queue.
    int32_t peek(TvMessage* message, uintptr_t window, uint32_t first, uint32_t last,
                 uint32_t flags) override
    {
        MSG m;
        if (!PeekMessageA(&m, reinterpret_cast<HWND>(window), first, last,
                          (flags & TV_PM_REMOVE) ? PM_REMOVE : PM_NOREMOVE))
            return 0;
        if (message != nullptr)
            *message = {reinterpret_cast<uintptr_t>(m.hwnd), m.message, m.wParam, m.lParam,
                        static_cast<uint32_t>(m.time)};
        return 1;
    }
    int32_t translate(const TvMessage* message) override
    {
        if (message == nullptr)
            return 0;
        const MSG m = ToMsg(*message);
        return TranslateMessage(&m);
    }
    intptr_t dispatch(const TvMessage* message) override
    {
        if (message == nullptr)
            return 0;
        const MSG m = ToMsg(*message);
        return DispatchMessageA(&m);
    }

  private:
    static MSG ToMsg(const TvMessage& t)
    {
        MSG m = {};
        m.hwnd = reinterpret_cast<HWND>(t.window);
        m.message = t.message;
        m.wParam = t.wParam;
        m.lParam = t.lParam;
        m.time = t.time;
        return m;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        if (message == kUserAction) {
            auto* self = reinterpret_cast<WinQueue*>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (self != nullptr)
                self->perform_(static_cast<uint32_t>(w));
            return 0;
        }
        return DefWindowProcA(window, message, w, l);
    }

    Perform perform_;
    HWND window_ = nullptr;
    DWORD created_ = 0; // why the window could not be made
};

} // namespace

std::unique_ptr<Library> Library::Open(const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::make_unique<WinLibrary>(module);
}

std::filesystem::path FileSystemPath(const std::string& platformPath)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, platformPath.data(),
                                      static_cast<int>(platformPath.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, platformPath.data(), static_cast<int>(platformPath.size()),
                            wide.data(), n);
    return std::filesystem::path(wide);
}

std::string ExecutableDirectory()
{
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer)
        return ".";
    std::string path(buffer, n);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string LibraryFileName(const std::string& name)
{
    return name + ".dll";
}

bool StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

void UseBinaryOutput()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

char PathSeparator()
{
    return '\\';
}

bool SameName(const std::string& a, const std::string& b)
{
    auto normal = [](std::string s) {
        for (char& c : s) {
            if (c == '/')
                c = '\\';
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return s;
    };
    return normal(a) == normal(b);
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return SameName(a, b) || std::filesystem::equivalent(FileSystemPath(a), FileSystemPath(b), ec);
}

SaveTarget LookUpSaveTarget(const std::string& target, const std::string& document)
{
    // One look-up of the target answers all three; only a target that is there is compared
    // with the document's file (which looks both names up again).
    SaveTarget found;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(FileSystemPath(target), ec);
    found.exists = std::filesystem::exists(status);
    found.folder = std::filesystem::is_directory(status);
    found.ownFile = SameName(target, document) ||
                    (found.exists && std::filesystem::equivalent(FileSystemPath(target),
                                                                 FileSystemPath(document), ec));
    return found;
}

namespace {

// The final path name of what a handle holds, or empty.
std::wstring FinalPath(HANDLE handle)
{
    wchar_t buffer[4 * MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer, 4 * MAX_PATH,
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n == 0 || n >= 4 * MAX_PATH ? std::wstring() : std::wstring(buffer, n);
}

// Whether the file opened by that name is the name's own entry: its final path is the final
// path of the name's folder (folderPath, of the folder held for the save) with the name's last
// part. Wine opens a symbolic link to a file as the file itself, with or without
// FILE_FLAG_OPEN_REPARSE_POINT, and shows no reparse point there; only where the handle leads
// tells. Done on the wide names: in a double-byte code page the second byte of a character may
// be a backslash.
bool IsOwnEntry(const std::string& path, const std::wstring& folderPath, HANDLE file)
{
    const std::wstring name = FileSystemPath(path).wstring();
    wchar_t full[4 * MAX_PATH];
    wchar_t* base = nullptr;
    const DWORD n = GetFullPathNameW(name.c_str(), 4 * MAX_PATH, full, &base);
    if (n == 0 || n >= 4 * MAX_PATH || base == nullptr || base == full)
        return false;
    std::wstring expected = folderPath;
    const std::wstring got = FinalPath(file);
    if (expected.empty() || got.empty())
        return false;
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += base;
    // One name for Windows, whatever the case of its letters (É and é too): compared as the
    // system compares names.
    return CompareStringOrdinal(expected.c_str(), -1, got.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The identity of the folder open as handle, by its final path (two folders never have one
// at once); none when it cannot be had. Not by volume serial and file id: asking for the serial
// costs a round trip to Wine's mount manager, half a millisecond a call there.
std::optional<FolderId> FolderIdOfHandle(HANDLE handle)
{
    const std::wstring path = FinalPath(handle);
    if (path.empty())
        return std::nullopt;
    FolderId id;
    id.finalPath = path;
    return id;
}

// The folder of that wide name, opened as its name leads now and held so that nobody can
// rename or replace it: without FILE_SHARE_DELETE, and with an access that counts in that
// check (one of attributes alone does not).
HANDLE HoldFolder(const std::wstring& name)
{
    return CreateFileW(name.empty() ? L"." : name.c_str(),
                       FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Writes the file of that name in the folder held for it, whose final path is folderPath; with
// newOnly, only as a new file (NotMade when that cannot be made).
NewFile WriteInHeldFolder(const std::string& path, const std::string& bytes,
                          const std::wstring& folderPath, bool newOnly, std::string& why)
{
    // A link at the name is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), never followed,
    // and a file is made only where nothing has the name (CREATE_NEW: not through a dangling
    // link, which OPEN_ALWAYS would follow to make its target). The new file is tried first:
    // a batch's MIF file is mostly not there yet, and each lookup of a name that is not there
    // reads the whole folder under Wine.
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    bool existed = false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              kFlags, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (newOnly && file == INVALID_HANDLE_VALUE)
        return NewFile::NotMade;
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        existed = true;
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           kFlags, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        why = "cannot open the file";
        return NewFile::Failed;
    }
    // Nothing is emptied or written before the file is known to be a plain disk file of this
    // name alone: not a link, a device, a pipe or a folder, and no file with further names
    // (hard links), which rewritten in place would change under every other name too.
    // FileBasicInfo and FileStandardInfo, not GetFileInformationByHandle, which also asks for
    // the volume's serial (a round trip to Wine's mount manager there).
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    bool ok = false;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || standard.Directory)
        why = "not a regular file";
    else if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
             (existed && !IsOwnEntry(path, folderPath, file)))
        why = "a link, not followed";
    else if (standard.NumberOfLinks > 1)
        why = "a file with further names";
    else if (!SetEndOfFile(file))
        why = "cannot write the file";
    else
        ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            why = "cannot write the file";
            ok = false;
        } else {
            done += written;
        }
    }
    if (!CloseHandle(file) && ok) {
        why = "cannot write the file";
        ok = false;
    }
    return ok ? NewFile::Made : NewFile::Failed;
}

// The folder of the file of that name, as its name leads now, held, and checked against folder
// when that is given; INVALID_HANDLE_VALUE with why set when it cannot be opened or is not that
// folder. heldPath: the held folder's final path (empty when it cannot be had).
HANDLE FolderForSave(const std::string& path, const std::optional<FolderId>& folder,
                     std::wstring& heldPath, std::string& why)
{
    // Under Wine a Linux process may still rename the folder held; the identity tells.
    HANDLE held = HoldFolder(FileSystemPath(path).parent_path().wstring());
    if (held == INVALID_HANDLE_VALUE) {
        why = "cannot open the folder";
        return INVALID_HANDLE_VALUE;
    }
    const std::optional<FolderId> heldId = FolderIdOfHandle(held);
    if (folder && heldId != folder) {
        CloseHandle(held);
        why = "the folder was replaced";
        return INVALID_HANDLE_VALUE;
    }
    heldPath = heldId ? heldId->finalPath : std::wstring();
    return held;
}

} // namespace

std::optional<FolderId> FolderOf(const std::string& platformPath)
{
    const std::wstring folder = FileSystemPath(platformPath).parent_path().wstring();
    HANDLE handle = CreateFileW(folder.empty() ? L"." : folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FolderId> id = FolderIdOfHandle(handle);
    CloseHandle(handle);
    return id;
}

bool InSameFolder(const std::string& a, const std::string& b)
{
    return FileSystemPath(a).parent_path() == FileSystemPath(b).parent_path();
}

bool WriteRegularFile(const std::string& path, const std::string& bytes,
                      const std::optional<FolderId>& folder, std::string& why, bool nameTaken)
{
    // WriteNewFile never says NameTaken here: the folder is held anew for every write.
    (void)nameTaken;
    // The folder once, as its name leads now, held until the file is written.
    std::wstring heldPath;
    HANDLE held = FolderForSave(path, folder, heldPath, why);
    if (held == INVALID_HANDLE_VALUE)
        return false;
    const NewFile written = WriteInHeldFolder(path, bytes, heldPath, false, why);
    CloseHandle(held);
    return written == NewFile::Made;
}

NewFile WriteNewFile(const std::string& path, const std::string& bytes,
                     const std::optional<FolderId>& folder, std::string& why)
{
    std::wstring heldPath;
    std::string notMade;
    HANDLE held = FolderForSave(path, folder, heldPath, notMade);
    if (held == INVALID_HANDLE_VALUE)
        return NewFile::NotMade;
    const NewFile written = WriteInHeldFolder(path, bytes, heldPath, true, why);
    CloseHandle(held);
    return written;
}

// ---- Documents read ----------------------------------------------------------------------

DocumentFile::DocumentFile(const std::string& platformPath) : path_(platformPath)
{
    // By the name, links followed; the folder and the bytes each looked up when asked for.
    std::error_code ec;
    const std::filesystem::file_status status =
        std::filesystem::status(FileSystemPath(platformPath), ec);
    if (std::filesystem::is_directory(status))
        kind_ = Kind::Folder;
    else if (!std::filesystem::exists(status))
        kind_ = Kind::Missing;
    else if (!std::filesystem::is_regular_file(status))
        kind_ = Kind::Other;
    else
        kind_ = Kind::Regular;
}

DocumentFile::~DocumentFile() = default;

std::optional<FolderId> DocumentFile::folder()
{
    if (!folderKnown_) {
        folder_ = FolderOf(path_);
        folderKnown_ = true;
    }
    return folder_;
}

std::optional<std::string> DocumentFile::read(size_t limit)
{
    if (kind_ != Kind::Regular)
        return std::nullopt;
    // A C stream, unbuffered: the chunks below are read straight into place, and the size needs
    // no look-up of its own: a file that holds more than the limit is refused once its bytes
    // show it.
    std::FILE* in = _wfopen(FileSystemPath(path_).c_str(), L"rb");
    if (in == nullptr)
        return std::nullopt;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(in, std::fclose);
    if (std::setvbuf(in, nullptr, _IONBF, 0) != 0)
        return std::nullopt;
    std::string text;
    char chunk[16 * 1024];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, in);
        text.append(chunk, n);
        if (text.size() > limit)
            return std::nullopt;
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(in))
        return std::nullopt;
    return text;
}

std::unique_ptr<ActionQueue> ActionQueue::Create(Perform perform)
{
    return std::make_unique<WinQueue>(std::move(perform));
}

} // namespace hostsim::platform
