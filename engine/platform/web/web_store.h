// The store in a browser: the SQLite file lives in the page's file system, on a mount the page
// backs with the browser's storage (IndexedDB). Copying it there is asynchronous, so every
// write marks the store dirty and the copy starts between frames, when the frame's writes are
// whole; the page counts a write as kept only once that copy has finished. Built for
// WebAssembly only; the store itself is SqliteStore, as on the desktop.
#pragma once

namespace engine::web {

// Watches SQLite's file writes from now on. Call before the store is opened.
void watchStoreWrites();
// Starts the copy to the browser's storage if anything was written since the last one.
void syncStoreIfWritten();
// A file beside the store was written (a replay): the next copy takes it along.
void noteWritten();

}  // namespace engine::web
