// The first scene: the Headlong logo card on the front end's backdrop, fading in from clear.
#include "content/art/art.h"
#include "content/scenes/menu_common.h"
#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/render/renderer.h"
#include "game/screens/CompanySplash.h"
#include "game/screens/mainmenu.h"

namespace content::scenes {

void buildSplash() {
    using engine::Color;
    engine::Engine& eng = engine::Engine::get();
    buildMenuCamera();
    buildMenuBackdrop(20, mainmenu::layoutFor(engine::Screen::width).bgScale);

    // The card and its word fade together: everything below "splashlogo" starts clear.
    engine::Entity* logo = eng.create("splashlogo");
    logo->transform().setPosition({0, 0.55f, 10});
    engine::Entity* card = eng.create("card", logo);
    card->addComponent<engine::MeshRenderer>(art::texturedQuad(5.2f, 5.2f, "splashcard"),
                                             art::texturedMaterial("menu/logo", art::logoTexture()));
    engine::Entity* word = menuLabel(logo, "word", "HEADLONG", {0, -1.75f, -0.1f}, 1.05f, Color::rgb(0xffd54a));
    engine::Entity* tag = menuLabel(logo, "tagline", "the Headlong team", {0, -3.55f, -0.1f}, 0.42f, Color::rgb(0xd8d0ff));
    card->getComponent<engine::MeshRenderer>()->setAlpha(0);
    for (engine::Entity* e : {word, tag}) {
        auto* t = e->getComponent<engine::TextLabel>();
        t->setColor(t->color().withAlpha(0));
    }

    auto* splash = eng.create("splash")->addComponent<CompanySplash>();
    splash->trSplashiPad = logo;
}

}  // namespace content::scenes
