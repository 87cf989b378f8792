#pragma once

#include <array>
#include <memory>
#include <string>

#include "scenes/common/ItemPicker.h"

// Level 17: the wedding car, drawn from two stacked pictures, decorated by choosing a design
// for each from the item picker; the side panel slides in from the left.
class CarView : public ItemPicker {
  public:
    static constexpr int kCategories = 2;

    CarView();
    const char* className() const override { return "CarView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Builds the car layer, the figure of this picker.
    void CreateCar();
    void CreateCharacter() override { CreateCar(); }

    engine::Layer* getCarLayer() const { return carLayer; }
    engine::Sprite* getCar(int category) const { return cars[static_cast<std::size_t>(category)]; }

  protected:
    PickerLayout pickerLayout() const override;
    std::string toolPicture(int category) const override;
    std::string itemPicture(int category, int item) const override;
    engine::Sprite* changeItem(int category, int item) override;

  private:
    engine::Layer* carLayer = nullptr;
    std::array<engine::Sprite*, kCategories> cars{};
};
