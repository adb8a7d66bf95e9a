// On the level selection, under the card in front, with the online client: the level's world
// best (and who holds it) and the player's own verified best, and "Watch", which fetches the
// world's best run of the level and hands it to the game's replay player.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/render/gui.h"

class WorldBestsPanel : public engine::Component {
public:
    // Plays a replay file's bytes; false with what to tell the player when it cannot. "Watch" is
    // offered only while one is installed.
    using Watcher = std::function<bool(const std::string& replay, std::string& why)>;
    static void setWatcher(Watcher w);

    void awake() override;
    void onGUI() override;

    // The line it shows now ("" when it shows nothing), for tests.
    static std::string shownLine();
    static const std::string& message();

private:
    engine::GuiStyle line_, button_;
};
