// The host's object model: 32-bit ids with the object type in the top 8 bits, an object
// table keyed by id, and one class per kind of object.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/formats/dialog_template.h"
#include "hostsim/formats/document.h"
#include "hostsim/platform/platform.h"

namespace hostsim {

enum class ObjectType : uint8_t {
    Document = TV_OBJECT_DOCUMENT,
    Page = TV_OBJECT_PAGE,
    Dialog = TV_OBJECT_DIALOG,
    DialogItem = TV_OBJECT_DIALOG_ITEM,
    Menu = TV_OBJECT_MENU,
    Command = TV_OBJECT_COMMAND,
    Separator = TV_OBJECT_SEPARATOR,
};

constexpr uint32_t kMaxSerial = 0x00FFFFFF;

constexpr ObjectType TypeOf(TvHostId id)
{
    return static_cast<ObjectType>(id >> 24);
}

constexpr TvHostId MakeId(ObjectType type, uint32_t serial)
{
    return (static_cast<uint32_t>(type) << 24) | (serial & kMaxSerial);
}

class HostObject {
  public:
    explicit HostObject(TvHostId id) : id_(id) {}
    virtual ~HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    TvHostId id() const { return id_; }
    ObjectType type() const { return TypeOf(id_); }

  private:
    TvHostId id_;
};

class Menu final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::Menu;
    using HostObject::HostObject;
    std::string name;
    std::vector<TvHostId> items; // commands and separators, in menu order
};

class Separator final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::Separator;
    using HostObject::HostObject;
    std::string name;
};

class Command final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::Command;
    using HostObject::HostObject;
    int32_t number = 0; // what Command receives when the user chooses it
    std::string name, label, shortcut;
    bool module = false; // added by the module (others are the host's own)
};

class Dialog final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::Dialog;
    using HostObject::HostObject;
    std::string resource;
    std::vector<TvHostId> items;        // by item number
    std::vector<uint8_t> templateBytes; // the template as the module's GetResource gave it
    int32_t defaultItem = -1;           // the companion data's default button
    size_t record = 0;                  // index of its DialogRecord
    int32_t number = 0;                 // dialog number of the modal run
    bool running = false;               // inside RunModalDialog
    bool closed = false;                // CloseObject done; the id no longer answers
};

class DialogItem final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::DialogItem;
    using HostObject::HostObject;
    TvHostId dialog = 0;
    int32_t number = 0;
    ItemKind kind = ItemKind::Label;
    std::string text;
    int32_t state = 0; // check boxes: 1 ticked
    bool enabled = true;
};

class Page final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::Page;
    using HostObject::HostObject;
    TvHostId document = 0;
    PageKind kind = PageKind::Body;
};

class Document final : public HostObject {
  public:
    static constexpr ObjectType kType = ObjectType::Document;
    using HostObject::HostObject;
    std::string path;         // as the module named it
    std::string platformPath; // the file it was read from
    // The folder it was read from, as its name led then: a save beside the document goes
    // into that folder only (none: it could not be told).
    std::optional<platform::FolderId> folder;
    DocumentData data;
    std::vector<TvHostId> pages;     // every page, in document order
    std::vector<TvHostId> bodyPages; // the body page chain
    bool readOnly = false;
    bool visible = false;
    bool byUser = false;  // the user opened it (script `open`, HostOptions::userDocuments)
    bool changed = false; // changed since it was opened or last saved under its own name
};

// Every live object by id. Ids are never reused: each type counts its own serials.
class ObjectTable {
  public:
    // A new object of T, or null when T's ids are used up.
    template <typename T> T* create()
    {
        uint32_t& serial = next_[static_cast<uint8_t>(T::kType)];
        if (serial >= kMaxSerial)
            return nullptr;
        const TvHostId id = MakeId(T::kType, ++serial);
        auto object = std::make_unique<T>(id);
        T* raw = object.get();
        objects_.emplace(id, std::move(object));
        return raw;
    }

    // The live object of that id and class, or null.
    template <typename T> T* find(TvHostId id) const
    {
        if (TypeOf(id) != T::kType)
            return nullptr;
        const auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <typename T> T* findNamed(const std::string& name) const
    {
        const TvHostId first = MakeId(T::kType, 0);
        for (auto it = objects_.lower_bound(first);
             it != objects_.end() && TypeOf(it->first) == T::kType; ++it) {
            auto* object = static_cast<T*>(it->second.get());
            if (object->name == name)
                return object;
        }
        return nullptr;
    }

    bool contains(TvHostId id) const { return objects_.count(id) != 0; }
    // Whether the id was ever handed out (a live object, or one since destroyed).
    bool issued(TvHostId id) const
    {
        const uint32_t serial = id & kMaxSerial;
        return serial != 0 && serial <= next_[static_cast<uint8_t>(TypeOf(id))];
    }
    void destroy(TvHostId id) { objects_.erase(id); }

  private:
    std::map<TvHostId, std::unique_ptr<HostObject>> objects_;
    std::array<uint32_t, 256> next_{};
};

} // namespace hostsim
