#pragma once
// A panel with a control of every kind and Polish captions: the frontend's
// tests, its benchmark and its screenshot use it.

#include "runtime/runtime.h"

namespace wirak {

enum GalleryControl {
    kGalleryFrameSettings = 1,
    kGalleryPort,
    kGalleryUnit,
    kGalleryCurrent,
    kGalleryBank,
    kGalleryName,
    kGalleryReading,
    kGalleryClear,
    kGalleryFrameLink,
    kGalleryLink,
    kGalleryError,
    kGalleryQuality,
    kGallerySwitch,
    kGalleryMessage,
    kGalleryWrite,
    kGalleryRead,
    kGalleryPrint,
    kGalleryClose,
    kGalleryNotes,
    kGalleryEvents,
    kGalleryGraph,
    kGalleryTimer,
};

// The gallery's definition; every control calls `callback` (when given).
PanelDef galleryPanel(UiCallback callback = {});

// Fills a loaded gallery with rows, plots and cursors.
void fillGallery(Runtime& rt, int panel);

}  // namespace wirak
