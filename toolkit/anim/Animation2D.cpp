/*
 * Turns an event and a frame number into corners, texture coordinates and a material on one quad,
 * and steps that number as time passes. The Play overloads end in the four-argument one, which
 * stops a running clip, stores its settings and has StartPlaying show the first frame and register
 * with the AnimationContainer. From then on Tick moves CurrentFrame, either step by step or from
 * the clock with a gliding position, until the clip loops or Stop takes the sprite off the
 * container. Setters fill this object's arrays first and then write them to annMesh if there is
 * one. Showing or stepping a frame needs EventsAsset set and both indices in range.
 */
#include "toolkit/anim/Animation2D.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "toolkit/anim/AnimationContainer.h"

using engine::Color;
using engine::Rect;
using engine::Vec2;
using engine::Vec3;

// Rows are picked by the numeric value of WindingMode, so their order must follow the enum's. Both
// triangles share the edge from corner 1 to corner 3; the second row swaps the last two corners of
// each triangle.
const std::array<std::array<uint32_t, 6>, 2> Animation2D::Faces = {{
    {0, 1, 3, 3, 1, 2},  // CCW
    {0, 3, 1, 3, 2, 1},  // CW
}};

// ---- lifecycle ----

void Animation2D::awake() {
    // A component set up earlier, through Initialize for example, keeps the renderer and mesh it
    // found then.
    if (!initialized) {
        Initialize_Internal();
        initialized = true;
    }
    onMessage("OnPause", [this](const engine::MessageArg& a) { OnPause(a); });
    onMessage("OnResume", [this](const engine::MessageArg& a) { OnResume(a); });
}

// With no asset, or an event that is out of range, Playable logs a warning and nothing starts.
void Animation2D::start() {
    if (Autoplay) Play(CurrentEvent);
}

// Goes round Stop, so no Finished is raised from an object that is being destroyed.
void Animation2D::onDestroy() {
    // A playing sprite that goes away leaves no entry behind; the container is not made for this.
    if (isPlaying)
        if (AnimationContainer* c = AnimationContainer::instance.get()) c->RemoveAnimation2D(this);
}

// Takes over whatever mesh the renderer holds at this moment. Without a renderer annMesh is null,
// and the setters then only fill the arrays. A trans chosen beforehand is kept.
void Animation2D::Initialize_Internal() {
    annMeshFilter = entity().getComponent<engine::MeshRenderer>();
    annMesh = annMeshFilter ? annMeshFilter->mesh : nullptr;
    if (!trans) trans = &entity();
}

void Animation2D::Initialize() {
    if (initialized) return;
    Initialize_Internal();
    initialized = true;
}

// Looks the renderer and mesh up again even when already initialized, for use after either was
// replaced from outside.
void Animation2D::ForceInitialize() {
    Initialize_Internal();
    initialized = true;
}

engine::Transform& Animation2D::Trans() const { return trans ? trans->transform() : entity().transform(); }

engine::MeshRenderer* Animation2D::Renderer() const { return annMeshFilter.get(); }

// ---- mesh ----

void Animation2D::InitAnimationMesh() {
    annMeshFilter = entity().getComponent<engine::MeshRenderer>();
    if (!annMeshFilter) annMeshFilter = entity().addComponent<engine::MeshRenderer>();
    annMesh = engine::Mesh::makeQuad(entity().name);
    // Renderer and component hold the same mesh, so a later write through annMesh is what gets
    // drawn.
    annMeshFilter->mesh = annMesh;
    annMesh->setPositions(vertices);
    annMesh->setUvs(uvs);
    annMesh->setColors(colors);
    annMesh->setIndices(faces);
    // Replaces the indices written just above with the row of Faces for Winding.
    SetWindingOrder(Winding);
    // Any earlier tint is lost here; a caller that wants one sets it after this call.
    SetColor({1, 1, 1, 1});
}

// The mesh is taken as it is: nothing is written to it until the next setter runs. Its indices
// must already fit Winding, because MatchWinding writes them only when the winding changes.
void Animation2D::SetMesh(engine::MeshPtr mesh) {
    annMesh = std::move(mesh);
    annMeshFilter = entity().getComponent<engine::MeshRenderer>();
    if (annMeshFilter) annMeshFilter->mesh = annMesh;
}

