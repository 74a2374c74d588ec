// The host operations on documents: open and save by the parameter lists, and the user's
// own open documents.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "hostsim/core/host_impl.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {

// The open list property that lets the host go on past a document's condition.
int32_t WaiverFor(DocFlag flag)
{
    switch (flag) {
    case DocFlag::OlderVersion:
        return TV_OPEN_UPDATE_OLDER;
    case DocFlag::MissingFonts:
        return TV_OPEN_SUBSTITUTE_FONTS;
    case DocFlag::Locked:
        return TV_OPEN_IGNORE_LOCK;
    case DocFlag::MissingRefs:
        return TV_OPEN_IGNORE_MISSING_REFS;
    case DocFlag::RecoveryFile:
        return TV_OPEN_IGNORE_RECOVERY;
    case DocFlag::UnresolvedXrefs:
        return TV_OPEN_IGNORE_XREFS;
    case DocFlag::StaleInsets:
        return TV_OPEN_LEAVE_INSETS;
    }
    return 0;
}

std::string PlainText(const DocumentData& data, bool bodyPages)
{
    std::string out;
    for (const PageData& page : data.pages) {
        if (page.kind == PageKind::Body && !bodyPages)
            continue;
        for (const std::string& para : page.paragraphs)
            out += para.substr(0, para.find('\n')) + "\n";
    }
    return out;
}

// The bytes that a save of the document as that type writes.
std::string SaveText(const DocumentData& data, int32_t type, bool bodyPages)
{
    if (type == TV_SAVE_TYPE_MIF)
        return WriteMif(data, bodyPages);
    if (type == TV_SAVE_TYPE_TEXT)
        return PlainText(data, bodyPages);
    DocumentData copy = data;
    if (!bodyPages)
        std::erase_if(copy.pages, [](const PageData& p) { return p.kind == PageKind::Body; });
    return WriteDocument(copy);
}

} // namespace

bool HostImpl::ask(const std::string& question)
{
    // The scripted user is never asked during a run: it answers every question "Cancel".
    questions.push_back(question);
    return false;
}

void HostImpl::setReturned(TvParamList** returned, const std::vector<ParamEntry>& entries)
{
    if (returned != nullptr)
        *returned = newParamList(entries);
}

void HostImpl::closeDocument(Document& document)
{
    for (const TvHostId page : document.pages)
        objects.destroy(page);
    openByPath_.erase(document.platformPath);
    if (document.byUser) {
        documents.userClosed++;
    } else {
        documents.closed++;
        documents.openNow--;
    }
    objects.destroy(document.id());
}

TvHostId HostImpl::openAt(const std::string& platformPath) const
{
    if (const auto it = openByPath_.find(platformPath); it != openByPath_.end())
        return it->second;
    // The same file by another name: another case on Windows, another form of the path.
    for (const auto& [path, id] : openByPath_) {
        if (platform::SameFile(path, platformPath))
            return id;
    }
    return 0;
}

std::vector<OpenDocumentState> HostImpl::openDocumentStates() const
{
    std::vector<OpenDocumentState> states;
    for (const auto& [path, id] : openByPath_) {
        if (const Document* d = objects.find<Document>(id))
            states.push_back({id, d->path, d->byUser, d->changed});
    }
    // Ids grow with every document made.
    std::sort(states.begin(), states.end(),
              [](const OpenDocumentState& a, const OpenDocumentState& b) { return a.id < b.id; });
    return states;
}

bool HostImpl::userOpen(const std::string& path, std::string& why)
{
    // The user goes on past every question the host asks, and sees the document.
    ParamSnapshot params;
    for (const DocFlag flag :
         {DocFlag::OlderVersion, DocFlag::MissingFonts, DocFlag::Locked, DocFlag::MissingRefs,
          DocFlag::RecoveryFile, DocFlag::UnresolvedXrefs, DocFlag::StaleInsets})
        params.push_back({WaiverFor(flag), TV_PARAM_INT, 1, {}});
    params.push_back({TV_OPEN_SHOW_DIALOGS, TV_PARAM_INT, 0, {}});
    params.push_back({TV_OPEN_FORMAT_CHECK, TV_PARAM_INT, TV_OPEN_DOCUMENTS_ONLY, {}});
    params.push_back({TV_OPEN_SHOW_WINDOW, TV_PARAM_INT, 1, {}});
    params.push_back({TV_OPEN_ADD_TO_RECENT, TV_PARAM_INT, 1, {}});
    TvHostId id = 0;
    const std::string outcome = openDocument(path, params, id, true);
    if (id == 0) {
        why = outcome;
        return false;
    }
    return true;
}

