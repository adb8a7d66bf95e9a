// A sprite animation on a four-corner quad: shows any frame of its asset (material, corners,
// texture coordinates, winding) and plays clips over time under the AnimationContainer's pass.
// It never allocates while playing: its buffers are made once and copied into its mesh. Play
// operations refuse (logged) a clip or frame that is not there; the frame steps and setters check
// nothing, and the import step keeps assets sound.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/entity.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "toolkit/anim/Animation2DEventHandler.h"
#include "toolkit/anim/AnimationAsset.h"
#include "toolkit/anim/AnimationEnums.h"

class Animation2D : public engine::Component {
public:
    // The design screen: 480 x 320 pixels at 0.1 scene units a pixel.
    static constexpr float ScreenWidth = 48.0f;
    static constexpr float ScreenHeight = 32.0f;
    static constexpr float ScreenScaleX = 0.1f;
    static constexpr float ScreenScaleY = 0.1f;
    // Triangle lists by WindingMode: CCW for mirrored frames, CW for the others.
    static const std::array<std::array<uint32_t, 6>, 2> Faces;

    Animation2DEventHandler Started, Finished, FrameChanged, ProgressEnd;
    AnimationAssetPtr EventsAsset;
    int32_t CurrentFrame = 0;
    int32_t CurrentEvent = 0;
    bool Autoplay = false;
    WindingMode Winding = WindingMode::CCW;
    bool LocalTransform = true;
    bool Interpolate = false;
    engine::Ref<engine::Entity> trans;  // whose local position the frames read and write; own if unset
    bool initialized = false;
    float currentFps = 1.0f / 30.0f;  // seconds per frame
    AnimationFlags currentFlags = EVENT_ONCE;
    engine::Vec3 currentPosition;
    bool isPaused = false;
    bool isPlaying = false;
    std::any UserData;
    engine::Ref<engine::MeshRenderer> annMeshFilter;  // the renderer holds the mesh in this engine
    engine::MeshPtr annMesh;
    std::array<engine::Vec3, 4> vertices{};
    std::array<engine::Color, 4> colors{};
    std::array<engine::Vec2, 4> uvs{};
    std::array<uint32_t, 6> faces{};
    float width = 0, height = 0;
    engine::Vec2 topLeft, bottomRight;
    engine::Color color;
    int32_t eventFrame = -100;
    Animation2DEventHandler eventHandler;
    float elapsedTime = 0;
    bool stayOnPosition = false;
    bool WasPlaying = false;
    bool WasHidden = false;  // true: the object was active at the last OnPause
    // A material of this component's own (a blur clone's tinted copy): frames then change only its
    // texture, never replace it.
    engine::MaterialPtr ownMaterial;

    // ---- lifecycle ----
    void awake() override;
    void start() override;
    void onDestroy() override;

    // ---- mesh and frame geometry ----
    void InitAnimationMesh();
    void SetMesh(engine::MeshPtr mesh);
    void Initialize();
    void ForceInitialize();
    void SetWindingOrder(WindingMode order);
    void SetColor(engine::Color c);
    void UpdateUVs(const engine::Rect& uvRect);
    void SetFrameSize(const engine::Rect& ptRect, engine::Vec2 framePos);
    void SetFrameSize(const engine::Rect& ptRect) { SetFrameSize(ptRect, {}); }
    void SetFrameSizeNoCorrect(const engine::Rect& ptRect) { SetFrameSize(ptRect, {}); }
    void CalcEdges();
    void SetFrame(const Animation2DFrame& frame, bool SendSignal);
    void SetFrame(int frame);
    void SetFrame(int frame, bool SendSignal);
    void SetFrame();
    void SetFrame(int evt, int frame);
    void SetFrame(int evt, int frame, bool sendSignal);
    const Animation2DFrame* GetCurrentFrameSafe();
    void SetFrameInEdit();
    void SetFrameInEdit(const Animation2DFrame& frame);
    void SetExternalMaterialInEdit(engine::MaterialPtr newMat);
    static void SetFrameWithoutScript(const AnimationAsset& asset, engine::Entity& go, const engine::Rect& uvRect,
                                      int selectedEvent, int selectedFrame);
    static void SetFrameWithoutScript(const Animation2DFrame& frame, engine::Entity& go, engine::Mesh& annMesh,
                                      const engine::Rect& uvRect, std::array<engine::Vec2, 4>& uvs,
                                      std::array<engine::Vec3, 4>& vertices);
    Animation2D* Clone();
    Animation2D* CloneAnimationOnly();
    void DumpVertexes();

    // ---- playback ----
    void Play();
    void Play(int evt);
    void Play(int evt, float fps);
    void Play(int evt, AnimationFlags flags);
    void Play(int evt, float fps, AnimationFlags flags);
    void Play(int evt, int frame);
    void Play(int evt, int frame, float fps, AnimationFlags flags);
    void PlayFromFrame(int startFrame);
    void PlayFromFrameSafe(int startFrame);
    void Stop() { Stop(true); }
    void Stop(bool SendSignal);
    void Tick();
    void SetEvent(int frameNo, Animation2DEventHandler::Handler handler);
    void ClearEvent();
    void Show();
    void Hide();
    void EnableAndShow();
    void DisableAndHide();
    void OnPause(const engine::MessageArg& param = {});
    void OnResume(const engine::MessageArg& param = {});
    void InterpolateFramePosition();
    void SetFrameInterpolate(const Animation2DFrame& frame, bool SendSignal);

    void OnStarted() { Started(*this); }
    void OnFinished() { Finished(*this); }
    void OnFrameChanged() { FrameChanged(*this); }
    void OnProgressEnd() { ProgressEnd(*this); }

    // ---- read-only ----
    const Animation2DEvent& CurrentEventPtr() const { return (*EventsAsset)[CurrentEvent]; }
    const Animation2DFrame& CurrentFramePtr() const {
        return CurrentEventPtr().Frames[static_cast<size_t>(CurrentFrame)];
    }
    const Animation2DFrame& NextFramePtr() const;
    bool CanInterpolate() const;
    engine::Vec3 CurrentPosition() const { return currentPosition; }
    bool IsPaused() const { return isPaused; }
    bool IsPlaying() const { return isPlaying; }
    bool GoForward() const { return (currentFlags & EVENT_REVERSE) == 0; }
    bool GoReverse() const { return !GoForward(); }

private:
    void Initialize_Internal();
    void StartPlaying();
    void NextFrame();
    void FrameTick();
    void InterpolatedTick();
    void ShowWithSignal();
    void EndOfClip(bool reverse);
    void RaiseFrameEvent();
    engine::Transform& Trans() const;
    float ClipDuration(int evt) const;
    bool Playable(int evt, int frame) const;
    engine::MeshRenderer* Renderer() const;
    void ApplyFrameMaterial(const engine::MaterialPtr& m);
    // Turns the quad's winding to the frame's, when it differs.
    void MatchWinding(const Animation2DFrame& frame);
    void ShowSameFrame(Animation2D& copy) const;
};
