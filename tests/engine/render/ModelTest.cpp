// Model files: the shipped .glb files load into usable meshes, and a model field that names a
// missing or broken file is a content error of the file naming it, with the model's name in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/render/Model.h"
#include "engine/render/RenderTypes.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The content folder comes from a macro set by the build, so the tests read the real models
// whatever the working directory is.
const fs::path kContent = CELLSTORM_CONTENT_DIR;

// A file that can't be opened gives an empty string rather than an error, so a caller that needs
// the content must check for that.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a loader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ModelFiles, EveryShippedModelLoadsWithTrianglesUnitNormalsAndShowableColours) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kContent / "models")) {
        if (entry.path().extension() == ".glb") files.push_back(entry.path());
    }
    // Guards against a wrong or nearly empty folder, where the loop below would pass with little
    // or nothing to check.
    ASSERT_GE(files.size(), 20u)
        << "a model for every cell, enemy, boss, building, door, hazard, tunnel and body part";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string error;
        ModelRef model = LoadModelFile(file, error);
        ASSERT_TRUE(model) << error;
        EXPECT_GT(model->TriangleCount(), 0u);
        EXPECT_LE(model->vertices.size(), Model::kMaxVertices);
        // Width and height must be positive; depth is left unchecked.
        EXPECT_GT(model->bounds.Size().x, 0.0f);
        EXPECT_GT(model->bounds.Size().y, 0.0f);
        // An index equal to the vertex count is already one past the end, hence the strict
        // comparison.
        for (uint16_t i : model->indices) ASSERT_LT(i, model->vertices.size());
        for (const ModelVertex& v : model->vertices) {
            ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
            for (int c = 0; c < 3; ++c) {
                ASSERT_GE(v.color[c], 0.0f);
                ASSERT_LE(v.color[c], 1.3f) << "colours stay near the displayable range";
            }
        }
    }
}

// Gives each test a content folder of its own under the temp directory and a registry that knows
// the render types, which the loader needs to understand the MeshRenderer in the prefab. The
// folder is removed both before and after a test.
class ModelFields : public ::testing::Test {
protected:
    ModelFields() {
        RegisterRenderTypes(registry);
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("cellstorm_models_" + std::to_string(::getpid()));
        // Clears what an aborted run with the same process id may have left behind.
        fs::remove_all(root);
    }
    ~ModelFields() override { fs::remove_all(root); }

    // A prefab whose renderer names `model`; the problems of loading it.
    std::vector<std::string> LoadPrefabNaming(const std::string& model) {
        WriteBytes(
            root / "prefabs/thing.json",
            R"({"name": "Thing", "components": [{"type": "MeshRenderer", "model": ")" + model + R"("}]})");
        // The prefab keeps the same name while its file is rewritten for each case, so a new
        // Library is built per call; one that remembered the previous prefab would hide the
        // change.
        content::Library library(root, registry);
        std::vector<std::string> errors;
        Prefab prefab = library.GetPrefab("thing", errors);
        if (prefab) return {};
        // An empty list means success to the caller, so a failure that reported nothing is turned
        // into a placeholder message instead of passing as a good load.
        return errors.empty() ? std::vector<std::string>{"(failed without a message)"} : errors;
    }

    content::TypeRegistry registry;
    fs::path root;
};

