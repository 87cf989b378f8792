#pragma once

#include <array>
#include <memory>
#include <string>

#include "scenes/common/ItemPicker.h"

// Level 18: the doli, drawn from three pictures, decorated by choosing a design for each from
// the item picker; the side panel is a strip that slides up above the bottom panel.
class DoliView : public ItemPicker {
  public:
    static constexpr int kCategories = 3;

    DoliView();
    const char* className() const override { return "DoliView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Builds the doli layer, the figure of this picker.
    void CreateDoli();
    void CreateCharacter() override { CreateDoli(); }

    engine::Sprite* getDoli(int category) const {
        return dolis[static_cast<std::size_t>(category)];
    }

  protected:
    PickerLayout pickerLayout() const override;
    std::string toolPicture(int category) const override;
    std::string itemPicture(int category, int item) const override;
    engine::Sprite* changeItem(int category, int item) override;

  private:
    std::array<engine::Sprite*, kCategories> dolis{};
};
