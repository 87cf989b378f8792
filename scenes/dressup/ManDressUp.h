#pragma once

#include <array>
#include <memory>
#include <string>

#include "scenes/common/ItemPicker.h"

// Level 13: the groom full length, dressed in three categories of clothing from the item
// picker. He blinks now and then. Nothing is carried to later scenes.
class ManDressUp : public ItemPicker {
  public:
    static constexpr int kCategories = 3;

    ManDressUp();
    const char* className() const override { return "ManDressUp"; }

    static std::unique_ptr<engine::Scene> createScene();

    void CreateCharacter() override;

    engine::Layer* getFigure() const { return figure; }
    engine::Sprite* getBlink() const { return blink; }
    // The clothing layer of a category (0 to 2).
    engine::Sprite* getClothing(int category) const {
        return clothing[static_cast<std::size_t>(category)];
    }

  protected:
    PickerLayout pickerLayout() const override;
    std::string toolPicture(int category) const override;
    std::string itemPicture(int category, int item) const override;
    engine::Sprite* changeItem(int category, int item) override;

  private:
    engine::Layer* figure = nullptr;
    engine::Sprite* blink = nullptr;
    std::array<engine::Sprite*, kCategories> clothing{};
};