void Animation2D::SetWindingOrder(WindingMode order) {
    Winding = order;
    if (annMesh) annMesh->setIndices(Faces[static_cast<size_t>(order)]);
}

void Animation2D::SetColor(Color c) {
    color = c;
    colors.fill(c);
    if (annMesh) annMesh->setColors(colors);
}

// Winding decides which side of the rect the corners start from, so it has to be settled first.
// For a rect from x 0.25 to xMax 0.5, corner 0 gets 0.25 under CW and 0.5 under CCW, which mirrors
// the picture left to right.
void Animation2D::UpdateUVs(const Rect& r) {
    const float x = r.x, y = r.y, xMax = r.xMax(), yMax = r.yMax();
    if (Winding == WindingMode::CW)
        uvs = {Vec2{x, yMax}, Vec2{x, y}, Vec2{xMax, y}, Vec2{xMax, yMax}};
    else
        uvs = {Vec2{xMax, yMax}, Vec2{xMax, y}, Vec2{x, y}, Vec2{x, yMax}};
    if (annMesh) annMesh->setUvs(uvs);
}

// The rect carries two corners, (x, y) and (xMax, yMax), and the other two are their reflections
// through c. With c at (0, 0), x, y of (-5, 3) and xMax, yMax of (5, 3), the corners are (-5, -3),
// (-5, 3), (5, 3), (5, -3).
void Animation2D::SetFrameSize(const Rect& pt, Vec2 c) {
    const float x = pt.x, y = pt.y, xMax = pt.xMax(), yMax = pt.yMax();
    vertices = {Vec3{c.x - xMax, c.y - yMax, 0}, Vec3{c.x + x, c.y + y, 0}, Vec3{c.x + xMax, c.y + yMax, 0},
                Vec3{c.x - x, c.y - y, 0}};
    // The mesh's bounds are worked out from its corners whenever they are asked for.
    if (annMesh) annMesh->setPositions(vertices);
}

// Works from width and height about the origin, so it must be called again after either changes.
void Animation2D::CalcEdges() {
    topLeft = {-width / 2, height / 2};
    bottomRight = {width / 2, -height / 2};
}

// Callers run this before UpdateUVs, which chooses its corner order by Winding.
void Animation2D::MatchWinding(const Animation2DFrame& frame) {
    const WindingMode wanted = frame.WindingCCW() ? WindingMode::CCW : WindingMode::CW;
    if (Winding != wanted) SetWindingOrder(wanted);
}

// ---- showing a frame ----

void Animation2D::ApplyFrameMaterial(const engine::MaterialPtr& m) {
    engine::MeshRenderer* r = Renderer();
    if (!r) return;
    if (ownMaterial) {
        // A clone keeps its tint; it only takes the texture this frame is drawn from.
        if (m) ownMaterial->texture = m->texture;
        if (r->sharedMaterial() != ownMaterial) r->setSharedMaterial(ownMaterial);
    } else if (r->sharedMaterial() != m) {
        // Consecutive frames that share a material skip this call. A null m is passed on as well.
        r->setSharedMaterial(m);
    }
}

// The winding is read from the current frame and the rest from the argument, so CurrentEvent and
// CurrentFrame must be valid even when a frame from elsewhere is passed.
void Animation2D::SetFrame(const Animation2DFrame& frame, bool SendSignal) {
    const Animation2DFrame& shown = CurrentFramePtr();
    ApplyFrameMaterial(EventsAsset->Materials[static_cast<size_t>(frame.MaterialIndex)]);
    MatchWinding(shown);

    const Vec2 anchor = frame.Anchor();
    currentPosition = {anchor.x, anchor.y, 0};
    Vec2 centre = frame.FramePos;
    // With LocalTransform the place belongs to the transform and the corners are offset by Correct
    // alone. Without it the transform is left untouched and FramePos moves the corners instead.
    if (LocalTransform) {
        engine::Transform& t = Trans();
        // When set, the transform is moved to the frame's anchor with z 0. When clear, the
        // transform stays where it is and currentPosition is read back from it.
        if (stayOnPosition)
            t.setLocalPosition({anchor.x, anchor.y, 0});
        else
            currentPosition = t.localPosition();
        centre = frame.Correct;
    }
    UpdateUVs(frame.uvRect);
    SetFrameSize(frame.ptRect, centre);
    if (SendSignal) OnFrameChanged();
}