TEST_F(ModelFields, AGoodFileLoadsAndABadOneIsAnErrorNamingBothFiles) {
    const std::string good = ReadBytes(kContent / "models/cell.glb");
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        std::string name;      // as the prefab names it
        std::string bytes;     // written to models/<name>; empty: no file
        const char* mentions;  // expected in the message besides the prefab's file
    };
    // The last two cases do write a valid model to the named path, so the refusal has to come from
    // the name and not from a missing file. "../prefabs/thing.glb" lands beside the prefab,
    // outside models.
    const Case cases[] = {
        {"a good file", "cell.glb", good, nullptr},
        {"in a subfolder", "props/cell.glb", good, nullptr},
        {"missing", "gone.glb", "", "models/gone.glb: no such file"},
        {"not glTF at all", "noise.glb", std::string(200, '\x5a'), "models/noise.glb"},
        {"cut short", "half.glb", good.substr(0, good.size() / 2), "models/half.glb"},
        {"a glTF without triangles", "empty.gltf", R"({"asset": {"version": "2.0"}})",
         "models/empty.gltf: has no triangles"},
        {"not a model file name", "cell.obj", good, "not a model file name"},
        {"outside the models folder", "../prefabs/thing.glb", good, "not a model file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty()) WriteBytes(root / "models" / c.name, c.bytes);
        std::vector<std::string> errors = LoadPrefabNaming(c.name);
        if (!c.mentions) {
            // The message is only evaluated when the check fails, that is when errors is not
            // empty, so front() has an element to return.
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        // This must stop the test on a mismatch, since the lines below read errors[0]. It also
        // demands that one broken model is reported once.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("prefabs/thing.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("components[0].model"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << errors[0];
    }
}

}  // namespace

namespace {

// A one-triangle glTF beside its buffer file: three positions (36 bytes) then three 16-bit indices
// (6 bytes, padded to 8), with the byte lengths its two buffer views declare.
fs::path WriteTriangle(const fs::path& dir, size_t positionViewBytes, size_t indexViewBytes) {
    std::string bin;
    auto put = [&bin](const void* p, size_t n) { bin.append(static_cast<const char*>(p), n); };
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The fourth index is the padding: 36 bytes of positions plus 8 here make the 44 that the JSON
    // declares for the buffer.
    const uint16_t indices[4] = {0, 1, 2, 0};
    put(positions, sizeof positions);
    put(indices, sizeof indices);
    WriteBytes(dir / "tri.bin", bin);
    // Only the two view lengths vary. The index view starts at byte 36 whatever length the
    // position view claims, so a wrong length does not move the data.
    const std::string gltf = R"({"asset": {"version": "2.0"},
        "buffers": [{"uri": "tri.bin", "byteLength": 44}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
                             std::to_string(positionViewBytes) + R"(},
                        {"buffer": 0, "byteOffset": 36, "byteLength": )" +
                             std::to_string(indexViewBytes) + R"(}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]},
                      {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
    WriteBytes(dir / "tri.gltf", gltf);
    // The buffer is named by a relative uri, so tri.bin has to stay in the same folder as the
    // returned file.
    return dir / "tri.gltf";
}

TEST(ModelAccessors, EveryAccessorStaysInsideItsBufferView) {
    struct Case {
        const char* what;
        size_t positionViewBytes, indexViewBytes;
        const char* problem;  // null: loads
    };
    // Three positions of 12 bytes need 36, and a view of 24 holds two. Three 16-bit indices need 6
    // bytes, and a view of 4 holds two.
    const Case cases[] = {
        {"views that hold their elements", 36, 6, nullptr},
        // The buffer goes on past both views, so only the views' own lengths can tell.
        {"positions past their view", 24, 6, "accessor 0 reaches past the end of its buffer"},
        {"indices past their view", 36, 4, "index accessor 1 reaches past the end of its buffer"},
    };
    const fs::path dir = fs::temp_directory_path() / ("cellstorm_accessors_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so the files read are the ones WriteTriangle has
        // just made.
        fs::remove_all(dir);
        std::string error;
        ModelRef model = LoadModelFile(WriteTriangle(dir, c.positionViewBytes, c.indexViewBytes), error);
        if (!c.problem) {
            ASSERT_TRUE(model) << error;
            EXPECT_EQ(model->TriangleCount(), 1u);
        } else {
            EXPECT_FALSE(model);
            // The whole text is compared, so rewording the loader's message means changing the
            // table too.
            EXPECT_EQ(error, c.problem);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
