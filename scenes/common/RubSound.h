#pragma once

#include "engine/scene/Node.h"

// A rub sound that starts at most once per `interval` seconds: a delay running on `timer` (a
// node of the scene that runs no other action) holds the next start off. Stopping the timer's
// actions lets the next rub sound at once.
void playRubSound(engine::Node* timer, const char* sound, double interval);