void Animation2D::SetFrame(int frame) { SetFrame(frame, true); }

void Animation2D::SetFrame(int frame, bool SendSignal) {
    CurrentFrame = frame;
    SetFrame(CurrentFramePtr(), SendSignal);
}

// Redraws the current frame without raising FrameChanged.
void Animation2D::SetFrame() { SetFrame(CurrentFramePtr(), false); }

void Animation2D::SetFrame(int evt, int frame) {
    // Set first, because the frame number is looked up in CurrentEvent.
    CurrentEvent = evt;
    SetFrame(frame);
}

void Animation2D::SetFrame(int evt, int frame, bool sendSignal) {
    CurrentEvent = evt;
    SetFrame(frame, sendSignal);
}

// Clamped indices are written back, so the object is left in range: with four frames, a
// CurrentFrame of 9 becomes 3. Returns null when there is no asset, no event, or no frame in the
// chosen event.
const Animation2DFrame* Animation2D::GetCurrentFrameSafe() {
    if (!EventsAsset || EventsAsset->Events.empty()) return nullptr;
    CurrentEvent = std::clamp(CurrentEvent, 0, EventsAsset->EventCount() - 1);
    const Animation2DEvent& e = (*EventsAsset)[CurrentEvent];
    if (e.Frames.empty()) return nullptr;
    CurrentFrame = std::clamp(CurrentFrame, 0, e.FrameCount() - 1);
    return &e.Frames[static_cast<size_t>(CurrentFrame)];
}

void Animation2D::SetFrameInEdit() {
    trans = &entity();
    if (!EventsAsset) {
        engine::log::info("[Animation2D] EventsAsset does not exists for " + entity().name);
        return;
    }
    if (const Animation2DFrame* f = GetCurrentFrameSafe()) SetFrameInEdit(*f);
}

void Animation2D::SetFrameInEdit(const Animation2DFrame& frame) {
    // Without a mesh this call only looks for one and draws nothing; a later call draws if the
    // lookup found it.
    if (!annMesh) {
        if (!initialized) Initialize_Internal();
        initialized = true;
        return;
    }
    trans = &entity();
    const engine::MaterialPtr& m = EventsAsset->Materials[static_cast<size_t>(frame.MaterialIndex)];
    engine::MeshRenderer* r = Renderer();
    if (r && (!r->sharedMaterial() || r->sharedMaterial() != m)) SetExternalMaterialInEdit(m);
    MatchWinding(frame);
    engine::Transform& t = Trans();
    t.setLocalScale({1, 1, 1});
    const Vec2 anchor = frame.Anchor();
    currentPosition = {anchor.x, anchor.y, 0};
    Vec2 centre = frame.FramePos;
    if (LocalTransform) {
        // Depth survives here, whereas SetFrame writes z as 0 when it moves the transform.
        const float z = t.localPosition().z;
        t.setLocalPosition({anchor.x, anchor.y, z});
        currentPosition.z = z;
        centre = frame.Correct;
    }
    UpdateUVs(frame.uvRect);
    SetFrameSize(frame.ptRect, centre);
}

void Animation2D::SetExternalMaterialInEdit(engine::MaterialPtr newMat) {
    if (engine::MeshRenderer* r = entity().getComponent<engine::MeshRenderer>()) r->setSharedMaterial(std::move(newMat));
}

// Needs no Animation2D on the entity. Neither index is checked, so both must be in range for the
// asset.
void Animation2D::SetFrameWithoutScript(const AnimationAsset& asset, engine::Entity& go, const Rect& uvRect,
                                        int selectedEvent, int selectedFrame) {
    const Animation2DFrame& frame = asset[selectedEvent].Frames[static_cast<size_t>(selectedFrame)];
    // This engine's renderer is also the mesh holder: it is kept and given a fresh mesh.
    auto* r = go.getComponent<engine::MeshRenderer>();
    if (!r) r = go.addComponent<engine::MeshRenderer>();
    r->setSharedMaterial(asset.Materials[static_cast<size_t>(frame.MaterialIndex)]);
    // A new mesh is made on each call, so another holder of the old one sees no change.
    engine::MeshPtr mesh = engine::Mesh::makeQuad(go.name);
    r->mesh = mesh;
    std::array<Vec2, 4> uvs{};
    std::array<Vec3, 4> vertices{};
    SetFrameWithoutScript(frame, go, *mesh, uvRect, uvs, vertices);
}

