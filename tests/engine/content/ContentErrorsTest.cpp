// What broken content reports, and that it never builds anything.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "engine/platform/ScopedLogCapture.h"
#include "tests/engine/content/ContentTestTypes.h"

namespace content_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// A content root named "content" in a fresh temporary folder, removed at the end.
class TempContent {
public:
    // The process id keeps parallel test processes apart and the counter keeps instances within
    // one process apart, so two of these never share a folder while both are in use.
    TempContent() {
        static std::atomic<int> counter{0};
        m_base = std::filesystem::temp_directory_path() /
                 ("cellstorm-content-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A folder of this name may be left by a killed run whose process id came round again.
        std::filesystem::remove_all(m_base);
        // Creates the base folder and the content folder inside it in one call.
        std::filesystem::create_directories(Root());
    }
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program. A folder that cannot be removed is simply left behind.
    ~TempContent() {
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }
    // A copy would own the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    // Error messages start with the last folder name of the root, here "content", so the expected
    // texts do not depend on the temporary path.
    std::filesystem::path Root() const { return m_base / "content"; }
    // Creates missing parent folders and replaces a file that already exists. The temporary stream
    // is closed at the end of its statement, so the whole text is on disk before a library reads
    // it. A failed write is not reported here.
    void Write(const std::filesystem::path& relative, std::string_view text) const {
        std::filesystem::create_directories((Root() / relative).parent_path());
        std::ofstream(Root() / relative) << text;
    }
    // Keeps the relative path, so a fixture has the same content name here as in the data folder.
    // copy_file throws when the source is missing or the target already exists, so each fixture
    // can be copied only once per folder.
    void CopyFixture(const std::filesystem::path& relative) const {
        std::filesystem::create_directories((Root() / relative).parent_path());
        std::filesystem::copy_file(DataDir() / relative, Root() / relative);
    }

private:
    // The parent of Root(); the destructor removes this folder and not just the content folder in
    // it.
    std::filesystem::path m_base;
};

// A newline at the end adds no empty entry, and empty text gives an empty list, so a load that
// reports nothing cannot match a case that expects lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// One broken scene and the full report it must give. The name also becomes part of the gtest test
// name, so it may hold only letters, digits and underscores, and it must be unique in the table.
struct ErrorCase {
    const char* name;  // the scene file is scenes/NAME.json
    // Written to disk unchanged, so it may be invalid JSON or invalid UTF-8. As a C string it ends
    // at the first zero byte.
    const char* json;
    std::vector<std::string> expected;  // every line of the error, in order
};
// gtest finds this overload through the namespace of ErrorCase and uses it in its messages, which
// would otherwise show the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// Expected lines are ordered: in every_error_of_the_file the bad key of objects[1] precedes the
// bad fields of objects[0], so object keys are checked before component fields. A value too large
// for a float is reported as such even where the field has a range. Byte positions count from 0,
// lines and columns from 1. In too_deep, five levels are open before the first bracket of weights
// at byte 58, so its 60th bracket is level 65, at byte 58 + 59 = 117.
const ErrorCase kErrorCases[] = {
    {"unknown_type",
     R"({"objects": [{"name": "A", "components": [{"type": "Probe"}, {"type": "Prob"}]}]})",
     {R"(content/scenes/unknown_type.json: objects[0].components[1]: unknown component type "Prob" (did you mean "Probe"?))"}},
    {"unknown_field",
     R"({"objects": [{"components": [{"type": "Probe", "sped": 3}]}]})",
     {R"(content/scenes/unknown_field.json: objects[0].components[0].sped: unknown field "sped" on Probe (did you mean "speed"?))"}},
    {"wrong_json_type",
     R"({"objects": [{"components": [{"type": "Probe", "speed": "fast"}]}]})",
     {R"(content/scenes/wrong_json_type.json: objects[0].components[0].speed: expected a number, got a string)"}},
    {"bad_enum_name",
     R"({"objects": [{"components": [{"type": "Probe", "lane": "Center"}]}]})",
     {R"(content/scenes/bad_enum_name.json: objects[0].components[0].lane: unknown value "Center" for Lane; valid values: "Left", "Middle", "Right")"}},
    {"broken_reference",
     R"({"objects": [{"name": "A", "children": [{"name": "B"}], "components": [{"type": "Probe", "target": "A/C"}]}]})",
     {R"(content/scenes/broken_reference.json: objects[0].components[0].target: no object "A/C": "A" has no child "C" (children: "B"))"}},
    {"no_such_component",
     R"({"objects": [{"name": "A", "components": [{"type": "Probe", "partner": "B"}]}, {"name": "B"}]})",
     {R"(content/scenes/no_such_component.json: objects[0].components[0].partner: no component of type Probe on "B")"}},
    {"unknown_prefab",
     R"({"objects": [{"name": "A"}, {"prefab": "unti"}]})",
     {R"(content/scenes/unknown_prefab.json: objects[1].prefab: unknown prefab "unti" (did you mean "unit"?))"}},
    {"missing_required_field",
     R"({"objects": [{"components": [{"type": "Marker"}]}]})",
     {R"(content/scenes/missing_required_field.json: objects[0].components[0]: missing required field "id" of Marker)"}},
    {"unknown_method",
     R"({"objects": [{"name": "A", "components": [{"type": "Door"}, {"type": "Probe", "onHit": [{"target": "A", "method": "Opne"}]}]}]})",
     {R"(content/scenes/unknown_method.json: objects[0].components[1].onHit[0].method: no component on "A" has a method "Opne" (methods there: "Door.Open", "Door.Jam", "Door.Hit"))"}},
    {"bad_override_path",
     R"({"objects": [{"prefab": "blocks/door", "overrides": [{"path": "Fram", "type": "Door"}]}]})",
     {R"(content/scenes/bad_override_path.json: objects[0].overrides[0].path: no object "Fram": "." has no child "Fram" (children: "Frame"))"}},
    {"prefab_cycle",
     R"({"objects": [{"prefab": "loop/a"}]})",
     {R"(content/scenes/prefab_cycle.json: objects[0].prefab: prefab "loop/a" has errors)",
      R"(content/prefabs/loop/a.json: prefab: prefab "loop/b" has errors)",
      "content/prefabs/loop/b.json: prefab: prefab cycle: loop/a \u2192 loop/b \u2192 loop/a"}},
    {"validator",
     R"({"objects": [{"components": [{"type": "Door", "range": [5, 1]}]}]})",
     {R"(content/scenes/validator.json: objects[0].components[0].range: range starts after it ends)"}},
    {"validator_after_override",
     R"({"objects": [{"prefab": "blocks/door", "overrides": [{"type": "Door", "fields": {"range": [9, 2]}}]}]})",
     {R"(content/scenes/validator_after_override.json: objects[0].overrides[0].fields.range: range starts after it ends)"}},
    {"validator_sees_the_prefab_values",  // radius 2 comes from the prefab, the range from the override
     R"({"objects": [{"prefab": "blocks/door", "overrides": [{"type": "Door", "fields": {"range": [1, 1]}}]}]})",
     {R"(content/scenes/validator_sees_the_prefab_values.json: objects[0].overrides[0].fields.radius: the radius does not fit in the range)"}},
    {"unknown_asset",
     R"({"objects": [{"components": [{"type": "Painted", "swatch": "rde"}]}]})",
     {R"(content/scenes/unknown_asset.json: objects[0].components[0].swatch: unknown Material "rde" (did you mean "red"?))"}},
    {"template_validator",
     R"({"objects": [{"name": "Plain"}, {"components": [
         {"type": "Spawner", "block": "#Plain"}, {"type": "Spawner", "block": "unit"}, {"type": "Spawner", "block": "blocks/door"}]}]})",
     {R"(content/scenes/template_validator.json: objects[1].components[0].block: the block template needs a Door on its root)",
      R"(content/scenes/template_validator.json: objects[1].components[1].block: the block template needs a Door on its root)"}},
    {"every_error_of_the_file",
     R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": "x", "lane": "Up"}]}, {"name": "B", "childs": []}]})",
     {R"(content/scenes/every_error_of_the_file.json: objects[1].childs: unknown key "childs" in an object (did you mean "children"?); it takes "name", "tag", "active", "position", "rotation", "scale", "components", "children")",
      R"(content/scenes/every_error_of_the_file.json: objects[0].components[0].speed: expected a number, got a string)",
      R"(content/scenes/every_error_of_the_file.json: objects[0].components[0].lane: unknown value "Up" for Lane; valid values: "Left", "Middle", "Right")"}},
    {"out_of_range_int",
     R"({"objects": [{"components": [{"type": "Probe", "count": 5000}]}]})",
     {R"(content/scenes/out_of_range_int.json: objects[0].components[0].count: 5000 is out of range; this field takes 0 to 1000)"}},
    {"out_of_range_vector",
     R"({"objects": [{"components": [{"type": "Probe", "size": [-1e308, 1]}]}]})",
     {R"(content/scenes/out_of_range_vector.json: objects[0].components[0].size[0]: -1e+308 is too large for this field (at most about 3.4e38))"}},
    {"negative_size",
     R"({"objects": [{"components": [{"type": "Probe", "size": [-1, 1]}]}]})",
     {R"(content/scenes/negative_size.json: objects[0].components[0].size[0]: -1 is out of range; this field takes 0 to 100)"}},
    {"float_overflow",
     R"({"objects": [{"components": [{"type": "Probe", "speed": 1e308}]}]})",
     {R"(content/scenes/float_overflow.json: objects[0].components[0].speed: 1e+308 is too large for this field (at most about 3.4e38))"}},
    {"double_overflow",
     R"({"objects": [{"components": [{"type": "Probe", "speed": 1e400}]}]})",
     {R"(content/scenes/double_overflow.json: invalid JSON: number overflow parsing '1e400')"}},
    {"pose_far_away",
     R"({"objects": [{"position": [0, 0, 2e7]}]})",
     {R"(content/scenes/pose_far_away.json: objects[0].position[2]: 20000000 is out of range; this field takes -1000000 to 1000000)"}},
    {"invalid_utf8",
     "{\"objects\": [{\"name\": \"A\",\n  \"tag\": \"\xff\"}]}",
     {R"(content/scenes/invalid_utf8.json: invalid UTF-8 at byte 37 (line 2, column 11))"}},
    {"too_deep",
     "{\"objects\": [{\"components\": [{\"type\": \"Probe\", \"weights\": "
     "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]}]}",
     {R"(content/scenes/too_deep.json: nested deeper than 64 arrays and objects at byte 117 (line 1, column 118))"}},
    {"invalid_json",
     R"({"objects": [)",
     {"content/scenes/invalid_json.json: invalid JSON: parse error at line 1, column 14: syntax error while "
      "parsing value - "
      "unexpected end of input; expected '[', '{', or a literal"}},
};

