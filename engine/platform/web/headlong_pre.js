// The page's side of the web backend, run inside headlong.js before the game starts: the save
// folder on the browser's storage, the copies to it after each write, the first tap (motion
// permission, sound, full screen), landscape held in full screen, the screen kept awake, and the
// "turn your phone" pause.
// The game calls in through Module.headlong* (see web_platform.cpp, web_store.cpp).

// ---- storage: /save (the store) lives in IndexedDB ----
var headlongStorageMounts = ["/save"];
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  headlongStorageMounts.forEach(function (dir) {
    FS.mkdirTree(dir);
    FS.mount(IDBFS, {}, dir);
  });
  addRunDependency("headlong-storage");
  FS.syncfs(true, function (err) {
    if (err) console.error("headlong: cannot read the saved progress from the browser's storage: " + err);
    removeRunDependency("headlong-storage");
  });
});

// Frames with writes (`written`) and how many of them are in the browser's storage (`kept`).
// A write counts as kept only once the copy that started after it has finished.
Module.headlongStore = { written: 0, kept: 0, failures: 0 };
var headlongSyncing = false, headlongSyncAgain = false, headlongKeptWaiters = [];
function headlongStartSync() {
  var upTo = Module.headlongStore.written;
  headlongSyncing = true;
  FS.syncfs(false, function (err) {
    headlongSyncing = false;
    if (err) {
      Module.headlongStore.failures++;
      console.error("headlong: store: cannot save to the browser's storage (" + err + "); trying again on the next write");
    } else {
      Module.headlongStore.kept = upTo;
    }
    if (headlongSyncAgain) {
      headlongSyncAgain = false;
      headlongStartSync();
      return;
    }
    if (Module.headlongStore.kept >= Module.headlongStore.written) {
      var waiters = headlongKeptWaiters;
      headlongKeptWaiters = [];
      waiters.forEach(function (resolve) { resolve(Module.headlongStore.kept); });
    }
  });
}
Module.headlongSyncStore = function () {
  Module.headlongStore.written++;
  if (headlongSyncing) headlongSyncAgain = true;
  else headlongStartSync();
};
// Resolves once every write so far is in the browser's storage.
Module.headlongStoreKept = function () {
  if (!headlongSyncing && Module.headlongStore.kept >= Module.headlongStore.written) return Promise.resolve(Module.headlongStore.kept);
  return new Promise(function (resolve) { headlongKeptWaiters.push(resolve); });
};
// Leaving while a copy is under way would lose the last write: the browser asks first.
window.addEventListener("beforeunload", function (e) {
  if (Module.headlongStore.kept < Module.headlongStore.written) {
    e.preventDefault();
    e.returnValue = "";
  }
});

// ---- the screen kept awake while the game asks for it ----
var headlongWakeLock = null, headlongWantAwake = false;
function headlongRequestWakeLock() {
  if (!headlongWantAwake || headlongWakeLock || !navigator.wakeLock || document.visibilityState !== "visible") return;
  headlongWakeLock = "pending";
  navigator.wakeLock.request("screen").then(function (lock) {
    headlongWakeLock = lock;
    lock.addEventListener("release", function () { headlongWakeLock = null; });
    if (!headlongWantAwake) lock.release();
  }, function (err) {
    headlongWakeLock = null;
    console.log("headlong: the screen may dim: " + err.message);
  });
}
Module.headlongKeepAwake = function (on) {
  headlongWantAwake = on;
  if (on) headlongRequestWakeLock();
  else if (headlongWakeLock && headlongWakeLock !== "pending") headlongWakeLock.release();
};
// The browser drops the lock whenever the page is hidden.
document.addEventListener("visibilitychange", headlongRequestWakeLock);

// ---- a phone held upright: the page says "turn your phone" and the game pauses ----
var headlongUpright = window.matchMedia("(orientation: portrait) and (pointer: coarse)");
function headlongUprightChanged() {
  Module.headlongPortrait = headlongUpright.matches;
  var notice = document.getElementById("turn");
  if (notice) notice.hidden = !headlongUpright.matches;
}
if (headlongUpright.addEventListener) headlongUpright.addEventListener("change", headlongUprightChanged);
else headlongUpright.addListener(headlongUprightChanged);
headlongUprightChanged();

// ---- the first tap: motion permission where asked for, sound, full screen in landscape ----
function headlongFirstTap(e) {
  if (e.type === "pointerup" && e.pointerType === "mouse") return;  // a desktop keeps its window
  ["touchend", "pointerup"].forEach(function (t) { document.removeEventListener(t, headlongFirstTap, true); });
  if (typeof DeviceMotionEvent !== "undefined" && typeof DeviceMotionEvent.requestPermission === "function") {
    DeviceMotionEvent.requestPermission().then(function (answer) {
      if (answer !== "granted") console.log("headlong: no motion sensor: steer with the on-screen keys or a keyboard");
    }, function (err) { console.log("headlong: no motion sensor: " + err.message); });
  }
  if (Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state !== "running") Module.SDL2.audioContext.resume();
  var root = document.documentElement;
  if (!document.fullscreenElement && !headlongAppWindow.matches && root.requestFullscreen) {
    root.requestFullscreen({ navigationUI: "hide" }).catch(function () { /* the browser keeps the page as it is */ });
  }
  headlongRequestWakeLock();
}
["touchend", "pointerup"].forEach(function (t) { document.addEventListener(t, headlongFirstTap, true); });

// ---- landscape held by the browser where it lets a page: in full screen, or started from the
// home screen as an app; elsewhere the "turn your phone" notice stays ----
var headlongAppWindow = window.matchMedia("(display-mode: fullscreen), (display-mode: standalone)");
function headlongLockLandscape() {
  if (!document.fullscreenElement && !headlongAppWindow.matches) return;
  if (!screen.orientation || !screen.orientation.lock) return;
  screen.orientation.lock("landscape").catch(function (err) {
    console.log("headlong: the browser keeps the screen's turn to itself: " + err.message);
  });
}
document.addEventListener("fullscreenchange", headlongLockLandscape);
headlongLockLandscape();
