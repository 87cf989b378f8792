#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Geometry.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

// The bride's made-up face, shared by the makeup close-up and, small, by the dress-up: thirteen
// sprites in drawing order, and the eleven makeup categories that change them, each kept in a
// carried global.
class BrideFace {
  public:
    enum Part {
        Base,
        Eyes,
        Character,  // drawn over the eyes
        EyeShadow,
        EyeLashes,
        Lipstick,
        Blush,
        FullBindi,
        Bindi,
        Necklace,
        Hair,
        Earrings,
        NoseRing,
        kPartCount
    };
    // Makeup categories as numbered in the picture names.
    static constexpr int kHair = 1;
    static constexpr int kFullBindi = 7;
    static constexpr int kBindi = 8;
    static constexpr int kNoseRing = 9;
    static constexpr int kEarrings = 10;
    static constexpr int kNecklace = 11;
    static constexpr int kCategories = 11;

    // Where the two figures differ.
    struct Look {
        const char* character;  // the picture over the eyes
        engine::Vec2 baseAt;
        engine::Vec2 necklaceAt;
        int hairItem;  // the hair worn until one is chosen
    };

    // Creates the sprites in `parent`, hiding the jewellery and the makeup not worn at start.
    void build(engine::Node* parent, const Look& look);

    engine::Sprite* part(Part p) const { return parts[static_cast<std::size_t>(p)]; }
    // The sprite that makeup category `category` (1 to 11) changes.
    engine::Sprite* partOf(int category) const;

    // Puts item `item` of `category` on the face and stores it in the category's global; a
    // bindi of one kind takes off the other and clears its global. Returns the changed sprite.
    engine::Sprite* apply(int category, int item);
    // Shows every choice held in the globals (those above 0), stores nothing.
    void restore();

  private:
    // Shows `item` of `category`, hiding the other bindi where it is one.
    engine::Sprite* show(int category, int item);

    std::array<engine::Sprite*, kPartCount> parts{};
};
