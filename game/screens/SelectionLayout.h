// Where the level- and car-selection screens put their background and navigation buttons, by
// the exact screen width in pixels. Both screens use the one table; the scenes read it too, so
// the button faces they build land on screen wherever the table puts the buttons.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/math.h"

struct SelectionLayout {
    engine::Vec3 mainbgScale;  // local scale of "mainbg"
    engine::Vec3 buttonback;   // world positions
    engine::Vec3 buttonnext;
    engine::Vec3 buttonprev;

    static SelectionLayout forWidth(int screenWidth) {
        if (screenWidth == 480) return {{2.4f, 1, 1.562125f}, {-7.18f, 4.85f, 8}, {7.8f, 0, 9}, {-7.8f, 0, 9}};
        if (screenWidth == 800 || screenWidth == 854)
            return {{2.5f, 1, 1.562125f}, {-8.2f, 4.85f, 8}, {8.8f, 0, 9}, {-8.8f, 0, 9}};
        if (screenWidth == 1024) return {{3, 1, 1.562125f}, {-8.2f, 4.85f, 8}, {8.8f, 0, 9}, {-8.8f, 0, 9}};
        if (screenWidth == 1280) return {{3, 1, 1.562125f}, {-7.88f, 4.85f, 8}, {8.25f, 0, 9}, {-8.25f, 0, 9}};
        return {{4, 1, 1.75f}, {-7.34f, 4.85f, 8}, {8.25f, 0, 9}, {-8.25f, 0, 9}};
    }

    // Scales the background and puts "buttonback", "buttonnext" and "buttonprev" where this row says.
    void apply(engine::Entity* mainbg) const {
        if (mainbg) mainbg->transform().setLocalScale(mainbgScale);
        if (engine::Entity* b = engine::find("buttonback")) b->transform().setPosition(buttonback);
        if (engine::Entity* b = engine::find("buttonnext")) b->transform().setPosition(buttonnext);
        if (engine::Entity* b = engine::find("buttonprev")) b->transform().setPosition(buttonprev);
    }
};
