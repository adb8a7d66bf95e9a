/*
 * Turns the platform's storage answer into a sentence on the object's label, checking at start and
 * on each update and writing only when the answer has changed.
 */
#include "game/screens/storage_note.h"

#include "engine/core/entity.h"
#include "engine/render/renderer.h"

std::string StorageNote::text(engine::StorageKept kept) {
    switch (kept) {
        case engine::StorageKept::Kept: return "Your progress is kept safe by the browser";
        case engine::StorageKept::NotKept: return "The browser may clear your progress if space runs low";
        case engine::StorageKept::Asking: return "Asking the browser to keep your progress...";
        case engine::StorageKept::Unknown: return "This browser cannot say if it keeps your progress";
        case engine::StorageKept::NotApplicable: break;
    }
    return "";
}

void StorageNote::show() {
    const engine::StorageKept now = engine::Application::storageKept;
    // Since shown_ begins as NotApplicable, the label keeps its own text until a different answer
    // arrives.
    if (now == shown_) return;
    if (auto* label = entity().getComponent<engine::TextLabel>()) label->setText(text(now));
    shown_ = now;
}