// The tests share one content folder on disk, but each has its own registry, library and world, so
// nothing loaded by one case can affect the next. Members are destroyed in reverse order: first
// the world, then the fixture's hold on the library, then the registry.
class ContentErrors : public ::testing::TestWithParam<ErrorCase> {
protected:
    // Runs once before the first case and writes the scenes of the whole table. The copied prefabs
    // and material are needed even by failing cases: "unti" can only suggest "unit", and "rde"
    // only "red", if those files exist.
    static void SetUpTestSuite() {
        s_content = new TempContent();
        s_content->CopyFixture("prefabs/unit.json");
        s_content->CopyFixture("prefabs/blocks/door.json");
        s_content->CopyFixture("materials/red.json");
        // The two prefabs name each other, so loading either one leads back to itself.
        s_content->Write("prefabs/loop/a.json", R"({"prefab": "loop/b"})");
        s_content->Write("prefabs/loop/b.json", R"({"prefab": "loop/a"})");
        for (const ErrorCase& c : kErrorCases)
            s_content->Write(std::string("scenes/") + c.name + ".json", c.json);
    }
    static void TearDownTestSuite() {
        delete s_content;
        s_content = nullptr;
    }

    // The types are registered before the library is built on the registry, and the world gets its
    // scene provider before a test body runs.
    ContentErrors() {
        RegisterTestTypes(registry);
        library = std::make_shared<Library>(s_content->Root(), registry);
        world.SetSceneProvider(library);
    }

