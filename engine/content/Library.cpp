/*
 * Turns names into parsed scenes, prefabs, assets and other files, and caches the outcome of a
 * completed load, failures included. Library is a thin front over a shared LibraryState. Its
 * scene, prefab and asset loaders look in the cache under the mutex, push a frame on a per-thread
 * stack, check the name and the file, parse with the mutex released, and lock again to store the
 * result. A load started during another on the same thread nests on that stack, which is how a
 * file that leads back to itself is noticed. Template fields get a LinkedPrefabSource instead,
 * which holds only a name and looks it up on demand.
 */
#include "engine/content/Library.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/content/JsonText.h"
#include "engine/content/LibraryState.h"
#include "engine/platform/Log.h"

namespace engine::content {
namespace detail {
namespace {

// The parses in progress on this thread, innermost last: cycle detection without shared state.
struct Frame {
    // Only compared, never followed: two libraries may hold the same key without forming a loop.
    const LibraryState* library;
    std::string key;
    std::string name;
    // How this file was reached from the frame before it; PrefabFile reads it to tell instance
    // loops from other loops.
    Edge edge;
};
thread_local std::vector<Frame> t_parsing;

// Ties a frame to a scope, so it is popped on every way out, exceptions included. Guards must end
// in reverse order of creation, since the destructor removes whatever frame is last; a copy would
// pop a frame it never pushed.
class FrameGuard {
public:
    FrameGuard(const LibraryState* library, std::string key, std::string name, Edge edge) {
        t_parsing.push_back({library, std::move(key), std::move(name), edge});
    }
    ~FrameGuard() { t_parsing.pop_back(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
};

/// Index of the frame parsing `key` for this library, or -1.
int FindFrame(const LibraryState* library, const std::string& key) {
    // Searches from the innermost frame, because a prefab can be on the stack twice and the loop
    // to judge is the shortest one.
    for (size_t i = t_parsing.size(); i-- > 0;) {
        if (t_parsing[i].library == library && t_parsing[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

// Spells out a loop for a message: with a and b on the stack from `frame` on and a requested
// again, the result is "a → b → a".
std::string ChainFrom(int frame, const std::string& name) {
    std::string out;
    for (size_t i = static_cast<size_t>(frame); i < t_parsing.size(); ++i) {
        out += t_parsing[i].name;
        out += " \u2192 ";
    }
    return out + name;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

/// A template field's prefab, found through the library when first built or inspected (so a
/// prefab may hold a template of itself, and field references never make parse cycles).
class LinkedPrefabSource final : public PrefabSource, public OutlineProvider {
public:
    // The reference is weak because a strong one, held by content in the library's own cache,
    // would keep the library alive through itself.
    LinkedPrefabSource(std::weak_ptr<LibraryState> library, std::string name)
        : m_library(std::move(library)), m_name(std::move(name)) {}

    const std::string& GetName() const override { return m_name; }

    // Looks the prefab up on each build, so a build after Clear reads the file again. The locked
    // pointer keeps the library alive until the build is done.
    GameObject* Build(World& world, Scene& scene, Transform* parent) const override {
        auto library = m_library.lock();
        if (!library) {
            Log::Error("Cannot build prefab '{}': its content library was destroyed", m_name);
            return nullptr;
        }
        auto result = library->PrefabFile(m_name, Edge::Root);
        if (!result || !result->source) {
            Log::Error("Cannot build prefab '{}':\n{}", m_name,
                       result ? Join(result->errors) : "prefab cycle");
            return nullptr;
        }
        return result->source->Build(world, scene, parent);
    }

    std::shared_ptr<const ObjectOutline> Outline() const override {
        auto library = m_library.lock();
        // A prefab still being parsed on this thread has no finished outline yet, so the answer is
        // null rather than a nested parse of the same file.
        if (!library || library->InProgressOnThisThread(m_name)) return nullptr;
        auto result = library->PrefabFile(m_name, Edge::Outline);
        if (!result || !result->file || !result->file->outline || result->file->outline->empty())
            return nullptr;
        // Points at the first element but shares ownership of the whole outline, so the elements
        // after it stay alive too, even if the cache is cleared.
        return std::shared_ptr<const ObjectOutline>(result->file->outline, &result->file->outline->front());
    }

private:
    std::weak_ptr<LibraryState> m_library;
    std::string m_name;
};

}  // namespace

// Names become paths below a content folder, with '/' as the one separator accepted. "blocks/road"
// passes; an empty name, "../road" and anything with a backslash do not.
bool IsValidName(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos) return false;
    size_t pos = 0;
    while (true) {
        size_t slash = name.find('/', pos);
        std::string_view part =
            name.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        // An empty part comes from a leading, trailing or doubled slash, as in "/a", "a/" or
        // "a//b".
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        pos = slash + 1;
    }
}

std::optional<Json> ReadJsonFile(const std::filesystem::path& path, ErrorSink& errors) {
    const JsonLimits limits;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Refuses a large file before reading it into memory. If the size cannot be had, the open
    // below decides, and ParseJsonText applies the same limit to the bytes actually read.
    if (!ec && size > limits.maxBytes) {
        errors.Error(fmt::format("the file is {} bytes; content files are limited to {}", size, limits.maxBytes));
        return std::nullopt;
    }
    // Binary mode keeps the bytes as they are on disk, so offsets in messages match the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.Error("cannot read the file");
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file leaves the text empty, which the parser then refuses as invalid JSON.
    text << in.rdbuf();
    std::string problem;
    std::optional<Json> json = ParseJsonText<Json>(text.str(), problem, limits);
    if (!json) errors.Error(problem);
    return json;
}

LibraryState::LibraryState(std::filesystem::path rootFolder, const TypeRegistry& types)
    : registry(types), root(std::move(rootFolder)) {
    // The label is the last folder name of the root. "data/content" gives "content" at once;
    // "data/content/" has an empty filename, so the parent path supplies it; a bare "/" has
    // neither and is used whole.
    std::filesystem::path normal = root.lexically_normal();
    m_label = normal.filename().string();
    if (m_label.empty()) m_label = normal.parent_path().filename().string();
    if (m_label.empty()) m_label = normal.string();
}

// Builds the file name shown in messages, such as "content/prefabs/blocks/road.json", with forward
// slashes on every platform and without the folders above the root.
std::string LibraryState::Display(const std::filesystem::path& relative) const {
    return m_label + "/" + relative.generic_string();
}

// Returns names in the form the loaders take, relative to the folder and without extension. A
// missing folder gives an empty list.
std::vector<std::string> LibraryState::List(const std::filesystem::path& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::path dir = root / folder;
    if (!std::filesystem::is_directory(dir, ec)) return out;
    // The error_code forms keep the walk from throwing on a file system error; if advancing fails,
    // the names found so far are returned.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::end(it); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        std::filesystem::path relative = it->path().lexically_relative(dir);
        // Drops only the last extension: "blocks/road.v2.json" becomes "blocks/road.v2".
        relative.replace_extension();
        out.push_back(relative.generic_string());
    }
    // Directory order is unspecified, so sorting makes the result the same on every run.
    std::sort(out.begin(), out.end());
    return out;
}

// Asks the disk, not the cache, and counts a file system error as absent. The name is not
// validated here; PrefabFile does that first.
bool LibraryState::PrefabExists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(root / "prefabs" / (name + ".json"), ec);
}

bool LibraryState::InProgressOnThisThread(const std::string& prefabName) const {
    // The key must be built exactly as in PrefabFile, or the frame is not found.
    return FindFrame(this, "prefabs/" + prefabName) >= 0;
}

// Opens no file and checks nothing, so a wrong name shows up only when the prefab is built.
// weak_from_this works only while a shared_ptr owns this object, which Library ensures with
// make_shared.
Prefab LibraryState::LinkPrefab(const std::string& name) {
    return Prefab(std::make_shared<LinkedPrefabSource>(weak_from_this(), name));
}

// Returns a result that is never null; failure shows as an empty source with messages in errors.
// Failures are cached too, so a corrected file is read again only after Clear.
std::shared_ptr<const FileResult> LibraryState::SceneFile(const std::string& name) {
    std::string key = "scenes/" + name;
    {
        // The lock ends with this block: the parse is handed this state, and a nested load from it
        // must be able to take the mutex.
        std::lock_guard lock(m_mutex);
        if (auto it = m_scenes.find(name); it != m_scenes.end()) return it->second;
    }
    FrameGuard frame(this, key, name, Edge::Root);
    auto result = std::make_shared<FileResult>();
    std::filesystem::path relative = key + ".json";
    ErrorSink errors(Display(relative));
    std::error_code ec;
    if (!IsValidName(name)) {
        errors.Error("invalid scene name \"" + name + "\"");
        result->missing = true;
    } else if (!std::filesystem::is_regular_file(root / relative, ec)) {
        errors.Error("no such scene");
        result->missing = true;
    } else if (auto json = ReadJsonFile(root / relative, errors)) {
        auto file = std::make_shared<ContentFile>();
        file->kind = ContentFile::Kind::Scene;
        file->name = name;
        file->display = errors.File();
        file->registry = &registry;
        ParseSceneJson(*this, *json, *file, errors);
        // File and source are set together and only without errors, so callers need test only one
        // of them.
        if (!errors.HasErrors()) {
            result->file = file;
            result->source = std::make_shared<FileSource>(file);
        }
    }
    result->errors = errors.Messages();
    std::lock_guard lock(m_mutex);
    // If another thread stored this scene meanwhile, emplace keeps that result and drops ours, so
    // all callers share one.
    return m_scenes.emplace(name, std::move(result)).first->second;
}

// Returns null, caching nothing, in two cases only: an Instance request that closes a loop of
// instances, with the chain in `cycle`, or an Outline request for a prefab already being parsed. A
// Root request therefore gets a result, though it may hold errors.
std::shared_ptr<const FileResult> LibraryState::PrefabFile(const std::string& name, Edge edge,
                                                           std::string* cycle) {
    std::string key = "prefabs/" + name;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_prefabs.find(name); it != m_prefabs.end()) return it->second;
    }
    if (int frame = FindFrame(this, key); frame >= 0) {
        // Only a loop of instances is a cycle; a loop through a template lookup parses the prefab again.
        bool instancesOnly = edge == Edge::Instance;
        // Starts after the matching frame, whose own edge leads into the loop and is not part of
        // it. With a, then b entered as an instance, an Instance request for a is a cycle; had b
        // been entered as Root, it would not be.
        for (size_t i = static_cast<size_t>(frame) + 1; i < t_parsing.size(); ++i) {
            instancesOnly = instancesOnly && t_parsing[i].edge == Edge::Instance;
        }
        if (instancesOnly) {
            if (cycle) *cycle = ChainFrom(frame, name);
            return nullptr;
        }
        // An outline is optional to its caller, so null ends the loop here instead of parsing the
        // file again.
        if (edge == Edge::Outline) return nullptr;
    }
    FrameGuard frame(this, key, name, edge);
    auto result = std::make_shared<FileResult>();
    std::filesystem::path relative = key + ".json";
    ErrorSink errors(Display(relative));
    if (!IsValidName(name)) {
        errors.Error("invalid prefab name \"" + name + "\"");
        result->missing = true;
    } else if (!PrefabExists(name)) {
        errors.Error("no such prefab");
        result->missing = true;
    } else if (auto json = ReadJsonFile(root / relative, errors)) {
        auto file = std::make_shared<ContentFile>();
        file->kind = ContentFile::Kind::Prefab;
        file->name = name;
        file->display = errors.File();
        file->registry = &registry;
        ParsePrefabJson(*this, *json, *file, errors);
        if (!errors.HasErrors()) {
            result->file = file;
            result->source = std::make_shared<FileSource>(file);
        }
    }
    result->errors = errors.Messages();
    std::lock_guard lock(m_mutex);
    // When a prefab was parsed again inside its own parse, the inner call stored first, and the
    // outer call returns that result too.
    return m_prefabs.emplace(name, std::move(result)).first->second;
}

// Keys include the kind's folder, so two kinds in different folders can use the same name. Unlike
// PrefabFile, a loop is refused whatever edges it runs through, and comes back as a result with an
// error, not as null.
std::shared_ptr<const AssetResult> LibraryState::AssetFile(const AssetTypeInfo& kind, const std::string& name,
                                                           std::string* cycle) {
    std::string key = kind.Folder() + "/" + name;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_assets.find(key); it != m_assets.end()) return it->second;
    }
    if (int frame = FindFrame(this, key); frame >= 0) {
        if (cycle) *cycle = ChainFrom(frame, name);
        // This result is not cached: it describes one request made in mid-parse, while the outer
        // call for the same key will still store its own.
        auto result = std::make_shared<AssetResult>();
        result->errors.push_back(Display(key + ".json") + ": asset cycle: " + ChainFrom(frame, name));
        return result;
    }
    FrameGuard frame(this, key, name, Edge::Asset);
    auto result = std::make_shared<AssetResult>();
    std::filesystem::path relative = key + ".json";
    ErrorSink errors(Display(relative));
    std::error_code ec;
    if (!IsValidName(name)) {
        errors.Error("invalid " + kind.Kind() + " name \"" + name + "\"");
        result->missing = true;
    } else if (!std::filesystem::is_regular_file(root / relative, ec)) {
        errors.Error("no such " + kind.Kind());
        result->missing = true;
    } else if (auto json = ReadJsonFile(root / relative, errors)) {
        std::shared_ptr<void> record = ParseAssetJson(*this, kind, *json, errors);
        // A record that came with errors is dropped, so a non-null record means the file had none.
        if (!errors.HasErrors()) result->record = std::move(record);
    }
    result->errors = errors.Messages();
    std::lock_guard lock(m_mutex);
    return m_assets.emplace(key, std::move(result)).first->second;
}

// Caches files read by a caller's loader. The key is the path alone, so requests for one path must
// agree on the type behind the void pointer: a later loader is not run. `problem` is overwritten
// each time, and becomes empty if the load reported nothing.
std::shared_ptr<const void> LibraryState::OtherFile(const std::string& relative,
                                                    ParseContext::FileLoader load, std::string& problem) {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_otherFiles.find(relative);
        if (it != m_otherFiles.end()) {
            problem = it->second.problem;
            return it->second.value;
        }
    }
    // Read outside the lock: two threads may both read a new file, and the first one kept wins.
    OtherResult result;
    std::error_code ec;
    std::filesystem::path path = root / relative;
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.problem = "no such file";
    } else {
        result.value = load(path, result.problem);
        // Gives every null value a reason, even when the loader left none.
        if (!result.value && result.problem.empty()) result.problem = "cannot be read";
    }
    std::lock_guard lock(m_mutex);
    // The reference points into the map, so both fields are copied out while the lock is still
    // held.
    const OtherResult& kept = m_otherFiles.emplace(relative, std::move(result)).first->second;
    problem = kept.problem;
    return kept.value;
}

