#pragma once

// The pictures of the teaching overlays and intro pages ship as resources of
// this library; this makes them reachable through Bundle.
namespace IntroImages {

void ensureLoaded();

} // namespace IntroImages