// The two arrays are the caller's scratch space and are overwritten. Texture coordinates come from
// the rect passed in, not from the frame's own uvRect, and the corners are placed by FramePos
// because no transform is moved.
void Animation2D::SetFrameWithoutScript(const Animation2DFrame& frame, engine::Entity& /*go*/, engine::Mesh& mesh,
                                        const Rect& r, std::array<Vec2, 4>& uvs, std::array<Vec3, 4>& vertices) {
    const float x = r.x, y = r.y, xMax = r.xMax(), yMax = r.yMax();
    if (frame.WindingCCW()) {
        mesh.setIndices(Faces[0]);
        uvs = {Vec2{x, yMax}, Vec2{x, y}, Vec2{xMax, y}, Vec2{xMax, yMax}};
    } else {
        mesh.setIndices(Faces[1]);
        uvs = {Vec2{xMax, yMax}, Vec2{xMax, y}, Vec2{x, y}, Vec2{x, yMax}};
    }
    mesh.setUvs(uvs);
    const Rect& pt = frame.ptRect;
    const Vec2 c = frame.FramePos;
    vertices = {Vec3{c.x - pt.xMax(), c.y - pt.yMax(), 0}, Vec3{c.x + pt.x, c.y + pt.y, 0},
                Vec3{c.x + pt.xMax(), c.y + pt.yMax(), 0}, Vec3{c.x - pt.x, c.y - pt.y, 0}};
    mesh.setPositions(vertices);
}

namespace {
// Place, parent and look of a copy, the way both clone operations start.
engine::Entity* copyEntity(engine::Entity& src) {
    engine::Entity* e = engine::Engine::get().create(src.name);
    e->layer = src.layer;  // seen by the same cameras
    e->transform().setPosition(src.transform().position());
    e->transform().setParent(src.transform().parent());
    // Local values are written after the parent is set, because they are measured against it.
    e->transform().setLocalPosition(src.transform().localPosition());
    e->transform().setLocalRotation(src.transform().localRotation());
    e->transform().setLocalScale(src.transform().localScale());
    return e;
}
}  // namespace

// Both clone operations end alike: the copy takes this one's parent and shows its frame.
void Animation2D::ShowSameFrame(Animation2D& a) const {
    a.transform().setParent(entity().transform().parent(), false);
    a.EventsAsset = EventsAsset;
    a.CurrentFrame = CurrentFrame;
    a.CurrentEvent = CurrentEvent;
    a.Interpolate = Interpolate;
    // Comes last: it reads the asset and both indices set above, and the copy's mesh must already
    // exist. The source therefore needs a valid asset and frame before it can be cloned.
    a.SetFrame();
}

Animation2D* Animation2D::Clone() {
    // The engine has no generic copy of an object: the copy gets this object's renderer and an
    // animation with every value of this one, which is all a sprite object holds.
    engine::Entity* e = copyEntity(entity());
    auto* r = e->addComponent<engine::MeshRenderer>();
    if (engine::MeshRenderer* src = Renderer()) r->setSharedMaterial(src->sharedMaterial());
    auto* a = e->addComponent<Animation2D>();
    a->Autoplay = Autoplay;
    // Must be copied before InitAnimationMesh, which picks the triangle list by it.
    a->Winding = Winding;
    a->LocalTransform = LocalTransform;
    a->stayOnPosition = stayOnPosition;
    a->currentFps = currentFps;
    a->currentFlags = currentFlags;
    a->width = width;
    a->height = height;
    // The copy gets a mesh of its own, so its frames never write into this object's, and it starts
    // out white.
    a->InitAnimationMesh();
    ShowSameFrame(*a);
    return a;
}

// Only the asset, the event, the frame and Interpolate carry over; other settings such as Autoplay
// and LocalTransform keep their defaults.
Animation2D* Animation2D::CloneAnimationOnly() {
    engine::Entity* e = copyEntity(entity());
    auto* r = e->addComponent<engine::MeshRenderer>();
    auto* a = e->addComponent<Animation2D>();
    if (engine::MeshRenderer* src = Renderer()) r->setSharedMaterial(src->sharedMaterial());
    a->InitAnimationMesh();
    // InitAnimationMesh has already put the mesh on the renderer, so the lookup finds it again.
    if (!a->initialized) a->ForceInitialize();
    ShowSameFrame(*a);
    return a;
}