// Drops the cache's references only; results that callers still hold stay valid.
void LibraryState::Clear() {
    std::lock_guard lock(m_mutex);
    m_otherFiles.clear();
    m_scenes.clear();
    m_prefabs.clear();
    m_assets.clear();
}

}  // namespace detail

// ---------------------------------------------------------------- Library

Library::Library(std::filesystem::path root, const TypeRegistry& registry)
    : m_state(std::make_shared<detail::LibraryState>(std::move(root), registry)) {}

Library::~Library() = default;

const std::filesystem::path& Library::Root() const {
    return m_state->root;
}
const TypeRegistry& Library::Registry() const {
    return m_state->registry;
}

std::shared_ptr<const PrefabSource> Library::LoadScene(const std::string& name, std::string& error) const {
    auto result = m_state->SceneFile(name);
    if (!result->source) {
        error = detail::Join(result->errors);
        return nullptr;
    }
    return result->source;
}

// Logs on each failed call, even when the failure comes from the cache.
Prefab Library::GetPrefab(const std::string& name) const {
    std::vector<std::string> errors;
    Prefab prefab = GetPrefab(name, errors);
    if (!prefab) Log::Error("Cannot load prefab '{}':\n{}", name, detail::Join(errors));
    return prefab;
}

Prefab Library::GetPrefab(const std::string& name, std::vector<std::string>& errors) const {
    auto result = m_state->PrefabFile(name, detail::Edge::Root);
    if (!result || !result->source) {
        // Appends, leaving messages already in the caller's list in place.
        if (result) errors.insert(errors.end(), result->errors.begin(), result->errors.end());
        return {};
    }
    return Prefab(result->source);
}

