/*
 * Moves a navigation controller between named nodes and checks which screens are active, which
 * actions run and what the listener hears. The fixture maps four nodes onto three screens, so two
 * nodes share one. Show actions write to a journal that includes the screens active at that
 * moment, which makes the order of switching and running visible. The last test looks controllers
 * up by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/ScopedLogCapture.h"
#include "engine/ui/Navigation.h"
#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace engine::ui;

namespace {

class NavigationTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        GameObject* canvas = MakeCanvas();
        for (const char* name : {"HomeScreen", "ShopScreen", "SettingsScreen"}) {
            screens.push_back(MakeElement(canvas, name, {540, 960}, {1080, 1920}));
        }
        // Named differently from controllerName below, so a lookup of "Main Controller" can only
        // succeed through that field.
        GameObject* holder = world.CreateGameObject("Navigation", &canvas->transform());
        nav = holder->AddComponent<NavigationController>();
        nav->controllerName = "Main Controller";
        nav->AddNode("Home", screens[0]);
        nav->AddNode("Shop", screens[1], {[this] { Journal("shop 1"); }, [this] { Journal("shop 2"); }});
        nav->AddNode("Settings", screens[2]);
        nav->AddNode("ShopOffers", screens[1]);  // a second node on the shop screen
    }
    // Joins the names of the active screens without a separator. If Home were still shown while a
    // Shop action ran, the entry would end in "HomeScreenShopScreen" and the comparison would
    // fail.
    void Journal(const std::string& what) {
        std::string active;
        for (GameObject* s : screens) {
            if (s->IsActiveSelf()) active += s->GetName();
        }
        ran.push_back(what + " sees " + active);
    }
    std::vector<std::string> ActiveScreens() const {
        std::vector<std::string> out;
        for (GameObject* s : screens) {
            if (s->IsActiveSelf()) out.push_back(s->GetName());
        }
        return out;
    }
    std::vector<GameObject*> screens;
    NavigationController* nav = nullptr;
    std::vector<std::string> ran;
};

TEST_F(NavigationTest, GoingToANodeShowsExactlyItsScreenThenRunsItsShowActions) {
    std::vector<std::string> heard;
    Ui().SetNavigationListener(
        [&](const std::string& c, const std::string& n) { heard.push_back(c + ": " + n); });

    ASSERT_TRUE(nav->GoToNode("Shop"));
    EXPECT_EQ(ActiveScreens(), (std::vector<std::string>{"ShopScreen"}));
    EXPECT_EQ(ran, (std::vector<std::string>{"shop 1 sees ShopScreen", "shop 2 sees ShopScreen"}));
    EXPECT_EQ(nav->GetCurrentNode(), "Shop");

    ASSERT_TRUE(nav->GoToNode("Settings"));
    EXPECT_EQ(ActiveScreens(), (std::vector<std::string>{"SettingsScreen"}));
    ASSERT_TRUE(nav->GoToNode("ShopOffers"));
    EXPECT_EQ(ActiveScreens(), (std::vector<std::string>{"ShopScreen"})) << "a shared screen stays shown";
    EXPECT_EQ(ran.size(), 2u) << "only the Shop node has actions";
    EXPECT_EQ(heard, (std::vector<std::string>{"Main Controller: Shop", "Main Controller: Settings",
                                               "Main Controller: ShopOffers"}));

    ScopedLogCapture log;
    // An unknown node is refused before anything changes: the current node and the active screen
    // stay as they were, and the error names the node asked for.
    EXPECT_FALSE(nav->GoToNode("Nowhere"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
    EXPECT_EQ(nav->GetCurrentNode(), "ShopOffers");
    EXPECT_EQ(ActiveScreens(), (std::vector<std::string>{"ShopScreen"}));
}

TEST_F(NavigationTest, ControllersAreFoundByNameEvenWhenInactive) {
    EXPECT_EQ(NavigationController::Find(world, "Main Controller"), nav);
    nav->gameObject().SetActive(false);
    EXPECT_EQ(NavigationController::Find(world, "Main Controller"), nav);

    // Its controllerName is never set, which is what makes the lookup use the object's name.
    auto* unnamed = world.CreateGameObject("Shop Controller")->AddComponent<NavigationController>();
    EXPECT_EQ(NavigationController::Find(world, "Shop Controller"), unnamed)
        << "falls back to the object name";
    EXPECT_EQ(NavigationController::Find(world, "Other Controller"), nullptr);

    world.Destroy(&nav->gameObject());
    // The destruction is complete after this tick. The fixture's nav pointer must not be used from
    // here on.
    world.Tick(ui_test::kDt);
    EXPECT_EQ(NavigationController::Find(world, "Main Controller"), nullptr);
}

}  // namespace
