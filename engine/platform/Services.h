#pragma once

namespace engine {

// Puts every process-wide service of the engine back as a fresh process has it: the director
// (no scene, time 0), a recording host and audio, no key-value store, no resource roots and
// the default writable folder, the random generator seeded with 1, an empty texture cache
// with its default loader, no missing resources. The render backend stays: a front end
// installs it for its whole run.
void resetServices();

}  // namespace engine
