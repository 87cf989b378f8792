#pragma once

#include <memory>
#include <string>

#include "scenes/common/ItemPicker.h"
#include "scenes/dressup/BrideFace.h"

// Level 14: the bride's face in close-up, with eleven kinds of makeup and jewellery from the
// item picker. Every choice is carried in the globals, for the dress-up and for a later visit.
class MakeupView : public ItemPicker {
  public:
    MakeupView();
    const char* className() const override { return "MakeupView"; }

    static std::unique_ptr<engine::Scene> createScene();

    void CreateCharacter() override;
    void InitMaintain() override;

    const BrideFace& getFace() const { return face; }

  protected:
    PickerLayout pickerLayout() const override;
    std::string toolPicture(int category) const override;
    std::string itemPicture(int category, int item) const override;
    engine::Sprite* changeItem(int category, int item) override;

  private:
    BrideFace face;
};
