// The settings screen: a board over the scene (the main menu, or a driving scene's pause panel)
// with one row per setting, read from rows(). It takes every touch while open, closes with its
// own button, Escape or the back key, and writes every setting in one transaction as it closes.
// Changes apply at once, so a volume is heard as it is moved. It builds no objects: the scene
// lays the rows out from rows() under the names this screen looks for.
//
// Adding a setting is one more entry in rows(): a choice of faces, a slider, or a row of its own
// kind (Calibrate, Name) that the scene draws and update() and processButtons* answer by name.
//
// With the online services installed a Name row shows the player's display name on the scores
// server; tapping it types a new one (the platform's text input, or the web page's own field so a
// phone shows its keyboard): Enter or "done" sends it, Escape, Back or closing the board gives it
// up, and the row's note says what became of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Entity;
class TextLabel;
}  // namespace engine
class ObserverCollider;
class ObserverTouch;

class settingspanel : public engine::Component {
public:
    struct Row {
        enum class Kind { Choice, Slider, Calibrate, Name };
        std::string name;     // the row's object under the board ("steering")
        std::string caption;  // shown over the control ("STEERING")
        std::string note;     // a few words at the end of the caption's line, when any
        Kind kind = Kind::Choice;
        std::vector<std::string> choices;  // Choice: the faces' texts, left to right
        int32_t min = 0, max = 0, step = 1;  // Slider: the setting's own units
        std::string unit;                    // Slider: after the value (" %")
        std::function<int32_t()> get;        // Choice: the face's index; Slider: the value
        std::function<void(int32_t)> set;
    };
    // Every row, in the order the board lays them out (down the left column, then the right).
    static const std::vector<Row>& rows();
    // The name's row, which a board has under its columns when the scene asks for it (the main
    // menu's, with the online services installed; never a driving scene's, whose objects a run
    // and its verification on the server must see alike).
    static const Row& nameRow();
    // The Name row's face while the name is not being typed.
    static std::string nameFace();

    static constexpr const char* kDone = "settingsdone";
    static constexpr const char* kBlocker = "settingsblocker";

    // The open screen in the loaded scene, if any; and whether keys are the screen's this step
    // (it is open, or a key closed it in this step), so the screen under it leaves them alone.
    static settingspanel* openOne();
    static bool takesKeys();
    static void resetStatics();

    std::vector<engine::Ref<ObserverCollider>> allColliders;  // set in the scene

    void open();
    void close();
    bool isOpen() const;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void processButtonsDown(ObserverTouch& touch);
    void processButtonsMove(ObserverTouch& touch);
    void processButtonsUp(ObserverTouch& touch);

    // A slider's value for a touch at `local` x along its track of half length `half`.
    static int32_t sliderValue(const Row& r, float local, float half);
    static constexpr float kTrackHalf = 1.7f;  // world units, as the scene draws the track

private:
    void show();  // every face, knob and value as the settings stand
    void slide(ObserverTouch& touch);
    void beginName();
    void endName();
    void typeName();  // this frame's typing into the name
    void showName();
    void markNameSpot();
    void sendName();
    static std::string nameToEdit();
    bool editingName_ = false;
    std::string typed_;  // the name as typed so far
    static inline settingspanel* open_ = nullptr;
};