void Animation2D::DumpVertexes() {
#ifndef NDEBUG
    // Reads the mesh the renderer holds, not the vertices array, so it logs what is really drawn.
    // With NDEBUG defined the body is empty.
    engine::MeshRenderer* r = entity().getComponent<engine::MeshRenderer>();
    if (!r || !r->mesh) return;
    for (size_t i = 0; i < r->mesh->positions.size(); ++i) {
        const Vec3& v = r->mesh->positions[i];
        engine::log::debug(std::to_string(i) + ": (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " +
                           std::to_string(v.z) + ")");
    }
#endif
}

// ---- playback ----

float Animation2D::ClipDuration(int evt) const { return 1.0f / (*EventsAsset)[evt].Fps; }

// The tests run left to right, so the event is indexed only once evt is known to be in range. An
// event without frames fails even for frame 0.
bool Animation2D::Playable(int evt, int frame) const {
    // Play operations are not on the hot path: a clip that is not there is said, not indexed.
    if (EventsAsset && evt >= 0 && evt < EventsAsset->EventCount() && frame >= 0 &&
        frame < (*EventsAsset)[evt].FrameCount())
        return true;
    engine::log::warning("[Animation2D] " + entity().name + " has no clip " + std::to_string(evt) + " frame " +
                         std::to_string(frame) + " to play");
    return false;
}

void Animation2D::Play() { Play(CurrentEvent); }

void Animation2D::Play(int evt) {
    // Checked before ClipDuration, which indexes the asset without a test of its own.
    if (Playable(evt, 0)) Play(evt, ClipDuration(evt));
}

// Here fps is a duration, in seconds per frame: twenty frames a second is 0.05. ClipDuration makes
// the same conversion from the event's Fps.
void Animation2D::Play(int evt, float fps) {
    if (Playable(evt, 0)) Play(evt, fps, (*EventsAsset)[evt].Flags);
}

void Animation2D::Play(int evt, AnimationFlags flags) {
    if (Playable(evt, 0)) Play(evt, ClipDuration(evt), flags);
}

void Animation2D::Play(int evt, float fps, AnimationFlags flags) {
    if (!Playable(evt, 0)) return;
    // Reverse play begins at the far end: a clip of 8 frames starts at 7.
    const int start = (flags & EVENT_REVERSE) ? (*EventsAsset)[evt].FrameCount() - 1 : 0;
    Play(evt, start, fps, flags);
}

// The type of the second argument picks the overload: Play(2, 1) starts at frame 1, while Play(2,
// 1.0f) starts at the clip's usual end and holds each frame for a second.
void Animation2D::Play(int evt, int frame) {
    if (Playable(evt, frame)) Play(evt, frame, ClipDuration(evt), (*EventsAsset)[evt].Flags);
}

void Animation2D::Play(int evt, int frame, float fps, AnimationFlags flags) {
    // Tested before Stop, so a refused request leaves the running clip alone.
    if (!Playable(evt, frame)) return;
    // Raises no Finished for the clip cut short, but does clear its frame event. Call SetEvent
    // after Play, not before, when a clip may be running.
    if (isPlaying) Stop(false);
    CurrentFrame = frame;
    CurrentEvent = evt;
    currentFps = fps;
    currentFlags = flags;
    StartPlaying();
}

// Keeps the duration and flags of the last Play, or the defaults if there was none.
void Animation2D::PlayFromFrame(int startFrame) {
    if (!Playable(CurrentEvent, startFrame)) return;
    if (isPlaying) Stop(false);
    CurrentFrame = startFrame;
    StartPlaying();
}

void Animation2D::PlayFromFrameSafe(int startFrame) {
    if (!Playable(CurrentEvent, 0)) return;
    // Out-of-range numbers go to the nearest end: with 12 frames, 20 becomes 11 and -3 becomes 0.
    PlayFromFrame(std::clamp(startFrame, 0, std::max(CurrentEventPtr().FrameCount() - 1, 0)));
}

void Animation2D::StartPlaying() {
    // Set before the frame is shown, so a FrameChanged handler already sees the sprite as playing.
    // Started follows after that signal.
    isPlaying = true;
    elapsedTime = 0;
    ShowWithSignal();
    AnimationContainer::Instance()->AddAnimation2D(this);
    OnStarted();
}