std::shared_ptr<const void> Library::GetAssetRecord(std::type_index type, const std::string& name,
                                                    std::vector<std::string>* errors) const {
    std::vector<std::string> problems;
    std::shared_ptr<const void> record;
    // The C++ type selects the kind, which is what lets GetAsset cast the void record back to T.
    if (const AssetTypeInfo* kind = m_state->registry.FindAsset(type)) {
        auto result = m_state->AssetFile(*kind, name);
        record = result->record;
        problems = result->errors;
    } else {
        problems.push_back("no asset kind is registered for this C++ type");
    }
    if (!record) {
        if (errors) {
            errors->insert(errors->end(), problems.begin(), problems.end());
        } else {
            Log::Error("Cannot load asset '{}':\n{}", name, detail::Join(problems));
        }
    }
    return record;
}

std::vector<std::string> Library::ListAssets(std::string_view kind) const {
    const AssetTypeInfo* info = m_state->registry.FindAsset(kind);
    return info ? m_state->List(info->Folder()) : std::vector<std::string>{};
}

std::vector<std::string> Library::ListScenes() const {
    return m_state->List("scenes");
}
std::vector<std::string> Library::ListPrefabs() const {
    return m_state->List("prefabs");
}

// Loads everything through the normal caches, so files loaded earlier are not read again. The set
// starts with the caller's messages: one already listed is not added twice, and the return value
// reflects only what this call added.
bool Library::ValidateAll(std::vector<std::string>& errors) const {
    std::set<std::string> seen(errors.begin(), errors.end());
    size_t before = errors.size();
    auto add = [&](const std::vector<std::string>& problems) {
        for (const std::string& p : problems) {
            if (seen.insert(p).second) errors.push_back(p);
        }
    };
    for (const std::string& name : ListScenes()) add(m_state->SceneFile(name)->errors);
    // No null check is needed, since a Root request does not return null.
    for (const std::string& name : ListPrefabs()) add(m_state->PrefabFile(name, detail::Edge::Root)->errors);
    for (const AssetTypeInfo* kind : m_state->registry.AssetTypes()) {
        for (const std::string& name : m_state->List(kind->Folder()))
            add(m_state->AssetFile(*kind, name)->errors);
    }
    return errors.size() == before;
}

void Library::ClearCache() {
    m_state->Clear();
}

}  // namespace engine::content
