#pragma once
/// The content below one root folder: scenes, prefabs and asset records, parsed on first use and
/// cached (a file is parsed once per library, from any thread).
///
///     auto library = std::make_shared<content::Library>("content", content::TypeRegistry::Global());
///     world.SetSceneProvider(library);
///     world.LoadSceneAsync("run");
///     Prefab road = library->GetPrefab("blocks/road");
///     std::shared_ptr<const LevelData> level = library->GetAsset<LevelData>("level_01");
///
/// Layout below the root: scenes/NAME.json, prefabs/**/NAME.json (named by their path below
/// prefabs/ without ".json": "blocks/road"), and FOLDER/**/NAME.json for each registered asset kind.
/// Keep the library (and its registry) alive while content from it is in use: template fields
/// reach their prefabs through it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/content/TypeRegistry.h"
#include "engine/core/Scene.h"

namespace engine::content {

namespace detail {
class LibraryState;
}

class Library final : public SceneProvider {
public:
    explicit Library(std::filesystem::path root, const TypeRegistry& registry);
    ~Library() override;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::filesystem::path& Root() const;
    const TypeRegistry& Registry() const;

    /// SceneProvider: parses and validates scenes/NAME.json (and everything it uses). Thread-safe,
    /// touches no live object. On failure returns null and sets error to every problem, one a line.
    std::shared_ptr<const PrefabSource> LoadScene(const std::string& name, std::string& error) const override;

    /// The template of prefabs/NAME.json; a null Prefab, with the problems logged, if it is missing
    /// or has errors.
    Prefab GetPrefab(const std::string& name) const;
    /// Same, handing the problems back instead of logging them.
    Prefab GetPrefab(const std::string& name, std::vector<std::string>& errors) const;

    /// The record FOLDER/NAME.json of T's asset kind; null, with the problems logged, if missing or bad.
    template <class T>
    std::shared_ptr<const T> GetAsset(const std::string& name) const {
        return std::static_pointer_cast<const T>(GetAssetRecord(typeid(T), name, nullptr));
    }
    /// The record for a C++ type registered as an asset kind; problems go to errors (or the log when null).
    std::shared_ptr<const void> GetAssetRecord(std::type_index type, const std::string& name,
                                               std::vector<std::string>* errors) const;

    /// Names of the assets of a kind (e.g. "Level"), sorted; empty for an unknown kind.
    std::vector<std::string> ListAssets(std::string_view kind) const;
    std::vector<std::string> ListScenes() const;
    std::vector<std::string> ListPrefabs() const;

    /// Parses every scene, prefab and asset; appends every problem to errors. True when there were none.
    bool ValidateAll(std::vector<std::string>& errors) const;

    /// Forgets every parsed file (the next use reads the files again). Live objects are unaffected.
    void ClearCache();

private:
    std::shared_ptr<detail::LibraryState> m_state;
};

}  // namespace engine::content