    // A pointer rather than an object, so that the folder is made and removed by the suite's
    // set-up and tear-down and not during static initialisation and program exit.
    static TempContent* s_content;
    TypeRegistry registry;
    std::shared_ptr<Library> library;
    World world;
};
TempContent* ContentErrors::s_content = nullptr;

TEST_P(ContentErrors, NameTheFileTheJsonPathAndTheProblemAndBuildNothing) {
    const ErrorCase& c = GetParam();
    ScopedLogCapture capture;
    // Taken after the fixture's world exists and just before the load, so that only objects left
    // over by the failed load can change the count.
    size_t liveBefore = engine::detail::LiveObjectCount();
    std::string error;
    EXPECT_EQ(world.LoadScene(c.name, &error), nullptr);
    // Compares the whole list, so a missing, extra or reordered line fails as well as a wrong
    // text.
    EXPECT_EQ(Lines(error), c.expected);
    EXPECT_THAT(world.GetScenes(), IsEmpty());
    // An empty scene list alone would not show objects that were built and then left outside a
    // scene; the count does.
    EXPECT_EQ(engine::detail::LiveObjectCount(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, ContentErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// Covers both outcomes: the fixtures must pass without a message, and a folder with three broken
// files must give one line for each, in the order scenes, prefabs, levels.
TEST(ContentValidation, ValidateAllCollectsTheProblemsOfEveryFile) {
    TypeRegistry registry;
    RegisterTestTypes(registry);
    {
        Library fixtures(DataDir(), registry);
        std::vector<std::string> errors;
        EXPECT_TRUE(fixtures.ValidateAll(errors));
        EXPECT_THAT(errors, IsEmpty());
    }
    TempContent content;
    content.Write("scenes/main.json", R"({"objects": [{"components": [{"type": "Nope"}]}]})");
    content.Write("prefabs/thing.json", R"({"name": 5})");
    // Leaves out "blocks", which then keeps its default of 0 and fails the level validator rather
    // than a check for required fields.
    content.Write("levels/empty.json", R"({"title": "Empty"})");
    // Its finish names the prefab with the bad name field. The prefab is reported under its own
    // file, and this level adds no line.
    content.Write("levels/fine.json", R"({"title": "Fine", "blocks": 3, "finish": "thing"})");
    Library library(content.Root(), registry);
    std::vector<std::string> errors;
    EXPECT_FALSE(library.ValidateAll(errors));
    EXPECT_THAT(
        errors,
        ElementsAre(R"(content/scenes/main.json: objects[0].components[0]: unknown component type "Nope")",
                    R"(content/prefabs/thing.json: name: expected a string, got a number)",
                    R"(content/levels/empty.json: blocks: a level needs at least one block)"));
}

TEST(ContentValidation, OversizedFilesAreRefusedUnread) {
    TypeRegistry registry;
    RegisterTestTypes(registry);
    TempContent content;
    // The text is well-formed JSON, so size is the only reason to refuse it: 5 * 1048576 letters
    // plus 27 other bytes make 5242907, over the limit of 4194304.
    std::string big = R"({"objects": [{"name": ")" + std::string(5u << 20, 'a') + R"("}]})";
    content.Write("scenes/big.json", big);
    Library library(content.Root(), registry);
    std::string error;
    EXPECT_EQ(library.LoadScene("big", error), nullptr);
    EXPECT_EQ(error, fmt::format("content/scenes/big.json: the file is {} bytes; content files are limited to {}",
                                 big.size(), 4u << 20));
}

// These calls take no error string, so the reason has to be looked up in the log. The root is the
// fixture folder itself, which is why the paths start with "data" here.
TEST(ContentValidation, MissingPrefabsAndAssetsGiveNullAndLogWhy) {
    TypeRegistry registry;
    RegisterTestTypes(registry);
    Library library(DataDir(), registry);
    ScopedLogCapture capture;
    EXPECT_FALSE(library.GetPrefab("nope"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "data/prefabs/nope.json: no such prefab"));
    EXPECT_EQ(library.GetAsset<Level>("nope"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "data/levels/nope.json: no such Level"));
}

}  // namespace
}  // namespace content_test
