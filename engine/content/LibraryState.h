#pragma once
/// Internal to engine/content: the shared state behind a Library (root, registry, parse cache) and
/// the parse functions it runs. Everything here is thread-safe.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/ContentFile.h"
#include "engine/content/TypeRegistry.h"

namespace engine::content::detail {

/// How a parse was reached from the one below it on this thread's stack of parses in progress.
enum class Edge { Root, Instance, Asset, Outline };

struct FileResult {
    std::shared_ptr<const ContentFile> file;     // null when there were errors
    std::shared_ptr<const PrefabSource> source;  // builds the whole file
    std::vector<std::string> errors;
    bool missing = false;
};

struct AssetResult {
    std::shared_ptr<const void> record;  // null when there were errors
    std::vector<std::string> errors;
    bool missing = false;
};

class LibraryState : public std::enable_shared_from_this<LibraryState> {
public:
    LibraryState(std::filesystem::path root, const TypeRegistry& registry);

    const TypeRegistry& registry;
    const std::filesystem::path root;

    std::shared_ptr<const FileResult> SceneFile(const std::string& name);
    /// A prefab file reached through `edge`. `cycle` is set (and nothing parsed) when this would be
    /// an instance cycle.
    std::shared_ptr<const FileResult> PrefabFile(const std::string& name, Edge edge,
                                                 std::string* cycle = nullptr);
    std::shared_ptr<const AssetResult> AssetFile(const AssetTypeInfo& kind, const std::string& name,
                                                 std::string* cycle = nullptr);
    bool InProgressOnThisThread(const std::string& prefabName) const;

    bool PrefabExists(const std::string& name) const;
    /// A template handle for a field: resolved (and parsed if needed) when first built or inspected.
    Prefab LinkPrefab(const std::string& name);

    /// Names of the JSON files below a folder of the root, without ".json", sorted.
    std::vector<std::string> List(const std::filesystem::path& folder) const;
    /// How a file below the root appears in messages: "content/scenes/run.json".
    std::string Display(const std::filesystem::path& relative) const;

    /// A non-JSON file below the root, read by `load` once and cached with its outcome.
    std::shared_ptr<const void> OtherFile(const std::string& relative, ParseContext::FileLoader load,
                                          std::string& problem);

    void Clear();

private:
    std::string m_label;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const FileResult>> m_scenes;
    std::map<std::string, std::shared_ptr<const FileResult>> m_prefabs;
    std::map<std::string, std::shared_ptr<const AssetResult>> m_assets;  // "Kind/name"
    struct OtherResult {
        std::shared_ptr<const void> value;
        std::string problem;
    };
    std::map<std::string, OtherResult> m_otherFiles;  // by path below the root
};

/// A usable content name: non-empty, "/"-separated, no empty, "." or ".." parts, no backslash.
bool IsValidName(std::string_view name);

/// Reads and parses a JSON file (comments allowed); reports into errors on failure.
std::optional<Json> ReadJsonFile(const std::filesystem::path& path, ErrorSink& errors);

/// The parsers (ContentParser.cpp). They fill `file` / return the record, reporting into errors.
void ParseSceneJson(LibraryState& library, const Json& json, ContentFile& file, ErrorSink& errors);
void ParsePrefabJson(LibraryState& library, const Json& json, ContentFile& file, ErrorSink& errors);
std::shared_ptr<void> ParseAssetJson(LibraryState& library, const AssetTypeInfo& kind, const Json& json,
                                     ErrorSink& errors);

}  // namespace engine::content::detail