void Animation2D::ShowWithSignal() {
    if (CanInterpolate())
        SetFrameInterpolate(CurrentFramePtr(), true);
    else
        SetFrame(CurrentFramePtr(), true);
}

void Animation2D::Stop(bool SendSignal) {
    isPlaying = false;
    AnimationContainer::Instance()->RemoveAnimation2D(this);
    ClearEvent();
    // Raised last, so a handler may start another clip or set a new frame event without this call
    // undoing it.
    if (SendSignal) OnFinished();
}

// Holds one handler at a time; a second call replaces the first. The frame that opens a clip or a
// new round of a loop is shown without raising it.
void Animation2D::SetEvent(int frameNo, Animation2DEventHandler::Handler handler) {
    eventFrame = frameNo;
    eventHandler.clear();
    eventHandler += handler;
}

void Animation2D::ClearEvent() {
    // Events are raised only for indices of zero and up, so this value matches no frame.
    eventFrame = -100;
    eventHandler.clear();
}

void Animation2D::RaiseFrameEvent() {
    // Runs before the frame is drawn, and the frame is looked up again afterwards, so a handler
    // that changes CurrentFrame changes what is shown.
    if (CurrentFrame == eventFrame) eventHandler(*this);
}

void Animation2D::Tick() {
    if (CanInterpolate())
        InterpolatedTick();
    else
        FrameTick();
}

// Steps through every due frame and carries the remainder over: with 0.05 a frame and 0.12 on the
// clock, it takes two steps and keeps 0.02.
void Animation2D::FrameTick() {
    elapsedTime += engine::Time::deltaTime;
    // A duration of zero or less would never run out: such a clip steps once an engine frame.
    if (!(currentFps > 0)) {
        if (isPlaying) NextFrame();
        elapsedTime = 0;
        return;
    }
    // A duration far below the frame time would step a looping clip without end: past this many
    // steps in one engine frame the rest of the clock is dropped.
    constexpr int kMaxStepsPerTick = 256;
    int steps = 0;
    // isPlaying is tested on each round because a step can end the clip or its handlers can stop
    // it.
    while (elapsedTime >= currentFps && isPlaying) {
        if (++steps > kMaxStepsPerTick) {
            elapsedTime = 0;
            break;
        }
        NextFrame();
        elapsedTime -= currentFps;  // as left by whatever the step's callbacks started
    }
}

void Animation2D::EndOfClip(bool reverse) {
    const Animation2DEvent& e = CurrentEventPtr();
    if (e.Loop()) {
        // A looping clip shows its first frame of the new round before Finished, which is raised
        // once per round.
        CurrentFrame = reverse ? e.FrameCount() - 1 : 0;
        ShowWithSignal();
        OnFinished();
        return;
    }
    // NextFrame has stepped past the end, say to 8 of 8 frames; this returns to 7 so that
    // CurrentFramePtr stays in range.
    CurrentFrame = reverse ? 0 : e.FrameCount() - 1;
    // Hidden before Stop raises Finished, so a handler that shows the object again has the last
    // word.
    if (e.HideAfterStop()) Hide();
    Stop(true);
}

void Animation2D::NextFrame() {
    const bool reverse = GoReverse();
    CurrentFrame += reverse ? -1 : 1;
    if (CurrentFrame >= 0 && CurrentFrame < CurrentEventPtr().FrameCount()) {
        RaiseFrameEvent();
        SetFrame(CurrentFramePtr(), true);
        return;
    }
    EndOfClip(reverse);
}

// Here the clock runs from the start of the round and is not reduced per step, so the frame
// follows from it directly. A long engine frame can jump over several frames, and only the one
// landed on raises its event.
void Animation2D::InterpolatedTick() {
    elapsedTime += engine::Time::deltaTime;
    const Animation2DEvent& e = CurrentEventPtr();
    const int steps = currentFps > 0 ? static_cast<int>(elapsedTime / currentFps) : CurrentFrame + 1;
    // Backwards, the index counts down from the last frame as the clock runs.
    const bool reverse = GoReverse();
    // For 8 frames played backwards, two whole durations on the clock give frame 5.
    const int index = reverse ? e.FrameCount() - 1 - steps : steps;
    // Still within the same frame: only the position glides, and no signal is raised.
    if (index == CurrentFrame) {
        InterpolateFramePosition();
        return;
    }
    CurrentFrame = index;
    if (index >= 0 && index < e.FrameCount()) {
        RaiseFrameEvent();
        SetFrameInterpolate(CurrentFramePtr(), true);
        return;
    }
    if (e.Loop()) {
        // The index is computed from this clock, so without the reset the next tick would land
        // past the end again.
        elapsedTime = 0;
        CurrentFrame = reverse ? e.FrameCount() - 1 : 0;
        SetFrameInterpolate(CurrentFramePtr(), true);
        OnFinished();
        return;
    }
    CurrentFrame = reverse ? 0 : e.FrameCount() - 1;
    if (e.HideAfterStop()) Hide();
    Stop(true);
}

