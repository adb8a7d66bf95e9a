// A line saying whether the browser keeps the saved progress (it may clear a site's storage when
// space runs low unless it granted persistent storage). On the object's text label; it follows
// the platform's answer as it arrives. Added only where the answer means something (a browser).
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/platform/application.h"

class StorageNote : public engine::Component {
public:
    static std::string text(engine::StorageKept kept);
    void start() override { show(); }
    void update() override { show(); }

private:
    void show();
    engine::StorageKept shown_ = engine::StorageKept::NotApplicable;
};