std::string HostImpl::openDocument(const std::string& path, const ParamSnapshot& params,
                                   TvHostId& result, bool byUser)
{
    result = 0;
    auto get = [&](int32_t p) { return ParamOr(params, p, OpenDefault(p)); };
    if (path.empty())
        return "empty path";
    if (get(TV_OPEN_SHOW_DIALOGS) != 0) {
        ask("open dialog for " + path);
        return "the open dialog was cancelled";
    }
    const std::string platformPath = ToPlatformPath(path);
    platform::DocumentFile file(platformPath);
    using Kind = platform::DocumentFile::Kind;
    if (file.kind() == Kind::Folder)
        return "a folder";
    if (file.kind() == Kind::Missing)
        return "no such file";
    if (file.kind() != Kind::Regular)
        return "not a regular file";
    if (const TvHostId open = openAt(platformPath); open != 0) {
        result = open;
        return "already open";
    }
    const std::optional<platform::FolderId> folder = file.folder();
    auto data = ReadDocumentFile(file);
    if (!data) {
        return get(TV_OPEN_FORMAT_CHECK) == TV_OPEN_DOCUMENTS_ONLY
                   ? "not a document"
                   : "not a document, and the host would ask which filter to use";
    }
    for (const DocFlag flag : data->flags) {
        if (get(WaiverFor(flag)) != 1)
            return "the host would ask: " + std::string(FlagName(flag));
    }
    Document* doc = objects.create<Document>();
    if (doc == nullptr)
        return "out of ids";
    for (const PageData& pageData : data->pages) {
        Page* page = objects.create<Page>();
        if (page == nullptr) {
            for (const TvHostId id : doc->pages)
                objects.destroy(id);
            objects.destroy(doc->id());
            return "out of ids";
        }
        page->document = doc->id();
        page->kind = pageData.kind;
        doc->pages.push_back(page->id());
        if (pageData.kind == PageKind::Body)
            doc->bodyPages.push_back(page->id());
    }
    doc->path = path;
    doc->platformPath = platformPath;
    doc->folder = folder;
    doc->data = std::move(*data);
    doc->readOnly = get(TV_OPEN_READ_ONLY) != 0;
    doc->visible = get(TV_OPEN_SHOW_WINDOW) != 0;
    // The user's document holds the user's changes, not saved yet.
    doc->byUser = byUser;
    doc->changed = byUser;
    if (get(TV_OPEN_ADD_TO_RECENT) != 0)
        recentFiles_.push_back(path);
    openByPath_[platformPath] = doc->id();
    lastDocumentPath_ = platformPath;
    if (byUser) {
        documents.userOpened++;
    } else {
        documents.opened++;
        documents.openNow++;
        documents.maxOpen = std::max(documents.maxOpen, documents.openNow);
    }
    result = doc->id();
    return "opened";
}

TvHostId HostImpl::OpenDocument(const char* path, const TvParamList* params, TvParamList** returned)
{
    Call call(*this, __func__);
    if (call.tracing())
        call.args(path, FormatParams(params),
                  std::string(returned != nullptr ? "&returned" : "null"));
    documents.openCalls++;
    if (returned != nullptr) {
        if (*returned != nullptr)
            addFault("OpenDocument: the return list's address does not hold null");
        *returned = nullptr;
    }
    OpenRecord record;
    record.path = path != nullptr ? path : "";
    std::string problem;
    const bool readable = SnapshotParams(params, record.params, problem);
    TvHostId document = 0;
    if (call.faulted()) {
        record.outcome = "fault";
    } else if (!readable) {
        addFault("OpenDocument: " + problem);
        record.outcome = problem;
    } else if (path == nullptr) {
        record.outcome = "no path";
    } else {
        const size_t recentBefore = recentFiles_.size();
        record.outcome = openDocument(record.path, record.params, document);
        record.recent = recentFiles_.size() > recentBefore;
        if (const Document* d = objects.find<Document>(document))
            record.window = d->visible;
    }
    record.document = document;
    if (!call.faulted()) {
        const int32_t wasOpen = record.outcome == "already open" ? 1 : 0;
        if (document != 0)
            setReturned(returned, {{TV_RETURN_STATUS, TV_PARAM_INT, 0, {}},
                                   {TV_RETURN_PATH, TV_PARAM_STRING, 0, record.path},
                                   {TV_RETURN_WAS_ALREADY_OPEN, TV_PARAM_INT, wasOpen, {}}});
        else
            setReturned(returned, {{TV_RETURN_STATUS, TV_PARAM_INT, -1, {}}});
    }
    const std::string outcome = record.outcome;
    if (options.keepRecords)
        openRecords.push_back(std::move(record));
    return call.result(document, outcome);
}

