#pragma once

#include <memory>
#include <string>

#include "scenes/common/ItemPicker.h"
#include "scenes/dressup/BrideFace.h"

// Level 15: the bride full length, wearing the face of the makeup scene, small, on her dress.
// The player picks the dress, the hair and the jewellery; the choices share the makeup's
// globals, so each scene shows what the other chose.
class DressupView : public ItemPicker {
  public:
    static constexpr int kCategories = 7;

    DressupView();
    const char* className() const override { return "DressupView"; }

    static std::unique_ptr<engine::Scene> createScene();

    void CreateCharacter() override;
    void InitMaintain() override;

    engine::Sprite* getDress() const { return dress; }
    engine::Layer* getHead() const { return head; }
    const BrideFace& getFace() const { return face; }

  protected:
    PickerLayout pickerLayout() const override;
    std::string toolPicture(int category) const override;
    std::string itemPicture(int category, int item) const override;
    engine::Sprite* changeItem(int category, int item) override;

  private:
    engine::Sprite* dress = nullptr;
    engine::Layer* head = nullptr;
    BrideFace face;
};