const Animation2DFrame& Animation2D::NextFramePtr() const {
    // The last frame is its own successor, so a glide stands still there, also in a looping clip.
    const Animation2DEvent& e = CurrentEventPtr();
    const int n = std::clamp(CurrentFrame + 1, 0, std::max(e.FrameCount() - 1, 0));
    return e.Frames[static_cast<size_t>(n)];
}

// Both the sprite's own switch and the container's shared one must be on.
bool Animation2D::CanInterpolate() const { return Interpolate && AnimationContainer::Instance()->AllowInterpolations; }

void Animation2D::InterpolateFramePosition() {
    const Animation2DFrame& f = CurrentFramePtr();
    // Backwards the glide heads for the frame before this one, and the clock counts from the end.
    const Animation2DEvent& e = CurrentEventPtr();
    const bool reverse = GoReverse();
    const Animation2DFrame& next =
        reverse ? e.Frames[static_cast<size_t>(std::max(CurrentFrame - 1, 0))] : NextFramePtr();
    const Vec2 a = f.Anchor(), b = next.Anchor();
    const int step = reverse ? e.FrameCount() - 1 - CurrentFrame : CurrentFrame;
    // The share of this frame's duration already spent: at 0.1 a frame, frame 3 and 0.34 on the
    // clock, that is 0.04 / 0.1, or 0.4 of the way to the next anchor.
    float t = currentFps > 0 ? (elapsedTime - currentFps * static_cast<float>(step)) / currentFps : 0.0f;
    // Keeps the sprite between the two anchors when the clock lies outside this frame's span.
    t = std::clamp(t, 0.0f, 1.0f);
    engine::Transform& tr = Trans();
    currentPosition = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, tr.localPosition().z};
    tr.setLocalPosition(currentPosition);
}

void Animation2D::SetFrameInterpolate(const Animation2DFrame& frame, bool SendSignal) {
    MatchWinding(CurrentFramePtr());
    InterpolateFramePosition();
    UpdateUVs(frame.uvRect);
    // The anchor has gone into the transform, so the corners take only Correct, whatever
    // LocalTransform says.
    SetFrameSize(frame.ptRect, frame.Correct);
    if (SendSignal) OnFrameChanged();
}

// ---- show, hide, pause ----

void Animation2D::Show() { entity().setActive(true); }
void Animation2D::Hide() { entity().setActive(false); }

// Switches the renderer alone; unlike Show, it does not change whether the entity is active.
void Animation2D::EnableAndShow() {
    if (engine::MeshRenderer* r = entity().getComponent<engine::MeshRenderer>()) r->setEnabled(true);
}

void Animation2D::DisableAndHide() {
    if (engine::MeshRenderer* r = entity().getComponent<engine::MeshRenderer>()) r->setEnabled(false);
}

void Animation2D::OnPause(const engine::MessageArg& /*param*/) {
#ifndef NDEBUG
    engine::log::debug("Animation2D paused");
#endif
    // Read before Stop below, which clears isPlaying.
    WasPlaying = isPlaying;
    isPaused = true;
    WasHidden = entity().activeSelf();
    Stop(false);
    if (!WasHidden) DisableAndHide();
}

void Animation2D::OnResume(const engine::MessageArg& /*param*/) {
#ifndef NDEBUG
    engine::log::debug("Animation2D resumed");
#endif
    isPaused = false;
    if (!WasHidden) {
        EnableAndShow();
        Show();
    }
    // The clip starts over with its event's own duration and flags, not from the frame it was
    // paused on. A frame event set earlier is gone, because the Stop in OnPause cleared it.
    if (WasPlaying) Play(CurrentEvent);
}