bool HostImpl::saveDocument(Document& document, const std::string& path,
                            const ParamSnapshot& params, std::string& outcome)
{
    auto get = [&](int32_t p) { return ParamOr(params, p, SaveDefault(p)); };
    auto refuse = [&](std::string why) {
        outcome = std::move(why);
        return false;
    };
    if (path.empty())
        return refuse("empty path");
    const std::string platformPath = ToPlatformPath(path);
    const bool bodyPages = get(TV_SAVE_TEMPLATE_ONLY) != 1;
    const int32_t type = get(TV_SAVE_FILE_TYPE);
    auto saved = [&] {
        // Otherwise the save is a copy: the document keeps its own name, and its changes.
        if (get(TV_SAVE_TAKE_NEW_NAME) == 1) {
            openByPath_.erase(document.platformPath);
            document.path = path;
            document.platformPath = platformPath;
            openByPath_[platformPath] = document.id();
            document.changed = false;
        }
        documents.saved++;
        outcome = type == TV_SAVE_TYPE_MIF    ? "saved as MIF"
                  : type == TV_SAVE_TYPE_TEXT ? "saved as plain text"
                                              : "saved as a hostsim document";
        return true;
    };
    // A save beside the document (the MIF file of a batch) goes only into the folder that the
    // document was read from: a folder swapped for a link since leads elsewhere.
    std::optional<platform::FolderId> folder;
    if (platform::InSameFolder(platformPath, document.platformPath))
        folder = document.folder;
    std::optional<std::string> text; // made once, when the file is to be written
    std::string why;
    // Mostly the target is not there yet and nothing in the lists refuses the save: the file is
    // made at once as a new one, with no look-up of its name. A new file was not the document's
    // own file (unless the name is the document's own, whose file may have gone), nor a folder,
    // nor a file to replace, so nothing below would have refused it.
    const bool listsRefuse =
        get(TV_SAVE_DO_NOT_ASK) != 1 || document.readOnly ||
        (document.data.has(DocFlag::UnresolvedXrefs) && get(TV_SAVE_IGNORE_XREFS) != 1) ||
        (document.data.has(DocFlag::MissingFonts) && get(TV_SAVE_IGNORE_FONTS) != 1);
    // What the fast path found is passed on, so that a save over an existing file looks its
    // folder up and tries a new file once, not twice.
    bool nameTaken = false;
    if (!listsRefuse && !platform::SameName(platformPath, document.platformPath)) {
        text = SaveText(document.data, type, bodyPages);
        switch (platform::WriteNewFile(platformPath, *text, folder, why)) {
        case platform::NewFile::Made:
            return saved();
        case platform::NewFile::Failed:
            return refuse(why);
        case platform::NewFile::NameTaken:
            nameTaken = true;
            break;
        case platform::NewFile::NotMade:
            break;
        }
    }
    // The target looked up once, for the test that it is not the document's own file and for
    // what it holds; nothing below changes the file system before the file is written.
    const platform::SaveTarget target =
        platform::LookUpSaveTarget(platformPath, document.platformPath);
    if (target.ownFile) {
        addFault("SaveDocument onto the document's own file " + Quote(path));
        return refuse("the document's own file");
    }
    if (get(TV_SAVE_DO_NOT_ASK) != 1) {
        ask("save dialog for " + path);
        return refuse("the save dialog was cancelled");
    }
    if (document.readOnly)
        return refuse("the document is read-only");
    if (document.data.has(DocFlag::UnresolvedXrefs) && get(TV_SAVE_IGNORE_XREFS) != 1)
        return refuse("the host would ask: unresolved-xrefs");
    if (document.data.has(DocFlag::MissingFonts) && get(TV_SAVE_IGNORE_FONTS) != 1)
        return refuse("the host would ask: missing-fonts");
    if (target.folder)
        return refuse("the target is a folder");
    if (target.exists) {
        if (get(TV_SAVE_ON_EXISTING) != TV_SAVE_REPLACE_EXISTING)
            return refuse("the host would ask: replace the existing file");
        if (get(TV_SAVE_BACKUP) == 1) {
            std::error_code ec;
            fs::rename(platform::FileSystemPath(platformPath),
                       platform::FileSystemPath(platformPath + ".backup"), ec);
            if (ec)
                return refuse("cannot make the backup");
        }
    }
    if (!text)
        text = SaveText(document.data, type, bodyPages);
    if (!platform::WriteRegularFile(platformPath, *text, folder, why, nameTaken))
        return refuse(why);
    return saved();
}

int32_t HostImpl::SaveDocument(TvHostId document, const char* path, const TvParamList* params,
                               TvParamList** returned)
{
    Call call(*this, __func__);
    if (call.tracing())
        call.args(document, path, FormatParams(params),
                  std::string(returned != nullptr ? "&returned" : "null"));
    documents.saveCalls++;
    if (returned != nullptr) {
        if (*returned != nullptr)
            addFault("SaveDocument: the return list's address does not hold null");
        *returned = nullptr;
    }
    SaveRecord record;
    record.document = document;
    record.path = path != nullptr ? path : "";
    std::string problem;
    const bool readable = SnapshotParams(params, record.params, problem);
    Document* doc = objects.find<Document>(document);
    bool saved = false;
    if (call.faulted()) {
        record.outcome = "fault";
    } else if (!readable) {
        addFault("SaveDocument: " + problem);
        record.outcome = problem;
    } else if (doc == nullptr) {
        addFault("SaveDocument of " + std::to_string(document) + ", which is not an open document");
        record.outcome = "no such document";
    } else if (path == nullptr) {
        record.outcome = "no path";
    } else {
        saved = saveDocument(*doc, record.path, record.params, record.outcome);
    }
    record.result = saved ? 1 : 0;
    if (!call.faulted())
        setReturned(returned, {{TV_RETURN_STATUS, TV_PARAM_INT, saved ? 0 : -1, {}}});
    const std::string outcome = record.outcome;
    if (options.keepRecords)
        saveRecords.push_back(std::move(record));
    return call.result(saved ? 1 : 0, outcome);
}

} // namespace hostsim
