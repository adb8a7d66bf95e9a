// World text where the player must be able to read it, measured as the renderer lays it out with
// the game's font: the countdown's "Get Ready" at its pulse's widest inside the screen, and the
// not-enough-points message inside its board with the free-points button below it in view, on
// the main menu's bottom row above the banner, on the phone and desktop sizes the game is played at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/font_atlas.h"
#include "engine/render/quad_list.h"
#include "engine/render/renderer.h"
#include "engine/sdk/ads.h"
#include "engine/platform/application.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"

namespace {

using engine::Camera;
using engine::Entity;
using engine::Vec3;

struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;  // normalised device coordinates
    void add(Vec3 p) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    bool inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

class TextFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(font.load(std::string(HEADLONG_FONT_DIR) + "/" + engine::FontAtlas::kGameFontFile,
                              engine::FontAtlas::kGameEm, error))
            << error;
    }
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
    }
    void TearDown() override { app::resetAll(); }

    static void open(const std::string& scene, int w, int h) {
        engine::Screen::width = w;
        engine::Screen::height = h;
        engine::Engine::get().loadScene(scene);
        engine::Engine::get().frame(1.0 / 60);
    }
    static Entity* find(const std::string& name) { return engine::Engine::get().find(name); }

    // Where the camera draws this one label's glyphs.
    static Box glyphs(const Camera& cam, engine::TextLabel* only) {
        std::vector<engine::TextLabel*> others;
        for (engine::TextLabel* t : engine::TextLabel::all())
            if (t != only) others.push_back(t);
        for (auto* t : others) t->setEnabled(false);
        engine::QuadList q;
        size_t n = 0;
        const engine::Mat4 vp = cam.viewProjection();
        q.buildLabels(cam, vp, font, n);
        for (auto* t : others) t->setEnabled(true);
        Box b;
        for (const auto& v : q.quads) b.add(vp.transformPoint({v.px, v.py, v.pz}));
        return b;
    }
    // Where the camera draws an object's own mesh.
    static Box mesh(const Camera& cam, Entity* e) {
        Vec3 mn, mx;
        e->getComponent<engine::MeshRenderer>()->mesh->bounds(mn, mx);
        const engine::Mat4 m = cam.viewProjection() * e->transform().localToWorldMatrix();
        Box b;
        for (int k = 0; k < 8; ++k)
            b.add(m.transformPoint({k & 1 ? mx.x : mn.x, k & 2 ? mx.y : mn.y, k & 4 ? mx.z : mn.z}));
        return b;
    }

    static inline engine::FontAtlas font;
};

const std::pair<int, int> kScreens[] = {{480, 320}, {800, 480}, {1280, 720}, {915, 412}, {2400, 1080}};

// The top of the banner strip along the bottom of a screen `h` pixels high, in device coordinates.
float bannerTopAt(int h) { return -1 + 2 * engine::sdk::bannerHeight(h) / static_cast<float>(h); }

TEST_F(TextFitTest, GetReadyStaysOnTheScreenAtItsPulsesWidest) {
    for (auto [w, h] : kScreens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        CarChoice::selectedCar = "playercar00";
        LevelChoice::selectedLevel = "level1";
        open("city", w, h);
        // The pulse is widest about 0.11 s into each second.
        for (int i = 0; i < 6; ++i) engine::Engine::get().frame(1.0 / 60);
        Entity* countdown = find("countdown");
        ASSERT_NE(countdown, nullptr);
        auto* label = countdown->getComponent<engine::TextLabel>();
        ASSERT_EQ(label->text(), "Get Ready");
        ASSERT_GT(countdown->transform().localScale().x, 1.7f);
        const Camera* ui = nullptr;
        for (const Camera* c : Camera::allCameras())
            if (c->sees(countdown->layer)) ui = c;
        ASSERT_NE(ui, nullptr);
        const Box b = glyphs(*ui, label);
        EXPECT_GT(b.x0, -0.97f);
        EXPECT_LT(b.x1, 0.97f);
        EXPECT_GT(b.x1 - b.x0, 1.2f) << "and still a big word";
    }
}

TEST_F(TextFitTest, TheNotEnoughPointsMessageKeepsInsideItsBoardAndClearOfTheFreePointsButton) {
    for (auto [w, h] : kScreens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        open("carselection", w, h);
        const Camera& cam = *Camera::main();
        for (const char* name : {"purchasemessage", "purchasewindow"}) {
            SCOPED_TRACE(name);
            Entity* window = find(name);
            ASSERT_NE(window, nullptr);
            Vec3 at = window->transform().position();
            window->transform().setPosition({at.x, 0, at.z});  // where opening it puts it
            const Box board = mesh(cam, window);
            std::vector<engine::TextLabel*> texts;
            window->getComponentsInChildren(texts);
            ASSERT_GE(texts.size(), 3u);
            for (engine::TextLabel* t : texts) EXPECT_TRUE(glyphs(cam, t).inside(board)) << t->entity().path();
            // The caption "+1000 Free Points" stays in view beside or below the board.
            std::vector<engine::TextLabel*> caption;
            find("btnFreePoints2")->getComponentsInChildren(caption);
            ASSERT_EQ(caption.size(), 1u);
            EXPECT_FALSE(glyphs(cam, caption[0]).overlaps(board));
        }
    }
}

TEST_F(TextFitTest, TheMainMenusBottomRowCaptionsStandAboveTheBanner) {
    for (auto [w, h] : kScreens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        open("mainmenu", w, h);
        for (int i = 0; i < 150; ++i) engine::Engine::get().frame(1.0 / 60);  // the intro has grown the buttons
        const float bannerTop = bannerTopAt(h);
        for (const char* button : {"btnHighScore", "btnInfo", "btnpravicy", "btnRate"}) {
            std::vector<engine::TextLabel*> caption;
            find(std::string("menubuttons/") + button)->getComponentsInChildren(caption);
            ASSERT_EQ(caption.size(), 1u) << button;
            const Box b = glyphs(*Camera::main(), caption[0]);
            EXPECT_GT(b.y0, bannerTop) << button << " " << caption[0]->text();
            EXPECT_LT(b.y1, 1.0f) << button;
        }
    }
}

TEST_F(TextFitTest, TheCreditsBoardStandsWhollyInViewAboveTheBanner) {
    // In a browser the board carries one line more, on whether the progress is kept.
    for (engine::StorageKept kept : {engine::StorageKept::NotApplicable, engine::StorageKept::NotKept}) {
        for (auto [w, h] : kScreens) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (kept == engine::StorageKept::NotKept ? " browser" : ""));
            engine::Application::storageKept = kept;
            open("mainmenu", w, h);
            Entity* credits = find("credits");
            ASSERT_NE(credits, nullptr);
            credits->setActive(true);
            const Box board = mesh(*Camera::main(), credits);
            EXPECT_GT(board.y0, bannerTopAt(h));
            EXPECT_TRUE(board.inside(Box{-1, -1, 1, 1}));
            EXPECT_GT(board.y1 - board.y0, 1.4f) << "and still most of the screen's height";
            std::vector<engine::TextLabel*> texts;
            credits->getComponentsInChildren(texts);
            ASSERT_GE(texts.size(), kept == engine::StorageKept::NotKept ? 8u : 7u);
            for (engine::TextLabel* t : texts) EXPECT_TRUE(glyphs(*Camera::main(), t).inside(board)) << t->entity().path();
        }
    }
}

}  // namespace
